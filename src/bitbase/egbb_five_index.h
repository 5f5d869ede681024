// bitbase/egbb_five_index.h: where a five-men position stands within its table.
// The index places the two kings as one of the legal pairs (without pawns: the White king in
// the triangle a1-d1-d4 by the board's eight symmetries, the Black king on or below the long
// diagonal when the White king is on it, 462 pairs; with pawns: the White king on files a to d by
// the file mirror, 1806 pairs), then each run of alike men as one set of squares (so two or three
// alike men have one entry, not one per order). Positions with two forms (both kings on the long
// diagonal) keep one entry per form, both holding the same value.
#pragma once

#include <cstdint>

#include "bitbase/egbb_types.h"

struct EgbbFiveMaterial;

constexpr uint32_t EgbbFiveNoIndex = UINT32_MAX;

// The smallest index among the forms of an arranged board (egbb_five_arrange), and the
// symmetry that gives it (0 to 7: bit 0 mirrors the files, bit 1 the ranks, bit 2 swaps files
// and ranks); EgbbFiveNoIndex when the kings stand on one square or side by side.
uint32_t egbb_five_index(const EgbbFiveMaterial& m, const EgbbBoard& arranged, int* symmetry = nullptr);

// The square under a symmetry.
int egbb_five_symmetric(int symmetry, int square);

// The arranged board at an index, with `side` to move. Its men may share squares with each other
// or the kings: the caller tests whether it can stand.
void egbb_five_decode(const EgbbFiveMaterial& m, uint32_t index, int side, EgbbBoard& board);
