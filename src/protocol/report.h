// protocol/report.h: the search's input polling and its reports to the GUI.
// search_poll may not return: it ends a search by throwing SearchAbort.
#pragma once

// Every search thread calls this when its poll countdown runs out. Thread 0 also prints
// the once-a-second progress lines, executes waiting commands and tests the limits.
void search_poll(int thread);

// Refreshes the thread's time, speed and load; thread 0 prints progress at most once a second.
void report_progress(int thread);

// The final "info" lines and "bestmove".
void report_best_move();

// The line "bestmove" names: the shown line report_chosen_line (0 unless a weaker level chose
// another), or the threads' best line when none was shown; its move is NoMove without a line.
struct BestLine;
const BestLine* report_final_line();
extern int report_chosen_line;

// When set, the poll reads no input and the reports print nothing (the bench tool runs
// without the protocol).
extern bool report_quiet;
// Sends one protocol line unless report_quiet is set.
void report_send(const char* format, ...) __attribute__((format(printf, 1, 2)));
