// The board-walking terms against a plain, slow statement of the same rules: king attackers by
// walking each ray square by square, mobility and the rest piece by piece through the shared
// tables. The engine's forms are tuned for speed; on every sampled board, for every weight
// tried, both must give the same values to the centipawn.
#include <cstdlib>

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

}  // namespace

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
