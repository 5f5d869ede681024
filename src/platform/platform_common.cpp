// platform/platform_common.cpp: the platform services whose bodies are the same on every build.
// Only the C and C++ standard libraries are used here; the per-system bodies live beside it.
#include "platform/platform.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int SendBufferSize = 4096;
}

void send_line(const char* format, ...) {
    char buffer[SendBufferSize + 1];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, SendBufferSize, format, args);
    va_end(args);
    if (length < 0) length = 0;
    if (length > SendBufferSize - 1) length = SendBufferSize - 1;
    buffer[length] = '\n';
    // One write per line, so lines from several threads never interleave (the stream's own lock
    // holds for the whole call, also where the C library splits a text-mode write).
    std::fwrite(buffer, 1, static_cast<std::size_t>(length) + 1, stdout);
    std::fflush(stdout);
}

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    std::_Exit(1);
}

void* my_malloc(std::size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) fatal_error("my_malloc(): malloc(): %s\n", std::strerror(errno));
    return memory;
}

bool my_file_read_line(std::FILE* file, char* buffer, int size, bool* line_ended) {
    // fgets puts its string end in the last byte only when it filled the buffer; the length of
    // the text cannot tell, since the line may hold NUL bytes.
    buffer[size - 1] = 1;
    if (std::fgets(buffer, size, file) == nullptr) {
        if (std::feof(file)) return false;
        fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
    }
    if (line_ended != nullptr) {
        *line_ended = buffer[size - 1] != '\0' || buffer[size - 2] == '\n' || std::feof(file);
    }
    char* end = std::strchr(buffer, '\n');
    if (end != nullptr) *end = '\0';
    else end = buffer + std::strlen(buffer);
    // A GUI that sends CRLF must be understood on every build: drop the one CR before the LF.
    if (end > buffer && end[-1] == '\r') end[-1] = '\0';
    return true;
}

void timer_reset(SearchTimer& timer) {
    timer.start_real = 0.0;
    timer.start_cpu = 0.0;
    timer.elapsed_real = 0.0;
    timer.elapsed_cpu = 0.0;
    timer.running = false;
}

void timer_start(SearchTimer& timer) {
    timer.running = true;
    timer.start_real = now_real();
    timer.start_cpu = now_cpu();
}

double timer_elapsed_real(const SearchTimer& timer) {
    double elapsed = timer.elapsed_real;
    if (timer.running) elapsed += now_real() - timer.start_real;
    return elapsed;
}

double timer_elapsed_cpu(const SearchTimer& timer) {
    double elapsed = timer.elapsed_cpu;
    if (timer.running) elapsed += now_cpu() - timer.start_cpu;
    return elapsed;
}

double timer_cpu_usage(const SearchTimer& timer) {
    double real = timer_elapsed_real(timer);
    double cpu = timer_elapsed_cpu(timer);
    if (real < 0.0) real = 0.0;
    if (cpu < 0.0) cpu = 0.0;
    if (real <= 0.0 || cpu <= 0.0) return 0.0;
    const double usage = cpu / real;
    return usage > 1.0 ? 1.0 : usage;
}

int random_below(int n) {
    // RAND_MAX + 1 is the generator's own range: 2147483648 with the GNU C library, 32768 with
    // the Windows C library.
    const double scale = static_cast<double>(RAND_MAX) + 1.0;
    return static_cast<int>(std::floor(static_cast<double>(std::rand()) / scale * static_cast<double>(n)));
}
