// bitbase/egbb_five_file.cpp: writing, opening and reading five-men table files.
#include "bitbase/egbb_five_file.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <thread>

#include "bitbase/egbb_file.h"
#include "bitbase/egbb_five_index.h"
#include "bitbase/egbb_rules.h"

namespace {

constexpr char Magic[8] = {'V', 'A', 'R', 'N', 'E', 'L', '5', 'M'};
constexpr uint32_t MetricConversion = 1;
// A block's entry in the list: its length (2 bytes) and the checksum of its bytes (4); the
// blocks follow one another, so their offsets are the sums of the lengths before them. Version 4
// kept each offset too (8 bytes), with a 4-byte length. From version 6 the length's top bit says
// how the block is held (set: raw); before, the block's own first byte said.
constexpr std::size_t BlockEntrySize = 6;
constexpr std::size_t Version4EntrySize = 16;
constexpr uint32_t EntryRaw = 0x8000;
static_assert(EgbbFiveMaxBlockBytes < EntryRaw, "a block's length fits its entry beside the flag");
constexpr uint32_t FirstCompactVersion = 6;
// The code's probabilities: versions 4 and 5 keep all, 2 bytes each; version 6 a map of those
// that differ from an even chance (one bit a decision), then those alone. Most decisions of a
// table are never met, and 64 KB a file came to 7 MB over the set.
constexpr std::size_t CodeBytes = 2 * static_cast<std::size_t>(EgbbFiveCodecNodes);
constexpr std::size_t CodeMapBytes = EgbbFiveCodecNodes / 8;

void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(uint8_t* at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

uint64_t get64(const uint8_t* at) {
    return static_cast<uint64_t>(get32(at)) | static_cast<uint64_t>(get32(at + 4)) << 32;
}

void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t get16(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}

uint32_t block_count(uint64_t positions) {
    return static_cast<uint32_t>((positions + EgbbFiveBlockPositions - 1) / EgbbFiveBlockPositions);
}

uint64_t positions_stored(const EgbbFiveMaterial& m, int stored) {
    return (stored == EgbbFiveBothSides ? 2 : 1) * static_cast<uint64_t>(m.side_size);
}

// The header without its checksums: what a sound file of this material starts with.
void make_header(const EgbbFiveMaterial& m, int stored, uint32_t version, uint32_t code_bytes, uint8_t* header) {
    std::memset(header, 0, EgbbFiveHeaderSize);
    std::memcpy(header, Magic, sizeof Magic);
    put32(header + 8, version);
    std::memcpy(header + 12, m.name, std::strlen(m.name));
    put32(header + 20, m.side_size);
    put32(header + 24, EgbbFiveBlockPositions);
    put32(header + 28, block_count(positions_stored(m, stored)));
    put16(header + 32, MetricConversion);
    put16(header + 34, stored == EgbbFiveBothSides ? 3u : static_cast<uint32_t>(stored) + 1);
    put32(header + 36, code_bytes);
}

// The side stored by a header that matches material m, or -1 for a foreign or unsound one. A
// file of version 4 held both sides, with no field to say so.
int header_stored(const EgbbFiveMaterial& m, const uint8_t* header) {
    const uint32_t version = get32(header + 8);
    const uint32_t sides = version == 4 ? 3 : get16(header + 34);
    if (version < 4 || version > EgbbFiveFormatVersion || sides < 1 || sides > 3) return -1;
    const int stored = sides == 3 ? EgbbFiveBothSides : static_cast<int>(sides) - 1;
    const uint32_t code_bytes = version < FirstCompactVersion ? CodeBytes : get32(header + 36);
    if (code_bytes < CodeMapBytes || code_bytes > CodeMapBytes + CodeBytes) return -1;
    uint8_t expected[EgbbFiveHeaderSize];
    make_header(m, stored, version, code_bytes, expected);
    if (version == 4) put16(expected + 34, 0);
    return std::memcmp(header, expected, 40) == 0 ? stored : -1;
}

// How a block is held (before version 6, its first byte said).
constexpr uint8_t BlockInData = 0;
constexpr uint8_t BlockRaw = 1;    // every symbol in two bytes, low first
constexpr uint8_t BlockCoded = 3;  // the range code of egbb_five_codec.cpp

// Codes a block into out: first a byte saying how it is held, then its bytes (from version 6 the
// writer moves that byte into the block's entry).
void encode_block(const EgbbFiveCodec& codec, int side, const EgbbSymbol* symbols, uint32_t count,
                  std::vector<uint8_t>& out) {
    out.assign(1, BlockCoded);
    egbb_five_codec_encode(codec, side, symbols, count, out);
    if (out.size() < 1 + 2 * static_cast<std::size_t>(count)) return;
    out.assign(1, BlockRaw);
    EgbbSymbol current = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if (symbols[k] == EgbbFiveConvertsToWin) {
            current = egbb_symbol_of_win(1);
        } else if (symbols[k] == EgbbFiveConvertsToDraw) {
            current = 0;
        } else if (symbols[k] != EgbbFiveDontCare) {
            current = symbols[k];
        }
        out.push_back(static_cast<uint8_t>(current));
        out.push_back(static_cast<uint8_t>(current >> 8));
    }
}

bool decode_block(const EgbbFiveCodec& codec, int side, uint8_t how, const uint8_t* data, std::size_t length,
                  uint32_t count, EgbbSymbol* out) {
    if (how == BlockInData) {
        if (length == 0) return false;
        how = data[0];
        ++data;
        --length;
    }
    if (how == BlockCoded) return egbb_five_codec_decode(codec, side, data, length, count, out);
    if (how != BlockRaw || length != 2 * static_cast<std::size_t>(count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        out[k] = static_cast<EgbbSymbol>(data[2 * k] | data[2 * k + 1] << 8);
        if (out[k] == EgbbFiveDontCare) return false;
    }
    return true;
}

std::vector<uint8_t> code_bytes(const EgbbFiveCodec& codec, uint32_t version) {
    std::vector<uint8_t> out;
    if (version >= FirstCompactVersion) out.assign(CodeMapBytes, 0);
    for (int n = 0; n < EgbbFiveCodecNodes; ++n) {
        const uint16_t p = codec.start[n];
        if (version >= FirstCompactVersion && p == EgbbFiveCodecEven) continue;
        if (version >= FirstCompactVersion) out[static_cast<std::size_t>(n) / 8] |= static_cast<uint8_t>(1u << (n % 8));
        out.push_back(static_cast<uint8_t>(p));
        out.push_back(static_cast<uint8_t>(p >> 8));
    }
    return out;
}

// False when the bytes do not hold a whole code of this version.
bool get_code(uint32_t version, const uint8_t* at, std::size_t size, EgbbFiveCodec& codec) {
    const bool compact = version >= FirstCompactVersion;
    std::size_t next = compact ? CodeMapBytes : 0;
    for (int n = 0; n < EgbbFiveCodecNodes; ++n) {
        codec.start[n] = EgbbFiveCodecEven;
        if (compact && (at[n / 8] >> (n % 8) & 1) == 0) continue;
        if (next + 2 > size) return false;
        codec.start[n] = static_cast<uint16_t>(at[next] | at[next + 1] << 8);
        next += 2;
    }
    return next == size;
}

// The side to move of a block's first position: it names the block's code.
int side_of_block(const EgbbFiveMaterial& m, int stored, uint32_t b) {
    if (stored != EgbbFiveBothSides) return stored;
    return static_cast<uint64_t>(b) * EgbbFiveBlockPositions >= m.side_size ? 1 : 0;
}

uint32_t positions_in(uint64_t positions, uint32_t b) {
    const uint64_t first = static_cast<uint64_t>(b) * EgbbFiveBlockPositions;
    return static_cast<uint32_t>(std::min<uint64_t>(EgbbFiveBlockPositions, positions - first));
}

// A table's positions of the sides `stored`, coded: the code's starting probabilities learnt from
// them, then the blocks, a share at a time on each thread.
struct Coded {
    int stored;
    EgbbFiveCodec codec;
    std::vector<std::vector<uint8_t>> blocks;
    uint64_t bytes = 0;
};

void code_table(const EgbbFiveMaterial& m, const EgbbSymbol* symbols, int stored, int threads, Coded& out) {
    const uint64_t positions = positions_stored(m, stored);
    const uint32_t blocks = block_count(positions);
    out.stored = stored;
    out.codec = egbb_five_codec_of(m);
    egbb_five_codec_learn(out.codec, symbols, positions, stored == EgbbFiveBothSides ? -1 : stored,
                          EgbbFiveBlockPositions, threads);
    out.blocks.assign(blocks, {});
    const int workers = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(std::max(1, threads)), blocks));
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&, w] {
            for (uint32_t b = static_cast<uint32_t>(w); b < blocks; b += static_cast<uint32_t>(workers)) {
                encode_block(out.codec, side_of_block(m, stored, b),
                             symbols + static_cast<uint64_t>(b) * EgbbFiveBlockPositions, positions_in(positions, b),
                             out.blocks[b]);
            }
        });
    }
    for (std::thread& t : pool) t.join();
    out.bytes = 0;
    for (const auto& block : out.blocks) out.bytes += block.size();
}

}  // namespace

bool egbb_regular_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !error;
}

std::string egbb_five_file_name(const EgbbFiveMaterial& m) {
    std::string name;
    for (const char* p = m.name; *p != '\0'; ++p) name += static_cast<char>(*p - 'A' + 'a');
    return name + ".vbb";
}

bool egbb_five_file_write(const std::string& path, const EgbbFiveMaterial& m, const std::vector<EgbbSymbol>& symbols,
                          uint64_t& bytes, std::string& error, int threads, bool both_sides, uint32_t version) {
    if (version < 5 || version > EgbbFiveFormatVersion) {
        error = path + ": no writer for file format " + std::to_string(version);
        return false;
    }
    if (symbols.size() != 2 * static_cast<uint64_t>(m.side_size)) {
        error = path + ": wrong number of positions";
        return false;
    }
    Coded coded;
    if (both_sides) {
        code_table(m, symbols.data(), EgbbFiveBothSides, threads, coded);
    } else {
        // Each side coded whole, and the shorter kept (White on a tie): the choice depends on the
        // symbols alone.
        Coded black;
        code_table(m, symbols.data(), EgbbWhite, threads, coded);
        code_table(m, symbols.data() + m.side_size, EgbbBlack, threads, black);
        if (black.bytes < coded.bytes) coded = std::move(black);
    }
    const uint32_t blocks = static_cast<uint32_t>(coded.blocks.size());
    std::vector<uint8_t> list = code_bytes(coded.codec, version);
    const std::size_t code_size = list.size();
    list.resize(code_size + BlockEntrySize * blocks, 0);
    std::vector<uint8_t> data;
    data.reserve(coded.bytes);
    uint64_t offset = EgbbFiveHeaderSize + list.size();
    // From version 6 a block's first byte (how it is held) moves into its entry.
    const std::size_t skip = version >= FirstCompactVersion ? 1 : 0;
    for (uint32_t b = 0; b < blocks; ++b) {
        const std::vector<uint8_t>& block = coded.blocks[b];
        const uint8_t* first = block.data() + skip;
        const std::size_t length = block.size() - skip;
        uint8_t* entry = list.data() + code_size + BlockEntrySize * b;
        put16(entry, static_cast<uint32_t>(length) | (skip != 0 && block[0] == BlockRaw ? EntryRaw : 0));
        put32(entry + 2, static_cast<uint32_t>(egbb_file_checksum(first, length)));
        data.insert(data.end(), first, first + length);
        offset += length;
        std::vector<uint8_t>().swap(coded.blocks[b]);
    }
    // Offsets in the C library's long: a file past 2 GB would not read back on 32-bit builds.
    if (offset >= (uint64_t{1} << 31)) {
        error = path + ": the table would exceed 2 GB";
        return false;
    }
    uint8_t header[EgbbFiveHeaderSize];
    make_header(m, coded.stored, version, static_cast<uint32_t>(code_size), header);
    put64(header + 40, egbb_file_checksum(list.data(), list.size()));
    put64(header + 48, egbb_file_checksum(data.data(), data.size()));
    put64(header + 56, egbb_file_checksum(header, 56));

    const EgbbFilePart parts[] = {{header, EgbbFiveHeaderSize}, {list.data(), list.size()}, {data.data(), data.size()}};
    if (!egbb_file_write_parts(path, parts, 3, error)) return false;
    bytes = offset;
    return true;
}

EgbbFiveFile::~EgbbFiveFile() {
    close();
}

void EgbbFiveFile::close() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    blocks.clear();
}

bool EgbbFiveFile::open(const std::string& path, const EgbbFiveMaterial& m) {
    close();
    if (!egbb_regular_file(path)) return false;
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    uint8_t header[EgbbFiveHeaderSize];
    bool ok = std::fread(header, 1, EgbbFiveHeaderSize, file) == EgbbFiveHeaderSize &&
              get64(header + 56) == egbb_file_checksum(header, 56);
    stored = ok ? header_stored(m, header) : -1;
    ok = ok && stored >= 0 && std::fseek(file, 0, SEEK_END) == 0;
    const uint32_t count = ok ? block_count(positions_stored(m, stored)) : 0;
    const long size = ok ? std::ftell(file) : -1;
    const uint32_t version = ok ? get32(header + 8) : 0;
    const std::size_t entry_size = version == 4 ? Version4EntrySize : BlockEntrySize;
    const std::size_t code_size = version < FirstCompactVersion ? CodeBytes : get32(header + 36);
    const uint64_t list_end = EgbbFiveHeaderSize + code_size + entry_size * static_cast<uint64_t>(count);
    ok = ok && size >= 0 && static_cast<uint64_t>(size) >= list_end &&
         std::fseek(file, static_cast<long>(EgbbFiveHeaderSize), SEEK_SET) == 0;
    std::vector<uint8_t> list;
    if (ok) {
        list.resize(code_size + entry_size * count);
        codec = egbb_five_codec_of(m);
        ok = std::fread(list.data(), 1, list.size(), file) == list.size() &&
             egbb_file_checksum(list.data(), list.size()) == get64(header + 40) &&
             get_code(version, list.data(), code_size, codec);
    }
    uint64_t at = list_end;
    for (uint32_t b = 0; ok && b < count; ++b) {
        const uint8_t* entry = list.data() + code_size + entry_size * b;
        EgbbFiveBlock block{at, get16(entry), get32(entry + 2), BlockInData};
        if (version == 4) block = {get64(entry), get32(entry + 8), get32(entry + 12), BlockInData};
        if (version >= FirstCompactVersion) {
            block.how = (block.length & EntryRaw) != 0 ? BlockRaw : BlockCoded;
            block.length &= ~EntryRaw;
        }
        // The blocks follow one another to the end of the file, none longer than a raw block.
        ok = block.offset == at && block.length <= EgbbFiveMaxBlockBytes && block.length > 0;
        at += block.length;
        blocks.push_back(block);
    }
    ok = ok && at == static_cast<uint64_t>(size);
    if (!ok) {
        close();
        return false;
    }
    data_checksum = get64(header + 48);
    positions = positions_stored(m, stored);
    side_size = m.side_size;
    return true;
}

bool EgbbFiveFile::read_block(uint32_t b, EgbbSymbol* out, uint8_t* scratch) {
    if (file == nullptr || b >= blocks.size()) return false;
    const EgbbFiveBlock& block = blocks[b];
    if (std::fseek(file, static_cast<long>(block.offset), SEEK_SET) != 0 ||
        std::fread(scratch, 1, block.length, file) != block.length ||
        static_cast<uint32_t>(egbb_file_checksum(scratch, block.length)) != block.checksum) {
        return false;
    }
    const int side = stored != EgbbFiveBothSides ? stored : static_cast<uint64_t>(b) * EgbbFiveBlockPositions >= side_size;
    return decode_block(codec, side, block.how, scratch, block.length, positions_in(positions, b), out);
}

bool egbb_five_file_read(const std::string& path, const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols,
                         int* stored) {
    EgbbFiveFile f;
    if (!f.open(path, m)) return false;
    if (stored != nullptr) *stored = f.stored;
    symbols.assign(2 * static_cast<uint64_t>(m.side_size), EgbbFiveDontCare);
    EgbbSymbol* first = symbols.data() + (f.stored == EgbbBlack ? m.side_size : 0);
    std::vector<uint8_t> scratch(EgbbFiveMaxBlockBytes);
    std::vector<uint8_t> all;
    for (uint32_t b = 0; b < f.blocks.size(); ++b) {
        if (!f.read_block(b, first + static_cast<uint64_t>(b) * EgbbFiveBlockPositions, scratch.data())) return false;
        all.insert(all.end(), scratch.begin(), scratch.begin() + f.blocks[b].length);
    }
    return egbb_file_checksum(all.data(), all.size()) == f.data_checksum;
}

void egbb_five_mark_cannot_stand(const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols, int threads) {
    const uint64_t total = std::min<uint64_t>(symbols.size(), 2 * static_cast<uint64_t>(m.side_size));
    const int workers = std::max(1, threads);
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&, w] {
            // Whole blocks a thread, so that no two threads write neighbouring entries.
            for (uint64_t first = static_cast<uint64_t>(w) * EgbbFiveBlockPositions; first < total;
                 first += static_cast<uint64_t>(workers) * EgbbFiveBlockPositions) {
                for (uint64_t n = first; n < std::min(total, first + EgbbFiveBlockPositions); ++n) {
                    EgbbBoard b;
                    egbb_five_decode(m, static_cast<uint32_t>(n % m.side_size), static_cast<int>(n / m.side_size), b);
                    if (!egbb_rules_legal(b)) symbols[n] = EgbbFiveDontCare;
                }
            }
        });
    }
    for (std::thread& t : pool) t.join();
}
