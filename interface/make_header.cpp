// Build step: writes <scrivora/kelvane.h>, the C++ view of the type library for hosts:
// the library's and classes' GUIDs and ProgIDs, every dual interface as an abstract class
// whose virtual functions are its vtable slots in order (after IDispatch's seven), the
// DISPIDs of every dispatch-only (event) interface, and the enumerations. Everything comes
// from the library model, so an interface added to the surface appears here by itself.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "interface/surface.h"
#include "platform/ole/bstr.h"

namespace {

using namespace ole;

std::string u8(std::u16string_view s) {
  return to_utf8(s);
}

std::string guid_literal(const GUID& g) {
  char buf[128];
  std::snprintf(buf, sizeof buf,
                "{0x%08x, 0x%04x, 0x%04x, {0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, "
                "0x%02x, 0x%02x}}",
                g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::string scalar_type(VARTYPE vt) {
  switch (vt) {
    case VT_I2:
      return "ole::SHORT";
    case VT_I4:
      return "ole::LONG";
    case VT_UI4:
      return "ole::ULONG";
    case VT_R4:
      return "float";
    case VT_R8:
      return "double";
    case VT_CY:
      return "ole::CY";
    case VT_DATE:
      return "ole::DATE";
    case VT_BOOL:
      return "ole::VARIANT_BOOL";
    case VT_BSTR:
      return "ole::BSTR";
    case VT_VARIANT:
      return "ole::VARIANT";
    case VT_DISPATCH:
      return "ole::IDispatch*";
    case VT_UNKNOWN:
      return "ole::IUnknown*";
    default:
      throw std::runtime_error("no C++ type for VARTYPE " + std::to_string(vt));
  }
}

// The C++ type of a value as the vtable passes it.
std::string cpp_type(const LibraryModel& lib, const TypeRef& ref) {
  if (ref.name.empty()) return scalar_type(ref.vt);
  for (const TypeModel& t : lib.types)
    if (t.name == ref.name) {
      if (t.kind == TKIND_ENUM) return u8(t.name);
      if (t.kind == TKIND_DISPATCH && (t.flags & TYPEFLAG_FDUAL)) return u8(t.name) + "*";
      return scalar_type(ref.vt);
    }
  if (ref.name == u"OLE_COLOR") return "ole::OLE_COLOR";
  if (ref.name == u"IFontDisp") return "ole::IFontDisp*";
  return scalar_type(ref.vt);  // another library's type: its automation type
}

void write_enum(std::ostream& out, const TypeModel& t) {
  if (!t.help.empty()) out << "// " << u8(t.help) << "\n";
  out << "enum class " << u8(t.name) << " : ole::LONG {\n";
  for (const ConstModel& c : t.consts) out << "  " << u8(c.name) << " = " << c.value << ",\n";
  out << "};\n\n";
}

void write_dual(std::ostream& out, const LibraryModel& lib, const TypeModel& t) {
  const std::string name = u8(t.name);
  out << "inline constexpr ole::IID IID_" << name << guid_literal(t.guid) << ";\n\n";
  if (!t.help.empty()) out << "// " << u8(t.help) << "\n";
  out << "// The dual interface's vtable: IDispatch's seven slots, then these in order.\n"
      << "struct " << name << " : ole::IDispatch {\n";
  for (const FuncModel& f : t.funcs) {
    std::string prefix;
    if (f.kind == INVOKE_PROPERTYGET) prefix = "get_";
    if (f.kind == INVOKE_PROPERTYPUT) prefix = "put_";
    if (f.kind == INVOKE_PROPERTYPUTREF) prefix = "putref_";
    std::string params;
    auto add = [&](const std::string& text) { params += (params.empty() ? "" : ", ") + text; };
    for (const ParamModel& p : f.params) {
      const std::string pname = p.name.empty() ? std::string("value") : u8(p.name);
      add(cpp_type(lib, p.type) + (p.by_ref ? "* " : " ") + pname);
    }
    if (f.result.vt != VT_EMPTY)
      add(cpp_type(lib, f.result) + "* " + (f.kind == INVOKE_PROPERTYGET ? "value" : "result"));
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(f.id));
    out << "  // DISPID " << id << (f.help.empty() ? "" : ": ") << u8(f.help) << "\n"
        << "  virtual ole::HRESULT " << prefix << u8(f.name) << "(" << params << ") = 0;\n";
  }
  out << "};\n\n";
}

void write_events(std::ostream& out, const TypeModel& t) {
  const std::string name = u8(t.name);
  out << "inline constexpr ole::IID DIID_" << name << guid_literal(t.guid) << ";\n\n"
      << "// The members of " << name << " by DISPID; arguments arrive by reference.\n"
      << "struct " << name << " {\n  enum : ole::DISPID {\n";
  for (const FuncModel& f : t.funcs) out << "    " << u8(f.name) << " = " << f.id << ",\n";
  out << "  };\n};\n\n";
}

std::string header(const LibraryModel& lib) {
  std::ostringstream out;
  const std::string libname = u8(lib.name);
  out << "// <scrivora/kelvane.h>: the type library " << libname
      << " for C++ hosts. Generated from the control's\n"
      << "// declaration at build time; do not edit.\n"
      << "#pragma once\n\n#include \"scrivora/ole.h\"\n\nnamespace " << libname << " {\n\n"
      << "inline constexpr ole::GUID LIBID_" << libname << guid_literal(lib.guid) << ";\n"
      << "inline constexpr ole::WORD LibraryMajor = " << lib.major << ";\n"
      << "inline constexpr ole::WORD LibraryMinor = " << lib.minor << ";\n\n";
  for (const TypeModel& t : lib.types)
    if (t.kind == TKIND_ENUM) write_enum(out, t);
  for (const TypeModel& t : lib.types)
    if (t.kind == TKIND_DISPATCH && (t.flags & TYPEFLAG_FDUAL)) out << "struct " << u8(t.name) << ";\n";
  out << "\n";
  for (const TypeModel& t : lib.types) {
    if (t.kind == TKIND_DISPATCH && (t.flags & TYPEFLAG_FDUAL)) write_dual(out, lib, t);
    if (t.kind == TKIND_DISPATCH && !(t.flags & TYPEFLAG_FDUAL)) write_events(out, t);
  }
  for (const TypeModel& t : lib.types)
    if (t.kind == TKIND_COCLASS) {
      const std::string name = u8(t.name);
      if (!t.help.empty()) out << "// " << u8(t.help) << "\n";
      out << "inline constexpr ole::CLSID CLSID_" << name << guid_literal(t.guid) << ";\n"
          << "inline constexpr char16_t ProgID_" << name << "[] = u\"" << libname << "." << name
          << "\";\n\n";
    }
  out << "}  // namespace " << libname << "\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kelvane_header OUTPUT.h\n";
    return 2;
  }
  try {
    const std::string text = header(kelvane::kelvane_library());
    std::ofstream out(argv[1], std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::cerr << "kelvane_header: cannot write " << argv[1] << '\n';
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "kelvane_header: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
