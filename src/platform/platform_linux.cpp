// platform/platform_linux.cpp: the platform services whose bodies are Linux's own.
// Standard input is unbuffered (input_open sets it), so select on descriptor 0 sees every waiting byte.
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Carries out the platform interface with Linux and POSIX calls: large allocations, input polling,
// clocks, files, shared libraries and threads. A library's path goes through library_open, which
// has the whole file read and its headers checked before dlopen sees it. Both ways of starting a
// thread meet in create_thread and differ in what they do with its error code. Some failures come
// back to the caller as null, false or a fallback value; others end the process through
// fatal_error.
const char BitbaseLibraryName[] = "egbbso.so";

namespace {
constexpr std::size_t LargePageBytes = std::size_t{2} << 20;  // x86 transparent huge pages
}

void* my_large_malloc(std::size_t size) {
    if (size >= LargePageBytes) {
        // Whole aligned large pages, so that every page of the table can be a large one.
        const std::size_t rounded = (size + LargePageBytes - 1) / LargePageBytes * LargePageBytes;
        // The rounding gives aligned_alloc a multiple of the alignment: a request of 3 MiB becomes
        // 4 MiB.
        void* memory = std::aligned_alloc(LargePageBytes, rounded);
        if (memory != nullptr) {
            // A kernel without transparent huge pages refuses; ordinary pages then serve.
            (void)madvise(memory, rounded, MADV_HUGEPAGE);
            return memory;
        }
    }
    // Serves requests below 2 MiB and those for which no aligned block was found; free() releases
    // either kind.
    return std::malloc(size);
}

void input_open() { std::setvbuf(stdin, nullptr, _IONBF, 0); }

bool input_available() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(0, &readable);
    // A zero timeout makes select a poll that returns at once.
    struct timeval no_wait = {0, 0};
    const int result = select(1, &readable, nullptr, nullptr, &no_wait);
    if (result == -1) {
        // A signal cut the call short, which says nothing about the input; the next poll asks
        // again.
        if (errno == EINTR) return false;
        fatal_error("input_available(): select(): %s\n", std::strerror(errno));
    }
    return result > 0;
}

double now_real() {
    // Monotonic: a change of the system time during a search must not move its clock.
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) == -1) fatal_error("now_real(): clock_gettime(): %s\n", std::strerror(errno));
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1.0e-9;
}

double now_cpu() {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == -1) fatal_error("now_cpu(): getrusage(): %s\n", std::strerror(errno));
    // RUSAGE_SELF adds up all threads of the process, so two busy threads gain about 2 s in each
    // real second; timer_cpu_usage caps the ratio at 1.
    return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1.0e-6;
}

std::FILE* file_open_regular(const char* path) {
    // Without waiting: opening a named pipe for reading would block until a writer comes.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor == -1) return nullptr;
    struct stat info;
    const int flags = fcntl(descriptor, F_GETFL);
    // The tests look at the open descriptor, not the path, so the file tested is the file
    // returned. O_NONBLOCK served only the open and is cleared here, with the other flags kept.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || flags == -1 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    // fdopen takes over the descriptor only when it succeeds; from then on fclose closes both.
    if (file == nullptr) close(descriptor);
    return file;
}

bool path_is_relative(const char* path) { return path[0] != '/'; }

bool program_directory(char* buffer, std::size_t size) {
    if (size < 2) return false;
    const ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
    // readlink cuts a long path without an error and adds no NUL, so a result that fills its room
    // counts as cut: with size 16, at most 14 bytes pass.
    if (length <= 0 || static_cast<std::size_t>(length) >= size - 1) return false;
    buffer[length] = '\0';
    char* slash = std::strrchr(buffer, '/');
    if (slash == nullptr) return false;
    // Keeps the slash: "/opt/app/engine" becomes "/opt/app/".
    slash[1] = '\0';
    return true;
}

bool library_image_complete(const unsigned char* data, std::size_t size) { return elf_image_complete(data, size); }

void* library_open(const char* path) {
    if (!library_file_complete(path)) return nullptr;
    return dlopen(path, RTLD_LAZY);
}

void* library_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

void library_close(void* library) {
    if (library != nullptr) dlclose(library);
}

namespace {
// Packs body and argument into the one pointer pthread_create passes on. It lives on the heap
// because create_thread may return before the new thread reads it.
struct ThreadStart {
    void (*body)(int);
    int argument;
};

void* thread_trampoline(void* data) {
    const ThreadStart start = *static_cast<ThreadStart*>(data);
    // Freed before body runs, so nothing leaks if the thread ends inside it.
    delete static_cast<ThreadStart*>(data);
    start.body(start.argument);
    return nullptr;
}
}  // namespace

namespace {
// 0 or the error of pthread_create.
int create_thread(void (*body)(int), int argument, std::size_t stack_bytes, ThreadHandle& handle) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) error = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (error != 0) fatal_error("thread_start(): pthread_attr_setstacksize(): %s\n", std::strerror(error));
    ThreadStart* start = new ThreadStart{body, argument};
    pthread_t thread;
    error = pthread_create(&thread, &attributes, thread_trampoline, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // No thread started, so the trampoline will not free this.
        delete start;
        return error;
    }
    // Written only on success, which lets thread_try_start leave the caller's handle alone on
    // failure.
    handle = static_cast<ThreadHandle>(thread);
    return 0;
}
}  // namespace

ThreadHandle thread_start(void (*body)(int), int argument, std::size_t stack_bytes) {
    ThreadHandle handle = 0;
    const int error = create_thread(body, argument, stack_bytes, handle);
    if (error != 0) fatal_error("thread_start(): pthread_create(): %s\n", std::strerror(error));
    return handle;
}

bool thread_try_start(void (*body)(int), int argument, std::size_t stack_bytes, ThreadHandle& handle) {
    return create_thread(body, argument, stack_bytes, handle) == 0;
}

void thread_join(ThreadHandle thread) {
    const int error = pthread_join(static_cast<pthread_t>(thread), nullptr);
    if (error != 0) fatal_error("thread_join(): pthread_join(): %s\n", std::strerror(error));
}

int processors_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails, for one, when the kernel's processor mask is larger than cpu_set_t; the answer is
    // then 1.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}
