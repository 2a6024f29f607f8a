// Code page tables and the ICU converters behind them.
#include "platform/richtext/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/richtext/ascii_copy.h"

namespace richtext {

namespace {

struct CharsetRow {
  int charset;
  int code_page;
};
constexpr std::array<CharsetRow, 17> kCharsets{{
    {0, 1252},
    {2, 1252},
    {77, 10000},
    {128, 932},
    {129, 949},
    {130, 1361},
    {134, 936},
    {136, 950},
    {161, 1253},
    {162, 1254},
    {163, 1258},
    {177, 1255},
    {178, 1256},
    {186, 1257},
    {204, 1251},
    {222, 874},
    {238, 1250},
}};

struct CodePageRow {
  int code_page;
  const char* icu_name;
};
constexpr std::array<CodePageRow, 17> kCodePages{{
    {1250, "windows-1250"},
    {1251, "windows-1251"},
    {1252, "windows-1252"},
    {1253, "windows-1253"},
    {1254, "windows-1254"},
    {1255, "windows-1255"},
    {1256, "windows-1256"},
    {1257, "windows-1257"},
    {1258, "windows-1258"},
    {874, "windows-874"},
    {932, "windows-31j"},
    {936, "windows-936"},
    {949, "windows-949"},
    {950, "windows-950"},
    {10000, "macintosh"},
    {1361, "johab"},
    {65001, "UTF-8"},
}};

// Windows-1252's 0x80-0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void decode_1252(std::string_view bytes, std::u16string& out) {
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  char16_t* o = out.data() + at;
  for (unsigned char b : bytes)
    *o++ = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
}

}  // namespace

int code_page_for_charset(int charset) {
  for (const auto& row : kCharsets)
    if (row.charset == charset) return row.code_page;
  return 0;
}

CodePageDecoder::CodePageDecoder() = default;

CodePageDecoder::~CodePageDecoder() {
  for (auto& [cp, conv] : open_)
    if (conv) ucnv_close(conv);
}

UConverter* CodePageDecoder::converter(int code_page) {
  auto it = open_.find(code_page);
  if (it != open_.end()) return it->second;
  UConverter* conv = nullptr;
  for (const auto& row : kCodePages) {
    if (row.code_page != code_page) continue;
    UErrorCode status = U_ZERO_ERROR;
    conv = ucnv_open(row.icu_name, &status);
    if (U_FAILURE(status)) conv = nullptr;
  }
  open_.emplace(code_page, conv);
  return conv;
}

void CodePageDecoder::decode(int code_page, std::string_view bytes, std::u16string& out) {
  if (bytes.empty()) return;
  UConverter* conv = code_page == 1252 ? nullptr : converter(code_page);
  if (!conv) return decode_1252(bytes, out);
  std::size_t base = out.size();
  out.resize(base + bytes.size() * 2 + 4);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(conv);
  int32_t n = ucnv_toUChars(conv, out.data() + base, static_cast<int32_t>(out.size() - base),
                            bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
    out.resize(base);
    return decode_1252(bytes, out);
  }
  out.resize(base + static_cast<std::size_t>(n));
}

std::u16string decode_text_file(std::string_view bytes) {
  std::u16string out;
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    bool little = bytes[0] == '\xFF';
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
      auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
      out += static_cast<char16_t>(lo | (hi << 8));
    }
    return out;
  }
  if (starts("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // Valid UTF-8 is read as UTF-8; anything else is Windows-1252.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  auto n = static_cast<int32_t>(bytes.size());
  std::u16string utf16;
  utf16.reserve(bytes.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) {
      decode_1252(bytes, out);
      return out;
    }
    if (c > 0xFFFF) {
      utf16 += static_cast<char16_t>(U16_LEAD(c));
      utf16 += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      utf16 += static_cast<char16_t>(c);
    }
  }
  return utf16;
}

std::string encode_utf8(std::u16string_view text) {
  std::string out;
  append_utf8(text, out);
  return out;
}

void append_utf8(std::u16string_view text, std::string& out) {
  out.resize(put_utf8(text, out, out.size()));
}

std::size_t put_utf8(std::u16string_view text, std::string& out, std::size_t at) {
  const char16_t* src = text.data();
  const std::size_t n = text.size();
  // Room for the rest of the input is kept at every step: out.size() >= at + (n - i).
  if (out.size() < at + n) out.resize(at + n);
  for (std::size_t i = 0; i < n;) {
    const std::size_t copied = narrow_ascii(src + i, n - i, out.data() + at);
    at += copied;
    i += copied;
    if (i == n) break;
    // At most 3 bytes for this unit (a pair takes 4 for its two units).
    const std::size_t need = at + 3 + (n - i - 1);
    if (out.size() < need) out.resize(std::max(need, out.size() * 2));
    char32_t c = src[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < n && src[i] >= 0xDC00 && src[i] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (src[i++] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    auto* o = reinterpret_cast<unsigned char*>(out.data() + at);
    if (c < 0x800) {
      o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      at += 2;
    } else if (c < 0x10000) {
      o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      at += 3;
    } else {
      o[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
      o[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      o[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      at += 4;
    }
  }
  return at;
}

}  // namespace richtext
