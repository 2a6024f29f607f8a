// The version block: its content for Scrivora and its binary form.
#include "interface/version_block.h"

#include "platform/ole/com_error.h"

namespace kelvane {

namespace {

// Writes a version block as a flat run of little-endian 16-bit units and reads it back. The run
// holds the magic, four file version numbers, four product version numbers, the entry count, then
// a key and a value per entry, with the length in front of the text. Nothing in the data names a
// field, so encode and decode must walk them in the same order. decode pulls everything through
// Reader, which throws when the data runs short.
constexpr std::uint32_t Magic = 0x53524556;  // "VERS"

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_text(std::vector<std::uint8_t>& out, std::u16string_view s) {
  put16(out, static_cast<std::uint32_t>(s.size()));
  for (char16_t c : s) put16(out, c);
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::uint16_t u16() {
    // pos_ never passes the end, so the subtraction cannot wrap. A single leftover byte fails too.
    if (in_.size() - pos_ < 2) fail();
    const std::uint16_t v = static_cast<std::uint16_t>(in_[pos_] | (in_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::u16string text() {
    // The length counts UTF-16 units, not bytes.
    std::u16string s(u16(), u'\0');
    for (auto& c : s) c = u16();
    return s;
  }
  bool done() const { return pos_ == in_.size(); }
  [[noreturn]] static void fail() {
    throw ole::ComError(ole::E_FAIL, u"The version block is damaged.");
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

}  // namespace

// Compares exactly, case included, and the first match wins. The pointer leads into strings, so
// changing that vector can invalidate it.
const std::u16string* VersionBlock::find(std::u16string_view key) const {
  for (const auto& [k, v] : strings)
    if (k == key) return &v;
  return nullptr;
}

std::vector<std::uint8_t> VersionBlock::encode() const {
  std::vector<std::uint8_t> out;
  put16(out, Magic & 0xFFFF);
  put16(out, Magic >> 16);
  for (auto v : file_version) put16(out, v);
  for (auto v : product_version) put16(out, v);
  put16(out, static_cast<std::uint32_t>(strings.size()));
  for (const auto& [k, v] : strings) {
    put_text(out, k);
    put_text(out, v);
  }
  return out;
}

VersionBlock VersionBlock::decode(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  // The low half, 0x4556, is read in its own statement because the operands of | have no fixed
  // evaluation order.
  const std::uint32_t lo = r.u16();
  if ((lo | (static_cast<std::uint32_t>(r.u16()) << 16)) != Magic) Reader::fail();
  VersionBlock b;
  for (auto& v : b.file_version) v = r.u16();
  for (auto& v : b.product_version) v = r.u16();
  for (std::uint16_t n = r.u16(); n > 0; --n) {
    // Reading the key first matters: as two arguments of one call, key and value could be read in
    // either order.
    std::u16string key = r.text();
    b.strings.emplace_back(std::move(key), r.text());
  }
  // Bytes left over after the last entry count as damage.
  if (!r.done()) Reader::fail();
  return b;
}

VersionBlock scrivora_version() {
  VersionBlock b;
  b.file_version = {1, 0, 0, 7};
  b.product_version = {1, 0, 0, 7};
  b.strings = {
      {u"FileDescription", u"Scrivora"}, {u"FileVersion", u"1.00.0007"},
      {u"InternalName", u"kelvane"},     {u"OriginalFilename", u"kelvane.ocx"},
      {u"ProductName", u"Scrivora"},     {u"ProductVersion", u"1.00.0007"},
      {u"OLESelfRegister", u""},
  };
  return b;
}

}  // namespace kelvane
