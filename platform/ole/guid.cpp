// GUID text form; see guid.h.
#include "platform/ole/guid.h"

namespace ole {
namespace {

// Converts GUIDs to and from their 38-character braced text. Both directions go through a 16-byte
// array in text order and the same offset table, so format and parse cannot disagree about where a
// digit belongs. The templates serve narrow and UTF-16 text alike, and the two exported C
// functions wrap the UTF-16 side with buffer and null handling.
constexpr std::size_t TextLength = 38;  // {8-4-4-4-12}
// Where each of the 16 bytes' two hex digits start in the text, in GUID field order.
constexpr std::size_t ByteOffsets[16] = {1,  3,  5,  7,  10, 12, 15, 17,
                                         20, 22, 25, 27, 29, 31, 33, 35};
constexpr std::size_t DashOffsets[4] = {9, 14, 19, 24};

// Returns -1 for a character that is not a hex digit, which parse relies on to reject it.
int hex_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The 16 bytes in text order: Data1..Data3 big-endian as written, then Data4.
void to_bytes(const GUID& g, std::uint8_t out[16]) {
  // Shifts of 24, 16, 8 and 0 put the high byte first on any host: 0x12345678 becomes 12, 34, 56,
  // 78.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(g.Data1 >> (24 - 8 * i));
  out[4] = static_cast<std::uint8_t>(g.Data2 >> 8);
  out[5] = static_cast<std::uint8_t>(g.Data2);
  out[6] = static_cast<std::uint8_t>(g.Data3 >> 8);
  out[7] = static_cast<std::uint8_t>(g.Data3);
  for (int i = 0; i < 8; ++i) out[8 + i] = g.Data4[i];
}

GUID from_bytes(const std::uint8_t b[16]) {
  GUID g{};
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would run
  // into the sign bit.
  g.Data1 = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
            static_cast<std::uint32_t>(b[2]) << 8 | b[3];
  g.Data2 = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
  g.Data3 = static_cast<std::uint16_t>(b[6] << 8 | b[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

template <class Char>
std::basic_string<Char> format(const GUID& g) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  // Starts as all dashes; braces and digits then overwrite every position except the four that
  // separate the groups.
  std::basic_string<Char> s(TextLength, Char('-'));
  s.front() = Char('{');
  s.back() = Char('}');
  std::uint8_t bytes[16];
  to_bytes(g, bytes);
  for (int i = 0; i < 16; ++i) {
    s[ByteOffsets[i]] = Char(Digits[bytes[i] >> 4]);
    s[ByteOffsets[i] + 1] = Char(Digits[bytes[i] & 0xF]);
  }
  return s;
}

template <class Char>
std::optional<GUID> parse(std::basic_string_view<Char> s) {
  // The length test comes first because front, back and the fixed offsets below are read without
  // further bounds checks.
  if (s.size() != TextLength || s.front() != Char('{') || s.back() != Char('}'))
    return std::nullopt;
  for (std::size_t d : DashOffsets)
    if (s[d] != Char('-')) return std::nullopt;
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) {
    int hi = hex_value(static_cast<char16_t>(s[ByteOffsets[i]]));
    int lo = hex_value(static_cast<char16_t>(s[ByteOffsets[i] + 1]));
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return from_bytes(bytes);
}

}  // namespace

std::string guid_to_string(const GUID& g) {
  return format<char>(g);
}
std::u16string guid_to_u16string(const GUID& g) {
  return format<char16_t>(g);
}
std::optional<GUID> parse_guid(std::string_view text) {
  return parse(text);
}
std::optional<GUID> parse_guid(std::u16string_view text) {
  return parse(text);
}

#if SCRIVORA_OWN_RUNTIME
extern "C" {

INT StringFromGUID2(const GUID& g, LPOLESTR buf, INT max) {
  // Needs room for 39 characters with the NUL, and leaves buf untouched when there is less.
  if (!buf || max < static_cast<INT>(TextLength + 1)) return 0;
  std::u16string s = format<char16_t>(g);
  for (std::size_t i = 0; i < TextLength; ++i) buf[i] = s[i];
  buf[TextLength] = u'\0';
  return static_cast<INT>(TextLength + 1);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!clsid) return E_INVALIDARG;
  if (!text) {
    *clsid = GUID_NULL;
    return S_OK;  // a null string is the null GUID, as documented
  }
  std::u16string_view view(text);
  auto g = parse(view);
  // On malformed text *clsid keeps its earlier value.
  if (!g) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

}  // extern "C"
#endif  // SCRIVORA_OWN_RUNTIME
}  // namespace ole
