// bitbase/egbb_five_legacy.cpp: reading five-men tables of the format before this one (version
// 3: runs of symbols under two prefix codes), so that tables already generated can be coded
// again without generating them anew. Only the developer's re-encoding reads them.
#include "bitbase/egbb_five_legacy.h"

#include <algorithm>
#include <cstring>

#include "bitbase/egbb_file.h"
#include "bitbase/egbb_five_file.h"

namespace {

// Loads a table file into memory, checks it and expands it to one symbol per position. A 64-byte
// header is followed by the code lengths of two prefix codes, a list of 16-byte block entries and
// the blocks, back to back. The header and the list are checked before their contents are used;
// then each set of lengths becomes a decoding table, and the blocks go in order to decode_block,
// which picks one of three forms by the first byte. A failure at any step ends the read with
// false.
constexpr char Magic[8] = {'V', 'A', 'R', 'N', 'E', 'L', '5', 'M'};
constexpr uint32_t LegacyVersion = 3;
constexpr uint32_t LegacyBlockPositions = 8192;
constexpr std::size_t LegacyMaxBlockBytes = 1 + 2 * LegacyBlockPositions;
constexpr std::size_t BlockEntrySize = 16;
constexpr std::size_t CodeSize = 1040;
constexpr std::size_t CodeBytes = 2 * CodeSize;
// A token below 1024 is the symbol itself, 1024 + b is a run, and 1038 says that a symbol follows
// in 16 plain bits. That makes 1039 tokens with one length byte each, within the 1040 bytes of a
// code.
constexpr int DirectSymbols = 1024;
constexpr int RunTokens = 14;
constexpr int Escape = DirectSymbols + RunTokens;
constexpr int Tokens = Escape + 1;
constexpr int MaxCodeBits = 15;

uint32_t get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

uint64_t get64(const uint8_t* at) {
    return static_cast<uint64_t>(get32(at)) | static_cast<uint64_t>(get32(at + 4)) << 32;
}

uint32_t block_count(const EgbbFiveMaterial& m) {
    return static_cast<uint32_t>((2 * static_cast<uint64_t>(m.side_size) + LegacyBlockPositions - 1) /
                                 LegacyBlockPositions);
}

// Seven bits a byte, lowest first, the top bit set while more follow: AC 02 gives 44 + 2 * 128 =
// 300. It fails when the bytes run out or a fifth byte still asks for more.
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

// Canonical codes: by length, then by token.
void canonical_codes(const uint8_t* lengths, uint16_t* codes) {
    // Lengths 1, 2, 2 give the codes 0, 10, 11. The lengths must leave room for one another, which
    // make_decoder tests beforehand.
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
        // peek(0) would shift a 64-bit value by 64, which is undefined; the run token 1024 has no
        // extra bits and asks for just that.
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
            // The token gives a power of two and b more bits the rest: token 1027 with the bits
            // 101 repeats the last symbol 8 + 5 = 13 times. A run therefore cannot open a block.
            const uint32_t more = (1u << b) + reader.take(b);
            if (filled == 0 || more > count - filled) return false;
            const EgbbSymbol repeated = out[filled - 1];
            for (uint32_t k = 0; k < more; ++k) out[filled + k] = repeated;
            filled += more;
        }
    }
    // The last token may start within the data and end in the zeros past it, which the test at the
    // top of the loop does not see.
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
        // The stored run is one less than the length: the pair 5, 2 writes the symbol 5 three
        // times. Once the block is full, count - filled is 0 and a further pair fails.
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
    // This must come before the table is filled: codes that take more than all the windows would
    // make first + k run past its end. Taking less is allowed; the unused windows keep 0, which
    // decode_coded refuses.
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

}  // namespace

bool egbb_five_legacy_read(const std::string& path, const EgbbFiveMaterial& m, std::vector<EgbbSymbol>& symbols) {
    if (!egbb_regular_file(path)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    const uint32_t count = block_count(m);
    const uint64_t list_end = 64 + CodeBytes + BlockEntrySize * static_cast<uint64_t>(count);
    // The size is tested first because the other tests read at places below list_end. The checksum
    // at 56 covers the header before it, the one at 40 the code lengths and the block list.
    if (bytes.size() < list_end || std::memcmp(bytes.data(), Magic, 8) != 0 || get32(bytes.data() + 8) != LegacyVersion ||
        std::memcmp(bytes.data() + 12, m.name, std::strlen(m.name)) != 0 || get32(bytes.data() + 20) != m.side_size ||
        get64(bytes.data() + 56) != egbb_file_checksum(bytes.data(), 56) ||
        get64(bytes.data() + 40) != egbb_file_checksum(bytes.data() + 64, list_end - 64)) {
        return false;
    }
    std::vector<uint16_t> table[2];
    if (!make_decoder(bytes.data() + 64, table[0]) || !make_decoder(bytes.data() + 64 + CodeSize, table[1])) return false;
    const uint64_t positions = 2 * static_cast<uint64_t>(m.side_size);
    symbols.assign(positions, 0);
    uint64_t at = list_end;
    for (uint32_t b = 0; b < count; ++b) {
        const uint8_t* entry = bytes.data() + 64 + CodeBytes + BlockEntrySize * b;
        const uint64_t offset = get64(entry);
        const uint32_t length = get32(entry + 8);
        // Each block must start where the one before ended. As `at` never passes the file size,
        // offset + length cannot overflow. The entry keeps only the low 32 bits of the block's
        // checksum.
        if (offset != at || length == 0 || length > LegacyMaxBlockBytes || offset + length > bytes.size() ||
            static_cast<uint32_t>(egbb_file_checksum(bytes.data() + offset, length)) != get32(entry + 12)) {
            return false;
        }
        const uint64_t first = static_cast<uint64_t>(b) * LegacyBlockPositions;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(LegacyBlockPositions, positions - first));
        // The block's first position chooses the code, so a block that spans both sides to move
        // uses the first one. KQQQK has 19248768 positions a side: block 2349 starts at 19243008
        // and takes table 0, block 2350 takes table 1.
        if (!decode_block(bytes.data() + offset, length, n, table[first >= m.side_size ? 1 : 0], symbols.data() + first)) {
            return false;
        }
        at += length;
    }
    // Bytes after the last block also fail the read. The symbols are already written by then, so
    // they count only when the result is true.
    return at == bytes.size() && egbb_file_checksum(bytes.data() + list_end, at - list_end) == get64(bytes.data() + 48);
}
