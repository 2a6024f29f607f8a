// The container: placing a control, delivering its container events, and a form file
// round trip through the control's own persistence.
#include "platform/container/form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/container/form_file.h"
#include "platform/font/font.h"
#include "platform/ole/com_error.h"
#include "platform/ui/headless_script.h"
#include "tests/container/hosted_control.h"

namespace scrivora::testing {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  // The process id keeps test programs running at the same time apart, and the counter keeps
  // folders within one process apart: the first name ends in "-1", the next in "-2".
  TempFolder() {
    path_ = fs::temp_directory_path() /
            ("scrivora-container-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
  static inline int count_ = 0;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every control the factory made, newest last.
struct Factory {
  // These pointers own nothing. The object returned to the form keeps the control alive, so an
  // entry may be used only while its form still holds that control.
  std::vector<HostedControl*> made;
  container::Form::Factory get() {
    // The lambda keeps a pointer to this Factory, so the Factory must outlive each form built from
    // it. The tests declare it before the form for that reason.
    return [this](std::u16string_view prog_id) {
      if (prog_id != u"kelvane.Scrivora")
        throw ole::ComError(ole::REGDB_E_CLASSNOTREG, u"not registered");
      HostedControl* control = nullptr;
      // create returns the owning object and also fills in the plain pointer, which gives the
      // tests a way to the fake box behind the control.
      auto object = HostedControl::create(&control);
      made.push_back(control);
      return object;
    };
  }
};

TEST(Form, ANewControlIsInitializedAtItsDesignedSizeThenResized) {
  Factory factory;
  container::Form form(u"Form1", factory.get());
  container::PlacedControl& placed = form.place(u"Scrivora1", u"kelvane.Scrivora");
  FakeBox& box = factory.made.at(0)->box();
  EXPECT_EQ(box.width, 4815);
  EXPECT_EQ(box.height, 3645);

  form.resize(u"Scrivora1", {6000, 2000});
  EXPECT_EQ(box.width, 6000);
  EXPECT_EQ(box.height, 2000);
  // The log is cleared so that it covers only the next call. Resizing to the size the control
  // already has must not reach the box at all.
  box.calls.clear();
  form.resize(u"Scrivora1", {6000, 2000});  // unchanged: no Resize
  EXPECT_TRUE(box.calls.empty());

  factory.made[0]->control().let_Text(u"x");
  // The site holds exactly one change, so neither placing nor resizing the control has announced a
  // property change.
  EXPECT_EQ(placed.site->changes(), std::vector<std::u16string>{u"Text"});
  // A name can be used once per form, and a ProgID the factory refuses makes place fail with the
  // factory's error.
  EXPECT_THROW(form.place(u"Scrivora1", u"kelvane.Scrivora"), ole::ComError);
  EXPECT_THROW(form.place(u"Other", u"no.Such"), ole::ComError);
}

TEST(Form, SavesAndLoadsAControlsPropertiesThroughAFormFile) {
  TempFolder folder;
  // The check near the end that no dialog was shown needs an empty record to start from.
  ui::headless::reset();
  Factory factory;
  {
    container::Form form(u"Main", factory.get());
    form.place(u"Scrivora1", u"kelvane.Scrivora");
    form.resize(u"Scrivora1", {6000, 2000});
    HostedControl& c = *factory.made.back();
    c.control().let_Text(u"line one\r\nline two");
    c.control().let_ToolTipText(u"Ünïcode ✓");
    // 12.5 and 13.5 have exact binary forms and lie halfway between whole numbers. The file keeps
    // 12.5, but after loading the box holds 12 and 14: halves go to the even neighbour.
    c.box().bullet_indent = 12.5f;
    c.box().right_margin = 13.5f;
    // The top bit is set, so as a signed 32-bit Long this is -2147483643. It has to come back as
    // the same unsigned colour after the round trip.
    c.box().back_color = 0x80000005;
    c.box().mouse_pointer = 0;
    // The size is a currency value scaled by 10,000, so 120000 means 12 points.
    c.box().font = font::make_font({.name = u"Georgia", .size = {120000}, .bold = true});
    form.save(folder / "form.json");
  }

  const auto json = nlohmann::json::parse(read_text(folder / "form.json"));
  const auto& properties = json["controls"][0]["properties"];
  EXPECT_EQ(properties["BulletIndent"], (nlohmann::json{{"type", "Single"}, {"value", 12.5}}));
  EXPECT_EQ(properties["ArrangeWords"], (nlohmann::json{{"type", "Boolean"}, {"value", false}}));
  EXPECT_EQ(properties["BackColor"]["type"], "Long");
  EXPECT_EQ(properties["Font"]["type"], "font");
  // MousePointer at 0 is left out of the file, whereas ArrangeWords is written even when it is
  // False.
  EXPECT_FALSE(properties.contains("MousePointer"));

  // The first form has gone out of scope, so what the loaded form shows can have come only from
  // the file. Its name changes from "Other" to the saved "Main".
  container::Form loaded(u"Other", factory.get());
  loaded.load(folder / "form.json");
  ASSERT_EQ(loaded.controls().size(), 1u);
  EXPECT_EQ(loaded.name(), u"Main");
  // Loading made a second control through the same factory, and back() picks that one. The first
  // entry belonged to the form that has ended.
  HostedControl& c = *factory.made.back();
  EXPECT_EQ(c.box().width, 6000);  // Initialize at the saved size
  EXPECT_EQ(c.box().text, u"line one\r\nline two");
  EXPECT_EQ(c.box().tool_tip_text, u"Ünïcode ✓");
  EXPECT_EQ(c.box().bullet_indent, 12);
  EXPECT_EQ(c.box().right_margin, 14);
  EXPECT_EQ(c.box().back_color, 0x80000005u);
  EXPECT_EQ(c.control().ArrangeWords(), ole::VARIANT_FALSE);
  const font::FontDesc font = font::describe(c.box().font.get());
  EXPECT_EQ(font.name, u"Georgia");
  EXPECT_EQ(font.size.int64, 120000);
  EXPECT_TRUE(font.bold);
  EXPECT_TRUE(ui::headless::shown().empty());  // no "font-error"
  EXPECT_EQ(loaded.controls()[0]->site->changes().back(), u"Font");
}

// Loading is all or nothing: if one control in the file fails, the controls already on the form
// stay and none from the file is added.
TEST(Form, AControlThatRefusesItsSavedPropertiesLeavesTheFormUnchanged) {
  TempFolder folder;
  Factory factory;
  container::Form form(u"Form1", factory.get());
  form.place(u"Kept", u"kelvane.Scrivora");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before load reads it. The entry is well formed as a String, so the failure comes when the
  // control is given "maybe" for Enabled.
  std::ofstream(folder / "bad.json") << R"({"format": "scrivora-form", "version": 1, "name": "F",
    "controls": [{"name": "S", "progid": "kelvane.Scrivora", "width": 10, "height": 10,
                  "properties": {"Enabled": {"type": "String", "value": "maybe"}}}]})";
  try {
    form.load(folder / "bad.json");
    ADD_FAILURE() << "no error";
  } catch (const ole::ComError& e) {
    const std::string text = ole::to_utf8(e.description());
    EXPECT_NE(text.find("bad.json"), std::string::npos) << text;
    EXPECT_NE(text.find("control 'S'"), std::string::npos) << text;
  }
  ASSERT_EQ(form.controls().size(), 1u);
  EXPECT_EQ(form.controls()[0]->name, u"Kept");
}

TEST(FormFile, DamagedOrHandEditedFilesGiveAnErrorNamingTheFileAndKey) {
  // Wraps the given properties in an otherwise valid form, so that the property under test is the
  // only thing that can be refused.
  const auto control = [](const std::string& properties) {
    return R"({"format": "scrivora-form", "version": 1, "name": "F", "controls": [
      {"name": "Scrivora1", "progid": "kelvane.Scrivora", "width": 4815, "height": 3645,
       "properties": )" +
           properties + "}]}";
  };
  struct Case {
    const char* name;
    std::string text;
    // Fragments that must each occur in the message; the wording around them is free to change.
    std::vector<std::string> mentions;
  };
  // The numeric rows break the range or kind of their type: 40000 is above the Integer limit of
  // 32767, 1.5 is no whole number, and 1e300 is far above the largest Single, about 3.4e38. Keys
  // inside a font are named with a dot, as in 'Font.Size', and a font inside a font is refused
  // even when empty. The 100000 brackets must be stopped by a depth limit, with its own message,
  // before they exhaust the stack.
  const std::vector<Case> cases = {
      {"truncated", R"({"format": "scrivora-form", "vers)", {"not valid JSON"}},
      {"empty", "", {"not valid JSON"}},
      {"other format",
       R"({"format": "x", "version": 1, "name": "F", "controls": []})",
       {"not a form file"}},
      {"controls not a list",
       R"({"format": "scrivora-form", "version": 1, "name": "F",
        "controls": 3})",
       {"\"controls\""}},
      {"Boolean as text",
       control(R"({"Locked": {"type": "Boolean", "value": "yes"}})"),
       {"control 'Scrivora1'", "key 'Locked'", "Boolean"}},
      {"Integer out of range",
       control(R"({"MousePointer": {"type": "Integer", "value": 40000}})"),
       {"key 'MousePointer'", "out of range"}},
      {"Long fraction",
       control(R"({"MaxLength": {"type": "Long", "value": 1.5}})"),
       {"key 'MaxLength'", "whole number"}},
      {"Single too large",
       control(R"({"RightMargin": {"type": "Single", "value": 1e300}})"),
       {"key 'RightMargin'", "out of range"}},
      {"unknown type",
       control(R"({"Text": {"type": "Decimal", "value": 1}})"),
       {"key 'Text'", "Decimal"}},
      {"value missing", control(R"({"Text": {"type": "String"}})"), {"key 'Text'"}},
      {"bare value", control(R"({"Text": "hello"})"), {"key 'Text'"}},
      {"font without properties", control(R"({"Font": {"type": "font"}})"), {"key 'Font'"}},
      {"font with a bad entry",
       control(R"({"Font": {"type": "font", "properties": {"Size": {"type": "Long"}}}})"),
       {"key 'Font.Size'"}},
      {"font in a font",
       control(
           R"({"Font": {"type": "font", "properties": {"F": {"type": "font", "properties": {}}}}})"),
       {"key 'Font.F'"}},
      {"negative width",
       R"({"format": "scrivora-form", "version": 1, "name": "F", "controls": [
        {"name": "S", "progid": "p", "width": -1, "height": 1, "properties": {}}]})",
       {"control 'S'", "width"}},
      {"deep nesting", std::string(100000, '['), {"nested too deeply"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The text is passed in directly; the path serves only to name the file in the message, so
      // nothing has to exist there.
      container::form_from_text(c.text, "/forms/edited.json");
      ADD_FAILURE() << "no error";
    } catch (const ole::ComError& e) {
      EXPECT_EQ(e.code(), container::FormFileError);
      const std::string text = ole::to_utf8(e.description());
      EXPECT_NE(text.find("/forms/edited.json"), std::string::npos) << text;
      for (const std::string& m : c.mentions) EXPECT_NE(text.find(m), std::string::npos) << text;
    }
  }
}

// A form file name with a NUL in it used to be cut there, so another file was read or
// replaced.
TEST(FormFile, ANameWithANulReachesNoFile) {
  // The file sits at the name that remains if the path is cut at the NUL, so a cut read would
  // succeed and a cut write would replace "kept".
  TempFolder folder;
  { std::ofstream(folder / "form.json") << "kept"; }
  // The length 3 is needed: without it the string would end at the NUL straight away and the path
  // would be plain form.json.
  const fs::path cut = (folder / "form.json").string() + std::string("\0.x", 3);
  container::FormRecord form{u"F", {}};
  // The first pass reads and the second writes; both must refuse the name with the same code.
  for (int write = 0; write < 2; ++write) {
    try {
      if (write)
        container::write_form_file(cut, form);
      else
        container::read_form_file(cut);
      ADD_FAILURE() << "no error";
    } catch (const ole::ComError& e) {
      EXPECT_EQ(e.code(), ole::CTL_E_BADFILENAME);
      // The message shows the NUL as a backslash and a zero, so the part of the name after it
      // stays visible.
      EXPECT_NE(e.description().find(u"form.json\\0.x"), std::u16string::npos);
    }
  }
  std::ifstream in(folder / "form.json");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "kept");
  // One entry in the folder means the refused write left no new file behind, not even a temporary
  // one.
  EXPECT_EQ(std::distance(fs::directory_iterator((folder / "form.json").parent_path()),
                          fs::directory_iterator()),
            1);
}

TEST(FormFile, AMissingFileAndAnUnwritablePlaceAreErrorsToo) {
  TempFolder folder;
  EXPECT_THROW(container::read_form_file(folder / "absent.json"), ole::ComError);
  container::FormRecord form{u"F", {}};
  // Writing does not create missing folders; the absent parent makes it fail.
  EXPECT_THROW(container::write_form_file(folder / "no-such-folder/f.json", form), ole::ComError);
}

}  // namespace
}  // namespace scrivora::testing
