// board/movegen.cpp: pseudo-legal move generators, the legal filter and the game-end tests.
// The emission order is behaviour, not detail: move ordering, the root list and the book see it.
#include "board/movegen.h"

#include <initializer_list>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/rays.h"

namespace {

int delta_attackers(Square to, Square from) { return DeltaAttackers[to - from + DeltaOffset]; }
int any_step(Square to, Square from) { return AnyStep[to - from + DeltaOffset]; }
int line_step(Square to, Square from) { return LineStep[to - from + DeltaOffset]; }

// The row of a square as its colour's pawns see it: 5 is their second rank, 10 their seventh.
int relative_row(Square s, int colour) { return square_row(s) ^ RankMirror[colour]; }

bool man_reaches(const Position& pos, Square from, Square to) {
    return (pos.cells[from] & delta_attackers(to, from)) != 0 &&
           attack_line_clear(pos, from, to, any_step(to, from));
}

// MaxMoves has room for every set-up a Position accepts, so no append tests the bound.
void add(MoveList& list, Square from, Square to, int flags = 0) {
    list.moves[list.count++] = move_make(from, to, flags);
}

void add_promotions(MoveList& list, Square from, Square to) {
    add(list, from, to, PromoteQueen);
    add(list, from, to, PromoteKnight);
    add(list, from, to, PromoteRook);
    add(list, from, to, PromoteBishop);
}

// A pawn move onto the back rank is four promotions.
void add_pawn_move(MoveList& list, Square from, Square to) {
    if (BackRankSquare[to]) {
        add_promotions(list, from, to);
    } else {
        add(list, from, to);
    }
}

// Appends the move only when `keep`, without a branch: whether a cell holds an enemy is the
// least predictable test of the capture generator. The write past the end stays inside the
// list (MaxMoves has room to spare) and the next move overwrites it.
void add_if(MoveList& list, Square from, Square to, bool keep) {
    list.moves[list.count] = move_make(from, to);
    list.count += keep ? 1 : 0;
}

// The captures of one jumping or sliding man, its steps taken from a constant table so that
// the walk unrolls.
template <const auto& Steps>
void jump_captures(MoveList& list, const Position& pos, Square from, int enemy) {
    for (int k = 0; Steps[k] != 0; ++k) {
        add_if(list, from, from + Steps[k], (pos.cells[from + Steps[k]] & enemy) != 0);
    }
}

// The first man of each ray comes from the occupancy word; a ray that meets the edge gives
// NoSquare, whose EdgeCell is no enemy.
template <const auto& Steps, int K = 0>
void slide_captures(MoveList& list, const Position& pos, Square from, int enemy) {
    if constexpr (Steps[K] != 0) {
        const Square to = ray_first_man<Steps[K]>(pos, from);
        add_if(list, from, to, (pos.cells[to] & enemy) != 0);
        slide_captures<Steps, K + 1>(list, pos, from, enemy);
    }
}

void add_en_passant(MoveList& list, const Position& pos, Square target) {
    const int f = PawnForward[pos.side];
    const Piece pawn = ColourPawn[pos.side];
    if (pos.cells[target - f + 1] == pawn) add(list, target - f + 1, target, EnPassantFlag);
    if (pos.cells[target - f - 1] == pawn) add(list, target - f - 1, target, EnPassantFlag);
}

// Whether the king would stand attacked after the en passant capture from `from` onto
// `target`: both pawns leave their squares, and a slider may look through either of them.
// The pin test alone misses the captured pawn's square, which a FEN can set up with a slider
// behind the checking pawn (no game reaches it: the double step would have left a king attacked).
bool en_passant_exposes_king(const Position& pos, Square king, Square from, Square target) {
    const Square captured = target ^ 16;
    const int enemy = colour_flag(pos.side ^ 1);
    for (const Square vacated : {from, captured}) {
        const int u = LineStep[vacated - king + DeltaOffset];
        if (u == 0) continue;
        Square q = king + u;
        while (q != target && (pos.cells[q] == Empty || q == from || q == captured)) q += u;
        if (q == target) continue;
        if ((pos.cells[q] & enemy) && (pos.cells[q] & StepSliders[u + StepSlidersOffset])) return true;
    }
    return false;
}

// movegen_all's walk. With Legal it emits, in the same order, only the moves legal_move_ok
// keeps, deciding each as it is found: a man's pin is looked up once for all his moves, and no
// list is written only to be filtered. The side to move must then not be in check.
template <bool Legal, typename Pos>
void generate_all(MoveList& list, Pos& pos) {
    const int c = pos.side;
    const int e = c ^ 1;
    const int enemy = colour_flag(e);
    const Square king = pos.piece_squares[c][0];
    list.count = 0;

    // A pinned man keeps his king covered only on the pin line; pin 0 stands for no pin.
    auto keeps_king_covered = [&](int pin, Square to) {
        return !Legal || pin == 0 || attack_line_step(king, to) == pin;
    };
    auto emit = [&](Square from, Square to, int pin) {
        if (keeps_king_covered(pin, to)) add(list, from, to);
    };
    auto emit_pawn = [&](Square from, Square to, int pin) {
        if (keeps_king_covered(pin, to)) add_pawn_move(list, from, to);
    };

    for (const int32_t* sq = pos.piece_squares[c]; *sq != NoSquare; ++sq) {
        const Square from = *sq;
        const Piece code = pos.cells[from];
        const int* steps = PieceSteps[code];
        if (Legal && from == king) {
            // The king still stands on `from`; out of check that never hides an attack on `to`.
            for (; *steps != 0; ++steps) {
                const Square to = from + *steps;
                if ((pos.cells[to] == Empty || (pos.cells[to] & enemy)) && !attack_square_by(pos, to, e)) {
                    add(list, from, to);
                }
            }
            continue;
        }
        const int pin = Legal ? attack_pin_step(pos, from, king) : 0;
        if (piece_is_slider(code)) {
            for (; *steps != 0; ++steps) {
                Square to = from + *steps;
                while (pos.cells[to] == Empty) {
                    emit(from, to, pin);
                    to += *steps;
                }
                if (pos.cells[to] & enemy) emit(from, to, pin);
            }
        } else {
            for (; *steps != 0; ++steps) {
                const Square to = from + *steps;
                if (pos.cells[to] == Empty || (pos.cells[to] & enemy)) emit(from, to, pin);
            }
        }
    }

    const int f = PawnForward[c];
    for (const int32_t* sq = pos.pawn_squares[c]; *sq != NoSquare; ++sq) {
        const Square from = *sq;
        const int pin = Legal ? attack_pin_step(pos, from, king) : 0;
        if (pos.cells[from + f - 1] & enemy) emit_pawn(from, from + f - 1, pin);
        if (pos.cells[from + f + 1] & enemy) emit_pawn(from, from + f + 1, pin);
        if (pos.cells[from + f] == Empty) {
            if (BackRankSquare[from + f]) {
                if (keeps_king_covered(pin, from + f)) add_promotions(list, from, from + f);
            } else {
                emit(from, from + f, pin);
                if (relative_row(from, c) == 5 && pos.cells[from + 2 * f] == Empty) emit(from, from + 2 * f, pin);
            }
        }
    }

    if (pos.ep_target != NoSquare) {
        const int first = list.count;
        add_en_passant(list, pos, pos.ep_target);
        if constexpr (Legal) {
            // Two pawns leave the rank at once: only the made move shows a rank pin.
            int kept = first;
            for (int i = first; i < list.count; ++i) {
                if (legal_en_passant_ok(list.moves[i], pos)) list.moves[kept++] = list.moves[i];
            }
            list.count = kept;
        }
    }

    const int first = list.count;
    movegen_castling(list, pos);
    if constexpr (Legal) {
        // The crossed square was tested by the generator; the king's destination is tested here.
        // A Chess960 castling move comes out of its generator fully tested.
        int kept = first;
        for (int i = first; i < list.count; ++i) {
            const Move m = list.moves[i];
            if (move_is_castle960(m) || !attack_square_by(pos, move_to(m), e)) list.moves[kept++] = m;
        }
        list.count = kept;
    }
}

// Whether `colour` attacks `square` with the men on the `removed` squares lifted off the board
// (they must not be men of `colour`): the king and rook of a Chess960 castling, whose rook may
// shield the king's path until it moves.
bool attacked_without(const Position& pos, Square square, int colour, uint64_t removed) {
    const int back = square - PawnForward[colour];
    const Piece pawn = ColourPawn[colour];
    if (pos.cells[back + 1] == pawn || pos.cells[back - 1] == pawn) return true;
    const uint64_t occupied = pos.occupied & ~removed;
    for (const int32_t* f = pos.piece_squares[colour]; *f != NoSquare; ++f) {
        if ((pos.cells[*f] & delta_attackers(square, *f)) == 0) continue;
        const int step = any_step(square, *f);
        const int d = StepRayIndex[step + 33];
        const uint64_t between = RayBits[square_compact(*f)][d] ^ RayBits[square_compact(square - step)][d];
        if ((occupied & between) == 0) return true;
    }
    return false;
}

// Castling from any back rank: king and rook may each move any distance or not at all. Every
// square either crosses or lands on must be empty but for these two; no square the king stands
// on, crosses or reaches may be attacked, looked at with both men lifted. The move is complete
// and legal when emitted, written as the king taking its rook.
[[gnu::noinline]] void castling_chess960(MoveList& list, const Position& pos) {
    const int c = pos.side;
    const Square king = pos.piece_squares[c][0];
    const int row = square_row(king);
    for (int wing = 0; wing < 2; ++wing) {
        const int right = 2 * c + wing;
        if ((pos.castling & (1 << right)) == 0) continue;
        const Square rook = pos.castle_rook[right];
        const Square king_to = square_make(wing == 0 ? square_file(SquareG1) : square_file(SquareC1), row);
        const Square rook_to = square_make(wing == 0 ? square_file(SquareF1) : square_file(SquareD1), row);
        int low = king < rook ? king : rook;
        int high = king < rook ? rook : king;
        low = king_to < low ? king_to : low;
        high = king_to > high ? king_to : high;
        low = rook_to < low ? rook_to : low;
        high = rook_to > high ? rook_to : high;
        bool open = true;
        for (Square s = low; s <= high && open; ++s) {
            if (s != king && s != rook && pos.cells[s] != Empty) open = false;
        }
        if (!open) continue;
        const uint64_t lifted = square_bit(king) | square_bit(rook);
        const int step = king_to >= king ? 1 : -1;
        bool safe = true;
        for (Square s = king;; s += step) {
            if (attacked_without(pos, s, c ^ 1, lifted)) {
                safe = false;
                break;
            }
            if (s == king_to) break;
        }
        if (safe) add(list, king, rook, CastleFlag | Castle960Mark);
    }
}

// Collects the replies of movegen_evasions: under stop_at_first nothing is stored and the first
// qualifying reply ends the generation; under legal a pinned man never qualifies.
struct EvasionSink {
    MoveList& list;
    const Position& pos;
    Square king;
    bool legal;
    bool stop_at_first;

    bool qualifies(Square from) const { return !legal || attack_pin_step(pos, from, king) == 0; }

    bool offer_en_passant(Square from, Square target) {
        if (legal && en_passant_exposes_king(pos, king, from, target)) return false;
        if (stop_at_first) return true;
        add(list, from, target, EnPassantFlag);
        return false;
    }

    // True when the generation must stop (a reply was found under stop_at_first).
    bool offer(Square from, Square to, int flags = 0) {
        if (!qualifies(from)) return false;
        if (stop_at_first) return true;
        add(list, from, to, flags);
        return false;
    }

    bool offer_pawn(Square from, Square to) {
        if (!BackRankSquare[to]) return offer(from, to);
        if (!qualifies(from)) return false;
        if (stop_at_first) return true;
        add_promotions(list, from, to);
        return false;
    }
};

}  // namespace

void movegen_all(MoveList& list, const Position& pos) { generate_all<false>(list, pos); }

void movegen_castling(MoveList& list, const Position& pos) {
    if (pos.castle_chess960) {
        castling_chess960(list, pos);
        return;
    }
    // The rights are trusted to mean that king and rook stand at home; the king's own square
    // is not tested (no caller asks in check) and its destination is left to legal_move_ok.
    const int* cells = pos.cells;
    if (pos.side == White) {
        if ((pos.castling & CastleWhiteKing) && cells[SquareF1] == Empty && cells[SquareG1] == Empty &&
            !attack_square_by(pos, SquareF1, Black)) {
            add(list, SquareE1, SquareG1, CastleFlag);
        }
        if ((pos.castling & CastleWhiteQueen) && cells[SquareD1] == Empty && cells[SquareC1] == Empty &&
            cells[SquareB1] == Empty && !attack_square_by(pos, SquareD1, Black)) {
            add(list, SquareE1, SquareC1, CastleFlag);
        }
    } else {
        if ((pos.castling & CastleBlackKing) && cells[SquareF8] == Empty && cells[SquareG8] == Empty &&
            !attack_square_by(pos, SquareF8, White)) {
            add(list, SquareE8, SquareG8, CastleFlag);
        }
        if ((pos.castling & CastleBlackQueen) && cells[SquareD8] == Empty && cells[SquareC8] == Empty &&
            cells[SquareB8] == Empty && !attack_square_by(pos, SquareD8, White)) {
            add(list, SquareE8, SquareC8, CastleFlag);
        }
    }
}

void movegen_quiet(MoveList& list, const Position& pos) {
    const int c = pos.side;

    for (const int32_t* sq = pos.piece_squares[c]; *sq != NoSquare; ++sq) {
        const Square from = *sq;
        const Piece code = pos.cells[from];
        const int* steps = PieceSteps[code];
        if (piece_is_slider(code)) {
            for (; *steps != 0; ++steps) {
                for (Square to = from + *steps; pos.cells[to] == Empty; to += *steps) add(list, from, to);
            }
        } else {
            for (; *steps != 0; ++steps) {
                if (pos.cells[from + *steps] == Empty) add(list, from, from + *steps);
            }
        }
    }

    const int f = PawnForward[c];
    for (const int32_t* sq = pos.pawn_squares[c]; *sq != NoSquare; ++sq) {
        const Square from = *sq;
        const int row = relative_row(from, c);
        if (row == 10 || pos.cells[from + f] != Empty) continue;
        add(list, from, from + f);
        if (row == 5 && pos.cells[from + 2 * f] == Empty) add(list, from, from + 2 * f);
    }
}

void movegen_captures(MoveList& list, const Position& pos) {
    const int c = pos.side;
    const int enemy = colour_flag(c ^ 1);

    // One unrolled walk per kind of man, in the order of its step table: every direction then
    // has its own branches, which the processor predicts far better than one shared loop.
    for (const int32_t* sq = pos.piece_squares[c]; *sq != NoSquare; ++sq) {
        const Square from = *sq;
        switch (pos.cells[from] & (KnightBit | SliderBits | KingBit)) {
            case KingBit: jump_captures<KingSteps>(list, pos, from, enemy); break;
            case SliderBits: slide_captures<QueenSteps>(list, pos, from, enemy); break;
            case RookBit: slide_captures<RookSteps>(list, pos, from, enemy); break;
            case BishopBit: slide_captures<BishopSteps>(list, pos, from, enemy); break;
            default: jump_captures<KnightSteps>(list, pos, from, enemy); break;
        }
    }

    const int f = PawnForward[c];
    for (const int32_t* sq = pos.pawn_squares[c]; *sq != NoSquare; ++sq) {
        const Square from = *sq;
        if (pos.cells[from + f - 1] & enemy) add_pawn_move(list, from, from + f - 1);
        if (pos.cells[from + f + 1] & enemy) add_pawn_move(list, from, from + f + 1);
        if (relative_row(from, c) == 10 && pos.cells[from + f] == Empty) add_promotions(list, from, from + f);
    }
}

void movegen_en_passant(MoveList& list, const Position& pos, Square target) {
    add_en_passant(list, pos, target);
}

bool movegen_evasions(MoveList& list, const Position& pos, const CheckerSet& checkers, bool legal,
                      bool stop_at_first) {
    const int c = pos.side;
    const int e = c ^ 1;
    const int enemy = colour_flag(e);
    const Square king = pos.piece_squares[c][0];
    list.count = 0;

    // 1. King moves; stepping straight away from a sliding checker stays on its line, which the
    // attack test cannot see while the king still stands on it. Every checker is looked at:
    // only a FEN gives three, and then the third one's line matters as much.
    for (const int* s = KingSteps; *s != 0; ++s) {
        bool away = false;
        for (int i = 0; i < checkers.checker_count && !away; ++i) away = *s == -checkers.checker_steps[i];
        if (away) continue;
        const Square to = king + *s;
        const Piece code = pos.cells[to];
        if (code != Empty && !(code & enemy)) continue;
        if (legal && attack_square_by(pos, to, e)) continue;
        if (stop_at_first) return true;
        add(list, king, to);
    }
    // Two checkers leave only king moves; without a checker (no caller passes that) there is
    // nothing to capture or block.
    if (checkers.checker_count != 1) return false;

    EvasionSink sink{list, pos, king, legal, stop_at_first};
    const Square x = checkers.checker_squares[0];
    const int f = PawnForward[c];
    const Piece pawn = ColourPawn[c];

    // 2. Captures of the checker: pawns, en passant of a pawn that just made a double step,
    // then the pieces.
    if (pos.cells[x - f + 1] == pawn && sink.offer_pawn(x - f + 1, x)) return true;
    if (pos.cells[x - f - 1] == pawn && sink.offer_pawn(x - f - 1, x)) return true;
    const Square t = pos.ep_target;
    if (t != NoSquare && x == (t ^ 16)) {
        if (pos.cells[t - f + 1] == pawn && sink.offer_en_passant(t - f + 1, t)) return true;
        if (pos.cells[t - f - 1] == pawn && sink.offer_en_passant(t - f - 1, t)) return true;
    }
    for (const int32_t* sq = pos.piece_squares[c] + 1; *sq != NoSquare; ++sq) {
        if (man_reaches(pos, *sq, x) && sink.offer(*sq, x)) return true;
    }

    // 3. Interpositions on the squares between the king and a sliding checker.
    const int step = checkers.checker_steps[0];
    if (step == 0) return false;
    for (Square b = king + step; b != x; b += step) {
        if (pos.cells[b - f] == pawn) {
            if (sink.offer_pawn(b - f, b)) return true;
        } else if (pos.cells[b - f] == Empty && relative_row(b, c) == 7 && pos.cells[b - 2 * f] == pawn) {
            if (sink.offer(b - 2 * f, b)) return true;
        }
        for (const int32_t* sq = pos.piece_squares[c] + 1; *sq != NoSquare; ++sq) {
            if (man_reaches(pos, *sq, b) && sink.offer(*sq, b)) return true;
        }
    }
    return false;
}

void movegen_quiet_checks(MoveList& list, const Position& pos) {
    const int c = pos.side;
    const Square king = pos.piece_squares[c ^ 1][0];
    const int own = colour_flag(c);

    // 1. Discovered-check candidates: a man of ours alone between a slider of ours and the king.
    // At most one per slider, so the list of the colour bounds them.
    Square candidates[MaxCheckers];
    int candidate_count = 0;
    for (const int32_t* sq = pos.piece_squares[c] + 1; *sq != NoSquare; ++sq) {
        const int u = line_step(king, *sq);
        if (u == 0 || (pos.cells[*sq] & delta_attackers(king, *sq)) == 0) continue;
        Square q = *sq + u;
        while (pos.cells[q] == Empty) q += u;
        if (!(pos.cells[q] & own)) continue;
        Square r = q + u;
        while (pos.cells[r] == Empty) r += u;
        if (r == king && candidate_count < MaxCheckers) candidates[candidate_count++] = q;
    }
    auto is_candidate = [&](Square s) {
        for (int i = 0; i < candidate_count; ++i) {
            if (candidates[i] == s) return true;
        }
        return false;
    };

    // 2. Every quiet move that takes a candidate off its line.
    const int f = PawnForward[c];
    for (int i = 0; i < candidate_count; ++i) {
        const Square from = candidates[i];
        const Piece code = pos.cells[from];
        const int line = line_step(king, from);
        if (piece_is_pawn(code)) {
            const int row = relative_row(from, c);
            if (row != 10 && pos.cells[from + f] == Empty && line_step(king, from + f) != line) {
                add(list, from, from + f);
                if (row == 5 && pos.cells[from + 2 * f] == Empty) add(list, from, from + 2 * f);
            }
        } else if (piece_is_slider(code)) {
            // A slider never moves along the line it blocks, or it would already give check.
            for (const int* s = PieceSteps[code]; *s != 0; ++s) {
                for (Square to = from + *s; pos.cells[to] == Empty; to += *s) add(list, from, to);
            }
        } else {
            for (const int* s = PieceSteps[code]; *s != 0; ++s) {
                const Square to = from + *s;
                if (pos.cells[to] == Empty && line_step(king, to) != line) add(list, from, to);
            }
        }
    }

    // 3. Direct checks by the pieces that are not candidates.
    for (const int32_t* sq = pos.piece_squares[c] + 1; *sq != NoSquare; ++sq) {
        const Square from = *sq;
        if (is_candidate(from)) continue;
        const Piece code = pos.cells[from];
        if (piece_is_slider(code)) {
            for (const int* s = PieceSteps[code]; *s != 0; ++s) {
                for (Square to = from + *s; pos.cells[to] == Empty; to += *s) {
                    if ((code & delta_attackers(king, to)) != 0 &&
                        attack_line_clear(pos, to, king, any_step(king, to))) {
                        add(list, from, to);
                    }
                }
            }
        } else {
            for (const int* s = PieceSteps[code]; *s != 0; ++s) {
                const Square to = from + *s;
                if (pos.cells[to] == Empty && (code & delta_attackers(king, to)) != 0) add(list, from, to);
            }
        }
    }

    // 4. Pawn pushes onto the two squares from which a pawn attacks the king.
    const Piece pawn = ColourPawn[c];
    for (const Square to : {king - f + 1, king - f - 1}) {
        if (pos.cells[to] != Empty) continue;
        if (pos.cells[to - f] == pawn) {
            add(list, to - f, to);
        } else if (pos.cells[to - 2 * f] == pawn && relative_row(to - 2 * f, c) == 5 &&
                   pos.cells[to - f] == Empty) {
            add(list, to - 2 * f, to);
        }
    }
}

void movegen_add_if_check(MoveList& list, Move move, Position& pos) {
    UndoRecord undo;
    board_make_move(pos, move, undo);
    if (attack_square_by(pos, pos.piece_squares[pos.side][0], pos.side ^ 1)) {
        list.moves[list.count++] = move;
    }
    board_unmake_move(pos, move, undo);
}

void movegen_legal(MoveList& list, Position& pos) {
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    if (checkers.checker_count != 0) {
        movegen_evasions(list, pos, checkers, true, false);
    } else {
        generate_all<true>(list, pos);  // movegen_all, then movelist_filter_legal, in one walk
    }
}

void movelist_filter_legal(MoveList& list, Position& pos) {
    // legal_move_ok, with the pin of a man looked up once for all its moves: the board does not
    // change between the tests (en passant is made and taken back), so neither does the pin.
    // Most moves need only their from field, compared in its compact form.
    const int them = pos.side ^ 1;
    const Square king = pos.piece_squares[pos.side][0];
    const int king_field = square_compact(king);
    int pin_field = -1;
    int pin = 0;
    int kept = 0;
    for (int i = 0; i < list.count; ++i) {
        const Move move = list.moves[i];
        const int from_field = (move >> 6) & 63;
        bool legal;
        if (move_is_en_passant(move)) {
            legal = legal_en_passant_ok(move, pos);
        } else if (from_field == king_field) {
            legal = move_is_castle960(move) || !attack_square_by(pos, move_to(move), them);
        } else {
            if (from_field != pin_field) {
                pin_field = from_field;
                pin = attack_pin_step(pos, Square64To256[from_field], king);
            }
            legal = pin == 0 || attack_line_step(king, move_to(move)) == pin;
        }
        if (!legal) continue;
        list.moves[kept] = list.moves[i];
        list.scores[kept] = list.scores[i];
        ++kept;
    }
    list.count = kept;
}

bool legal_move_pseudo_ok(Move move, const Position& pos) {
    const int c = pos.side;
    const Square from = move_from(move);
    const Square to = move_to(move);
    const Piece code = pos.cells[from];
    const int f = PawnForward[c];

    // The special kinds are accepted exactly when movegen_all would emit them; each test below
    // is that generator's own condition, so no list is built.
    switch (move_kind(move)) {
        case CastleFlag: {
            MoveList castles;
            castles.count = 0;
            movegen_castling(castles, pos);
            return (castles.count > 0 && castles.moves[0] == move) || (castles.count > 1 && castles.moves[1] == move);
        }
        case EnPassantFlag:
            return pos.ep_target != NoSquare && to == pos.ep_target && code == ColourPawn[c] &&
                   (from == to - f + 1 || from == to - f - 1) && move_promotion_field(move) == 0;
        case PromoteFlag:
            if (code != ColourPawn[c] || relative_row(from, c) != 10) return false;
            if (to == from + f) return pos.cells[to] == Empty;
            return (to == from + f - 1 || to == from + f + 1) && (pos.cells[to] & colour_flag(c ^ 1));
        default:
            // No generator sets the promotion field of an ordinary move; a stray one (a torn
            // hash entry) would make a second copy of a generated move.
            if (move_promotion_field(move) != 0) return false;
            break;
    }

    if (!piece_has_colour(code, c) || piece_has_colour(pos.cells[to], c)) return false;

    if (piece_is_pawn(code)) {
        if (BackRankSquare[to]) return false;  // a promotion always carries its kind
        const int d = to - from;
        if (pos.cells[to] != Empty) return d == f - 1 || d == f + 1;
        return d == f || (d == 2 * f && relative_row(from, c) == 5 && pos.cells[from + f] == Empty);
    }
    return man_reaches(pos, from, to);
}

bool board_is_mate(const Position& pos) {
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    if (checkers.checker_count == 0) return false;
    MoveList list;
    return !movegen_evasions(list, pos, checkers, true, true);
}

bool board_draw_by_rule(const Position& pos) {
    if (pos.halfmove > 100) return true;
    // A mate given with the hundredth half-move stands.
    if (pos.halfmove == 100) return !board_is_mate(pos);
    // Only positions with the same side to move can repeat; the bound on history_len only
    // matters for a history trimmed below the clock, which then holds no older key to match.
    for (int i = 4; i <= pos.halfmove && i <= pos.history_len; i += 2) {
        if (pos.history[pos.history_len - i] == pos.key) return true;
    }
    return false;
}
