// CommonDialog (the component CD): the open and save file dialog with its properties.
// Showing is modal and goes to the current ui backend; the headless one answers from
// the script. After a cancel FileName is empty, and with CancelError True the showing
// raises the cancel error (32755).
#pragma once

#include <string>
#include <string_view>

#include "platform/ole/abi.h"

namespace commdlg {

inline constexpr ole::HRESULT kCancelError = ole::ctl_error(32755);

// Flags of the file dialog that this component reads.
inline constexpr ole::LONG cdlOFNHideReadOnly = 0x4;

class CommonDialog {
 public:
  ole::VARIANT_BOOL CancelError() const { return cancel_error_; }
  void set_CancelError(ole::VARIANT_BOOL v) { cancel_error_ = v; }
  const std::u16string& DialogTitle() const { return title_; }
  void set_DialogTitle(std::u16string_view title) { title_ = title; }
  const std::u16string& Filter() const { return filter_; }
  void set_Filter(std::u16string_view filter) { filter_ = filter; }
  ole::LONG Flags() const { return flags_; }
  void set_Flags(ole::LONG flags) { flags_ = flags; }
  const std::u16string& FileName() const { return file_name_; }
  void set_FileName(std::u16string_view name) { file_name_ = name; }
  const std::u16string& InitDir() const { return init_dir_; }
  void set_InitDir(std::u16string_view dir) { init_dir_ = dir; }
  ole::INT FilterIndex() const { return filter_index_; }
  void set_FilterIndex(ole::INT index) { filter_index_ = index; }

  // Modal. Throw ole::ComError(kCancelError) after a cancel when CancelError is True.
  void ShowOpen();
  void ShowSave();

 private:
  enum class Kind { Open, Save };
  void show(Kind kind);

  ole::VARIANT_BOOL cancel_error_ = ole::VARIANT_FALSE;
  std::u16string title_;
  std::u16string filter_;
  ole::LONG flags_ = 0;
  std::u16string file_name_;
  std::u16string init_dir_;
  ole::INT filter_index_ = 0;
};

}  // namespace commdlg
