// The type library in kelvane.ocx, as the system reads it, says what the declaration of
// the surface says: every type with its GUID, name, help string and flags, every member
// with its DISPID, kind, parameter names and types and help string, every enumeration
// value, and the coclass's interfaces. (The property categories are no type library data:
// the control reports them through ICategorizeProperties.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interface/surface.h"
#include "platform/fileio/file_name.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/server_registry.h"

namespace {

using namespace ole;

std::u16string ocx_path() {
  const std::filesystem::path test =
      fileio::path_of(module_path(reinterpret_cast<const void*>(&ocx_path)));
  return (test.parent_path() / KELVANE_OCX_FROM_TEST).lexically_normal().u16string();
}

std::string u8(std::u16string_view s) {
  return to_utf8(s);
}

struct Documentation {
  std::u16string name, help;
};

Documentation documentation(ITypeInfo* info, MEMBERID id) {
  Bstr name, help;
  EXPECT_EQ(info->GetDocumentation(id, name.put(), help.put(), nullptr, nullptr), S_OK);
  return {name.str(), help.str()};
}

// The member of `info` with this DISPID and kind, as the system describes it.
struct Member {
  FUNCDESC* desc = nullptr;
  std::vector<std::u16string> names;  // the member's, then its parameters'
};

Member find_member(ITypeInfo* info, const TYPEATTR& attr, DISPID id, INVOKEKIND kind) {
  Member m;
  for (UINT i = 0; i < attr.cFuncs; ++i) {
    FUNCDESC* desc = nullptr;
    if (info->GetFuncDesc(i, &desc) != S_OK) continue;
    if (desc->memid == id && desc->invkind == kind) {
      m.desc = desc;
      break;
    }
    info->ReleaseFuncDesc(desc);
  }
  if (!m.desc) return m;
  BSTR names[32] = {};
  UINT count = 0;
  EXPECT_EQ(info->GetNames(id, names, 32, &count), S_OK);
  for (UINT i = 0; i < count; ++i) m.names.push_back(Bstr::attach(names[i]).str());
  return m;
}

// The automation type of a parameter or result: a by-reference parameter is a pointer to
// its type, an interface a pointer to its user-defined type, and a named type takes its
// name from its type info.
TypeRef type_of(ITypeInfo* info, const TYPEDESC& desc, bool& by_ref) {
  int pointers = 0;
  const TYPEDESC* t = &desc;
  while (t->vt == VT_PTR) {
    t = t->lptdesc;
    ++pointers;
  }
  by_ref = pointers == 1;
  if (t->vt != VT_USERDEFINED) return {t->vt, {}};
  ComPtr<ITypeInfo> ref;
  EXPECT_EQ(info->GetRefTypeInfo(t->hreftype, ref.put()), S_OK);
  if (!ref) return {VT_USERDEFINED, {}};
  TYPEATTR* attr = nullptr;
  ref->GetTypeAttr(&attr);
  const TYPEKIND kind = attr->typekind;
  const VARTYPE alias = attr->tdescAlias.vt;
  ref->ReleaseTypeAttr(attr);
  const std::u16string name = documentation(ref.get(), -1).name;
  if (kind == TKIND_DISPATCH || kind == TKIND_INTERFACE) {
    by_ref = pointers == 2;
    return {VT_DISPATCH, name};
  }
  if (kind == TKIND_ALIAS) return {alias, name};
  return {VT_I4, name};  // an enumeration
}

// Where widl's type library says less than the declaration: OLE_COLOR, which it takes from
// ocidl.idl, becomes its base type (a property browser shows a number, not a colour), and
// the font of a by-reference assignment (propputref) reads as a pointer to a pointer.
// Checked to differ still, so that a widl that gets them right makes this test say so.
bool known_difference(const FuncModel& f, const ParamModel& p, const TypeRef& got, bool by_ref) {
  if (p.type.name == u"OLE_COLOR") return got.name.empty() && got.vt == VT_UI4;
  if (f.kind == INVOKE_PROPERTYPUTREF && p.type.name == u"IFontDisp") return by_ref;
  return false;
}

class KelvaneTypeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::u16string path = ocx_path();
    ASSERT_EQ(LoadTypeLib(path.c_str(), lib_.put()), S_OK) << u8(path);
  }
  ComPtr<ITypeLib> lib_;
  const LibraryModel model_ = kelvane::kelvane_library();
};

TEST_F(KelvaneTypeLibrary, LibraryAttributes) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, model_.guid);
  EXPECT_EQ(attr->lcid, model_.lcid);
  EXPECT_EQ(attr->wMajorVerNum, model_.major);
  EXPECT_EQ(attr->wMinorVerNum, model_.minor);
  EXPECT_EQ(attr->wLibFlags & LIBFLAG_FCONTROL, model_.flags & LIBFLAG_FCONTROL);
  lib_->ReleaseTLibAttr(attr);
  Bstr name, help;
  ASSERT_EQ(lib_->GetDocumentation(-1, name.put(), help.put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.str(), model_.name);
  EXPECT_EQ(help.str(), model_.help);
}

// Types, members, parameters and help strings, for every type of the declaration.
TEST_F(KelvaneTypeLibrary, EveryDeclaredTypeAndMember) {
  for (const TypeModel& type : model_.types) {
    SCOPED_TRACE(u8(type.name));
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(type.guid, info.put()), S_OK);
    const Documentation doc = documentation(info.get(), -1);
    EXPECT_EQ(doc.name, type.name);
    EXPECT_EQ(doc.help, type.help);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, type.kind);
    // (The dispatch view of a dual interface does not carry FOLEAUTOMATION; its vtable view
    // does.)
    constexpr WORD Compared =
        TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
    EXPECT_EQ(attr->wTypeFlags & Compared, type.flags & Compared);

    if (type.kind == TKIND_ENUM) {
      ASSERT_EQ(attr->cVars, type.consts.size());
      for (UINT i = 0; i < attr->cVars; ++i) {
        VARDESC* var = nullptr;
        ASSERT_EQ(info->GetVarDesc(i, &var), S_OK);
        EXPECT_EQ(documentation(info.get(), var->memid).name, type.consts[i].name);
        EXPECT_EQ(Variant(*var->lpvarValue).to_i4(), type.consts[i].value)
            << u8(type.consts[i].name);
        info->ReleaseVarDesc(var);
      }
    }

    for (const FuncModel& f : type.funcs) {
      SCOPED_TRACE(u8(f.name) + " kind " + std::to_string(f.kind));
      Member m = find_member(info.get(), *attr, f.id, f.kind);
      ASSERT_NE(m.desc, nullptr) << "no member with DISPID " << f.id;
      ASSERT_FALSE(m.names.empty());
      EXPECT_EQ(m.names[0], f.name);
      EXPECT_EQ(documentation(info.get(), f.id).help, f.help);
      constexpr WORD FlagsCompared =
          FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN | FUNCFLAG_FNONBROWSABLE | FUNCFLAG_FBINDABLE;
      EXPECT_EQ(m.desc->wFuncFlags & FlagsCompared, f.flags & FlagsCompared);
      ASSERT_EQ(static_cast<std::size_t>(m.desc->cParams), f.params.size());
      for (std::size_t i = 0; i < f.params.size(); ++i) {
        const ParamModel& want = f.params[i];
        if (!want.name.empty()) {
          ASSERT_GT(m.names.size(), i + 1);
          EXPECT_EQ(m.names[i + 1], want.name);
        }
        bool by_ref = false;
        const TypeRef got = type_of(info.get(), m.desc->lprgelemdescParam[i].tdesc, by_ref);
        if (want.type.name == u"OLE_COLOR" ||
            (f.kind == INVOKE_PROPERTYPUTREF && want.type.name == u"IFontDisp")) {
          EXPECT_TRUE(known_difference(f, want, got, by_ref)) << "widl now gets it right";
          continue;
        }
        EXPECT_EQ(by_ref, want.by_ref) << u8(want.name);
        EXPECT_EQ(got.name, want.type.name) << u8(want.name);
        if (want.type.name.empty()) {
          EXPECT_EQ(got.vt, want.type.vt) << u8(want.name);
        }
      }
      bool by_ref = false;
      const TypeRef result = type_of(info.get(), m.desc->elemdescFunc.tdesc, by_ref);
      if (f.result.vt == VT_EMPTY) {
        EXPECT_TRUE(result.vt == VT_VOID || result.vt == VT_HRESULT) << result.vt;
      } else if (f.result.name == u"OLE_COLOR") {
        EXPECT_TRUE(result.name.empty() && result.vt == VT_UI4) << "widl now gets it right";
      } else {
        EXPECT_EQ(result.name, f.result.name);
        if (f.result.name.empty()) {
          EXPECT_EQ(result.vt, f.result.vt);
        }
      }
      info->ReleaseFuncDesc(m.desc);
    }

    if (type.kind == TKIND_COCLASS) {
      ASSERT_EQ(attr->cImplTypes, type.impls.size());
      for (UINT i = 0; i < attr->cImplTypes; ++i) {
        INT flags = 0;
        ASSERT_EQ(info->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(flags, type.impls[i].flags);
        HREFTYPE ref = 0;
        ASSERT_EQ(info->GetRefTypeOfImplType(i, &ref), S_OK);
        ComPtr<ITypeInfo> impl;
        ASSERT_EQ(info->GetRefTypeInfo(ref, impl.put()), S_OK);
        EXPECT_EQ(documentation(impl.get(), -1).name, type.impls[i].name);
      }
    }
    info->ReleaseTypeAttr(attr);
  }
}

// A name resolves to the same DISPID through the system's dispatch over the embedded type
// library as through the control's own GetIDsOfNames (the declaration).
TEST_F(KelvaneTypeLibrary, NamesGiveTheDeclaredIds) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(kelvane::IID__Scrivora, info.put()), S_OK);
  for (const FuncModel& f : model_.find(u"_Scrivora")->funcs) {
    std::u16string name = f.name;
    LPOLESTR names[] = {name.data()};
    MEMBERID id = 0;
    EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK) << u8(f.name);
    EXPECT_EQ(id, f.id) << u8(f.name);
  }
}

}  // namespace
