// tests/support/support.h: what every test shares: data paths, the programs under test and child
// processes driven over pipes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "board/types.h"

// Path of a file in tests/data (the project's own copies of reference data).
std::string test_data_path(const std::string& name);

// Reads a text file into lines; lines starting with '#' are kept, callers skip them.
std::vector<std::string> read_lines(const std::string& path);

// The FENs of tests/data/perft.epd and of tests/data/keys.txt, in file order.
std::vector<std::string> perft_fens();
std::vector<std::string> key_fens();

// The UCI text of a move.
std::string move_text(Move move);

// Sets the board tables up (engine_init) the first time it is called in this process, for tests
// that read positions of their own beside an engine they drive over the pipes.
void board_tables_ready();

// The number of legal moves in the position; sets the board tables up when they are not.
int legal_move_count(const std::string& fen);

// Whether text is the UCI text of a legal move in the position; the board tables must be set up.
bool is_legal_move(const std::string& fen, const std::string& text);

// Calls check with pos set to every perft.epd position, each of its children, and every position of
// 24 seeded random games of 160 plies (promoted pieces, open kings, long series of checks).
void for_each_board_sample(Position& pos, const std::function<void()>& check);

// Every field, lists and their order included; the history only below history_len.
bool same_position(const Position& a, const Position& b);

// The programs the tests drive. By default those of the build the tests belong to; when the
// environment variable VARNEL_TEST_TARGET names another build's test-target.txt, that build's
// programs, started through its launcher (a Windows build's run under Wine).
struct TestTarget {
    std::string engine;             // the engine program
    std::string tool;               // varnel-tool
    std::string launcher;           // program that starts them, "" to start them directly
    std::string fake_egbb_full;     // directories of the stand-in bitbase libraries, ending in '/'
    std::string fake_egbb_partial;
    std::string library_name;       // the bitbase library's file name on that target
    bool crlf = false;              // its programs end their lines with CR LF (text mode)
    int extra_threads = 0;          // threads its engine may run beside the search threads
    std::string egbb_test_dir;      // its endgame table library with the tables the tests read
    int hash_max_mb = 0;            // the largest "Hash" of its engine: 65536 on 64 bits, 1024 on 32
};
const TestTarget& test_target();

// Threads of the calling process, the caller included; -1 when they cannot be counted.
int own_thread_count();

// Size in bytes of the calling thread's stack (reserved, not only committed).
std::size_t own_stack_bytes();

// A fresh empty directory in the system's temporary directory, its name starting with prefix;
// the path is returned without a trailing '/'.
std::string make_temp_dir(const std::string& prefix);

// Standard input (descriptor 0 and the system's standard-input handle) replaced by the read end
// of a fresh pipe for the object's lifetime.
class StdinPipe {
public:
    StdinPipe();
    ~StdinPipe();
    StdinPipe(const StdinPipe&) = delete;
    StdinPipe& operator=(const StdinPipe&) = delete;

    void write_text(const std::string& text);  // into the pipe
    void close_writer();                       // the end of input
    int read_stdin(char* buffer, int size);    // one read of descriptor 0 past the C library

private:
    int saved_ = -1;
    int writer_ = -1;
};

// Standard output (descriptor 1) sent into a pipe until finish, which returns what was written,
// with CR LF read as LF where the C library writes text-mode lines.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string finish();  // restores standard output; everything written meanwhile

private:
    int saved_ = -1;
    int reader_ = -1;
};

struct ProcessResult {
    int status = -1;         // exit status, or -1 when killed by a signal or timed out
    std::string out;         // everything written to standard output
    std::string err;         // everything written to standard error
};

// Starts the program with pipes for its three standard streams (the ends this process keeps:
// in_fd writes its input, out_fd and err_fd read its output); returns its process id. A write
// to a program that has ended fails instead of raising SIGPIPE.
int spawn_process(const std::string& program, const std::vector<std::string>& args, int& in_fd, int& out_fd,
                  int& err_fd);

// Runs a program to its end with the given standard input; kills it after the deadline.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input = "", int timeout_ms = 60000);

// Runs the target's varnel-tool with the arguments.
ProcessResult run_tool(const std::vector<std::string>& args, int timeout_ms = 120000);

// Runs the target's engine to its end with the given standard input.
ProcessResult run_engine(const std::string& input, int timeout_ms = 60000);

// The real engine as a GUI sees it: lines in, lines out, with deadlines everywhere. Built where
// the tests run natively (POSIX); a Windows build's engine is driven from there through Wine.
class EngineProcess {
public:
    // The target's engine (through its launcher) by default; else that program, started directly.
    explicit EngineProcess(const std::string& program = "");
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& line);        // writes line + "\n"
    void send_raw(const std::string& bytes);   // writes exactly these bytes
    void close_input();                        // end of standard input

    // Waits until a line for which match is true arrives; returns it, or "" on timeout.
    // Every line read (matched or not) is kept in lines().
    std::string wait_for(const std::function<bool(const std::string&)>& match, int timeout_ms);
    std::string wait_for_prefix(const std::string& prefix, int timeout_ms);
    std::string wait_for_exact(const std::string& line, int timeout_ms);

    // Collects lines until nothing arrives for quiet_ms (or total_ms passes).
    std::vector<std::string> read_quiet(int quiet_ms, int total_ms = 10000);

    // Waits for the process to end; returns its exit status, or -1 on timeout or signal.
    int wait_exit(int timeout_ms);
    bool running();
    std::string stderr_text();  // what it wrote to standard error so far

    int pid() const { return pid_; }
    const std::vector<std::string>& lines() const { return lines_; }
    double elapsed_ms_since(std::chrono::steady_clock::time_point t) const;

private:
    bool read_more(int timeout_ms);  // false on timeout or end of output
    void drain_stderr();

    int pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string pending_;
    std::string err_;
    std::vector<std::string> lines_;
    size_t next_ = 0;  // first line not yet handed to a wait_for
};
