// The dialog seam: the members of the common dialog `CD` that the control uses.
// platform/commdlg implements it; tests use recording fakes. Members may throw
// ole::ComError.
#pragma once

#include <string>
#include <string_view>

#include "platform/ole/abi.h"

namespace scrivora {

class CommonDialog {
 public:
  virtual ~CommonDialog() = default;
  virtual void set_CancelError(ole::VARIANT_BOOL v) = 0;
  virtual void set_DialogTitle(std::u16string_view title) = 0;
  // The platform's filter form: "Text (*.txt)|*.txt|All files (*.*)|*.*".
  virtual void set_Filter(std::u16string_view filter) = 0;
  virtual void set_Flags(ole::LONG flags) = 0;
  // Modal; return when the user has closed the dialog.
  virtual void ShowOpen() = 0;
  virtual void ShowSave() = 0;
  // The confirmed full path, or empty after a cancel.
  virtual std::u16string FileName() = 0;
};

}  // namespace scrivora
