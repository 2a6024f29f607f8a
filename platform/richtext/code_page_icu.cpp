// The converters of code pages other than Windows-1252, over ICU.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/richtext/code_page.h"
#include "platform/richtext/code_page_1252.h"
#include "platform/unicode/unicode.h"

namespace richtext {

namespace {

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

struct CodePageDecoder::Converter {
  UConverter* icu;
};

void CodePageDecoder::CloseConverter::operator()(Converter* converter) const noexcept {
  ucnv_close(converter->icu);
  delete converter;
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
  if (UConverter* icu = open_converter(number)) page.multi.reset(new Converter{icu});
  if (page.multi) {
    std::array<char16_t, 256> lone{};
    bool single = ucnv_getMaxCharSize(page.multi->icu) == 1;
    int c1 = 0;
    std::u16string decoded;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      decoded.clear();
      if (!convert(page.multi->icu, std::string_view(&byte, 1), decoded, 0) ||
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
  if (!page.multi || !convert(page.multi->icu, bytes, out, base)) return decode_1252(bytes, out);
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
  if (!convert(page.multi->icu, std::string_view(pair, 2), decoded, 0)) return false;
  return decoded.size() == 1 ||
         (decoded.size() == 2 && unicode::is_lead(decoded[0]) && unicode::is_trail(decoded[1]));
}

}  // namespace richtext
