// bitbase/egbb_five_file.cpp: writing, opening and reading five-men table files.
#include "bitbase/egbb_five_file.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bitbase/egbb_file.h"

namespace {

constexpr char Magic[8] = {'V', 'A', 'R', 'N', 'E', 'L', '5', 'M'};
constexpr uint32_t MetricConversion = 1;
constexpr std::size_t BlockEntrySize = 16;
constexpr std::size_t CodeSize = 1040;   // a code length for each token, then zeros
constexpr std::size_t CodeBytes = 2 * CodeSize;  // the code of blocks starting with White to move, then Black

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

uint32_t block_count(const EgbbFiveMaterial& m) {
    return static_cast<uint32_t>((2 * static_cast<uint64_t>(m.side_size) + EgbbFiveBlockPositions - 1) /
                                 EgbbFiveBlockPositions);
}

// The header without its checksums: what a sound file of this material must start with.
void make_header(const EgbbFiveMaterial& m, uint8_t* header) {
    std::memset(header, 0, EgbbFiveHeaderSize);
    std::memcpy(header, Magic, sizeof Magic);
    put32(header + 8, EgbbFiveFormatVersion);
    std::memcpy(header + 12, m.name, std::strlen(m.name));
    put32(header + 20, m.side_size);
    put32(header + 24, EgbbFiveBlockPositions);
    put32(header + 28, block_count(m));
    put32(header + 32, MetricConversion);
    put32(header + 36, static_cast<uint32_t>(CodeBytes));
}

void put_number(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

bool get_number(const uint8_t*& at, const uint8_t* end, uint32_t& v) {
    v = 0;
    for (int shift = 0; shift < 32; shift += 7) {
        if (at == end) return false;
        const uint8_t byte = *at++;
        v |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// The entropy code of a table: one canonical prefix code over its tokens, shared by its blocks.
// A token is a symbol below 1024, a run (the symbol before it repeated n more times, n in
// [2^b, 2^(b+1)) for token 1024 + b, b low bits of n - 2^b following), or an escape followed by
// a symbol in 16 bits.
constexpr int DirectSymbols = 1024;
constexpr int RunTokens = 14;  // runs up to 16383 more: beyond a block
constexpr int Escape = DirectSymbols + RunTokens;
constexpr int Tokens = Escape + 1;
constexpr int MaxCodeBits = 15;

struct Token {
    int token;
    uint32_t extra;
    int extra_bits;
};

int floor_log2(uint32_t v) {
    int b = 0;
    while ((v >> (b + 1)) != 0) ++b;
    return b;
}

// The runs of a block, a position that cannot stand joining the run it falls in (or the first
// run of the block).
template <typename Emit>
void for_each_run(const EgbbSymbol* symbols, uint32_t count, const Emit& emit) {
    EgbbSymbol current = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if (symbols[k] != EgbbFiveDontCare) {
            current = symbols[k];
            break;
        }
    }
    uint32_t i = 0;
    while (i < count) {
        if (symbols[i] != EgbbFiveDontCare) current = symbols[i];
        uint32_t run = 1;
        while (i + run < count && (symbols[i + run] == current || symbols[i + run] == EgbbFiveDontCare)) ++run;
        emit(current, run);
        i += run;
    }
}

template <typename Emit>
void for_each_token(const EgbbSymbol* symbols, uint32_t count, const Emit& emit) {
    for_each_run(symbols, count, [&](EgbbSymbol symbol, uint32_t run) {
        if (symbol < DirectSymbols) {
            emit(Token{symbol, 0, 0});
        } else {
            emit(Token{Escape, symbol, 16});
        }
        if (run > 1) {
            const int b = floor_log2(run - 1);
            emit(Token{DirectSymbols + b, (run - 1) - (1u << b), b});
        }
    });
}

// Code lengths from token counts: Huffman's construction, ties broken by node number so that
// every build finds the same code; counts halved until no code is longer than 15 bits.
void code_lengths(std::vector<uint64_t> counts, uint8_t* lengths) {
    for (;;) {
        struct Node {
            uint64_t weight;
            int id, left, right;
        };
        std::vector<Node> nodes;
        std::vector<int> live;
        for (int t = 0; t < Tokens; ++t) {
            lengths[t] = 0;
            if (counts[static_cast<std::size_t>(t)] == 0) continue;
            live.push_back(static_cast<int>(nodes.size()));
            nodes.push_back({counts[static_cast<std::size_t>(t)], t, -1, -1});
        }
        if (live.empty()) return;
        if (live.size() == 1) {
            lengths[nodes[0].id] = 1;
            return;
        }
        const auto lighter = [&nodes](int a, int b) {
            return nodes[static_cast<std::size_t>(a)].weight != nodes[static_cast<std::size_t>(b)].weight
                       ? nodes[static_cast<std::size_t>(a)].weight > nodes[static_cast<std::size_t>(b)].weight
                       : a > b;
        };
        std::make_heap(live.begin(), live.end(), lighter);
        while (live.size() > 1) {
            std::pop_heap(live.begin(), live.end(), lighter);
            const int a = live.back();
            live.pop_back();
            std::pop_heap(live.begin(), live.end(), lighter);
            const int b = live.back();
            live.pop_back();
            nodes.push_back({nodes[static_cast<std::size_t>(a)].weight + nodes[static_cast<std::size_t>(b)].weight, -1, a, b});
            live.push_back(static_cast<int>(nodes.size()) - 1);
            std::push_heap(live.begin(), live.end(), lighter);
        }
        // Depths by walking down from the root.
        std::vector<int> depth(nodes.size(), 0);
        int longest = 0;
        for (std::size_t n = nodes.size(); n-- > 0;) {
            const Node& node = nodes[n];
            if (node.left < 0) {
                lengths[node.id] = static_cast<uint8_t>(depth[n]);
                longest = std::max(longest, depth[n]);
                continue;
            }
            depth[static_cast<std::size_t>(node.left)] = depth[n] + 1;
            depth[static_cast<std::size_t>(node.right)] = depth[n] + 1;
        }
        if (longest <= MaxCodeBits) return;
        for (uint64_t& c : counts) {
            if (c != 0) c = (c >> 1) | 1;
        }
    }
}

// Canonical codes: by length, then by token.
void canonical_codes(const uint8_t* lengths, uint16_t* codes) {
    uint32_t code = 0;
    for (int length = 1; length <= MaxCodeBits; ++length) {
        for (int t = 0; t < Tokens; ++t) {
            if (lengths[t] != length) continue;
            codes[t] = static_cast<uint16_t>(code);
            ++code;
        }
        code <<= 1;
    }
}

struct BitWriter {
    std::vector<uint8_t>& out;
    uint64_t buffer = 0;
    int bits = 0;
    void put(uint32_t value, int count) {
        if (count == 0) return;
        buffer = (buffer << count) | (value & ((1u << count) - 1));
        bits += count;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(buffer >> (bits - 8)));
            bits -= 8;
        }
    }
    void finish() {
        if (bits > 0) out.push_back(static_cast<uint8_t>(buffer << (8 - bits)));
        bits = 0;
    }
};

void encode_block(const EgbbSymbol* symbols, uint32_t count, const uint8_t* lengths, const uint16_t* codes,
                  std::vector<uint8_t>& out) {
    // The coded form, when every token has a code (a block across the two sides to move may
    // hold tokens the code of its first side lacks).
    out.assign(1, 2);
    BitWriter writer{out};
    bool coded = true;
    for_each_token(symbols, count, [&](const Token& t) {
        coded = coded && lengths[t.token] != 0;
        writer.put(codes[t.token], lengths[t.token]);
        writer.put(t.extra, t.extra_bits);
    });
    writer.finish();
    // The runs in base-128 numbers, when shorter.
    std::vector<uint8_t> runs(1, 0);
    for_each_run(symbols, count, [&](EgbbSymbol symbol, uint32_t run) {
        put_number(runs, symbol);
        put_number(runs, run - 1);
    });
    if (!coded || runs.size() < out.size()) out.swap(runs);
    if (out.size() >= 1 + 2 * static_cast<std::size_t>(count)) {
        out.assign(1, 1);
        EgbbSymbol current = 0;
        for (uint32_t k = 0; k < count; ++k) {
            if (symbols[k] != EgbbFiveDontCare) current = symbols[k];
            out.push_back(static_cast<uint8_t>(current));
            out.push_back(static_cast<uint8_t>(current >> 8));
        }
    }
}

// Bits most significant first, zeros past the end.
struct BitReader {
    const uint8_t* at;
    const uint8_t* end;
    uint64_t buffer = 0;
    int bits = 0;
    uint64_t read = 0;  // bits taken so far
    void fill() {
        while (bits <= 56) {
            buffer |= static_cast<uint64_t>(at < end ? *at++ : 0) << (56 - bits);
            bits += 8;
        }
    }
    uint32_t peek(int n) {
        fill();
        return static_cast<uint32_t>(buffer >> (64 - n));
    }
    void skip(int n) {
        buffer <<= n;
        bits -= n;
        read += static_cast<uint64_t>(n);
    }
    uint32_t take(int n) {
        if (n == 0) return 0;
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
};

bool decode_coded(const uint8_t* at, const uint8_t* end, uint32_t count, const std::vector<uint16_t>& table,
                  EgbbSymbol* out) {
    const uint64_t total_bits = 8 * static_cast<uint64_t>(end - at);
    BitReader reader{at, end};
    uint32_t filled = 0;
    while (filled < count) {
        if (reader.read >= total_bits) return false;
        const uint16_t entry = table[reader.peek(MaxCodeBits)];
        const int length = entry & 15;
        const int token = entry >> 4;
        if (length == 0) return false;
        reader.skip(length);
        if (token < DirectSymbols) {
            out[filled++] = static_cast<EgbbSymbol>(token);
        } else if (token == Escape) {
            const uint32_t symbol = reader.take(16);
            if (symbol >= EgbbFiveDontCare) return false;
            out[filled++] = static_cast<EgbbSymbol>(symbol);
        } else {
            const int b = token - DirectSymbols;
            const uint32_t more = (1u << b) + reader.take(b);
            if (filled == 0 || more > count - filled) return false;
            const EgbbSymbol repeated = out[filled - 1];
            for (uint32_t k = 0; k < more; ++k) out[filled + k] = repeated;
            filled += more;
        }
    }
    return reader.read <= total_bits;
}

bool decode_block(const uint8_t* data, std::size_t length, uint32_t count, const std::vector<uint16_t>& table,
                  EgbbSymbol* out) {
    if (length == 0) return false;
    const uint8_t* at = data + 1;
    const uint8_t* end = data + length;
    if (data[0] == 2) return decode_coded(at, end, count, table, out);
    if (data[0] == 1) {
        if (length != 1 + 2 * static_cast<std::size_t>(count)) return false;
        for (uint32_t k = 0; k < count; ++k) out[k] = static_cast<EgbbSymbol>(at[2 * k] | at[2 * k + 1] << 8);
        return true;
    }
    if (data[0] != 0) return false;
    uint32_t filled = 0;
    while (at < end) {
        uint32_t symbol, run;
        if (!get_number(at, end, symbol) || !get_number(at, end, run) || symbol >= EgbbFiveDontCare ||
            run >= count - filled) {
            return false;
        }
        for (uint32_t k = 0; k <= run; ++k) out[filled + k] = static_cast<EgbbSymbol>(symbol);
        filled += run + 1;
    }
    return filled == count;
}

// The decoding table of a code: for every 15-bit window, the token its first bits name and the
// length of its code (0: no code starts so).
bool make_decoder(const uint8_t* lengths, std::vector<uint16_t>& table) {
    uint16_t codes[Tokens] = {};
    uint64_t space = 0;  // the share of all windows the codes take, in units of 2^-15
    for (int t = 0; t < Tokens; ++t) {
        if (lengths[t] > MaxCodeBits) return false;
        if (lengths[t] > 0) space += uint64_t{1} << (MaxCodeBits - lengths[t]);
    }
    if (space > (uint64_t{1} << MaxCodeBits)) return false;  // not a prefix code
    canonical_codes(lengths, codes);
    table.assign(std::size_t{1} << MaxCodeBits, 0);
    for (int t = 0; t < Tokens; ++t) {
        const int length = lengths[t];
        if (length == 0) continue;
        const uint32_t first = static_cast<uint32_t>(codes[t]) << (MaxCodeBits - length);
        for (uint32_t k = 0; k < (1u << (MaxCodeBits - length)); ++k) {
            table[first + k] = static_cast<uint16_t>(t << 4 | length);
        }
    }
    return true;
}

// The side to move of a block's first position: it names the block's code.
int side_of_block(const EgbbFiveMaterial& m, uint32_t b) {
    return static_cast<uint64_t>(b) * EgbbFiveBlockPositions >= m.side_size ? 1 : 0;
}

uint32_t positions_in(uint64_t positions, uint32_t b) {
    const uint64_t first = static_cast<uint64_t>(b) * EgbbFiveBlockPositions;
    return static_cast<uint32_t>(std::min<uint64_t>(EgbbFiveBlockPositions, positions - first));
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
                          uint64_t& bytes, std::string& error) {
    const uint64_t positions = 2 * static_cast<uint64_t>(m.side_size);
    if (symbols.size() != positions) {
        error = path + ": wrong number of positions";
        return false;
    }
    const uint32_t blocks = block_count(m);
    // The codes first, from the tokens of every block, by the side to move it starts with.
    std::vector<uint64_t> counts[2] = {std::vector<uint64_t>(Tokens, 0), std::vector<uint64_t>(Tokens, 0)};
    for (uint32_t b = 0; b < blocks; ++b) {
        std::vector<uint64_t>& c = counts[side_of_block(m, b)];
        for_each_token(symbols.data() + static_cast<uint64_t>(b) * EgbbFiveBlockPositions, positions_in(positions, b),
                       [&c](const Token& t) { ++c[static_cast<std::size_t>(t.token)]; });
    }
    std::vector<uint8_t> list(CodeBytes + BlockEntrySize * blocks, 0);
    uint16_t codes[2][Tokens] = {};
    for (int side = 0; side < 2; ++side) {
        code_lengths(counts[side], list.data() + CodeSize * static_cast<std::size_t>(side));
        canonical_codes(list.data() + CodeSize * static_cast<std::size_t>(side), codes[side]);
    }
    std::vector<uint8_t> data;
    std::vector<uint8_t> block;
    uint64_t offset = EgbbFiveHeaderSize + list.size();
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t count = positions_in(positions, b);
        const int side = side_of_block(m, b);
        encode_block(symbols.data() + static_cast<uint64_t>(b) * EgbbFiveBlockPositions, count,
                     list.data() + CodeSize * static_cast<std::size_t>(side), codes[side], block);
        uint8_t* entry = list.data() + CodeBytes + BlockEntrySize * b;
        put64(entry, offset);
        put32(entry + 8, static_cast<uint32_t>(block.size()));
        put32(entry + 12, static_cast<uint32_t>(egbb_file_checksum(block.data(), block.size())));
        data.insert(data.end(), block.begin(), block.end());
        offset += block.size();
    }
    // Offsets in the C library's long: a file past 2 GB would not read back on 32-bit builds.
    if (offset >= (uint64_t{1} << 31)) {
        error = path + ": the table would exceed 2 GB";
        return false;
    }
    uint8_t header[EgbbFiveHeaderSize];
    make_header(m, header);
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
    decoder.table[0].clear();
    decoder.table[1].clear();
}

bool EgbbFiveFile::open(const std::string& path, const EgbbFiveMaterial& m) {
    close();
    if (!egbb_regular_file(path)) return false;
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    uint8_t header[EgbbFiveHeaderSize], expected[EgbbFiveHeaderSize];
    make_header(m, expected);
    const uint32_t count = block_count(m);
    bool ok = std::fread(header, 1, EgbbFiveHeaderSize, file) == EgbbFiveHeaderSize &&
              std::memcmp(header, expected, 40) == 0 && get64(header + 56) == egbb_file_checksum(header, 56) &&
              std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    const uint64_t list_end = EgbbFiveHeaderSize + CodeBytes + BlockEntrySize * static_cast<uint64_t>(count);
    ok = ok && size >= 0 && static_cast<uint64_t>(size) >= list_end &&
         std::fseek(file, static_cast<long>(EgbbFiveHeaderSize), SEEK_SET) == 0;
    std::vector<uint8_t> list;
    if (ok) {
        list.resize(CodeBytes + BlockEntrySize * count);
        ok = std::fread(list.data(), 1, list.size(), file) == list.size() &&
             egbb_file_checksum(list.data(), list.size()) == get64(header + 40) &&
             make_decoder(list.data(), decoder.table[0]) && make_decoder(list.data() + CodeSize, decoder.table[1]);
    }
    uint64_t at = list_end;
    for (uint32_t b = 0; ok && b < count; ++b) {
        const uint8_t* entry = list.data() + CodeBytes + BlockEntrySize * b;
        const EgbbFiveBlock block{get64(entry), get32(entry + 8), get32(entry + 12)};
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
    positions = 2 * static_cast<uint64_t>(m.side_size);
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
    const int side = static_cast<uint64_t>(b) * EgbbFiveBlockPositions >= positions / 2 ? 1 : 0;
    return decode_block(scratch, block.length, positions_in(positions, b), decoder.table[side], out);
}

bool egbb_five_file_read(const std::string& path, const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols) {
    EgbbFiveFile f;
    if (!f.open(path, m)) return false;
    symbols.assign(f.positions, 0);
    std::vector<uint8_t> scratch(EgbbFiveMaxBlockBytes);
    std::vector<uint8_t> all;
    for (uint32_t b = 0; b < f.blocks.size(); ++b) {
        if (!f.read_block(b, symbols.data() + static_cast<uint64_t>(b) * EgbbFiveBlockPositions, scratch.data())) {
            return false;
        }
        all.insert(all.end(), scratch.begin(), scratch.begin() + f.blocks[b].length);
    }
    return egbb_file_checksum(all.data(), all.size()) == f.data_checksum;
}
