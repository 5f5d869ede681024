// tests/support/support.h: what every test shares: data paths and a child process driven over pipes.
#pragma once

#include <chrono>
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

// Calls check with pos set to every perft.epd position, each of its children, and every position of
// 24 seeded random games of 160 plies (promoted pieces, open kings, long series of checks).
void for_each_board_sample(Position& pos, const std::function<void()>& check);

// Every field, lists and their order included; the history only below history_len.
bool same_position(const Position& a, const Position& b);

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

// Runs build/varnel-tool with the arguments.
ProcessResult run_tool(const std::vector<std::string>& args, int timeout_ms = 120000);

// The real engine as a GUI sees it: lines in, lines out, with deadlines everywhere.
class EngineProcess {
public:
    explicit EngineProcess(const std::string& program = VARNEL_BIN);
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
