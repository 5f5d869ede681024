// platform/platform.h: the only door between the engine and the operating system.
// Every protocol line goes out through send_line; every unrecoverable failure through fatal_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define VARNEL_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

// Writes one whole line (the formatted text plus a line feed) to standard output.
// A formatted text of 4096 bytes or more is cut short rather than overrunning the buffer.
void send_line(const char* format, ...) VARNEL_PRINTF(1, 2);

// Writes the message to standard error and ends the process with status 1.
[[noreturn]] void fatal_error(const char* format, ...) VARNEL_PRINTF(1, 2);

// The C library allocation; out of memory is fatal. Release with free().
void* my_malloc(std::size_t size);

// Memory for a large table (the hash table), on large pages where the system gives them and
// on ordinary ones where it does not; nullptr when there is not that much memory. Large pages
// spare the processor most of its address-translation misses on random probes.
// Release with free().
void* my_large_malloc(std::size_t size);

// Reads one line of at most size - 1 characters into buffer, without its line feed and
// without one carriage return before it (so CRLF input reads as on every platform).
// Returns false at the end of the file; a read error is fatal. When line_ended is given it
// tells whether the read reached the end of the line (its line feed or the end of the file),
// rather than stopping at a full buffer with the rest of the line still to come; a NUL byte
// in the line does not mislead it.
bool my_file_read_line(std::FILE* file, char* buffer, int size, bool* line_ended = nullptr);

// Sets standard input up for the command loop and input_available; called once, before the
// first read. Linux reads it unbuffered, so that select sees every waiting byte. Windows reads
// it through the C library's buffer, a whole pipeful at a time: there a read of one character
// is a system call, and under Wine a round trip to its server that makes a long "position"
// line cost milliseconds.
void input_open();

// True when a read of standard input would not block (data or end of input waiting).
// Linux asks select; Windows looks at the C library's buffer, then at the pipe or the console.
bool input_available();

double now_real();  // monotonic wall-clock seconds from an arbitrary origin
double now_cpu();   // user processor seconds used by the process

// Per-thread stopwatch of real and processor time.
struct SearchTimer {
    double start_real;
    double start_cpu;
    double elapsed_real;
    double elapsed_cpu;
    bool running;
};

void timer_reset(SearchTimer& timer);
void timer_start(SearchTimer& timer);
double timer_elapsed_real(const SearchTimer& timer);
double timer_elapsed_cpu(const SearchTimer& timer);
double timer_cpu_usage(const SearchTimer& timer);  // 0..1

// 0 .. n - 1 from the C library's generator, scaled as rand() / (RAND_MAX + 1) * n (the
// library's own RAND_MAX, so the scale is 2^31 on Linux and 2^15 on Windows).
int random_below(int n);

// Shared libraries loaded at run time (the endgame bitbase library).
extern const char BitbaseLibraryName[];  // its file name: "egbbso.so" or "egbbdll.dll"
// nullptr when it cannot be loaded. The file must first be a regular file that holds the whole
// image its own headers describe (library_image_complete): the system's loader is never handed a
// named pipe, which would block it, nor a file cut short, which can crash it.
void* library_open(const char* path);
void* library_symbol(void* library, const char* name);  // nullptr when absent
void library_close(void* library);

// Files the engine opens by a name it is given (the book, the bitbase library).
// A regular file opened for binary reading; nullptr when the name cannot be opened or names
// anything else (a directory, a named pipe, a device). Never waits for a writer.
std::FILE* file_open_regular(const char* path);
// True for a name that the system resolves against the working folder.
bool path_is_relative(const char* path);
// The folder of the running program with its final separator, in buffer; false when the
// system cannot tell or the program's own path does not fit in size bytes with its NUL.
bool program_directory(char* buffer, std::size_t size);

// Whether the bytes hold a whole shared library of this system's format as its own headers
// describe it: an ELF file on Linux (every program and section header, and every segment and
// section they place in the file, within its size), a PE file on Windows (its headers, section
// table, section data and symbol table within its size). Portable: every build can check both.
bool elf_image_complete(const unsigned char* data, std::size_t size);
bool pe_image_complete(const unsigned char* data, std::size_t size);
bool library_image_complete(const unsigned char* data, std::size_t size);  // this system's format
// The file at path is a regular file no larger than LibraryFileMaxBytes whose bytes pass
// library_image_complete.
constexpr std::size_t LibraryFileMaxBytes = std::size_t{256} << 20;
bool library_file_complete(const char* path);

// Threads with a stack size of the caller's choosing: a search thread must hold the deepest
// line the search allows, more than some platforms give a new thread by default.
using ThreadHandle = std::uintptr_t;
// Starts body(argument) on a new thread; failure is fatal.
ThreadHandle thread_start(void (*body)(int), int argument, std::size_t stack_bytes);
// The same, but a thread the system cannot give (no room for its stack, too many threads)
// returns false and leaves handle alone.
bool thread_try_start(void (*body)(int), int argument, std::size_t stack_bytes, ThreadHandle& handle);
// Waits until the thread has ended and releases it.
void thread_join(ThreadHandle thread);
// Processors the process may run on now (its affinity), at least 1.
int processors_available();
