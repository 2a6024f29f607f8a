// scrivpad's window driven as a user drives it: the modified mark and the question
// before changes are dropped, saving to the opened file, Save As and its file types,
// the warning and undo of the commands that make the document plain, and what the
// editor remembers between runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "apps/scrivpad/find_bar.h"
#include "apps/scrivpad/main_window.h"
#include "apps/scrivpad/recent_files.h"
#include "platform/ole/bstr.h"
#include "platform/qt/box_view.h"
#include "platform/ui/forms_headless.h"
#include "tests/qt/qt_app.h"

namespace {

using scrivpad::MainWindow;
using scrivpad::SaveAnswer;

constexpr const char* BoldRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 plain {\\b bold} end}";

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qttest::app();
    ASSERT_TRUE(folder_.isValid());
  }

  std::unique_ptr<QSettings> settings() const {
    return std::make_unique<QSettings>(folder_.filePath(QStringLiteral("scrivpad.conf")),
                                       QSettings::IniFormat);
  }

  // A window whose questions are answered by the test; a file dialog fails the test unless
  // the test sets one up.
  std::unique_ptr<MainWindow> window() {
    auto w = std::make_unique<MainWindow>(settings());
    w->ask_save = [this](const QString& name) {
      asked_.push_back(name);
      return answer_;
    };
    w->report_error = [this](const QString& text) { errors_.push_back(text); };
    w->run_file_dialog = [](QFileDialog& dialog) {
      ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
      return false;
    };
    w->show();
    return w;
  }

  QString write_file(const QString& name, const QByteArray& bytes) const {
    const QString path = folder_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
  }

  static QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  static QAction* action_with(QWidget* w, const QKeySequence& keys) {
    for (QAction* a : w->findChildren<QAction*>())
      if (a->shortcuts().contains(keys)) return a;
    return nullptr;
  }

  static std::string text_of(MainWindow& w) {
    return ole::to_utf8(w.control().get(u"Text").to_string());
  }

  // A key with Ctrl as a keyboard gives it: the control character as its text.
  static void press_ctrl(QWidget* w, Qt::Key key) {
    const QString text(QChar(char16_t(key - Qt::Key_A + 1)));
    QTest::sendKeyEvent(QTest::Press, w, key, text, Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Release, w, key, text, Qt::ControlModifier);
  }

  QTemporaryDir folder_;
  SaveAnswer answer_ = SaveAnswer::Cancel;
  std::vector<QString> asked_;
  std::vector<QString> errors_;
};

TEST_F(WindowTest, TitleMarksChangesAndClosingAsksFirst) {
  auto w = window();
  EXPECT_EQ(w->windowTitle(), "Untitled - scrivpad");
  w->type_text(QStringLiteral("draft"));
  EXPECT_TRUE(w->modified());
  EXPECT_EQ(w->windowTitle(), "Untitled* - scrivpad");

  // Cancel keeps the window and the text, for closing and for New alike.
  answer_ = SaveAnswer::Cancel;
  EXPECT_FALSE(w->close());
  EXPECT_FALSE(w->new_document());
  EXPECT_EQ(asked_, (std::vector<QString>{"Untitled", "Untitled"}));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(text_of(*w), "draft");

  answer_ = SaveAnswer::Discard;
  EXPECT_TRUE(w->close());
  EXPECT_EQ(asked_.size(), 3u);
}

TEST_F(WindowTest, NothingIsAskedWithoutChanges) {
  const QString path = write_file(QStringLiteral("kept.rtf"), BoldRtf);
  auto w = window();
  ASSERT_TRUE(w->open_document(path));
  EXPECT_EQ(w->windowTitle(), "kept.rtf - scrivpad");
  EXPECT_FALSE(w->modified());
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(asked_.empty());
}

TEST_F(WindowTest, CtrlSWritesTheOpenedFileWithoutADialog) {
  // Without the fix, Ctrl+S on a document opened from the command line showed Save As.
  const QString path = write_file(QStringLiteral("letter.rtf"), BoldRtf);
  auto w = window();
  ASSERT_TRUE(w->open_document(path));
  w->control().put(u"SelStart", ole::Variant::from_i4(0));
  w->type_text(QStringLiteral("Dear "));
  EXPECT_EQ(w->windowTitle(), "letter.rtf* - scrivpad");

  QAction* save = action_with(w.get(), QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_NE(save, nullptr);
  save->trigger();
  const QByteArray written = read_file(path);
  EXPECT_TRUE(written.startsWith("{\\rtf")) << written.toStdString();
  EXPECT_TRUE(written.contains("Dear plain")) << written.toStdString();
  EXPECT_TRUE(written.contains("\\b")) << "the formatting is kept";
  EXPECT_EQ(w->windowTitle(), "letter.rtf - scrivpad");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WindowTest, SaveAsOffersTheExtensionOfTheFileType) {
  struct Case {
    const char* type_action;
    const char* suffix;
    const char* filter;
    bool rtf;
  };
  for (const Case& c : {Case{"Rich Text Format", "rtf", "Rich Text Format (*.rtf)", true},
                        Case{"Plain Text", "txt", "Plain Text (*.txt)", false}}) {
    SCOPED_TRACE(c.suffix);
    auto w = window();
    for (QAction* a : w->findChildren<QAction*>())
      if (a->text() == c.type_action) a->trigger();
    w->type_text(QStringLiteral("hello"));
    QString offered, filter, suffix;
    bool confirms_overwrite = false;
    w->run_file_dialog = [&](QFileDialog& dialog) {
      offered = QFileInfo(dialog.selectedFiles().value(0)).fileName();
      filter = dialog.selectedNameFilter();
      suffix = dialog.defaultSuffix();
      confirms_overwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
      // A bare name, as a user types it: the type's extension is added.
      dialog.selectFile(folder_.filePath(QStringLiteral("saved")));
      return true;
    };
    QAction* save_as = action_with(w.get(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ASSERT_NE(save_as, nullptr);
    save_as->trigger();
    EXPECT_EQ(offered, QStringLiteral("Untitled.") + c.suffix);
    EXPECT_EQ(filter, c.filter);
    EXPECT_EQ(suffix, c.suffix);
    EXPECT_TRUE(confirms_overwrite);
    const QString saved = folder_.filePath(QStringLiteral("saved.") + c.suffix);
    EXPECT_EQ(read_file(saved).startsWith("{\\rtf"), c.rtf);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("saved.") + c.suffix + " - scrivpad");
    EXPECT_EQ(w->document_path(), saved);
    EXPECT_TRUE(w->close());
  }
}

TEST_F(WindowTest, FailedSaveKeepsTheChangesMarked) {
  // The control reports no failure; the editor must not take a save that wrote nothing
  // for a saved document.
  auto w = window();
  const QString path = folder_.filePath(QStringLiteral("missing-folder/notes.rtf"));
  ASSERT_TRUE(w->open_document(path));
  EXPECT_EQ(w->windowTitle(), "notes.rtf - scrivpad");
  w->type_text(QStringLiteral("unsaved"));
  EXPECT_FALSE(w->save());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(errors_[0].contains(path)) << errors_[0].toStdString();
  EXPECT_TRUE(w->modified());
  // Save from the question fails the same way, so the window stays.
  answer_ = SaveAnswer::Save;
  EXPECT_FALSE(w->close());
  answer_ = SaveAnswer::Discard;
  EXPECT_TRUE(w->close());
}

TEST_F(WindowTest, ReplaceAllWarnsAndUndoBringsTheFormattingBack) {
  const QString path = write_file(QStringLiteral("styled.rtf"), BoldRtf);
  auto w = window();
  std::vector<QString> warned;
  w->confirm_plain = [&](const QString& text, const QString&) {
    warned.push_back(text);
    return true;
  };
  ASSERT_TRUE(w->open_document(path));
  auto& box = w->view()->box();
  const richtext::Document styled = box.document();
  w->findChild<QLineEdit*>(QStringLiteral("lookFor"))->setText(QStringLiteral("end"));
  w->findChild<QLineEdit*>(QStringLiteral("replaceWith"))->setText(QStringLiteral("stop"));
  w->findChild<scrivpad::FindBar*>()->on_replace_all();
  EXPECT_EQ(warned.size(), 1u);
  EXPECT_EQ(text_of(*w), "plain bold stop");
  EXPECT_EQ(box.document().runs().size(), 1u) << "Replace All makes the document plain";

  // Typing after it is undone first, then the Replace All, by the key as by the menu.
  w->type_text(QStringLiteral("!"));
  press_ctrl(w->view(), Qt::Key_Z);
  EXPECT_EQ(text_of(*w), "plain bold stop");
  press_ctrl(w->view(), Qt::Key_Z);
  EXPECT_EQ(text_of(*w), "plain bold end");
  EXPECT_TRUE(box.document() == styled);
  press_ctrl(w->view(), Qt::Key_Y);
  EXPECT_EQ(text_of(*w), "plain bold stop");
  action_with(w.get(), QKeySequence::Undo)->trigger();
  EXPECT_TRUE(box.document() == styled);

  // A Replace All that is declined changes nothing.
  w->confirm_plain = [](const QString&, const QString&) { return false; };
  w->findChild<scrivpad::FindBar*>()->on_replace_all();
  EXPECT_TRUE(box.document() == styled);
  answer_ = SaveAnswer::Discard;
}

TEST_F(WindowTest, FontDialogCancelKeepsTheFormattingAndAcceptIsUndone) {
  // The control's dialog makes the document plain however it closes; the editor takes a
  // cancelled dialog back, and an accepted font back on Undo.
  const QString path = write_file(QStringLiteral("font.rtf"), BoldRtf);
  auto w = window();
  int warned = 0;
  w->confirm_plain = [&](const QString&, const QString&) { return ++warned, true; };
  ASSERT_TRUE(w->open_document(path));
  auto& box = w->view()->box();
  const richtext::Document styled = box.document();
  QAction* font = nullptr;
  for (QAction* a : w->findChildren<QAction*>())
    if (a->text() == "&Font...") font = a;
  ASSERT_NE(font, nullptr);

  ui::headless_forms().clear();
  ui::headless_forms().queue(nlohmann::json::array({{{"click", "cbCancel"}}}));
  font->trigger();
  EXPECT_TRUE(box.document() == styled);
  EXPECT_FALSE(w->modified());

  ui::headless_forms().queue(nlohmann::json::array({{{"click", "cbAccept"}}}));
  font->trigger();
  EXPECT_EQ(warned, 2);
  EXPECT_FALSE(box.document() == styled);
  EXPECT_EQ(text_of(*w), "plain bold end");
  press_ctrl(w->view(), Qt::Key_Z);
  EXPECT_TRUE(box.document() == styled);
  ui::headless_forms().clear();
  answer_ = SaveAnswer::Discard;
}

TEST_F(WindowTest, DoNotAskAgainIsRemembered) {
  settings()->setValue(QStringLiteral("confirm/replaceAll"), false);
  auto w = window();
  w->type_text(QStringLiteral("one two"));
  w->findChild<QLineEdit*>(QStringLiteral("lookFor"))->setText(QStringLiteral("two"));
  w->findChild<QLineEdit*>(QStringLiteral("replaceWith"))->setText(QStringLiteral("three"));
  // The window's own question would block the test: it must not be shown.
  w->findChild<scrivpad::FindBar*>()->on_replace_all();
  EXPECT_EQ(text_of(*w), "one three");
  answer_ = SaveAnswer::Discard;
}

TEST_F(WindowTest, PanelsWordsAndRecentFilesAreRemembered) {
  const QString document = write_file(QStringLiteral("recent.rtf"), BoldRtf);
  const QString words = write_file(QStringLiteral("words.txt"), "plain B #FF0000\n");
  {
    auto w = window();
    auto* events = w->findChild<QDockWidget*>(QStringLiteral("eventsDock"));
    auto* properties = w->findChild<QDockWidget*>(QStringLiteral("propertiesDock"));
    ASSERT_NE(events, nullptr);
    ASSERT_NE(properties, nullptr);
    EXPECT_FALSE(events->isVisible()) << "hidden by default";
    EXPECT_FALSE(properties->isVisible()) << "hidden by default";
    events->toggleViewAction()->trigger();
    w->load_words(words);
    ASSERT_TRUE(w->open_document(document));
    ASSERT_TRUE(w->close());
  }
  auto w = window();
  w->restore_words();
  EXPECT_TRUE(w->findChild<QDockWidget*>(QStringLiteral("eventsDock"))->isVisible());
  EXPECT_FALSE(w->findChild<QDockWidget*>(QStringLiteral("propertiesDock"))->isVisible());
  EXPECT_EQ(w->recent().paths(), QStringList{document});
  EXPECT_NE(w->control().get(u"ArrangeWords").to_bool(), 0);
  EXPECT_EQ(settings()->value(QStringLiteral("words/list")).toString(), words);

  // Open Recent lists the document, then Clear.
  QMenu* recent = nullptr;
  for (QMenu* m : w->findChildren<QMenu*>())
    if (m->title() == "Open &Recent") recent = m;
  ASSERT_NE(recent, nullptr);
  ASSERT_EQ(recent->actions().size(), 3);  // the file, a separator, Clear
  EXPECT_EQ(recent->actions()[0]->data().toString(), document);
  recent->actions()[2]->trigger();
  EXPECT_TRUE(w->recent().paths().isEmpty());
}

TEST_F(WindowTest, ContextMenuOffersTheEditCommands) {
  auto w = window();
  std::vector<std::string> items;
  QTimer::singleShot(0, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) items.push_back(a->text().remove(u'&').toStdString());
      menu->close();
    }
  });
  const QPoint at(20, 20);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->view()->viewport()->mapToGlobal(at));
  QApplication::sendEvent(w->view()->viewport(), &event);
  EXPECT_EQ(items,
            (std::vector<std::string>{"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"}));
}

}  // namespace
