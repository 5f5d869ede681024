// tests/support/support.cpp: the portable test helpers: data files, sample positions and the
// programs under test. Child processes are in system_posix.cpp and system_windows.cpp.
#include "support.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "gtest/gtest.h"
#include "platform/platform.h"

std::string test_data_path(const std::string& name) {
    return std::string(VARNEL_TEST_DATA) + "/" + name;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    // A missing file throws instead of giving an empty list, so a loop over its lines cannot pass
    // without checking anything.
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the LF, so a CR LF file would leave a CR on each line and spoil
        // comparisons such as value == "1" in target_from_file.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> perft_fens() {
    std::vector<std::string> fens;
    for (const std::string& line : read_lines(test_data_path("perft.epd"))) {
        if (line.empty() || line[0] == '#') continue;
        // Without a ';' find returns npos and substr keeps the whole line.
        std::string fen = line.substr(0, line.find(';'));
        while (!fen.empty() && fen.back() == ' ') fen.pop_back();
        fens.push_back(fen);
    }
    return fens;
}

std::vector<std::string> key_fens() {
    std::vector<std::string> fens;
    for (const std::string& line : read_lines(test_data_path("keys.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        // The first word of the line is dropped and the rest is the FEN; a line without a space is
        // skipped.
        const size_t space = line.find(' ');
        if (space != std::string::npos) fens.push_back(line.substr(space + 1));
    }
    return fens;
}

std::string move_text(Move move) {
    // The longest UCI move, such as "e7e8q", takes five characters and the terminator.
    char text[8];
    move_to_uci(move, text, sizeof text);
    return text;
}

void board_tables_ready() {
    // The static initialiser runs once per process, so later calls cost nothing and do not set the
    // engine up again.
    static const bool ready = [] {
        engine_init();
        return true;
    }();
    (void)ready;
}

int legal_move_count(const std::string& fen) {
    board_tables_ready();
    Position pos;
    board_from_fen(pos, fen.c_str());
    MoveList list;
    movegen_legal(list, pos);
    return list.count;
}

bool is_legal_move(const std::string& fen, const std::string& text) {
    Position pos;
    board_from_fen(pos, fen.c_str());
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        if (move_text(list.moves[i]) == text) return true;
    }
    return false;
}

// check takes no argument: it sees each position through the caller's own pos, which is changed in
// place, and must leave pos as it found it for the moves that follow.
void for_each_board_sample(Position& pos, const std::function<void()>& check) {
    for (const std::string& fen : perft_fens()) {
        board_from_fen(pos, fen.c_str());
        {
            SCOPED_TRACE(fen);
            check();
        }
        MoveList list;
        movegen_legal(list, pos);
        for (int i = 0; i < list.count; ++i) {
            SCOPED_TRACE(fen + " " + move_text(list.moves[i]));
            UndoRecord undo;
            board_make_move(pos, list.moves[i], undo);
            check();
            // The remaining moves in the list belong to the parent position, so it has to be
            // restored before the next one is made.
            board_unmake_move(pos, list.moves[i], undo);
        }
    }
    // The generator is fixed, so every run sees the same games.
    constexpr int RandomGames = 24;
    constexpr int RandomGamePlies = 160;
    // The seed is set once, outside the loop, and carries over from game to game; set inside it,
    // all the games would be the same.
    uint32_t seed = 12345;
    for (int game = 0; game < RandomGames; ++game) {
        board_from_fen(pos, StartFen);
        for (int ply = 0; ply < RandomGamePlies; ++ply) {
            MoveList list;
            movegen_legal(list, pos);
            // Mate or stalemate ends the game early, and the modulo below never divides by zero.
            if (list.count == 0) break;
            // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every
            // platform. The low bits of such a generator repeat with short periods, hence the
            // shift by 8 before the modulo.
            seed = seed * 1664525u + 1013904223u;
            const Move move = list.moves[(seed >> 8) % static_cast<uint32_t>(list.count)];
            // The undo record is dropped: a game only goes forward, and the next one sets pos up
            // afresh.
            UndoRecord undo;
            board_make_move(pos, move, undo);
            SCOPED_TRACE("random game " + std::to_string(game) + " ply " + std::to_string(ply));
            check();
        }
    }
}

bool same_position(const Position& a, const Position& b) {
    if (std::memcmp(&a, &b, offsetof(Position, history)) != 0) return false;
    // The castling record after the history.
    if (std::memcmp(a.castle_keep, b.castle_keep, sizeof(Position) - offsetof(Position, castle_keep)) != 0) return false;
    // Entries from history_len on are not compared, so what earlier moves left there makes no
    // difference.
    return std::memcmp(a.history, b.history, sizeof(PositionKey) * static_cast<size_t>(a.history_len)) == 0;
}

namespace {

// launcher keeps its empty default, so these programs are started directly.
TestTarget own_target() {
    TestTarget target;
    target.engine = VARNEL_BIN;
    target.tool = VARNEL_TOOL;
    target.fake_egbb_full = VARNEL_FAKE_EGBB_FULL;
    target.fake_egbb_partial = VARNEL_FAKE_EGBB_PARTIAL;
    target.library_name = BitbaseLibraryName;
    target.crlf = VARNEL_TEXT_CRLF != 0;
    target.extra_threads = VARNEL_RUNTIME_THREADS;
    target.egbb_test_dir = VARNEL_EGBB_TEST_DIR;
    target.hash_max_mb = VARNEL_HASH_MAX_MB;
    return target;
}

TestTarget target_from_file(const std::string& path) {
    TestTarget target;
    // One flag for each required key: 0 to 6 follow the order of the fields table, 7 to 9 are the
    // keys parsed on their own below. A new key needs its flag here and, if it is a string, a
    // higher loop bound.
    bool seen[10] = {};
    for (const std::string& line : read_lines(path)) {
        // The split is at the first '=', so a value may contain others: "a=b=c" gives key "a" and
        // value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        const struct {
            const char* name;
            std::string* field;
        } fields[] = {{"engine", &target.engine},
                      {"tool", &target.tool},
                      {"launcher", &target.launcher},
                      {"fake_egbb_full", &target.fake_egbb_full},
                      {"fake_egbb_partial", &target.fake_egbb_partial},
                      {"library_name", &target.library_name},
                      {"egbb_test_dir", &target.egbb_test_dir}};
        for (int i = 0; i < 7; ++i) {
            if (key == fields[i].name) {
                *fields[i].field = value;
                // An empty value counts as given: "launcher=" is complete and means no launcher.
                seen[i] = true;
            }
        }
        if (key == "crlf") {
            target.crlf = value == "1";
            seen[7] = true;
        }
        if (key == "extra_threads") {
            target.extra_threads = std::stoi(value);
            seen[8] = true;
        }
        if (key == "hash_max_mb") {
            target.hash_max_mb = std::stoi(value);
            seen[9] = true;
        }
    }
    // A missing key stops the run, rather than letting tests go on with a default such as a
    // hash_max_mb of 0.
    for (bool s : seen) {
        if (!s) throw std::runtime_error("incomplete test target description " + path);
    }
    return target;
}

}  // namespace

const TestTarget& test_target() {
    // The choice is made on the first call and kept, so changing the environment variable
    // afterwards has no effect.
    static const TestTarget target = [] {
        const char* path = std::getenv("VARNEL_TEST_TARGET");
        return path != nullptr && path[0] != '\0' ? target_from_file(path) : own_target();
    }();
    return target;
}

std::string make_temp_dir(const std::string& prefix) {
    // Seeded from random_device, so test processes running side by side are unlikely to try the
    // same names.
    static std::mt19937_64 generator{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir = base / (prefix + "-" + std::to_string(generator() % 1000000000));
        // create_directory returns false when the directory already exists, so a name counts as
        // ours only if this call made it; otherwise another number is tried. Other failures, such
        // as a missing parent, throw at once.
        if (std::filesystem::create_directory(dir)) return dir.string();
    }
    throw std::runtime_error("cannot make a temporary directory in " + base.string());
}
