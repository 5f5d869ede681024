// bitbase/egbb_rules.h: the rules of chess for a handful of men on 64 squares, moves and
// moves taken back. The library's own small generator: nothing here is shared with the engine.
#pragma once

#include "bitbase/egbb_types.h"

// Whether a man of `colour` attacks `square`.
bool egbb_rules_attacked(const EgbbBoard& board, int square, int colour);

bool egbb_rules_in_check(const EgbbBoard& board, int colour);

// A position that can stand with board.side to move: squares on the board and distinct, no
// pawn on the first or last rank, the kings apart and the side not to move not in check.
bool egbb_rules_legal(const EgbbBoard& board);

// How a move changes the material: quiet moves stay within the table, the others leave it.
constexpr int ChildQuiet = 0;       // not a capture, not a promotion, not a double step
constexpr int ChildDoubleStep = 1;  // a pawn's first move by two squares
constexpr int ChildCapture = 2;     // any capture, en passant included, and every promotion
struct EgbbChild {
    EgbbBoard board;
    int change;
};
// A king, a queen and a rook give at most 8 + 27 + 14 moves; four promotions on each of three
// squares for a pawn.
constexpr int EgbbMaxChildren = 96;

// Every legal move of board.side (the board must be legal), captured men removed from the list.
int egbb_rules_children(const EgbbBoard& board, EgbbChild* out);

// The slot of the enemy pawn that board.side could capture en passant, had it just come by a
// double step (it stands on its fourth rank with both squares behind it empty, and the capture
// is legal), or -1. With one pawn a side there is at most one.
int egbb_rules_en_passant_pawn(const EgbbBoard& board);

// The legal en passant captures of the pawn in that slot.
int egbb_rules_en_passant_children(const EgbbBoard& board, int pawn, EgbbChild* out);

// The positions, the other side to move, from which a move that neither captures nor promotes
// leads to board. Whether each can stand is for the caller to check. `double_slot` names a pawn
// (or -1): with only_double its double step is the one move taken back, else that move is left
// out (it led to the position with the en passant right instead).
constexpr int EgbbMaxParents = 96;
int egbb_rules_parents(const EgbbBoard& board, int double_slot, bool only_double, EgbbBoard* out);
