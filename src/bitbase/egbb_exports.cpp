// bitbase/egbb_exports.cpp: the library's two entry points, with the C calling convention.
// EGBB_EXPORT comes from the build: it marks the two names the shared library exports.
#include "bitbase/egbb_api.h"
#include "bitbase/egbb_library.h"
#include "bitbase/egbb_probe.h"

// The 3- and 4-men tables found are read whole into memory at load (all of them take about
// 225 MB); the five-men ones are read through a cache of cache_bytes. The options are not needed.
extern "C" EGBB_EXPORT int load_egbb_5men(char* directory, int cache_bytes, int /*options*/) {
    return egbb_library_load(directory, cache_bytes);
}

extern "C" EGBB_EXPORT int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1,
                                           int piece2, int square2, int piece3, int square3) {
    const int pieces[EgbbProbeMen] = {piece1, piece2, piece3};
    const int squares[EgbbProbeMen] = {square1, square2, square3};
    return egbb_probe_score(egbb_library_tables(), side, white_king, black_king, pieces, squares);
}
