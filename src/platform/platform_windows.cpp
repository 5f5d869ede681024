// platform/platform_windows.cpp: the platform services whose bodies are Windows's own.
// Input polling asks the console or the pipe behind standard input, whichever it is, without blocking.
#include "platform/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

const char BitbaseLibraryName[] = "egbbdll.dll";

// Large pages on Windows need a privilege that users seldom hold: ordinary pages serve.
void* my_large_malloc(std::size_t size) { return std::malloc(size); }

namespace {

// The system's text for the calling thread's last error, as strerror gives it for errno.
const char* last_error_text() {
    static char text[256];
    const DWORD error = GetLastError();
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, sizeof text, nullptr);
    if (length == 0) std::snprintf(text, sizeof text, "error %lu", error);
    // The system's texts end in CR LF; the message formats add their own line feed.
    for (DWORD end = length; end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'); --end) text[end - 1] = '\0';
    return text;
}

// Set by the first call and read only by the main thread, the one thread that polls input.
bool InputInitialised = false;
HANDLE InputHandle = nullptr;
bool InputIsPipe = false;

// Copies the original standard input into the engine's own pipe until the input ends, then
// closes that pipe, so that a peek at it fails as at the end of any other pipe.
struct InputRelay {
    HANDLE source;
    HANDLE sink;
};

unsigned __stdcall input_relay_main(void* data) {
    const InputRelay relay = *static_cast<InputRelay*>(data);
    delete static_cast<InputRelay*>(data);
    char buffer[4096];
    DWORD got = 0;
    bool open = true;
    while (open && ReadFile(relay.source, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        for (DWORD done = 0, put = 0; open && done < got; done += put) {
            open = WriteFile(relay.sink, buffer + done, got - done, &put, nullptr) != 0;
        }
    }
    CloseHandle(relay.sink);
    return 0;
}

// Some pipes cannot be peeked at: Wine hands a Unix parent's pipe over as one whose peek fails
// as unsupported while it is still open. Counting that failure as input would make every poll
// of a search block in a read until the GUI sends a line. Such an input is relayed by a thread
// into an anonymous pipe of the engine's own, which takes its place as descriptor 0 and as the
// standard-input handle. Nothing has been read ahead: input_open sets it up before any read.
HANDLE relay_unpeekable_input(HANDLE input) {
    DWORD available = 0;
    if (GetFileType(input) != FILE_TYPE_PIPE || PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr))
        return input;
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA) return input;

    SECURITY_ATTRIBUTES no_inherit = {sizeof no_inherit, nullptr, FALSE};
    HANDLE read_end, write_end, source;
    if (!CreatePipe(&read_end, &write_end, &no_inherit, 1 << 16))
        fatal_error("input_available(): CreatePipe(): %s\n", last_error_text());
    // The relay keeps a handle of its own: descriptor 0 closes the original when it moves.
    if (!DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &source, 0, FALSE, DUPLICATE_SAME_ACCESS))
        fatal_error("input_available(): DuplicateHandle(): %s\n", last_error_text());
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(read_end), _O_RDONLY | _O_TEXT);
    if (descriptor == -1) fatal_error("input_available(): _open_osfhandle(): %s\n", std::strerror(errno));
    if (_dup2(descriptor, 0) == -1) fatal_error("input_available(): _dup2(): %s\n", std::strerror(errno));
    _close(descriptor);
    constexpr unsigned RelayStackBytes = 64 * 1024;
    InputRelay* relay = new InputRelay{source, write_end};
    const std::uintptr_t thread =
        _beginthreadex(nullptr, RelayStackBytes, input_relay_main, relay, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) fatal_error("input_available(): _beginthreadex(): %s\n", std::strerror(errno));
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    const HANDLE relayed = reinterpret_cast<HANDLE>(_get_osfhandle(0));
    SetStdHandle(STD_INPUT_HANDLE, relayed);
    return relayed;
}

void input_initialise() {
    if (InputInitialised) return;
    InputInitialised = true;
    InputHandle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    InputIsPipe = !GetConsoleMode(InputHandle, &mode);
    if (InputIsPipe) {
        InputHandle = relay_unpeekable_input(InputHandle);
    } else {
        // Window and mouse events would count as pending input that no read ever returns.
        SetConsoleMode(InputHandle, mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
        FlushConsoleInputBuffer(InputHandle);
    }
}

// Room for many commands: the stream takes whatever the pipe holds in one read.
char InputBuffer[1 << 16];

}  // namespace

void input_open() {
    // The relay (where one is needed) first, so that the buffer is only ever filled from the
    // handle input_available peeks at.
    input_initialise();
    if (std::setvbuf(stdin, InputBuffer, _IOFBF, sizeof InputBuffer) != 0)
        fatal_error("input_open(): setvbuf(): %s\n", std::strerror(errno));
}

bool input_available() {
    // Characters the C library already holds in its buffer would be read without waiting.
    if (stdin->_cnt > 0) return true;
    input_initialise();
    if (InputIsPipe) {
        DWORD available = 0;
        // A failed peek means the writer has gone: the read that follows sees the end of input.
        if (!PeekNamedPipe(InputHandle, nullptr, 0, nullptr, &available, nullptr)) return true;
        return available > 0;
    }
    DWORD events = 0;
    GetNumberOfConsoleInputEvents(InputHandle, &events);
    return events > 1;
}

namespace {

// 100-nanosecond units of a FILETIME as seconds.
double filetime_seconds(const FILETIME& time) {
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return static_cast<double>(ticks.QuadPart) * 1.0e-7;
}

double performance_frequency() {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        fatal_error("now_real(): QueryPerformanceFrequency(): %s\n", last_error_text());
    return static_cast<double>(frequency.QuadPart);
}
}  // namespace

double now_real() {
    // The performance counter is monotonic and 64 bits wide: unlike the 32-bit tick count it
    // does not wrap after 49.7 days, so no search can see a negative elapsed time.
    static const double frequency = performance_frequency();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / frequency;
}

double now_cpu() {
    // The user time of the process, as on Linux. The C library's clock() would not do: on
    // Windows it counts wall time since the start, which makes every search look fully busy.
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
        fatal_error("now_cpu(): GetProcessTimes(): %s\n", last_error_text());
    return filetime_seconds(user);
}

std::FILE* file_open_regular(const char* path) {
    // A named pipe or a device opens at once here (or fails) and is then refused by its type:
    // only a file on a disk is read.
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) _close(descriptor);
    return file;
}

bool path_is_relative(const char* path) {
    // "\\server\share", "\\folder", "/folder" and "C:..." are not read against the working folder.
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
    return !(drive || path[0] == '\\' || path[0] == '/');
}

bool program_directory(char* buffer, std::size_t size) {
    if (size < 2 || size > 32768) return false;
    const DWORD length = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    // A name that fills the buffer was cut short.
    if (length == 0 || length >= size) return false;
    char* end = buffer + length;
    while (end > buffer && end[-1] != '\\' && end[-1] != '/') --end;
    if (end == buffer) return false;
    *end = '\0';
    return true;
}

bool library_image_complete(const unsigned char* data, std::size_t size) { return pe_image_complete(data, size); }

void* library_open(const char* path) {
    if (!library_file_complete(path)) return nullptr;
    return reinterpret_cast<void*>(LoadLibraryA(path));
}

void* library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void library_close(void* library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

namespace {
struct ThreadStart {
    void (*body)(int);
    int argument;
};

unsigned __stdcall thread_trampoline(void* data) {
    const ThreadStart start = *static_cast<ThreadStart*>(data);
    delete static_cast<ThreadStart*>(data);
    start.body(start.argument);
    return 0;
}
}  // namespace

bool thread_try_start(void (*body)(int), int argument, std::size_t stack_bytes, ThreadHandle& handle) {
    ThreadStart* start = new ThreadStart{body, argument};
    // The C library's thread start (not CreateThread) sets up its per-thread state; the size is
    // reserved address space, committed only as the stack grows.
    const std::uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), thread_trampoline, start,
                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) {
        const int error = errno;  // for thread_start's message
        delete start;
        errno = error;
        return false;
    }
    handle = static_cast<ThreadHandle>(thread);
    return true;
}

ThreadHandle thread_start(void (*body)(int), int argument, std::size_t stack_bytes) {
    ThreadHandle handle = 0;
    if (!thread_try_start(body, argument, stack_bytes, handle))
        fatal_error("thread_start(): _beginthreadex(): %s\n", std::strerror(errno));
    return handle;
}

void thread_join(ThreadHandle thread) {
    const HANDLE handle = reinterpret_cast<HANDLE>(thread);
    if (WaitForSingleObject(handle, INFINITE) != WAIT_OBJECT_0)
        fatal_error("thread_join(): WaitForSingleObject(): %s\n", last_error_text());
    CloseHandle(handle);
}

int processors_available() {
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 1;
    int count = 0;
    for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
    return count > 0 ? count : 1;
}
