// eval/passed.cpp: passed pawns, scored by rank, by the freedom of the stop square and by the kings.
// Rows are seen from the pawn's colour (row 4 = own first rank, 11 = the promotion rank).
#include "eval/passed.h"

#include "board/exchange.h"
#include "board/types.h"
#include "eval/pawn.h"
#include "eval/weights.h"

namespace {

constexpr int SecondRankRow = 5;
constexpr int PromotionRow = 11;

// Opening bonus in centipawns: the base, and what a seventh-rank pawn adds on top of it.
constexpr int OpeningBase = 10;
constexpr int OpeningRank = 60;
// Endgame: the base every passer gets, and the value h that the rank bonus scales.
constexpr int EndgameBase = 20;
constexpr int HoldUp = 120;       // the stop square is occupied or lost to the exchange
constexpr int Free = 180;         // the pawn can step forward safely
constexpr int Unstoppable = 920;  // the defending king cannot catch it
// Per step of king distance to the stop square, in centipawns.
constexpr int OwnKingDistance = 5;
constexpr int EnemyKingDistance = 20;

int distance(Square from, Square to) { return KingDistance[to - from + DeltaOffset]; }

}  // namespace

bool passed_pawn_unstoppable(const Position& pos, int s, Square q) {
    const int o = s ^ 1;
    const int r = square_row(q) ^ RankMirror[s];
    const int column = square_file(q);
    const Square promotion = square_make(column, PromotionRow ^ RankMirror[s]);
    const Square own_king = pos.piece_squares[s][0];
    const Square enemy_king = pos.piece_squares[o][0];

    // Square rule: only when no man of s blocks the pawn's path.
    bool path_clear = true;
    for (const int32_t* sq = pos.piece_squares[s]; *sq != NoSquare; ++sq) {
        if (square_file(*sq) == column && (square_row(*sq) ^ RankMirror[s]) > r) path_clear = false;
    }
    if (path_clear) {
        // The double step makes a second-rank pawn as fast as one on the third.
        const Square start = r == SecondRankRow ? q + PawnForward[s] : q;
        const int steps = distance(start, promotion) + (pos.side == o ? 1 : 0);
        if (steps < distance(enemy_king, promotion)) return true;
    }

    // Escort: the own king holds the promotion square and guards the pawn, except a king in
    // front of a rook pawn, which can be shut in the corner.
    const bool rook_pawn = column == 4 || column == 11;
    return distance(own_king, promotion) <= 1 && distance(own_king, q) <= 1 &&
           !(square_file(own_king) == column && rook_pawn);
}

PassedBonus passed_bonus(const Position& pos, const PawnEntry& pawns) {
    PassedBonus bonus = {{0, 0}, {0, 0}};
    for (int s = White; s <= Black; ++s) {
        const int o = s ^ 1;
        for (int files = pawns.passed_files[s]; files != 0; files &= files - 1) {
            const int column = RowMaskLowest[files & -files];  // bit f stands for column 4 + f
            const int mask = pos.pawn_rank_mask[s][column] & 255;
            if (mask == 0) continue;  // an entry from a colliding pawn key: nothing to score

            // 1. The most advanced pawn of the file.
            const int r = RowMaskHighest[mask];
            const Square q = square_make(column, r ^ RankMirror[s]);
            const Square stop = q + PawnForward[s];
            const int b = PawnRankBonus[r];

            // 2. Opening.
            bonus.opening[s] += OpeningBase + (OpeningRank * b + 128) / 256;

            // 3. Endgame base: unstoppable against a bare king, else free or held up.
            int h;
            if (pos.piece_count[o] == 1 && passed_pawn_unstoppable(pos, s, q)) {
                h = Unstoppable;
            } else if (pos.cells[stop] == Empty && exchange_gain_at_least(move_make(q, stop), pos, 0)) {
                h = Free;
            } else {
                h = HoldUp;
            }

            // 4. Kings near the stop square.
            h += -OwnKingDistance * distance(pos.piece_squares[s][0], stop) +
                 EnemyKingDistance * distance(pos.piece_squares[o][0], stop);

            // 5. Endgame.
            bonus.endgame[s] += EndgameBase;
            if (h > 0) bonus.endgame[s] += (h * b + 128) / 256;
        }
    }
    return bonus;
}

void eval_passed_pawns(const Position& pos, const PawnEntry& pawns, int& opening, int& endgame) {
    if ((pawns.passed_files[White] | pawns.passed_files[Black]) == 0) return;
    const PassedBonus bonus = passed_bonus(pos, pawns);
    const int weight = eval_weights.passed_pawns;
    opening += (bonus.opening[White] - bonus.opening[Black]) * weight / 256;
    endgame += (bonus.endgame[White] - bonus.endgame[Black]) * weight / 256;
}
