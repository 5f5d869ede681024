// tests/support/support.cpp: child processes over pipes, with deadlines, for the protocol tests.
#include "support.h"

#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "gtest/gtest.h"

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the child has gone; the test's next wait reports it
        }
        done += static_cast<size_t>(n);
    }
}

int decode_status(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

int spawn_process(const std::string& program, const std::vector<std::string>& args, int& in_fd, int& out_fd, int& err_fd) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    in_fd = in_pipe[1];
    out_fd = out_pipe[0];
    err_fd = err_pipe[0];
    signal(SIGPIPE, SIG_IGN);
    return pid;
}

std::string test_data_path(const std::string& name) {
    return std::string(VARNEL_TEST_DATA) + "/" + name;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> perft_fens() {
    std::vector<std::string> fens;
    for (const std::string& line : read_lines(test_data_path("perft.epd"))) {
        if (line.empty() || line[0] == '#') continue;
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
        const size_t space = line.find(' ');
        if (space != std::string::npos) fens.push_back(line.substr(space + 1));
    }
    return fens;
}

std::string move_text(Move move) {
    char text[8];
    move_to_uci(move, text, sizeof text);
    return text;
}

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
            board_unmake_move(pos, list.moves[i], undo);
        }
    }
    // The generator is fixed, so every run sees the same games.
    constexpr int RandomGames = 24;
    constexpr int RandomGamePlies = 160;
    uint32_t seed = 12345;
    for (int game = 0; game < RandomGames; ++game) {
        board_from_fen(pos, StartFen);
        for (int ply = 0; ply < RandomGamePlies; ++ply) {
            MoveList list;
            movegen_legal(list, pos);
            if (list.count == 0) break;
            seed = seed * 1664525u + 1013904223u;
            const Move move = list.moves[(seed >> 8) % static_cast<uint32_t>(list.count)];
            UndoRecord undo;
            board_make_move(pos, move, undo);
            SCOPED_TRACE("random game " + std::to_string(game) + " ply " + std::to_string(ply));
            check();
        }
    }
}

bool same_position(const Position& a, const Position& b) {
    if (std::memcmp(&a, &b, offsetof(Position, history)) != 0) return false;
    return std::memcmp(a.history, b.history, sizeof(PositionKey) * static_cast<size_t>(a.history_len)) == 0;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                          int timeout_ms) {
    int in_fd, out_fd, err_fd;
    const int pid = spawn_process(program, args, in_fd, out_fd, err_fd);
    write_all(in_fd, input);
    close(in_fd);
    ProcessResult result;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    bool out_open = true, err_open = true;
    while ((out_open || err_open) && ms_left(deadline) > 0) {
        struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        if (poll(fds, 2, ms_left(deadline)) <= 0) continue;
        char buffer[65536];
        if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(out_fd, buffer, sizeof buffer);
            if (n <= 0) out_open = false; else result.out.append(buffer, static_cast<size_t>(n));
        }
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(err_fd, buffer, sizeof buffer);
            if (n <= 0) err_open = false; else result.err.append(buffer, static_cast<size_t>(n));
        }
    }
    close(out_fd);
    close(err_fd);
    int raw = 0;
    if (out_open || err_open) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
        result.status = -1;
        return result;
    }
    waitpid(pid, &raw, 0);
    result.status = decode_status(raw);
    return result;
}

ProcessResult run_tool(const std::vector<std::string>& args, int timeout_ms) {
    return run_process(VARNEL_TOOL, args, "", timeout_ms);
}

EngineProcess::EngineProcess(const std::string& program) {
    pid_ = spawn_process(program, {}, in_fd_, out_fd_, err_fd_);
    fcntl(err_fd_, F_SETFL, fcntl(err_fd_, F_GETFL) | O_NONBLOCK);
}

EngineProcess::~EngineProcess() {
    if (in_fd_ >= 0) close(in_fd_);
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int raw = 0;
        waitpid(pid_, &raw, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

void EngineProcess::send(const std::string& line) { send_raw(line + "\n"); }

void EngineProcess::send_raw(const std::string& bytes) {
    if (in_fd_ >= 0) write_all(in_fd_, bytes);
}

void EngineProcess::close_input() {
    if (in_fd_ >= 0) close(in_fd_);
    in_fd_ = -1;
}

bool EngineProcess::read_more(int timeout_ms) {
    if (out_fd_ < 0) return false;
    struct pollfd fd = {out_fd_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(out_fd_, buffer, sizeof buffer);
    if (n <= 0) {
        close(out_fd_);
        out_fd_ = -1;
        return false;
    }
    pending_.append(buffer, static_cast<size_t>(n));
    size_t start = 0, end;
    while ((end = pending_.find('\n', start)) != std::string::npos) {
        lines_.push_back(pending_.substr(start, end - start));
        start = end + 1;
    }
    pending_.erase(0, start);
    return true;
}

std::string EngineProcess::wait_for(const std::function<bool(const std::string&)>& match, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        while (next_ < lines_.size()) {
            const std::string& line = lines_[next_++];
            if (match(line)) return line;
        }
        if (ms_left(deadline) == 0) return "";
        if (!read_more(ms_left(deadline)) && out_fd_ < 0) return "";
    }
}

std::string EngineProcess::wait_for_prefix(const std::string& prefix, int timeout_ms) {
    return wait_for([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, timeout_ms);
}

std::string EngineProcess::wait_for_exact(const std::string& line, int timeout_ms) {
    return wait_for([&](const std::string& l) { return l == line; }, timeout_ms);
}

std::vector<std::string> EngineProcess::read_quiet(int quiet_ms, int total_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(total_ms);
    while (ms_left(deadline) > 0 && read_more(std::min(quiet_ms, ms_left(deadline)))) {
    }
    std::vector<std::string> fresh(lines_.begin() + static_cast<long>(next_), lines_.end());
    next_ = lines_.size();
    return fresh;
}

int EngineProcess::wait_exit(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!exited_) {
        int raw = 0;
        const pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            status_ = decode_status(raw);
            break;
        }
        if (ms_left(deadline) == 0) return -1;
        drain_stderr();
        usleep(2000);
    }
    while (read_more(50)) {
    }
    drain_stderr();
    return status_;
}

bool EngineProcess::running() {
    if (exited_) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        exited_ = true;
        status_ = decode_status(raw);
    }
    return !exited_;
}

void EngineProcess::drain_stderr() {
    if (err_fd_ < 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(err_fd_, buffer, sizeof buffer)) > 0) err_.append(buffer, static_cast<size_t>(n));
}

std::string EngineProcess::stderr_text() {
    drain_stderr();
    return err_;
}

double EngineProcess::elapsed_ms_since(std::chrono::steady_clock::time_point t) const {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}
