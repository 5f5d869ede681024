// protocol/position.cpp: the game position; "position" is filled in with the board code.
#include "protocol/position.h"

Position game_position;

void uci_position_reset() {}

void uci_apply_position(const char*) {}
