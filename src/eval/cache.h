// eval/cache.h: allocation, release and clearing of the per-thread evaluation caches, one
// template for the material, pawn and shelter tables (EvalCache in eval/types.h).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "eval/types.h"
#include "platform/platform.h"

// Every slot of an allocated table becomes the empty entry; an unallocated table stays so.
template <typename Entry>
void eval_cache_clear(EvalCache<Entry>& table, const Entry& empty) {
    if (table.entries == nullptr) return;
    for (uint32_t i = 0; i < table.size; ++i) table.entries[i] = empty;
}

// size: a power of two. A failed allocation ends the process (my_malloc).
template <typename Entry>
void eval_cache_alloc(EvalCache<Entry>& table, uint32_t size, const Entry& empty) {
    table.entries = static_cast<Entry*>(my_malloc(size * sizeof(Entry)));
    table.size = size;
    table.mask = size - 1;
    eval_cache_clear(table, empty);
}

template <typename Entry>
void eval_cache_free(EvalCache<Entry>& table) {
    std::free(table.entries);
    table = {nullptr, 0, 0};
}
