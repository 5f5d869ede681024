// tools/table_value.h: the endgame library's answer for a position of varnel's board, as the
// tool and the play-out runner ask it (the library linked in, not loaded).
#pragma once

#include "board/types.h"

// The library's answer for the position as it stands, without its en passant right; 99999 for
// positions it cannot take (more than three men besides the kings). Bare kings, for which the
// library keeps no table, are a draw.
int probe_position(const Position& pos);
