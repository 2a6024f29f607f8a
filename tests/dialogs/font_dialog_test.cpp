// The font dialog through ShowSetFont, with the headless backend playing the user.
#include <set>
#include <thread>

#include "dialogs/font_dispatch.h"
#include "dialogs/frm_set_font.h"
#include "dialogs/mod_link.h"
#include "platform/font/font.h"
#include "tests/dialogs/dialog_harness.h"
#include "tests/support/fake_font.h"

namespace {

using nlohmann::json;
using scrivora::frmSetFont;
using scrivora::testing::ChangeEventId;
using scrivora::testing::control_in;
using scrivora::testing::DialogHarness;
using scrivora::testing::fake_font_state;
using scrivora::testing::FakeFontState;
using scrivora::testing::make_fake_font;
using scrivora::testing::shown;

// Plays the font window through ShowSetFont on a fake box and compares what the window showed with
// what the box received. A test gives the box a font with box_font, queues the user's actions with
// show, and then reads the recorded snapshots, the box's font and text, and the shared
// modLink::LinkFont. original_ holds the starting font, so a test can tell whether the box still
// has the same object or was given another. Snapshots pile up over several showings, and
// load_snapshot picks out the one that is wanted.
class FontDialog : public ::testing::Test, protected DialogHarness {
 protected:
  // Gives the box a font of its own with these attributes.
  void box_font(FakeFontState state) {
    box->font = make_fake_font(state);
    // Holding a reference keeps the first font alive, so a new font cannot get the same address
    // and pass for the old one.
    original_ = box->font;
  }
  void show(json actions) {
    ui::headless_forms().queue(std::move(actions));
    control->ShowSetFont();
  }
  // Counts showings from zero. The result refers into the recorded list, so it should be fetched
  // after the last showing that a test needs.
  const json& load_snapshot(std::size_t showing = 0) const {
    std::size_t seen = 0;
    // The order of the conditions matters: seen goes up only for load events, so other snapshots
    // do not shift the count.
    for (const auto& s : shown())
      if (s.at("event") == "load" && seen++ == showing) return s;
    throw std::runtime_error("no such showing");
  }
  // The first screen font the window listed (a real font of this machine).
  std::string first_font() const {
    const json& items = control_in(load_snapshot(), "FontNameList").at("items");
    // A machine without screen fonts gives an empty name, which callers must check before
    // selecting it.
    return items.empty() ? std::string() : items.at(0).get<std::string>();
  }
  font::FontDesc box_font_now() const { return font::describe(box->font.get()); }

  ole::ComPtr<ole::IFontDisp> original_;
};

TEST_F(FontDialog, CancelKeepsTheFontButReentersThePlainText) {
  box_font({.name = u"Arial", .size = {80000}});
  box->text = u"formatted words";
  // With this setting, emptying the box and entering the text again are both real changes, which
  // gives the two change events counted below.
  box->change_on_write = scrivora::testing::ChangeOnWrite::WhenDifferent;
  show(json::array({{{"select", {"FontStyleList", "Bold Italic"}}},
                    {{"select", {"FontSizeList", "20"}}},
                    {{"check", {"EffectUnderline", true}}},
                    {{"click", "cbCancel"}}}));
  // Compares the objects and not just their attributes: Cancel has to leave the very same font in
  // the box.
  EXPECT_EQ(box->font, original_);
  const FakeFontState& state = *fake_font_state(box->font.get());
  EXPECT_EQ(state.name, u"Arial");
  EXPECT_EQ(state.size.int64, 80000);
  EXPECT_FALSE(state.bold || state.italic || state.underline);
  EXPECT_EQ(box->text, u"formatted words");
  EXPECT_EQ(site.count(ChangeEventId), 2);
  // Emptied, font assigned, text entered again: in that order.
  auto at = [&](const std::string& entry) {
    // Finds the first matching entry. "Text=" with nothing after it is the write that empties the
    // box.
    return std::find(box->calls.begin(), box->calls.end(), entry);
  };
  EXPECT_LT(at("Text="), at("Font=set"));
  EXPECT_LT(at("Font=set"), at("Text=formatted words"));
}

TEST_F(FontDialog, AcceptUntouchedKeepsAttributesAndTakesTheWindowCharset) {
  box_font(
      {.name = u"Courier New", .size = {82500}, .bold = true, .strikethrough = true, .charset = 0});
  box->text = u"abc";
  show(json::array({{{"click", "cbAccept"}}}));
  // Accept assigns a new font object even when nothing was chosen, whereas Cancel keeps the old
  // one.
  EXPECT_NE(box->font, original_);
  EXPECT_EQ(scrivora::modLink::LinkFont(), box->font);
  const font::FontDesc desc = box_font_now();
  EXPECT_EQ(desc.name, u"Courier New");
  // The window shows 8.25 points as "8", so the kept fraction shows that an untouched size is not
  // read back from the displayed text.
  EXPECT_EQ(desc.size.int64, 82500);
  EXPECT_TRUE(desc.bold);
  EXPECT_FALSE(desc.italic);
  EXPECT_FALSE(desc.underline);
  EXPECT_TRUE(desc.strikethrough);
  // The font started with charset 0; this is the one attribute that an untouched Accept changes.
  EXPECT_EQ(desc.charset, 204);
  EXPECT_EQ(box->text, u"abc");
}

TEST_F(FontDialog, FullChoiceIsApplied) {
  box_font({});
  // The empty script gives no answer, so this showing leaves the box's font alone and only records
  // the list.
  show(json::array());  // a first showing to learn the listed fonts
  const std::string name = first_font();
  if (name.empty()) GTEST_SKIP() << "no screen fonts on this machine";
  show(json::array({{{"select", {"FontNameList", name}}},
                    {{"select", {"FontStyleList", "Bold Italic"}}},
                    {{"select", {"FontSizeList", "20"}}},
                    {{"check", {"EffectUnderline", true}}},
                    {{"click", "cbAccept"}}}));
  const font::FontDesc desc = box_font_now();
  EXPECT_EQ(ole::to_utf8(desc.name), name);
  EXPECT_TRUE(desc.bold);
  EXPECT_TRUE(desc.italic);
  // The list entry "20" becomes 20 * 10000 in the scaled size.
  EXPECT_EQ(desc.size.int64, 200000);
  EXPECT_TRUE(desc.underline);
  EXPECT_FALSE(desc.strikethrough);

  // What the window showed just before Accept.
  const json& before_accept = shown().at(shown().size() - 2);
  // The last snapshot belongs to the closing click, so the one before it, at size() - 2, still has
  // the controls as the final check box left them.
  EXPECT_EQ(control_in(before_accept, "tbFontName").at("caption"), name);
  EXPECT_EQ(control_in(before_accept, "tbFontStyle").at("caption"), "Bold Italic");
  EXPECT_EQ(control_in(before_accept, "tbFontSize").at("caption"), "20");
  const json& preview = control_in(before_accept, "Preview");
  EXPECT_EQ(preview.at("caption"), name);
  // The preview reports its size in points, unlike the scaled integer in FontDesc.
  EXPECT_EQ(preview.at("font").at("size"), 20.0);
  EXPECT_EQ(preview.at("font").at("underline"), true);
}

TEST_F(FontDialog, LoadShowsTheBoxFont) {
  // style and size are the texts expected in the window; underline and strike are check box
  // values, 0 or 1.
  struct Row {
    const char* name;
    FakeFontState font;
    const char* style;
    const char* size;
    int underline, strike;
  };
  // The fractional sizes show that the size text is cut and not rounded: 97500 is 9.75 points and
  // appears as "9".
  const Row rows[] = {
      {"bold 9.75", {.name = u"Verdana", .size = {97500}, .bold = true}, "Bold", "9", 0, 0},
      {"underlined and struck out",
       {.name = u"Arial", .size = {120000}, .underline = true, .strikethrough = true},
       "Regular",
       "12",
       1,
       1},
      {"italic 8.25", {.name = u"Serif", .size = {82500}, .italic = true}, "Italic", "8", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // load_snapshot() returns the first load in the list, so the previous row's snapshots have to
    // go.
    ui::headless_forms().clear();
    box_font(row.font);
    show(json::array({{{"click", "cbCancel"}}}));
    const json& load = load_snapshot();
    EXPECT_EQ(control_in(load, "tbFontName").at("caption"), ole::to_utf8(row.font.name));
    EXPECT_EQ(control_in(load, "tbFontStyle").at("caption"), row.style);
    EXPECT_EQ(control_in(load, "tbFontSize").at("caption"), row.size);
    // The text fields show the current font while the lists start with nothing selected, for which
    // the index is -1.
    for (const char* list : {"FontNameList", "FontStyleList", "FontSizeList"})
      EXPECT_EQ(control_in(load, list).at("list_index"), -1) << list;
    EXPECT_EQ(control_in(load, "EffectUnderline").at("value"), row.underline);
    EXPECT_EQ(control_in(load, "EffectStrikeThru").at("value"), row.strike);
    const json& preview = control_in(load, "Preview");
    EXPECT_EQ(preview.at("caption"), ole::to_utf8(row.font.name));
    const json& font = preview.at("font");
    EXPECT_EQ(font.at("name"), ole::to_utf8(row.font.name));
    // The preview keeps the fraction that the size text drops: 97500 / 10000 gives 9.75.
    EXPECT_DOUBLE_EQ(font.at("size").get<double>(),
                     static_cast<double>(row.font.size.int64) / 10000);
    EXPECT_EQ(font.at("bold"), row.font.bold);
    EXPECT_EQ(font.at("italic"), row.font.italic);
    EXPECT_EQ(font.at("underline"), row.font.underline);
    EXPECT_EQ(font.at("strikethrough"), row.font.strikethrough);
    EXPECT_EQ(font.at("charset"), 204);
  }
}

TEST_F(FontDialog, WindowDesignAndFocus) {
  box_font({});
  // Snapshot 0 is the load, so 1, 2 and 3 follow Enter, Escape and Tab. The script ends without
  // pressing a button.
  show(json::array({{{"key", "Enter"}}, {{"key", "Escape"}}, {{"key", "Tab"}}}));
  const json& load = load_snapshot();
  EXPECT_EQ(load.at("form"), "Set Font");
  EXPECT_EQ(load.at("client_width"), 6375);
  EXPECT_EQ(load.at("client_height"), 3525);
  EXPECT_EQ(load.at("control_box"), false);
  EXPECT_EQ(load.at("show_in_taskbar"), false);
  EXPECT_EQ(load.at("font").at("charset"), 204);
  EXPECT_EQ(load.at("focused"), "tbFontName");
  EXPECT_EQ(control_in(load, "EffectStrikeThru").at("container"), "Frame1");
  EXPECT_EQ(control_in(load, "FontNameList").at("sorted"), true);
  // Enter and Escape press neither button; Tab moves on.
  EXPECT_FALSE(shown().at(2).contains("closed"));
  EXPECT_EQ(shown().at(3).at("focused"), "tbFontStyle");
}

TEST_F(FontDialog, SecondShowingListsEveryEntryOnce) {
  box_font({});
  show(json::array({{{"click", "cbAccept"}}}));
  show(json::array({{{"click", "cbCancel"}}}));
  // Both references are taken after the second showing, because recording more snapshots may move
  // the stored ones.
  const json& first = load_snapshot(0);
  const json& second = load_snapshot(1);
  for (const char* list : {"FontNameList", "FontStyleList", "FontSizeList"}) {
    SCOPED_TRACE(list);
    const json& items = control_in(second, list).at("items");
    EXPECT_EQ(items, control_in(first, list).at("items"));
    std::set<std::string> unique;
    // The set drops repeats, so equal sizes prove that no entry occurs twice. Comparing the two
    // showings would miss a repeat present in both.
    for (const auto& item : items) unique.insert(item.get<std::string>());
    EXPECT_EQ(unique.size(), items.size());
  }
  EXPECT_EQ(control_in(second, "FontSizeList").at("items").size(), 16u);
  EXPECT_EQ(control_in(second, "FontStyleList").at("items"),
            json::array({"Regular", "Bold", "Italic", "Bold Italic"}));
}

TEST_F(FontDialog, WindowClosedWithoutAnAnswerHandsNothingBack) {
  box_font({.name = u"Arial"});
  control->ShowSetFont();  // nothing scripted
  EXPECT_EQ(box->font, original_);
  // The window must also be unloaded, or the next showing would not start with a fresh load.
  EXPECT_FALSE(frmSetFont::instance().form().loaded());
}

TEST_F(FontDialog, ControlsOnAThreadShareTheGlobalsThreadsDoNot) {
  box_font({.name = u"Arial"});
  show(json::array({{{"click", "cbCancel"}}}));
  // Cancel fills the hand-off as well, here with the font the box already had.
  EXPECT_EQ(scrivora::modLink::LinkFont(), original_);
  frmSetFont* here = &frmSetFont::instance();

  // A second control on this thread uses the same window and hand-off.
  DialogHarness other;
  // Constructing other has cleared the recorded snapshots, so only the window's address and the
  // fonts are compared from here on.
  other.box->font = make_fake_font({.name = u"Verdana"});
  ui::headless_forms().queue(json::array({{{"click", "cbCancel"}}}));
  other.control->ShowSetFont();
  EXPECT_EQ(&frmSetFont::instance(), here);
  // The hand-off holds one font per thread, so the second control's font has replaced the first
  // one.
  EXPECT_EQ(scrivora::modLink::LinkFont(), other.box->font);

  frmSetFont* there = nullptr;
  bool link_font_empty = false;
  // The join comes before the results are read, so the captured locals are complete and no longer
  // being written.
  std::thread([&] {
    link_font_empty = !scrivora::modLink::LinkFont();
    there = &frmSetFont::instance();
  }).join();
  EXPECT_TRUE(link_font_empty);
  // Only the addresses are compared; there is not dereferenced, as its window belonged to a thread
  // that has ended.
  EXPECT_NE(there, here);
}

}  // namespace
