// tools/match/process_posix.cpp: engine programs over pipes on a POSIX system.
#include "process.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sched.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a program as a child with its standard input and output on two pipes and exchanges whole
// lines with it. The constructor splits the command, forks and keeps the parent's two pipe ends;
// send writes to one, and read_line gathers bytes from the other in pending_ until a line is
// complete. finish asks the program to end and reaps it, and the destructor kills and reaps a
// child that is still held. A pid or descriptor of -1 means nothing is held.
double monotonic_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

namespace {

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

UciProcess::UciProcess(const std::string& command, int core) {
    const std::vector<std::string> words = split_words(command);
    if (words.empty()) return;
    std::vector<char*> argv;
    // These pointers lead into the strings of words, so words must stay alive and unchanged until
    // execvp.
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    int to_child[2], from_child[2];
    if (pipe(to_child) != 0) return;
    if (pipe(from_child) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return;
    }
    // A write to an engine that has ended must fail, not end the runner.
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    if (pid == 0) {
        if (core >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(core, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, 2);
        // This also closes the child's copies of the pipe ends. With its own copy of to_child[1]
        // open, the program would never see the end of its input.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        execvp(argv[0], argv.data());
        // A failed exec happens after the fork, so running() is still true in the parent; the
        // failure shows there as the end of the output.
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    if (pid < 0) {
        close(to_child[1]);
        close(from_child[0]);
        return;
    }
    // Other games start programs on other threads: these ends must not leak into them.
    fcntl(to_child[1], F_SETFD, FD_CLOEXEC);
    fcntl(from_child[0], F_SETFD, FD_CLOEXEC);
    pid_ = pid;
    in_fd_ = to_child[1];
    out_fd_ = from_child[0];
}

UciProcess::~UciProcess() {
    if (in_fd_ >= 0) close(in_fd_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
}

bool UciProcess::send(const std::string& line) {
    if (in_fd_ < 0) return false;
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(in_fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool UciProcess::read_line(double deadline, std::string& line) {
    for (;;) {
        // Lines already received are handed out before the deadline is tested, and one read may
        // have brought several.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending_.erase(0, end + 1);
            return true;
        }
        if (out_fd_ < 0) return false;
        const double left = deadline - monotonic_seconds();
        if (left <= 0.0) return false;
        pollfd fd = {out_fd_, POLLIN, 0};
        // Rounded up: with 0.4 ms left the wait is 1 ms, where 0 would make the loop spin.
        const int ready = poll(&fd, 1, static_cast<int>(left * 1000.0) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the deadline is tested above
        char buffer[65536];
        const ssize_t n = read(out_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(out_fd_);
            out_fd_ = -1;
            continue;  // a last line without its LF is dropped
        }
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

void UciProcess::finish(double grace_s) {
    if (pid_ <= 0) return;
    send("quit");
    if (in_fd_ >= 0) {
        // End of input also tells a program that does not know "quit" to stop.
        close(in_fd_);
        in_fd_ = -1;
    }
    const double deadline = monotonic_seconds() + grace_s;
    int status = 0;
    while (monotonic_seconds() < deadline) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The pid is reaped and may be reused, so the destructor must not signal it.
            pid_ = -1;
            return;
        }
        usleep(5000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}
