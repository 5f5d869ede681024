// bitbase/egbb_file.h: the table file: a 32-byte header, then the values of both sides to move.
// Header, little-endian: the magic "VARNELTB", the format version (4 bytes), the material name
// (8 bytes, zero-padded), the positions per side (4 bytes) and a checksum of the values (8 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bitbase/egbb_material.h"
#include "bitbase/egbb_types.h"

constexpr std::size_t EgbbHeaderSize = 32;
constexpr uint32_t EgbbFormatVersion = 1;

// The file name of a material's table in a directory: "kqkr.vbb".
std::string egbb_file_name(const EgbbMaterial& m);

uint64_t egbb_file_checksum(const uint8_t* data, std::size_t size);

// Whether the bytes are a whole table file of this material, as written: refuses a foreign or
// damaged file without reading past size.
bool egbb_file_valid(const EgbbMaterial& m, const uint8_t* bytes, std::size_t size);

// Writes the table (2 x side_size values) under a temporary name and renames it into place, so
// that a reader never finds half a file. On failure, error says why.
bool egbb_file_write(const std::string& path, const EgbbMaterial& m, const EgbbValue* values,
                     std::string& error);
