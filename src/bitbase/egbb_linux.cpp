// bitbase/egbb_linux.cpp: file views for Linux: open, fstat and a private read-only mmap.
// The descriptor is closed at once; the mapping keeps the file's pages reachable.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "bitbase/egbb_map.h"

bool egbb_map_file(const char* path, EgbbMapping& mapping) {
    mapping = {nullptr, 0};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
              static_cast<uint64_t>(info.st_size) <= SIZE_MAX;
    if (ok) {
        const std::size_t size = static_cast<std::size_t>(info.st_size);
        void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ok = data != MAP_FAILED;
        if (ok) mapping = {static_cast<const uint8_t*>(data), size};
    }
    close(fd);
    return ok;
}

void egbb_unmap_file(EgbbMapping& mapping) {
    if (mapping.data != nullptr) munmap(const_cast<uint8_t*>(mapping.data), mapping.size);
    mapping = {nullptr, 0};
}
