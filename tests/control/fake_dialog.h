// A do-nothing common dialog: the control core never uses it, but the control needs one.
#pragma once

#include "documents/common_dialog.h"

namespace scrivora::testing {

class NullDialog : public CommonDialog {
 public:
  void set_CancelError(ole::VARIANT_BOOL) override {}
  void set_DialogTitle(std::u16string_view) override {}
  void set_Filter(std::u16string_view) override {}
  void set_Flags(ole::LONG) override {}
  void ShowOpen() override {}
  void ShowSave() override {}
  std::u16string FileName() override { return {}; }
};

}  // namespace scrivora::testing
