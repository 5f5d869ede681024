// bitbase/egbb_file.cpp: writing and checking table files, through the C library only.
#include "bitbase/egbb_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "bitbase/egbb_five_file.h"

namespace {

// Turns one material's values into a checked file and back. Both directions build their header in
// make_header, so the reader compares all 32 bytes with what the writer would have produced and
// parses no field but the checksum. That sum covers the values alone: it is taken before the file
// is opened for writing and compared once the whole payload has been read.
constexpr char Magic[8] = {'V', 'A', 'R', 'N', 'E', 'L', 'T', 'B'};
constexpr std::size_t NameBytes = 8;

void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(uint8_t* at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t get64(const uint8_t* at) {
    uint64_t v = 0;
    // Starts at the last byte, the most significant one, so the result is the same on any host
    // byte order.
    for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}

void make_header(const EgbbMaterial& m, uint64_t checksum, uint8_t* header) {
    // The zeros pad the name, and leave no byte undefined for the memcmp in egbb_file_read.
    std::memset(header, 0, EgbbHeaderSize);
    std::memcpy(header, Magic, sizeof Magic);
    put32(header + 8, EgbbFormatVersion);
    std::memcpy(header + 12, m.name, std::strlen(m.name));
    put32(header + 20, m.side_size);
    put64(header + 24, checksum);
}

}  // namespace

std::string egbb_file_name(const EgbbMaterial& m) {
    std::string name;
    for (const char* p = m.name; *p != '\0'; ++p) name += static_cast<char>(*p - 'A' + 'a');
    return name + ".vbb";
}

uint64_t egbb_file_checksum(const uint8_t* data, std::size_t size) {
    // Each step is a bijection of the running value, so a change in any one word always shows.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) h = (h ^ get64(data + i)) * 0x100000001B3ull + 0x632BE59BD9B4E019ull;
    // A table's payload is a multiple of 128 bytes, so only other sizes leave a tail here.
    for (; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
    // Multiplication carries a difference only upwards; the shifts bring the high bits back down.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

std::unique_ptr<EgbbValue[]> egbb_file_read(const std::string& path, const EgbbMaterial& m) {
    // A pipe or a device in place of a table would make the read wait: only regular files.
    if (!egbb_regular_file(path)) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    const std::size_t payload = 2 * static_cast<std::size_t>(m.side_size);
    std::unique_ptr<EgbbValue[]> values;
    uint8_t header[EgbbHeaderSize];
    uint8_t expected[EgbbHeaderSize];
    if (std::fread(header, 1, EgbbHeaderSize, file) == EgbbHeaderSize) {
        make_header(m, get64(header + 24), expected);
        if (std::memcmp(expected, header, EgbbHeaderSize) == 0) values.reset(new (std::nothrow) EgbbValue[payload]);
    }
    // The whole payload, then the end of the file: a longer file is no table either.
    const bool whole = values != nullptr && std::fread(values.get(), 1, payload, file) == payload &&
                       std::fgetc(file) == EOF && !std::ferror(file);
    std::fclose(file);
    if (!whole || egbb_file_checksum(values.get(), payload) != get64(header + 24)) return nullptr;
    return values;
}

bool egbb_file_write_parts(const std::string& path, const EgbbFilePart* parts, int count, std::string& error) {
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) ok = std::fwrite(parts[i].data, 1, parts[i].size, file) == parts[i].size;
    const int write_errno = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        error = temporary + ": " + std::strerror(write_errno != 0 ? write_errno : errno);
        std::remove(temporary.c_str());
        return false;
    }
    // The Windows C library will not rename onto an existing file: there the old table goes
    // first (a reader in between finds no table, never half of one).
    const bool placed = std::rename(temporary.c_str(), path.c_str()) == 0 ||
                        ((errno == EEXIST || errno == EACCES) && std::remove(path.c_str()) == 0 &&
                         std::rename(temporary.c_str(), path.c_str()) == 0);
    if (!placed) {
        error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool egbb_file_write(const std::string& path, const EgbbMaterial& m, const EgbbValue* values,
                     std::string& error) {
    const std::size_t payload = 2 * static_cast<std::size_t>(m.side_size);
    uint8_t header[EgbbHeaderSize];
    make_header(m, egbb_file_checksum(values, payload), header);
    const EgbbFilePart parts[] = {{header, EgbbHeaderSize}, {values, payload}};
    return egbb_file_write_parts(path, parts, 2, error);
}
