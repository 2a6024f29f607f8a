// The common dialog component: builds the request, shows it, keeps the answer.
#include "platform/commdlg/common_dialog.h"

#include "platform/commdlg/file_filter.h"
#include "platform/ole/com_error.h"
#include "platform/ui/backend.h"

namespace commdlg {

void CommonDialog::ShowOpen() {
  show(Kind::Open);
}
void CommonDialog::ShowSave() {
  show(Kind::Save);
}

void CommonDialog::show(Kind kind) {
  ui::FileDialogRequest request;
  request.kind = kind == Kind::Open ? ui::FileDialogKind::Open : ui::FileDialogKind::Save;
  request.title = title_;
  request.filter_text = filter_;
  request.filters = parse_filter(filter_);
  request.filter_index = filter_index_;
  request.flags = flags_;
  request.init_dir = init_dir_;
  request.file_name = file_name_;

  std::optional<std::u16string> picked = ui::backend().file_dialog(request);
  // Only a confirmed showing leaves a name behind, so a caller that reads FileName
  // after a cancel never sees an earlier showing's path.
  file_name_ = picked ? std::move(*picked) : std::u16string();
  if (!picked && cancel_error_ != ole::VARIANT_FALSE)
    throw ole::ComError(kCancelError, u"Cancel was selected.", u"CommonDialog");
}

}  // namespace commdlg
