// LoadFile, SaveFile and SelPrint.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ole/com_error.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/ui/recording_device_context.h"
#include "tests/richtext/recording_events.h"

namespace {

using ole::Variant;
using richtext::RichTextBox;
namespace fs = std::filesystem;

// Drives RichTextBox through real files in a scratch directory, and prints a selection into a
// device context that records its calls. A fixture test puts bytes on disk with write, hands
// path's UTF-16 name to LoadFile or SaveFile, then compares the box's text or the bytes that read
// returns. SetUp has to make the directory before any of these helpers work, and TearDown deletes
// it with its contents. The printing test touches no files, so it stands outside the fixture.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests apart when several run at once in separate processes.
    dir_ = fs::temp_directory_path() /
           ("richtext-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::u16string path(const char* name) { return ole::from_utf8((dir_ / name).string()); }
  void write(const char* name, std::string_view bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // caller loads the file.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

// Without a byte-order mark the content decides: one stray byte among several good sequences stays
// UTF-8 and becomes U+FFFD, while two stray bytes against one chance pair give Windows-1252. Rows
// holding zero bytes pass an explicit length, because a plain literal would end at the first zero.
TEST_F(Files, LoadsPlainTextInEachEncoding) {
  struct Row {
    const char* name;
    std::string bytes;
    std::u16string want;
  } rows[] = {
      {"utf8 no bom", "caf\xC3\xA9\nline", u"café\r\nline"},
      {"utf8 bom", "\xEF\xBB\xBF\xD0\xB0", u"а"},
      {"utf16le bom", std::string("\xFF\xFE\x30\x04\x0A\x00", 6), u"а\r\n"},
      {"utf16be bom", std::string("\xFE\xFF\x04\x30", 4), u"а"},
      {"windows-1252", "caf\xE9 \x80", u"café €"},
      // A damaged byte in UTF-8 used to send the whole file to Windows-1252.
      {"utf8 bom, one bad byte", "\xEF\xBB\xBFGr\303\274\303\237e \xFF", u"Grüße \uFFFD"},
      {"utf8, one bad byte", "Gr\303\274\303\237e \xE4\xB8\xAD\xE6\x96\x87 \x80",
       u"Grüße 中文 \uFFFD"},
      {"utf8, cut sequence keeps what follows", "\xC3\xBC\xE4\xB8 x\xC3\xA9", u"ü\uFFFD xé"},
      {"utf8 bom, only bad bytes", "\xEF\xBB\xBF\xE9t\xE9", u"\uFFFDt\uFFFD"},
      {"windows-1252 with a chance utf8 pair", "caf\xE9 na\xEFve \xC2\xA9", u"café naïve Â©"},
      // The last byte of an odd-length UTF-16 file used to be dropped without a trace.
      {"utf16le odd length", std::string("\377\376A\000B", 5), u"A\uFFFD"},
      {"utf16be odd length", std::string("\xFE\xFF\x00", 3), u"\uFFFD"},
      {"rtf as text is text", "{\\rtf1 x}", u"{\\rtf1 x}"},
  };
  for (const auto& r : rows) {
    write("in.txt", r.bytes);
    RichTextBox box;
    box.LoadFile(path("in.txt"), richtext::FileText);
    EXPECT_EQ(box.Text(), r.want) << r.name;
  }
  // Asking for RTF does not make a file without an RTF header fail; its bytes load as plain text.
  write("in.rtf", "not rtf at all");
  RichTextBox box;
  box.LoadFile(path("in.rtf"), richtext::FileRtf);
  EXPECT_EQ(box.Text(), u"not rtf at all");
}

TEST_F(Files, MissingFileRaisesAndLeavesTheDocument) {
  RichTextBox box;
  richtext_test::RecordingEvents events;
  box.set_Text(u"keep me");
  // Attached after set_Text, so the log can hold nothing but events from the failed loads.
  box.set_events(&events);
  try {
    box.LoadFile(path("missing.rtf"), richtext::FileRtf);
    FAIL() << "no error";
  } catch (const ole::ComError& e) {
    EXPECT_EQ(e.number(), 53);
    EXPECT_NE(e.description().find(u"missing.rtf"), std::u16string::npos);
  }
  // The directory exists, which makes this a path that is found but is no ordinary file.
  EXPECT_THROW(box.LoadFile(ole::from_utf8(dir_.string()), richtext::FileText), ole::ComError);
  EXPECT_THROW(box.LoadFile(path("x"), 2), ole::ComError);
  EXPECT_EQ(box.Text(), u"keep me");
  EXPECT_TRUE(events.log.empty());
}

TEST_F(Files, SaveWritesRtfAtomicallyAndKeepsPermissions) {
  RichTextBox box;
  box.set_Text(u"saved é");
  write("out.rtf", "old contents");
  ::chmod((dir_ / "out.rtf").c_str(), 0600);
  box.SaveFile(path("out.rtf"));
  std::string saved = read("out.rtf");
  // Searching backwards from position 0 can match only there, so this is a starts-with test.
  EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u);
  struct stat st {};
  ::stat((dir_ / "out.rtf").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  RichTextBox other;
  other.LoadFile(path("out.rtf"), richtext::FileRtf);
  EXPECT_EQ(other.Text(), u"saved é");
  box.SaveFile(path("out.txt"), richtext::FileText);
  // The exact comparison also shows that text is saved as UTF-8 with no byte-order mark.
  EXPECT_EQ(read("out.txt"), "saved \xC3\xA9");
  // A failed save leaves the old file and no temporary beside it.
  EXPECT_THROW(box.SaveFile(path("no-such-dir/out.rtf")), ole::ComError);
  EXPECT_THROW(box.SaveFile(path("out.rtf"), 7), ole::ComError);
  EXPECT_EQ(read("out.rtf"), saved);
  // The two entries are out.rtf and out.txt.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST(SelPrint, DrawsTheSelectionPageByPage) {
  ui::RecordingDeviceContext dc(ui::PageSetup{12240, 1000, 0});
  ole::HDC hdc = ui::register_device_context(&dc);
  RichTextBox box;
  std::u16string text;
  for (int i = 0; i < 10; ++i) text += u"line " + std::u16string(1, char16_t(u'0' + i)) + u"\r\n";
  box.set_Text(text);
  // No selection has been set, yet the first and last lines must both be printed.
  box.SelPrint(hdc, Variant::from_bool(true));
  auto pages = dc.page_texts();
  EXPECT_GT(pages.size(), 1u);
  std::u16string all;
  for (const auto& p : pages) all += p;
  EXPECT_NE(all.find(u"line 0"), std::u16string::npos);
  EXPECT_NE(all.find(u"line 9"), std::u16string::npos);
  EXPECT_EQ(dc.records().front().call, ui::RecordingDeviceContext::Call::StartDoc);
  EXPECT_EQ(dc.records().back().call, ui::RecordingDeviceContext::Call::EndDoc);

  // Without startdoc the host's job is used; only the selection is drawn.
  ui::RecordingDeviceContext job;
  ole::HDC job_hdc = ui::register_device_context(&job);
  box.set_SelStart(0);
  box.set_SelLength(6);
  box.SelPrint(job_hdc, Variant::from_bool(false));
  EXPECT_EQ(job.records().front().call, ui::RecordingDeviceContext::Call::StartPage);
  ASSERT_EQ(job.page_texts().size(), 1u);
  EXPECT_EQ(job.page_texts()[0], u"line 0");

  EXPECT_THROW(box.SelPrint(0xDEAD, Variant::from_bool(true)), ole::ComError);
  EXPECT_THROW(box.SelPrint(job_hdc, Variant::from_string(u"maybe")), ole::ComError);
  // The contexts are locals registered by address, so their handles are withdrawn before they go
  // out of scope.
  ui::unregister_device_context(hdc);
  ui::unregister_device_context(job_hdc);
}

}  // namespace
