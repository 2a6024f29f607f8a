// Fault injection for the safe file writer: tests make a chosen step of the next writes fail
// (disk full after a number of bytes, an I/O error at a step) without needing a broken disk.
// The settings belong to the calling thread and stay until reset().
#pragma once

#include <cstddef>

namespace fileio::testing {

enum class Step { Open, Write, Fsync, Chmod, Rename, SyncFolder };

// Writes of the temporary file fail with ENOSPC once `bytes` bytes have been written.
void fail_after_bytes(std::size_t bytes);
// The given step fails with `error` (an errno value).
void fail_at(Step step, int error = 5 /* EIO */);
void reset();

}  // namespace fileio::testing
