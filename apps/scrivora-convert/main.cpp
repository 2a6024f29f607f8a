// scrivora-convert [--from rtf|text] [--to rtf|text] INPUT OUTPUT
// Converts between RTF and plain text with the rich text box's own load and save.
// Formats come from the file extensions when not given (.rtf is RTF, anything else
// text); "-" reads standard input or writes standard output. Text output is UTF-8.
// RTF to text reads only the text (the box's Text, without its formatting) and streams
// it out as it is read; the file is replaced as the box saves one.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/richtext/code_page.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"
#if defined(SCRIVORA_CONVERT_HAVE_FILEIO)
#include "platform/fileio/atomic_file.h"
#endif

namespace {

enum class Format { Rtf, Text };

int usage() {
  std::cerr << "usage: scrivora-convert [--from rtf|text] [--to rtf|text] INPUT OUTPUT\n"
               "  INPUT or OUTPUT may be - for standard input or output.\n";
  return 2;
}

std::optional<Format> parse_format(std::string_view s) {
  if (s == "rtf") return Format::Rtf;
  if (s == "text" || s == "txt") return Format::Text;
  return std::nullopt;
}

Format from_extension(std::string_view path) {
  auto dot = path.rfind('.');
  std::string ext = dot == std::string_view::npos ? "" : std::string(path.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "rtf" ? Format::Rtf : Format::Text;
}

// Reads a whole stream in blocks that double.
bool read_stream(std::istream& in, std::string& out) {
  out.clear();
  for (std::size_t block = 1 << 16;; block = std::max(block, out.size())) {
    const std::size_t old = out.size();
    out.resize(old + block);
    in.read(out.data() + old, static_cast<std::streamsize>(block));
    out.resize(old + static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  return !in.bad();
}

bool read_all(const std::string& path, std::string& out) {
  if (path == "-") return read_stream(std::cin, out);
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  return read_stream(in, out);
}

// A regular file mapped for reading: its pages come from the page cache without a copy.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      // Populated at once: the whole file is read, and one call costs less than a fault
      // for every few pages.
      void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                       MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = p;
        size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool mapped() const { return data_ != nullptr; }
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// The box's Text of an RTF document, as UTF-8, without building the document.
std::string rtf_to_utf8(std::string_view rtf) {
  std::string out;
  out.reserve(rtf.size());
  richtext::read_rtf_text(rtf,
                          [&](std::u16string_view piece) { richtext::append_utf8(piece, out); });
  return out;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The same, written to standard output piece by piece as it is read, so that the text
// is never held whole.
bool stream_rtf_to_stdout(std::string_view rtf) {
  std::string buffer;
  bool ok = true;
  richtext::read_rtf_text(rtf, [&](std::u16string_view piece) {
    const std::size_t n = richtext::put_utf8(piece, buffer, 0);
    ok = ok && write_all(STDOUT_FILENO, std::string_view(buffer.data(), n));
  });
  return ok;
}

bool write_stdout(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Format> from, to;
  std::string input, output;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if ((a == "--from" || a == "--to") && i + 1 < argc) {
      auto f = parse_format(argv[++i]);
      if (!f) return usage();
      (a == "--from" ? from : to) = f;
    } else if (a == "-h" || a == "--help") {
      usage();
      return 0;
    } else if (positional == 0) {
      input = a, ++positional;
    } else if (positional == 1) {
      output = a, ++positional;
    } else {
      return usage();
    }
  }
  if (positional != 2) return usage();
  Format in_format = from.value_or(input == "-" ? Format::Rtf : from_extension(input));
  Format out_format = to.value_or(output == "-" ? Format::Text : from_extension(output));

  try {
    // Large blocks are kept by the allocator once freed rather than given back and
    // faulted in again: a conversion allocates and frees a few document-sized buffers.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::optional<MappedFile> mapped;
    if (input != "-") mapped.emplace(input);
    std::string read;
    if ((!mapped || !mapped->mapped()) && !read_all(input, read)) {
      std::cerr << "scrivora-convert: cannot read " << input << "\n";
      return 1;
    }
    const std::string_view bytes = mapped && mapped->mapped() ? mapped->bytes() : read;
#if defined(SCRIVORA_CONVERT_HAVE_FILEIO)
    if (in_format == Format::Rtf && out_format == Format::Text && richtext::is_rtf(bytes)) {
      if (output == "-") return stream_rtf_to_stdout(bytes) ? 0 : 1;
      const std::string text = rtf_to_utf8(bytes);
      try {
        fileio::write_atomically(output, text);
      } catch (const std::system_error& e) {
        std::cerr << "scrivora-convert: cannot write " << output << ": " << e.what() << "\n";
        return 1;
      }
      return 0;
    }
#endif
    richtext::RichTextBox box;
    box.load_bytes(bytes, in_format == Format::Rtf ? richtext::FileRtf : richtext::FileText);
    if (output == "-") {
      std::string out =
          out_format == Format::Rtf ? box.rtf_bytes() : richtext::encode_utf8(box.Text());
      return write_stdout(out) ? 0 : 1;
    }
    box.SaveFile(ole::from_utf8(output),
                 out_format == Format::Rtf ? richtext::FileRtf : richtext::FileText);
  } catch (const ole::ComError& e) {
    std::cerr << "scrivora-convert: " << ole::to_utf8(e.description()) << "\n";
    return 1;
  }
  return 0;
}
