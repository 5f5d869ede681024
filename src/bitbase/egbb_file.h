// bitbase/egbb_file.h: the table file: a 32-byte header, then the values of both sides to move.
// Header, little-endian: the magic "VARNELTB", the format version (4 bytes), the material name
// (8 bytes, zero-padded), the positions per side (4 bytes) and a checksum of the values (8 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bitbase/egbb_material.h"
#include "bitbase/egbb_types.h"

constexpr std::size_t EgbbHeaderSize = 32;
constexpr uint32_t EgbbFormatVersion = 1;

// The file name of a material's table in a directory: "kqkr.vbb".
std::string egbb_file_name(const EgbbMaterial& m);

uint64_t egbb_file_checksum(const uint8_t* data, std::size_t size);

// Reads the table file of this material: its 2 x side_size values, or null when the file is
// missing, shorter or longer than its material needs, foreign (magic, version, material, size)
// or damaged (checksum), or when there is no memory for it. Nothing beyond what the header
// promises is read or allocated.
std::unique_ptr<EgbbValue[]> egbb_file_read(const std::string& path, const EgbbMaterial& m);

// One piece of a file that egbb_file_write_parts writes.
struct EgbbFilePart {
    const void* data;
    std::size_t size;
};

// Writes the parts one after another to path + ".part" and renames that into place, so that a
// reader never finds half a file; a failed write leaves no ".part" behind. On failure, error says
// why.
bool egbb_file_write_parts(const std::string& path, const EgbbFilePart* parts, int count, std::string& error);

// Writes the table (2 x side_size values) under a temporary name and renames it into place, so
// that a reader never finds half a file. On failure, error says why.
bool egbb_file_write(const std::string& path, const EgbbMaterial& m, const EgbbValue* values,
                     std::string& error);
