// A temporary folder for one test, removed with everything in it (rights restored first).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace reliability {

// Ties a uniquely named directory to the object's lifetime: the constructor creates it and the
// destructor deletes it, so path() is useful only while the object lives.
class ScratchFolder {
 public:
  ScratchFolder() {
    // A writable array, because mkdtemp replaces the Xs in place.
    char pattern[] = "/tmp/scrivora-reliability-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
    EXPECT_FALSE(path_.empty());
  }
  ~ScratchFolder() {
    std::error_code ec;
    // The walk enters a directory only after the loop body, so rights added here let it list that
    // directory and remove_all empty it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
      if (entry.is_directory(ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy's destructor would delete the folder under the other owner.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace reliability
