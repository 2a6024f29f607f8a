// Build step: writes the Markdown reference of a library file's type library, read from
// the file's TYPELIB resource as any object browser reads it.
//   kelvane_reference LIBRARY-FILE OUTPUT.md
#include <fstream>
#include <iostream>

#include "apps/scrivora-reg/reference.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/typelib_resource.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kelvane_reference LIBRARY-FILE OUTPUT.md\n";
    return 2;
  }
  try {
    const auto bytes = ole::find_resource(argv[1], "TYPELIB", 1);
    if (!bytes) {
      std::cerr << "kelvane_reference: " << argv[1] << " has no type library\n";
      return 1;
    }
    std::ofstream out(argv[2], std::ios::trunc | std::ios::binary);
    out << scrivora_reg::reference_markdown(ole::deserialize(*bytes));
    out.close();
    if (!out) {
      std::cerr << "kelvane_reference: cannot write " << argv[2] << '\n';
      return 1;
    }
    return 0;
  } catch (const ole::ComError& e) {
    std::cerr << "kelvane_reference: " << ole::to_utf8(e.description()) << '\n';
    return 1;
  }
}
