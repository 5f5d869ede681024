// bitbase/egbb_five_codec.h: how a block of five-men symbols is coded.
// A position's symbol is split into its result (draw, win, loss) and, for a win or a loss, its
// distance; both are coded bit by bit with an adaptive binary range coder whose probabilities
// depend on the neighbours already decoded: the position before it (the last man one square
// back), the position one "row" back (the last man on the same square, the man before it one
// square back) and, for the result, the one a "plane" back. A draw has no distance, and a
// position that cannot stand takes the symbol of the position before it, which costs almost
// nothing. A distance is coded as equal to its neighbour's, or as a signed difference to it.
// Each block starts from the table's own probabilities, learnt from all its positions and
// stored in the file, so a block of 8192 positions needs no time to learn; blocks stay
// independent of each other for reading one at a time. Integer arithmetic only: every build
// writes and reads the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitbase/egbb_five_generate.h"
#include "bitbase/egbb_five_material.h"

// The number of probabilities a table's code holds (12 bits each, stored in 2 bytes).
constexpr int EgbbFiveCodecNodes = 32768;
// The starting probability of a decision the table never met: an even chance.
constexpr uint16_t EgbbFiveCodecEven = 2048;

struct EgbbFiveCodec {
    uint32_t row = 0;    // positions between neighbours of the men before the last
    uint32_t plane = 0;  // and of those before them (0: none)
    uint16_t start[EgbbFiveCodecNodes];  // each decision's probability of a 0 when a block begins
};

// The neighbour distances of a material's index.
EgbbFiveCodec egbb_five_codec_of(const EgbbFiveMaterial& m);

// Learns the starting probabilities from the symbols of a whole table (both sides to move, in
// blocks of `block_positions`), on `threads` threads.
void egbb_five_codec_learn(EgbbFiveCodec& codec, const std::vector<EgbbSymbol>& symbols, uint32_t block_positions,
                           int threads);
// The same over `total` symbols of one side to move (side 0 or 1), or of both halves (side -1).
void egbb_five_codec_learn(EgbbFiveCodec& codec, const EgbbSymbol* symbols, uint64_t total, int side,
                           uint32_t block_positions, int threads);

// Codes the `count` symbols of one block whose first position has `side` to move; appends the
// bytes to out.
void egbb_five_codec_encode(const EgbbFiveCodec& codec, int side, const EgbbSymbol* symbols, uint32_t count,
                            std::vector<uint8_t>& out);

// Decodes a block into out (count symbols); false when its bytes do not decode to a sound block.
bool egbb_five_codec_decode(const EgbbFiveCodec& codec, int side, const uint8_t* data, std::size_t length,
                            uint32_t count, EgbbSymbol* out);
