// bitbase/egbb_five_legacy.h: reading five-men tables of the earlier format (version 3), for
// coding them again in the present one (`varnel-tool bitbase reencode`). The library itself
// refuses such files.
#pragma once

#include <string>
#include <vector>

#include "bitbase/egbb_five_generate.h"
#include "bitbase/egbb_five_material.h"

// Reads a whole version-3 table, every block and checksum checked; false when it is missing,
// of another format or damaged. Positions that cannot stand read as the run they fell in.
bool egbb_five_legacy_read(const std::string& path, const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols);
