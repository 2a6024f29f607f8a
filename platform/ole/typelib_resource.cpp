// The resource table and the ELF section reader behind it, and LoadTypeLib.
#include "platform/ole/typelib_resource.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/typelib.h"
#include "platform/ole/typelib_abi.h"
#include "platform/ole/typelib_object.h"

namespace ole {

namespace {

// Packs typed resources into a little-endian table, finds such a table in a 64-bit ELF file and
// builds a type library from one of its entries. Data flows from the whole file in memory, through
// the section headers to the matching section, then through unpack_resources into owned copies.
// Integers are read through read_le, which checks the bounds, and length fields are checked before
// the bytes they cover are used. Damage surfaces as a ComError; LoadTypeLib does its work inside
// guarded.
constexpr std::uint32_t TableMagic = 0x53525353;  // "SSRS"
constexpr std::uint64_t MaxFileSize = 1ull << 30;

[[noreturn]] void damaged(const std::string& what) {
  throw ComError(TYPE_E_CANTLOADLIBRARY, from_utf8(what));
}

std::uint64_t read_le(std::span<const std::uint8_t> in, std::uint64_t at, int bytes,
                      const std::string& what) {
  // Subtracting from the size, instead of adding to the offset, keeps a huge offset from wrapping
  // past the check. Bytes are then folded from the highest address down: 34 12 gives 0x12, then
  // 0x1234.
  if (at > in.size() || in.size() - at < static_cast<std::uint64_t>(bytes)) damaged(what);
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | in[at + i];
  return v;
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// Entries have no padding: type length, type, id, byte length, bytes. Type "VERSION" with 10 bytes
// of content takes 4 + 7 + 4 + 4 + 10 = 29 bytes. unpack_resources reads the same order, so the
// two must change together.
std::vector<std::uint8_t> pack_resources(std::span<const Resource> resources) {
  std::vector<std::uint8_t> out;
  put_le(out, TableMagic, 4);
  put_le(out, resources.size(), 4);
  for (const Resource& r : resources) {
    put_le(out, r.type.size(), 4);
    out.insert(out.end(), r.type.begin(), r.type.end());
    put_le(out, r.id, 4);
    put_le(out, r.bytes.size(), 4);
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  }
  return out;
}

std::vector<Resource> unpack_resources(std::span<const std::uint8_t> in) {
  const std::string what = "The resource table is damaged.";
  if (read_le(in, 0, 4, what) != TableMagic) damaged(what);
  const std::uint64_t count = read_le(in, 4, 4, what);
  std::uint64_t at = 8;
  std::vector<Resource> out;
  // An inflated count cannot run past the data: an entry needs at least 12 bytes, and the first
  // read beyond the end throws.
  for (std::uint64_t i = 0; i < count; ++i) {
    Resource r;
    const std::uint64_t type_len = read_le(in, at, 4, what);
    at += 4;
    // read_le has just accepted the four bytes before this offset, so the subtraction cannot go
    // below zero.
    if (type_len > in.size() - at) damaged(what);
    r.type.assign(reinterpret_cast<const char*>(in.data() + at), type_len);
    at += type_len;
    r.id = static_cast<std::uint32_t>(read_le(in, at, 4, what));
    const std::uint64_t size = read_le(in, at + 4, 4, what);
    at += 8;
    if (size > in.size() - at) damaged(what);
    r.bytes.assign(in.begin() + at, in.begin() + at + size);
    at += size;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Resource> read_resources(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) damaged("Cannot open " + path + ".");
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // tellg gives -1 on failure, which must be caught before the size becomes an unsigned length.
  if (size < 0 || static_cast<std::uint64_t>(size) > MaxFileSize)
    damaged("Cannot read " + path + ".");
  file.seekg(0);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  if (!file.read(reinterpret_cast<char*>(data.data()), size)) damaged("Cannot read " + path + ".");

  const std::string bad = path + " is not a 64-bit ELF library file.";
  std::span<const std::uint8_t> in(data);
  // The 64-byte minimum covers the whole ELF header. Byte 4 must be 2 (64-bit) and byte 5 must be
  // 1 (little-endian, as read_le expects).
  if (data.size() < 64 ||
      std::memcmp(data.data(),
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      data[4] != 2 || data[5] != 1)
    damaged(bad);
  const std::uint64_t shoff = read_le(in, 0x28, 8, bad);
  const std::uint64_t shentsize = read_le(in, 0x3A, 2, bad);
  const std::uint64_t shnum = read_le(in, 0x3C, 2, bad);
  const std::uint64_t shstrndx = read_le(in, 0x3E, 2, bad);
  // Entries larger than 64 bytes are fine because header steps by shentsize. A section count of
  // zero also fails here.
  if (shentsize < 64 || shstrndx >= shnum) damaged(bad);
  auto header = [&](std::uint64_t index, std::uint64_t field, int bytes) {
    return read_le(in, shoff + index * shentsize + field, bytes, bad);
  };
  const std::uint64_t strtab = header(shstrndx, 24, 8);
  const std::uint64_t strtab_size = header(shstrndx, 32, 8);
  if (strtab > data.size() || strtab_size > data.size() - strtab) damaged(bad);
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t name = header(i, 0, 4);
    if (name >= strtab_size) continue;
    const char* n = reinterpret_cast<const char*>(data.data() + strtab + name);
    const std::size_t room = strtab_size - name;
    // strnlen stops at the end of the string table, so an unterminated name is not read past it.
    // Comparing lengths first rejects longer names that merely begin with the wanted one.
    if (strnlen(n, room) != sizeof ResourceSection - 1 ||
        std::memcmp(n, ResourceSection, sizeof ResourceSection - 1) != 0)
      continue;
    const std::uint64_t off = header(i, 24, 8);
    const std::uint64_t len = header(i, 32, 8);
    if (off > data.size() || len > data.size() - off) damaged(bad);
    return unpack_resources(in.subspan(off, len));
  }
  damaged(path + " has no resources.");
}

std::optional<std::vector<std::uint8_t>> find_resource(const std::string& path,
                                                       std::string_view type, std::uint32_t id) {
  // The first match wins. Its bytes can be moved out because the loop owns the temporary vector.
  for (Resource& r : read_resources(path))
    if (r.type == type && r.id == id) return std::move(r.bytes);
  return std::nullopt;
}

#if SCRIVORA_OWN_RUNTIME
extern "C" HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib) {
  if (!path || !lib) return E_POINTER;
  *lib = nullptr;
  return guarded([&] {
    std::size_t n = 0;
    while (path[n]) ++n;
    auto bytes = find_resource(to_utf8({path, n}), "TYPELIB", 1);
    if (!bytes) throw ComError(TYPE_E_CANTLOADLIBRARY);
    *lib = TypeLibObject::create(deserialize(*bytes)).detach();
  });
}
#endif  // SCRIVORA_OWN_RUNTIME

}  // namespace ole
