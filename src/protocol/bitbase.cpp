// protocol/bitbase.cpp: loading the outside bitbase library and probing it.
// A library that lacks either export is released at once and never called.
#include "protocol/bitbase.h"

#include <cstring>

#include "platform/platform.h"

bool bitbase_loaded = false;

namespace {

using LoadFunction = int (*)(char* path, int cache_size, int load_options);
using ProbeFunction = int (*)(int player, int w_king, int b_king, int piece1, int square1, int piece2, int square2,
                              int piece3, int square3);

const char* const LibraryName = "egbbso.so";
void* Library = nullptr;
ProbeFunction Probe = nullptr;

void release_library() {
    library_close(Library);
    Library = nullptr;
    Probe = nullptr;
}

}  // namespace

bool bitbase_load(const char* directory, int32_t cache_bytes) {
    release_library();
    char path[BitbasePathBufferSize];
    const std::size_t dir_length = std::strlen(directory);
    const std::size_t name_length = std::strlen(LibraryName);
    // Refused rather than cut short: a shortened path could load some other library.
    if (dir_length + name_length + 1 > sizeof path) return false;
    std::memcpy(path, directory, dir_length);
    std::memcpy(path + dir_length, LibraryName, name_length + 1);

    void* library = library_open(path);
    if (library == nullptr) return false;
    auto load = reinterpret_cast<LoadFunction>(library_symbol(library, "load_egbb_5men"));
    auto probe = reinterpret_cast<ProbeFunction>(library_symbol(library, "probe_egbb_5men"));
    if (load == nullptr || probe == nullptr) {
        library_close(library);
        return false;
    }
    Library = library;
    Probe = probe;
    // The library may keep the text, so it lives as long as the library does.
    static char directory_copy[BitbasePathBufferSize];
    std::memcpy(directory_copy, directory, dir_length + 1);
    load(directory_copy, cache_bytes, 1);
    return true;
}
