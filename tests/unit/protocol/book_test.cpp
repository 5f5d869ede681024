// Opening book: the file reader, the key search and the weighted move choice, on small books
// the tests write themselves and on the book Debian ships.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/book.h"
#include "protocol/option.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

// One book entry as the tests compose it. The members stand in the order in which encode writes
// them, 8 + 2 + 2 + 2 + 2 = 16 bytes, so the size of a book file divided by 16 is its number of
// whole entries. The learn fields default to 0 because most tests care only about key, move and
// weight.
struct RawEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint16_t learn_first = 0;
    uint16_t learn_second = 0;
};

// Appends the low size bytes of value, the most significant first; higher bytes are dropped. With
// size 2 and value 0x0102 the shifts are 8 and 0, which gives the bytes 01 02. A size of 0 starts
// at shift -8 and appends nothing.
void put_big_endian(std::string& bytes, uint64_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Does not sort. The key search expects ascending keys, so a test that looks up keys must list its
// entries in that order.
std::string encode(const std::vector<RawEntry>& entries) {
    std::string bytes;
    for (const RawEntry& e : entries) {
        put_big_endian(bytes, e.key, 8);
        put_big_endian(bytes, e.move, 2);
        put_big_endian(bytes, e.weight, 2);
        put_big_endian(bytes, e.learn_first, 2);
        put_big_endian(bytes, e.learn_second, 2);
    }
    return bytes;
}

// A file of its own for each test (ctest runs the cases in parallel processes).
std::string scratch_path(const char* tag) {
    // The suite and test name keep tests apart, the tag keeps the files of one test apart, and the
    // process id keeps two runs on one machine apart. There is a current test only while one runs,
    // so this must not be called from a static initializer.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "varnel_book_" + info->test_suite_name() + "_" + info->name() + "_" +
           tag + "_" + std::to_string(getpid()) + ".bin";
}

// Returns void because the ASSERT macros leave the function with a plain return. Such a failure
// ends this helper but not its caller. Mode "wb" empties an existing file, so a tag can be used
// again within a test.
void write_file(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
}

// Starts each test with default options and no open book, since both are state of the whole
// process. Files written through open_bytes are remembered in paths_ and removed afterwards.
class Book : public testing::Test {
protected:
    void SetUp() override {
        option_set_defaults();
        book_close();
    }
    void TearDown() override {
        // The book is closed before its file is removed.
        book_close();
        // A test that reuses a tag has the same path here more than once. The later removals fail,
        // and their result is ignored.
        for (const std::string& path : paths_) std::remove(path.c_str());
    }

    // Writes the bytes to a fresh file and opens it as the book.
    std::string open_bytes(const std::string& bytes, const char* tag = "book") {
        const std::string path = scratch_path(tag);
        paths_.push_back(path);
        write_file(path, bytes);
        book_open(path.c_str());
        return path;
    }
    std::string open_entries(const std::vector<RawEntry>& entries, const char* tag = "book") {
        return open_bytes(encode(entries), tag);
    }

    std::vector<std::string> paths_;
};

// The book's move encoding of a move text: squares 0..63 from a1, promotion 1..4 in bits 12..14.
uint16_t book_move(const char* text) {
    // Files a..h count 0..7 and ranks add 8 each: e2e4 gives from 4 + 8 = 12 and to 4 + 24 = 28,
    // stored as 12 << 6 | 28 = 796.
    const int from = (text[0] - 'a') + 8 * (text[1] - '1');
    const int to = (text[2] - 'a') + 8 * (text[3] - '1');
    int promotion = 0;
    // The place in "nbrq" plus one is the code, so a queen is 3 + 1 = 4 and e7e8q becomes 4 << 12
    // | 52 << 6 | 60 = 19772. A fifth character must be one of these four letters.
    if (text[4] != '\0') promotion = static_cast<int>(std::string("nbrq").find(text[4])) + 1;
    return static_cast<uint16_t>(promotion << 12 | from << 6 | to);
}

// Adds what the move choice needs: an initialized engine, a seeded random generator and helpers to
// build positions and to check and print moves.
class BookMoves : public Book {
protected:
    void SetUp() override {
        engine_init();
        // This override replaces the base SetUp, so the base has to be called by hand; otherwise
        // options and an open book would carry over from an earlier test.
        Book::SetUp();
        std::srand(20261222);  // the draws are reproducible; the tolerances hold for any seed
    }

    static Position position(const char* fen) {
        Position pos;
        board_from_fen(pos, fen);
        return pos;
    }

    // Compares whole moves, kind bits included, so a move with the right squares but the wrong
    // kind is not legal here. The position comes by value, which leaves the caller's own untouched
    // by the generator.
    static bool is_legal(Position pos, Move move) {
        MoveList list;
        movegen_legal(list, pos);
        for (int i = 0; i < list.count; ++i) {
            if (list.moves[i] == move) return true;
        }
        return false;
    }

    static std::string text(Move move) {
        char buffer[16] = "";
        move_to_uci(move, buffer, sizeof buffer);
        return buffer;
    }
};

// Both sides have all castling rights and empty squares between king and rooks, so castling is
// legal either way, and so is a plain rook move such as a1b1.
const char* const CastlingFen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
const char* const PromotionFen = "8/4P3/8/8/8/8/k7/7K w - - 0 1";
// Black's pawn has just gone from f7 to f5, so White's pawn on e5 may take it by moving to f6.
const char* const EnPassantFen = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";

}  // namespace

TEST_F(Book, ReadIntegerIsBigEndianOfEachSize) {
    // The literal reaches std::string as a C string, which ends at the first zero byte, so none of
    // these sixteen bytes may be zero.
    const std::string path = open_bytes("\x01\x23\x45\x67\x89\xAB\xCD\xEF\xFE\xDC\xBA\x98\x76\x54\x32\x10");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // A size of 0 consumes nothing: the next read still gets the first byte. The sizes 1, 2, 8 and
    // 5 that follow use up exactly the sixteen bytes, each read starting where the last one
    // stopped.
    EXPECT_EQ(read_integer(file, 0), 0u);
    EXPECT_EQ(read_integer(file, 1), 0x01u);
    EXPECT_EQ(read_integer(file, 2), 0x2345u);
    EXPECT_EQ(read_integer(file, 8), 0x6789ABCDEFFEDCBAull);
    EXPECT_EQ(read_integer(file, 5), 0x9876543210ull);
    std::fclose(file);
}

TEST_F(Book, ReadIntegerFailuresAreFatal) {
    const std::string path = open_bytes("\x01\x02\x03");
    // The statement runs in a child process, so the exit with status 1 does not end the test run.
    // Three bytes are there and the fourth is missing, which makes the end of the file the cause.
    EXPECT_EXIT(
        {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            read_integer(file, 4);
        },
        testing::ExitedWithCode(1), "^read_integer\\(\\): fgetc\\(\\): EOF reached\n$");
    // A stream opened for writing only cannot be read: an error that is not the end of file. The
    // system's text follows (book_posix_test.cpp checks the GNU C library's).
    EXPECT_EXIT(
        {
            std::FILE* file = std::fopen(path.c_str(), "ab");
            read_integer(file, 1);
        },
        testing::ExitedWithCode(1), "^read_integer\\(\\): fgetc\\(\\): .+\n$");
}

TEST_F(Book, OpeningCountsWholeEntriesAndMissingFileIsNoBook) {
    // A missing file is not fatal: the process goes on with no book open and a count of 0.
    book_open("/nonexistent-directory/no-such-book.bin");
    EXPECT_FALSE(book_is_open());
    EXPECT_EQ(book_entry_count(), 0);
    book_open(testing::TempDir().c_str());  // a directory opens for reading but reads nothing
    EXPECT_FALSE(book_is_open());
    EXPECT_EQ(book_entry_count(), 0);

    // An empty file, unlike a missing one, is an open book. Its count is 0 too, so the "not found"
    // result, which equals the count, is also 0.
    open_bytes("", "empty");
    EXPECT_TRUE(book_is_open());
    EXPECT_EQ(book_entry_count(), 0);
    EXPECT_EQ(book_find_first(0), 0);
    book_close();
    EXPECT_FALSE(book_is_open());

    // Two whole entries and a trailing partial one, which is ignored.
    open_bytes(encode({{5, 1, 1}, {7, 2, 2}}) + std::string(15, '\x09'), "partial");
    // The file holds 2 * 16 + 15 = 47 bytes, one short of a third entry. The search must keep to
    // the two whole ones, so the absent key 9 gives 2.
    EXPECT_EQ(book_entry_count(), 2);
    EXPECT_EQ(book_find_first(7), 1);
    EXPECT_EQ(book_find_first(9), 2);
}

TEST_F(Book, ReadEntryTakesEveryFieldFromItsOffset) {
    // Within an entry no two fields are equal, so a field read from the wrong offset shows up.
    // Values with the top bit set, such as 0x8000 and 0xFFFF, would show a sign extension.
    const std::vector<RawEntry> entries = {
        {0x0000000000000001ull, 0x0001, 0x0002, 0x0003, 0x0004},
        {0x7FFFFFFFFFFFFFFFull, 0x7FFF, 0x8000, 0xFFFF, 0x0000},
        {0xFEDCBA9876543210ull, 0xF123, 0xFFFF, 0x1234, 0xABCD},
    };
    open_entries(entries);
    ASSERT_EQ(book_entry_count(), 3);
    for (int i : {2, 0, 1}) {  // out of order: every read seeks to its own entry
        SCOPED_TRACE(i);
        const BookEntry e = read_entry(i);
        EXPECT_EQ(e.key, entries[i].key);
        EXPECT_EQ(e.move, entries[i].move);
        EXPECT_EQ(e.weight, entries[i].weight);
        EXPECT_EQ(e.learn_first, entries[i].learn_first);
        EXPECT_EQ(e.learn_second, entries[i].learn_second);
    }
}

TEST_F(Book, FindFirstGivesTheFirstEntryOfAKeyAnywhereInTheFile) {
    // Keys repeated at the start, in the middle and at the end; the high keys test that the
    // comparison is unsigned.
    const std::vector<uint64_t> keys = {3, 3, 3, 10, 20, 20, 20, 20, 0x7FFFFFFFFFFFFFFFull,
                                        0x8000000000000000ull, 0xFFFFFFFFFFFFFFF0ull,
                                        0xFFFFFFFFFFFFFFF0ull, 0xFFFFFFFFFFFFFFF0ull};
    std::vector<RawEntry> entries;
    for (uint64_t key : keys) entries.push_back({key, 1, 1});
    open_entries(entries);
    // A key that is not in the book gives the number of entries, here 13, one past the last valid
    // index.
    const int64_t absent = static_cast<int64_t>(keys.size());
    // The absent keys cover the places where a search can go wrong: below the first key (0),
    // between two keys (4, 21 and 0x8000000000000001) and above the last. Read as signed,
    // 0x8000000000000000 would count as smaller than 3 and send a binary search the wrong way.
    struct Case {
        uint64_t key;
        int64_t index;
    } cases[] = {{3, 0},
                 {10, 3},
                 {20, 4},
                 {0x7FFFFFFFFFFFFFFFull, 8},
                 {0x8000000000000000ull, 9},
                 {0xFFFFFFFFFFFFFFF0ull, 10},
                 {0, absent},
                 {4, absent},
                 {21, absent},
                 {0x8000000000000001ull, absent},
                 {0xFFFFFFFFFFFFFFFFull, absent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(book_find_first(c.key), c.index);
    }
}

TEST_F(Book, FindFirstAgreesWithALinearScanOnRandomBooks) {
    // The fixed seed builds the same forty books on each run, so the round number in a failure is
    // enough to find the book again.
    std::mt19937_64 random(20261222);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Few distinct keys for many entries, so that runs of one key are common.
        const int size = 1 + static_cast<int>(random() % 60);
        std::vector<uint64_t> pool(1 + random() % 12);
        for (uint64_t& key : pool) key = random();
        std::vector<uint64_t> keys;
        // Keys are drawn with repetition, so some of the pool may never reach the book. Those keys
        // are then probed as absent ones.
        for (int i = 0; i < size; ++i) keys.push_back(pool[random() % pool.size()]);
        // Both sides of the comparison rely on this order: the book's search and std::lower_bound
        // below.
        std::sort(keys.begin(), keys.end());
        std::vector<RawEntry> entries;
        for (uint64_t key : keys) entries.push_back({key, 1, 1});
        open_entries(entries, ("round" + std::to_string(round)).c_str());

        // Besides the pool, the probes are eight random keys and the two extreme values, 0 and all
        // bits set, which try the ends of the file.
        std::vector<uint64_t> probes = pool;
        for (int i = 0; i < 8; ++i) probes.push_back(random());
        probes.push_back(0);
        probes.push_back(~0ull);
        for (uint64_t key : probes) {
            const auto first = std::lower_bound(keys.begin(), keys.end(), key);
            // lower_bound gives the first key not smaller than the probe, so equality must still
            // be checked, and the end before that. With keys 5, 5, 9 the probe 5 gives 0, while 7
            // stops at the 9 and gives the size, 3.
            const int64_t expected = first != keys.end() && *first == key ? first - keys.begin() : size;
            EXPECT_EQ(book_find_first(key), expected) << key;
        }
        book_close();
    }
}

TEST_F(Book, ReopenFollowsOwnBookAndBookFile) {
    const std::string small = open_entries({{1, 1, 1}}, "small");
    const std::string large = open_entries({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, "large");
    // Closed here so that the book seen below can only come from book_reopen. Storing the options
    // is a separate step before it.
    book_close();

    ASSERT_TRUE(option_store("BookFile", small.c_str()));
    ASSERT_TRUE(option_store("OwnBook", "true"));
    book_reopen();
    EXPECT_TRUE(book_is_open());
    EXPECT_EQ(book_entry_count(), 1);

    ASSERT_TRUE(option_store("BookFile", large.c_str()));
    // The first book is still open at this point. The count of 3 shows that the new file has taken
    // its place.
    book_reopen();
    EXPECT_EQ(book_entry_count(), 3);

    // BookFile still names a good file, so OwnBook alone decides that no book is open.
    ASSERT_TRUE(option_store("OwnBook", "false"));
    book_reopen();
    EXPECT_FALSE(book_is_open());
    EXPECT_EQ(book_entry_count(), 0);

    ASSERT_TRUE(option_store("OwnBook", "true"));
    ASSERT_TRUE(option_store("BookFile", "/nonexistent-directory/no-such-book.bin"));
    book_reopen();
    EXPECT_FALSE(book_is_open());
}

TEST_F(Book, BookTruncatedWhileOpenFailsAtTheFirstReadPastItsEnd) {
    const std::string path = open_entries({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    ASSERT_EQ(book_entry_count(), 4);
    // Leaves 37 bytes: two whole entries and 5 bytes of the third, not even its 8-byte key. The
    // engine counted four entries when it opened the file, so a search for key 4 has to look
    // beyond the second entry and runs into the end.
    ASSERT_EQ(truncate(path.c_str(), 2 * 16 + 5), 0);
    // What is still in the file reads as before: nothing of it was cached.
    EXPECT_EQ(read_entry(1).key, 2u);
    EXPECT_EXIT(book_find_first(4), testing::ExitedWithCode(1),
                "^read_integer\\(\\): fgetc\\(\\): EOF reached\n$");
}

TEST_F(BookMoves, NoMoveWithoutAPlayableEntry) {
    const Position start = position(StartFen);
    EXPECT_EQ(book_choose_move(start), NoMove);  // no book open

    open_bytes("", "empty");
    EXPECT_EQ(book_choose_move(start), NoMove);

    // The first case puts the neighbouring keys in the book and not the position's own. In the
    // last, e2e5 is no pawn move, and e7e5 moves a Black pawn while White is to move.
    struct Case {
        const char* name;
        std::vector<RawEntry> entries;
    } cases[] = {
        {"absent key", {{start.key - 1, book_move("e2e4"), 5}, {start.key + 1, book_move("d2d4"), 5}}},
        {"single entry of weight 0", {{start.key, book_move("e2e4"), 0}}},
        {"no legal move among the entries", {{start.key, book_move("e2e5"), 5}, {start.key, book_move("e7e5"), 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_entries(c.entries, "case");
        // The choice is random, so a single draw could miss a wrong move; twenty make that
        // unlikely.
        for (int draw = 0; draw < 20; ++draw) EXPECT_EQ(book_choose_move(start), NoMove);
        book_close();
    }
}

TEST_F(BookMoves, EntriesOfWeightZeroAreNeverChosen) {
    const Position start = position(StartFen);
    // Neighbouring keys of heavy weight test that the draw stops at the end of the key's run.
    struct Case {
        std::vector<RawEntry> entries;
        const char* expected;
    } cases[] = {
        {{{start.key, book_move("d2d4"), 0}, {start.key, book_move("e2e4"), 5}}, "e2e4"},
        {{{start.key, book_move("e2e4"), 5}, {start.key, book_move("d2d4"), 0}}, "e2e4"},
        {{{start.key - 1, book_move("d2d4"), 60000},
          {start.key, book_move("c2c4"), 0},
          {start.key, book_move("g1f3"), 7},
          {start.key + 1, book_move("d2d4"), 60000}},
         "g1f3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        open_entries(c.entries, "case");
        for (int draw = 0; draw < 200; ++draw) ASSERT_EQ(text(book_choose_move(start)), c.expected);
        book_close();
    }
}

TEST_F(BookMoves, ChoiceFollowsTheWeights) {
    const Position start = position(StartFen);
    open_entries({{start.key, book_move("d2d4"), 1}, {start.key, book_move("e2e4"), 3}});
    const int draws = 4000;
    int second = 0;
    for (int draw = 0; draw < draws; ++draw) {
        const std::string move = text(book_choose_move(start));
        // With any third answer ruled out here, counting e2e4 alone is enough: the other draws
        // were d2d4. The weights 1 and 3 give e2e4 a share of 3 / 4.
        ASSERT_TRUE(move == "d2d4" || move == "e2e4") << move;
        if (move == "e2e4") ++second;
    }
    // Expected 3000 with a standard deviation of about 27: 10 deviations either way.
    EXPECT_GT(second, 2730);
    EXPECT_LT(second, 3270);
}

TEST_F(BookMoves, CastlingAndPromotionEntriesAreNotPlayed) {
    // The castling entries name the rook's square as the king's target, while the engine's move
    // goes to the g or c file. The promotion entries carry a piece code above the twelve bits of
    // the squares.
    struct Case {
        const char* fen;
        const char* stored;   // the entry as the book writes it
        const char* engine;   // the engine's legal move on the same squares
    } cases[] = {
        {CastlingFen, "e1h1", "e1g1"},
        {CastlingFen, "e1a1", "e1c1"},
        {PromotionFen, "e7e8q", "e7e8q"},
        {PromotionFen, "e7e8n", "e7e8n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const Position pos = position(c.fen);
        // Makes sure that the engine itself has a legal move here, so that NoMove below comes from
        // how the entry is stored and not from the position.
        ASSERT_TRUE(is_legal(pos, move_from_uci(c.engine, pos)));
        open_entries({{pos.key, book_move(c.stored), 100}}, "case");
        for (int draw = 0; draw < 20; ++draw) EXPECT_EQ(book_choose_move(pos), NoMove);
        book_close();
    }
}

TEST_F(BookMoves, OrdinaryMovesComeBackAsTheEnginesOwn) {
    struct Case {
        const char* fen;
        const char* move;
    } cases[] = {
        {StartFen, "e2e4"},
        {StartFen, "g1f3"},
        {EnPassantFen, "e5f6"},  // en passant: the engine's kind bits come back
        {EnPassantFen, "e5e6"},
        {CastlingFen, "a1b1"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "h1h8"},  // a check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        const Position pos = position(c.fen);
        // The expected move comes from the engine's own reading of the text, kind bits included.
        // The book entry holds squares alone, so equality shows that the kind was filled in from
        // the position.
        const Move expected = move_from_uci(c.move, pos);
        ASSERT_TRUE(is_legal(pos, expected));
        open_entries({{pos.key, book_move(c.move), 1}}, "case");
        EXPECT_EQ(book_choose_move(pos), expected);
        book_close();
    }
    // Without this the en passant case would prove little: both sides could lack the flag and
    // still be equal.
    EXPECT_EQ(move_from_uci("e5f6", position(EnPassantFen)) & MoveKindMask, EnPassantFlag);
}

// Reads the real book's entries for a key with a plain scan, independent of the engine's reader.
std::vector<RawEntry> scan_book(const std::string& path, uint64_t key) {
    std::ifstream in(path, std::ios::binary);
    std::vector<RawEntry> found;
    unsigned char bytes[16];
    // A trailing piece shorter than 16 bytes makes the read fail and ends the loop, so a partial
    // entry is dropped here as well.
    while (in.read(reinterpret_cast<char*>(bytes), 16)) {
        uint64_t k = 0;
        for (int i = 0; i < 8; ++i) k = k << 8 | bytes[i];
        if (k != key) continue;
        // Bytes 12 to 15 are not decoded, so the learn fields of the result stay 0 whatever the
        // file holds.
        found.push_back({k, static_cast<uint16_t>(bytes[8] << 8 | bytes[9]),
                         static_cast<uint16_t>(bytes[10] << 8 | bytes[11])});
    }
    return found;
}

const char* const RealBook = "/usr/share/games/gnuchess/book.bin";

TEST_F(BookMoves, RealBookGivesLegalMovesFromItsEntries) {
    // A missing book fails the test instead of skipping it.
    ASSERT_TRUE(std::ifstream(RealBook).good()) << RealBook << " comes with Debian's gnuchess-book";
    book_open(RealBook);
    ASSERT_TRUE(book_is_open());
    int positions = 0;
    for (const std::string& line : read_lines(test_data_path("book_positions.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        SCOPED_TRACE(line);
        ++positions;
        std::istringstream words(line);
        std::string key_text;
        words >> key_text;
        std::string fen;
        // A line is a hexadecimal key followed by a FEN. The FEN has blanks of its own, so it is
        // taken as the rest of the line once the blanks before it are skipped.
        std::getline(words >> std::ws, fen);
        const Position pos = position(fen.c_str());
        // Ties the engine's hashing to the book's: if the keys differed, no lookup in this file
        // could succeed.
        ASSERT_EQ(pos.key, std::stoull(key_text, nullptr, 16));
        const std::vector<RawEntry> entries = scan_book(RealBook, pos.key);
        ASSERT_FALSE(entries.empty());
        // The engine's reader sees the same run of entries, in file order, from its first one.
        const int64_t first = book_find_first(pos.key);
        // An index equal to the count would mean that the key was not found.
        ASSERT_LT(first, book_entry_count());
        // The entry before must belong to another key, or the search did not return the first of
        // the run. At index 0 there is none to read.
        if (first > 0) {
            EXPECT_NE(read_entry(first - 1).key, pos.key);
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(read_entry(first + static_cast<int64_t>(i)).move, entries[i].move);
        }
        for (int draw = 0; draw < 100; ++draw) {
            const Move move = book_choose_move(pos);
            ASSERT_NE(move, NoMove);
            EXPECT_TRUE(is_legal(pos, move)) << text(move);
            const bool listed = std::any_of(entries.begin(), entries.end(), [&](const RawEntry& e) {
                // The low twelve bits of an engine move hold its squares in the book's layout, and
                // the mask removes the kind bits. An entry with a promotion code differs above
                // those bits and so never counts as listed.
                return e.weight > 0 && e.move == (move & 0x0FFF);
            });
            EXPECT_TRUE(listed) << text(move);
        }
    }
    // Guards against a data file that is empty or cut short, with which the loop would pass
    // without testing much.
    EXPECT_EQ(positions, 5);
}
