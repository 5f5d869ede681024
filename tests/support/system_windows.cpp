// tests/support/system_windows.cpp: child processes over pipes, with deadlines, and pipes on the
// standard streams, for tests that run on Windows (the Windows build's tests, run under Wine).
// The engine itself is driven over the pipe from the native build (EngineProcess is POSIX only).
#include "support.h"

#include <cstdio>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "gtest/gtest.h"

namespace {

// One argument as the C library of the child splits its command line again.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string text = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote (or the closing quote) are doubled; elsewhere they stay.
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, '\\');
    return text + "\"";
}

std::string read_to_end(HANDLE pipe) {
    std::string text;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
}

// A Windows program writes text-mode lines (CR LF); read as the C library's text mode reads them.
void drop_carriage_returns(std::string& text) {
    if (!test_target().crlf) return;
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        text[kept++] = text[i];
    }
    text.resize(kept);
}

// An anonymous pipe whose end for the child is inheritable and whose end for the parent is not.
void child_pipe(HANDLE& parent_end, HANDLE& child_end, bool child_reads) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    parent_end = child_reads ? write_end : read_end;
    child_end = child_reads ? read_end : write_end;
    SetHandleInformation(parent_end, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                          int timeout_ms) {
    std::string command_line = quoted(program);
    for (const std::string& a : args) {
        command_line += ' ';
        command_line += quoted(a);
    }

    HANDLE in_parent, in_child, out_parent, out_child, err_parent, err_child;
    child_pipe(in_parent, in_child, true);
    child_pipe(out_parent, out_child, false);
    child_pipe(err_parent, err_child, false);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_child;
    startup.hStdOutput = out_child;
    startup.hStdError = err_child;
    PROCESS_INFORMATION process = {};
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back('\0');
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(in_child);
    CloseHandle(out_child);
    CloseHandle(err_child);
    if (!started) {
        CloseHandle(in_parent);
        CloseHandle(out_parent);
        CloseHandle(err_parent);
        throw std::runtime_error("cannot start " + program);
    }

    ProcessResult result;
    // Both outputs are read while the input is written, so that no pipe fills up and stalls.
    std::thread out_reader([&] { result.out = read_to_end(out_parent); });
    std::thread err_reader([&] { result.err = read_to_end(err_parent); });
    DWORD written = 0;
    if (!input.empty()) WriteFile(in_parent, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(in_parent);

    const bool ended = WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    out_reader.join();
    err_reader.join();
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.status = ended ? static_cast<int>(code) : -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(out_parent);
    CloseHandle(err_parent);
    drop_carriage_returns(result.out);
    drop_carriage_returns(result.err);
    return result;
}

ProcessResult run_tool(const std::vector<std::string>& args, int timeout_ms) {
    return run_process(test_target().tool, args, "", timeout_ms);
}

ProcessResult run_engine(const std::string& input, int timeout_ms) {
    return run_process(test_target().engine, {}, input, timeout_ms);
}

int own_thread_count() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

std::size_t own_stack_bytes() {
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return static_cast<std::size_t>(high - low);
}

StdinPipe::StdinPipe() {
    saved_ = _dup(0);
    int fds[2];
    // Text mode, as the engine's standard input has. Moving the pipe onto descriptor 0 also makes
    // it the process's standard-input handle.
    EXPECT_EQ(_pipe(fds, 65536, _O_TEXT), 0);
    _dup2(fds[0], 0);
    _close(fds[0]);
    writer_ = fds[1];
}

StdinPipe::~StdinPipe() {
    close_writer();
    _dup2(saved_, 0);
    _close(saved_);
}

void StdinPipe::write_text(const std::string& text) {
    EXPECT_EQ(_write(writer_, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
}

void StdinPipe::close_writer() {
    if (writer_ >= 0) _close(writer_);
    writer_ = -1;
}

int StdinPipe::read_stdin(char* buffer, int size) {
    return _read(0, buffer, static_cast<unsigned>(size));
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    saved_ = _dup(1);
    int fds[2];
    // Large enough for everything a test writes, since nothing reads before finish. The writing
    // end is in text mode, as the engine's standard output; the reading end sees the bytes as sent.
    EXPECT_EQ(_pipe(fds, 1 << 20, _O_TEXT), 0);
    _setmode(fds[0], _O_BINARY);
    _dup2(fds[1], 1);
    _close(fds[1]);
    reader_ = fds[0];
}

StdoutCapture::~StdoutCapture() {
    if (reader_ >= 0) finish();
}

std::string StdoutCapture::finish() {
    std::fflush(stdout);
    _dup2(saved_, 1);
    _close(saved_);
    std::string out;
    char buffer[8192];
    int n;
    while ((n = _read(reader_, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    _close(reader_);
    reader_ = -1;
    drop_carriage_returns(out);
    return out;
}
