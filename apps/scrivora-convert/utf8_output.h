// Text read on one thread, encoded to UTF-8 and written on another: the reader goes on
// reading while the text it has read is encoded and written out.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace convert {

class Utf8Output {
 public:
  // Takes each block of UTF-8 in order, on the second thread; false stops the output (the
  // blocks after it are dropped) and sets error().
  using Write = std::function<bool(std::string_view)>;

  explicit Utf8Output(Write write);
  ~Utf8Output();
  Utf8Output(const Utf8Output&) = delete;
  Utf8Output& operator=(const Utf8Output&) = delete;

  // Adds text after what was added before; a piece must not end inside a surrogate pair.
  void add(std::u16string_view piece);
  // Writes what is left and waits for it; false when a write failed.
  bool finish();
  // The errno of the failed write (0 when none, or when the writer did not say).
  int error() const { return error_; }

 private:
  void hand_over();
  void run();

  Write write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::u16string> full_;   // waiting to be written, oldest first
  std::vector<std::u16string> free_;  // written, ready to be filled again
  std::u16string filling_;
  bool closing_ = false;
  bool failed_ = false;  // set by the writer thread under mutex_
  int error_ = 0;
  std::thread thread_;
};

}  // namespace convert
