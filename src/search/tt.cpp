// search/tt.cpp: stand-in until the search lands.
#include "search/tt.h"

void tt_init() {}

void tt_alloc() {}

void tt_clear() {}
