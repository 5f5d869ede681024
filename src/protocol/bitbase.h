// protocol/bitbase.h: the endgame bitbase library, loaded at run time.
#pragma once

#include <cstdint>

struct Position;

constexpr int BitbaseNoResult = 99999;
constexpr int BitbasePathBufferSize = 256;

extern bool bitbase_loaded;  // the search probes only while this is true

// Loads "<directory>" + BitbaseLibraryName (no separator added); any earlier library is released first.
bool bitbase_load(const char* directory, int32_t cache_bytes);

// The default of "Bitbases Path", which fits neither system's usual folders.
extern const char BitbaseDefaultPath[];

// bitbase_load as the GUI sees it: from the directory, and when that fails and the directory is
// the default text, from the program's own folder (where the archives put the library). Loaded,
// it says with one "info string" from where and how many tables answer, by number of men;
// neither loaded, "EgbbProbe not Loaded!". Sets bitbase_loaded.
void bitbase_load_reported(const char* directory, int32_t cache_bytes);

// Tables that answer, by number of men (3, 4 and 5): one probe of a legal position per material.
struct BitbaseTableCounts {
    int men[6];
    int total;
};
BitbaseTableCounts bitbase_count_tables();

// (found, score for the side to move); only meaningful while bitbase_loaded.
bool bitbase_probe(const Position& pos, int& score);
