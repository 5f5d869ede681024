// bitbase/egbb_types.h: the records the endgame table library shares between its parts.
// Squares are 0..63 with a1 = 0, h1 = 7, a8 = 56; colours 0 White, 1 Black.
#pragma once

#include <cstdint>

// Kinds of men, strongest first: the order men are listed in within a material.
constexpr int KindQueen = 0;
constexpr int KindRook = 1;
constexpr int KindBishop = 2;
constexpr int KindKnight = 3;
constexpr int KindPawn = 4;
constexpr int KindKing = 5;
constexpr int KindNone = -1;

constexpr int EgbbWhite = 0;
constexpr int EgbbBlack = 1;

// Men besides the two kings in the largest table.
constexpr int EgbbTableMen = 2;
// Room for the men a probe can name: the two kings and three more (a five-men probe is refused,
// but it must be read to be refused).
constexpr int EgbbBoardMen = 5;

// A position as the library handles it. Slot 0 holds the White king, slot 1 the Black king,
// the other men follow.
struct EgbbBoard {
    int side;  // colour to move
    int count; // men on the board, kings included
    int kind[EgbbBoardMen];
    int colour[EgbbBoardMen];
    int square[EgbbBoardMen];
};

// One stored value per position and side to move. A decided position keeps its distance d to
// mate in plies as d + 1; the parity of d tells who wins (odd: the side to move mates, even:
// the side to move is mated, 0 = mated now).
using EgbbValue = uint8_t;
constexpr EgbbValue ValueDraw = 0;
constexpr EgbbValue ValueIllegal = 255;
constexpr int MaxMateDistance = 252;  // plies; d + 1 stays below the generator's own markers

constexpr bool egbb_value_decided(EgbbValue v) { return v != ValueDraw && v <= MaxMateDistance + 1; }
constexpr int egbb_value_distance(EgbbValue v) { return v - 1; }
constexpr EgbbValue egbb_value_at(int distance) { return static_cast<EgbbValue>(distance + 1); }

constexpr int square_file_of(int square) { return square & 7; }
constexpr int square_rank_of(int square) { return square >> 3; }
