// Find, FindNext and ReplaceAll: the searches are the box's own, the replacement is done
// on a copy of the plain text, written back as the whole document.
#include <optional>
#include <string>

#include "caret/string_replace.h"
#include "control/resume_next.h"
#include "control/scrivora.h"

namespace scrivora {

void Scrivora::Find(std::u16string& LookFor, LONG& Options) {
  resume_next([&] { MSRTB->Find(LookFor, std::nullopt, std::nullopt, Options); });
}

void Scrivora::FindNext() {
  std::u16string selected;
  LONG start = 0;
  resume_next([&] { selected = MSRTB->SelText(); });
  resume_next([&] {
    const LONG sel_start = MSRTB->SelStart();
    start = sel_start + static_cast<LONG>(MSRTB->SelText().size());
  });
  resume_next([&] { MSRTB->Find(selected, start); });
}

void Scrivora::ReplaceAll(std::u16string& LookFor, std::u16string& ReplaceWith, LONG& Options) {
  // Reading, replacing and writing are one step: a refused mode leaves the document as is.
  resume_next([&] { MSRTB->set_Text(replace_all(MSRTB->Text(), LookFor, ReplaceWith, Options)); });
}

}  // namespace scrivora
