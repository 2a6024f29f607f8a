// Reading a whole document file with the system's file calls.
#include <system_error>

#include "platform/fileio/read_file.h"
#include "platform/windows/file_error.h"

namespace fileio {
namespace {

[[noreturn]] void fail(int error) {
  throw std::system_error(error, std::generic_category());
}

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { CloseHandle(handle); }
};

}  // namespace

std::string read_regular_file(const std::filesystem::path& path, BufferAdvice advise) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail(win32::errno_of(GetLastError()));
  HandleCloser closer{file};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) fail(win32::errno_of(GetLastError()));
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) fail(EISDIR);
  if (GetFileType(file) != FILE_TYPE_DISK) fail(ENODEV);
  std::string bytes;
  bytes.reserve((static_cast<std::size_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  if (advise) advise(bytes.data(), bytes.capacity());
  char block[65536];
  for (;;) {
    ::DWORD got = 0;
    if (!ReadFile(file, block, sizeof block, &got, nullptr)) fail(EIO);
    if (got == 0) break;
    bytes.append(block, got);
  }
  return bytes;
}

}  // namespace fileio
