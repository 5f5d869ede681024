// bitbase/egbb_probe.h: the probe as the engine calls it: nine integers in, a score out.
// Piece codes: White queen 2, rook 3, bishop 4, knight 5, pawn 6; Black 8 to 12; an empty pair
// is (0, 0). Squares 0..63, a1 = 0.
#pragma once

#include "bitbase/egbb_table.h"
#include "bitbase/egbb_types.h"

constexpr int EgbbNoInformation = 99999;
constexpr int EgbbMateScore = 20000;  // a side mating at once would score this
constexpr int EgbbPlyCost = 40;       // what each ply to the mate costs the winner
constexpr int EgbbProbeMen = 3;       // pairs after the kings

// From the side to move's point of view, with three or four men: 0 a draw; 20000 - 40 d when it
// mates after d plies (d odd); -(20000 - 40 d) when it is mated after d plies (d even). Five men
// are read from the five-men tables of the library (egbb_five_probe.h, not from `set`): 0 a draw,
// 12000 - 40 c a win c plies from conversion, its negative a loss. EgbbNoInformation when there
// is no table for the men or the input is no position that can stand.
int egbb_probe_score(const EgbbTableSet& set, int side, int white_king, int black_king,
                     const int pieces[EgbbProbeMen], const int squares[EgbbProbeMen]);

// The score of a stored value (ValueIllegal gives EgbbNoInformation).
int egbb_probe_value_score(EgbbValue value);
