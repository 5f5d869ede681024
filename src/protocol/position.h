// protocol/position.h: the game position and the "position" command.
#pragma once

void uci_position_reset();                  // the start position
void uci_apply_position(const char* line);  // a whole "position ..." line
