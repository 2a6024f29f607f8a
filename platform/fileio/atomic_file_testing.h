// Fault injection for the safe file writer: tests make a chosen step of the next writes fail
// (disk full after a number of bytes, an I/O error at a step) without needing a broken disk.
// The settings belong to the calling thread and stay until reset().
#pragma once

#include <cstddef>

namespace fileio::testing {

// Backup, Rewrite and Restore are the steps of rewriting a file with other hard links in
// place: copying its old contents aside, writing the new ones over it (a failure there
// leaves it half written), and putting the old ones back after such a failure.
enum class Step { Open, Write, Fsync, Chmod, Rename, SyncFolder, Backup, Rewrite, Restore };

// Writes fail with ENOSPC once `bytes` bytes have been written (all writes of a save
// count, but the one that puts old contents back).
void fail_after_bytes(std::size_t bytes);
// The given step fails with `error` (an errno value); steps armed one after another all fail.
void fail_at(Step step, int error = 5 /* EIO */);
void reset();

}  // namespace fileio::testing
