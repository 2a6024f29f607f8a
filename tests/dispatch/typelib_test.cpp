// The type library model: its binary form, ITypeLib / ITypeInfo over it, and the
// resource table that carries it.
#include "platform/ole/typelib.h"

#include <gtest/gtest.h>

#include "platform/ole/dispatch.h"
#include "platform/ole/typelib_object.h"
#include "platform/ole/typelib_resource.h"
#include "tests/dispatch/widget.h"

namespace {

using namespace ole;

// Builds the library that the tests in this file read back. The order of the pushes matters: the
// widget interface is type 0 and the enum is type 1, and later checks fetch the enum by that
// index. IDispatch goes into imported rather than types, so the library still counts two types
// although the widget's base can be described.
LibraryModel sample() {
  LibraryModel lib;
  lib.name = u"widgets";
  lib.help = u"Widgets";
  lib.guid = GUID{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  lib.lcid = 1033;
  lib.major = 3;
  lib.types.push_back(to_type_model(widget::decl));
  TypeModel e;
  e.kind = TKIND_ENUM;
  e.name = u"eSize";
  e.guid = GUID{0x44444444, 0, 0, {}};
  e.consts = {{u"Small", 0}, {u"Large", -7}};
  lib.types.push_back(e);
  TypeModel dispatch;
  dispatch.name = u"IDispatch";
  dispatch.guid = IID_IDispatch;
  lib.imported.push_back(dispatch);
  return lib;
}

TEST(TypeLibModel, BinaryFormRoundTripsAndRejectsEveryTruncation) {
  const LibraryModel lib = sample();
  const auto bytes = serialize(lib);
  EXPECT_EQ(deserialize(bytes), lib);
  // Each proper prefix, from zero bytes up to one byte short, has to throw, so the reader must
  // check the remaining length before every read.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(deserialize(std::span(bytes).first(n)), ComError) << n;
  // One surplus byte is refused as well, which means a valid form is consumed exactly to its end.
  auto longer = bytes;
  longer.push_back(0);
  EXPECT_THROW(deserialize(longer), ComError);
}

TEST(TypeLibObject, DescribesFunctionsParametersAndConstants) {
  auto lib = TypeLibObject::create(sample());
  EXPECT_EQ(lib->GetTypeInfoCount(), 2u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(widget::iid, info.put()), S_OK);

  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attr->cFuncs, widget::funcs.size());
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  // Seven slots come before the interface's own functions, three from IUnknown and four from
  // IDispatch, and each slot is an eight-byte pointer.
  EXPECT_EQ(attr->cbSizeVft, (7 + widget::funcs.size()) * 8);
  info->ReleaseTypeAttr(attr);

  // Item's put (row 5): Index by reference (VT_PTR to VT_I2), then the value.
  FUNCDESC* f = nullptr;
  ASSERT_EQ(info->GetFuncDesc(5, &f), S_OK);
  EXPECT_EQ(f->memid, 3);
  EXPECT_EQ(f->invkind, INVOKE_PROPERTYPUT);
  ASSERT_EQ(f->cParams, 2);
  EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_PTR);
  EXPECT_EQ(f->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_I2);
  EXPECT_EQ(f->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_VARIANT);
  // The offset is in bytes: row 5 follows the seven inherited slots, so (7 + 5) * 8 = 96.
  EXPECT_EQ(f->oVft, (7 + 5) * 8);
  info->ReleaseFuncDesc(f);
  EXPECT_EQ(info->GetFuncDesc(99, &f), TYPE_E_ELEMENTNOTFOUND);

  BSTR names[4] = {};
  UINT count = 0;
  // The member's own name comes first and its parameters follow in order, so Bump with N and Text
  // fills three of the four places. Each returned string belongs to the caller and is freed below.
  ASSERT_EQ(info->GetNames(11, names, 4, &count), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(bstr_view(names[0]), u"Bump");
  EXPECT_EQ(bstr_view(names[2]), u"Text");
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);

  BSTR doc = nullptr;
  ASSERT_EQ(info->GetDocumentation(10, nullptr, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(bstr_view(doc), u"Adds.");
  SysFreeString(doc);

  HREFTYPE ref = 0;
  // A base is reached in two steps: implemented type 0 yields a handle, and the same type info
  // resolves that handle to a description.
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
  ComPtr<ITypeInfo> base;
  ASSERT_EQ(info->GetRefTypeInfo(ref, base.put()), S_OK);
  ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_IDispatch);
  base->ReleaseTypeAttr(attr);

  ComPtr<ITypeInfo> e;
  ASSERT_EQ(lib->GetTypeInfo(1, e.put()), S_OK);
  VARDESC* v = nullptr;
  ASSERT_EQ(e->GetVarDesc(1, &v), S_OK);
  EXPECT_EQ(v->varkind, VAR_CONST);
  EXPECT_EQ(v->lpvarValue->lVal, -7);
  BSTR name = nullptr;
  // The member id is read out of v, so v may be released only after this call.
  ASSERT_EQ(e->GetDocumentation(v->memid, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(bstr_view(name), u"Large");
  SysFreeString(name);
  e->ReleaseVarDesc(v);

  TLIBATTR* la = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
  EXPECT_EQ(la->lcid, 1033u);
  EXPECT_EQ(la->wMajorVerNum, 3);
  lib->ReleaseTLibAttr(la);

  // IsName ignores case and writes the library's own spelling back into the buffer, so this has to
  // be a writable array, not a pointer to a literal.
  char16_t buf[] = u"BUMP";
  BOOL found = 0;
  ASSERT_EQ(lib->IsName(buf, 0, &found), S_OK);
  EXPECT_TRUE(found);
  EXPECT_EQ(std::u16string_view(buf), u"Bump");
}

TEST(Resources, TableRoundTripsAndRejectsDamage) {
  // The second entry has no bytes, which checks that a zero-length resource keeps its place and
  // its id.
  const std::vector<Resource> in = {{"TYPELIB", 1, {1, 2, 3}}, {"BITMAP", 30000, {}}};
  const auto packed = pack_resources(in);
  const auto out = unpack_resources(packed);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].type, "TYPELIB");
  EXPECT_EQ(out[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(out[1].id, 30000u);
  for (std::size_t n = 0; n < packed.size(); ++n)
    EXPECT_THROW(unpack_resources(std::span(packed).first(n)), ComError) << n;
}

TEST(Resources, FileWithoutSectionIsAnError) {
  // The running test binary exists but has no resource section, while the next path cannot be
  // opened; both end in the same exception type.
  EXPECT_THROW(read_resources("/proc/self/exe"), ComError);
  EXPECT_THROW(read_resources("/nonexistent/file.ocx"), ComError);
}

}  // namespace
