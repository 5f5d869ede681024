// protocol/position.h: the game position and the "position" command.
#pragma once

#include "board/types.h"

// The engine's current position: "position" rewrites it, "go" searches from it.
// Touched by the main thread only, and only while no search runs.
extern Position game_position;

void uci_position_reset();                  // the start position
void uci_apply_position(const char* line);  // a whole "position ..." line

// Plays the move texts (separated by blanks) on the game position up to the first one that is
// malformed or illegal there; returns how many were played.
int uci_play_moves(const char* text);
