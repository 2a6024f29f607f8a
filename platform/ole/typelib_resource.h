// Resources of a library file: a small table of (type, id, bytes) in the ELF section
// `.scrivora_rsrc`, read straight from the file by its section headers, never by
// loading it. The type library (TYPELIB 1), the version block and the toolbox bitmap
// travel this way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ole/abi.h"

namespace ole {

inline constexpr char ResourceSection[] = ".scrivora_rsrc";

struct Resource {
  std::string type;  // "TYPELIB", "VERSION", "BITMAP"
  std::uint32_t id = 0;
  std::vector<std::uint8_t> bytes;
};

// The section's content for a set of resources.
SCRIVORA_OLE_API std::vector<std::uint8_t> pack_resources(std::span<const Resource> resources);
// Parses a section's content; throws ComError on a damaged table.
SCRIVORA_OLE_API std::vector<Resource> unpack_resources(std::span<const std::uint8_t> section);
// The resources of an ELF file; throws ComError when the file cannot be read, is not a
// 64-bit little-endian ELF file, or has no resource section.
SCRIVORA_OLE_API std::vector<Resource> read_resources(const std::string& path);
// One resource of a file, or nothing when the file has no such resource.
SCRIVORA_OLE_API std::optional<std::vector<std::uint8_t>> find_resource(const std::string& path,
                                                                        std::string_view type,
                                                                        std::uint32_t id);

}  // namespace ole
