// peak_memory [FILE.rtf]
// Loads a 10 MB RTF document (generated, or FILE) into the rich text box and reports the
// growth of the process's peak and resident memory over the size of the document's
// text: after loading, and after TextRTF has been read once (the box then keeps its
// RTF as well), and loading the same RTF from a file (LoadFile) into a new box. The peak
// is reset before each step (Linux clear_refs).
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/richtext/rich_text_box.h"

namespace {

// kB of the process's VmHWM (peak) or VmRSS (resident).
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// About `bytes` of RTF: words over a vocabulary of 400, a bold word now and then, a
// paragraph every 12 words.
std::string generated_rtf(std::size_t bytes) {
  std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue255;}\\f0 ";
  rtf.reserve(bytes + 64);
  unsigned seed = 9;
  std::size_t n = 0;
  while (rtf.size() < bytes) {
    seed = seed * 1103515245 + 12345;
    for (unsigned v = (seed >> 16) % 400 + 1; v; v /= 26) rtf += static_cast<char>('a' + v % 26);
    rtf += (++n % 12 == 0) ? "\\par\r\n" : (n % 17 == 0 ? " \\b bold\\b0 " : " ");
  }
  return rtf + "}";
}

}  // namespace

int main(int argc, char** argv) {
  std::string rtf;
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "peak_memory: cannot read %s\n", argv[1]);
      return 1;
    }
    rtf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    rtf = generated_rtf(10u << 20);
  }
  auto box = std::make_unique<richtext::RichTextBox>();

  // Each step starts with the memory the process has freed given back, so that a step is
  // not measured smaller by reusing what was resident already.
  malloc_trim(0);
  reset_peak();
  const long base = status_kb("VmRSS");
  box->load_bytes(rtf, richtext::FileRtf);
  const long load_peak = status_kb("VmHWM"), load_rss = status_kb("VmRSS");

  reset_peak();
  const std::size_t rtf_chars = box->TextRTF_shared()->size();
  const long read_peak = status_kb("VmHWM"), read_rss = status_kb("VmRSS");

  const std::size_t text_chars = box->Text().size();
  const double text_kb = static_cast<double>(text_chars) / 1024.0;
  std::printf("RTF %zu bytes, text %zu characters, %zu runs, %zu paragraphs\n", rtf.size(),
              text_chars, box->document().runs().size(), box->document().paras().size());

  // LoadFile into a new box, the first one gone and its memory given back, so that the
  // file's bytes are counted as well.
  char path[] = "/tmp/peak_memory_XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0 || ::write(fd, rtf.data(), rtf.size()) != static_cast<ssize_t>(rtf.size())) {
    std::fprintf(stderr, "peak_memory: cannot write %s\n", path);
    return 1;
  }
  ::close(fd);
  box.reset();
  malloc_trim(0);
  reset_peak();
  const long file_base = status_kb("VmRSS");
  box = std::make_unique<richtext::RichTextBox>();
  std::u16string wide_path(path, path + sizeof path - 1);
  box->LoadFile(wide_path, richtext::FileRtf);
  const long file_peak = status_kb("VmHWM"), file_rss = status_kb("VmRSS");
  ::unlink(path);

  std::printf("%-28s %10s %10s %10s %10s\n", "", "peak kB", "held kB", "peak/text", "held/text");
  auto row = [&](const char* what, long from, long peak, long rss) {
    std::printf("%-28s %10ld %10ld %10.2f %10.2f\n", what, peak - from, rss - from,
                static_cast<double>(peak - from) / text_kb,
                static_cast<double>(rss - from) / text_kb);
  };
  row("loaded", base, load_peak, load_rss);
  row("and TextRTF read once", base, read_peak, read_rss);
  row("LoadFile, a new box", file_base, file_peak, file_rss);
  std::printf("(TextRTF: %zu characters)\n", rtf_chars);
  return 0;
}
