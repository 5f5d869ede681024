// tests/support/system_posix.cpp: child processes over pipes, with deadlines, and a pipe on standard
// input, for tests that run on a POSIX system.
#include "support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gtest/gtest.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs child programs over pipes and redirects this process's own standard streams. Everything
// starts in spawn_process: run_process feeds a child its input and collects both outputs to the
// end, while EngineProcess keeps the pipes open for a dialogue. There read_more moves bytes into
// pending_ and whole lines into lines_, and next_ marks how far the waiting methods have handed
// them out. Once a child has been reaped, exited_ and status_ hold the result, because waitpid can
// deliver it only once.
constexpr int StartDeadlineMs = 30000;  // for a started engine's first line

// Never negative, because poll takes a negative timeout as "wait for ever".
int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may accept only part of the bytes, so each round goes on from what has been
        // written.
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

// The target's program with its arguments, behind the target's launcher when it has one.
void with_launcher(const std::string& program, std::vector<std::string>& args, std::string& started) {
    const std::string& launcher = test_target().launcher;
    if (launcher.empty()) {
        started = program;
        return;
    }
    // The launcher receives the program as its first argument: {"bench", "2"} becomes {program,
    // "bench", "2"}.
    args.insert(args.begin(), program);
    started = launcher;
}

// A target that writes text-mode lines (CR LF) is read as a GUI on that system reads it.
void drop_carriage_returns(std::string& text) {
    if (!test_target().crlf) return;
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before LF goes, so "a\r\n" becomes "a\n" and a lone CR stays. The
        // text is compacted in place, which works because kept never passes i.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        text[kept++] = text[i];
    }
    text.resize(kept);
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
        // The child must also drop its copy of in_pipe[1]; while it held a write end of its own
        // input, it would never see the end of that input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process, which would otherwise run or be written twice. The caller sees
        // exit status 127.
        _exit(127);
    }
    // The parent gives up the child's ends. If it kept the write ends of the output pipes, its
    // reads would never reach end of file after the child had ended.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    in_fd = in_pipe[1];
    out_fd = out_pipe[0];
    err_fd = err_pipe[0];
    // Applies to the whole test process and stays in force; a write to a closed pipe then returns
    // an error, which write_all takes as the end of the child.
    signal(SIGPIPE, SIG_IGN);
    return pid;
}


ProcessResult run_process(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                          int timeout_ms) {
    int in_fd, out_fd, err_fd;
    const int pid = spawn_process(program, args, in_fd, out_fd, err_fd);
    write_all(in_fd, input);
    // Gives the child end of file, which a program reading its input to the end waits for.
    close(in_fd);
    ProcessResult result;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    bool out_open = true, err_open = true;
    while ((out_open || err_open) && ms_left(deadline) > 0) {
        // Both outputs are watched together, since a child blocked on a full error pipe would
        // never finish its standard output.
        struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        // A timeout or an interrupted poll only leads back to the loop condition, which checks the
        // deadline.
        if (poll(fds, 2, ms_left(deadline)) <= 0) continue;
        char buffer[65536];
        // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and marks the
        // stream as ended.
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
    // A stream still open here means that the deadline passed. The output collected so far is
    // returned with status -1, and waitpid reaps the killed child so that no zombie remains.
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

namespace {
ProcessResult run_target_program(const std::string& program, std::vector<std::string> args, const std::string& input,
                                 int timeout_ms) {
    std::string started;
    with_launcher(program, args, started);
    ProcessResult result = run_process(started, args, input, timeout_ms);
    drop_carriage_returns(result.out);
    drop_carriage_returns(result.err);
    return result;
}
}  // namespace

ProcessResult run_tool(const std::vector<std::string>& args, int timeout_ms) {
    return run_target_program(test_target().tool, args, "", timeout_ms);
}

ProcessResult run_engine(const std::string& input, int timeout_ms) {
    return run_target_program(test_target().engine, {}, input, timeout_ms);
}

int own_thread_count() {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        // The kernel lists one numbered entry per thread here; the test leaves out "." and "..".
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

std::size_t own_stack_bytes() {
    pthread_attr_t attributes;
    // Gives 0 when the attributes cannot be read, so a caller can tell failure from a real size.
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

EngineProcess::EngineProcess(const std::string& program) {
    std::vector<std::string> args;
    std::string started;
    // The target's engine through its launcher; a program of the caller's own is started as it is.
    if (program.empty()) {
        with_launcher(test_target().engine, args, started);
    } else {
        started = program;
    }
    pid_ = spawn_process(started, args, in_fd_, out_fd_, err_fd_);
    // Lets drain_stderr read until nothing is left and return at once; on a blocking descriptor it
    // would hang while the engine runs and stays silent.
    fcntl(err_fd_, F_SETFL, fcntl(err_fd_, F_GETFL) | O_NONBLOCK);
    // Returns once the program has started to talk (its first line is kept for the test), so that
    // a slow start (a launcher, a sanitizer build) is not taken for a quiet engine.
    const auto deadline = Clock::now() + std::chrono::milliseconds(StartDeadlineMs);
    // A true result from read_more may mean only part of a line, hence the test of lines_. Because
    // next_ is still 0, the first wait_for sees this line too.
    while (lines_.empty() && ms_left(deadline) > 0 && read_more(ms_left(deadline))) {
    }
}

EngineProcess::~EngineProcess() {
    if (in_fd_ >= 0) close(in_fd_);
    // Once exited_ is set the process id has been reaped and the system may give it to another
    // process, so it must not be signalled.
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
    // With -1 a later send does nothing and the destructor does not close the descriptor a second
    // time.
    in_fd_ = -1;
}

// Waits for one chunk and splits it at LF. With "info a\nbest" the line "info a" is stored and
// "best" stays in pending_ until its LF arrives. True means that bytes came, not that a line is
// complete.
bool EngineProcess::read_more(int timeout_ms) {
    if (out_fd_ < 0) return false;
    struct pollfd fd = {out_fd_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(out_fd_, buffer, sizeof buffer);
    if (n <= 0) {
        close(out_fd_);
        // Marks the end of output, which lets wait_for tell it from a mere timeout; both return
        // false.
        out_fd_ = -1;
        return false;
    }
    pending_.append(buffer, static_cast<size_t>(n));
    size_t start = 0, end;
    while ((end = pending_.find('\n', start)) != std::string::npos) {
        std::string line = pending_.substr(start, end - start);
        if (test_target().crlf && !line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
        start = end + 1;
    }
    pending_.erase(0, start);
    return true;
}

// Lines already read are tried before the deadline is tested, so even a timeout of 0 finds a line
// that is waiting. Lines passed over on the way are used up for later waits, though they remain in
// lines_.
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
    // The quiet time starts anew with each chunk, while the total deadline stays fixed.
    while (ms_left(deadline) > 0 && read_more(std::min(quiet_ms, ms_left(deadline)))) {
    }
    // Starts at next_, so lines that came in earlier but were not handed out are included.
    std::vector<std::string> fresh(lines_.begin() + static_cast<long>(next_), lines_.end());
    next_ = lines_.size();
    return fresh;
}

int EngineProcess::wait_exit(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!exited_) {
        int raw = 0;
        // WNOHANG returns 0 while the child runs. The deadline is tested afterwards, so a timeout
        // of 0 still checks once.
        const pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            status_ = decode_status(raw);
            break;
        }
        if (ms_left(deadline) == 0) return -1;
        // Keeps the error pipe from filling up, which would block the child in a write and stop it
        // from exiting.
        drain_stderr();
        usleep(2000);
    }
    // The child's last output may still be in the pipe after it has ended; this collects it into
    // lines_ until end of file or 50 ms of silence.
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
        // This waitpid reaps the child, so its status is stored here for a later wait_exit.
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
    // Works on a copy, so err_ keeps the raw bytes and a CR LF pair split between two reads is
    // still recognised on a later call.
    std::string text = err_;
    drop_carriage_returns(text);
    return text;
}

double EngineProcess::elapsed_ms_since(std::chrono::steady_clock::time_point t) const {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

StdinPipe::StdinPipe() {
    saved_ = dup(0);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    dup2(fds[0], 0);
    // Descriptor 0 is now the only read end held here, so restoring standard input in the
    // destructor also closes the pipe.
    close(fds[0]);
    writer_ = fds[1];
}

StdinPipe::~StdinPipe() {
    close_writer();
    dup2(saved_, 0);
    close(saved_);
}

void StdinPipe::write_text(const std::string& text) {
    // Expects the whole text to be taken in one write; a short or failed write is a test failure.
    EXPECT_EQ(write(writer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void StdinPipe::close_writer() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
}

int StdinPipe::read_stdin(char* buffer, int size) {
    return static_cast<int>(read(0, buffer, static_cast<size_t>(size)));
}

StdoutCapture::StdoutCapture() {
    // Text buffered before the capture must reach the old standard output, or it would be flushed
    // into the pipe and counted as captured.
    std::fflush(stdout);
    saved_ = dup(1);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    dup2(fds[1], 1);
    // Leaves descriptor 1 as the only write end held here, which finish depends on to reach end of
    // file.
    close(fds[1]);
    reader_ = fds[0];
}

StdoutCapture::~StdoutCapture() {
    // Restores standard output when the test left without calling finish; reader_ is -1 after a
    // normal finish.
    if (reader_ >= 0) finish();
}

std::string StdoutCapture::finish() {
    // The flush has to come while descriptor 1 is still the pipe. The dup2 after it closes that
    // write end, and without this the read loop below would wait for ever.
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::string out;
    char buffer[8192];
    ssize_t n;
    while ((n = read(reader_, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(reader_);
    reader_ = -1;
    drop_carriage_returns(out);
    return out;
}
