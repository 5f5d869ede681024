// bitbase/egbb_map.h: read-only views of whole files, the library's only operating-system call.
// One body per platform: egbb_linux.cpp (a memory map; the page cache is the cache).
#pragma once

#include <cstddef>
#include <cstdint>

struct EgbbMapping {
    const uint8_t* data;  // null when nothing is mapped
    std::size_t size;
};

// Maps the whole file read-only; false (mapping empty) when it cannot be opened, is empty or
// cannot be mapped.
bool egbb_map_file(const char* path, EgbbMapping& mapping);

// Releases a mapping made by egbb_map_file; an empty one is left alone.
void egbb_unmap_file(EgbbMapping& mapping);
