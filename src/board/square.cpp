// board/square.cpp: the static lookup tables on squares, pieces, steps and deltas.
// Filled once at start-up and read-only afterwards, so every search thread reads them unlocked.
#include "board/square.h"

#include <cstdlib>

#include "board/types.h"

// Fills lookup tables indexed by square, piece code, coordinate, 8-bit row mask or the difference
// of two squares, so later code replaces branches and board walks by one array read. Most set-up
// functions first write a neutral value (-1, 0, null or 15) over a whole table and then overwrite
// the entries that mean something, so the fill has to stay first. The king-zone tables are the
// involved part: attacks_setup walks every pair of playing squares and passes candidate squares
// through offer_ray_vias and offer_via, which measure nearness with KingDistance.
int Square256To64[CellCount];
uint8_t BackRankSquare[CellCount];

int PieceIndex12[CellCount];
int PieceKind6[CellCount];
int SliderIndex4[CellCount];
int PieceValue[CellCount];
PsqValue PieceSquareTable[12][64];
const int* PieceSteps[CellCount];

int KingDistance[DeltaCount];
int LineStep[DeltaCount];
int AnyStep[DeltaCount];
int DeltaAttackers[DeltaCount];
int StepSliders[35];
int KingZoneVia[4][DeltaCount][3];
int KingZoneViaCount[4][DeltaCount];

int CastleKeepMask[CellCount];

int RowBit[16];
int RowBitsBelow[16];
int RowBitsUpTo[16];
int RowBitsAbove[16];
int RowBitsFrom[16];
int RowBitsNext1[16];
int RowBitsNext2[16];
int RowBitsNext3[16];
int RowMaskLowest[256];
int RowMaskHighest[256];
int RowMaskCount[256];
int RowMaskReverse[256];

namespace {

// Bits of the coordinates lo..hi that lie in 4..11.
int row_bits(int lo, int hi) {
    int bits = 0;
    // An empty range (lo > hi) gives 0 and coordinates past the edge are dropped, so callers need
    // no clipping: row_bits(10, 12) keeps only 10 and 11 and returns 64 + 128 = 192.
    for (int c = lo; c <= hi; ++c) {
        if (c >= 4 && c <= 11) bits |= 1 << (c - 4);
    }
    return bits;
}

// Offers a displacement to a king-zone via entry; only the first two distinct ones are kept.
void offer_via(int kind, int delta, int v) {
    int* entry = KingZoneVia[kind][delta + DeltaOffset];
    int& count = KingZoneViaCount[kind][delta + DeltaOffset];
    // The cap of two leaves the third cell of the entry for the terminating 0. Since later offers
    // are dropped, the order of the calls decides which two remain.
    for (int i = 0; i < count; ++i) {
        if (entry[i] == v) return;
    }
    if (count < 2) entry[count++] = v;
}

// Both squares must be playing squares, otherwise the index can fall outside the table.
int king_distance(int a, int b) {
    return KingDistance[a - b + DeltaOffset];
}

// First square along the ray from `from` by step u that is next to the target, or 0.
void offer_ray_vias(int kind, const int* steps, int from, int target) {
    // Occupancy plays no part here: the walk ends at the first square at distance 1 or at the
    // edge. The target itself has distance 0 and does not stop it.
    for (const int* u = steps; *u != 0; ++u) {
        for (int q = from + *u; square_is_playing(q); q += *u) {
            if (king_distance(target, q) == 1) {
                offer_via(kind, target - from, q - from);
                break;
            }
        }
    }
}

}  // namespace

void squares_setup() {
    for (int s = 0; s < CellCount; ++s) Square256To64[s] = -1;
    for (int i = 0; i < 64; ++i) Square256To64[Square64To256[i]] = i;
    for (int s = 0; s < CellCount; ++s) {
        const int row = square_row(s);
        // The playing test is needed because the margin cells beside ranks 1 and 8 share rows 4
        // and 11.
        BackRankSquare[s] = square_is_playing(s) && (row == 4 || row == 11) ? 1 : 0;
    }
}

void pieces_setup() {
    for (int p = 0; p < CellCount; ++p) {
        PieceIndex12[p] = -1;
        PieceKind6[p] = -1;
        PieceSteps[p] = nullptr;
    }
    for (int i = 0; i < 12; ++i) {
        const int p = PieceFromLetter[i];
        // The list alternates White and Black, so halving the index drops the colour: BlackRook
        // (66) is entry 7 and gets kind 3.
        PieceIndex12[p] = i;
        PieceKind6[p] = i / 2;
    }
    for (int colour = White; colour <= Black; ++colour) {
        const int flag = colour_flag(colour);
        PieceSteps[KnightBit | flag] = KnightSteps;
        PieceSteps[BishopBit | flag] = BishopSteps;
        PieceSteps[RookBit | flag] = RookSteps;
        PieceSteps[SliderBits | flag] = QueenSteps;
        PieceSteps[KingBit | flag] = KingSteps;
    }
}

void rowbits_setup() {
    for (int c = 0; c < 16; ++c) {
        // Without this test a margin coordinate would get bits: row_bits(4, 11) for c = 12 would
        // give 255 instead of 0.
        const bool on_board = c >= 4 && c <= 11;
        RowBit[c] = on_board ? 1 << (c - 4) : 0;
        RowBitsBelow[c] = on_board ? row_bits(4, c - 1) : 0;
        RowBitsUpTo[c] = on_board ? row_bits(4, c) : 0;
        RowBitsAbove[c] = on_board ? row_bits(c + 1, 11) : 0;
        RowBitsFrom[c] = on_board ? row_bits(c, 11) : 0;
        RowBitsNext1[c] = on_board ? row_bits(c + 1, c + 1) : 0;
        RowBitsNext2[c] = on_board ? row_bits(c + 1, c + 2) : 0;
        RowBitsNext3[c] = on_board ? row_bits(c + 1, c + 3) : 0;
    }
    for (int m = 0; m < 256; ++m) {
        int lowest = 11, highest = 4, count = 0, reverse = 0;
        // Counting down leaves the lowest set bit as the last one stored; the second loop counts
        // up to find the highest. Mask 5 (bits 0 and 2) gives lowest 4, highest 6, count 2 and
        // reverse 128 + 32 = 160. Mask 0 keeps the starting values.
        for (int b = 7; b >= 0; --b) {
            if (m & (1 << b)) {
                lowest = 4 + b;
                ++count;
                reverse |= 1 << (7 - b);
            }
        }
        for (int b = 0; b < 8; ++b) {
            if (m & (1 << b)) highest = 4 + b;
        }
        RowMaskLowest[m] = lowest;
        RowMaskHighest[m] = highest;
        RowMaskCount[m] = count;
        RowMaskReverse[m] = reverse;
    }
}

void piece_values_setup() {
    for (int p = 0; p < CellCount; ++p) PieceValue[p] = -1;
    PieceValue[Empty] = 0;
    PieceValue[EdgeCell] = 0;
    PieceValue[WhitePawn] = PieceValue[BlackPawn] = 100;
    PieceValue[WhiteKnight] = PieceValue[BlackKnight] = 325;
    PieceValue[WhiteBishop] = PieceValue[BlackBishop] = 325;
    PieceValue[WhiteRook] = PieceValue[BlackRook] = 500;
    PieceValue[WhiteQueen] = PieceValue[BlackQueen] = 1000;
    PieceValue[WhiteKing] = PieceValue[BlackKing] = 10000;
}

void distance_setup() {
    for (int i = 0; i < DeltaCount; ++i) KingDistance[i] = -1;
    // Every pair of playing squares gives its delta; deltas whose coordinates differ by more
    // than 7 never arise between two playing squares and keep -1.
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            const int from = Square64To256[a], to = Square64To256[b];
            const int rows = std::abs(square_row(to) - square_row(from));
            const int columns = std::abs(square_file(to) - square_file(from));
            // Many pairs share a delta, but columns differ by at most 7, so a delta fixes both
            // differences and every write agrees. From a1 to h8 it is 187 - 68 = 119, index 238,
            // distance 7.
            KingDistance[to - from + DeltaOffset] = rows > columns ? rows : columns;
        }
    }
}

void attacks_setup() {
    for (int i = 0; i < DeltaCount; ++i) {
        LineStep[i] = 0;
        AnyStep[i] = 0;
        DeltaAttackers[i] = 0;
    }
    for (const int* u = QueenSteps; *u != 0; ++u) {
        const bool diagonal = *u == -17 || *u == -15 || *u == 15 || *u == 17;
        for (int k = 1; k <= 7; ++k) {
            // The longest line delta is 7 * 17 = 119, so the index stays within 0..238.
            const int d = k * *u + DeltaOffset;
            LineStep[d] = *u;
            AnyStep[d] = *u;
            DeltaAttackers[d] |= diagonal ? BishopBit : RookBit;
            if (k == 1) DeltaAttackers[d] |= KingBit;
        }
    }
    // No knight delta is also a line delta, so this overwrites no queen step, and LineStep stays 0
    // for knight jumps.
    for (const int* s = KnightSteps; *s != 0; ++s) {
        AnyStep[*s + DeltaOffset] = *s;
        DeltaAttackers[*s + DeltaOffset] |= KnightBit;
    }
    // Deltas run from the attacker to its target, so White pawns capture at +15 and +17. The bits
    // are ORed in because bishop and king already hold these entries: delta 17 ends as 32 + 128 +
    // 4 = 164.
    DeltaAttackers[15 + DeltaOffset] |= WhitePawnBit;
    DeltaAttackers[17 + DeltaOffset] |= WhitePawnBit;
    DeltaAttackers[-15 + DeltaOffset] |= BlackPawnBit;
    DeltaAttackers[-17 + DeltaOffset] |= BlackPawnBit;

    for (int i = 0; i < 35; ++i) StepSliders[i] = 0;
    for (const int* u = BishopSteps; *u != 0; ++u) StepSliders[*u + StepSlidersOffset] = BishopBit;
    for (const int* u = RookSteps; *u != 0; ++u) StepSliders[*u + StepSlidersOffset] = RookBit;

    for (int p = 0; p < CellCount; ++p) SliderIndex4[p] = -1;
    for (int colour = White; colour <= Black; ++colour) {
        const int flag = colour_flag(colour);
        // These four numbers are also the first index of KingZoneVia, so they must match the kinds
        // passed to the offers below. Pawns and kings keep -1.
        SliderIndex4[KnightBit | flag] = 0;
        SliderIndex4[BishopBit | flag] = 1;
        SliderIndex4[RookBit | flag] = 2;
        SliderIndex4[SliderBits | flag] = 3;
    }

    for (int k = 0; k < 4; ++k) {
        for (int d = 0; d < DeltaCount; ++d) {
            KingZoneViaCount[k][d] = 0;
            for (int j = 0; j < 3; ++j) KingZoneVia[k][d][j] = 0;
        }
    }
    // Entries are shared by all pairs with the same delta, so a displacement found from one square
    // can leave the board from another: the rook entry for delta 16 holds 1, which from h1 lands
    // in the margin.
    for (int target = 0; target < CellCount; ++target) {
        if (!square_is_playing(target)) continue;
        for (int from = 0; from < CellCount; ++from) {
            if (!square_is_playing(from)) continue;
            for (const int* s = KnightSteps; *s != 0; ++s) {
                // The playing test must come first, since it keeps the index inside king_distance
                // within the table.
                if (square_is_playing(from + *s) && king_distance(target, from + *s) == 1) {
                    offer_via(0, target - from, *s);
                }
            }
            offer_ray_vias(1, BishopSteps, from, target);
            offer_ray_vias(2, RookSteps, from, target);
            offer_ray_vias(3, QueenSteps, from, target);
        }
    }
    for (int k = 0; k < 4; ++k) {
        // The count is at most 2, so the terminator fits; a stored displacement is never 0, so it
        // cannot be mistaken for the end.
        for (int d = 0; d < DeltaCount; ++d) KingZoneVia[k][d][KingZoneViaCount[k][d]] = 0;
    }
}

void castling_setup() {
    // Masks combine by AND: a move from a1 to a8 meets 13 and 7, which leaves 5, the two king-side
    // rights.
    for (int s = 0; s < CellCount; ++s) CastleKeepMask[s] = 15;
    CastleKeepMask[SquareA1] = 15 & ~CastleWhiteQueen;
    CastleKeepMask[SquareE1] = 15 & ~(CastleWhiteKing | CastleWhiteQueen);
    CastleKeepMask[SquareH1] = 15 & ~CastleWhiteKing;
    CastleKeepMask[SquareA8] = 15 & ~CastleBlackQueen;
    CastleKeepMask[SquareE8] = 15 & ~(CastleBlackKing | CastleBlackQueen);
    CastleKeepMask[SquareH8] = 15 & ~CastleBlackKing;
}
