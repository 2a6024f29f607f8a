// The type library inside kelvane.ocx, read from the file without loading it, compared
// with the declared surface; the GUIDs, slot order, resources and exports of the file.
#include "interface/surface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "interface/toolbox_bitmap.h"
#include "interface/version_block.h"
#include "platform/ole/bstr.h"
#include "platform/ole/guid.h"
#include "platform/ole/typelib_resource.h"
#include "platform/richtext/box_members.h"
#include "tests/interface/surface_table.h"

namespace {

using namespace ole;

// Reads the library file along two routes and holds both to the declared tables. The fixture turns
// the TYPELIB resource into a model, which is handy for whole comparisons, and also opens the file
// with LoadTypeLib, which shows what a host sees through ITypeLib and ITypeInfo. Lookups go by
// type name or DISPID, and slot order has a test of its own. Other tests compare event
// declarations in memory, read the remaining resources, feed in damaged copies and load the file
// for its exports. This path is the input they share.
const std::string ocx = KELVANE_OCX;

// Gives the word used in the tables' parameter lists. A type's own name wins over its VARTYPE, so
// an enumeration stored as a number shows as eFind and not as Long.
std::u16string type_text(const TypeRef& t) {
  if (!t.name.empty()) return t.name;
  static const std::map<VARTYPE, std::u16string> names = {
      {VT_I2, u"Integer"},  {VT_I4, u"Long"},      {VT_R4, u"Single"},
      {VT_BSTR, u"String"}, {VT_BOOL, u"Boolean"}, {VT_VARIANT, u"Variant"}};
  // at() throws for a VARTYPE without an entry, so an unexpected type fails the test and does not
  // pass as an empty word.
  return names.at(t.vt);
}

// "Name:Type ..." of a function's parameters; fails the test if one is by value.
std::u16string params_text(const FuncModel& f, std::size_t count) {
  std::u16string out;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(f.params[i].by_ref) << to_utf8(f.name);
    // The blank goes before every entry but the first, so the text matches the table without a
    // trailing blank.
    if (i) out += u" ";
    out += f.params[i].name + u":" + type_text(f.params[i].type);
  }
  return out;
}

// Loads the file anew for each test, once as a model and once as an ITypeLib, so the two views can
// be compared with the same rows.
class FileLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bytes = find_resource(ocx, "TYPELIB", 1);
    // Fatal, because deserialize below dereferences the result.
    ASSERT_TRUE(bytes);
    model = deserialize(*bytes);
    const std::u16string path = from_utf8(ocx);
    ASSERT_EQ(LoadTypeLib(path.c_str(), lib.put()), S_OK);
  }
  // Returns a reference into model, so it is valid as long as the fixture's model is.
  const TypeModel& type(std::u16string_view name) {
    const TypeModel* t = model.find(name);
    EXPECT_TRUE(t) << to_utf8(std::u16string(name));
    return *t;
  }
  // A get and its put share one id, so the kind is needed to choose between them. A null result
  // means no such accessor, which one test expects for Font's plain put.
  const FuncModel* func(const TypeModel& t, DISPID id, INVOKEKIND kind) {
    for (const FuncModel& f : t.funcs)
      if (f.id == id && f.kind == kind) return &f;
    return nullptr;
  }
  // Reads help through ITypeInfo and not from the model, so the text is checked the way a host
  // would get it.
  std::u16string help_of(ITypeInfo* info, DISPID id) {
    Bstr name, doc;
    EXPECT_EQ(info->GetDocumentation(id, name.put(), doc.put(), nullptr, nullptr), S_OK);
    return doc.str();
  }

  LibraryModel model;
  ComPtr<ITypeLib> lib;
};

TEST_F(FileLibrary, LibraryAttributesAndPinnedGuids) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->lcid, 1033u);
  EXPECT_EQ(attr->wMajorVerNum, 3);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  lib->ReleaseTLibAttr(attr);
  Bstr name, doc;
  // Index -1 asks for the library itself and not for one of its types.
  ASSERT_EQ(lib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.view(), u"kelvane");
  EXPECT_EQ(doc.view(), u"Scrivora");

  const std::pair<std::u16string_view, const char*> pinned[] = {
      {u"kelvane", "{18855F48-A4B8-482C-A070-614C6DF9C2A2}"},
      {u"Scrivora", "{90F8BD2B-D0A1-4D64-AC0C-9B872EFE95DF}"},
      {u"_Scrivora", "{AE043C4C-5B70-4878-943D-FE3FBB152174}"},
      {u"__Scrivora", "{4C015FBE-9A9F-4F4F-9E42-0F7ABC509872}"},
      {u"_ScrivoraArrange", "{1B740950-EBBA-4455-89D0-DEE63FEB12B1}"},
      {u"eBorderStyle", "{9BDD87A1-1BD7-440F-92E4-818FB2FC99DB}"},
      {u"eFind", "{412DB792-E4BD-4A00-979C-84E4CD97840B}"},
      {u"eFileType", "{31970BC2-A1BA-49CC-A659-B0AE6A37C9C4}"},
      {u"eMousePointer", "{955D6F2C-32A3-4D5A-AEC5-4DD987E3E21D}"},
      {u"eReplace", "{B637B6A4-F7F1-465D-B65B-2660B9814632}"},
      {u"eScrollBars", "{8F8E4604-880D-453E-B4AD-9FA3E07BA9BE}"},
  };
  for (const auto& [type_name, guid] : pinned) {
    // The first pinned row is the library's own GUID, which is not in the list of types.
    const GUID g = type_name == u"kelvane" ? model.guid : type(type_name).guid;
    EXPECT_EQ(guid_to_string(g), guid) << guid;
  }
  // Eleven GUIDs are pinned and one is the library's, which leaves ten types. An extra type would
  // be caught here.
  EXPECT_EQ(model.types.size(), 10u);
}

TEST_F(FileLibrary, CoclassAndInterfaceFlags) {
  const TypeModel& coclass = type(u"Scrivora");
  EXPECT_EQ(coclass.kind, TKIND_COCLASS);
  EXPECT_TRUE(coclass.flags & TYPEFLAG_FCONTROL);
  ASSERT_EQ(coclass.impls.size(), 2u);
  // The order of the two entries is checked too: the default interface first, then the default
  // source interface for events.
  EXPECT_EQ(coclass.impls[0], (ImplModel{u"_Scrivora", IMPLTYPEFLAG_FDEFAULT}));
  EXPECT_EQ(coclass.impls[1],
            (ImplModel{u"__Scrivora", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}));

  // Comparing the masked flags with the whole mask demands all four bits; a plain truth test would
  // accept any one of them.
  const WORD dual =
      TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
  EXPECT_EQ(type(u"_Scrivora").flags & dual, dual);
  const TypeModel& events = type(u"__Scrivora");
  EXPECT_TRUE(events.flags & TYPEFLAG_FHIDDEN);
  EXPECT_TRUE(events.flags & TYPEFLAG_FNONEXTENSIBLE);
  // Events are called through Invoke, so this interface must not claim a vtable.
  EXPECT_FALSE(events.flags & TYPEFLAG_FDUAL);
}

TEST_F(FileLibrary, PropertiesMatchTheDeclaredTable) {
  const TypeModel& t = type(u"_Scrivora");
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kelvane::IID__Scrivora, info.put()), S_OK);
  for (const auto& row : surface_table::properties) {
    SCOPED_TRACE(to_utf8(std::u16string(row.name)));
    const FuncModel* get = func(t, row.id, INVOKE_PROPERTYGET);
    const bool is_font = row.name == u"Font";
    // Font holds an object reference, so its setter is a putref.
    const FuncModel* put = func(t, row.id, is_font ? INVOKE_PROPERTYPUTREF : INVOKE_PROPERTYPUT);
    ASSERT_TRUE(get && put);
    EXPECT_EQ(get->name, row.name);
    EXPECT_EQ(get->result, (TypeRef{row.vt, std::u16string(row.type_name)}));
    // The new value is the last parameter. For SelTabs the index stands before it.
    EXPECT_EQ(put->params.back().type, get->result);
    if (is_font) {
      // Font must not offer a plain put beside its putref.
      EXPECT_FALSE(func(t, row.id, INVOKE_PROPERTYPUT));
    }
    EXPECT_EQ(get->category, row.category);
    EXPECT_EQ(bool(get->flags & FUNCFLAG_FNONBROWSABLE), row.category == 0);
    EXPECT_EQ(help_of(info.get(), row.id), row.help);
    const bool indexed = row.name == u"SelTabs";
    EXPECT_EQ(params_text(*get, get->params.size()), indexed ? u"Element:Integer" : u"");
    // SelTabs takes Element and the value, the others just the value.
    EXPECT_EQ(put->params.size(), indexed ? 2u : 1u);
  }
}

// A property of a named type (an enumeration, OLE_COLOR, the font interface) refers to that
// very type through ITypeInfo, as a property browser follows it to offer the enum's members.
TEST_F(FileLibrary, NamedPropertyTypesReferToTheirOwnTypeInfo) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kelvane::IID__Scrivora, info.put()), S_OK);
  std::map<std::u16string, std::u16string> seen;  // property -> referenced type
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FUNCDESC* fd = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &fd), S_OK);
    // An interface type such as IFontDisp is reached through a pointer, so the loop strips pointer
    // levels until the named type itself is left.
    const TYPEDESC* t = &fd->elemdescFunc.tdesc;
    while (t->vt == VT_PTR) t = t->lptdesc;
    // Only gets are examined, because there the property's type is the function's result; a put
    // carries it in a parameter.
    if (fd->invkind == INVOKE_PROPERTYGET && t->vt == VT_USERDEFINED) {
      Bstr member, referenced;
      info->GetDocumentation(fd->memid, member.put(), nullptr, nullptr, nullptr);
      ComPtr<ITypeInfo> ref;
      // An hreftype has meaning only to the type information it came from, so it is resolved on
      // the same info.
      ASSERT_EQ(info->GetRefTypeInfo(t->hreftype, ref.put()), S_OK);
      ref->GetDocumentation(MEMBERID_NIL, referenced.put(), nullptr, nullptr, nullptr);
      seen[member.str()] = referenced.str();
    }
    info->ReleaseFuncDesc(fd);
  }
  info->ReleaseTypeAttr(attr);
  for (const auto& row : surface_table::properties) {
    if (row.type_name.empty()) continue;
    SCOPED_TRACE(to_utf8(std::u16string(row.name)));
    // A property without a reference gets an empty entry from operator[], which differs from the
    // non-empty name expected.
    EXPECT_EQ(seen[std::u16string(row.name)], row.type_name);
  }
}

TEST_F(FileLibrary, MethodsAndEventsMatchTheDeclaredTable) {
  struct Case {
    std::u16string_view iface;
    std::span<const surface_table::Member> rows;
  };
  const Case cases[] = {{u"_Scrivora", surface_table::methods},
                        {u"__Scrivora", surface_table::events}};
  // One loop serves both interfaces, since methods and events share a row type and the same rules.
  for (const Case& c : cases) {
    const TypeModel& t = type(c.iface);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(t.guid, info.put()), S_OK);
    for (const auto& row : c.rows) {
      SCOPED_TRACE(to_utf8(std::u16string(row.name)));
      const FuncModel* f = func(t, row.id, INVOKE_FUNC);
      ASSERT_TRUE(f);
      EXPECT_EQ(f->name, row.name);
      // Also fails through params_text if a parameter is by value.
      EXPECT_EQ(params_text(*f, f->params.size()), row.params);
      EXPECT_EQ(f->result.vt, row.result);
      EXPECT_EQ(help_of(info.get(), row.id), row.help);
      for (const ParamModel& p : f->params) EXPECT_FALSE(p.optional);
    }
    // The loop above finds rows absent from the file; this count finds functions absent from the
    // table. Property accessors are left out by kind, so _Scrivora counts 18 of its 88 functions.
    std::size_t methods = 0;
    for (const FuncModel& f : t.funcs) methods += f.kind == INVOKE_FUNC;
    EXPECT_EQ(methods, c.rows.size());
  }
}

// The box's event rows, from which the control's relay raises its events, and the
// declared event interface say the same: a row whose id, name or arguments drifted would
// raise an event that hosts bind to under another name or with other arguments.
TEST(DeclaredSurface, TheBoxsEventRowsAreTheDeclaredEvents) {
  struct Row {
    std::u16string_view name;
    DISPID id;
    std::vector<VARTYPE> types;
    std::vector<std::u16string_view> names;
  };
// An argument is a parenthesised pair. Placing ARG_NAME_OF_ in front of it turns the pair into
// that macro's argument list.
#define ARG_NAME_(arg) ARG_NAME_OF_ arg
// The empty u"" literal joins with the stringised name and makes the whole a UTF-16 literal:
// (type, KeyAscii) gives u"KeyAscii".
#define ARG_NAME_OF_(type, name) u"" #name
// Expands one event row into a Row initialiser with its trailing comma, so the two lists below can
// follow each other without a separator.
#define EVENT_ROW(Name, dispid, ...)        \
  Row{u"" #Name,                            \
      dispid,                               \
      {SCRIVORA_BOX_VARTYPES(__VA_ARGS__)}, \
      {SCRIVORA_PP_MAP(ARG_NAME_, __VA_ARGS__)}},
  const std::vector<Row> rows = {SCRIVORA_BOX_EVENTS(EVENT_ROW) SCRIVORA_HOST_EVENTS(EVENT_ROW)};
#undef EVENT_ROW
#undef ARG_NAME_OF_
#undef ARG_NAME_
  const InterfaceDecl& events = kelvane::scrivora_events();
  // With equal sizes, a declared event that has no row cannot slip through the search by row.
  ASSERT_EQ(events.funcs.size(), rows.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(to_utf8(row.name));
    // Searched by id, so the two lists may be in different order.
    auto f = std::find_if(events.funcs.begin(), events.funcs.end(),
                          [&](const FuncDecl& d) { return d.id == row.id; });
    ASSERT_NE(f, events.funcs.end());
    EXPECT_EQ(f->name, row.name);
    // Fatal, because the loop below indexes both lists up to this size.
    ASSERT_EQ(f->params.size(), row.types.size());
    for (std::size_t i = 0; i < row.types.size(); ++i) {
      EXPECT_EQ(f->params[i].type.vt, row.types[i]) << i;
      EXPECT_EQ(f->params[i].name, row.names[i]) << i;
      EXPECT_EQ(f->params[i].pass, Pass::ByReference) << i;
    }
  }
}

// Each property's get then its put, in declaration order, then the methods: the slots of
// the dual vtable, after IDispatch's seven.
TEST_F(FileLibrary, SlotOrderOfTheDualInterface) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kelvane::IID__Scrivora, info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  // Copied out, because attr is given back before the loop that needs the count.
  const UINT count = attr->cFuncs;
  // 70 accessors and 18 methods make 88 functions.
  EXPECT_EQ(count, 35u * 2 + 18);
  // Slots are 8 bytes, so the table takes (7 + 88) * 8 = 760 bytes.
  EXPECT_EQ(attr->cbSizeVft, (7 + count) * 8);
  info->ReleaseTypeAttr(attr);

  // The order a caller bound to the vtable relies on, built from the table's rows.
  std::vector<std::pair<DISPID, INVOKEKIND>> expected;
  for (const auto& p : surface_table::properties) {
    expected.emplace_back(p.id, INVOKE_PROPERTYGET);
    expected.emplace_back(p.id, p.name == u"Font" ? INVOKE_PROPERTYPUTREF : INVOKE_PROPERTYPUT);
  }
  for (const auto& m : surface_table::methods) expected.emplace_back(m.id, INVOKE_FUNC);
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
    EXPECT_EQ(f->memid, expected[i].first) << i;
    EXPECT_EQ(f->invkind, expected[i].second) << i;
    // Offsets are in bytes. The get of Text is function 24, so its slot is 31 and its offset 248.
    EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + i) * 8)) << i;
    info->ReleaseFuncDesc(f);
  }
}

TEST_F(FileLibrary, EnumerationValues) {
  const std::pair<std::u16string_view, std::vector<ConstModel>> enums[] = {
      {u"eBorderStyle", {{u"NoBorder", 0}, {u"FixedSingle", 1}}},
      {u"eFind", {{u"WholeWord", 2}, {u"MatchCase", 4}, {u"NoHighlight", 8}}},
      {u"eFileType", {{u"RichTextFormat", 0}, {u"TextFormat", 1}}},
      {u"eMousePointer",
       {{u"Default", 0},
        {u"Arrow", 1},
        {u"Cross", 2},
        {u"Beam", 3},
        {u"Icon", 4},
        {u"Size", 5},
        {u"SizeNESW", 6},
        {u"SizeNS", 7},
        {u"SizeNWSE", 8},
        {u"SizeEW", 9},
        {u"UpArrow", 10},
        {u"Hourglass", 11},
        {u"NoDrop", 12},
        {u"ArrowHourglass", 13},
        {u"ArrowQuestion", 14},
        {u"SizeAll", 15}}},
      {u"eReplace", {{u"BynaryCompare", 0}, {u"TextCompare", 1}, {u"DatabaseCompare", 2}}},
      {u"eScrollBars", {{u"None", 0}, {u"Horizontal", 1}, {u"Vertical", 2}, {u"Both", 3}}},
  };
  // Compares whole lists, so names, values, order and number of constants must agree.
  for (const auto& [name, values] : enums) EXPECT_EQ(type(name).consts, values);

  // Through ITypeInfo as well: the constants' values.
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kelvane::GUID_eFind, info.put()), S_OK);
  VARDESC* v = nullptr;
  // Indexes count from 0, so 2 is NoHighlight, the third constant of eFind.
  ASSERT_EQ(info->GetVarDesc(2, &v), S_OK);
  EXPECT_EQ(v->lpvarValue->lVal, 8);
  info->ReleaseVarDesc(v);
}

TEST(LibraryFile, VersionBlockAndToolboxBitmap) {
  const auto version = find_resource(ocx, "VERSION", 1);
  ASSERT_TRUE(version);
  const auto block = kelvane::VersionBlock::decode(*version);
  // The numeric version and the strings below are stored apart, so both are checked: 1, 0, 0, 7
  // here and 1.00.0007 there.
  EXPECT_EQ(block.file_version, (std::array<std::uint16_t, 4>{1, 0, 0, 7}));
  EXPECT_EQ(block.product_version, (std::array<std::uint16_t, 4>{1, 0, 0, 7}));
  const std::pair<std::u16string_view, std::u16string_view> strings[] = {
      {u"FileVersion", u"1.00.0007"},    {u"ProductVersion", u"1.00.0007"},
      {u"FileDescription", u"Scrivora"}, {u"ProductName", u"Scrivora"},
      {u"InternalName", u"kelvane"},     {u"OriginalFilename", u"kelvane.ocx"},
      {u"OLESelfRegister", u""}};
  for (const auto& [key, value] : strings) {
    const std::u16string* found = block.find(key);
    ASSERT_TRUE(found) << to_utf8(std::u16string(key));
    EXPECT_EQ(*found, value);
  }

  const auto bitmap = find_resource(ocx, "BITMAP", 30000);
  ASSERT_TRUE(bitmap);
  const auto info = kelvane::read_bitmap_info(*bitmap);
  EXPECT_EQ(info.width, 16);
  EXPECT_EQ(info.height, 15);
  EXPECT_EQ(info.bits_per_pixel, 8);
}

// A damaged library file is an error, never a crash or an out-of-bounds read.
TEST(LibraryFile, DamagedFilesAreRefused) {
  std::ifstream in(ocx, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Makes sure the cuts below, up to 4096 bytes, really shorten the file.
  ASSERT_GT(whole.size(), 4096u);
  // The process id keeps test runs that share the temporary directory from overwriting each
  // other's copy.
  const auto path = std::filesystem::temp_directory_path() /
                    ("kelvane-damaged-" + std::to_string(getpid()) + ".ocx");
  auto write = [&](const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before a
    // reader opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  // A 64-bit ELF header is 64 bytes long, so 63 cuts into it and 64 leaves the header with nothing
  // behind it. The larger sizes keep the header while the tail of the file is gone.
  for (std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{63}, std::size_t{64},
                           std::size_t{4096}, whole.size() / 2}) {
    write(whole.substr(0, size));
    EXPECT_THROW(read_resources(path.string()), ComError) << size;
  }
  // Section headers said to lie past the end of the file.
  std::string moved = whole;
  // In a 64-bit ELF header the eight bytes at 0x28 hold the offset of the section headers. Filled
  // with 0x7f they give a huge number that is still positive if read as signed.
  for (int i = 0; i < 8; ++i) moved[0x28 + i] = '\x7f';
  write(moved);
  EXPECT_THROW(read_resources(path.string()), ComError);
  ComPtr<ITypeLib> lib;
  const std::u16string name = from_utf8(path.string());
  // The same damage that makes read_resources throw must come out of the COM entry point as an
  // HRESULT.
  EXPECT_EQ(LoadTypeLib(name.c_str(), lib.put()), TYPE_E_CANTLOADLIBRARY);
  // The checks since the file was first written are non-fatal, so a failed one still reaches this
  // removal.
  std::filesystem::remove(path);
}

TEST(LibraryFile, ExportsOnlyTheFourEntryPoints) {
  // RTLD_NOW resolves function symbols at load time, so a missing one fails here with a message
  // from dlerror and not at a later call.
  void* lib = dlopen(ocx.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(lib) << dlerror();
  for (const char* name :
       {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"})
    EXPECT_TRUE(dlsym(lib, name)) << name;
  // The library's own C++ code stays hidden.
  EXPECT_FALSE(dlsym(lib, "_ZN7kelvane15kelvane_libraryEv"));
  // dlsym takes the raw symbol, so C++ functions have to be named in mangled form.
  EXPECT_FALSE(dlsym(lib, "_ZN7kelvane16scrivora_vtableEv"));
  auto can_unload = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllCanUnloadNow"));
  // The test has created no object from this library, so it must agree to be unloaded.
  EXPECT_EQ(can_unload(), S_OK);
  // Comes last, as can_unload points into the library's code.
  dlclose(lib);
}

}  // namespace
