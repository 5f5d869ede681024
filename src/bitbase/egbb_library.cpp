// bitbase/egbb_library.cpp: the process-wide set of loaded tables, each a checked file mapping.
#include "bitbase/egbb_library.h"

#include <string>

#include "bitbase/egbb_file.h"
#include "bitbase/egbb_map.h"

namespace {

EgbbTableSet Loaded{};
EgbbMapping Mappings[EgbbMaterialCount]{};

}  // namespace

void egbb_library_unload() {
    for (int id = 0; id < EgbbMaterialCount; ++id) {
        Loaded.values[id] = nullptr;
        egbb_unmap_file(Mappings[id]);
    }
}

int egbb_library_load(const char* directory) {
    egbb_library_unload();
    if (directory == nullptr) return 0;
    int loaded = 0;
    for (int id = 0; id < EgbbMaterialCount; ++id) {
        const EgbbMaterial& m = egbb_material(id);
        const std::string path = std::string(directory) + egbb_file_name(m);
        EgbbMapping& mapping = Mappings[id];
        if (!egbb_map_file(path.c_str(), mapping)) continue;
        if (!egbb_file_valid(m, mapping.data, mapping.size)) {
            egbb_unmap_file(mapping);
            continue;
        }
        Loaded.values[id] = mapping.data + EgbbHeaderSize;
        ++loaded;
    }
    return loaded;
}

const EgbbTableSet& egbb_library_tables() {
    return Loaded;
}
