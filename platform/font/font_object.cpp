// The standard font object: IFont, IFontDisp, the notification point and persistence.
#include "platform/font/font_object.h"

#include <utility>

#include "platform/font/font_properties.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"

namespace font {

using namespace ole;

namespace {

ole::SHORT weight_of(const FontDesc& d) {
  // The Bold flag wins over a Weight that contradicts it.
  if (d.bold && d.weight < kBoldThreshold) return kWeightBold;
  if (!d.bold && d.weight >= kBoldThreshold) return kWeightNormal;
  return d.weight;
}

BOOL to_bool(bool b) {
  return b ? -1 : 0;
}

template <class T, class F>
HRESULT get_into(T* out, F&& value) noexcept {
  if (!out) return E_POINTER;
  return guarded([&] { *out = value(); });
}

void fill_excepinfo(EXCEPINFO* info, const ComError& e) {
  if (!info) return;
  *info = EXCEPINFO{};
  info->scode = e.code();
  info->bstrSource = SysAllocString(e.source().empty() ? u"Font" : e.source().c_str());
  if (!e.description().empty()) info->bstrDescription = SysAllocString(e.description().c_str());
}

}  // namespace

FontObject::FontObject(const FontDesc& desc)
    : name_(desc.name),
      size_(desc.size),
      italic_(desc.italic),
      underline_(desc.underline),
      strikethrough_(desc.strikethrough),
      weight_(weight_of(desc)),
      charset_(desc.charset) {
  points_.add(IID_IPropertyNotifySink);
}

void FontObject::changed(DISPID dispid) {
  if (ConnectionPoint* point = points_.find(IID_IPropertyNotifySink))
    point->for_each_sink(
        [&](IUnknown* sink) { static_cast<IPropertyNotifySink*>(sink)->OnChanged(dispid); });
}

HRESULT FontObject::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  void* p = nullptr;
  if (riid == IID_IUnknown || riid == IID_IFont)
    p = static_cast<IFont*>(this);
  else if (riid == IID_IDispatch || riid == IID_IFontDisp)
    p = static_cast<IFontDisp*>(this);
  else if (riid == IID_IConnectionPointContainer)
    p = static_cast<IConnectionPointContainer*>(&points_);
  else if (riid == IID_IPersistPropertyBag || riid == IID_IPersist)
    p = static_cast<IPersistPropertyBag*>(this);
  *ppv = p;
  if (!p) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG FontObject::Release() noexcept {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// ---- C++ accessors ----

FontDesc FontObject::desc() const {
  FontDesc d;
  d.name = name_;
  d.size = size_;
  d.bold = weight_ >= kBoldThreshold;
  d.italic = italic_;
  d.underline = underline_;
  d.strikethrough = strikethrough_;
  d.weight = weight_;
  d.charset = charset_;
  return d;
}

void FontObject::set_name(std::u16string name) {
  name_ = std::move(name);
  changed(DISPID_FONT_NAME);
}

void FontObject::set_size(CY size) {
  if (size.int64 < 0) throw ComError(CTL_E_INVALIDPROPERTYVALUE, u"Invalid property value");
  size_ = size;
  changed(DISPID_FONT_SIZE);
}

void FontObject::set_bold(bool bold) {
  const SHORT before = weight_;
  weight_ = bold ? kWeightBold : kWeightNormal;
  changed(DISPID_FONT_BOLD);
  if (weight_ != before) changed(DISPID_FONT_WEIGHT);
}

void FontObject::set_italic(bool italic) {
  italic_ = italic;
  changed(DISPID_FONT_ITALIC);
}

void FontObject::set_underline(bool underline) {
  underline_ = underline;
  changed(DISPID_FONT_UNDER);
}

void FontObject::set_strikethrough(bool strikethrough) {
  strikethrough_ = strikethrough;
  changed(DISPID_FONT_STRIKE);
}

void FontObject::set_weight(SHORT weight) {
  const bool was_bold = weight_ >= kBoldThreshold;
  weight_ = weight;
  changed(DISPID_FONT_WEIGHT);
  if ((weight_ >= kBoldThreshold) != was_bold) changed(DISPID_FONT_BOLD);
}

void FontObject::set_charset(SHORT charset) {
  charset_ = charset;
  changed(DISPID_FONT_CHARSET);
}

// ---- IFont ----

HRESULT FontObject::get_Name(BSTR* name) noexcept {
  return get_into(name, [&] { return Bstr(name_).detach(); });
}
HRESULT FontObject::put_Name(BSTR name) noexcept {
  return guarded([&] { set_name(std::u16string(bstr_view(name))); });
}
HRESULT FontObject::get_Size(CY* size) noexcept {
  return get_into(size, [&] { return size_; });
}
HRESULT FontObject::put_Size(CY size) noexcept {
  return guarded([&] { set_size(size); });
}
HRESULT FontObject::get_Bold(BOOL* bold) noexcept {
  return get_into(bold, [&] { return to_bool(weight_ >= kBoldThreshold); });
}
HRESULT FontObject::put_Bold(BOOL bold) noexcept {
  return guarded([&] { set_bold(bold != 0); });
}
HRESULT FontObject::get_Italic(BOOL* italic) noexcept {
  return get_into(italic, [&] { return to_bool(italic_); });
}
HRESULT FontObject::put_Italic(BOOL italic) noexcept {
  return guarded([&] { set_italic(italic != 0); });
}
HRESULT FontObject::get_Underline(BOOL* underline) noexcept {
  return get_into(underline, [&] { return to_bool(underline_); });
}
HRESULT FontObject::put_Underline(BOOL underline) noexcept {
  return guarded([&] { set_underline(underline != 0); });
}
HRESULT FontObject::get_Strikethrough(BOOL* strikethrough) noexcept {
  return get_into(strikethrough, [&] { return to_bool(strikethrough_); });
}
HRESULT FontObject::put_Strikethrough(BOOL strikethrough) noexcept {
  return guarded([&] { set_strikethrough(strikethrough != 0); });
}
HRESULT FontObject::get_Weight(SHORT* weight) noexcept {
  return get_into(weight, [&] { return weight_; });
}
HRESULT FontObject::put_Weight(SHORT weight) noexcept {
  return guarded([&] { set_weight(weight); });
}
HRESULT FontObject::get_Charset(SHORT* charset) noexcept {
  return get_into(charset, [&] { return charset_; });
}
HRESULT FontObject::put_Charset(SHORT charset) noexcept {
  return guarded([&] { set_charset(charset); });
}

// There are no system font handles or text metrics on this platform; renderers read
// the attributes instead.
HRESULT FontObject::get_hFont(HFONT* hfont) noexcept {
  if (hfont) *hfont = 0;
  return E_NOTIMPL;
}
HRESULT FontObject::SetRatio(LONG logical, LONG himetric) noexcept {
  return (logical == 0 || himetric == 0) ? E_INVALIDARG : S_OK;
}
HRESULT FontObject::QueryTextMetrics(TEXTMETRICOLE*) noexcept {
  return E_NOTIMPL;
}
HRESULT FontObject::AddRefHfont(HFONT) noexcept {
  return E_NOTIMPL;
}
HRESULT FontObject::ReleaseHfont(HFONT) noexcept {
  return E_NOTIMPL;
}
HRESULT FontObject::SetHdc(HDC) noexcept {
  return S_OK;
}

HRESULT FontObject::Clone(IFont** clone) noexcept {
  if (!clone) return E_POINTER;
  *clone = nullptr;
  return guarded([&] { *clone = static_cast<IFont*>(new FontObject(desc())); });
}

HRESULT FontObject::IsEqual(IFont* other) noexcept {
  if (!other) return E_POINTER;
  HRESULT result = S_FALSE;
  HRESULT h = guarded([&] {
    ComPtr<IDispatch> disp;
    check(other->QueryInterface(IID_IDispatch, disp.put_void()));
    const FontDesc a = desc();
    const FontDesc b = describe(disp.get());
    const bool same = a.name == b.name && a.size.int64 == b.size.int64 && a.weight == b.weight &&
                      a.italic == b.italic && a.underline == b.underline &&
                      a.strikethrough == b.strikethrough && a.charset == b.charset;
    result = same ? S_OK : S_FALSE;
  });
  return FAILED(h) ? h : result;
}

// ---- IDispatch ----

HRESULT FontObject::GetTypeInfoCount(UINT* pctinfo) noexcept {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT FontObject::GetTypeInfo(UINT, LCID, ITypeInfo** pptinfo) noexcept {
  if (pptinfo) *pptinfo = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT FontObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                  DISPID* dispids) noexcept {
  if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (!names || !dispids) return E_POINTER;
  HRESULT h = S_OK;
  const FontProperty* p = names[0] ? find_font_property(std::u16string_view(names[0])) : nullptr;
  dispids[0] = p ? p->dispid : DISPID_UNKNOWN;
  if (!p) h = DISP_E_UNKNOWNNAME;
  // Properties take no named arguments.
  for (UINT i = 1; i < count; ++i) {
    dispids[i] = DISPID_UNKNOWN;
    h = DISP_E_UNKNOWNNAME;
  }
  return h;
}

HRESULT FontObject::Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_err) noexcept {
  if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  const FontProperty* prop = find_font_property(member);
  if (!prop) return DISP_E_MEMBERNOTFOUND;
  const UINT args = params ? params->cArgs : 0;
  const UINT named = params ? params->cNamedArgs : 0;

  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (args != 1 || !params->rgvarg) return DISP_E_BADPARAMCOUNT;
    if (named > 1 || (named == 1 && (!params->rgdispidNamedArgs ||
                                     params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
      return DISP_E_PARAMNOTFOUND;
    Variant value;
    HRESULT h = guarded([&] { value = Variant(params->rgvarg[0]).changed_to(prop->type); });
    if (FAILED(h)) {
      if (arg_err) *arg_err = 0;
      return h;
    }
    try {
      prop->set(*this, value);
      return S_OK;
    } catch (const ComError& e) {
      fill_excepinfo(excepinfo, e);
      return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
    if (args != 0) return DISP_E_BADPARAMCOUNT;
    return guarded([&] {
      Variant v = prop->get(*this);
      if (result) *result = v.detach();
    });
  }
  return DISP_E_MEMBERNOTFOUND;
}

// ---- IPersistPropertyBag ----

HRESULT FontObject::GetClassID(CLSID* clsid) noexcept {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_StdFont;
  return S_OK;
}

HRESULT FontObject::InitNew() noexcept {
  return S_OK;
}

HRESULT FontObject::Load(IPropertyBag* bag, IErrorLog* error_log) noexcept {
  if (!bag) return E_POINTER;
  return guarded([&] {
    // Keys the bag lacks keep their current values; a value that cannot serve is an
    // error, so a damaged entry is never half applied as something else.
    for (const FontProperty& p : font_properties()) {
      const std::u16string key(p.name);
      Variant read;
      read.get()->vt = p.type;  // the type we would like back, with an empty value
      read.get()->llVal = 0;
      if (FAILED(bag->Read(key.c_str(), read.get(), error_log))) continue;
      p.set(*this, read.changed_to(p.type));
    }
  });
}

HRESULT FontObject::Save(IPropertyBag* bag, BOOL, BOOL) noexcept {
  if (!bag) return E_POINTER;
  return guarded([&] {
    for (const FontProperty& p : font_properties()) {
      const std::u16string key(p.name);
      Variant v = p.get(*this);
      check(bag->Write(key.c_str(), v.get()));
    }
  });
}

}  // namespace font
