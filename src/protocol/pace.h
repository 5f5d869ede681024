// protocol/pace.h: a weakened level answers in a share of its time, as a person would, rather
// than the moment its small search ends.
#pragma once

#include "protocol/go.h"
#include "protocol/strength.h"
#include "search/types.h"

constexpr double PaceShare = 0.5;  // of the time the clock rules plan for the move

// Seconds from the start of the "go" before which a weakened level does not answer; 0 when it
// answers at once: full strength, a fixed move time, a depth, node or mate limit, infinite or
// ponder, no clock, or no choice of move (root_moves below 2).
double pace_answer_time(const GoArguments& args, const GoOptions& options, const SearchLimits& limits,
                        const StrengthPlan& plan, int root_moves);

// Waits until answer_time seconds have passed since start (now_real() time), running the
// commands that come meanwhile as during a search: "isready" is answered, "quit" ends the
// process, and "stop" ends the wait at once.
void pace_wait(double start, double answer_time);
