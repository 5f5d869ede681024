// bitbase/egbb_index.h: where a position stands within its table.
// Without pawns the board's eight symmetries bring the White king into the triangle a1-d1-d4;
// with pawns the mirror between the a and h files brings the first pawn onto files a to d.
// Positions that have several such forms (men on the long diagonal, two men alike) keep one
// entry per form, all holding the same value, so any form may be read.
#pragma once

#include <cstdint>

#include "bitbase/egbb_types.h"

struct EgbbMaterial;

constexpr uint32_t TriangleSquares = 10;  // a1 b1 c1 d1 b2 c2 d2 c3 d3 d4
constexpr uint32_t LeadSquares = 24;      // files a to d, ranks 2 to 7
constexpr uint32_t PawnSquares = 48;      // ranks 2 to 7

// Positions per side to move: the first factor places the White king (without pawns) or the
// first pawn (with pawns), then both kings or the Black king, then the other men in order.
template <typename Material>
constexpr uint32_t egbb_index_side_size(const Material& m) {
    uint32_t size = m.lead < 0 ? TriangleSquares * 64 : LeadSquares * 64 * 64;
    for (int i = 0; i < m.men; ++i) {
        if (i == m.lead) continue;
        size *= m.kind[i] == KindPawn ? PawnSquares : 64;
    }
    return size;
}

// The index of an arranged board (egbb_material_arrange) in its side's part of the table.
uint32_t egbb_index_of(const EgbbMaterial& m, const EgbbBoard& arranged);

// The smallest index among all forms of the position: the one name the generator gives it.
uint32_t egbb_index_canonical(const EgbbMaterial& m, const EgbbBoard& arranged);

// The arranged board at an index, with `side` to move. Its men may share squares: the caller
// tests whether it can stand.
void egbb_index_decode(const EgbbMaterial& m, uint32_t index, int side, EgbbBoard& board);
