// The few POSIX calls the shared tests use for their scratch folders and environment,
// over the C runtime of Windows. Included before every test source of the Windows build.
#pragma once

#if defined(_WIN32)
#include <direct.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
  return _putenv_s(name, "") == 0 ? 0 : -1;
}

// Replaces the template's trailing XXXXXX and creates the folder.
inline char* mkdtemp(char* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::size_t n = std::strlen(name);
    if (n < 6) return nullptr;
    for (std::size_t i = n - 6; i < n; ++i) name[i] = 'X';
    if (_mktemp_s(name, n + 1) != 0) return nullptr;
    if (_mkdir(name) == 0) return name;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
#endif
