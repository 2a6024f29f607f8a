// The converters of code pages other than Windows-1252, over the system's
// MultiByteToWideChar. Every byte or sequence that a code page does not assign or that is
// not valid in it becomes U+FFFD, as with the Linux build's converters: conversions are
// asked to fail on such input instead of giving the code page's default character, and
// a single-byte code page that leaves bytes unassigned shows them as C1 controls, which
// count as unassigned unless the code page gives all of 0x80-0x9F to them (ISO 8859).
#include <algorithm>
#include <array>
#include <memory>

#include "platform/richtext/code_page.h"
#include "platform/richtext/code_page_1252.h"
#include "platform/unicode/unicode.h"
#include "platform/windows/win32.h"

namespace richtext {

struct CodePageDecoder::Converter {
  UINT code_page;
  bool lead[256];       // the lead bytes of a multi-byte code page
  bool utf8;            // UTF-8 (65001), decoded by the Unicode rules
  char16_t fixed[256];  // a lone byte's character where the platforms' tables differ, or 0
};

void CodePageDecoder::CloseConverter::operator()(Converter* converter) const noexcept {
  delete converter;
}

namespace {

// The bytes whose mapping differs between the system's tables (in the versions Wine has)
// and the Linux build's converters, mapped as there, so that a document reads the same on
// both: private-use characters for bytes some tables leave unassigned, and a few letters
// that the code pages' revisions moved.
struct ByteMapping {
  int code_page;
  unsigned char byte;
  char16_t character;
};
constexpr ByteMapping SharedMappings[] = {
    // The IBM PC code pages' control characters, as IBM arranges them.
    {437, 0x1A, 0x001C},   {437, 0x1C, 0x007F},   {437, 0x7F, 0x001A},   {850, 0x1A, 0x001C},
    {850, 0x1C, 0x007F},   {850, 0x7F, 0x001A},   {852, 0x1A, 0x001C},   {852, 0x1C, 0x007F},
    {852, 0x7F, 0x001A},   {866, 0x1A, 0x001C},   {866, 0x1C, 0x007F},   {866, 0x7F, 0x001A},
    {932, 0x1A, 0x001C},   {932, 0x1C, 0x007F},   {932, 0x7F, 0x001A},   {437, 0xE6, 0x03BC},
    {852, 0xAA, 0xFFFD},   {874, 0xDB, 0xF8C1},   {874, 0xDC, 0xF8C2},   {874, 0xDD, 0xF8C3},
    {874, 0xDE, 0xF8C4},   {874, 0xFC, 0xF8C5},   {874, 0xFD, 0xF8C6},   {874, 0xFE, 0xF8C7},
    {874, 0xFF, 0xF8C8},   {936, 0xFF, 0xF8F5},   {949, 0xFF, 0xF8F7},   {950, 0xFF, 0xF8F8},
    {1253, 0xAA, 0x00AA},  {1255, 0xCA, 0xFFFD},  {10000, 0xBD, 0x03A9}, {10000, 0xF0, 0xF8FF},
    {21866, 0xAE, 0x255D}, {21866, 0xBE, 0x256C}, {28597, 0xA1, 0x2018}, {28597, 0xA2, 0x2019},
    {28597, 0xA4, 0x20AC}, {28597, 0xA5, 0x20AF}, {28597, 0xAA, 0x037A}, {28598, 0xAF, 0x00AF},
    {28598, 0xFD, 0x200E}, {28598, 0xFE, 0x200F},
};

// Code pages that the Linux build's converters do not know, so that it reads them as
// Windows-1252: read the same way here.
constexpr int UnsharedCodePages[] = {1361, 10001};

const ByteMapping* shared_mapping(UINT code_page, unsigned char byte) {
  for (const ByteMapping& m : SharedMappings)
    if (m.code_page == static_cast<int>(code_page) && m.byte == byte) return &m;
  return nullptr;
}

bool is_c1(char16_t c) {
  return c >= 0x80 && c < 0xA0;
}

// The one character that `bytes` decode to in `code_page` (a surrogate pair counts as
// one), or nothing when they are not one valid character of it.
std::u16string one_of(UINT code_page, const char* bytes, int n) {
  wchar_t out[4];
  const int got = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes, n, out, 4);
  if (got == 1) return {static_cast<char16_t>(out[0])};
  if (got == 2 && unicode::is_lead(static_cast<char16_t>(out[0])) &&
      unicode::is_trail(static_cast<char16_t>(out[1])))
    return {static_cast<char16_t>(out[0]), static_cast<char16_t>(out[1])};
  return {};
}

// Whether `trail` can follow a lead byte: then the two are one character, assigned or not.
bool trail_byte(UINT code_page, unsigned char trail) {
  if (code_page == 1361)
    return (trail >= 0x31 && trail <= 0x7E) || (trail >= 0x81 && trail <= 0xFE);
  const unsigned char last = code_page == 932 ? 0xFC : 0xFE;
  return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= last);
}

void decode_utf8(std::string_view bytes, std::u16string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    const char32_t c = unicode::next_utf8(p, i, bytes.size());
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(unicode::lead_of(c));
      out.push_back(unicode::trail_of(c));
    }
  }
}

constexpr UINT Gb18030 = 54936;

bool in(unsigned char b, unsigned char first, unsigned char last) {
  return b >= first && b <= last;
}

// GB18030: one byte (ASCII), two (lead, then 0x40-0x7E or 0x80-0xFE) or
// four (lead, digit, lead, digit); anything else is one U+FFFD per byte.
void decode_gb18030(std::string_view bytes, std::u16string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(static_cast<char16_t>(b));
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (in(b, 0x81, 0xFE) && i + 1 < n) {
      const unsigned char b2 = p[i + 1];
      if (in(b2, 0x40, 0x7E) || in(b2, 0x80, 0xFE))
        length = 2;
      else if (in(b2, 0x30, 0x39) && i + 3 < n && in(p[i + 2], 0x81, 0xFE) &&
               in(p[i + 3], 0x30, 0x39))
        length = 4;
    }
    if (length == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    const std::u16string c = one_of(Gb18030, bytes.data() + i, static_cast<int>(length));
    out += c.empty() ? std::u16string(1, u'\uFFFD') : c;
    i += length;
  }
}

// Decodes `bytes` one character at a time: a lead byte with its trail byte when the two
// are a character (U+FFFD for one the code page leaves unassigned), else the byte alone,
// else U+FFFD.
void decode_multi(UINT code_page, const bool* lead, const char16_t* fixed, std::string_view bytes,
                  std::u16string& out, bool c1_for_unassigned) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (fixed[b]) {
      out.push_back(fixed[b]);
      ++i;
      continue;
    }
    if (b < 0x80) {
      out.push_back(static_cast<char16_t>(b));
      ++i;
      continue;
    }
    if (lead[b] && i + 1 < bytes.size() &&
        trail_byte(code_page, static_cast<unsigned char>(bytes[i + 1]))) {
      std::u16string pair = one_of(code_page, bytes.data() + i, 2);
      out += pair.empty() ? std::u16string(1, u'\uFFFD') : pair;
      i += 2;
      continue;
    }
    std::u16string lone = one_of(code_page, bytes.data() + i, 1);
    // A high byte that the system takes as ASCII (a 7-bit code page's) is not assigned.
    if (lone.empty() || (lone.size() == 1 && lone[0] < 0x80) ||
        (c1_for_unassigned && lone.size() == 1 && is_c1(lone[0])))
      out.push_back(u'\uFFFD');
    else
      out += lone;
    ++i;
  }
}

}  // namespace

const CodePageDecoder::CodePage& CodePageDecoder::code_page(int number) {
  auto it = open_.find(number);
  if (it != open_.end()) return it->second;
  static const CodePage unknown;
  if (open_.size() >= MaxCodePages) return unknown;
  CodePage page;
  CPINFO info{};
  const auto code_page = static_cast<UINT>(number);
  if (number == CP_UTF8) {
    auto conv = std::make_unique<Converter>();
    conv->code_page = CP_UTF8;
    conv->utf8 = true;
    std::fill(std::begin(conv->lead), std::end(conv->lead), false);
    std::fill(std::begin(conv->fixed), std::end(conv->fixed), u'\0');
    page.multi.reset(conv.release());
    return open_.emplace(number, std::move(page)).first->second;
  }
  // A code page that RTF can use keeps ASCII as ASCII (RTF's own bytes are ASCII).
  bool usable = number > 0 && number != CP_UTF7 && IsValidCodePage(code_page) &&
                (code_page == Gb18030 || (GetCPInfo(code_page, &info) && info.MaxCharSize <= 2)) &&
                std::find(std::begin(UnsharedCodePages), std::end(UnsharedCodePages), number) ==
                    std::end(UnsharedCodePages);
  for (int b = 0x20; usable && b < 0x7F; ++b) {
    const char byte = static_cast<char>(b);
    const std::u16string c = one_of(code_page, &byte, 1);
    usable = c.size() == 1 && c[0] == static_cast<char16_t>(b);
  }
  if (usable) {
    auto conv = std::make_unique<Converter>();
    conv->code_page = code_page;
    conv->utf8 = false;
    std::fill(std::begin(conv->lead), std::end(conv->lead), false);
    for (int b = 0; b < 256; ++b) {
      const ByteMapping* m = shared_mapping(code_page, static_cast<unsigned char>(b));
      conv->fixed[b] = m ? m->character : u'\0';
    }
    for (int r = 0; r + 1 < MAX_LEADBYTES && (info.LeadByte[r] || info.LeadByte[r + 1]); r += 2)
      for (int b = info.LeadByte[r]; b <= info.LeadByte[r + 1] && b < 256; ++b)
        conv->lead[b] = true;
    std::array<char16_t, 256> lone{};
    int c1 = 0;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::u16string c = one_of(code_page, &byte, 1);
      // A high byte taken as ASCII (a 7-bit code page's) is not assigned.
      lone[b] = c.size() == 1 && (b < 0x80 || c[0] >= 0x80) ? c[0] : u'\uFFFD';
      if (b >= 0x80 && c.size() == 1 && is_c1(c[0])) ++c1;
    }
    const bool c1_assigned = c1 == 0x20;
    if (info.MaxCharSize == 1) {
      page.single = std::make_unique<char16_t[]>(256);
      for (int b = 0; b < 256; ++b) {
        page.single[b] = b >= 0x80 && !c1_assigned && is_c1(lone[b]) ? u'\uFFFD' : lone[b];
        if (const ByteMapping* m = shared_mapping(code_page, static_cast<unsigned char>(b)))
          page.single[b] = m->character;
      }
    } else {
      page.multi.reset(conv.release());
      page.c1_for_unassigned = c1 > 0 && !c1_assigned;
    }
  }
  return open_.emplace(number, std::move(page)).first->second;
}

void CodePageDecoder::decode(int code_page_number, std::string_view bytes, std::u16string& out) {
  if (bytes.empty()) return;
  if (code_page_number == 1252) return decode_1252(bytes, out);
  const CodePage& page = code_page(code_page_number);
  if (page.single) {
    for (unsigned char b : bytes) out.push_back(page.single[b]);
    return;
  }
  if (!page.multi) return decode_1252(bytes, out);
  if (page.multi->utf8) return decode_utf8(bytes, out);
  if (page.multi->code_page == Gb18030) return decode_gb18030(bytes, out);
  decode_multi(page.multi->code_page, page.multi->lead, page.multi->fixed, bytes, out,
               page.c1_for_unassigned);
}

bool CodePageDecoder::one_character(int code_page_number, char lead, char trail) {
  if (code_page_number == 1252 || static_cast<unsigned char>(lead) < 0x80) return false;
  const CodePage& page = code_page(code_page_number);
  if (!page.multi) return false;
  if (page.multi->utf8) {
    const char pair[2] = {lead, trail};
    std::u16string decoded;
    decode_utf8(std::string_view(pair, 2), decoded);
    return decoded.size() == 1 ||
           (decoded.size() == 2 && unicode::is_lead(decoded[0]) && unicode::is_trail(decoded[1]));
  }
  if (page.multi->code_page == Gb18030) {
    const auto t = static_cast<unsigned char>(trail);
    return in(static_cast<unsigned char>(lead), 0x81, 0xFE) &&
           (in(t, 0x40, 0x7E) || in(t, 0x80, 0xFE));
  }
  // A pair the code page leaves unassigned is still one (unknown) character of it.
  return page.multi->lead[static_cast<unsigned char>(lead)] &&
         trail_byte(page.multi->code_page, static_cast<unsigned char>(trail));
}

CodePageDecoder::CodePageDecoder() = default;
CodePageDecoder::~CodePageDecoder() = default;

}  // namespace richtext
