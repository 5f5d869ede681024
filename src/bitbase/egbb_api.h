// bitbase/egbb_api.h: the two entry points of the endgame table library (egbbso.so).
// The tool and the tests link the same code and call them directly.
#pragma once

// Loads every table file found in the directory (its text must end in a separator) and returns
// how many. The cache size (bytes) bounds the memory for five-men tables; the options are not
// needed (see egbb_exports.cpp).
extern "C" EGBB_EXPORT int load_egbb_5men(char* directory, int cache_bytes, int options);

// The score of a position for the side to move (see bitbase/egbb_probe.h), or 99999.
extern "C" EGBB_EXPORT int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1,
                                           int piece2, int square2, int piece3, int square3);
