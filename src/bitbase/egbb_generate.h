// bitbase/egbb_generate.h: building one material's table by retrograde analysis.
// The values are distances to mate in plies under the rules alone: no castling, no fifty-move
// rule, stalemate a draw. Captures and promotions lead into smaller tables, which must be at
// hand; a double step that an enemy pawn can take en passant leads to that position with the
// right, so the stored values stay exact although the stored positions carry no right.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitbase/egbb_table.h"
#include "bitbase/egbb_types.h"

struct EgbbGenerateResult {
    std::vector<EgbbValue> values;  // 2 x side_size, White to move first: the table's payload
    int longest_win[2];             // by side to move: the longest mate it gives, in plies; -1 for none
};

// Builds the table of material `id`. `subtables` must hold every table a capture or a promotion
// leads to (egbb_material_successors). `threads` (at least 1) share the first pass over the
// positions. On failure, error says why.
bool egbb_generate(int id, const EgbbTableSet& subtables, int threads, EgbbGenerateResult& result,
                   std::string& error);
