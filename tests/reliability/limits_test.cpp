// Inputs at and past the limits of the rich text box and the control: a very large RTF
// file, deep nesting, a \bin that declares more bytes than exist, truncated files, and
// lone surrogates in the text. Each is handled without a crash, with bounded memory, and
// leaves a document that writes out and reads back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "adapters/box_adapter.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "tests/reliability/hosted_control.h"
#include "tests/reliability/scratch_folder.h"

namespace {

using namespace ole;
using reliability::HostedControl;
using reliability::ScratchFolder;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Peak resident set of this process so far, in bytes.
std::size_t peak_rss() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// A document that reads back in a fresh box to the same text.
void expect_reads_back(scrivora::Box& box) {
  auto fresh = adapters::make_rich_text_box();
  fresh->set_TextRTF(box.TextRTF());
  EXPECT_EQ(fresh->Text(), box.Text());
}

TEST(Limits, LargeRtfFileLoadsWithBoundedMemory) {
  // 100 MB of densely formatted paragraphs (about 3 s); under the sanitizers, whose
  // allocator and shadow memory make the figure meaningless, a tenth of it and no bound.
  const std::size_t target = Sanitized ? 10u << 20 : 100u << 20;
  ScratchFolder dir;
  const auto path = dir.path() / "large.rtf";
  const std::string paragraph =
      "Plain words, then \\b bold\\b0 , \\i italic\\i0 , {\\cf1 coloured} and \\u8364? "
      "an escaped euro.\\par\n";
  std::size_t paragraphs = 0;
  {
    std::ofstream out(path, std::ios::binary);
    out << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0 ";
    std::size_t written = 0;
    for (; written < target; written += paragraph.size(), ++paragraphs) out << paragraph;
    out << "}";
  }
  const std::size_t file_size = std::filesystem::file_size(path);

  auto box = adapters::make_rich_text_box();
  const std::size_t before = peak_rss();
  const auto start = std::chrono::steady_clock::now();
  box->LoadFile(path.u16string(), 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::size_t growth = peak_rss() - before;

  const std::u16string text = box->Text();
  // Each paragraph gives its words and a line break, but the document's last paragraph
  // mark ends the document rather than starting an empty paragraph.
  const std::u16string one =
      u"Plain words, then bold, italic, coloured and \u20ac an escaped euro.\r\n";
  ASSERT_EQ(text.size(), one.size() * paragraphs - 2);
  EXPECT_EQ(text.substr(0, one.size()), one);
  EXPECT_EQ(text.substr(text.size() - one.size() + 2), one.substr(0, one.size() - 2));
  // The text is UTF-16 (1.4 times the file here) plus six formatting runs a paragraph,
  // about eight times the file in all; a reader that kept a node or a format per character
  // would go far past this bound.
  if (!Sanitized) {
    EXPECT_LT(growth, 12 * file_size)
        << "peak RSS grew by " << growth << " bytes for a " << file_size << "-byte file";
  }
  RecordProperty("load_seconds", std::to_string(seconds));
  RecordProperty("rss_growth_bytes", std::to_string(growth));
}

TEST(Limits, HundredThousandNestedGroups) {
  constexpr int Depth = 100000;
  std::string rtf = "{\\rtf1\\ansi before ";
  rtf += std::string(Depth, '{') + "deep" + std::string(Depth, '}');
  rtf += " after}";
  auto box = adapters::make_rich_text_box();
  const std::size_t before = peak_rss();
  box->set_TextRTF(std::u16string(rtf.begin(), rtf.end()));
  EXPECT_LT(peak_rss() - before, std::size_t{64} << 20);
  const std::u16string text = box->Text();
  EXPECT_EQ(text.substr(0, 7), u"before ");
  EXPECT_EQ(text.substr(text.size() - 6), u" after");
  expect_reads_back(*box);

  // Unbalanced the other way: more closing braces than opening ones.
  const std::string closing = "{\\rtf1 x" + std::string(Depth, '}') + "y";
  box->set_TextRTF(std::u16string(closing.begin(), closing.end()));
  EXPECT_EQ(box->Text().substr(0, 1), u"x");
  expect_reads_back(*box);
}

TEST(Limits, BinaryRunLongerThanTheFile) {
  // \bin declares how many raw bytes follow; these declare far more than there are.
  const struct {
    const char* name;
    const char* rtf;
  } cases[] = {
      {"two gigabytes", "{\\rtf1 a\\bin2147483648 xyz}"},
      {"just under", "{\\rtf1 a\\bin2147483647 xyz}"},
      {"past 64 bits", "{\\rtf1 a\\bin99999999999999999999999 xyz}"},
      {"negative", "{\\rtf1 a\\bin-5 xyz}"},
      {"in a picture", "{\\rtf1 a{\\pict\\bin2147483648 \x01\x02}b}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = adapters::make_rich_text_box();
    const std::size_t before = peak_rss();
    const std::string rtf = c.rtf;
    box->set_TextRTF(std::u16string(rtf.begin(), rtf.end()));
    EXPECT_LT(peak_rss() - before, std::size_t{64} << 20);
    EXPECT_EQ(box->Text().substr(0, 1), u"a");
    expect_reads_back(*box);
  }
}

TEST(Limits, TruncatedFileLoadsWhatIsThere) {
  const std::string full =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Courier New;}}"
      "{\\colortbl;\\red255\\green0\\blue0;}"
      "\\pard\\f0\\fs20 First \\b paragraph\\b0 .\\par "
      "{\\f1 Second \\u8364? paragraph}\\par "
      "{\\*\\ignored destination}Third.}";
  auto whole = adapters::make_rich_text_box();
  whole->set_TextRTF(std::u16string(full.begin(), full.end()));
  const std::u16string full_text = whole->Text();
  ASSERT_EQ(full_text, u"First paragraph.\r\nSecond \u20ac paragraph\r\nThird.");

  // A cut inside \u8364 leaves a shorter, different escape (\u83 is "S"), which is read
  // as what it says.
  const std::size_t escape = full.find("\\u8364?");
  ScratchFolder dir;
  const auto path = dir.path() / "cut.rtf";
  for (std::size_t cut = 1; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << full.substr(0, cut);
    auto box = adapters::make_rich_text_box();
    box->LoadFile(path.u16string(), 0);
    // Whatever arrived of the text is there, in order; nothing else is made up. A cut
    // before the header is complete makes the file plain text.
    const std::u16string text = box->Text();
    if (cut >= 6 && (cut <= escape || cut > escape + 7)) {
      EXPECT_EQ(full_text.substr(0, text.size()), text);
    }
    expect_reads_back(*box);
  }
}

TEST(Limits, LoneSurrogatesInText) {
  // An automation string is UTF-16 code units; nothing stops a host from passing halves.
  const std::u16string text =
      u"a\xd800"
      u"b\xdc00"
      u"c\xdbff";
  HostedControl control;
  ASSERT_EQ(control.put(u"Text", Variant::from_string(text)), S_OK);
  EXPECT_EQ(control.get(u"Text").to_string(), text);

  // The RTF keeps each code unit (as \uN), so it reads back unchanged.
  const std::u16string rtf = control.get(u"TextRTF").to_string();
  auto fresh = adapters::make_rich_text_box();
  fresh->set_TextRTF(rtf);
  EXPECT_EQ(fresh->Text(), text);

  // The plain-text file is valid UTF-8: each half becomes U+FFFD.
  ScratchFolder dir;
  const auto path = dir.path() / "halves.txt";
  ASSERT_EQ(
      control.call(u"SaveFile", {Variant::from_string(path.u16string()), Variant::from_i4(1)}),
      S_OK);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd"
            "c\xef\xbf\xbd");

  // Found, selected and replaced like any other character.
  ASSERT_EQ(control.put(u"SelStart", Variant::from_i4(1)), S_OK);
  ASSERT_EQ(control.put(u"SelLength", Variant::from_i4(1)), S_OK);
  EXPECT_EQ(control.get(u"SelText").to_string(), u"\xd800");
  ASSERT_EQ(control.put(u"SelText", Variant::from_string(u"\xdc00")), S_OK);
  EXPECT_EQ(control.get(u"Text").to_string(),
            u"a\xdc00"
            u"b\xdc00"
            u"c\xdbff");
}

}  // namespace
