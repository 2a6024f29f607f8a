// LoadFile, SaveFile, Clear and PrintSelection: thin layers over the rich text box. Only
// the plain-text save does its own file output, through the safe file writer, so a save
// that fails half-way leaves the old file as it was.
#include <filesystem>
#include <string>

#include "control/resume_next.h"
#include "control/scrivora.h"
#include "documents/file_type.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file_name.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"

namespace scrivora {

void Scrivora::LoadFile(std::u16string& FileName, LONG& FileType) {
  // Read once; the box gets every value unchanged, also ones it will refuse.
  const LONG file_type = FileType;
  resume_next([&] { MSRTB->LoadFile(FileName, file_type); });
}

void Scrivora::SaveFile(std::u16string& FileName, LONG& FileType) {
  const LONG file_type = FileType;
  if (file_type == RichTextFormat) {
    resume_next([&] { MSRTB->SaveFile(FileName); });
  } else if (file_type == TextFormat) {
    resume_next([&] { save_plain_text(FileName); });
  }
}

void Scrivora::Clear() {
  resume_next([&] { MSRTB->set_Text(u""); });
  resume_next([&] { MSRTB->set_Tag(u""); });
}

void Scrivora::PrintSelection(LONG& HDC, ole::Variant& StartDoc) {
  resume_next([&] {
    // The box gets its own copy; a by-reference argument is copied from what it points at.
    ole::Variant start_doc;
    ole::check(VariantCopyInd(start_doc.get(), StartDoc.get()));
    MSRTB->SelPrint(HDC, start_doc);
  });
}

// The box's Text as UTF-8 without a byte order mark and with no line end added, so the
// file reads back as the same text. The old file is replaced only once the new one is
// complete on disk.
void Scrivora::save_plain_text(std::u16string_view path) {
  const std::filesystem::path target = fileio::path_of(ole::file_system_name(path));
  const std::string bytes = ole::to_utf8(MSRTB->Text());
  fileio::write_atomically(target, bytes);
}

}  // namespace scrivora
