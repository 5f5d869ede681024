// tests/unit/bitbase/table_check.cpp: positions set up on the engine's board and checked against
// the library's answers for them and for every position one legal move away.
#include "table_check.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "bitbase/egbb_api.h"
#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"

namespace {

// Marks a missing answer. It lies beyond every score used here, so it is compared by equality
// before a score is negated or ranked, and its negative serves as the starting value when a
// maximum is sought.
constexpr int NoInformation = 99999;
// Scores with up to four men count plies to mate: being mated is -20000 and each ply back towards
// the start costs 40, so mating in one ply scores 19960.
constexpr int MateScore = 20000;
// The five-men scale. It counts plies to the capture, promotion or mate, not to the mate alone, so
// its numbers must not be mixed with those of MateScore.
constexpr int ConversionScore = 12000;
constexpr int PlyCost = 40;

// Whether the man of `piece` on `from` attacks `to`, the other men as in `board`.
bool man_attacks(const Piece* board, Piece piece, int from, int to) {
    const int df = (to & 7) - (from & 7), dr = (to >> 3) - (from >> 3);
    const int adf = std::abs(df), adr = std::abs(dr);
    if (piece_is_pawn(piece)) return adf == 1 && dr == (piece_colour(piece) == White ? 1 : -1);
    const int kind = PieceKind6[piece];
    if (kind == 1) return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    if (kind == 5) return std::max(adf, adr) == 1;
    const bool straight = df == 0 || dr == 0;
    const bool diagonal = adf == adr;
    // Kinds 2, 3 and 4 are bishop, rook and queen, so the queen passes both tests. The from == to
    // check is needed because a zero step would skip the loop below and report a man as attacking
    // its own square.
    if (from == to || !((straight && kind != 2) || (diagonal && kind != 3))) return false;
    // One step along the line in square numbers: from 0 to 18 it is 8 + 1 = 9, so only square 9
    // between them has to be empty.
    const int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
    for (int s = from + step; s != to; s += step) {
        if (board[s] != Empty) return false;
    }
    return true;
}

bool square_attacked(const Piece* board, int square, int colour) {
    for (int s = 0; s < 64; ++s) {
        if (board[s] != Empty && piece_colour(board[s]) == colour && man_attacks(board, board[s], s, square)) {
            return true;
        }
    }
    return false;
}

// Castling and en passant are written as "-" whatever the position holds, which matches the
// positions test_set_up makes.
std::string fen_of(const Position& pos) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece p = pos.cells[Square64To256[rank * 8 + file]];
            if (p == Empty) {
                ++empty;
                continue;
            }
            // A run of empty squares is written before the man that ends it, and once more after
            // the loop when it reaches the end of the rank.
            if (empty > 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += PieceLetters[PieceIndex12[p]];
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    return fen + (pos.side == White ? " w - - 0 1" : " b - - 0 1");
}

// The squares a man may stand on in the enumeration.
struct Place {
    int count;
    int squares[64];
};

// The squares are cut down by symmetry. Without pawns the White king needs only the a1-d1-d4
// triangle, 1 + 2 + 3 + 4 = 10 squares. With pawns only the left-right mirror is left, so the lead
// pawn keeps files a to d: 4 x 6 = 24 squares. Another pawn has 48.
Place place_of(bool pawn, bool lead, bool king_in_triangle) {
    Place p{0, {}};
    for (int s = 0; s < 64; ++s) {
        const int f = s & 7, r = s >> 3;
        if (king_in_triangle && !(f < 4 && r <= f)) continue;
        if (pawn && (r == 0 || r == 7)) continue;
        if (lead && f >= 4) continue;
        p.squares[p.count++] = s;
    }
    return p;
}

struct Enumeration {
    std::vector<Piece> pieces;  // White king, Black king, then the other men
    std::vector<Place> places;  // by man, the last one varying fastest
    std::vector<int> order;     // the men in enumeration order
    uint64_t total = 0;         // both sides to move
};

// Turns a material name into the digits of a mixed-radix number. For KPK the order is pawn, White
// king, Black king, and total is 2 x 24 x 64 x 64 = 196608. Overlapping men and other illegal
// placements are counted too and have to be filtered out later.
Enumeration enumeration_of(const std::string& material) {
    Enumeration e;
    const std::vector<Piece> named = test_material_pieces(material);
    e.pieces = {WhiteKing, BlackKing};
    for (Piece p : named) {
        // Both kings already stand at indices 0 and 1, which the order below and the triangle test
        // for man 0 rely on.
        if (!piece_is_king(p)) e.pieces.push_back(p);
    }
    int lead = -1;
    for (size_t i = 2; i < e.pieces.size() && lead < 0; ++i) {
        if (piece_is_pawn(e.pieces[i])) lead = static_cast<int>(i);
    }
    if (lead >= 0) e.order.push_back(lead);
    e.order.push_back(0);
    e.order.push_back(1);
    for (size_t i = 2; i < e.pieces.size(); ++i) {
        if (static_cast<int>(i) != lead) e.order.push_back(static_cast<int>(i));
    }
    e.total = 2;
    for (int man : e.order) {
        e.places.push_back(place_of(piece_is_pawn(e.pieces[man]), man == lead, man == 0 && lead < 0));
        e.total *= static_cast<uint64_t>(e.places.back().count);
    }
    return e;
}

struct Outcome {
    TableCheck check;
    // Index in the enumeration of the earliest fault. UINT64_MAX means none yet, so any real index
    // is smaller.
    uint64_t first_fault_at = UINT64_MAX;
};

int men_on(const Position& pos) {
    int n = 0;
    for (int s = 0; s < 64; ++s) n += pos.cells[Square64To256[s]] != Empty;
    return n;
}

// Compares the library's answer with one worked out from the legal moves. Illegal placements
// return before they are counted. `pos` is scratch space: it is overwritten here, and each move
// made on it is taken back.
void check_one(const TestMan* placed, int men, int side, Position& pos, Outcome& out, uint64_t at) {
    if (!test_position_legal(placed, men, side)) return;
    test_set_up(pos, placed, men, side);
    ++out.check.positions;
    const int value = test_probe(pos);
    const bool five = men == 5;

    MoveList moves;
    movegen_legal(moves, pos);
    int expected;
    if (moves.count == 0) {
        // No legal move: mate when in check, otherwise stalemate. The mated score uses the scale
        // for the number of men, since the library's value is compared with it directly.
        CheckerSet checkers;
        attack_checkers(checkers, pos);
        expected = checkers.checker_count > 0 ? -(five ? ConversionScore : MateScore) : 0;
    } else if (five) {
        expected = test_five_by_moves(pos);
    } else {
        expected = -NoInformation;
        for (int m = 0; m < moves.count; ++m) {
            UndoRecord undo;
            board_make_move(pos, moves.moves[m], undo);
            const int v = test_probe_with_rights(pos);
            board_unmake_move(pos, moves.moves[m], undo);
            // One successor without an answer leaves the whole expectation unknown, as that move
            // might have been the best.
            if (v == NoInformation) {
                expected = NoInformation;
                break;
            }
            expected = std::max(expected, test_score_before(v));
        }
    }
    // Only wins of the side to move count towards the longest. With four men a value of 19880
    // gives (20000 - 19880) / 40 = 3 plies.
    if (value > 0 && value != NoInformation) {
        out.check.longest[side] = std::max(out.check.longest[side], ((five ? ConversionScore : MateScore) - value) / PlyCost);
    }
    // A missing answer is a fault even when the expectation is missing too and the two are equal.
    if (value != expected || value == NoInformation) {
        ++out.check.faults;
        if (at < out.first_fault_at) {
            out.first_fault_at = at;
            out.check.first_fault = fen_of(pos) + ": answer " + std::to_string(value) + ", by its moves " +
                                    std::to_string(expected);
        }
    }
}

// Decodes each index into a placement: the lowest digit is the side to move, then the men from
// last to first. For KQK, index 259 gives side 1 and leaves 129; the queen takes 129 % 64 = 1
// (b1), the Black king 2 (c1) and the White king 0 (a1). `step` must be above zero for the loop to
// advance.
void enumerate(const Enumeration& e, uint64_t first, uint64_t step, const std::function<void(const TestMan*, int, int, uint64_t)>& visit) {
    const size_t men = e.pieces.size();
    for (uint64_t i = first; i < e.total; i += step) {
        uint64_t rest = i;
        const int side = static_cast<int>(rest % 2);
        rest /= 2;
        // Room for five men, the most a material may have here.
        TestMan placed[5];
        for (size_t k = men; k-- > 0;) {
            const int man = e.order[k];
            const Place& place = e.places[k];
            placed[man] = {e.pieces[static_cast<size_t>(man)], place.squares[rest % static_cast<uint64_t>(place.count)]};
            rest /= static_cast<uint64_t>(place.count);
        }
        visit(placed, static_cast<int>(men), side, i);
    }
}

}  // namespace

// `men` must include both kings. All men are placed before any attack is tested, because a
// slider's line depends on what stands between.
bool test_position_legal(const TestMan* men, int count, int side) {
    Piece board[64];
    std::fill(board, board + 64, Empty);
    int kings[2] = {-1, -1};
    for (int i = 0; i < count; ++i) {
        const int s = men[i].square;
        if (board[s] != Empty) return false;
        if (piece_is_pawn(men[i].piece) && (s < 8 || s >= 56)) return false;
        board[s] = men[i].piece;
        if (piece_is_king(men[i].piece)) kings[piece_colour(men[i].piece)] = s;
    }
    if (man_attacks(board, WhiteKing, kings[White], kings[Black])) return false;
    // The side that has just moved may not have left its king attacked; the side to move may be in
    // check.
    return !square_attacked(board, kings[side ^ 1], side);
}

// Rewrites the cells and each state field, so one Position can be reused for many placements.
// board_init_list runs last, after the cells hold the men, and test_probe then reads the piece and
// pawn lists.
void test_set_up(Position& pos, const TestMan* men, int count, int side) {
    for (int s = 0; s < CellCount; ++s) pos.cells[s] = square_is_playing(s) ? Empty : EdgeCell;
    for (int i = 0; i < count; ++i) pos.cells[Square64To256[men[i].square]] = men[i].piece;
    pos.side = side;
    pos.castling = 0;
    pos.ep_target = NoSquare;
    pos.halfmove = 0;
    board_init_list(pos);
}

int test_library_code(Piece piece) {
    static const int ByKind[6] = {6, 5, 4, 3, 2, 0};  // pawn, knight, bishop, rook, queen, king
    // White's codes are used as they stand and Black's are 6 higher: a White queen is 2, a Black
    // queen 8, a Black pawn 12. Code 0 is left for the unused slots in test_probe.
    return ByKind[PieceKind6[piece]] + (piece_colour(piece) == White ? 0 : 6);
}

int test_probe(const Position& pos) {
    int codes[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    int n = 0;
    for (int c = White; c <= Black; ++c) {
        // Slot 0 of the piece list is the king, which is passed on separately, so the other men
        // start at 1. NoSquare ends the list.
        for (int i = 1; pos.piece_squares[c][i] != NoSquare; ++i) {
            // A fourth man besides the kings does not fit the three slots, so there is no answer
            // to ask for.
            if (n == 3) return NoInformation;
            codes[n] = test_library_code(pos.cells[pos.piece_squares[c][i]]);
            squares[n++] = Square256To64[pos.piece_squares[c][i]];
        }
        for (int i = 0; pos.pawn_squares[c][i] != NoSquare; ++i) {
            if (n == 3) return NoInformation;
            codes[n] = test_library_code(pos.cells[pos.pawn_squares[c][i]]);
            squares[n++] = Square256To64[pos.pawn_squares[c][i]];
        }
    }
    // Bare kings are a draw and need no probe.
    if (n == 0) return 0;
    return probe_egbb_5men(pos.side == White ? 0 : 1, Square256To64[pos.piece_squares[White][0]],
                           Square256To64[pos.piece_squares[Black][0]], codes[0], squares[0], codes[1], squares[1],
                           codes[2], squares[2]);
}

// Whether the side to move has a legal move besides its en passant captures: without one, the
// position's stored value (a stalemate or a mate, as if the right were not there) does not count.
bool moves_besides_en_passant(const MoveList& moves) {
    for (int i = 0; i < moves.count; ++i) {
        if (!move_is_en_passant(moves.moves[i])) return true;
    }
    return false;
}

// The probe is given no en passant square, so its value leaves such captures out. They are played
// here and the better result is kept.
int test_probe_with_rights(Position& pos) {
    int best = test_probe(pos);
    if (pos.ep_target == NoSquare || best == NoInformation) return best;
    MoveList moves;
    movegen_legal(moves, pos);
    if (!moves_besides_en_passant(moves)) best = -NoInformation;
    for (int i = 0; i < moves.count; ++i) {
        if (!move_is_en_passant(moves.moves[i])) continue;
        UndoRecord undo;
        board_make_move(pos, moves.moves[i], undo);
        const int v = test_probe(pos);
        board_unmake_move(pos, moves.moves[i], undo);
        if (v == NoInformation) return v;
        best = std::max(best, test_score_before(v));
    }
    return best;
}

// A capture or a promotion converts: only the result after it counts.
int converted(int score) {
    if (score == NoInformation || score == 0) return score;
    // The argument is the opponent's score after the move, hence the changed sign: any loss for
    // him becomes 12000 - 40 = 11960, any win -11960, however far off the mate is.
    return score < 0 ? ConversionScore - PlyCost : -(ConversionScore - PlyCost);
}

// Like test_probe_with_rights, but an en passant capture takes the fifth man off, so its result
// goes through converted() instead of being moved back one ply on the five-men scale.
int test_five_probe_with_rights(Position& pos) {
    int best = test_probe(pos);
    if (pos.ep_target == NoSquare || best == NoInformation) return best;
    MoveList moves;
    movegen_legal(moves, pos);
    if (!moves_besides_en_passant(moves)) best = -NoInformation;
    for (int i = 0; i < moves.count; ++i) {
        if (!move_is_en_passant(moves.moves[i])) continue;
        UndoRecord undo;
        board_make_move(pos, moves.moves[i], undo);
        const int v = test_probe(pos);
        board_unmake_move(pos, moves.moves[i], undo);
        if (v == NoInformation) return v;
        best = std::max(best, converted(v));
    }
    return best;
}

// The library keeps five-men scores inside the band of table scores: a conversion farther than
// 224 plies scores as one at 224 (12000 - 40 x 224 = 3040).
int in_band(int score) {
    constexpr int Farthest = ConversionScore - PlyCost * 224;
    if (score == NoInformation || score == 0) return score;
    // A score of 2960, 226 plies away, is raised to 3040, and the line below does the same for
    // losses.
    if (score > 0) return std::max(score, Farthest);
    return std::min(score, -Farthest);
}

// Needs at least one legal move; check_one deals with mate and stalemate first.
int test_five_by_moves(Position& pos) {
    MoveList moves;
    movegen_legal(moves, pos);
    // Counted before any move is made, so that a drop afterwards shows a capture, en passant
    // included.
    const int men = men_on(pos);
    int best = -NoInformation;
    for (int m = 0; m < moves.count; ++m) {
        UndoRecord undo;
        board_make_move(pos, moves.moves[m], undo);
        const bool converts = men_on(pos) < men || move_is_promotion(moves.moves[m]);
        // After a conversion only win, draw or loss matters. A quiet move stays on the five-men
        // scale and is one ply farther away.
        const int v = converts ? converted(test_probe_with_rights(pos)) : test_score_before(test_five_probe_with_rights(pos));
        board_unmake_move(pos, moves.moves[m], undo);
        if (v == NoInformation) return NoInformation;
        best = std::max(best, v);
    }
    // Limited only after the maximum is taken, so that moves beyond the band are still ranked by
    // their true distance.
    return in_band(best);
}

// Takes the score of the side to move after a move and gives the mover's score before it: -20000
// becomes 19960, and 19960 becomes -19920. Shrinking by 40 a ply makes the maximum prefer quick
// wins and slow losses.
int test_score_before(int score) {
    if (score == NoInformation || score == 0) return score;
    return score < 0 ? -score - PlyCost : -score + PlyCost;
}

std::vector<Piece> test_material_pieces(const std::string& name) {
    std::vector<Piece> pieces;
    int colour = -1;
    for (char c : name) {
        // Each K starts the next colour: in KQKR the queen is White's and the rook Black's. A
        // letter before the first K, or one that is not a man, gives an empty list.
        if (c == 'K') ++colour;
        const char* letters = "PNBRQK";
        const char* at = std::char_traits<char>::find(letters, 6, c);
        if (at == nullptr || colour < 0) return {};
        const int index = static_cast<int>(at - letters) * 2 + colour;
        pieces.push_back(PieceFromLetter[index]);
    }
    return pieces;
}

// The visitor also gets illegal placements, such as two men on one square, and has to filter them
// itself.
void test_for_each_position(const std::string& material, uint64_t first, uint64_t step, const PositionVisit& visit) {
    enumerate(enumeration_of(material), first, step,
              [&visit](const TestMan* men, int count, int side, uint64_t) { visit(men, count, side); });
}

// Checks every index that is a multiple of `stride`, shared among the threads. The side to move is
// the lowest digit of an index, so an odd stride reaches both sides.
TableCheck table_check(const std::string& material, uint64_t stride, int threads, const PositionFilter& keep) {
    const Enumeration e = enumeration_of(material);
    // Sized before the threads start and never resized, so each thread can hold a reference to its
    // own slot and write there without a lock.
    std::vector<Outcome> outcomes(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&e, &outcomes, &keep, t, stride, threads] {
            auto pos = std::make_unique<Position>();
            Outcome& out = outcomes[static_cast<size_t>(t)];
            // With stride 3 and two threads, one visits 0, 6, 12 and the other 3, 9, 15.
            enumerate(e, static_cast<uint64_t>(t) * stride, stride * static_cast<uint64_t>(threads),
                      [&](const TestMan* men, int count, int side, uint64_t at) {
                          // `keep` is called from several threads at once, and before the legality
                          // test, so it also sees illegal placements. An empty filter keeps
                          // everything.
                          if (keep && !keep(men, count, side)) return;
                          check_one(men, count, side, *pos, out, at);
                      });
        });
    }
    for (std::thread& t : pool) t.join();
    TableCheck total;
    uint64_t first = UINT64_MAX;
    for (const Outcome& o : outcomes) {
        total.positions += o.check.positions;
        total.faults += o.check.faults;
        for (int side = 0; side < 2; ++side) total.longest[side] = std::max(total.longest[side], o.check.longest[side]);
        // The fault with the lowest index wins, so the reported position does not depend on the
        // number of threads.
        if (o.first_fault_at < first) {
            first = o.first_fault_at;
            total.first_fault = o.check.first_fault;
        }
    }
    return total;
}
