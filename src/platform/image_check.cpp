// platform/image_check.cpp: whether a shared-library file is whole, by its own headers, before
// the system's loader sees it. The loader trusts those headers; a file cut short (a download or
// a copy that stopped) can make it read past the end of its mapping and crash the engine.
// Plain byte arithmetic on both formats, so every build can test both.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace {

// Little-endian fields read only where they lie wholly inside the file.
struct Bytes {
    const unsigned char* data;
    std::size_t size;

    bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size && length <= size - offset;
    }
    std::uint64_t read(std::uint64_t offset, int length) const {
        std::uint64_t value = 0;
        for (int i = length - 1; i >= 0; --i) value = value << 8 | data[offset + static_cast<std::uint64_t>(i)];
        return value;
    }
    // A table of count records of record bytes at offset, without overflow in the product.
    bool has_table(std::uint64_t offset, std::uint64_t count, std::uint64_t record) const {
        if (count == 0) return true;
        if (record != 0 && count > size / record) return false;
        return has(offset, count * record);
    }
};

// Section types that take no file bytes: SHT_NULL (whose size field may hold a count) and
// SHT_NOBITS.
constexpr std::uint32_t ElfSectionNull = 0;
constexpr std::uint32_t ElfSectionNoBits = 8;

}  // namespace

bool elf_image_complete(const unsigned char* data, std::size_t size) {
    const Bytes file{data, size};
    if (!file.has(0, 16) || data[0] != 0x7F || data[1] != 'E' || data[2] != 'L' || data[3] != 'F') return false;
    const bool wide = data[4] == 2;
    if ((data[4] != 1 && !wide) || data[5] != 1) return false;  // 32 or 64 bits, little-endian
    // Offsets of the header fields and the sizes of the records, by class.
    const std::uint64_t header = wide ? 64 : 52;
    const int word = wide ? 8 : 4;
    if (!file.has(0, header)) return false;
    const std::uint64_t ph_offset = file.read(wide ? 32 : 28, word);
    const std::uint64_t sh_offset = file.read(wide ? 40 : 32, word);
    const std::uint64_t ph_size = file.read(wide ? 54 : 42, 2);
    std::uint64_t ph_count = file.read(wide ? 56 : 44, 2);
    const std::uint64_t sh_size = file.read(wide ? 58 : 46, 2);
    std::uint64_t sh_count = file.read(wide ? 60 : 48, 2);
    const std::uint64_t ph_min = wide ? 56 : 32;
    const std::uint64_t sh_min = wide ? 64 : 40;

    // Section headers: when there are more than the header field holds, section 0 holds the
    // count (and the program-header count likewise, in its info field).
    if (sh_offset != 0) {
        if (sh_size < sh_min || !file.has(sh_offset, sh_size)) return false;
        if (sh_count == 0) sh_count = file.read(sh_offset + (wide ? 32 : 20), word);
        if (ph_count == 0xFFFF) ph_count = file.read(sh_offset + (wide ? 44 : 28), 4);
        if (!file.has_table(sh_offset, sh_count, sh_size)) return false;
        for (std::uint64_t i = 0; i < sh_count; ++i) {
            const std::uint64_t at = sh_offset + i * sh_size;
            const std::uint64_t type = file.read(at + 4, 4);
            if (type == ElfSectionNull || type == ElfSectionNoBits) continue;
            const std::uint64_t offset = file.read(at + (wide ? 24 : 16), word);
            const std::uint64_t length = file.read(at + (wide ? 32 : 20), word);
            if (!file.has(offset, length)) return false;
        }
    }

    // A library the loader can map has program headers, and every segment's file bytes.
    if (ph_offset == 0 || ph_count == 0 || ph_size < ph_min) return false;
    if (!file.has_table(ph_offset, ph_count, ph_size)) return false;
    for (std::uint64_t i = 0; i < ph_count; ++i) {
        const std::uint64_t at = ph_offset + i * ph_size;
        const std::uint64_t offset = file.read(at + (wide ? 8 : 4), word);
        const std::uint64_t length = file.read(at + (wide ? 32 : 16), word);
        if (!file.has(offset, length)) return false;
    }
    return true;
}

bool pe_image_complete(const unsigned char* data, std::size_t size) {
    const Bytes file{data, size};
    if (!file.has(0, 64) || data[0] != 'M' || data[1] != 'Z') return false;
    const std::uint64_t pe = file.read(0x3C, 4);
    if (!file.has(pe, 24) || file.read(pe, 4) != 0x00004550) return false;  // "PE\0\0"
    // The file header after the signature: machine, sections, time stamp, symbol table, count
    // of symbols, size of the optional header.
    const std::uint64_t section_count = file.read(pe + 6, 2);
    const std::uint64_t symbol_table = file.read(pe + 12, 4);
    const std::uint64_t symbol_count = file.read(pe + 16, 4);
    const std::uint64_t optional_size = file.read(pe + 20, 2);
    const std::uint64_t optional = pe + 24;

    // The optional header of a 32-bit (0x10B) or 64-bit (0x20B) image, and the size of all
    // headers together, which the loader maps first.
    if (optional_size < 64 || !file.has(optional, optional_size)) return false;
    const std::uint64_t magic = file.read(optional, 2);
    if (magic != 0x10B && magic != 0x20B) return false;
    if (!file.has(0, file.read(optional + 60, 4))) return false;

    const std::uint64_t sections = optional + optional_size;
    if (section_count == 0 || !file.has_table(sections, section_count, 40)) return false;
    for (std::uint64_t i = 0; i < section_count; ++i) {
        const std::uint64_t at = sections + i * 40;
        const std::uint64_t length = file.read(at + 16, 4);
        const std::uint64_t offset = file.read(at + 20, 4);
        if (length != 0 && !file.has(offset, length)) return false;
    }
    // The symbol table of an unstripped image, and the string table after it, whose first four
    // bytes give its length (themselves included).
    if (symbol_table != 0) {
        if (!file.has_table(symbol_table, symbol_count, 18)) return false;
        const std::uint64_t strings = symbol_table + symbol_count * 18;
        if (!file.has(strings, 4) || !file.has(strings, file.read(strings, 4))) return false;
    }
    return true;
}

bool library_file_complete(const char* path) {
    std::FILE* file = file_open_regular(path);
    if (file == nullptr) return false;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    bool fits = true;
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        if (bytes.size() + got > LibraryFileMaxBytes) {
            fits = false;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool read_whole = fits && !std::ferror(file);
    std::fclose(file);
    return read_whole && library_image_complete(bytes.data(), bytes.size());
}
