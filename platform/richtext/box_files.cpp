// LoadFile, SaveFile and SelPrint.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/fileio/file_name.h"
#include "platform/fileio/read_file.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/richtext/code_page.h"
#include "platform/richtext/huge_pages.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/ui/ui.h"
#ifdef SCRIVORA_RICHTEXT_HAVE_FILEIO
#include "platform/fileio/atomic_file.h"
#endif

namespace richtext {

namespace {

bool is_quota_error(int err) {
#ifdef EDQUOT
  return err == EDQUOT;
#else
  return err < 0;  // the system has no quota error number
#endif
}

[[noreturn]] void file_error(int err, std::u16string_view path) {
  std::u16string where(path);
  if (err == ENOENT || err == ENOTDIR)
    throw ole::ComError(ole::CTL_E_FILENOTFOUND, u"File not found: " + where);
  if (err == EACCES || err == EPERM)
    throw ole::ComError(ole::CTL_E_PERMISSIONDENIED, u"Permission denied: " + where);
  // A file that would pass the process's size limit or the user's quota is out of room
  // as a full disk is.
  if (err == ENOSPC || err == EFBIG || is_quota_error(err))
    throw ole::ComError(ole::CTL_E_DISKFULL, u"Disk full: " + where);
  throw ole::ComError(ole::CTL_E_PATHFILEACCESSERROR, u"Path/File access error: " + where);
}

std::string read_file(std::u16string_view path) {
  std::string name = ole::file_system_name(path);
  if (name.empty()) file_error(ENOENT, path);
  try {
    return fileio::read_regular_file(fileio::path_of(name), advise_huge_pages);
  } catch (const std::system_error& e) {
    file_error(e.code().value(), path);
  }
}

#ifdef SCRIVORA_RICHTEXT_HAVE_FILEIO
void replace_file(const std::string& name, std::string_view bytes) {
  fileio::write_atomically(fileio::path_of(name), bytes);
}
#else
// A temporary file beside the target, flushed and renamed over it, keeping the
// target's permissions; the old file stays whole when any step fails.
void replace_file(const std::string& name, std::string_view bytes) {
  std::filesystem::path target = std::filesystem::weakly_canonical(name);
  std::string tmp = target.string() + ".scrivora-tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw std::system_error(errno, std::generic_category());
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw std::system_error(err, std::generic_category());
  };
  struct stat st {};
  mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  if (::fchmod(fd, mode) != 0) fail(errno);
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    throw std::system_error(errno, std::generic_category());
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw std::system_error(err, std::generic_category());
  }
}
#endif

// Character advances measured on the device context itself.
class DeviceMeasurer final : public Measurer {
 public:
  explicit DeviceMeasurer(const ui::DeviceContext& dc) : dc_(dc) {}
  int advance_twips(char16_t c, const CharFormat& f, const BaseFont& base) const override {
    ui::TextRun run;
    run.text = std::u16string(1, c);
    run.font_name = effective_name(f, base);
    run.size_points = effective_size(f, base);
    run.bold = f.bold;
    run.italic = f.italic;
    return std::max(1, dc_.measure_twips(run));
  }

 private:
  const ui::DeviceContext& dc_;
};

}  // namespace

void RichTextBox::LoadFile(std::u16string_view path, LONG file_type) {
  if (file_type != FileRtf && file_type != FileText)
    throw ole::ComError(ole::CTL_E_INVALIDPROPERTYVALUE, u"Invalid property value");
  [[maybe_unused]] std::size_t size = 0;  // read only where memory is given back
  {
    std::string bytes = read_file(path);  // throws before the document is touched
    size = bytes.size();
    load_bytes(bytes, file_type);
  }
  // The file's bytes are free memory of the process now; a large file's are given back.
#if defined(__GLIBC__)
  if (size >= (1u << 20)) malloc_trim(0);
#endif
}

void RichTextBox::SaveFile(std::u16string_view path, std::optional<LONG> file_type) {
  LONG type = file_type.value_or(FileRtf);
  if (type != FileRtf && type != FileText)
    throw ole::ComError(ole::CTL_E_INVALIDPROPERTYVALUE, u"Invalid property value");
  std::string name = ole::file_system_name(path);
  if (name.empty()) file_error(ENOENT, path);
  std::string bytes = type == FileRtf ? rtf_bytes() : encode_utf8(doc_.text());
  try {
    replace_file(name, bytes);
  } catch (const std::system_error& e) {
    file_error(e.code().value(), path);
  }
}

void RichTextBox::SelPrint(ole::HDC hdc, const ole::Variant& start_doc) {
  ui::DeviceContext* dc = ui::device_context(hdc);
  if (!dc) throw ole::ComError(ole::E_HANDLE, u"Invalid device context handle");
  bool open_job;
  try {
    open_job = start_doc.is_empty() ? false : start_doc.to_bool() != 0;
  } catch (const ole::ComError&) {
    throw ole::ComError(ole::CTL_E_INVALIDPROPERTYVALUE, u"Invalid property value");
  }
  Document piece = SelLength() > 0 ? doc_.slice(SelStart(), SelLength()) : doc_;
  BaseFont base = base_font();
  DeviceMeasurer measure(*dc);
  LineLayout lay;
  int page_width = std::max(1, dc->page_width_twips());
  int page_height = std::max(1, dc->page_height_twips());
  lay.lay_out(piece, base, measure, page_width, static_cast<int>(bullet_indent_));

  if (open_job) dc->start_doc(u"Document");
  dc->start_page();
  int page_top = 0;
  for (const Line& line : lay.lines()) {
    if (line.y + line.height - page_top > page_height && line.y > page_top) {
      dc->end_page();
      dc->start_page();
      page_top = line.y;
    }
    int x = line.x;
    int baseline = line.y - page_top + line.height * 4 / 5;
    for (std::int32_t i = line.start; i < line.end;) {
      std::size_t r = piece.run_index(i);
      std::int32_t stop = std::min(piece.run_end(r), line.end);
      const CharFormat& f = piece.runs()[r].format;
      ui::TextRun run;
      run.text =
          piece.text().substr(static_cast<std::size_t>(i), static_cast<std::size_t>(stop - i));
      run.font_name = effective_name(f, base);
      run.size_points = effective_size(f, base);
      run.bold = f.bold;
      run.italic = f.italic;
      run.underline = f.underline;
      run.strikethrough = f.strikethrough;
      run.color = f.color.value_or(0);
      run.x_twips = x;
      run.y_twips = baseline - f.offset;
      dc->draw_text(run);
      x += dc->measure_twips(run);
      i = stop;
    }
  }
  dc->end_page();
  if (open_job) dc->end_doc();
}

}  // namespace richtext
