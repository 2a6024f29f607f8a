// The module that converts through the rich text box (see box_conversion.h).
#include "apps/scrivora-convert/box_conversion.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/richtext/code_page.h"
#include "platform/richtext/rich_text_box.h"

namespace {

// Loads a byte buffer into a rich text box and writes it out again in the requested format. For
// "-" the result is built in memory and sent to standard output; otherwise the box saves to the
// named path itself.
bool write_stdout(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return std::fflush(stdout) == 0;
}

// Anything other than BoxRtf counts as text.
auto file_type(int format) {
  return format == convert::BoxRtf ? richtext::FileRtf : richtext::FileText;
}

}  // namespace

// C linkage and default visibility keep the plain name in the module's symbol table, where dlsym
// looks it up.
extern "C" __attribute__((visibility("default"))) int scrivora_convert_through_box(
    const char* bytes, std::size_t size, int from, int to, const char* output) {
  try {
    richtext::RichTextBox box;
    box.load_bytes(std::string_view(bytes, size), file_type(from));
    if (std::string_view(output) == "-") {
      const std::string out =
          to == convert::BoxRtf ? box.rtf_bytes() : richtext::encode_utf8(box.Text());
      return write_stdout(out) ? 0 : 1;
    }
    box.SaveFile(ole::from_utf8(output), file_type(to));
  } catch (const ole::ComError& e) {
    std::cerr << "scrivora-convert: " << ole::to_utf8(e.description()) << "\n";
    return 1;
  }
  return 0;
}
