// eval/pawn.cpp: doubled, isolated, backward and candidate pawns, passed files, and the facts
// the draw rules read. Every test is a mask operation on the per-file row masks, in the
// colour's own orientation (row 4 = own first rank).
#include "eval/cache.h"
#include "eval/pawn.h"

#include <cstdlib>
#include <cstring>

#include "board/types.h"
#include "eval/weights.h"
#include "platform/platform.h"

int PawnRankBonus[16];

namespace {

constexpr int SecondRankRow = 5;

// Penalties and bonuses in centipawns: opening, endgame.
constexpr int DoubledOpening = 10, DoubledEndgame = 20;
constexpr int IsolatedOpenOpening = 20, IsolatedClosedOpening = 10, IsolatedEndgame = 20;
constexpr int BackwardOpenOpening = 16, BackwardClosedOpening = 8, BackwardEndgame = 10;
constexpr int CandidateOpening = 5, CandidateOpeningRank = 50;
constexpr int CandidateEndgame = 10, CandidateEndgameRank = 100;

// The pawns of colour s as s sees them, and the other colour's mirrored into s's orientation.
struct PawnView {
    const int32_t* own;  // by column
    int theirs[16];      // by column, reversed
};

void view_for(PawnView& view, const Position& pos, int s) {
    view.own = pos.pawn_rank_mask[s];
    for (int column = 0; column < 16; ++column) {
        view.theirs[column] = RowMaskReverse[pos.pawn_rank_mask[s ^ 1][column] & 255];
    }
}

// Scores the pawns of colour s; fills its passed files and second-rank flag.
void score_side(const Position& pos, int s, int& op, int& eg, int& file_mask, PawnEntry& entry) {
    PawnView v;
    view_for(v, pos, s);
    op = 0;
    eg = 0;
    file_mask = 0;
    int passed = 0;
    int second_rank = 0;

    for (const int32_t* sq = pos.pawn_squares[s]; *sq != NoSquare; ++sq) {
        const int f = square_file(*sq);
        const int r = square_row(*sq) ^ RankMirror[s];
        const int own = v.own[f];
        const int own_left = v.own[f - 1];
        const int own_right = v.own[f + 1];
        const int adj = own_left | own_right;
        const int file = own | v.theirs[f];
        const int opp_left = v.theirs[f - 1];
        const int opp_right = v.theirs[f + 1];
        const int opp_adj = opp_left | opp_right;

        // 1. Files and the second-rank flag.
        file_mask |= 1 << (f - 4);
        if (r == SecondRankRow) second_rank = 1;

        // 2., 3. Doubled and isolated.
        const bool doubled = (own & RowBitsBelow[r]) != 0;
        const bool isolated = adj == 0;

        // 4. Backward: no neighbour beside or behind, and unable to advance safely to one.
        bool backward = false;
        if (!isolated && (adj & RowBitsUpTo[r]) == 0) {
            if ((adj & RowBitsNext1[r]) != 0) {
                backward = (file & RowBitsNext1[r]) != 0 || (opp_adj & RowBitsNext2[r]) != 0;
            } else if (r == SecondRankRow && (adj & RowBit[r + 2]) != 0) {
                backward = (file & RowBitsNext2[r]) != 0 || (opp_adj & RowBitsNext3[r]) != 0;
            } else {
                backward = true;
            }
        }

        // 5. Open, passed, candidate.
        bool open = false;
        bool candidate = false;
        if ((file & RowBitsAbove[r]) == 0) {
            open = true;
            if ((opp_adj & RowBitsAbove[r]) == 0) {
                passed |= 1 << (f - 4);
            } else {
                const int supporters = RowMaskCount[own_left & RowBitsUpTo[r]] +
                                       RowMaskCount[own_right & RowBitsUpTo[r]];
                const int stoppers = RowMaskCount[opp_left & RowBitsAbove[r]] +
                                     RowMaskCount[opp_right & RowBitsAbove[r]];
                if (supporters - stoppers >= 0) {
                    const int behind = ((own_left & RowBit[r - 1]) != 0) + ((own_right & RowBit[r - 1]) != 0);
                    const int ahead = ((opp_left & RowBit[r + 1]) != 0) + ((opp_right & RowBit[r + 1]) != 0);
                    candidate = behind - ahead >= 0;
                }
            }
        }

        // 6. Scores.
        if (doubled) {
            op -= DoubledOpening;
            eg -= DoubledEndgame;
        }
        if (isolated) {
            op -= open ? IsolatedOpenOpening : IsolatedClosedOpening;
            eg -= IsolatedEndgame;
        }
        if (backward) {
            op -= open ? BackwardOpenOpening : BackwardClosedOpening;
            eg -= BackwardEndgame;
        }
        if (candidate) {
            op += CandidateOpening + (CandidateOpeningRank * PawnRankBonus[r] + 128) / 256;
            eg += CandidateEndgame + (CandidateEndgameRank * PawnRankBonus[r] + 128) / 256;
        }
    }
    entry.passed_files[s] = static_cast<uint8_t>(passed);
    entry.second_rank[s] = static_cast<uint8_t>(second_rank);
}

// 8. The most advanced pawn of s when all its pawns share one file and no enemy pawn on a
// neighbouring file stands above the rearmost of them; 0 otherwise.
int single_file_square(const Position& pos, int s, int file_mask) {
    if (RowMaskCount[file_mask] != 1) return 0;
    const int column = RowMaskLowest[file_mask];  // bit i of the file mask is column 4 + i
    const int own = pos.pawn_rank_mask[s][column];
    const int rear = RowMaskLowest[own];
    const int front = RowMaskHighest[own];
    const int above_rear = RowBitsAbove[rear];
    const int left = RowMaskReverse[pos.pawn_rank_mask[s ^ 1][column - 1] & 255];
    const int right = RowMaskReverse[pos.pawn_rank_mask[s ^ 1][column + 1] & 255];
    if (((left | right) & above_rear) != 0) return 0;
    return square_make(column, front ^ RankMirror[s]);
}

}  // namespace

void pawn_init() {
    for (int& bonus : PawnRankBonus) bonus = 0;
    PawnRankBonus[7] = 26;
    PawnRankBonus[8] = 77;
    PawnRankBonus[9] = 154;
    PawnRankBonus[10] = 256;
}

void pawn_table_alloc(EvalCache<PawnEntry>& table) { eval_cache_alloc(table, PawnTableSize, PawnEntry{}); }

void pawn_table_free(EvalCache<PawnEntry>& table) { eval_cache_free(table); }

void pawn_table_clear(EvalCache<PawnEntry>& table) { eval_cache_clear(table, PawnEntry{}); }

PawnEntry pawn_probe(const Position& pos, EvalCache<PawnEntry>& table) {
    const uint32_t lock = static_cast<uint32_t>(pos.pawn_key >> 32);
    PawnEntry& slot = table.entries[static_cast<uint32_t>(pos.pawn_key) & table.mask];
    if (slot.lock == lock) return slot;
    slot = pawn_compute(pos);
    slot.lock = lock;
    return slot;
}

PawnEntry pawn_compute(const Position& pos) {
    PawnEntry entry = {};
    int op[2];
    int eg[2];
    int file_mask[2];
    score_side(pos, White, op[White], eg[White], file_mask[White], entry);
    score_side(pos, Black, op[Black], eg[Black], file_mask[Black], entry);

    // 7. Weighting.
    const int weight = eval_weights.pawn_structure;
    entry.opening = score16((op[White] - op[Black]) * weight / 256);
    entry.endgame = score16((eg[White] - eg[Black]) * weight / 256);

    // 8. Single-file squares.
    entry.single_file_square[White] = static_cast<uint8_t>(single_file_square(pos, White, file_mask[White]));
    entry.single_file_square[Black] = static_cast<uint8_t>(single_file_square(pos, Black, file_mask[Black]));
    return entry;
}
