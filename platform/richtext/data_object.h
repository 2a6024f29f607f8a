// The drag-and-drop data object: an automation object (IDispatch) holding text, RTF
// and a file list, shared by reference between the box, its event sinks and the view.
// Automation members: GetData(format), GetFormat(format), SetData([value], [format]),
// Clear(), Files(index) and FileCount.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"
#include "platform/ui/clipboard.h"

namespace richtext {

// Clipboard format numbers as hosts know them.
inline constexpr ole::SHORT CFText = 1;
inline constexpr ole::SHORT CFFiles = 15;
inline constexpr ole::SHORT CFRTF = -16639;

class DataObject final : public ole::IDispatch {
 public:
  static ole::ComPtr<DataObject> make();
  // The same data as the clipboard carries it (RTF as bytes), and back: how a view
  // hands over what the desktop drops and offers what is dragged out.
  static ole::ComPtr<DataObject> make(const ui::ClipboardContent& content);
  ui::ClipboardContent content() const;

  void set_text(std::u16string t) { text_ = std::move(t); }
  void set_rtf(std::u16string r) { rtf_ = std::move(r); }
  void set_files(std::vector<std::u16string> f) { files_ = std::move(f); }
  const std::optional<std::u16string>& text() const { return text_; }
  const std::optional<std::u16string>& rtf() const { return rtf_; }
  const std::optional<std::vector<std::u16string>>& files() const { return files_; }
  bool has(ole::SHORT format) const;
  void clear();

  ole::HRESULT QueryInterface(ole::REFIID riid, void** ppv) override;
  ole::ULONG AddRef() override { return ++refs_; }
  ole::ULONG Release() override;
  ole::HRESULT GetTypeInfoCount(ole::UINT* count) override;
  ole::HRESULT GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo** info) override;
  ole::HRESULT GetIDsOfNames(ole::REFIID, ole::LPOLESTR* names, ole::UINT count, ole::LCID,
                             ole::DISPID* ids) override;
  ole::HRESULT Invoke(ole::DISPID member, ole::REFIID, ole::LCID, ole::WORD flags,
                      ole::DISPPARAMS* params, ole::VARIANT* result, ole::EXCEPINFO* excepinfo,
                      ole::UINT* arg_err) override;

 private:
  DataObject() = default;
  ~DataObject() = default;

  ole::ULONG refs_ = 1;
  std::optional<std::u16string> text_;
  std::optional<std::u16string> rtf_;
  std::optional<std::vector<std::u16string>> files_;
};

}  // namespace richtext
