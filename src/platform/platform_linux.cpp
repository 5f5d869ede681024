// platform/platform_linux.cpp: platform services for Linux.
// Standard input is unbuffered (start-up sets it), so select on descriptor 0 sees every waiting byte.
#include "platform/platform.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/time.h>

namespace {
constexpr int SendBufferSize = 4096;
constexpr std::size_t LargePageBytes = std::size_t{2} << 20;  // x86 transparent huge pages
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
    // One write per line, so lines from several threads never interleave.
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

void* my_large_malloc(std::size_t size) {
    if (size >= LargePageBytes) {
        // Whole aligned large pages, so that every page of the table can be a large one.
        const std::size_t rounded = (size + LargePageBytes - 1) / LargePageBytes * LargePageBytes;
        void* memory = std::aligned_alloc(LargePageBytes, rounded);
        if (memory != nullptr) {
            // A kernel without transparent huge pages refuses; ordinary pages then serve.
            (void)madvise(memory, rounded, MADV_HUGEPAGE);
            return memory;
        }
    }
    return std::malloc(size);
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
    // A GUI that sends CRLF must be understood as on Windows: drop the one CR before the LF.
    if (end > buffer && end[-1] == '\r') end[-1] = '\0';
    return true;
}

bool input_available() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(0, &readable);
    struct timeval no_wait = {0, 0};
    const int result = select(1, &readable, nullptr, nullptr, &no_wait);
    if (result == -1) {
        if (errno == EINTR) return false;
        fatal_error("input_available(): select(): %s\n", std::strerror(errno));
    }
    return result > 0;
}

double now_real() {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) == -1) fatal_error("now_real(): gettimeofday(): %s\n", std::strerror(errno));
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1.0e-6;
}

double now_cpu() {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == -1) fatal_error("now_cpu(): getrusage(): %s\n", std::strerror(errno));
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1.0e-6;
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
    // RAND_MAX + 1 is 2147483648 with the GNU C library.
    const double scale = static_cast<double>(RAND_MAX) + 1.0;
    return static_cast<int>(std::floor(static_cast<double>(std::rand()) / scale * static_cast<double>(n)));
}

void* library_open(const char* path) {
    return dlopen(path, RTLD_LAZY);
}

void* library_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

void library_close(void* library) {
    if (library != nullptr) dlclose(library);
}

namespace {
struct ThreadStart {
    void (*body)(int);
    int argument;
};

void* thread_trampoline(void* data) {
    const ThreadStart start = *static_cast<ThreadStart*>(data);
    delete static_cast<ThreadStart*>(data);
    start.body(start.argument);
    return nullptr;
}
}  // namespace

ThreadHandle thread_start(void (*body)(int), int argument, std::size_t stack_bytes) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) error = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (error != 0) fatal_error("thread_start(): pthread_attr_setstacksize(): %s\n", std::strerror(error));
    ThreadStart* start = new ThreadStart{body, argument};
    pthread_t thread;
    error = pthread_create(&thread, &attributes, thread_trampoline, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) fatal_error("thread_start(): pthread_create(): %s\n", std::strerror(error));
    return static_cast<ThreadHandle>(thread);
}

void thread_join(ThreadHandle thread) {
    const int error = pthread_join(static_cast<pthread_t>(thread), nullptr);
    if (error != 0) fatal_error("thread_join(): pthread_join(): %s\n", std::strerror(error));
}
