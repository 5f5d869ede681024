// search/types.h: the records every search thread and the protocol share, and the score constants.
// Each thread's own records live in its SearchThread (search/thread.h); thread 0 is the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "board/types.h"
#include "platform/platform.h"

// Scores, centipawns for the side to move.
constexpr int ValueMate = 30000;          // mated at height h scores -ValueMate + h
constexpr int ValueNone = -32767;         // below every real score
constexpr int ValueMateBound = 29744;     // beyond it a score is a mate
constexpr int ValueBitbaseBound = 3000;   // from here up to ValueMateBound: bitbase results

// Node types of the full-width search.
constexpr int NodePV = 0;
constexpr int NodeCut = 1;
constexpr int NodeAll = -1;

constexpr int MaxThreads = 64;     // search threads at most
constexpr int MaxLines = 10;        // "MultiPV" lines kept per thread
constexpr int MaxPvMoves = 256;     // a principal variation holds at most this many moves
constexpr int MaxIterationDepth = 63;
constexpr int PvTextSize = 512;     // bytes of a reported principal variation
constexpr int PollInterval = 10000; // nodes between two polls of one thread
constexpr int ProbePollCost = 128;  // nodes a table probe counts for, towards the next poll
// Seconds of search from which a speed is shown: half a millisecond, where the time shown
// (rounded to milliseconds) becomes 1, so that no line shows a time with speed 0.
constexpr double SpeedMinTime = 0.0005;

// Bound flags of a line or a table entry.
constexpr int BoundUpper = 1;
constexpr int BoundLower = 2;
constexpr int BoundExact = 3;

// The abort of a running search: thrown only by search_poll, caught only by search_iterate.
struct SearchAbort {};

// Limits of the current search: written by "go" before any thread starts; afterwards only
// "ponderhit" clears infinite, on the main thread, and only the main thread tests the limits.
struct SearchLimits {
    bool infinite;
    bool depth_limited;
    int depth_limit;
    int multipv;            // lines to report, minus one
    bool time_limited;
    double soft_limit;      // seconds: stop when the root is quiet
    double hard_limit;      // seconds: stop at once
    bool node_limited;      // "go nodes": stop once all threads together reach node_limit
    std::uint64_t node_limit;
};

// The search options, read once per search before any helper starts; read only afterwards.
struct SearchSettings {
    bool null_move_on;
    bool null_move_fail_high;
    int null_move_reduction;
    bool verify_on;
    bool verify_endgame_only;
    int verify_reduction;
    bool history_reduction_on;
    int history_threshold;        // success ratio in 1/16384
    bool futility_on;
    int futility_margin;          // centipawns at depth 1
    int extended_futility_margin; // centipawns at depths 2 to 5
    bool delta_on;
    int delta_margin;             // centipawns
    int quiescence_check_plies;
};

// Progress of one thread's search. The main thread sums nodes, table hits and speed of every
// thread in its progress lines while the owners write them, so those three are atomic (relaxed:
// a stale figure in a progress line is harmless). Cache-line aligned: every node writes `nodes`.
struct alignas(64) SearchCurrent {
    SearchTimer timer;
    int seldepth;                       // largest height reached
    int depth;                          // iteration in progress
    int multipv;                        // line in progress, 0-based
    std::atomic<std::uint64_t> nodes;
    std::atomic<std::uint64_t> tb_hits; // probes of the search that found a value
    double time;                        // seconds
    std::atomic<double> speed;          // nodes per second
    double load;                        // processor load 0..1
};

struct RootState {
    MoveList list;       // the root moves, scores holding their values
    int depth;
    Move move;           // root move being searched
    int move_pos;        // its index in the list
    int move_nb;         // number of root moves
    int last_value;      // best value at the end of the previous iteration
    bool drop;           // a new best value fell 50 or more below last_value
    bool previous_drop;  // drop as it stood when the previous iteration ended
    bool change;         // a root move other than the first beat alpha in this iteration
    bool easy;           // after depth 1 the best move stood 150 above the second
    bool stop_ready;     // the limits allow stopping now
};

struct BestLine {
    Move move;
    int value;
    int flags;                   // BoundExact, BoundLower or BoundUpper
    int depth;
    Move pv[MaxPvMoves + 1];     // ended by 0
};

// The lines last printed; guarded by the shared report lock (SearchShared).
struct LineReport {
    int mate;                    // 0, or mate distance in moves (negative: side to move is mated)
    int depth;
    int seldepth;
    int value;
    double time_ms;
    std::uint64_t nodes;
    char pv_text[PvTextSize];
};

// Steering of one thread. stop is set by the main thread for every thread; done and exited
// are set by a helper and read by the main thread: these three are atomic.
struct alignas(64) ThreadControl {
    bool may_abort;              // an abort may leave the search now (set by search_iterate)
    std::atomic<bool> stop;      // the thread must stop searching
    std::atomic<bool> done;      // the helper has finished its search
    std::atomic<bool> exited;    // the helper has left its loop for good
    int poll_countdown;          // nodes until the next search_poll
    int poll_interval;           // added to the countdown at each poll
    double last_progress_time;   // seconds; thread 0's last progress line
};

// The endgame bitbase probe: (found, score for the side to move). Set by the search start from
// what the protocol layer has loaded; nullptr when no library is loaded.
using BitbaseProbe = bool (*)(const Position& pos, int& score);

// The state every search thread shares, in one record. The search start writes it before any
// helper is released; while a search runs the threads only read it, apart from the line
// table under its lock (and "ponderhit", which clears limits.infinite on the main thread).
// Each thread reaches it through its SearchThread (thread.shared).
struct SearchShared {
    SearchLimits limits;
    SearchSettings settings;
    LineReport line_reports[MaxLines];  // the lines last printed; guarded by report_lock
    std::mutex report_lock;
    // The position and legal moves of the current search.
    Position root_position;
    MoveList root_list;
    BitbaseProbe bitbase_probe = nullptr;
    // When set, the searches and their reports print nothing and the poll reads no input (the
    // bench tool runs without the protocol).
    bool quiet = false;
};

extern SearchShared search_shared;

// Sends one protocol line unless search_shared.quiet is set.
void search_send(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Resets the limits and every thread's records for a new search.
void search_clear();
