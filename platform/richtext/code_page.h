// 8-bit text in Windows code pages and plain-text files: decoding through the platform's
// converters (ICU's on Linux, the system's on Windows; kept open per code page), with
// Windows-1252 as the fallback for a code page that the platform does not know. A byte or sequence
// that the code page leaves unassigned or that is not valid in it becomes U+FFFD.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace richtext {

// The Windows code page of an RTF \fcharset value; 0 when the charset names none
// (the document's code page applies).
int code_page_for_charset(int charset);

class CodePageDecoder {
 public:
  CodePageDecoder();
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // Appends `bytes` decoded in `code_page` to `out`; bytes it cannot map become U+FFFD.
  void decode(int code_page, std::string_view bytes, std::u16string& out);
  // Whether `lead` and `trail` together are one character of `code_page` (a character
  // of a multi-byte code page, or a sequence it leaves unassigned), not two.
  bool one_character(int code_page, char lead, char trail);

 private:
  // The platform's converter of one code page.
  struct Converter;
  struct CloseConverter {
    void operator()(Converter* converter) const noexcept;
  };
  // What decodes a code page: a single-byte code page's 256 characters, or the converter
  // of a multi-byte one; neither for a code page that the platform does not know.
  struct CodePage {
    std::unique_ptr<char16_t[]> single;
    std::unique_ptr<Converter, CloseConverter> multi;
    // Lone bytes of the multi-byte code page come out as C1 controls, which stand for
    // bytes it does not assign.
    bool c1_for_unassigned = false;
  };
  static constexpr std::size_t MaxCodePages = 64;
  const CodePage& code_page(int number);
  std::map<int, CodePage> open_;
};

// A plain-text file's bytes. A byte order mark decides: UTF-16 (little or big endian;
// an odd last byte becomes U+FFFD) or UTF-8. Without one the bytes are UTF-8 when they
// are well-formed, or when their well-formed multi-byte sequences outnumber the ill-formed
// ones; otherwise Windows-1252. In UTF-8 each ill-formed sequence becomes one U+FFFD.
std::u16string decode_text_file(std::string_view bytes);

// UTF-8 of UTF-16 text, an unpaired surrogate becoming U+FFFD (what ole::to_utf8
// gives, with runs of ASCII copied in blocks).
std::string encode_utf8(std::u16string_view text);
// The same, appended to `out` (text given in pieces must not split a surrogate pair).
void append_utf8(std::u16string_view text, std::string& out);
// The same, written into `out` from `at` on, growing `out` where it must but never
// shrinking it (a buffer used again costs no clearing); returns the end of what it wrote.
std::size_t put_utf8(std::u16string_view text, std::string& out, std::size_t at);

}  // namespace richtext
