// ShowSetFont and ShowAboutBox: the control's two windows, shown modally. After the font
// dialog the document is entered again as plain text in the box's font, whichever way
// the window was closed.
#include <string>

#include "control/resume_next.h"
#include "control/scrivora.h"
#include "dialogs/frm_about.h"
#include "dialogs/frm_set_font.h"
#include "dialogs/mod_link.h"
#include "platform/ole/per_thread.h"

namespace scrivora {

ole::ComPtr<ole::IFontDisp>& modLink::LinkFont() {
  return ole::per_thread<ole::ComPtr<ole::IFontDisp>>(
      [] { return new ole::ComPtr<ole::IFontDisp>(); });
}

void Scrivora::ShowSetFont() {
  std::u16string kept;
  resume_next([&] { kept = MSRTB->Text(); });
  resume_next([&] { modLink::LinkFont() = MSRTB->Font(); });
  resume_next([&] { frmSetFont::instance().Show(); });
  resume_next([&] { MSRTB->set_Text(u""); });
  resume_next([&] { MSRTB->putref_Font(modLink::LinkFont().get()); });
  resume_next([&] { MSRTB->set_Text(kept); });
}

void Scrivora::ShowAboutBox() {
  resume_next([] { frmAbout::instance().Show(); });
}

}  // namespace scrivora
