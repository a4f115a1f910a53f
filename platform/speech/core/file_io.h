// Whole reads and writes on a descriptor, through interruptions and short transfers.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace lexavo::sp {

// Writes all of `data` at the descriptor's position, or at `offset` when it is not negative.
// 0, or the errno of the failure; a write that takes nothing counts as ENOSPC.
int WriteFully(int fd, const void* data, std::size_t size, off_t offset = -1);
// Reads exactly `size` bytes; false at an error or at the end before them.
bool ReadFully(int fd, void* data, std::size_t size);

}  // namespace lexavo::sp
