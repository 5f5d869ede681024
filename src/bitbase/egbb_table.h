// bitbase/egbb_table.h: a set of tables in memory and the value of a position read from it.
// A set only points at values that belong to someone else (a file mapping or a generator's
// buffer); reading it never writes, so any number of threads may read one set at once.
#pragma once

#include "bitbase/egbb_material.h"
#include "bitbase/egbb_types.h"

struct EgbbTableSet {
    // Per material: 2 x side_size values, White to move first; null when the table is absent.
    const EgbbValue* values[EgbbMaterialCount];
};

// The stored value of a board that can stand (egbb_rules_legal), for its side to move, with its
// men in any order. False when the set has no table for its men (bare kings included).
bool egbb_table_lookup(const EgbbTableSet& set, const EgbbBoard& board, EgbbValue& value);
