// bitbase/egbb_five_file.h: the five-men table file, compressed in blocks that a probe reads
// one at a time.
// Layout, little-endian: a 64-byte header (the magic "VARNEL5M", the format version, the
// material name in 8 bytes, the positions per side, the positions per block, the number of
// blocks, the kind of distance (1: to conversion), the size of the codes (2080), the checksums of
// the codes with the block list, of the blocks and of the header's first 56 bytes); then two
// codes, for the blocks whose first position has White to move and for the others (each a length
// of 0 to 15 bits for each of its 1039 tokens, then a zero); then the block list, 16
// bytes a block (offset in the file, 8 bytes; length, 4; checksum of its bytes, 4); then the
// blocks. Both sides to move, White first, one after the other in index order.
// A block holds 8192 positions' symbols as runs of one symbol, a position that cannot stand
// joining the run it falls in. Its first byte says how: 2, the runs' tokens in its code, a
// canonical prefix code, most significant bit first (see egbb_five_file.cpp); 0, each run as its
// symbol and its length less one in base-128 numbers (7 bits a byte, low first, the top bit set
// on all but the last byte); 1, every symbol in two bytes. The writer takes the shortest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bitbase/egbb_five_generate.h"
#include "bitbase/egbb_five_material.h"

constexpr uint32_t EgbbFiveBlockPositions = 8192;
constexpr std::size_t EgbbFiveHeaderSize = 64;
constexpr uint32_t EgbbFiveFormatVersion = 3;
constexpr std::size_t EgbbFiveMaxBlockBytes = 1 + 2 * EgbbFiveBlockPositions;

// The file name of a five-men table in a directory: "krpkr.vbb".
std::string egbb_five_file_name(const EgbbFiveMaterial& m);

// Writes the table under a temporary name and renames it into place when it is complete, so
// that a reader never finds half a file. The bytes depend on the symbols alone. On failure,
// error says why. `bytes` gets the file's size.
bool egbb_five_file_write(const std::string& path, const EgbbFiveMaterial& m, const std::vector<EgbbSymbol>& symbols,
                          uint64_t& bytes, std::string& error);

struct EgbbFiveBlock {
    uint64_t offset;
    uint32_t length;
    uint32_t checksum;
};

// How a table's two prefix codes read: for every 15-bit window, token << 4 | code length.
struct EgbbFiveDecoder {
    std::vector<uint16_t> table[2];
};

// An open table file: its header, code and block list read and checked, its blocks read on
// demand.
// Not for several threads at once: the caller serialises read_block.
struct EgbbFiveFile {
    std::FILE* file = nullptr;
    std::vector<EgbbFiveBlock> blocks;
    uint64_t data_checksum = 0;
    uint64_t positions = 0;  // 2 x side_size
    EgbbFiveDecoder decoder;

    ~EgbbFiveFile();
    // Opens the table of material m (a regular file only). False when it is missing, foreign
    // (magic, version, material, sizes), cut short or its header or block list damaged.
    bool open(const std::string& path, const EgbbFiveMaterial& m);
    void close();
    // Reads and decodes block b into out (EgbbFiveBlockPositions symbols, fewer for the last
    // block); false when the block is damaged or cannot be read.
    bool read_block(uint32_t b, EgbbSymbol* out, uint8_t* scratch);
};

// Reads a whole table, every block checked and the checksum of all blocks too; false when it is
// missing or damaged.
bool egbb_five_file_read(const std::string& path, const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols);

// Whether the path names a regular file (not a directory, a pipe or a device): only those are
// opened, so that nothing waits on a pipe's other end.
bool egbb_regular_file(const std::string& path);
