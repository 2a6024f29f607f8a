// The safe file writer with the system's file calls: a temporary file beside the target,
// written in full and flushed, then moved over the target in one step (write-through), so
// that a failure before the move leaves the old file untouched and no temporary file
// remains. The new file takes the old one's attributes.
#include <map>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/atomic_file_testing.h"
#include "platform/fileio/file_name.h"
#include "platform/windows/file_error.h"

namespace fileio {
namespace {

struct FaultPlan {
  std::optional<std::size_t> bytes_left;
  std::map<testing::Step, int> errors;  // the errno each armed step fails with
};

thread_local FaultPlan fault_plan;

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

[[noreturn]] void fail_system(const std::string& what) {
  fail(win32::errno_of(GetLastError()), what);
}

int injected(testing::Step step) {
  const auto armed = fault_plan.errors.find(step);
  return armed == fault_plan.errors.end() ? 0 : armed->second;
}

// A new file beside the target under a random name; its path comes back in `name`.
HANDLE create_temporary(const std::filesystem::path& folder, std::filesystem::path& name) {
  static constexpr wchar_t Letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring leaf = L".scrivora-";
    for (int i = 0; i < 10; ++i) leaf += Letters[random() % (sizeof Letters / sizeof(wchar_t) - 1)];
    name = folder / leaf;
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (GetLastError() != ERROR_FILE_EXISTS) fail_system("create a file in " + shown_path(folder));
  }
  fail(EEXIST, "create a file in " + shown_path(folder));
}

void write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t chunk = std::min<std::size_t>(bytes.size(), 1u << 20);
    if (fault_plan.bytes_left) {
      if (*fault_plan.bytes_left == 0) fail(ENOSPC, "write");
      chunk = std::min(chunk, *fault_plan.bytes_left);
    }
    if (int error = injected(testing::Step::Write)) fail(error, "write");
    ::DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<::DWORD>(chunk), &written, nullptr))
      fail_system("write");
    if (fault_plan.bytes_left) *fault_plan.bytes_left -= written;
    bytes.remove_prefix(written);
  }
}

}  // namespace

void write_atomically(const std::filesystem::path& target, std::string_view bytes) {
  if (!path_is_whole(target)) fail(EINVAL, "bad file name: it holds a NUL byte");
  const std::filesystem::path path = std::filesystem::absolute(target);
  const std::filesystem::path folder = path.parent_path();
  const ::DWORD old_attributes = GetFileAttributesW(path.c_str());
  if (old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_DIRECTORY))
    fail(EISDIR, shown_path(path) + " is a folder");
  if (int error = injected(testing::Step::Open)) fail(error, "open");
  std::filesystem::path temporary;
  HANDLE file = create_temporary(folder, temporary);
  try {
    write_all(file, bytes);
    if (int error = injected(testing::Step::Fsync)) fail(error, "flush");
    if (!FlushFileBuffers(file)) fail_system("flush " + shown_path(temporary));
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (old_attributes != INVALID_FILE_ATTRIBUTES) {
      if (int error = injected(testing::Step::Chmod)) fail(error, "attributes");
      SetFileAttributesW(temporary.c_str(), old_attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (int error = injected(testing::Step::Rename)) fail(error, "rename");
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      fail_system("rename to " + shown_path(path));
  } catch (...) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(temporary.c_str());
    throw;
  }
}

namespace testing {

void fail_after_bytes(std::size_t bytes) {
  fault_plan.bytes_left = bytes;
}

void fail_at(Step step, int error) {
  fault_plan.errors[step] = error;
}

void reset() {
  fault_plan = FaultPlan{};
}

}  // namespace testing
}  // namespace fileio
