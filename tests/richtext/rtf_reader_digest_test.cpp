// The reader's output kept the same while its tokenizer changes: every fuzz seed, every
// test document and a fixed set of mutations of each are read (whole and text only), and
// a digest of each result is compared with the digests the reader gave before
// (data/reader_digests.txt). An input the file does not list is not checked. To record
// the digests again after a deliberate change of output, run the test with
// SCRIVORA_WRITE_DIGESTS=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/richtext/document.h"
#include "platform/richtext/rtf_reader.h"

namespace {

namespace fs = std::filesystem;
using richtext::BaseFont;
using richtext::Document;

struct Digest {
  std::uint64_t h = 14695981039346656037ull;
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

std::uint64_t digest(const Document& doc, const std::u16string& text_only) {
  Digest d;
  d.value(doc.text().size());
  d.bytes(doc.text().data(), doc.text().size() * 2);
  d.value(doc.runs().size());
  for (const auto& r : doc.runs()) {
    const auto& f = r.format;
    d.value(r.start);
    d.value(f.font_name.size());
    d.bytes(f.font_name.data(), f.font_name.size() * 2);
    d.value(f.size);
    const bool flags[] = {f.bold,          f.italic,  f.underline,
                          f.strikethrough, f.protect, f.color.has_value()};
    d.bytes(flags, sizeof flags);
    d.value(f.color.value_or(0));
    d.value(f.offset);
    d.value(f.charset);
  }
  d.value(doc.paras().size());
  for (const auto& p : doc.paras()) {
    d.value(p.alignment);
    d.value(p.bullet);
    d.value(p.indent);
    d.value(p.hanging);
    d.value(p.right_indent);
    d.value(p.tabs.size());
    d.bytes(p.tabs.data(), p.tabs.size() * sizeof(int));
  }
  d.value(text_only.size());
  d.bytes(text_only.data(), text_only.size() * 2);
  return d.h;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Edits that land on the tokenizer's boundaries: special bytes, escapes, control words
// cut or joined, numbers, bytes above 0x7F, a cut end.
std::string mutate(const std::string& input, std::uint32_t seed) {
  static const char* const pieces[] = {"\\",
                                       "{",
                                       "}",
                                       "\r\n",
                                       "\n",
                                       "",
                                       " ",
                                       "\\'",
                                       "\\'e9",
                                       "\\'8",
                                       "\\u",
                                       "\\u-3 ",
                                       "\\b",
                                       "\\b0",
                                       "\\i ",
                                       "\\ul",
                                       "\\ulnone ",
                                       "\\cf2",
                                       "\\f1",
                                       "\\fs-",
                                       "\\fs20 ",
                                       "\\par",
                                       "\\pard",
                                       "\\plain",
                                       "\\*",
                                       "\\uc2",
                                       "\\bin3 ",
                                       "\\tab",
                                       "\\{",
                                       "\\}",
                                       "\\\\",
                                       "9",
                                       "-",
                                       "\xC3\xA9",
                                       "\x81",
                                       "\\fonttbl",
                                       "\\colortbl",
                                       "\\red255",
                                       "\\abcdefghijklmnopqrstuvwxyzabcdefgh",
                                       "\\ansicpg932",
                                       "\\lquote"};
  std::mt19937 rng(seed);
  std::string s = input;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0: {  // insert a piece
        std::string piece = pieces[rng() % std::size(pieces)];
        if (piece.empty()) piece.assign(1, '\0');
        s.insert(at, piece);
        break;
      }
      case 1:  // replace a byte
        if (at < s.size()) s[at] = static_cast<char>(rng());
        break;
      case 2:  // delete a few bytes
        s.erase(std::min(at, s.size()), rng() % 8);
        break;
      default:  // cut the end
        if (rng() % 4 == 0) s.resize(at);
        break;
    }
  }
  return s;
}

std::vector<std::pair<std::string, std::string>> inputs() {
  std::vector<fs::path> files;
  for (const auto& dir : fs::directory_iterator(RICHTEXT_FUZZ_DIR)) {
    const fs::path corpus = dir.path() / "corpus";
    if (!fs::is_directory(corpus)) continue;
    for (const auto& f : fs::directory_iterator(corpus)) files.push_back(f.path());
  }
  for (const auto& f : fs::directory_iterator(RICHTEXT_TEST_DATA))
    if (f.path().extension() == ".rtf") files.push_back(f.path());
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, std::string>> out;
  const fs::path root = fs::path(RICHTEXT_FUZZ_DIR).parent_path();
  for (const auto& f : files) {
    const std::string name = fs::relative(f, root).generic_string();
    const std::string bytes = read_all(f);
    out.emplace_back(name, bytes);
    for (std::uint32_t m = 0; m < 150; ++m)
      out.emplace_back(name + "#" + std::to_string(m), mutate(bytes, m * 7919 + 1));
  }
  return out;
}

TEST(RtfReaderDigest, OutputMatchesTheRecordedDigests) {
#if defined(_WIN32)
  // The digests are the Linux build's readings; fuzzed inputs name code pages at random,
  // some of which the system's converters lack. CodePageBytes holds both builds to one
  // reading of every byte of the code pages.
  GTEST_SKIP() << "recorded by the Linux build's converters";
#endif
  const fs::path file = fs::path(RICHTEXT_TEST_DATA) / "reader_digests.txt";
  std::map<std::string, std::uint64_t> got;
  for (const auto& [name, bytes] : inputs())
    got[name] = digest(richtext::read_rtf(bytes, BaseFont{}), richtext::read_rtf_text(bytes));
  if (std::getenv("SCRIVORA_WRITE_DIGESTS")) {
    std::ofstream out(file);
    for (const auto& [name, h] : got) out << name << ' ' << std::hex << h << '\n';
    GTEST_SKIP() << "digests written to " << file;
  }
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::string name;
  std::string hex;
  int checked = 0;
  std::vector<std::string> differ;
  while (in >> name >> hex) {
    auto it = got.find(name);
    if (it == got.end()) continue;
    ++checked;
    if (it->second != std::stoull(hex, nullptr, 16)) differ.push_back(name);
  }
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(differ.empty()) << differ.size() << " inputs read differently, first "
                              << (differ.empty() ? "" : differ.front());
}

// The reader hands its runs over already normalised: no empty run, none equal to the one
// before it.
TEST(RtfReaderDigest, RunsComeNormalised) {
  for (const auto& [name, bytes] : inputs()) {
    const Document doc = richtext::read_rtf(bytes, BaseFont{});
    Document normalised = doc;
    normalised.normalise();
    ASSERT_TRUE(doc.runs() == normalised.runs()) << name;
  }
}

}  // namespace
