// Fuzzes the form-file reader: any text is either a form or a FormFileError naming the
// origin; a form that was read writes out to text that reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/container/form_file.h"
#include "platform/ole/com_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  container::FormRecord form;
  try {
    form = container::form_from_text(text, "fuzz.form");
  } catch (const ole::ComError& e) {
    if (e.code() != container::FormFileError) std::abort();
    if (e.description().find(u"fuzz.form") == std::u16string::npos) std::abort();
    return 0;
  }
  const std::string written = container::form_to_text(form, "fuzz.form");
  const container::FormRecord again = container::form_from_text(written, "fuzz.form");
  if (container::form_to_text(again, "fuzz.form") != written) std::abort();
  return 0;
}
