// FakeFont: the font object for tests (see fake_font.h).
#include "tests/support/fake_font.h"

#include <atomic>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"

namespace scrivora::testing {
namespace {

// Serves font properties out of a plain FakeFontState through Invoke, which routes each get or put
// by DISPID to one field and converts the value with ole::Variant. Errors are thrown as
// ole::ComError inside ole::guarded. A test makes the object with make_fake_font and reaches the
// same state through fake_font_state, so a put from the code under test shows up there, and a
// field set there is what the next get returns. The state lives inside the object, so that pointer
// is dead after the last Release.
class FakeFont final : public ole::IFontDisp {
 public:
  explicit FakeFont(const FakeFontState& s) : state(s) {}

  ole::HRESULT QueryInterface(ole::REFIID riid, void** ppv) override {
    if (!ppv) return ole::E_POINTER;
    if (riid == ole::IID_IUnknown || riid == ole::IID_IDispatch || riid == ole::IID_IFontDisp) {
      *ppv = static_cast<ole::IFontDisp*>(this);
      AddRef();
      return ole::S_OK;
    }
    *ppv = nullptr;
    return ole::E_NOINTERFACE;
  }
  ole::ULONG AddRef() override { return ++refs_; }
  ole::ULONG Release() override {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    ole::ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  ole::HRESULT GetTypeInfoCount(ole::UINT* n) override {
    // Zero means no type information, in line with GetTypeInfo answering E_NOTIMPL.
    if (n) *n = 0;
    return ole::S_OK;
  }
  ole::HRESULT GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo**) override {
    return ole::E_NOTIMPL;
  }
  ole::HRESULT GetIDsOfNames(ole::REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID,
                             ole::DISPID*) override {
    // No name is resolved here, so callers must pass the font DISPIDs to Invoke directly.
    return ole::DISP_E_UNKNOWNNAME;
  }
  ole::HRESULT Invoke(ole::DISPID member, ole::REFIID, ole::LCID, ole::WORD flags,
                      ole::DISPPARAMS* params, ole::VARIANT* result, ole::EXCEPINFO*,
                      ole::UINT*) override {
    return ole::guarded([&] {
      // Get is tested before put, so a call carrying both flags is served as a read.
      if (flags & ole::DISPATCH_PROPERTYGET) {
        // Counted before the lookup, so a get that fails on an unknown DISPID counts as well.
        ++state.reads;
        ole::Variant v = get(member);
        if (result) *result = v.detach();
        return;
      }
      if (flags & ole::DISPATCH_PROPERTYPUT) {
        if (!params || params->cArgs != 1) throw ole::ComError(ole::DISP_E_BADPARAMCOUNT);
        put(member, ole::Variant(params->rgvarg[0]));
        return;
      }
      // A call with neither flag, such as a plain method call or a put by reference alone, ends
      // here.
      throw ole::ComError(ole::DISP_E_MEMBERNOTFOUND);
    });
  }

  FakeFontState state;

 private:
  ole::Variant get(ole::DISPID member) const {
    switch (member) {
      case ole::DISPID_FONT_NAME:
        return ole::Variant::from_string(state.name);
      case ole::DISPID_FONT_SIZE:
        // A CY counts ten-thousandths, so the default of 80000 is a size of 8 points.
        return ole::Variant::from_cy(state.size);
      case ole::DISPID_FONT_BOLD:
        return ole::Variant::from_bool(state.bold);
      case ole::DISPID_FONT_ITALIC:
        return ole::Variant::from_bool(state.italic);
      case ole::DISPID_FONT_UNDER:
        return ole::Variant::from_bool(state.underline);
      case ole::DISPID_FONT_STRIKE:
        return ole::Variant::from_bool(state.strikethrough);
      case ole::DISPID_FONT_WEIGHT:
        return ole::Variant::from_i2(state.weight);
      case ole::DISPID_FONT_CHARSET:
        return ole::Variant::from_i2(state.charset);
      default:
        throw ole::ComError(ole::DISP_E_MEMBERNOTFOUND);
    }
  }
  void put(ole::DISPID member, const ole::Variant& v) {
    switch (member) {
      case ole::DISPID_FONT_NAME:
        state.name = v.to_string();
        break;
      case ole::DISPID_FONT_SIZE:
        state.size = v.to_cy();
        break;
      case ole::DISPID_FONT_BOLD:
        state.bold = v.to_bool() != 0;
        break;
      case ole::DISPID_FONT_ITALIC:
        state.italic = v.to_bool() != 0;
        break;
      case ole::DISPID_FONT_UNDER:
        state.underline = v.to_bool() != 0;
        break;
      case ole::DISPID_FONT_STRIKE:
        state.strikethrough = v.to_bool() != 0;
        break;
      case ole::DISPID_FONT_WEIGHT:
        // Weight and bold are independent fields: putting 700 here leaves bold as it was.
        state.weight = v.to_i2();
        break;
      case ole::DISPID_FONT_CHARSET:
        state.charset = v.to_i2();
        break;
      default:
        throw ole::ComError(ole::DISP_E_MEMBERNOTFOUND);
    }
  }

  std::atomic<ole::ULONG> refs_{1};
};

}  // namespace

ole::ComPtr<ole::IFontDisp> make_fake_font(const FakeFontState& state) {
  // The count starts at 1 for the creator, and attach takes over that reference without adding
  // another.
  return ole::ComPtr<ole::IFontDisp>::attach(new FakeFont(state));
}

FakeFontState* fake_font_state(ole::IFontDisp* font) {
  // The cast yields null for a null pointer as well as for a font of another class.
  auto* f = dynamic_cast<FakeFont*>(font);
  return f ? &f->state : nullptr;
}

}  // namespace scrivora::testing
