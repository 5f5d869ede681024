// bitbase/egbb_material.h: the 35 materials with tables (two kings and one or two more men) and
// how a position finds its own. A table is kept once per pair of colour-swapped materials: the
// stronger men are White's, and a probe with them on the Black side swaps the colours.
#pragma once

#include <cstdint>

#include "bitbase/egbb_types.h"

struct EgbbMaterial {
    char name[8];                 // "KQKR": White's king and men, then Black's
    int men;                      // besides the kings: 1 or 2
    int kind[EgbbTableMen];       // White's men strongest first, then Black's
    int colour[EgbbTableMen];
    int lead;                     // the first pawn among the men, -1 without pawns
    int order[EgbbTableMen];      // the men in index order: the lead pawn first, then the others
    bool alike;                   // two men of one kind and colour, which may swap places
    uint32_t side_size;           // positions per side to move
};

constexpr int EgbbMaterialCount = 35;

const EgbbMaterial& egbb_material(int id);

// The table of a material written either way round ("KRKQ" finds KQKR), without regard to
// case; -1 when there is none.
int egbb_material_by_name(const char* name);

// The material's men in the slots a board of its table lists them in: the kings in 0 and 1, then
// the men in the material's order. Squares and the side to move are left as they are.
void egbb_material_place_men(const EgbbMaterial& m, EgbbBoard& board);

// The board's table and the board as that table lists it: colours swapped when Black holds the
// stronger men, kings in slots 0 and 1, then the men in the table's order. -1 (arranged
// untouched) when no table covers the men: bare kings, or more than two men.
int egbb_material_arrange(const EgbbBoard& board, EgbbBoard& arranged);

// The tables that a capture or a promotion leads to; returns their number.
int egbb_material_successors(int id, int* out);
