// bitbase/egbb_five_file.cpp: writing, opening and reading five-men table files.
#include "bitbase/egbb_five_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bitbase/egbb_file.h"

namespace {

constexpr char Magic[8] = {'V', 'A', 'R', 'N', 'E', 'L', '5', 'M'};
constexpr uint32_t MetricConversion = 1;
constexpr std::size_t BlockEntrySize = 16;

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

void encode_block(const EgbbSymbol* symbols, uint32_t count, std::vector<uint8_t>& out) {
    out.clear();
    out.push_back(0);
    uint32_t i = 0;
    EgbbSymbol current = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if (symbols[k] != EgbbFiveDontCare) {
            current = symbols[k];
            break;
        }
    }
    while (i < count) {
        if (symbols[i] != EgbbFiveDontCare) current = symbols[i];
        uint32_t run = 1;
        while (i + run < count && (symbols[i + run] == current || symbols[i + run] == EgbbFiveDontCare)) ++run;
        put_number(out, current);
        put_number(out, run - 1);
        i += run;
    }
    if (out.size() >= 1 + 2 * static_cast<std::size_t>(count)) {
        out.assign(1, 1);
        current = 0;
        for (uint32_t k = 0; k < count; ++k) {
            if (symbols[k] != EgbbFiveDontCare) current = symbols[k];
            out.push_back(static_cast<uint8_t>(current));
            out.push_back(static_cast<uint8_t>(current >> 8));
        }
    }
}

bool decode_block(const uint8_t* data, std::size_t length, uint32_t count, EgbbSymbol* out) {
    if (length == 0) return false;
    const uint8_t* at = data + 1;
    const uint8_t* end = data + length;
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
    std::vector<uint8_t> list(BlockEntrySize * blocks);
    std::vector<uint8_t> data;
    std::vector<uint8_t> block;
    uint64_t offset = EgbbFiveHeaderSize + list.size();
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t count = positions_in(positions, b);
        encode_block(symbols.data() + static_cast<uint64_t>(b) * EgbbFiveBlockPositions, count, block);
        put64(list.data() + BlockEntrySize * b, offset);
        put32(list.data() + BlockEntrySize * b + 8, static_cast<uint32_t>(block.size()));
        put32(list.data() + BlockEntrySize * b + 12, static_cast<uint32_t>(egbb_file_checksum(block.data(), block.size())));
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

    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(header, 1, EgbbFiveHeaderSize, file) == EgbbFiveHeaderSize &&
              std::fwrite(list.data(), 1, list.size(), file) == list.size() &&
              std::fwrite(data.data(), 1, data.size(), file) == data.size();
    const int write_errno = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        error = temporary + ": " + std::strerror(write_errno != 0 ? write_errno : errno);
        std::remove(temporary.c_str());
        return false;
    }
    // As for the smaller tables: the Windows C library will not rename onto an existing file.
    const bool placed = std::rename(temporary.c_str(), path.c_str()) == 0 ||
                        ((errno == EEXIST || errno == EACCES) && std::remove(path.c_str()) == 0 &&
                         std::rename(temporary.c_str(), path.c_str()) == 0);
    if (!placed) {
        error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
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
    uint8_t header[EgbbFiveHeaderSize], expected[EgbbFiveHeaderSize];
    make_header(m, expected);
    const uint32_t count = block_count(m);
    bool ok = std::fread(header, 1, EgbbFiveHeaderSize, file) == EgbbFiveHeaderSize &&
              std::memcmp(header, expected, 40) == 0 && get64(header + 56) == egbb_file_checksum(header, 56) &&
              std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    const uint64_t list_end = EgbbFiveHeaderSize + BlockEntrySize * static_cast<uint64_t>(count);
    ok = ok && size >= 0 && static_cast<uint64_t>(size) >= list_end &&
         std::fseek(file, static_cast<long>(EgbbFiveHeaderSize), SEEK_SET) == 0;
    std::vector<uint8_t> list;
    if (ok) {
        list.resize(BlockEntrySize * count);
        ok = std::fread(list.data(), 1, list.size(), file) == list.size() &&
             egbb_file_checksum(list.data(), list.size()) == get64(header + 40);
    }
    uint64_t at = list_end;
    for (uint32_t b = 0; ok && b < count; ++b) {
        const uint8_t* entry = list.data() + BlockEntrySize * b;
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
    return decode_block(scratch, block.length, positions_in(positions, b), out);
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
