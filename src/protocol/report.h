// protocol/report.h: the search's polling and its reports to the GUI.
#pragma once

void report_best_move();  // the final lines and "bestmove"
