// bitbase/egbb_five_probe.h: the five-men tables as the library reads them: each file opened at
// its first probe, its blocks read through one cache shared by every thread and bounded by the
// cache size given at load. A file holds one side to move; a position of the other side is
// worth the best of its moves, worked out from the table, the smaller tables (captures) and the
// other five-men tables (promotions), and kept in a small lock-free cache of such answers. Loading and unloading happen while nothing probes (the engine loads
// between searches); probes from any number of threads may then run at once.
#pragma once

#include <cstdint>

#include <vector>

#include "bitbase/egbb_five_generate.h"
#include "bitbase/egbb_five_material.h"
#include "bitbase/egbb_table.h"
#include "bitbase/egbb_types.h"

constexpr int EgbbConversionScore = 12000;  // a side converting at once would score this

// Forgets the tables of an earlier load, then notes the directory (its text followed directly by
// a file name) and sizes the cache (bytes; 0 or less for the default of 16 MB). `small` holds the
// 3- and 4-men tables that captures lead to (kept by the caller while the tables are in use).
// Returns the number of five-men tables whose header is sound; their files are read only when
// probed.
int egbb_five_library_load(const char* directory, int cache_bytes, const EgbbTableSet* small);

void egbb_five_library_unload();

// The score of a legal board with five men for its side to move: 0 a draw, 12000 - 40 c a win
// in c plies to conversion, its negative a loss; EgbbNoInformation (99999) when the material's
// table is missing, damaged or cannot be read. A conversion farther than 224 plies (KQPKQ has
// wins of 227) scores as one at 224, 3040: every table score stays above 3000.
int egbb_five_probe_score(const EgbbBoard& board);

// The stored symbol of a legal five-men board (see egbb_five_generate.h), or -1 as above.
int egbb_five_probe_symbol(const EgbbBoard& board);

// The score of a symbol.
int egbb_five_symbol_score(int symbol);

// Makes the symbols read from a table's file (egbb_five_file_read) exact, on `threads` threads,
// with what the library has loaded for captures and promotions: the values the file leaves to
// them (EgbbFiveConvertsToWin, EgbbFiveConvertsToDraw) and the side to move the file does not
// hold, worked out from the side it holds. Positions that cannot stand stay EgbbFiveDontCare. False when a table needed is
// missing.
bool egbb_five_complete(int id, int stored, std::vector<EgbbSymbol>& symbols, int threads);

// Gives the wins at 1 that a capture or a promotion makes as EgbbFiveConvertsToWin, and the
// draws that one holds as EgbbFiveConvertsToDraw, for the writer, with what the library has
// loaded.
void egbb_five_mark_conversions(const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols, int threads);
