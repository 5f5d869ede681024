// The five-men block code: every block decodes to its symbols (a position that cannot stand to
// any value), the learnt probabilities serve any block, and no bytes make the decoder read or
// write out of bounds or hand back a symbol a table cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bitbase/egbb_five_codec.h"
#include "bitbase/egbb_five_file.h"
#include "bitbase/egbb_five_material.h"

namespace {

constexpr uint32_t Block = EgbbFiveBlockPositions;

// Symbols with the texture of a table: runs of one result, distances that drift, some far ones
// (past the 8-bit trees and up to the longest a table holds), positions that cannot stand.
std::vector<EgbbSymbol> table_like(uint32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<EgbbSymbol> symbols(count);
    int result = 0, distance = 5;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t roll = random() % 100;
        if (roll < 4) result = static_cast<int>(random() % 3);
        if (roll < 20) distance = std::clamp(distance + static_cast<int>(random() % 7) - 3, 1, EgbbFiveMaxDistance);
        if (roll == 99) distance = 1 + static_cast<int>(random() % EgbbFiveMaxDistance);
        if (roll == 98) distance = 250 + static_cast<int>(random() % 20);
        if (random() % 10 == 0) {
            symbols[i] = EgbbFiveDontCare;
        } else {
            symbols[i] = result == 0 ? EgbbSymbol{0} : result == 1 ? egbb_symbol_of_win(distance)
                                                                   : egbb_symbol_of_loss(distance - 1);
        }
    }
    return symbols;
}

void expect_same_where_it_counts(const std::vector<EgbbSymbol>& in, const EgbbSymbol* out, uint64_t first,
                                 uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        ASSERT_NE(out[k], EgbbFiveDontCare) << first + k;
        if (in[first + k] != EgbbFiveDontCare) {
            ASSERT_EQ(out[k], in[first + k]) << first + k;
        }
    }
}

}  // namespace

TEST(FiveCodec, EveryBlockDecodesToItsSymbols) {
    for (const char* name : {"KBBBK", "KRPKR", "KQPKP"}) {
        const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name(name));
        EgbbFiveCodec codec = egbb_five_codec_of(m);
        // Twelve blocks, the last one short, both sides to move.
        const std::vector<EgbbSymbol> symbols = table_like(11 * Block + 777, 5);
        egbb_five_codec_learn(codec, symbols, Block, 3);
        std::vector<EgbbSymbol> out(Block);
        for (uint64_t first = 0; first < symbols.size(); first += Block) {
            const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(Block, symbols.size() - first));
            const int side = first >= 6 * Block ? 1 : 0;
            std::vector<uint8_t> bytes;
            egbb_five_codec_encode(codec, side, symbols.data() + first, count, bytes);
            ASSERT_TRUE(egbb_five_codec_decode(codec, side, bytes.data(), bytes.size(), count, out.data())) << name;
            expect_same_where_it_counts(symbols, out.data(), first, count);
            // Coded again with the values it decoded to, the block is the same bytes.
            std::vector<uint8_t> again;
            egbb_five_codec_encode(codec, side, out.data(), count, again);
            EXPECT_EQ(again, bytes) << name;
        }
    }
}

TEST(FiveCodec, LearningDependsOnTheSymbolsAloneNotOnTheThreads) {
    const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name("KRBKR"));
    const std::vector<EgbbSymbol> symbols = table_like(9 * Block, 7);
    EgbbFiveCodec one = egbb_five_codec_of(m), four = egbb_five_codec_of(m);
    egbb_five_codec_learn(one, symbols, Block, 1);
    egbb_five_codec_learn(four, symbols, Block, 4);
    EXPECT_TRUE(std::equal(std::begin(one.start), std::end(one.start), std::begin(four.start)));
    // And the learnt code is much shorter than two bytes a position.
    std::vector<uint8_t> bytes;
    for (uint64_t first = 0; first < symbols.size(); first += Block) {
        egbb_five_codec_encode(one, 0, symbols.data() + first, Block, bytes);
    }
    EXPECT_LT(bytes.size(), symbols.size() / 2);
}

TEST(FiveCodec, AnyBytesDecodeSafely) {
    // Random bytes, and blocks with bytes flipped or cut: the decoder stays in bounds and either
    // refuses or gives symbols a table can hold.
    const EgbbFiveMaterial& m = egbb_five_material(egbb_five_by_name("KQPKQ"));
    EgbbFiveCodec codec = egbb_five_codec_of(m);
    const std::vector<EgbbSymbol> symbols = table_like(2 * Block, 9);
    egbb_five_codec_learn(codec, symbols, Block, 2);
    std::vector<uint8_t> sound;
    egbb_five_codec_encode(codec, 0, symbols.data(), Block, sound);
    std::mt19937 random(13);
    std::vector<EgbbSymbol> out(Block);
    int refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> bytes = sound;
        if (trial % 3 == 0) {
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        } else if (trial % 3 == 1) {
            bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        } else {
            bytes.resize(random() % bytes.size());
        }
        if (!egbb_five_codec_decode(codec, trial % 2, bytes.data(), bytes.size(), Block, out.data())) {
            ++refused;
            continue;
        }
        for (const EgbbSymbol s : out) {
            ASSERT_NE(s, EgbbFiveDontCare);
            ASSERT_LE(egbb_symbol_distance(s), EgbbFiveMaxDistance);
        }
    }
    // Random bytes end in a distance no table holds far more often than not.
    EXPECT_GT(refused, 0);
    // A code whose probabilities are out of range is refused.
    codec.start[17] = 0;
    EXPECT_FALSE(egbb_five_codec_decode(codec, 0, sound.data(), sound.size(), Block, out.data()));
}
