// protocol/go.cpp: not yet wired: "go" needs the board's move generation, which lands next.
#include "protocol/go.h"

void parse_go(const char*) {}

void go_stop() {}

void go_ponderhit() {}
