// bitbase/egbb_table.cpp: reading a position's value out of a set of tables.
#include "bitbase/egbb_table.h"

#include "bitbase/egbb_index.h"

bool egbb_table_lookup(const EgbbTableSet& set, const EgbbBoard& board, EgbbValue& value) {
    EgbbBoard arranged;
    const int id = egbb_material_arrange(board, arranged);
    if (id < 0 || set.values[id] == nullptr) return false;
    const EgbbMaterial& m = egbb_material(id);
    const uint32_t index = egbb_index_of(m, arranged);
    value = set.values[id][static_cast<uint64_t>(arranged.side) * m.side_size + index];
    return true;
}
