// bitbase/egbb_library.h: the tables the library has loaded, shared by the whole process.
// Loading happens while nothing probes (the engine loads between searches); after it the
// tables are only read, so probes from any number of threads need no lock.
#pragma once

#include "bitbase/egbb_table.h"

// Releases the tables loaded before, then reads and checks every table file found in the
// directory (the text is followed directly by the file name: it must end in a separator).
// A missing, truncated, damaged or foreign file is left out. The five-men tables found are
// counted and opened when first probed, through a cache of cache_bytes (egbb_five_probe.h).
// Returns the number of tables loaded, five-men ones included.
int egbb_library_load(const char* directory, int cache_bytes = 0);

void egbb_library_unload();

const EgbbTableSet& egbb_library_tables();
