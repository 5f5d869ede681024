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

// From the side to move's point of view: 0 a draw; 20000 - 40 d when it mates after d plies
// (d odd); -(20000 - 40 d) when it is mated after d plies (d even). EgbbNoInformation when the
// set has no table for the men or the input is no position that can stand.
int egbb_probe_score(const EgbbTableSet& set, int side, int white_king, int black_king,
                     const int pieces[EgbbProbeMen], const int squares[EgbbProbeMen]);

// The score of a stored value (ValueIllegal gives EgbbNoInformation).
int egbb_probe_value_score(EgbbValue value);
