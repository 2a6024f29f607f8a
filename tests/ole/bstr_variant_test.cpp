// BSTR layout and VARIANT lifetime: what a client written against the documented ABI
// relies on.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ole/bstr.h"
#include "platform/ole/variant.h"

namespace ole {
namespace {

// Checks string and variant ownership from the outside. The byte count is read straight out of
// memory and compared with what the length functions report, while the variant test watches a
// reference count and compares string pointers to tell a duplicate from a shared value. Raw
// VARIANT structures are initialised before use and cleared by hand, whereas the wrappers do this
// through their scope.
std::uint32_t length_prefix(BSTR s) {
  std::uint32_t n;
  std::memcpy(&n, reinterpret_cast<const char*>(s) - 4, 4);
  return n;
}

TEST(Bstr, LayoutIsLengthPrefixedAndTerminated) {
  BSTR s = SysAllocString(u"abc");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(length_prefix(s), 6u);
  EXPECT_EQ(s[3], u'\0');
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  SysFreeString(s);

  const char16_t with_nul[] = {u'a', u'\0', u'b'};
  s = SysAllocStringLen(with_nul, 3);
  EXPECT_EQ(SysStringLen(s), 3u) << "embedded NULs count";
  EXPECT_EQ(s[2], u'b');
  EXPECT_EQ(s[3], u'\0');
  SysFreeString(s);

  s = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(s), 4u);
  EXPECT_EQ(std::u16string_view(s, 4), std::u16string_view(u"\0\0\0\0", 4));
  SysFreeString(s);

  s = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringByteLen(s), 3u);
  EXPECT_EQ(SysStringLen(s), 1u);
  EXPECT_EQ(std::memcmp(s, "xyz\0", 4), 0) << "bytes kept as given, then terminated";
  SysFreeString(s);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // That many two-byte characters cannot be counted in the 32-bit byte prefix, so the size has to
  // be rejected before any allocation.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr) << "too large fails cleanly";
}

TEST(Bstr, Utf8RoundTripAndInvalidInput) {
  const std::u16string text = u"Gr\u00FC\u00DFe \U0001F600";
  EXPECT_EQ(from_utf8(to_utf8(text)), text);
  EXPECT_EQ(from_utf8("a\xFF"
                      "b"),
            u"a\uFFFDb");
  // A lone high surrogate has no UTF-8 form, so it becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  Bstr b(u"copy");
  Bstr c = b;
  EXPECT_NE(b.get(), c.get());
  EXPECT_EQ(c.view(), u"copy");
  EXPECT_TRUE(Bstr().empty());
}

// Counts references so that copies and clears can be checked.
class Counted final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Does not delete at zero because the test keeps the object on the stack. The initial 1 stands
  // for the test itself.
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(Variant, CopyIsDeepAndClearReleases) {
  Counted object;
  {
    Variant a = Variant::from_unknown(&object);
    EXPECT_EQ(object.refs, 2u);
    Variant b = a;
    EXPECT_EQ(object.refs, 3u);
    // Assignment must drop the reference b held, taking the count from 3 to 2, with a keeping the
    // other.
    b = Variant::from_string(u"text");
    EXPECT_EQ(object.refs, 2u);
    Variant c = b;
    EXPECT_NE(c.raw().bstrVal, b.raw().bstrVal);
    EXPECT_TRUE(c == b);
  }
  EXPECT_EQ(object.refs, 1u);

  // A by-reference variant owns nothing: clearing it leaves the referenced string alone.
  Bstr owned(u"kept");
  BSTR raw = owned.get();
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &raw;
  VARIANT copy;
  VariantInit(&copy);
  // Follows pbstrVal and duplicates the string, so the result loses VT_BYREF and needs its own
  // clear.
  ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, raw);
  EXPECT_EQ(bstr_view(copy.bstrVal), u"kept");
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(VariantClear(&ref), S_OK);
  EXPECT_EQ(owned.view(), u"kept");

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
}

}  // namespace
}  // namespace ole
