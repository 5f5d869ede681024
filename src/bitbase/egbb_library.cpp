// bitbase/egbb_library.cpp: the process-wide set of loaded tables: the 3- and 4-men ones read
// whole into memory, the five-men ones noted and read block by block when probed.
#include "bitbase/egbb_library.h"

#include <memory>
#include <string>

#include "bitbase/egbb_file.h"
#include "bitbase/egbb_five_probe.h"

namespace {

// Storage owns the values and Loaded lends them to probes as plain pointers, both indexed by
// material id; a load empties and refills the two together.
EgbbTableSet Loaded{};
std::unique_ptr<EgbbValue[]> Storage[EgbbMaterialCount];

}  // namespace

void egbb_library_unload() {
    egbb_five_library_unload();
    for (int id = 0; id < EgbbMaterialCount; ++id) {
        Loaded.values[id] = nullptr;
        Storage[id].reset();
    }
}

int egbb_library_load(const char* directory, int cache_bytes) {
    egbb_library_unload();
    if (directory == nullptr) return 0;
    int loaded = 0;
    for (int id = 0; id < EgbbMaterialCount; ++id) {
        const EgbbMaterial& m = egbb_material(id);
        Storage[id] = egbb_file_read(std::string(directory) + egbb_file_name(m), m);
        if (Storage[id] == nullptr) continue;
        Loaded.values[id] = Storage[id].get();
        ++loaded;
    }
    return loaded + egbb_five_library_load(directory, cache_bytes, &Loaded);
}

const EgbbTableSet& egbb_library_tables() {
    return Loaded;
}
