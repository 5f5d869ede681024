// board/move.h: the move's text form in UCI notation.
#pragma once

#include "board/types.h"

// The promoted piece's code: White when the to square is on rank 8, else Black.
Piece move_promotion_piece(Move move);

// The letter of a piece code from "PpNnBbRrQqKk".
char piece_letter(Piece piece);

// Writes "e2e4", "e7e8q", "null"; false (nothing written) when size is below 6.
bool move_to_uci(Move move, char* buffer, int size);

// Reads a move text; NoMove when it is not well formed. The position only decides the en
// passant and castling kinds: the move is not checked against it.
Move move_from_uci(const char* text, const Position& pos);
