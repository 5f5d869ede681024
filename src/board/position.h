// board/position.h: reading a FEN into a Position and rebuilding its derived fields.
// A bad FEN or an illegal position ends the program through fatal_error.
#pragma once

#include "board/types.h"

// Replaces the whole Position by the FEN's and calls board_init_list. Castling rights may name
// their rooks by file (Shredder-FEN "HAha", and X-FEN's file letter for an inner rook).
void board_from_fen(Position& pos, const char* fen);

// Chess960 reading of 'K', 'Q', 'k', 'q' (X-FEN): off, they keep their standard meaning and set
// a right only with king and rook on their standard squares; on, a letter whose king stands
// elsewhere on its back rank names the outermost rook on that wing. Off at start-up.
void board_set_chess960_fen(bool on);

// From cells, side, castling, ep_target and halfmove, rebuilds every other field and checks
// the position.
void board_init_list(Position& pos);

// True when the side to move has at most two pieces besides its king (pawns not counted).
bool board_side_has_few_pieces(const Position& pos);

// Drops the keys the repetition test can no longer reach (all but the last HistoryKeep), so
// that a game of any length leaves the history room for a search. Call between game moves.
void board_trim_history(Position& pos);
