// Saving past the process's file-size limit without dying of it. A write past the limit
// (RLIMIT_FSIZE, `ulimit -f`) raises SIGXFSZ, whose default action ends the process. Our
// writers run inside their host's process, so they must neither die of the signal nor
// change how the host handles it: for the length of one save the signal is blocked in the
// calling thread alone, which makes the write fail with EFBIG instead (reported like a full
// disk). Afterwards a SIGXFSZ that the save raised is taken from the pending set before the
// old mask comes back; one that was pending before the save belongs to the host and is
// left. Checking the limit before writing would not be enough: the limit also stops a
// rewrite in place and may change while the save runs.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

namespace fileio {

class FileSizeSignalBlock {
 public:
  FileSizeSignalBlock() {
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &signal_, &old_mask_) == 0;
    sigset_t pending;
    was_pending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
  }
  ~FileSizeSignalBlock() {
    if (!blocked_) return;
    sigset_t pending;
    if (!was_pending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
      const timespec no_wait{0, 0};
      while (::sigtimedwait(&signal_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
  FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

 private:
  sigset_t signal_;
  sigset_t old_mask_;
  bool blocked_ = false;
  bool was_pending_ = false;
};

}  // namespace fileio
