// protocol/position.cpp: stand-in until the board lands; "position" does nothing yet.
#include "protocol/position.h"

void uci_position_reset() {}

void uci_apply_position(const char*) {}
