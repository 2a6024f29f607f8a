// Fuzzes the box's three ways in for RTF. The first byte chooses the way (TextRTF as
// bytes, TextRTF as UTF-16 code units, SelRTF into a selection, LoadFile as RTF or plain
// text); the rest is the document. Whatever goes in, the box must then hand out RTF that a
// fresh box reads back to the same plain text.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "adapters/box_adapter.h"
#include "platform/ole/com_error.h"

namespace {

std::u16string widened(const std::uint8_t* data, std::size_t size) {
  return std::u16string(data, data + size);
}

std::u16string code_units(const std::uint8_t* data, std::size_t size) {
  std::u16string s;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    s.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  return s;
}

const std::filesystem::path& scratch_file() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("scrivora-fuzz-box-" + std::to_string(getpid()));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t way = data[0] % 5, a = data[1], b = data[2];
  data += 3;
  size -= 3;
  auto box = adapters::make_rich_text_box();
  try {
    switch (way) {
      case 0:
        box->set_TextRTF(widened(data, size));
        break;
      case 1:
        box->set_TextRTF(code_units(data, size));
        break;
      case 2:
        box->set_Text(u"Hello\r\nworld of words");
        box->set_SelStart(a % 24);
        box->set_SelLength(b % 8);
        box->set_SelRTF(widened(data, size));
        break;
      default: {
        {
          std::ofstream out(scratch_file(), std::ios::binary | std::ios::trunc);
          out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
        box->LoadFile(scratch_file().u16string(), way == 3 ? 0 : 1);
        break;
      }
    }
  } catch (const ole::ComError&) {
    // A refusal is a proper answer; the box must still be sound afterwards.
  }
  const std::u16string text = box->Text();
  const std::u16string rtf = box->TextRTF();
  auto again = adapters::make_rich_text_box();
  again->set_TextRTF(rtf);
  if (again->Text() != text) std::abort();
  if (again->TextRTF() != rtf) std::abort();
  return 0;
}
