// protocol/go.cpp: stand-in until the search lands; "go" does nothing yet.
#include "protocol/go.h"

void parse_go(const char*) {}

void go_stop() {}

void go_ponderhit() {}
