// Parts of scrivpad: word list files, the property browser's rows read from the hosted
// control's type information and categories, and the words panel's switches.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSettings>
#include <QTemporaryDir>

#include "apps/scrivpad/automation.h"
#include "apps/scrivpad/control_host.h"
#include "apps/scrivpad/property_browser.h"
#include "apps/scrivpad/type_info_names.h"
#include "apps/scrivpad/word_list.h"
#include "apps/scrivpad/words_panel.h"
#include "tests/qt/qt_app.h"

namespace {

using scrivpad::ArrangeableWord;

TEST(WordList, ParsesWordsStylesAndColours) {
  const auto list = scrivpad::parse_word_list(
      "; comment\r\n"
      "class B #00007F\n"
      "\n"
      "  SELECT  biu  \n"
      "plain\n"
      "bad X\n"
      "colour B #12345\n"
      "#include S #FF0000");
  ASSERT_EQ(list.words.size(), 4u);
  EXPECT_EQ(list.words[0].word, u"class");
  EXPECT_TRUE(list.words[0].bold);
  EXPECT_EQ(list.words[0].color, 0x7F0000);  // stored as 0x00BBGGRR
  EXPECT_EQ(scrivpad::style_letters(list.words[1]), u"BIU");
  EXPECT_EQ(list.words[1].word, u"SELECT");
  EXPECT_EQ(scrivpad::style_letters(list.words[2]), u"");
  EXPECT_EQ(list.words[3].word, u"#include");
  EXPECT_TRUE(list.words[3].strike_thru);
  EXPECT_EQ(list.words[3].color, 0x0000FF);
  ASSERT_EQ(list.errors.size(), 2u);
  EXPECT_EQ(list.errors[0].line, 6);
  EXPECT_EQ(list.errors[1].line, 7);
}

TEST(WordList, ShippedListsParseCleanly) {
  for (const char* name : {"cpp.txt", "sql.txt", "python.txt", "javascript.txt", "rust.txt",
                           "go.txt", "java.txt", "csharp.txt", "shell.txt", "html.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(SCRIVPAD_WORDLISTS) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
    std::fclose(f);
    const auto list = scrivpad::parse_word_list(text);
    EXPECT_TRUE(list.errors.empty());
    EXPECT_GT(list.words.size(), 20u);
    // Each list names where its words come from.
    EXPECT_NE(text.find("; Source: "), std::string::npos) << "no source line";
  }
}

// The editor turns the three switches of _ScrivoraArrange on unless the user turned one
// off, which it remembers for the next control it hosts.
TEST(WordsPanel, ArrangeSwitchesAreOnByDefaultAndRemembered) {
  qttest::app();
  QTemporaryDir settings_dir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
  QSettings().remove(QStringLiteral("words"));
  auto switch_of = [](ole::IDispatch* control, const char16_t* name) {
    auto second = scrivpad::interface_by_name(control, u"_ScrivoraArrange");
    EXPECT_TRUE(second);
    return second && scrivpad::Automation(second).get(name).to_bool() != 0;
  };
  const char16_t* const names[] = {u"ArrangeWholeWords", u"ArrangeWordOnly", u"ArrangeKeepCase"};

  scrivpad::ControlHost host;
  auto& first = host.form().place(u"Scrivora1", scrivpad::ScrivoraProgId);
  {
    scrivpad::WordsPanel panel;
    panel.attach(scrivpad::Automation(first.dispatch()));
    for (const char16_t* name : names) EXPECT_TRUE(switch_of(first.dispatch().get(), name));
    panel.set_switch(u"ArrangeKeepCase", false);
    EXPECT_FALSE(switch_of(first.dispatch().get(), u"ArrangeKeepCase"));
    EXPECT_FALSE(panel.switches()[2].box->isChecked());
  }
  EXPECT_FALSE(QSettings().value(QStringLiteral("words/keep_case")).toBool());

  auto& second = host.form().place(u"Scrivora2", scrivpad::ScrivoraProgId);
  scrivpad::WordsPanel panel;
  panel.attach(scrivpad::Automation(second.dispatch()));
  EXPECT_TRUE(switch_of(second.dispatch().get(), u"ArrangeWholeWords"));
  EXPECT_TRUE(switch_of(second.dispatch().get(), u"ArrangeWordOnly"));
  EXPECT_FALSE(switch_of(second.dispatch().get(), u"ArrangeKeepCase"));
  EXPECT_FALSE(panel.switches()[2].box->isChecked());
  QSettings().remove(QStringLiteral("words"));
}

TEST(PropertyBrowser, RowsComeFromTypeInformationAndCategories) {
  qttest::app();
  scrivpad::ControlHost host;
  auto& placed = host.form().place(u"Scrivora1", scrivpad::ScrivoraProgId);
  const auto rows = scrivpad::PropertyBrowser::read_properties(placed.dispatch().get());
  // The browsable properties only; the selection properties are run-time only.
  std::vector<QString> names;
  for (const auto& r : rows) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<QString>{"ArrangeWords", "AutoVerbMenu", "BackColor", "BorderStyle",
                                         "BulletIndent", "Enabled", "Font", "HideSelection",
                                         "Locked", "MaxLength", "MousePointer", "RightMargin",
                                         "Text", "ToolTipText"}));
  using Kind = scrivpad::PropertyBrowser::Kind;
  struct Expected {
    const char* name;
    const char* category;
    Kind kind;
  };
  const Expected expected[] = {
      {"ArrangeWords", "Behavior", Kind::Boolean},
      {"BackColor", "Appearance", Kind::Colour},
      {"BorderStyle", "Appearance", Kind::Enumeration},
      {"Font", "Font", Kind::Font},
      {"MaxLength", "Text", Kind::Number},
      {"MousePointer", "Misc", Kind::Enumeration},
      {"Text", "Text", Kind::Text},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    auto it =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == e.name; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->category, QString::fromLatin1(e.category));
    EXPECT_EQ(it->kind, e.kind);
    EXPECT_FALSE(it->help.isEmpty());
  }
  auto border =
      std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == "BorderStyle"; });
  ASSERT_EQ(border->members.size(), 2u);
  EXPECT_EQ(border->members[0].name, "NoBorder");
  EXPECT_EQ(border->members[1].value, 1);
}

// A form file saved by one host and opened by another gives a control this host made,
// with an engine the view can draw and the design-time properties back.
TEST(ControlHost, FormFilesRoundTripThroughTheHostsFactory) {
  qttest::app();
  QTemporaryDir dir;
  const std::string path = dir.filePath("form.json").toStdString();
  {
    scrivpad::ControlHost host;
    scrivpad::Automation control(
        host.form().place(u"Scrivora1", scrivpad::ScrivoraProgId).dispatch());
    control.put(u"Text", ole::Variant::from_string(u"kept"));
    control.put(u"BackColor", ole::Variant::from_i4(0x00FF00));
    control.put(u"Locked", ole::Variant::from_bool(true));
    host.form().save(path);
  }
  scrivpad::ControlHost host;
  host.form().load(path);
  ASSERT_EQ(host.form().controls().size(), 1u);
  const auto& placed = *host.form().controls().front();
  EXPECT_EQ(placed.name, u"Scrivora1");
  EXPECT_TRUE(scrivpad::ControlHost::shows_box(placed.object.get()));
  scrivpad::Automation control(placed.dispatch());
  EXPECT_EQ(control.get(u"BackColor").to_i4(), 0x00FF00);
  EXPECT_NE(control.get(u"Locked").to_bool(), 0);
}

}  // namespace
