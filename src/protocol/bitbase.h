// protocol/bitbase.h: the endgame bitbase library, loaded at run time.
#pragma once

#include <cstdint>

struct Position;

constexpr int BitbaseNoResult = 99999;
constexpr int BitbasePathBufferSize = 256;

extern bool bitbase_loaded;  // the search probes only while this is true

// Loads "<directory>" + BitbaseLibraryName (no separator added); any earlier library is released first.
bool bitbase_load(const char* directory, int32_t cache_bytes);

// (found, score for the side to move); only meaningful while bitbase_loaded.
bool bitbase_probe(const Position& pos, int& score);
