// Writes the type library `kelvane` as the one declaration of the surface gives it, one line
// per item, in the form that com_client writes for the type library the system loads:
//   library NAME GUID LCID MAJOR.MINOR FLAGS HELP
//   type    NAME KIND GUID FLAGS HELP
//   impl    COCLASS INTERFACE IMPLFLAGS
//   func    INTERFACE NAME DISPID INVOKEKIND FLAGS CATEGORY RESULT PARAMS HELP
//   const   ENUMERATION NAME VALUE
// (fields separated by tabs). A type is its name, "&" in front when passed by reference, or
// its VARTYPE number when it has no name; PARAMS are NAME:TYPE, comma-separated, "?" after an
// optional one, and a put's value has no name.
//   surface_list [FILE]   (standard output without FILE)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "interface/surface.h"
#include "platform/ole/bstr.h"
#include "platform/ole/guid.h"

namespace {

using namespace ole;

std::string type_text(const TypeRef& t, bool by_ref) {
  std::string out = by_ref ? "&" : "";
  out += t.name.empty() ? std::to_string(t.vt) : to_utf8(t.name);
  return out;
}

std::string dispid_text(DISPID id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(id));
  return buf;
}

void write(std::ostream& out, const LibraryModel& lib) {
  out << "library\t" << to_utf8(lib.name) << '\t' << guid_to_string(lib.guid) << '\t' << lib.lcid
      << '\t' << lib.major << '.' << lib.minor << '\t' << lib.flags << '\t' << to_utf8(lib.help)
      << '\n';
  for (const TypeModel& t : lib.types) {
    const std::string name = to_utf8(t.name);
    out << "type\t" << name << '\t' << t.kind << '\t' << guid_to_string(t.guid) << '\t' << t.flags
        << '\t' << to_utf8(t.help) << '\n';
    for (const ImplModel& i : t.impls)
      out << "impl\t" << name << '\t' << to_utf8(i.name) << '\t' << i.flags << '\n';
    for (const ConstModel& c : t.consts)
      out << "const\t" << name << '\t' << to_utf8(c.name) << '\t' << c.value << '\n';
    for (const FuncModel& f : t.funcs) {
      const bool put = f.kind == INVOKE_PROPERTYPUT || f.kind == INVOKE_PROPERTYPUTREF;
      std::string params;
      for (size_t k = 0; k < f.params.size(); ++k) {
        const ParamModel& p = f.params[k];
        const bool value = put && k + 1 == f.params.size();
        if (k) params += ',';
        if (!value) params += to_utf8(p.name);
        params += ':';
        params += type_text(p.type, p.by_ref);
        if (p.optional) params += '?';
      }
      out << "func\t" << name << '\t' << to_utf8(f.name) << '\t' << dispid_text(f.id) << '\t'
          << f.kind << '\t' << f.flags << '\t' << f.category << '\t'
          << type_text(f.result, false) << '\t' << params << '\t' << to_utf8(f.help) << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const LibraryModel lib = kelvane::kelvane_library();
  if (argc < 2) {
    write(std::cout, lib);
    return std::cout ? 0 : 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  write(out, lib);
  out.close();
  if (!out) {
    std::cerr << "surface_list: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
