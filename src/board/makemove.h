// board/makemove.h: making and unmaking moves and the null move.
#pragma once

#include "board/types.h"

// Plays a pseudo-legal move generated for this position (never NoMove or NullMove).
void board_make_move(Position& pos, Move move, UndoRecord& undo);
// Takes back the move just made with that record.
void board_unmake_move(Position& pos, Move move, const UndoRecord& undo);

void board_make_null(Position& pos, UndoRecord& undo);
void board_unmake_null(Position& pos, const UndoRecord& undo);
