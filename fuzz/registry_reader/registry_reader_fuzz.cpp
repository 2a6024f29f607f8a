// Fuzzes the registry's file reader: any text is either a registry or REGDB_E_READREGDB
// naming the file; a registry that was read serialises to text that parses back to the
// same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ole/com_error.h"
#include "platform/ole/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ole::Registry reg;
  try {
    reg = ole::Registry::parse(text, "fuzz-registry.txt");
  } catch (const ole::ComError& e) {
    if (e.code() != ole::REGDB_E_READREGDB) std::abort();
    if (e.description().find(u"fuzz-registry.txt") == std::u16string::npos) std::abort();
    return 0;
  }
  const std::string written = reg.serialize();
  const ole::Registry again = ole::Registry::parse(written, "fuzz-registry.txt");
  if (again.serialize() != written) std::abort();
  return 0;
}
