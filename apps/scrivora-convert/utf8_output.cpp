// The reading thread fills one block of UTF-16 at a time and hands it to the writing
// thread, which encodes and writes it. A few blocks circulate between the two, so the
// memory used stays the same however long the text is, and a slow output holds the
// reader back instead of piling up.
#include "apps/scrivora-convert/utf8_output.h"

#include <cerrno>
#include <utility>

#include "platform/richtext/code_page.h"

namespace convert {

namespace {

// Units in a block: large enough that handing one over costs nothing next to reading it
// and each write is a large one, small enough to stay in the cache on the way.
constexpr std::size_t kBlockUnits = 1 << 17;
// Blocks in circulation: one being filled, one being written, and room for the reader to
// run ahead of an output that writes in bursts.
constexpr std::size_t kBlocks = 4;

}  // namespace

Utf8Output::Utf8Output(Write write) : write_(std::move(write)) {
  filling_.reserve(kBlockUnits);
  for (std::size_t i = 1; i < kBlocks; ++i) {
    free_.emplace_back();
    free_.back().reserve(kBlockUnits);
  }
  thread_ = std::thread([this] { run(); });
}

Utf8Output::~Utf8Output() {
  finish();
}

void Utf8Output::add(std::u16string_view piece) {
  filling_.append(piece);
  if (filling_.size() >= kBlockUnits) hand_over();
}

void Utf8Output::hand_over() {
  std::unique_lock lock(mutex_);
  full_.push_back(std::move(filling_));
  changed_.notify_all();
  changed_.wait(lock, [&] { return !free_.empty(); });
  filling_ = std::move(free_.back());
  free_.pop_back();
  filling_.clear();
}

bool Utf8Output::finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      if (!filling_.empty()) full_.push_back(std::move(filling_));
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  return !failed_;
}

void Utf8Output::run() {
  std::string bytes;
  for (;;) {
    std::u16string block;
    bool failed = false;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || !full_.empty(); });
      if (full_.empty()) return;
      block = std::move(full_.front());
      full_.pop_front();
      failed = failed_;
    }
    if (!failed) {
      const std::size_t n = richtext::put_utf8(block, bytes, 0);
      errno = 0;
      if (!write_(std::string_view(bytes.data(), n))) {
        std::lock_guard lock(mutex_);
        failed_ = true;
        error_ = errno;
      }
    }
    {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(block));
    }
    changed_.notify_all();
  }
}

}  // namespace convert
