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

[[noreturn]] void file_error(int err, std::u16string_view path) {
  std::u16string where(path);
  if (err == ENOENT || err == ENOTDIR)
    throw ole::ComError(ole::CTL_E_FILENOTFOUND, u"File not found: " + where);
  if (err == EACCES || err == EPERM)
    throw ole::ComError(ole::CTL_E_PERMISSIONDENIED, u"Permission denied: " + where);
  // A file that would pass the process's size limit or the user's quota is out of room
  // as a full disk is.
  if (err == ENOSPC || err == EFBIG || err == EDQUOT)
    throw ole::ComError(ole::CTL_E_DISKFULL, u"Disk full: " + where);
  throw ole::ComError(ole::CTL_E_PATHFILEACCESSERROR, u"Path/File access error: " + where);
}

// Only a regular file is a document: a folder, a device or a pipe is refused before a
// byte is read (a device such as /dev/zero never ends, a pipe may never deliver).
std::string read_file(std::u16string_view path) {
  std::string name = ole::file_system_name(path);
  if (name.empty()) file_error(ENOENT, path);
  // Non-blocking, so that opening a pipe with no writer returns at once.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) file_error(errno, path);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) file_error(errno, path);
  if (!S_ISREG(st.st_mode)) file_error(S_ISDIR(st.st_mode) ? EISDIR : ENODEV, path);
  // The size the file says it has is read into a buffer of exactly that size, then a small
  // read finds the end; a file that has grown since is read on, the buffer growing as a
  // string does. (Reading into a buffer twice the file's size would hold twice its bytes
  // while the document is built.)
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
  advise_huge_pages(bytes.data(), bytes.capacity());
  bytes.resize(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
  std::size_t have = 0;
  bool more = true;
  while (have < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) file_error(EIO, path);
    if (got == 0) {
      more = false;  // the file has shrunk
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  if (more) {
    char probe[4096];
    for (;;) {
      const ssize_t got = ::read(fd, probe, sizeof probe);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) file_error(EIO, path);
      if (got == 0) break;
      bytes.append(probe, static_cast<std::size_t>(got));
    }
  }
  return bytes;
}

#ifdef SCRIVORA_RICHTEXT_HAVE_FILEIO
void replace_file(const std::string& name, std::string_view bytes) {
  fileio::write_atomically(name, bytes);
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
  std::size_t size = 0;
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
