// Whole files as bytes, for tests that check what was written to disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace scrivora::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void put_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace scrivora::testing
