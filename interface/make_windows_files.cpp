// Build step of the Linux build: writes what the Windows build compiles into kelvane.ocx
// from the same declarations as the Linux library file: the type library as IDL (for
// widl), the resource script (type library, version block, toolbox bitmap) and the bitmap
// as a .bmp file. The Windows build uses the committed copies in interface/windows/, and a
// test of the Linux build fails when they differ from what this writes.
//   kelvane_windows_files OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "interface/surface.h"
#include "interface/toolbox_bitmap.h"
#include "interface/version_block.h"
#include "platform/ole/bstr.h"

namespace {

using namespace ole;

std::string u8(std::u16string_view s) {
  return to_utf8(s);
}

std::string guid_text(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// A C string literal of IDL and of resource scripts.
std::string literal(std::u16string_view s) {
  std::string out = "\"";
  for (char c : u8(s)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string hex(std::int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(v));
  return buf;
}

std::string idl_type(const TypeRef& t) {
  if (!t.name.empty()) return u8(t.name) + (t.vt == VT_DISPATCH ? "*" : "");
  switch (t.vt) {
    case VT_I2:
      return "short";
    case VT_I4:
      return "long";
    case VT_UI1:
      return "unsigned char";
    case VT_UI4:
      return "unsigned long";
    case VT_R4:
      return "float";
    case VT_R8:
      return "double";
    case VT_CY:
      return "CURRENCY";
    case VT_DATE:
      return "DATE";
    case VT_BSTR:
      return "BSTR";
    case VT_BOOL:
      return "VARIANT_BOOL";
    case VT_VARIANT:
      return "VARIANT";
    case VT_DISPATCH:
      return "IDispatch*";
    case VT_UNKNOWN:
      return "IUnknown*";
    default:
      throw std::runtime_error("no IDL type for VARTYPE " + std::to_string(t.vt));
  }
}

// The attribute list of a member: its DISPID, its kind, its help string and its flags.
std::string member_attributes(const FuncModel& f) {
  std::string a = "id(" + hex(f.id) + ")";
  if (f.kind == INVOKE_PROPERTYGET) a += ", propget";
  if (f.kind == INVOKE_PROPERTYPUT) a += ", propput";
  if (f.kind == INVOKE_PROPERTYPUTREF) a += ", propputref";
  if (!f.help.empty()) a += ", helpstring(" + literal(f.help) + ")";
  if (f.flags & FUNCFLAG_FRESTRICTED) a += ", restricted";
  if (f.flags & FUNCFLAG_FHIDDEN) a += ", hidden";
  if (f.flags & FUNCFLAG_FNONBROWSABLE) a += ", nonbrowsable";
  if (f.flags & FUNCFLAG_FBINDABLE) a += ", bindable";
  if (f.flags & FUNCFLAG_FSOURCE) a += ", source";
  return a;
}

std::string parameters(const FuncModel& f, bool with_result) {
  std::string out;
  auto add = [&](const std::string& p) { out += (out.empty() ? "" : ", ") + p; };
  for (const ParamModel& p : f.params) {
    std::string attrs = p.by_ref ? "in, out" : "in";
    if (p.optional) attrs += ", optional";
    add("[" + attrs + "] " + idl_type(p.type) + (p.by_ref ? "* " : " ") +
        (p.name.empty() ? "value" : u8(p.name)));
  }
  if (with_result && f.result.vt != VT_EMPTY)
    add("[out, retval] " + idl_type(f.result) + "* result");
  return out;
}

std::string type_attributes(const TypeModel& t) {
  std::string a = "uuid(" + guid_text(t.guid) + ")";
  if (!t.help.empty()) a += ", helpstring(" + literal(t.help) + ")";
  const bool dispatch_only = t.kind == TKIND_DISPATCH && !(t.flags & TYPEFLAG_FDUAL);
  if (t.flags & TYPEFLAG_FDUAL) a += ", dual";
  if (t.flags & TYPEFLAG_FOLEAUTOMATION) a += ", oleautomation";
  if (t.flags & TYPEFLAG_FHIDDEN) a += ", hidden";
  if (t.flags & TYPEFLAG_FRESTRICTED) a += ", restricted";
  // widl takes this flag on interfaces only.
  if ((t.flags & TYPEFLAG_FNONEXTENSIBLE) && !dispatch_only) a += ", nonextensible";
  if (t.kind == TKIND_COCLASS) {
    if (t.flags & TYPEFLAG_FCONTROL) a += ", control";
    if (!(t.flags & TYPEFLAG_FCANCREATE)) a += ", noncreatable";
  }
  return a;
}

void write_interface(std::ostream& out, const TypeModel& t) {
  out << "  [" << type_attributes(t) << "]\n";
  if (t.flags & TYPEFLAG_FDUAL) {
    out << "  interface " << u8(t.name) << " : IDispatch {\n";
    for (const FuncModel& f : t.funcs)
      out << "    [" << member_attributes(f) << "]\n    HRESULT " << u8(f.name) << "("
          << parameters(f, true) << ");\n";
  } else {
    out << "  dispinterface " << u8(t.name) << " {\n  properties:\n  methods:\n";
    for (const FuncModel& f : t.funcs)
      out << "    [" << member_attributes(f) << "]\n    "
          << (f.result.vt == VT_EMPTY ? "void" : idl_type(f.result)) << " " << u8(f.name) << "("
          << parameters(f, false) << ");\n";
  }
  out << "  };\n\n";
}

std::string idl(const LibraryModel& lib) {
  std::ostringstream out;
  out << "// Generated by kelvane_windows_files from the declaration of the control's surface;\n"
         "// do not edit (see interface/make_windows_files.cpp).\n"
         "import \"ocidl.idl\";\n\n";
  std::string lib_attrs = "uuid(" + guid_text(lib.guid) + "), version(" +
                          std::to_string(lib.major) + "." + std::to_string(lib.minor) + ")";
  if (!lib.help.empty()) lib_attrs += ", helpstring(" + literal(lib.help) + ")";
  lib_attrs += ", lcid(" + std::to_string(lib.lcid) + ")";
  if (lib.flags & LIBFLAG_FCONTROL) lib_attrs += ", control";
  if (lib.flags & LIBFLAG_FHIDDEN) lib_attrs += ", hidden";
  if (lib.flags & LIBFLAG_FRESTRICTED) lib_attrs += ", restricted";
  out << "[" << lib_attrs << "]\nlibrary " << u8(lib.name) << " {\n"
      << "  importlib(\"stdole2.tlb\");\n\n";
  // Types of other libraries that are not in stdole2: declared here, with their own GUIDs.
  for (const TypeModel& t : lib.imported) {
    if (t.name == u"IDispatch" || t.name == u"IFontDisp" || t.name == u"OLE_COLOR") continue;
    if (t.kind != TKIND_DISPATCH) throw std::runtime_error("cannot declare " + u8(t.name));
    out << "  [uuid(" << guid_text(t.guid) << ")]\n  dispinterface " << u8(t.name)
        << " {\n  properties:\n  methods:\n  };\n\n";
  }
  // Enumerations first, since IDL names a type only after its definition; then the
  // interfaces, then the coclass.
  for (const TypeModel& t : lib.types) {
    if (t.kind != TKIND_ENUM) continue;
    out << "  typedef [" << type_attributes(t) << "]\n  enum " << u8(t.name) << " {\n";
    for (std::size_t i = 0; i < t.consts.size(); ++i)
      out << "    " << u8(t.consts[i].name) << " = " << t.consts[i].value
          << (i + 1 < t.consts.size() ? ",\n" : "\n");
    out << "  } " << u8(t.name) << ";\n\n";
  }
  for (const TypeModel& t : lib.types)
    if (t.kind == TKIND_DISPATCH) write_interface(out, t);
  for (const TypeModel& t : lib.types) {
    if (t.kind != TKIND_COCLASS) continue;
    out << "  [" << type_attributes(t) << "]\n  coclass " << u8(t.name) << " {\n";
    for (const ImplModel& i : t.impls) {
      std::string a;
      auto add = [&](const char* s) { a += (a.empty() ? "" : ", ") + std::string(s); };
      if (i.flags & IMPLTYPEFLAG_FDEFAULT) add("default");
      if (i.flags & IMPLTYPEFLAG_FSOURCE) add("source");
      if (i.flags & IMPLTYPEFLAG_FRESTRICTED) add("restricted");
      const TypeModel* impl = lib.find(i.name);
      const bool dual = impl && (impl->flags & TYPEFLAG_FDUAL);
      out << "    " << (a.empty() ? "" : "[" + a + "] ") << (dual ? "interface " : "dispinterface ")
          << u8(i.name) << ";\n";
    }
    out << "  };\n\n";
  }
  out << "};\n";
  return out.str();
}

std::string version_text(const std::array<std::uint16_t, 4>& v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
         std::to_string(v[3]);
}

std::string resource_script(const kelvane::VersionBlock& version) {
  std::ostringstream out;
  out << "// Generated by kelvane_windows_files; do not edit (see "
         "interface/make_windows_files.cpp).\n"
         "// The resources of kelvane.ocx: the type library that widl compiles, the toolbox\n"
         "// bitmap and the version block.\n"
         "#pragma code_page(65001)\n\n"
         "1 TYPELIB \"kelvane.tlb\"\n"
      << kelvane::ToolboxBitmapId << " BITMAP \"toolbox.bmp\"\n\n"
      << "1 VERSIONINFO\n"
      << "FILEVERSION " << version_text(version.file_version) << "\n"
      << "PRODUCTVERSION " << version_text(version.product_version) << "\n"
      << "FILEFLAGSMASK 0x3F\nFILEFLAGS 0\nFILEOS 0x40004\nFILETYPE 2\nFILESUBTYPE 0\n"
      << "BEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904B0\"\n    BEGIN\n";
  for (const auto& [key, value] : version.strings)
    out << "      VALUE " << literal(key) << ", " << literal(value) << "\n";
  out << "    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n"
         "    VALUE \"Translation\", 0x409, 1200\n  END\nEND\n";
  return out.str();
}

// The device-independent bitmap with the file header that .bmp files carry.
std::string bitmap_file(const std::vector<std::uint8_t>& dib) {
  kelvane::read_bitmap_info(dib);  // throws on a damaged bitmap
  auto field = [&](std::size_t at) {
    return static_cast<std::uint32_t>(dib[at] | dib[at + 1] << 8 | dib[at + 2] << 16 |
                                      dib[at + 3] << 24);
  };
  const std::uint32_t header = field(0);
  const std::uint16_t bits = static_cast<std::uint16_t>(dib[14] | dib[15] << 8);
  std::uint32_t colours = field(32);
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  const std::uint32_t offset = 14 + header + colours * 4;
  const std::uint32_t size = 14 + static_cast<std::uint32_t>(dib.size());
  std::string out = "BM";
  for (std::uint32_t v : {size, 0u, offset})
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  out.append(reinterpret_cast<const char*>(dib.data()), dib.size());
  return out;
}

void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kelvane_windows_files OUTPUT_FOLDER\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    write(folder / "kelvane.idl", idl(kelvane::kelvane_library()));
    write(folder / "kelvane.rc", resource_script(kelvane::scrivora_version()));
    write(folder / "toolbox.bmp", bitmap_file(kelvane::toolbox_bitmap()));
  } catch (const std::exception& e) {
    std::cerr << "kelvane_windows_files: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
