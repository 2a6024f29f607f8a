// make_font and describe: how the rest of the system creates and reads font objects.
#include "platform/font/font.h"
#include "platform/font/font_object.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"

namespace font {

using namespace ole;

ComPtr<IFontDisp> make_font(const FontDesc& desc) {
  // The object starts with one reference; attach hands that one to the pointer, where a further
  // AddRef would leak the font.
  return ComPtr<IFontDisp>::attach(static_cast<IFontDisp*>(new FontObject(desc)));
}

namespace {

FontDesc describe_font(IFont* f) {
  FontDesc d;
  Bstr name;
  check(f->get_Name(name.put()));
  d.name = name.str();
  check(f->get_Size(&d.size));
  // One variable serves the four flags. Comparing with 0 takes any nonzero value as true, be it 1
  // or -1.
  BOOL b = 0;
  check(f->get_Bold(&b));
  d.bold = b != 0;
  check(f->get_Italic(&b));
  d.italic = b != 0;
  check(f->get_Underline(&b));
  d.underline = b != 0;
  check(f->get_Strikethrough(&b));
  d.strikethrough = b != 0;
  check(f->get_Weight(&d.weight));
  check(f->get_Charset(&d.charset));
  return d;
}

// Reads one property by Invoke without arguments. A failure is thrown as ComError with the
// description and source the object supplied.
Variant get_property(IDispatch* disp, DISPID id) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant result;
  // Zeroed, so that strings the object does not fill in are null when they are attached below.
  EXCEPINFO info{};
  HRESULT h = disp->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                           result.put(), &info, nullptr);
  // The caller owns the strings in EXCEPINFO. They are attached before the result is tested, so
  // they are freed on success and on failure alike.
  Bstr description = Bstr::attach(info.bstrDescription);
  Bstr source = Bstr::attach(info.bstrSource);
  Bstr help = Bstr::attach(info.bstrHelpFile);
  if (FAILED(h)) {
    // DISP_E_EXCEPTION only says that details are in info; scode, when set, is the actual error.
    // With scode 0 the general code is kept.
    if (h == DISP_E_EXCEPTION && info.scode != 0) h = info.scode;
    throw ComError(h, description.str(), source.str());
  }
  return result;
}

bool truth(const Variant& v) {
  return v.to_bool() != VARIANT_FALSE;
}

// Through the font DISPIDs, for font objects that offer only IDispatch.
FontDesc describe_dispatch(IDispatch* disp) {
  FontDesc d;
  // Each attribute costs a separate Invoke, and the first one that fails ends the read by its
  // exception, so no half-filled description is returned.
  d.name = get_property(disp, DISPID_FONT_NAME).to_string();
  d.size = get_property(disp, DISPID_FONT_SIZE).to_cy();
  d.bold = truth(get_property(disp, DISPID_FONT_BOLD));
  d.italic = truth(get_property(disp, DISPID_FONT_ITALIC));
  d.underline = truth(get_property(disp, DISPID_FONT_UNDER));
  d.strikethrough = truth(get_property(disp, DISPID_FONT_STRIKE));
  d.weight = get_property(disp, DISPID_FONT_WEIGHT).to_i2();
  d.charset = get_property(disp, DISPID_FONT_CHARSET).to_i2();
  return d;
}

}  // namespace

FontDesc describe(IDispatch* font) {
  if (!font) throw ComError(E_POINTER, u"No font object");
  ComPtr<IFont> f;
  // Falling back to IDispatch depends on the query alone: once IFont is obtained, a failing getter
  // is reported and not retried through Invoke.
  if (SUCCEEDED(font->QueryInterface(IID_IFont, f.put_void())) && f) return describe_font(f.get());
  return describe_dispatch(font);
}

}  // namespace font
