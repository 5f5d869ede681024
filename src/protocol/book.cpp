// protocol/book.cpp: the Polyglot opening book, read entry by entry with seeks.
// The stream is unbuffered so that nothing of the file is cached: a book that changes on disk
// is read as it now is, and one truncated while open fails at the first read past its end.
#include "protocol/book.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "board/movegen.h"
#include "platform/platform.h"
#include "protocol/option.h"

namespace {

constexpr int BookEntryBytes = 16;

// The book state: the open file or none, and the number of whole entries in it.
std::FILE* BookFile = nullptr;
int64_t BookEntries = 0;

// The to and from squares of a move, in the same places in the book's encoding and the engine's.
constexpr unsigned SquareBits = 0x0FFF;

}  // namespace

namespace {

// The book by its name, else, for a relative name, the same name in the program's folder (where
// a user who unpacks an archive puts the book beside the engine, whatever folder the GUI starts it
// in). Only a regular file: a named pipe would block the engine until something writes to it.
std::FILE* open_book_file(const char* file_name) {
    std::FILE* file = file_open_regular(file_name);
    if (file != nullptr || !path_is_relative(file_name)) return file;
    char path[4096];
    if (!program_directory(path, sizeof path)) return nullptr;
    const std::size_t directory_length = std::strlen(path);
    const std::size_t name_length = std::strlen(file_name);
    if (name_length == 0 || directory_length + name_length + 1 > sizeof path) return nullptr;
    std::memcpy(path + directory_length, file_name, name_length + 1);
    return file_open_regular(path);
}

}  // namespace

void book_open(const char* file_name) {
    std::FILE* file = open_book_file(file_name);
    if (file == nullptr) return;  // no book, and nothing to report
    std::setvbuf(file, nullptr, _IONBF, 0);
    // A name that opens but cannot be read, such as a directory, is no book either, rather
    // than a fatal read error at the first "go".
    if (std::fgetc(file) == EOF && std::ferror(file)) {
        std::fclose(file);
        return;
    }
    if (std::fseek(file, 0, SEEK_END) != 0) fatal_error("book_open(): fseek(): %s\n", std::strerror(errno));
    const long size = std::ftell(file);
    if (size < 0) fatal_error("book_open(): ftell(): %s\n", std::strerror(errno));
    BookFile = file;
    BookEntries = size / BookEntryBytes;  // a trailing partial entry is ignored
}

void book_close() {
    if (BookFile == nullptr) return;
    std::FILE* file = BookFile;
    BookFile = nullptr;
    BookEntries = 0;
    if (std::fclose(file) != 0) fatal_error("book_close(): fclose(): %s\n", std::strerror(errno));
}

void book_reopen() {
    if (BookFile != nullptr) book_close();
    if (option_get_flag("OwnBook")) book_open(option_get("BookFile"));
}

bool book_is_open() {
    return BookFile != nullptr;
}

int64_t book_entry_count() {
    return BookEntries;
}

uint64_t read_integer(std::FILE* file, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        const int c = std::fgetc(file);
        if (c == EOF) {
            if (std::feof(file)) fatal_error("read_integer(): fgetc(): EOF reached\n");
            fatal_error("read_integer(): fgetc(): %s\n", std::strerror(errno));
        }
        value = (value << 8) | static_cast<uint64_t>(c);
    }
    return value;
}

BookEntry read_entry(int64_t index) {
    if (std::fseek(BookFile, static_cast<long>(index * BookEntryBytes), SEEK_SET) != 0) {
        fatal_error("read_entry(): fseek(): %s\n", std::strerror(errno));
    }
    BookEntry entry;
    entry.key = read_integer(BookFile, 8);
    entry.move = static_cast<uint16_t>(read_integer(BookFile, 2));
    entry.weight = static_cast<uint16_t>(read_integer(BookFile, 2));
    entry.learn_first = static_cast<uint16_t>(read_integer(BookFile, 2));
    entry.learn_second = static_cast<uint16_t>(read_integer(BookFile, 2));
    return entry;
}

int64_t book_find_first(PositionKey key) {
    // An empty book has no entry to read at the end of the search.
    if (BookFile == nullptr || BookEntries == 0) return BookEntries;
    int64_t left = 0;
    int64_t right = BookEntries - 1;
    while (left < right) {
        const int64_t mid = (left + right) / 2;
        if (key <= read_entry(mid).key) {
            right = mid;
        } else {
            left = mid + 1;
        }
    }
    return read_entry(left).key == key ? left : BookEntries;
}

Move book_match_move(const Position& pos, unsigned book_move) {
    Position scratch = pos;  // the generator makes and unmakes moves on the board it is given
    MoveList list;
    movegen_legal(list, scratch);
    for (int i = 0; i < list.count; ++i) {
        // Compared with all 16 stored bits: a promotion piece or a king-takes-rook castling
        // never equals the squares of a legal move, so such entries are not played.
        if ((list.moves[i] & SquareBits) == book_move) return list.moves[i];
    }
    return NoMove;
}

Move book_choose_move(const Position& pos) {
    if (BookFile == nullptr || BookEntries == 0) return NoMove;
    int64_t i = book_find_first(pos.key);
    if (i == BookEntries) return NoMove;
    unsigned choice = 0;
    int sum = 0;
    for (; i < BookEntries; ++i) {
        const BookEntry entry = read_entry(i);
        if (entry.key != pos.key) break;
        // A crafted book could list enough heavy entries to overflow the total; the rest of
        // such a list is left out rather than wrapping around.
        if (entry.weight > INT_MAX - sum) break;
        sum += entry.weight;
        if (random_below(sum) < entry.weight) choice = entry.move;
    }
    if (choice == 0) return NoMove;
    return book_match_move(pos, choice);
}
