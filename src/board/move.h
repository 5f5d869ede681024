// board/move.h: the move's text form in UCI notation.
#pragma once

#include "board/types.h"

// The promoted piece's code: White when the to square is on rank 8, else Black.
Piece move_promotion_piece(Move move);

// The letter of a piece code from "PpNnBbRrQqKk".
char piece_letter(Piece piece);

// Writes "e2e4", "e7e8q", "null"; false (nothing written) when size is below 6. Castling is
// written as the king's move ("e1g1"), or as the king taking its own rook ("e1h1") while the
// Chess960 text is on.
bool move_to_uci(Move move, char* buffer, int size);

// The castling text of move_to_uci and move_from_uci: on for "UCI_Chess960". Off at start-up.
void move_set_chess960_text(bool on);
bool move_chess960_text();

// Reads a move text; NoMove when it is not well formed. The position only decides the en
// passant and castling kinds: the move is not checked against it. The king taking its own
// castling rook is read as castling in a Chess960 set-up, and in standard chess while the
// Chess960 text is on; "e1g1" keeps its standard meaning.
Move move_from_uci(const char* text, const Position& pos);
