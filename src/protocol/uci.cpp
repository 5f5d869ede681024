// protocol/uci.cpp: start-up, the command loop and the dispatcher.
// The dispatcher is re-entered from the search's input poll, so it must respect `searching`.
#include "protocol/uci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/square.h"
#include "board/zobrist.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "protocol/bitbase.h"
#include "protocol/book.h"
#include "protocol/go.h"
#include "protocol/option.h"
#include "protocol/position.h"
#include "protocol/report.h"
#include "protocol/settings.h"
#include "protocol/strength.h"
#include "search/thread.h"
#include "search/tt.h"

bool prepared = false;
bool searching = false;
bool hold_bestmove = false;
bool bestmove_held = false;

namespace {

constexpr int DefaultBitbaseCacheMb = 16;

bool starts_with(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

int capped_thread_count() {
    int n = option_get_number("Number of Threads");
    if (n < 1) n = 1;
    if (n > MaxThreads) n = MaxThreads;
    return n;
}

// The table from "Hash"; a machine that cannot give that much memory gets a smaller one, and
// the GUI is told.
void allocate_hash() {
    const int asked_mb = option_get_number("Hash");
    const int got_mb = tt_alloc(asked_mb);
    const int wanted_mb = tt_size_mb(asked_mb);
    if (got_mb != wanted_mb) send_line("info string Hash: %d MB allocated instead of %d MB", got_mb, wanted_mb);
}

// The evaluation and book settings, re-read after every idle "setoption".
void reread_settings() {
    // Evaluation: pawn structure and material weights.
    pawn_read_options();
    material_read_options();

    book_reopen();

    // Evaluation: the piece-square table and the remaining weights.
    pst_build_from_options();
    eval_read_options();
}

[[noreturn]] void end_process() {
    // Search threads: the exit flag and every helper's start signal; no waiting for them.
    threads_release_for_exit();
    std::fflush(stdout);
    std::_Exit(0);
}

// A read that filled the whole buffer stopped before the line feed: the rest of that line must
// not be taken for the next command, so it is read and dropped up to its line feed.
// Between reads nothing here dispatches, so one scratch buffer serves every call.
void discard_rest_of_line() {
    static char rest[LineBufferSize];
    bool ended = false;
    while (!ended && my_file_read_line(stdin, rest, LineBufferSize, &ended)) {
    }
}

}  // namespace

void engine_init() {
    option_set_defaults();

    // Board tables: squares, pieces, row bits, piece values, distances, attacks, castling, keys.
    squares_setup();
    pieces_setup();
    rowbits_setup();
    piece_values_setup();
    distance_setup();
    attacks_setup();  // reads KingDistance
    castling_setup();
    zobrist_setup();

    tt_init();

    // Search: thread 0's poll reads the commands, prints progress and tests the limits.
    search_main_poll = report_poll;
}

void engine_prepare() {
    if (prepared) return;
    prepared = true;
    thread_count = capped_thread_count();
    book_reopen();
    allocate_hash();

    // Evaluation: the weights, the piece-square table and fixed tables, one pawn table and one
    // material table per search thread.
    settings_read_eval();
    eval_prepare();
    threads_tables_alloc();

    // Search threads: the report lock is a static mutex, ready before main; then the helpers.
    threads_exit_flag.store(false);
    threads_start();
}

void engine_resize_hash() {
    allocate_hash();
}

void engine_change_thread_count() {
    const int n = capped_thread_count();
    if (n == thread_count) return;
    // Search threads: end the old helpers.
    threads_exit();

    // Evaluation: free the old per-thread pawn and material tables.
    threads_tables_free();

    thread_count = n;

    // Evaluation: allocate per-thread pawn and material tables for the new count.
    threads_tables_alloc();

    // Search: clear the records and start the helpers again.
    search_clear();
    threads_start();
}

void uci_dispatch(const char* line) {
    const bool idle = !searching && !bestmove_held;
    if (starts_with(line, "debug ")) {
        return;
    }
    // A bare "go" is "go" without arguments: a GUI that sends it would wait for ever.
    if (starts_with(line, "go ") || std::strcmp(line, "go") == 0) {
        if (!idle) return;
        engine_prepare();
        parse_go(line);
        return;
    }
    if (std::strcmp(line, "isready") == 0) {
        if (idle) engine_prepare();
        send_line("readyok");
        return;
    }
    if (std::strcmp(line, "ponderhit") == 0) {
        if (searching) {
            go_ponderhit();
            hold_bestmove = false;
        } else if (bestmove_held) {
            report_best_move();
            bestmove_held = false;
        }
        return;
    }
    if (starts_with(line, "position ")) {
        if (!idle) return;
        engine_prepare();
        uci_apply_position(line);
        return;
    }
    if (std::strcmp(line, "quit") == 0) {
        end_process();
    }
    if (starts_with(line, "setoption ")) {
        if (!idle) return;
        uci_apply_setoption(line);
        reread_settings();
        return;
    }
    if (std::strcmp(line, "stop") == 0) {
        if (searching) {
            go_stop();
            hold_bestmove = false;
        } else if (bestmove_held) {
            report_best_move();
            bestmove_held = false;
        }
        return;
    }
    if (std::strcmp(line, "uci") == 0) {
        send_line("id name Varnel II 2.01 QX");
        send_line("id author the Varnel authors");
        option_print_all();
        send_line("uciok");
        return;
    }
    if (std::strcmp(line, "ucinewgame") == 0) {
        if (idle && prepared) tt_clear();
        return;
    }
}

void uci_execute_line() {
    char line[LineBufferSize];
    bool ended = false;
    if (!my_file_read_line(stdin, line, LineBufferSize, &ended)) end_process();
    if (!ended) discard_rest_of_line();
    uci_dispatch(line);
}

void uci_command_loop() {
    prepared = false;
    searching = false;
    hold_bestmove = false;
    bestmove_held = false;

    // Search: limits and per-thread records start empty, before any "go".
    search_clear();

    uci_position_reset();
    for (;;) uci_execute_line();
}

void uci_main() {
    input_open();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::time_t now = std::time(nullptr);
    std::srand(static_cast<unsigned>(now));
    strength_seed(strength_random, static_cast<std::uint64_t>(now));
    send_line("Varnel II 2.01 QX UCI chess engine by the Varnel authors");
    send_line("Based on Varnel II 2.0, with fixes by the Varnel authors");
    engine_init();
    bitbase_load_reported(BitbaseDefaultPath, DefaultBitbaseCacheMb << 20);
    uci_command_loop();
}
