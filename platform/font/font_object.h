// FontObject: the standard font object behind font::make_font. One C++ object offers
// IFont, IFontDisp (dispatch by the font DISPIDs), IPersistPropertyBag, and through an
// embedded container the IPropertyNotifySink connection point.
#pragma once

#include <string>

#include "platform/font/font.h"
#include "platform/ole/abi.h"
#include "platform/ole/connection_point.h"

namespace font {

class FontObject final : public ole::IFont, public ole::IFontDisp, public ole::IPersistPropertyBag {
 public:
  explicit FontObject(const FontDesc& desc);
  FontObject(const FontObject&) = delete;
  FontObject& operator=(const FontObject&) = delete;

  // IUnknown (shared by every interface)
  ole::HRESULT QueryInterface(ole::REFIID riid, void** ppv) noexcept override;
  ole::ULONG AddRef() noexcept override { return ++refs_; }
  ole::ULONG Release() noexcept override;

  // IFont
  ole::HRESULT get_Name(ole::BSTR* name) noexcept override;
  ole::HRESULT put_Name(ole::BSTR name) noexcept override;
  ole::HRESULT get_Size(ole::CY* size) noexcept override;
  ole::HRESULT put_Size(ole::CY size) noexcept override;
  ole::HRESULT get_Bold(ole::BOOL* bold) noexcept override;
  ole::HRESULT put_Bold(ole::BOOL bold) noexcept override;
  ole::HRESULT get_Italic(ole::BOOL* italic) noexcept override;
  ole::HRESULT put_Italic(ole::BOOL italic) noexcept override;
  ole::HRESULT get_Underline(ole::BOOL* underline) noexcept override;
  ole::HRESULT put_Underline(ole::BOOL underline) noexcept override;
  ole::HRESULT get_Strikethrough(ole::BOOL* strikethrough) noexcept override;
  ole::HRESULT put_Strikethrough(ole::BOOL strikethrough) noexcept override;
  ole::HRESULT get_Weight(ole::SHORT* weight) noexcept override;
  ole::HRESULT put_Weight(ole::SHORT weight) noexcept override;
  ole::HRESULT get_Charset(ole::SHORT* charset) noexcept override;
  ole::HRESULT put_Charset(ole::SHORT charset) noexcept override;
  ole::HRESULT get_hFont(ole::HFONT* hfont) noexcept override;
  ole::HRESULT Clone(ole::IFont** clone) noexcept override;
  ole::HRESULT IsEqual(ole::IFont* other) noexcept override;
  ole::HRESULT SetRatio(ole::LONG logical, ole::LONG himetric) noexcept override;
  ole::HRESULT QueryTextMetrics(ole::TEXTMETRICOLE* metrics) noexcept override;
  ole::HRESULT AddRefHfont(ole::HFONT hfont) noexcept override;
  ole::HRESULT ReleaseHfont(ole::HFONT hfont) noexcept override;
  ole::HRESULT SetHdc(ole::HDC hdc) noexcept override;

  // IDispatch (IFontDisp)
  ole::HRESULT GetTypeInfoCount(ole::UINT* pctinfo) noexcept override;
  ole::HRESULT GetTypeInfo(ole::UINT itinfo, ole::LCID lcid,
                           ole::ITypeInfo** pptinfo) noexcept override;
  ole::HRESULT GetIDsOfNames(ole::REFIID riid, ole::LPOLESTR* names, ole::UINT count,
                             ole::LCID lcid, ole::DISPID* dispids) noexcept override;
  ole::HRESULT Invoke(ole::DISPID member, ole::REFIID riid, ole::LCID lcid, ole::WORD flags,
                      ole::DISPPARAMS* params, ole::VARIANT* result, ole::EXCEPINFO* excepinfo,
                      ole::UINT* arg_err) noexcept override;

  // IPersistPropertyBag
  ole::HRESULT GetClassID(ole::CLSID* clsid) noexcept override;
  ole::HRESULT InitNew() noexcept override;
  ole::HRESULT Load(ole::IPropertyBag* bag, ole::IErrorLog* error_log) noexcept override;
  ole::HRESULT Save(ole::IPropertyBag* bag, ole::BOOL clear_dirty,
                    ole::BOOL save_all) noexcept override;

  // The attributes for C++ callers (the dispatch table and the property bag use these).
  // Each setter tells the advised sinks what changed; invalid values throw ComError.
  FontDesc desc() const;
  void set_name(std::u16string name);
  void set_size(ole::CY size);
  void set_bold(bool bold);
  void set_italic(bool italic);
  void set_underline(bool underline);
  void set_strikethrough(bool strikethrough);
  void set_weight(ole::SHORT weight);
  void set_charset(ole::SHORT charset);

 private:
  ~FontObject() = default;
  // Tells the advised IPropertyNotifySink sinks that `dispid` changed.
  void changed(ole::DISPID dispid);

  // Bold is not stored: it is Weight >= 600, so the two can never disagree.
  std::u16string name_;
  ole::CY size_;
  bool italic_;
  bool underline_;
  bool strikethrough_;
  ole::SHORT weight_;
  ole::SHORT charset_;
  ole::ULONG refs_ = 1;
  ole::ConnectionPointContainer points_{static_cast<ole::IFont*>(this)};
};

// The class identifier the font object reports through IPersist.
inline constexpr ole::CLSID CLSID_StdFont{
    0x0BE35203, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

inline constexpr ole::SHORT kWeightNormal = 400;
inline constexpr ole::SHORT kWeightBold = 700;
inline constexpr ole::SHORT kBoldThreshold = 600;

}  // namespace font
