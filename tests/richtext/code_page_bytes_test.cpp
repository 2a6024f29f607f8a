// Every byte 0x80-0xFF of every code page the reader knows, and a lead byte with each
// trail byte in the multi-byte ones, read as the recorded table says (data/
// code_page_bytes.txt, written by the Linux build's reader over ICU). The Windows build's
// reader decodes through the system's converters: this holds both builds to one reading.
// SCRIVORA_WRITE_CODE_PAGE_BYTES=1 writes the table from the running build instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/richtext/rtf_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages[] = {437,   850,   852,   866,   20866, 21866, 28591, 28592, 28593,
                          28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 54936,
                          10000, 874,   1250,  1251,  1252,  1253,  1254,  1255,  1256,
                          1257,  1258,  932,   936,   949,   950,   65001, 1361};
// Multi-byte code pages: each lead byte is read with these trail bytes after it.
constexpr int kMultiByte[] = {932, 936, 949, 950, 54936, 65001};
constexpr int kTrails[] = {0x30, 0x40, 0x5C, 0x7E, 0x7F, 0x80, 0xA1, 0xFE, 0xFF};

std::string hex_escape(int byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\'%02x", byte);
  return escape;
}

std::string units(const std::u16string& text) {
  std::string out;
  char unit[8];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%s%04x", out.empty() ? "" : ",", static_cast<unsigned>(c));
    out += unit;
  }
  return out.empty() ? "-" : out;
}

// "page bytes" -> the reader's text of them, as UTF-16 code units in hex.
std::map<std::string, std::string> readings() {
  std::map<std::string, std::string> out;
  auto read = [&](int page, const std::string& escapes, const std::string& key) {
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg" + std::to_string(page) + " " + escapes + "}";
    out[std::to_string(page) + " " + key] =
        units(richtext::read_rtf(rtf, richtext::BaseFont{}).text());
  };
  char key[8];
  for (int page : kPages)
    for (int b = 0x80; b <= 0xFF; ++b) {
      std::snprintf(key, sizeof key, "%02x", b);
      read(page, hex_escape(b), key);
    }
  for (int page : kMultiByte)
    for (int b = 0x81; b <= 0xFE; ++b)
      for (int t : kTrails) {
        std::snprintf(key, sizeof key, "%02x%02x", b, t);
        read(page, hex_escape(b) + hex_escape(t), key);
      }
  return out;
}

TEST(CodePageBytes, EveryByteReadsAsRecorded) {
  const fs::path file = fs::path(RICHTEXT_TEST_DATA) / "code_page_bytes.txt";
  const std::map<std::string, std::string> got = readings();
  if (std::getenv("SCRIVORA_WRITE_CODE_PAGE_BYTES")) {
    std::ofstream out(file, std::ios::binary);
    for (const auto& [key, text] : got) out << key << ' ' << text << '\n';
    GTEST_SKIP() << "table written to " << file;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  std::string page, bytes, text;
  int checked = 0, wrong = 0;
  while (in >> page >> bytes >> text) {
#if defined(_WIN32)
    // Wine 8's converters have no GB18030 (Windows' own have), so the reader cannot
    // decode it there.
    if (page == "54936") continue;
#endif
    const auto it = got.find(page + " " + bytes);
    ASSERT_NE(it, got.end()) << page << " " << bytes;
    ++checked;
    if (it->second != text && ++wrong <= 8)
      ADD_FAILURE() << "code page " << page << ", bytes " << bytes << ": read " << it->second
                    << ", recorded " << text;
  }
  EXPECT_GT(checked, 10000);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
