/*
 * Loops write, pwrite or read until the whole size has moved, retrying after EINTR and continuing
 * after short transfers.
 */
#include "platform/speech/core/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace lexavo::sp {

int WriteFully(int fd, const void* data, std::size_t size, off_t offset) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A negative offset writes at the descriptor's position. Otherwise pwrite is used, and the
        // loop advances offset itself because pwrite leaves the position unchanged.
        const ssize_t n = offset < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Reporting a zero-byte write as ENOSPC stops the loop from spinning.
        if (n == 0) return ENOSPC;
        p += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0) offset += n;
    }
    return 0;
}

bool ReadFully(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // Reaching the end before size bytes fails, just as an error does.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace lexavo::sp
