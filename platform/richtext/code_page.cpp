// Code page tables and the ICU converters behind them.
#include "platform/richtext/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/richtext/ascii_copy.h"
#include "platform/richtext/huge_pages.h"

namespace richtext {

namespace {

struct CharsetRow {
  int charset;
  int code_page;
};
constexpr std::array<CharsetRow, 19> kCharsets{{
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
    {254, 437},
    {255, 850},
}};

// ICU names the converters of Windows code pages "windows-N"; these few it knows by
// other names only (28590 + N is ISO 8859-N).
struct CodePageName {
  int code_page;
  const char* icu_name;
};
constexpr std::array<CodePageName, 5> kOtherNames{{
    {28591, "ISO-8859-1"},
    {28600, "ISO-8859-10"},
    {28601, "ISO-8859-11"},
    {28604, "ISO-8859-14"},
    {51932, "EUC-JP"},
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

void decode_single(const char16_t* table, std::string_view bytes, std::u16string& out) {
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  char16_t* o = out.data() + at;
  for (unsigned char b : bytes) *o++ = table[b];
}

bool is_c1(char16_t c) {
  return c >= 0x80 && c < 0xA0;
}

// ICU's own substitution writes U+001A for a lone byte of some code pages (its "SUB"
// character); every byte or sequence that does not decode becomes U+FFFD instead.
void substitute_replacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                            UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *status = U_ZERO_ERROR;
  static const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

// `bytes` decoded by `conv` into `out` from `at` on (growing it as it must); false if ICU
// failed.
bool convert(UConverter* conv, std::string_view bytes, std::u16string& out, std::size_t at) {
  out.resize(at + bytes.size() * 2 + 4);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(conv);
    const int32_t n = ucnv_toUChars(conv, out.data() + at, static_cast<int32_t>(out.size() - at),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(at + static_cast<std::size_t>(n));
      continue;
    }
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) break;
    out.resize(at + static_cast<std::size_t>(n));
    return true;
  }
  out.resize(at);
  return false;
}

// The converter of a code page that ICU knows and that keeps ASCII as ASCII (RTF's
// own bytes are ASCII: a code page that changes them cannot be an RTF document's),
// with unassigned and invalid bytes decoding to U+FFFD.
UConverter* open_converter(int code_page) {
  char name[24];
  std::snprintf(name, sizeof name, "windows-%d", code_page);
  for (const auto& row : kOtherNames)
    if (row.code_page == code_page) std::snprintf(name, sizeof name, "%s", row.icu_name);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(name, &status);
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(conv, substitute_replacement, nullptr, nullptr, nullptr, &status);
  char ascii[0x7F - 0x20];
  for (std::size_t i = 0; i < sizeof ascii; ++i) ascii[i] = static_cast<char>(0x20 + i);
  std::u16string decoded;
  if (U_FAILURE(status) || !convert(conv, std::string_view(ascii, sizeof ascii), decoded, 0) ||
      !std::equal(decoded.begin(), decoded.end(), ascii, ascii + sizeof ascii)) {
    ucnv_close(conv);
    return nullptr;
  }
  return conv;
}

}  // namespace

int code_page_for_charset(int charset) {
  for (const auto& row : kCharsets)
    if (row.charset == charset) return row.code_page;
  return 0;
}

void CodePageDecoder::CloseConverter::operator()(UConverter* converter) const noexcept {
  ucnv_close(converter);
}

CodePageDecoder::CodePageDecoder() = default;
CodePageDecoder::~CodePageDecoder() = default;

// Opened the first time the code page is used. A single-byte code page becomes a table;
// ICU maps the bytes that some of them leave unassigned (Windows-1252's 0x81, for one) to
// the C1 controls of the same number, and those are U+FFFD, as in Windows-1252 itself. The
// ISO 8859 code pages, which assign all of 0x80-0x9F to the C1 controls, keep them.
const CodePageDecoder::CodePage& CodePageDecoder::code_page(int number) {
  auto it = open_.find(number);
  if (it != open_.end()) return it->second;
  // A document names a few code pages; one that names ever more is not looked up for
  // each (a name ICU does not know may cost it a search of its data files).
  static const CodePage unknown;
  if (open_.size() >= MaxCodePages) return unknown;
  CodePage page;
  page.multi.reset(open_converter(number));
  if (page.multi) {
    std::array<char16_t, 256> lone{};
    bool single = ucnv_getMaxCharSize(page.multi.get()) == 1;
    int c1 = 0;
    std::u16string decoded;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      decoded.clear();
      if (!convert(page.multi.get(), std::string_view(&byte, 1), decoded, 0) ||
          decoded.size() != 1) {
        single = false;
        continue;
      }
      lone[b] = decoded[0];
      if (b >= 0x80 && is_c1(decoded[0])) ++c1;
    }
    const bool c1_assigned = c1 == 0x20;
    if (single) {
      page.single = std::make_unique<char16_t[]>(256);
      for (int b = 0; b < 256; ++b)
        page.single[b] = b >= 0x80 && !c1_assigned && is_c1(lone[b]) ? u'\uFFFD' : lone[b];
      page.multi.reset();
    } else {
      page.c1_for_unassigned = c1 > 0 && !c1_assigned;
    }
  }
  return open_.emplace(number, std::move(page)).first->second;
}

void CodePageDecoder::decode(int code_page_number, std::string_view bytes, std::u16string& out) {
  if (bytes.empty()) return;
  // Windows-1252 is decoded here, and ICU loaded only for another code page.
  if (code_page_number == 1252) return decode_1252(bytes, out);
  const CodePage& page = code_page(code_page_number);
  if (page.single) return decode_single(page.single.get(), bytes, out);
  const std::size_t base = out.size();
  if (!page.multi || !convert(page.multi.get(), bytes, out, base)) return decode_1252(bytes, out);
  // Here a C1 control comes only from a lone byte that the code page does not assign.
  if (page.c1_for_unassigned)
    std::replace_if(out.begin() + static_cast<std::ptrdiff_t>(base), out.end(), is_c1, u'\uFFFD');
}

bool CodePageDecoder::one_character(int code_page_number, char lead, char trail) {
  if (code_page_number == 1252 || static_cast<unsigned char>(lead) < 0x80) return false;
  const CodePage& page = code_page(code_page_number);
  if (!page.multi) return false;
  const char pair[2] = {lead, trail};
  std::u16string decoded;
  if (!convert(page.multi.get(), std::string_view(pair, 2), decoded, 0)) return false;
  return decoded.size() == 1 ||
         (decoded.size() == 2 && U16_IS_LEAD(decoded[0]) && U16_IS_TRAIL(decoded[1]));
}

namespace {

// How many well-formed multi-byte sequences and ill-formed ones a UTF-8 decoding met.
struct Utf8Tally {
  std::size_t multi_byte = 0;
  std::size_t ill_formed = 0;
};

// Appends `bytes` decoded as UTF-8 to `out`. Each ill-formed sequence, taken as its maximal
// subpart (the longest start of a well-formed sequence, or one byte), becomes one U+FFFD,
// as Unicode recommends, so a damaged byte never swallows the character after it. Runs of
// ASCII are copied in blocks; no byte gives more than one unit but a four-byte sequence,
// which gives two, so the text fits in one unit per byte.
Utf8Tally decode_utf8(std::string_view bytes, std::u16string& out) {
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  char16_t* const begin = out.data() + at;
  char16_t* o = begin;
  const char* const s = bytes.data();
  const auto* const p = reinterpret_cast<const unsigned char*>(s);
  const std::size_t n = bytes.size();
  Utf8Tally tally;
  for (std::size_t i = 0; i < n;) {
    const std::size_t ascii = widen_ascii_prefix(s + i, n - i, o);
    i += ascii;
    o += ascii;
    for (; i < n && p[i] >= 0x80;) {
      const unsigned char lead = p[i];
      // The length a sequence with this lead byte has, and the range of its second byte
      // (which excludes overlong forms, surrogates and code points above U+10FFFF); every
      // later byte is 0x80-0xBF.
      std::size_t length = 0;
      unsigned char low = 0x80, high = 0xBF;
      if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
      }
      std::size_t taken = 1;
      if (length != 0 && i + 1 < n && p[i + 1] >= low && p[i + 1] <= high) {
        taken = 2;
        while (taken < length && i + taken < n && (p[i + taken] & 0xC0) == 0x80) ++taken;
      }
      if (taken < length || length == 0) {
        *o++ = 0xFFFD;
        ++tally.ill_formed;
        i += taken;
        continue;
      }
      char32_t c = lead & (0xFF >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[i + k] & 0x3F);
      if (c > 0xFFFF) {
        *o++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
        *o++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      } else {
        *o++ = static_cast<char16_t>(c);
      }
      ++tally.multi_byte;
      i += length;
    }
  }
  out.resize(at + static_cast<std::size_t>(o - begin));
  return tally;
}

// Appends UTF-16 (without its byte order mark) to `out`; a last byte without its partner
// becomes U+FFFD, so a cut file still shows that something was there.
void decode_utf16(std::string_view bytes, bool little_endian, std::u16string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  const std::size_t at = out.size();
  out.resize(at + units + bytes.size() % 2);
  char16_t* o = out.data() + at;
  const std::size_t first = little_endian ? 0 : 1;
  for (std::size_t k = 0; k < units; ++k, p += 2)
    *o++ = static_cast<char16_t>(p[first] | (p[1 - first] << 8));
  if (bytes.size() % 2 != 0) *o = 0xFFFD;
}

}  // namespace

std::u16string decode_text_file(std::string_view bytes) {
  std::u16string out;
  // A large file's text fills its buffer once from start to end.
  out.reserve(bytes.size() + 1);
  advise_huge_pages(out.data(), out.capacity() * sizeof(char16_t));
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    decode_utf16(bytes.substr(2), bytes[0] == '\xFF', out);
    return out;
  }
  const bool utf8_bom = starts("\xEF\xBB\xBF");
  if (utf8_bom) bytes.remove_prefix(3);
  const Utf8Tally tally = decode_utf8(bytes, out);
  // UTF-8 with a few damaged sequences is still UTF-8: Windows-1252 text forms a
  // well-formed multi-byte sequence only by chance (a letter such as "Ã" followed by a
  // symbol from 0x80-0xBF), while nearly each of its non-ASCII letters is ill-formed.
  if (utf8_bom || tally.ill_formed == 0 || tally.multi_byte > tally.ill_formed) return out;
  out.clear();
  decode_1252(bytes, out);
  return out;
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
