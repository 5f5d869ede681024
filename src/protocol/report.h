// protocol/report.h: the search's input polling and its reports to the GUI.
// report_poll may not return: it ends a search by throwing SearchAbort.
#pragma once

struct SearchThread;

// Thread 0's poll, installed as search_main_poll: prints the once-a-second progress lines,
// executes waiting commands and tests the limits.
void report_poll(SearchThread& thread);

// Refreshes the thread's time, speed and load; thread 0 prints progress at most once a second.
void report_progress(SearchThread& thread);

// The final "info" lines and "bestmove".
void report_best_move();

// The line "bestmove" names: the shown line report_chosen_line (0 unless a weaker level chose
// another), or the threads' best line when none was shown; its move is NoMove without a line.
struct BestLine;
const BestLine* report_final_line();
extern int report_chosen_line;
