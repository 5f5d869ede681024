// search/lines.h: the table behind the "info multipv" lines: which line of which depth is shown,
// in which order, and the line "bestmove" names. Every call is made under the report lock
// (search_shared.report_lock).
#pragma once

#include <cstdint>

#include "search/types.h"

// Empties the table before a search. searched: the lines the search keeps (multipv + 1);
// shown: how many of them the reports print (fewer when the engine searches lines of its own).
void lines_clear(int searched, int shown);

// Offers line k of a thread's best lines, with the thread's figures for its report. Line 0 is
// taken when it is deeper than the line 0 held, or as deep and better; a later line only at
// the depth held. Returns true when the table changed.
bool lines_record(int k, const BestLine& line, int seldepth, double time_ms, std::uint64_t nodes);

// The one time and node count a printed block shows on each of its lines: the figures given,
// raised where needed to those of the block printed before, so that neither runs backwards
// (another thread's clock may lag thread 0's a little).
void lines_block_figures(double& time_ms, std::uint64_t& nodes);

// The table as shown: entries 0 .. lines_count() - 1 of search_shared.line_reports, distinct
// root moves; the lines of the deepest depth first, in decreasing order of value, then the
// lines left from the depth before, in their order.
int lines_count();

// How many of the entries the reports print.
int lines_shown();

// The line behind entry j of search_shared.line_reports (move, value, depth and principal
// variation); nullptr when j is not below lines_count().
const BestLine* lines_entry(int j);
