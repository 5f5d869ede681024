// protocol/report.cpp: stand-in until the search lands.
#include "protocol/report.h"

void report_best_move() {}
