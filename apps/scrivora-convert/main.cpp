// scrivora-convert [--from rtf|text] [--to rtf|text] INPUT OUTPUT
// Converts between RTF and plain text with the rich text box's own load and save.
// Formats come from the file extensions when not given (.rtf is RTF, anything else
// text); "-" reads standard input or writes standard output. Text output is UTF-8.
// RTF to text reads only the text (the box's Text, without its formatting) with the
// engine's reader alone, linked in, and streams it out as it is read; the file is
// replaced as the box saves one. The other conversions load the box (box_conversion.h).
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "apps/scrivora-convert/box_conversion.h"
#include "apps/scrivora-convert/utf8_output.h"
#include "platform/richtext/rtf_reader.h"
#if defined(SCRIVORA_CONVERT_HAVE_FILEIO)
#include "platform/fileio/atomic_file.h"
#endif

namespace {

enum class Format { Rtf, Text };

constexpr const char* Usage =
    "usage: scrivora-convert [--from rtf|text] [--to rtf|text] INPUT OUTPUT\n"
    "       scrivora-convert --help | --version\n";

// A command line that cannot be run: the usage on standard error.
int usage() {
  std::cerr << Usage << "Try 'scrivora-convert --help' for more.\n";
  return 2;
}

int help() {
  std::cout << Usage
            << "Converts between RTF and plain text with the Scrivora rich text box.\n"
               "\n"
               "  --from rtf|text  the format of INPUT (default: from its extension, .rtf is RTF)\n"
               "  --to rtf|text    the format of OUTPUT (default: from its extension)\n"
               "  --help           show this help and exit\n"
               "  --version        show the version and exit\n"
               "\n"
               "INPUT or OUTPUT may be - for standard input (RTF) or output (text, UTF-8).\n";
  return 0;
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

// Reads a whole file or standard input; on failure, errno says why.
bool read_all(const std::string& path, std::string& out) {
  if (path == "-") {
    errno = EIO;
    return read_stream(std::cin, out);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    out.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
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

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int cannot_write(std::string_view what, const char* why) {
  std::cerr << "scrivora-convert: cannot write " << what << ": " << why << "\n";
  return 1;
}

// The box's Text of an RTF document, as UTF-8, without building the document: read on
// this thread, encoded and written on another. The text goes to standard output piece by
// piece as it is read, so it is never held whole.
int stream_rtf_to_stdout(std::string_view rtf) {
  convert::Utf8Output out([](std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); });
  richtext::read_rtf_text(rtf, [&](std::u16string_view piece) { out.add(piece); });
  if (!out.finish()) return cannot_write("standard output", std::strerror(out.error()));
  return 0;
}

#if defined(SCRIVORA_CONVERT_HAVE_FILEIO)
// The same into a file, which is replaced as the box saves one (whole, or not at all).
int rtf_to_file(std::string_view rtf, const std::string& path) {
  std::string text;
  text.reserve(rtf.size());
  {
    convert::Utf8Output out([&](std::string_view bytes) {
      text.append(bytes);
      return true;
    });
    richtext::read_rtf_text(rtf, [&](std::u16string_view piece) { out.add(piece); });
  }
  try {
    fileio::write_atomically(path, text);
  } catch (const std::system_error& e) {
    return cannot_write(path, e.what());
  }
  return 0;
}
#endif

// The box's module, beside the converter's own file in the build tree, or in the
// programs' module folder once installed. It is opened by its full path: a run path is
// looked up for the object that calls dlopen, and under the sanitizers that is their
// runtime's interceptor, not the converter.
std::string box_module_path() {
  constexpr const char* kModule = "libscrivora-convert-box.so";
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return kModule;
  const std::filesystem::path beside = self.parent_path() / kModule;
#if defined(SCRIVORA_CONVERT_MODULE_DIR)
  if (!std::filesystem::exists(beside, error))
    return (self.parent_path() / SCRIVORA_CONVERT_MODULE_DIR / kModule).lexically_normal().string();
#endif
  return beside.string();
}

// Every other conversion, through the box's module, loaded now (box_conversion.h).
int convert_through_box(std::string_view bytes, Format from, Format to, const std::string& output) {
  void* module = ::dlopen(box_module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  auto* convert = module ? reinterpret_cast<ScrivoraConvertThroughBox>(
                               ::dlsym(module, "scrivora_convert_through_box"))
                         : nullptr;
  if (!convert) {
    std::cerr << "scrivora-convert: cannot load the box: " << ::dlerror() << "\n";
    return 1;
  }
  auto format = [](Format f) { return f == Format::Rtf ? convert::BoxRtf : convert::BoxText; };
  return convert(bytes.data(), bytes.size(), format(from), format(to), output.c_str());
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
      return help();
    } else if (a == "--version") {
      std::cout << "scrivora-convert (Scrivora) " SCRIVORA_VERSION "\n";
      return 0;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      std::cerr << "scrivora-convert: unknown option " << a << "\n";
      return usage();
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

  // Large blocks are kept by the allocator once freed rather than given back and faulted
  // in again: a conversion allocates and frees a few document-sized buffers.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::optional<MappedFile> mapped;
  if (input != "-") mapped.emplace(input);
  std::string read;
  if ((!mapped || !mapped->mapped()) && !read_all(input, read)) {
    const int error = errno;
    std::cerr << "scrivora-convert: cannot read " << (input == "-" ? "standard input" : input)
              << ": " << std::strerror(error) << "\n";
    return 1;
  }
  const std::string_view bytes = mapped && mapped->mapped() ? mapped->bytes() : read;
  if (in_format == Format::Rtf && out_format == Format::Text && richtext::is_rtf(bytes)) {
    if (output == "-") return stream_rtf_to_stdout(bytes);
#if defined(SCRIVORA_CONVERT_HAVE_FILEIO)
    return rtf_to_file(bytes, output);
#endif
  }
  return convert_through_box(bytes, in_format, out_format, output);
}
