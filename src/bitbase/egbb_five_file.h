// bitbase/egbb_five_file.h: the five-men table file, compressed in blocks that a probe reads
// one at a time.
// Layout, little-endian: a 64-byte header (the magic "VARNEL5M", the format version, the
// material name in 8 bytes, the positions per side, the positions per block, the number of
// blocks, the kind of distance (1: to conversion, 2 bytes), the sides to move stored (2 bytes:
// 1 White, 2 Black, 3 both), the size of the code in bytes, the checksums of the code with the
// block list, of the blocks and of the header's first 56 bytes); then the code: a map of its
// 32768 decisions, one bit each (set: its starting probability is stored; clear: an even
// chance), then the probabilities of the set ones in order, 2 bytes each (see
// egbb_five_codec.h); then the block list, 6 bytes a block (its length in the low 15 bits of 2
// bytes, the top bit set for a raw block; the checksum of its bytes, 4); then the blocks one
// after the other, the positions of the sides stored, White first, in index order.
// The writer stores one side to move, the one whose code is shorter: a position of the other
// side is worth the best of its moves, which the probe works out (egbb_five_probe.h). That
// halves the set on disk for a few dozen cached probes where the other side is asked. Files of
// version 4 hold both sides and are read as they are.
// A block holds 8192 positions: the range code of its symbols, or every symbol in two bytes (the
// writer takes the shorter). Version 5 stored every probability (64 KB) and began each block with
// a byte saying how it is held (3 coded, 1 raw); its files are read as they are. Files of version
// 3 are refused: egbb_five_legacy.h reads them for coding again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bitbase/egbb_five_codec.h"
#include "bitbase/egbb_five_generate.h"
#include "bitbase/egbb_five_material.h"

constexpr uint32_t EgbbFiveBlockPositions = 8192;
constexpr std::size_t EgbbFiveHeaderSize = 64;
constexpr uint32_t EgbbFiveFormatVersion = 6;
constexpr int EgbbFiveBothSides = 2;  // a file's `stored`: 0 White, 1 Black or both
constexpr std::size_t EgbbFiveMaxBlockBytes = 1 + 2 * EgbbFiveBlockPositions;

// The file name of a five-men table in a directory: "krpkr.vbb".
std::string egbb_five_file_name(const EgbbFiveMaterial& m);

// Writes the table under a temporary name and renames it into place when it is complete, so
// that a reader never finds half a file. The bytes depend on the symbols alone (positions that
// cannot stand given as EgbbFiveDontCare), not on the number of threads coding them. On failure,
// error says why. `bytes` gets the file's size. With both_sides, both sides to move are stored
// (for measurements and tests); else the one whose code is shorter, both given in `symbols`.
// `version` 5 writes the format before (for tests of reading it).
bool egbb_five_file_write(const std::string& path, const EgbbFiveMaterial& m, const std::vector<EgbbSymbol>& symbols,
                          uint64_t& bytes, std::string& error, int threads = 1, bool both_sides = false,
                          uint32_t version = EgbbFiveFormatVersion);

// Marks the positions that cannot stand as EgbbFiveDontCare, as the generator gives them: a table
// read back holds a value there, whatever cost least to code.
void egbb_five_mark_cannot_stand(const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols, int threads);

struct EgbbFiveBlock {
    uint64_t offset;
    uint32_t length;
    uint32_t checksum;
    uint8_t how;  // raw or coded; 0 before version 6, where the block's first byte says
};

// An open table file: its header, code and block list read and checked, its blocks read on
// demand.
// Not for several threads at once: the caller serialises read_block.
struct EgbbFiveFile {
    std::FILE* file = nullptr;
    std::vector<EgbbFiveBlock> blocks;
    uint64_t data_checksum = 0;
    uint64_t positions = 0;  // positions stored: side_size, or 2 x side_size for both sides
    int stored = EgbbFiveBothSides;  // the side to move stored (EgbbFiveBothSides: both)
    uint32_t side_size = 0;
    EgbbFiveCodec codec;

    ~EgbbFiveFile();
    // Opens the table of material m (a regular file only). False when it is missing, foreign
    // (magic, version, material, sizes), cut short or its header or block list damaged.
    bool open(const std::string& path, const EgbbFiveMaterial& m);
    void close();
    // Reads and decodes block b into out (EgbbFiveBlockPositions symbols, fewer for the last
    // block); false when the block is damaged or cannot be read.
    bool read_block(uint32_t b, EgbbSymbol* out, uint8_t* scratch);
    bool holds(int side) const { return stored == EgbbFiveBothSides || stored == side; }
    // Where the position of `side` (which the file holds) at `index` is among those stored.
    uint64_t place(int side, uint32_t index) const {
        return (stored == EgbbFiveBothSides ? static_cast<uint64_t>(side) * side_size : 0) + index;
    }
};

// Reads a whole table into 2 x side_size symbols, every block checked and the checksum of all
// blocks too; false when it is missing or damaged. A side the file does not hold is left as
// EgbbFiveDontCare (egbb_five_complete works it out); `stored` gets the file's.
bool egbb_five_file_read(const std::string& path, const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols,
                         int* stored = nullptr);


// Whether the path names a regular file (not a directory, a pipe or a device): only those are
// opened, so that nothing waits on a pipe's other end.
bool egbb_regular_file(const std::string& path);
