// The version block of the library file: file and product version as numbers and as
// shown text, and the string entries (file description, product name, internal and
// original file name, the self-registration mark). Stored as the VERSION 1 resource.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelvane {

struct VersionBlock {
  std::array<std::uint16_t, 4> file_version{};
  std::array<std::uint16_t, 4> product_version{};
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // in order

  // The value of a string entry; nothing when the block has no such entry.
  const std::u16string* find(std::u16string_view key) const;

  std::vector<std::uint8_t> encode() const;
  // Throws ole::ComError on damaged data.
  static VersionBlock decode(std::span<const std::uint8_t> bytes);
};

// Scrivora's own block: 1.0.0.7 shown as "1.00.0007".
VersionBlock scrivora_version();

}  // namespace kelvane
