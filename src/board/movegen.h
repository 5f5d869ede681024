// board/movegen.h: move generators and the game-end tests built on them.
// The emission order is part of the behaviour: move ordering, the root list and the book see it.
#pragma once

#include "board/types.h"

// These three clear the list first; the other generators append to it.
void movegen_all(MoveList& list, const Position& pos);  // all pseudo-legal moves
void movegen_legal(MoveList& list, Position& pos);      // all legal moves

// Replies to a check. legal: only legal moves. stop_at_first: nothing is stored and the result
// tells whether a reply exists; otherwise the result is false and the list holds the replies.
bool movegen_evasions(MoveList& list, const Position& pos, const CheckerSet& checkers,
                      bool legal, bool stop_at_first);

void movegen_castling(MoveList& list, const Position& pos);
void movegen_quiet(MoveList& list, const Position& pos);     // no captures, promotions or castling
void movegen_captures(MoveList& list, const Position& pos);  // captures but en passant, all promotions
void movegen_en_passant(MoveList& list, const Position& pos, Square target);
void movegen_quiet_checks(MoveList& list, const Position& pos);

// Appends the move when it gives check (made and unmade to find out).
void movegen_add_if_check(MoveList& list, Move move, Position& pos);

// Keeps, in order, the moves legal_move_ok accepts; the side to move must not be in check.
void movelist_filter_legal(MoveList& list, Position& pos);

// Whether a move from elsewhere (the hash table) is pseudo-legal in this position.
bool legal_move_pseudo_ok(Move move, const Position& pos);

bool board_is_mate(const Position& pos);
bool board_draw_by_rule(const Position& pos);  // fifty-move rule and repetition
