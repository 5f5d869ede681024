// bitbase/egbb_five_material.h: the 110 materials of two kings and three more men, and how a
// five-men position finds its table. As with the smaller tables, one table serves a material and
// its colour-swapped twin: White holds three men, or two against one.
#pragma once

#include <cstdint>

#include "bitbase/egbb_types.h"

constexpr int EgbbFiveMen = 3;  // men besides the kings
constexpr int EgbbFiveCount = 110;

struct EgbbFiveMaterial {
    char name[8];                  // "KRPKR": White's king and men, then Black's
    int kind[EgbbFiveMen];         // White's men strongest first, then Black's
    int colour[EgbbFiveMen];
    bool pawns;                    // some man is a pawn: only the file mirror is a symmetry
    bool en_passant;               // both colours have pawns
    int groups;                    // runs of alike men (same kind and colour) in the order above
    int group_size[EgbbFiveMen];
    uint32_t group_span[EgbbFiveMen];  // placements of a run: C(64, size), or C(48, size) for pawns
    uint32_t king_pairs;           // 462 without pawns, 1806 with
    uint32_t side_size;            // positions per side to move
};

const EgbbFiveMaterial& egbb_five_material(int id);

// The table of a material written either way round ("KRKRP" finds KRPKR), without regard to
// case; -1 when there is none.
int egbb_five_by_name(const char* name);

// The board's five-men table and the board as that table lists it (colours swapped when Black
// holds the larger share, kings in slots 0 and 1, the men in the table's order); -1 when the
// board does not have exactly three men besides the kings.
int egbb_five_arrange(const EgbbBoard& board, EgbbBoard& arranged);

// The tables that a capture or a promotion leads to: smaller ones (ids of egbb_material) and
// five-men ones (a promotion without a capture). Returns their numbers through the counts.
struct EgbbFiveSuccessors {
    int small[16];
    int small_count = 0;
    int five[16];
    int five_count = 0;
};
EgbbFiveSuccessors egbb_five_successors(int id);
