// The board-walking terms and the patterns against a plain, slow statement of the same rules:
// king attackers by walking each ray square by square, mobility and the rest piece by piece
// through the shared tables, every pattern cell by cell. The engine's forms are tuned for speed; on every sampled board, for every weight
// tried, both must give the same values to the centipawn.
#include <cstdlib>

#include "eval/recog.h"
#include "eval_fixture.h"
#include "support.h"

namespace {

int plain_distance(Square a, Square b) {
    return KingDistance[a - b + DeltaOffset];
}

// The enemy man on from reaches the king's zone (two squares around k) through one of the
// via displacements the board tables list.
bool plain_bears_on_king(const Position& pos, Square from, Square k) {
    const int kind = SliderIndex4[pos.cells[from]];
    const int delta = k - from + DeltaOffset;
    const int* via = KingZoneVia[kind][delta];
    for (int i = 0; i < KingZoneViaCount[kind][delta]; ++i) {
        if (kind == 0) {
            if (square_is_playing(from + via[i])) return true;
            continue;
        }
        const int step = LineStep[via[i] + DeltaOffset];
        for (Square q = from + step; square_is_playing(q); q += step) {
            if (plain_distance(q, k) <= 2) return true;
            if (pos.cells[q] != Empty) break;
        }
    }
    return false;
}

int plain_king_safety(const Position& pos, int s) {
    static const int Weight[16] = {0, 0, 128, 192, 224, 240, 248, 252, 254, 255, 256, 256, 256, 256, 256, 256};
    const Square king = pos.piece_squares[s][0];
    int count = 0;
    int units = 0;
    for (const int32_t* sq = pos.piece_squares[s ^ 1] + 1; *sq != NoSquare; ++sq) {
        if (plain_bears_on_king(pos, *sq, king)) {
            ++count;
            units += KingAttackUnit[pos.cells[*sq]];
        }
    }
    return -shelter_penalty(pos, s) - units * 20 * Weight[count] / 256;
}

EvalTerm plain_king_term(const Position& pos) {
    const MaterialEntry material = material_compute(pos);
    int ks[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
        if (material.colour_flags[s] & ColourFacesQueenAttack) ks[s] = plain_king_safety(pos, s);
    }
    return {(ks[White] - ks[Black]) * eval_weights.king_safety / 256, 0};
}

// Squares a man of s attacks or may move to along a ray: empty ones and the first enemy man.
int plain_ray_mobility(const Position& pos, int s, Square from, const int* steps) {
    int m = 0;
    for (const int* step = steps; *step != 0; ++step) {
        Square q = from + *step;
        for (; pos.cells[q] == Empty; q += *step) ++m;
        m += MobilityUnit[s][pos.cells[q]];
    }
    return m;
}

void plain_pieces_of(const Position& pos, int s, int& op, int& eg) {
    static const int Knight[9] = {-16, -12, -8, -4, 0, 4, 8, 12, 16};
    static const int Bishop[14] = {-30, -25, -20, -15, -10, -5, 0, 5, 10, 15, 20, 25, 30, 35};
    static const int Active[16] = {0, 2, 5, 8, 12, 15, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
    static const int Outpost[8][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 2, 5, 10, 10, 5, 2, 0}, {0, 2, 5, 10, 10, 5, 2, 0}, {0, 0, 4, 5, 5, 4, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 0},
    };
    const PawnEntry pawns = pawn_compute(pos);
    const MaterialEntry material = material_compute(pos);
    const int o = s ^ 1;
    const Square their_king = pos.piece_squares[o][0];
    const int king_file = square_file(their_king);
    const int king_row = square_row(their_king) ^ RankMirror[s];
    const bool seventh_target = (pawns.second_rank[o] & 1) != 0 || king_row == 11;
    const bool king_attack = (material.colour_flags[o] & ColourFacesQueenAttack) != 0;
    op = 0;
    eg = 0;
    int count = 0;
    int units = 0;
    for (const int32_t* sq = pos.piece_squares[s] + 1; *sq != NoSquare; ++sq) {
        const Square from = *sq;
        const int kind = PieceKind6[pos.cells[from]];
        const int r = square_row(from) ^ RankMirror[s];
        const int f = square_file(from);
        if (kind == 1) {
            int m = 0;
            for (const int* step = KnightSteps; *step != 0; ++step) m += MobilityUnit[s][pos.cells[from + *step]];
            op += Knight[m];
            eg += Knight[m];
            const int fwd = PawnForward[s];
            if (pos.cells[from + fwd - 1] != ColourPawn[o] && pos.cells[from + fwd + 1] != ColourPawn[o]) {
                const int defenders = (pos.cells[from - fwd - 1] == ColourPawn[s]) + (pos.cells[from - fwd + 1] == ColourPawn[s]);
                op += defenders * Outpost[r - 4][f - 4];
            }
        } else if (kind == 2) {
            const int m = plain_ray_mobility(pos, s, from, BishopSteps);
            op += Bishop[m];
            eg += Bishop[m];
        } else if (kind == 3) {
            const int m = plain_ray_mobility(pos, s, from, RookSteps);
            op += 2 * m - 14 - 10;
            eg += 4 * m - 28 - 10;
            if (pos.pawn_rank_mask[s][f] == 0) {
                op += 10;
                eg += 10;
                if (pos.pawn_rank_mask[o][f] == 0) {
                    op += 10;
                    eg += 10;
                }
                if (king_attack && std::abs(f - king_file) <= 1) op += f == king_file ? 20 : 10;
            }
            if (r == 10 && seventh_target) {
                op += 20;
                eg += 40;
            }
        } else if (kind == 4) {
            const int d = 10 - std::abs(f - king_file) - std::abs(r - king_row);
            op += d;
            eg += d;
            if (r == 10 && seventh_target) {
                op += 10;
                eg += 20;
            }
        }
        if (r >= 8) {
            ++count;
            units += KingAttackUnit[pos.cells[from]];
        }
    }
    op += units * Active[count];
}

EvalTerm plain_pieces_term(const Position& pos) {
    int op[2];
    int eg[2];
    plain_pieces_of(pos, White, op[White], eg[White]);
    plain_pieces_of(pos, Black, op[Black], eg[Black]);
    const int w = eval_weights.piece_activity;
    return {(op[White] - op[Black]) * w / 256, (eg[White] - eg[Black]) * w / 256};
}

constexpr Square sq(char file, int rank) {
    return square_make(file - 'a' + 4, rank + 3);
}

// Every pattern tested cell by cell, whatever the material.
void plain_patterns(const Position& pos, int& opening, int& endgame) {
    const int32_t* c = pos.cells;

    // 1.-4. Bishops trapped on the seventh rank (second for Black) behind an enemy pawn.
    if ((c[sq('a', 7)] == WhiteBishop && c[sq('b', 6)] == BlackPawn) ||
        (c[sq('b', 8)] == WhiteBishop && c[sq('c', 7)] == BlackPawn)) {
        opening -= 100;
        endgame -= 100;
    }
    if ((c[sq('h', 7)] == WhiteBishop && c[sq('g', 6)] == BlackPawn) ||
        (c[sq('g', 8)] == WhiteBishop && c[sq('f', 7)] == BlackPawn)) {
        opening -= 100;
        endgame -= 100;
    }
    if ((c[sq('a', 2)] == BlackBishop && c[sq('b', 3)] == WhitePawn) ||
        (c[sq('b', 1)] == BlackBishop && c[sq('c', 2)] == WhitePawn)) {
        opening += 100;
        endgame += 100;
    }
    if ((c[sq('h', 2)] == BlackBishop && c[sq('g', 3)] == WhitePawn) ||
        (c[sq('g', 1)] == BlackBishop && c[sq('f', 2)] == WhitePawn)) {
        opening += 100;
        endgame += 100;
    }

    // 5.-8. Bishops on the sixth rank (third for Black) that an enemy pawn can shut in.
    if (c[sq('a', 6)] == WhiteBishop && c[sq('b', 5)] == BlackPawn) {
        opening -= 50;
        endgame -= 50;
    }
    if (c[sq('h', 6)] == WhiteBishop && c[sq('g', 5)] == BlackPawn) {
        opening -= 50;
        endgame -= 50;
    }
    if (c[sq('a', 3)] == BlackBishop && c[sq('b', 4)] == WhitePawn) {
        opening += 50;
        endgame += 50;
    }
    if (c[sq('h', 3)] == BlackBishop && c[sq('g', 4)] == WhitePawn) {
        opening += 50;
        endgame += 50;
    }

    // 9.-12. A blocked centre pawn on its home square locks its own bishop in.
    if (c[sq('d', 2)] == WhitePawn && c[sq('d', 3)] != Empty && c[sq('c', 1)] == WhiteBishop) {
        opening -= 50;
    }
    if (c[sq('e', 2)] == WhitePawn && c[sq('e', 3)] != Empty && c[sq('f', 1)] == WhiteBishop) {
        opening -= 50;
    }
    if (c[sq('d', 7)] == BlackPawn && c[sq('d', 6)] != Empty && c[sq('c', 8)] == BlackBishop) {
        opening += 50;
    }
    if (c[sq('e', 7)] == BlackPawn && c[sq('e', 6)] != Empty && c[sq('f', 8)] == BlackBishop) {
        opening += 50;
    }

    // 13.-16. A king stepped aside without castling shuts its rook in the corner.
    if ((c[sq('b', 1)] == WhiteKing || c[sq('c', 1)] == WhiteKing) &&
        (c[sq('a', 1)] == WhiteRook || c[sq('a', 2)] == WhiteRook || c[sq('b', 1)] == WhiteRook)) {
        opening -= 50;
    }
    if ((c[sq('f', 1)] == WhiteKing || c[sq('g', 1)] == WhiteKing) &&
        (c[sq('g', 1)] == WhiteRook || c[sq('h', 1)] == WhiteRook || c[sq('h', 2)] == WhiteRook)) {
        opening -= 50;
    }
    if ((c[sq('b', 8)] == BlackKing || c[sq('c', 8)] == BlackKing) &&
        (c[sq('a', 8)] == BlackRook || c[sq('a', 7)] == BlackRook || c[sq('b', 8)] == BlackRook)) {
        opening += 50;
    }
    if ((c[sq('f', 8)] == BlackKing || c[sq('g', 8)] == BlackKing) &&
        (c[sq('g', 8)] == BlackRook || c[sq('h', 8)] == BlackRook || c[sq('h', 7)] == BlackRook)) {
        opening += 50;
    }
}

}  // namespace

TEST_F(EvalTest, PatternsAndDrawScalesMatchThePlainRules) {
    Position pos;
    int patterns = 0;
    for_each_board_sample(pos, [&] {
        EvalTerm fast = {0, 0};
        EvalTerm plain = {0, 0};
        eval_patterns(pos, fast.opening, fast.endgame);
        plain_patterns(pos, plain.opening, plain.endgame);
        ASSERT_EQ(fast.opening, plain.opening);
        ASSERT_EQ(fast.endgame, plain.endgame);
        patterns += plain.opening != 0;

        // The driver asks the recognizers only about these configurations; on every other
        // board they must leave the scales as the material gave them.
        const MaterialEntry material = material_compute(pos);
        const int flags = material.colour_flags[White] | material.colour_flags[Black];
        if (material.endgame_class == ClassNone &&
            (flags & (ColourOnlyBishopsAndPawns | ColourWrongBishopCandidate | ColourKnightPawnOnly)) == 0) {
            int scale[2] = {material.draw_scale[White], material.draw_scale[Black]};
            recog_draw_scales(pos, material, pawn_compute(pos), scale);
            ASSERT_EQ(scale[White], material.draw_scale[White]);
            ASSERT_EQ(scale[Black], material.draw_scale[Black]);
        }
    });
    EXPECT_GT(patterns, 20);
}

TEST_F(EvalTest, BoardWalkingTermsMatchThePlainRules) {
    // The default weights, then odd ones whose rounding would show a different sum.
    const char* const weights[] = {"100", "37", "250"};
    for (const char* weight : weights) {
        SCOPED_TRACE(weight);
        set_option("King Safety", weight);
        set_option("Piece Activity", weight);
        Position pos;
        int positions = 0;
        int attacked = 0;
        for_each_board_sample(pos, [&] {
            ++positions;
            const MaterialEntry material = material_compute(pos);
            const PawnEntry pawns = pawn_compute(pos);
            EvalTerm king = {0, 0};
            eval_king_shelter(pos, material, test_tables().shelter, king.opening, king.endgame);
            const EvalTerm plain_king = plain_king_term(pos);
            ASSERT_EQ(king.opening, plain_king.opening);
            ASSERT_EQ(king.endgame, 0);
            EvalTerm pieces = {0, 0};
            eval_pieces(pos, material, pawns, pieces.opening, pieces.endgame);
            const EvalTerm plain_pieces = plain_pieces_term(pos);
            ASSERT_EQ(pieces.opening, plain_pieces.opening);
            ASSERT_EQ(pieces.endgame, plain_pieces.endgame);
            for (int s = 0; s < 2; ++s) {
                for (const int32_t* sq = pos.piece_squares[s ^ 1] + 1; *sq != NoSquare; ++sq) {
                    attacked += plain_bears_on_king(pos, *sq, pos.piece_squares[s][0]);
                }
            }
        });
        EXPECT_GT(positions, 1000);
        EXPECT_GT(attacked, 1000);  // the attacker count is exercised, not only the shelter
    }
}

// Every king square, every square of a lone bishop, rook or queen, beside a second queen that
// always bears on the king (three squares away), so that the tested man's answer always moves
// the sum: rays that leave the board next to a king on the edge must count as the plain walk
// says.
TEST_F(EvalTest, EachSliderSquareBearsOnTheKingAsThePlainWalkSays) {
    int compared = 0;
    for (int k = 0; k < 64; ++k) {
        const int kf = k % 8;
        const int kr = k / 8;
        const int hf = kf < 4 ? kf + 3 : kf - 3;  // the second queen, three files away
        const int bf = kf < 4 ? 7 : 0;             // the black king, on the far file
        const int br = kr < 4 ? 7 : 0;
        for (const char man : {'b', 'r', 'q'}) {
            for (int x = 0; x < 64; ++x) {
                char board[8][8];
                for (auto& rank : board) std::fill(rank, rank + 8, '.');
                board[kr][kf] = 'K';
                if (board[br][bf] != '.' || board[kr][hf] != '.') continue;
                board[br][bf] = 'k';
                board[kr][hf] = 'q';
                if (board[x / 8][x % 8] != '.') continue;
                board[x / 8][x % 8] = man;
                std::string fen;
                for (int r = 7; r >= 0; --r) {
                    int empty = 0;
                    for (int f = 0; f < 8; ++f) {
                        if (board[r][f] == '.') {
                            ++empty;
                            continue;
                        }
                        if (empty) fen += static_cast<char>('0' + empty);
                        empty = 0;
                        fen += board[r][f];
                    }
                    if (empty) fen += static_cast<char>('0' + empty);
                    if (r) fen += '/';
                }
                const Position pos = setup(fen + " w - - 0 1");
                const MaterialEntry material = material_compute(pos);
                EvalTerm king = {0, 0};
                eval_king_shelter(pos, material, test_tables().shelter, king.opening, king.endgame);
                ASSERT_EQ(king.opening, plain_king_term(pos).opening) << fen;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 10000);
}
