// Interoperability with other RTF programs: RTF written by the box reads back in
// LibreOffice and unrtf with the same text, and RTF written by pandoc and by
// LibreOffice reads in the box with the same text as LibreOffice's own text export.
// Each test skips itself when the tool it needs is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ole/bstr.h"
#include "platform/richtext/rich_text_box.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using richtext::RichTextBox;

bool have_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  return false;
}

// Starts a program (no shell; found on PATH unless the name has a slash) with `actions`
// and closes `write_end`, the child's end of a pipe; returns the pid, or -1.
pid_t spawn(std::vector<std::string> argv, posix_spawn_file_actions_t& actions, int write_end) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(write_end);
  return rc == 0 ? pid : -1;
}

// Everything a pipe's read end gives until it closes; closes it.
std::string drain(int read_end) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(read_end, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(read_end);
  return text;
}

// Runs a program and returns its standard output, or nothing on failure.
std::optional<std::string> run(std::vector<std::string> argv) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const pid_t pid = spawn(std::move(argv), actions, out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text = drain(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The non-empty lines of a text, each with its whitespace runs made one space.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  auto finish = [&] {
    std::string clean;
    for (char c : line) {
      bool space = c == ' ' || c == '\t' || c == '\r';
      if (space && (clean.empty() || clean.back() == ' ')) continue;
      clean += space ? ' ' : c;
    }
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    // A byte-order mark is not text.
    if (clean.rfind("\xEF\xBB\xBF", 0) == 0) clean.erase(0, 3);
    if (!clean.empty()) lines.push_back(clean);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n')
      finish();
    else
      line += c;
  }
  finish();
  return lines;
}

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("richtext-interop-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // LibreOffice's text export of a file, UTF-8.
  std::optional<std::string> office_text(const fs::path& file) {
    auto r = run({"soffice", "-env:UserInstallation=file://" + (dir_ / "profile").string(),
                  "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                  (dir_ / "txt").string(), file.string()});
    if (!r) return std::nullopt;
    fs::path out = dir_ / "txt" / file.filename().replace_extension(".txt");
    if (!fs::exists(out)) return std::nullopt;
    return slurp(out);
  }

  std::string box_text_of(const fs::path& rtf) {
    RichTextBox box;
    box.LoadFile(ole::from_utf8(rtf.string()), richtext::FileRtf);
    return ole::to_utf8(box.Text());
  }

  fs::path saved_by_box() {
    RichTextBox box;
    box.LoadFile(ole::from_utf8(std::string(RICHTEXT_TEST_DATA) + "/word_like_header.rtf"),
                 richtext::FileRtf);
    box.set_SelStart(static_cast<ole::LONG>(box.Text().size()));
    box.set_SelText(u"\r\nMore: café {x} \\ Привет 中文");
    fs::path out = dir_ / "box.rtf";
    box.SaveFile(ole::from_utf8(out.string()));
    expected_ = ole::to_utf8(box.Text());
    return out;
  }

  fs::path dir_;
  std::string expected_;
};

TEST_F(Interop, BoxRtfReadsBackInLibreOffice) {
  if (!have_tool("soffice")) GTEST_SKIP() << "soffice not installed";
  fs::path rtf = saved_by_box();
  auto text = office_text(rtf);
  ASSERT_TRUE(text);
  EXPECT_EQ(lines_of(*text), lines_of(expected_));
}

TEST_F(Interop, BoxRtfReadsBackInUnrtf) {
  if (!have_tool("unrtf")) GTEST_SKIP() << "unrtf not installed";
  fs::path rtf = saved_by_box();
  auto text = run({"unrtf", "--text", rtf.string()});
  ASSERT_TRUE(text);
  // unrtf's text mode prints a banner and the document information the box keeps
  // ("AUTHOR: someone"), then the text with each \uN shown by its one-character fallback.
  std::vector<std::string> got;
  for (const auto& line : lines_of(*text))
    if (line.rfind("###", 0) != 0 && line.find_first_not_of('-') != std::string::npos &&
        line.rfind("AUTHOR: ", 0) != 0)
      got.push_back(line);
  std::string want;
  for (char16_t c : ole::from_utf8(expected_)) want += c < 0x80 ? static_cast<char>(c) : '?';
  EXPECT_EQ(got, lines_of(want));
  // The formatting comes across too.
  auto html = run({"unrtf", "--html", rtf.string()});
  ASSERT_TRUE(html);
  for (const char* piece : {"<b>bold</b>", "<font color=\"#ff0000\">red</font>",
                            "<font color=\"#0000ff\"><i><center>centred blue"})
    EXPECT_NE(html->find(piece), std::string::npos) << piece << "\n" << *html;
}

TEST_F(Interop, ForeignRtfReadsLikeLibreOfficeTextExport) {
  if (!have_tool("soffice")) GTEST_SKIP() << "soffice not installed";
  if (!have_tool("pandoc")) GTEST_SKIP() << "pandoc not installed";
  std::string source = std::string(RICHTEXT_TEST_DATA) + "/interop_source.md";
  fs::path pandoc_rtf = dir_ / "pandoc.rtf";
  ASSERT_TRUE(
      run({"pandoc", "-s", "-f", "markdown", "-t", "rtf", "-o", pandoc_rtf.string(), source}));
  fs::path docx = dir_ / "office.docx";
  ASSERT_TRUE(run({"pandoc", "-f", "markdown", "-o", docx.string(), source}));
  ASSERT_TRUE(run({"soffice", "-env:UserInstallation=file://" + (dir_ / "profile").string(),
                   "--headless", "--convert-to", "rtf", "--outdir", dir_.string(), docx.string()}));
  for (const fs::path& rtf : {pandoc_rtf, dir_ / "office.rtf"}) {
    ASSERT_TRUE(fs::exists(rtf)) << rtf;
    auto reference = office_text(rtf);
    ASSERT_TRUE(reference) << rtf;
    EXPECT_EQ(lines_of(box_text_of(rtf)), lines_of(*reference)) << rtf;
  }
}

// What LibreOffice's flat ODF of a document holds: how many notes, comments, pictures,
// text boxes, headers, footers and list items, the numbering formats of its lists, and
// the words of its text (body, notes, comments, headers and footers).
struct OfficeContent {
  std::map<std::string, int> counts;
  std::set<std::string> numbering;
  std::set<std::string> words;
};

// The value of attribute `name` in an element's text, or nothing.
std::string attribute(std::string_view element, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  const std::size_t at = element.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + key.size();
  return std::string(element.substr(from, element.find('"', from) - from));
}

OfficeContent office_content(const std::string& fodt) {
  OfficeContent c;
  auto elements = [&](std::string_view tag, auto&& each) {
    const std::string open = "<" + std::string(tag);
    for (std::size_t at = fodt.find(open); at != std::string::npos; at = fodt.find(open, at + 1)) {
      const char after = at + open.size() < fodt.size() ? fodt[at + open.size()] : '\0';
      if (after == ' ' || after == '>' || after == '/')
        each(std::string_view(fodt).substr(at, fodt.find('>', at) - at));
    }
  };
  for (const char* tag : {"text:note", "office:annotation", "draw:image", "draw:text-box",
                          "style:header", "style:footer", "text:list-item"})
    elements(tag, [&](std::string_view) { ++c.counts[tag]; });
  elements("text:list-level-style-number", [&](std::string_view e) {
    const std::string format = attribute(e, "style:num-format");
    if (!format.empty()) c.numbering.insert(format + attribute(e, "style:num-suffix"));
  });
  // The text of the master pages (headers, footers) and of the body, without pictures.
  std::string text;
  for (const char* part : {"<office:master-styles>", "<office:body>"}) {
    const std::size_t at = fodt.find(part);
    if (at != std::string::npos) text += fodt.substr(at);
  }
  std::string word;
  bool in_tag = false, in_data = false;
  auto finish = [&] {
    if (word.size() >= 3) c.words.insert(word);
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '<') {
      finish();
      in_tag = true;
      if (text.compare(i, 20, "<office:binary-data>") == 0) in_data = true;
      if (text.compare(i, 21, "</office:binary-data>") == 0) in_data = false;
    } else if (ch == '>') {
      in_tag = false;
    } else if (!in_tag && !in_data && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) {
      word += ch;
    } else {
      finish();
    }
  }
  finish();
  return c;
}

// A document opened in the box and saved, as it is and with a word typed into it, still has
// every note, comment, picture, text box, header, footer, list item and numbering format
// that LibreOffice sees in the original, with all of their words. Without the fix each of
// these was lost on saving, and every list level became a plain bullet.
TEST_F(Interop, SavingKeepsNotesCommentsPicturesHeadersAndLists) {
  if (!have_tool("soffice")) GTEST_SKIP() << "soffice not installed";
  const fs::path data = fs::path(RICHTEXT_TEST_DATA) / "kept";
  std::vector<fs::path> originals = {data / "libreoffice_notes_comments_lists.rtf",
                                     data / "pandoc_footnote_lists_picture.rtf"};
  if (have_tool("pandoc")) {
    // pandoc's RTF as it writes it now, from the same source.
    const fs::path fresh = dir_ / "pandoc_now.rtf";
    ASSERT_TRUE(
        run({"pandoc", "-s", "-f", "markdown", "-t", "rtf", "--resource-path", data.string(), "-o",
             fresh.string(), (data / "pandoc_footnote_lists_picture.md").string()}));
    originals.push_back(fresh);
  }
  auto flat_odf = [&](const fs::path& rtf) -> std::optional<std::string> {
    auto r =
        run({"soffice", "-env:UserInstallation=file://" + (dir_ / "profile").string(), "--headless",
             "--convert-to", "fodt", "--outdir", (dir_ / "fodt").string(), rtf.string()});
    const fs::path out = dir_ / "fodt" / rtf.filename().replace_extension(".fodt");
    if (!r || !fs::exists(out)) return std::nullopt;
    return slurp(out);
  };
  for (const fs::path& original : originals) {
    const auto before = flat_odf(original);
    ASSERT_TRUE(before) << original;
    const OfficeContent want = office_content(*before);
    ASSERT_GT(want.counts.at("text:note"), 0) << original;
    for (const bool typed : {false, true}) {
      RichTextBox box;
      box.LoadFile(ole::from_utf8(original.string()), richtext::FileRtf);
      if (typed) {
        box.set_SelStart(static_cast<ole::LONG>(box.Text().find(u"\r\n")));
        box.type_text(u" Typedword");
      }
      const fs::path saved =
          dir_ / (original.stem().string() + (typed ? "_typed" : "_saved") + ".rtf");
      box.SaveFile(ole::from_utf8(saved.string()));
      const auto after = flat_odf(saved);
      ASSERT_TRUE(after) << saved;
      const OfficeContent got = office_content(*after);
      EXPECT_EQ(got.counts, want.counts) << saved;
      for (const std::string& f : want.numbering)
        EXPECT_TRUE(got.numbering.count(f)) << saved << ": numbering " << f;
      for (const std::string& w : want.words) EXPECT_TRUE(got.words.count(w)) << saved << ": " << w;
      EXPECT_EQ(got.words.count("Typedword"), typed ? 1u : 0u) << saved;
    }
  }
}

}  // namespace

namespace {

std::optional<fs::path> convert_tool() {
#ifdef RICHTEXT_CONVERT_TOOL
  fs::path tool = RICHTEXT_CONVERT_TOOL;
#else
  const char* build = std::getenv("SCRIVORA_BUILD_DIR");
  if (!build) return std::nullopt;
  fs::path tool = fs::path(build) / "apps/scrivora-convert/scrivora-convert";
#endif
  if (!fs::exists(tool)) return std::nullopt;
  return tool;
}

struct Finished {
  int status = -1;  // the exit status, -1 when the program did not exit by itself
  std::string errors;
};

// Runs a program with its standard output going to `output` and returns how it ended.
Finished run_to(std::vector<std::string> argv, const char* output) {
  Finished finished;
  int err[2];
  if (::pipe(err) != 0) return finished;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  const pid_t pid = spawn(std::move(argv), actions, err[1]);
  finished.errors = drain(err[0]);
  int status = 0;
  if (pid >= 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    finished.status = WEXITSTATUS(status);
  return finished;
}

TEST(Convert, ConvertsBetweenRtfAndTextThroughTheBox) {
  const auto tool = convert_tool();
  if (!tool) GTEST_SKIP() << "scrivora-convert not built";
  std::string fixture = std::string(RICHTEXT_TEST_DATA) + "/cyrillic_fcharset.rtf";
  auto text = run({tool->string(), fixture, "-"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, world \xD0\x96");
  auto rtf = run({tool->string(), "--from", "rtf", "--to", "rtf", fixture, "-"});
  ASSERT_TRUE(rtf);
  EXPECT_EQ(rtf->rfind("{\\rtf1\\ansi", 0), 0u);
  EXPECT_FALSE(run({tool->string(), "--to", "pdf", fixture, "-"}));
  EXPECT_FALSE(run({tool->string(), "/no/such/file.rtf", "-"}));
}

// The converter loads ICU only for a code page other than Windows-1252, and with it (through
// its stand-ins for the ICU functions the reader calls) reads the other code pages as the
// reader does: unassigned and broken bytes give U+FFFD.
TEST(Convert, LoadsIcuOnlyForOtherCodePages) {
  const auto tool = convert_tool();
  if (!tool) GTEST_SKIP() << "scrivora-convert not built";
  const fs::path dir =
      fs::temp_directory_path() / ("richtext-code-pages-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Row {
    const char* name;
    const char* rtf;
    std::string want;
    bool loads_icu;
  } rows[] = {
      {"windows-1252", R"({\rtf1\ansi caf\'e9 \'81})", "caf\xC3\xA9 \xEF\xBF\xBD", false},
      {"pc", R"({\rtf1\pc \'82\'94\'e1})", "\xC3\xA9\xC3\xB6\xC3\x9F", true},
      {"932", R"({\rtf1\ansi\ansicpg932 \'82\'a0 \'82\tab \uc1\u12354\'82\'a0!})",
       "\xE3\x81\x82 \xEF\xBF\xBD\t\xE3\x81\x82!", true},
  };
  const fs::path input = dir / "in.rtf";
  const fs::path output = dir / "out.txt";
  std::ofstream{output};  // run_to writes into a file that exists
  ::setenv("LD_DEBUG", "files", 1);
  for (const auto& r : rows) {
    std::ofstream(input, std::ios::binary) << r.rtf;
    const Finished done = run_to({tool->string(), input.string(), "-"}, output.c_str());
    EXPECT_EQ(done.status, 0) << r.name << done.errors;
    EXPECT_EQ(slurp(output), r.want) << r.name;
    EXPECT_EQ(done.errors.find("libicuuc") != std::string::npos, r.loads_icu) << r.name;
  }
  ::unsetenv("LD_DEBUG");
  fs::remove_all(dir);
}

// A text far longer than what the converter writes at a time comes out whole and in order,
// to standard output and to a file it replaces; a failed write is reported.
TEST(Convert, LongTextIsWrittenWholeAndFailedWritesAreReported) {
  const auto tool = convert_tool();
  if (!tool) GTEST_SKIP() << "scrivora-convert not built";
  const fs::path dir =
      fs::temp_directory_path() / ("richtext-convert-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string rtf = "{\\rtf1\\ansi ";
  std::string want;
  for (int line = 0; line < 60'000; ++line) {
    const std::string n = std::to_string(line);
    rtf += "Line " + n + " caf\\'e9 {\\b \\u1046?}\\par\n";
    want += (line ? "\r\nLine " : "Line ") + n + " caf\xC3\xA9 \xD0\x96";
  }
  rtf += "}";
  const fs::path input = dir / "long.rtf";
  std::ofstream(input, std::ios::binary) << rtf;

  auto text = run({tool->string(), input.string(), "-"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, want);
  const fs::path output = dir / "long.txt";
  std::ofstream(output) << "old contents";
  ASSERT_TRUE(run({tool->string(), input.string(), output.string()}));
  EXPECT_EQ(slurp(output), want);

  const Finished full = run_to({tool->string(), input.string(), "-"}, "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.errors.find("cannot write standard output"), std::string::npos) << full.errors;
  fs::remove_all(dir);
}

}  // namespace
