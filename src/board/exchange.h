// board/exchange.h: static exchange evaluation; the Position is only read.
#pragma once

#include "board/types.h"

// A colour has at most 16 men, so a list can hold every man bearing on one square.
constexpr int MaxExchangeAttackers = 16;

// Attackers of one square per colour, sorted by piece code in decreasing order; the next
// capturer is taken from the end.
struct AttackerLists {
    int count[2];
    int squares[2][MaxExchangeAttackers];
};

// Material result of the move and the best capture sequence on its destination, for the mover.
int exchange_move_gain(Move move, const Position& pos);

// Whether exchange_move_gain(move, pos) >= threshold, found with less work where the first
// recapture already tells.
bool exchange_gain_at_least(Move move, const Position& pos, int threshold);

// Gain for the colour of capturing the man worth value on the square, and what follows; >= 0.
int exchange_resolve(AttackerLists& lists, const Position& pos, int colour, Square square, int value);

// Adds the slider uncovered behind square (as seen from destination) to its colour's list.
void exchange_add_hidden(AttackerLists& lists, const Position& pos, Square square, Square destination);
