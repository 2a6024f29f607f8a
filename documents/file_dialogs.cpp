// ShowOpenFile and ShowSaveFile: the common dialog picks a path, the document is loaded
// from it or saved to it, and the path is remembered in the box's Tag so that a later
// save with AllowOverwrite True writes there again without asking.
#include <string>

#include "control/resume_next.h"
#include "control/scrivora.h"
#include "documents/file_type.h"

namespace scrivora {
namespace {

inline constexpr LONG HideReadOnly = 4;  // the dialog's only option: no read-only check box

struct DialogKind {
  const char16_t* title;
  void (CommonDialog::*show)();
};

inline constexpr DialogKind OpenDialog{u"Open...", &CommonDialog::ShowOpen};
inline constexpr DialogKind SaveDialog{u"Save As...", &CommonDialog::ShowSave};

// Shows the dialog; whether the user confirmed a path. A FileName that cannot be read
// counts as a cancel.
bool pick_file(CommonDialog& cd, const DialogKind& kind, std::u16string_view filter) {
  resume_next([&] { cd.set_CancelError(0); });
  resume_next([&] { cd.set_DialogTitle(kind.title); });
  resume_next([&] { cd.set_Filter(filter); });
  resume_next([&] { cd.set_Flags(HideReadOnly); });
  resume_next([&] { (cd.*kind.show)(); });
  return !resume_next_test([&] { return cd.FileName().empty(); });
}

}  // namespace

void Scrivora::ShowOpenFile(std::u16string& Filter, LONG& FileType) {
  if (!pick_file(*CD, OpenDialog, Filter)) return;
  resume_next([&] {
    std::u16string path = CD->FileName();
    LoadFile(path, FileType);
  });
  // Remembered whether or not the load worked.
  resume_next([&] { MSRTB->set_Tag(CD->FileName()); });
}

void Scrivora::ShowSaveFile(std::u16string& Filter, LONG& FileType, VARIANT_BOOL& AllowOverwrite) {
  // A remembered name that cannot be read sends the save through the dialog.
  const bool quiet =
      AllowOverwrite == -1 && !resume_next_test([&] { return MSRTB->Tag().empty(); });
  const LONG file_type = FileType;
  if (quiet) {
    if (file_type == RichTextFormat) {
      resume_next([&] { MSRTB->SaveFile(MSRTB->Tag()); });
    } else if (file_type == TextFormat) {
      resume_next([&] { save_plain_text(MSRTB->Tag()); });
    }
    return;
  }
  if (!pick_file(*CD, SaveDialog, Filter)) return;
  if (file_type == RichTextFormat) {
    resume_next([&] { MSRTB->SaveFile(CD->FileName()); });
  } else if (file_type == TextFormat) {
    resume_next([&] { save_plain_text(CD->FileName()); });
  }
  // Remembered also when the file type wrote nothing or the save failed.
  resume_next([&] { MSRTB->set_Tag(CD->FileName()); });
}

}  // namespace scrivora
