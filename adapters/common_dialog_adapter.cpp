// A thin forwarder from the control's dialog seam to the common dialog component.
#include "adapters/common_dialog_adapter.h"

#include "platform/commdlg/common_dialog.h"

namespace adapters {

namespace {

// Holds one commdlg::CommonDialog and passes each call straight to it, keeping no copy of what was
// set. A caller sets the options, shows the dialog, then reads FileName; an exception from the
// component goes through to that caller.
class CommonDialogAdapter final : public scrivora::CommonDialog {
 public:
  void set_CancelError(ole::VARIANT_BOOL v) override { cd_.set_CancelError(v); }
  void set_DialogTitle(std::u16string_view title) override { cd_.set_DialogTitle(title); }
  void set_Filter(std::u16string_view filter) override { cd_.set_Filter(filter); }
  void set_Flags(ole::LONG flags) override { cd_.set_Flags(flags); }
  void ShowOpen() override { cd_.ShowOpen(); }
  void ShowSave() override { cd_.ShowSave(); }
  std::u16string FileName() override { return cd_.FileName(); }

 private:
  commdlg::CommonDialog cd_;
};

}  // namespace

// The caller becomes the only owner, and each call builds an adapter with its own component.
std::unique_ptr<scrivora::CommonDialog> make_common_dialog() {
  return std::make_unique<CommonDialogAdapter>();
}

}  // namespace adapters
