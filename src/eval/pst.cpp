// eval/pst.cpp: the piece-square table, from short file and rank profiles and three weights.
// White's entries are built; Black's are their negated vertical mirror, so the sums are White minus Black.
#include "eval/pst.h"

#include "board/types.h"
#include "eval/weights.h"

namespace {

// Profiles by file a..h or rank 1..8.
constexpr int PawnFile[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KnightLine[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
constexpr int KnightRank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr int BishopLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int RookFile[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr int QueenLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KingLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KingFile[8] = {3, 4, 2, 0, 0, 2, 4, 3};
constexpr int KingRank[8] = {1, 0, -2, -3, -4, -5, -6, -7};

// Compact squares named by the fixed bonuses.
constexpr int D3 = 19, E3 = 20, D4 = 27, E4 = 28, D5 = 35, E5 = 36, A8 = 56, H8 = 63;

bool on_long_diagonal(int file, int rank) {
    return file == rank || file + rank == 7;
}

int weighted(int value, int weight) {
    return value * weight / 256;
}

void set_white(int index12, int square, int opening, int endgame, int opening_weight,
               int endgame_weight) {
    PieceSquareTable[index12][square].opening = score16(weighted(opening, opening_weight));
    PieceSquareTable[index12][square].endgame = score16(weighted(endgame, endgame_weight));
}

}  // namespace

void pst_build() {
    const int psq = eval_weights.piece_square;
    const int king_safety = eval_weights.king_safety;
    const int pawn_structure = eval_weights.pawn_structure;

    for (int square = 0; square < 64; ++square) {
        const int f = square & 7;
        const int r = square >> 3;

        // 1. Pawn: file profile and the centre squares; no endgame value.
        int opening = 5 * PawnFile[f];
        if (square == D3 || square == E3 || square == D5 || square == E5) opening += 10;
        if (square == D4 || square == E4) opening += 20;
        set_white(0, square, opening, 0, pawn_structure, pawn_structure);

        // 2. Knight: centralisation, advance, and the two trapped corners.
        int endgame = 5 * (KnightLine[f] + KnightLine[r]);
        opening = endgame + 5 * KnightRank[r];
        if (square == A8 || square == H8) opening -= 100;
        set_white(2, square, opening, endgame, psq, psq);

        // 3. Bishop: centralisation, undeveloped on rank 1, the long diagonals.
        opening = 2 * (BishopLine[f] + BishopLine[r]);
        endgame = 3 * (BishopLine[f] + BishopLine[r]);
        if (r == 0) opening -= 10;
        if (on_long_diagonal(f, r)) opening += 4;
        set_white(4, square, opening, endgame, psq, psq);

        // 4. Rook: central files in the opening only.
        set_white(6, square, 3 * RookFile[f], 0, psq, psq);

        // 5. Queen: centralisation in the endgame, undeveloped on rank 1.
        opening = r == 0 ? -5 : 0;
        endgame = 4 * (QueenLine[f] + QueenLine[r]);
        set_white(8, square, opening, endgame, psq, psq);

        // 6. King: sheltered corners in the opening (a king-safety term), the centre in the endgame.
        opening = 10 * KingFile[f] + 10 * KingRank[r];
        endgame = 12 * (KingLine[f] + KingLine[r]);
        set_white(10, square, opening, endgame, king_safety, psq);
    }

    // 7. Black: the negated vertical mirror of White's entry.
    for (int kind = 0; kind < 6; ++kind) {
        for (int square = 0; square < 64; ++square) {
            const PsqValue& white = PieceSquareTable[2 * kind][square ^ 56];
            PsqValue& black = PieceSquareTable[2 * kind + 1][square];
            black.opening = static_cast<int16_t>(-white.opening);
            black.endgame = static_cast<int16_t>(-white.endgame);
        }
    }
}
