// Real dialogs from form descriptions: geometry in pixels from twips, the focus and tab
// order, keys that press nothing without default/cancel flags, user actions reaching the
// form's controls and handlers, and the dialog ending when a handler unloads the form.
#include "platform/qt/form_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/qt/qt_backend.h"
#include "tests/qt/qt_app.h"

namespace {

ui::Control control(std::string name, ui::ControlKind kind, int left, int top, int width,
                    int height, int tab) {
  ui::Control c;
  c.name = std::move(name);
  c.kind = kind;
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  c.tab_index = tab;
  return c;
}

struct Fixture {
  ui::Form form;
  std::vector<std::string> log;

  Fixture() {
    form.caption = u"Pick";
    form.border_style = ui::BorderStyle::FixedDialog;
    form.control_box = false;
    form.client_width = 4500;
    form.client_height = 3000;
    auto title = control("Title", ui::ControlKind::Label, 150, 150, 1500, 255, 0);
    title.caption = u"Choose:";
    title.on_mouse_move = [this] { log.push_back("move Title"); };
    auto list = control("Choices", ui::ControlKind::ListBox, 150, 450, 1500, 1200, 1);
    list.on_click = [this] {
      const ui::Control& c = form.control("Choices");
      log.push_back("click Choices " + std::to_string(c.list_index));
      form.control("Chosen").caption = c.selected_text();
    };
    auto frame = control("Box", ui::ControlKind::Frame, 1800, 450, 2400, 900, 2);
    frame.caption = u"Effects:";
    auto check = control("Bold", ui::ControlKind::CheckBox, 120, 300, 1800, 255, 3);
    check.container = "Box";
    check.caption = u"Bold";
    check.on_click = [this] {
      log.push_back("click Bold " + std::to_string(form.control("Bold").value));
    };
    auto chosen = control("Chosen", ui::ControlKind::TextBox, 150, 1800, 1500, 285, 4);
    chosen.locked = true;
    auto ok = control("OK", ui::ControlKind::CommandButton, 3000, 2400, 1200, 345, 5);
    ok.caption = u"OK";
    ok.on_click = [this] {
      log.push_back("click OK");
      form.unload();
    };
    form.on_load = [this] {
      for (auto item : {u"one", u"two", u"three"}) form.control("Choices").add_item(item);
    };
    form.on_mouse_move = [this] { log.push_back("move form"); };
    for (auto& c : {title, list, frame, check, chosen, ok}) form.design(c);
  }
};

// Shows the form modally and runs `steps` on the dialog once it is up.
void show_and(ui::Form& form, std::function<void(qtui::FormDialog&)> steps) {
  qttest::app();
  qtui::QtBackend backend;
  backend.install();
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<qtui::FormDialog*>(QApplication::activeModalWidget());
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return;
    steps(*dialog);
    // Ends the modal loop whatever the steps did.
    if (form.loaded()) dialog->close();
  });
  form.show_modal();
}

TEST(FormDialog, PlacesWidgetsAtTwipsOverFifteen) {
  Fixture f;
  show_and(f.form, [&](qtui::FormDialog& d) {
    EXPECT_EQ(d.size(), QSize(300, 200));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Pick"));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(d.widget("Title")->geometry(), QRect(10, 10, 100, 17));
    EXPECT_EQ(d.widget("Choices")->geometry(), QRect(10, 30, 100, 80));
    // Inside a frame, relative to the frame.
    EXPECT_EQ(d.widget("Bold")->parentWidget(), d.widget("Box"));
    EXPECT_EQ(d.widget("Bold")->geometry(), QRect(8, 20, 120, 17));
    EXPECT_EQ(d.widget("OK")->geometry(), QRect(200, 160, 80, 23));
    EXPECT_EQ(d.widget("Title")->font().family(), QStringLiteral("Tahoma"));
    EXPECT_DOUBLE_EQ(d.widget("Title")->font().pointSizeF(), 8.25);
    auto* list = qobject_cast<QListWidget*>(d.widget("Choices"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), -1);
  });
}

// Screen readers name a field by the label just above or left of it (a list under a text
// box by that text box's label), else by the control's name.
TEST(FormDialog, FieldsAreNamedByTheirLabels) {
  ui::Form form;
  form.client_width = 6000;
  form.client_height = 3000;
  auto above = control("Label1", ui::ControlKind::Label, 120, 120, 1300, 255, 0);
  above.caption = u"&Font:";
  auto name = control("tbName", ui::ControlKind::TextBox, 120, 360, 2000, 285, 1);
  auto list = control("NameList", ui::ControlKind::ListBox, 120, 645, 2000, 1400, 2);
  auto left = control("Label2", ui::ControlKind::Label, 2400, 150, 700, 255, 3);
  left.caption = u"Size:";
  auto size = control("tbSize", ui::ControlKind::TextBox, 3150, 120, 800, 285, 4);
  auto far = control("Notes", ui::ControlKind::TextBox, 2400, 2000, 2000, 800, 5);
  for (auto& c : {above, name, list, left, size, far}) form.design(c);
  show_and(form, [&](qtui::FormDialog& d) {
    EXPECT_EQ(d.widget("tbName")->accessibleName(), QStringLiteral("Font:"));
    EXPECT_EQ(d.widget("NameList")->accessibleName(), QStringLiteral("Font:"));
    EXPECT_EQ(d.widget("tbSize")->accessibleName(), QStringLiteral("Size:"));
    EXPECT_EQ(d.widget("Notes")->accessibleName(), QStringLiteral("Notes"));
  });
}

TEST(FormDialog, FocusStartsAtTheFirstControlTakingItAndFollowsTabOrder) {
  Fixture f;
  show_and(f.form, [&](qtui::FormDialog& d) {
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(QApplication::focusWidget(), d.widget("Choices"));
    EXPECT_EQ(d.widget("Title")->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.widget("Bold"));
    EXPECT_EQ(f.form.focused(), "Bold");
  });
}

TEST(FormDialog, UserActionsUpdateTheControlsBeforeTheirHandlersRun) {
  Fixture f;
  show_and(f.form, [&](qtui::FormDialog& d) {
    auto* list = qobject_cast<QListWidget*>(d.widget("Choices"));
    list->setCurrentRow(1);
    qobject_cast<QCheckBox*>(d.widget("Bold"))->click();
    // The handler's change to another control shows at once.
    EXPECT_EQ(qobject_cast<QLineEdit*>(d.widget("Chosen"))->text(), QStringLiteral("two"));
    QMouseEvent over_label(QEvent::MouseMove, QPointF(5, 5), QPointF(), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
    QApplication::sendEvent(d.widget("Title"), &over_label);
    QMouseEvent over_form(QEvent::MouseMove, QPointF(290, 5), QPointF(), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&d, &over_form);
    qobject_cast<QPushButton*>(d.widget("OK"))->click();
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_EQ(f.log, (std::vector<std::string>{"click Choices 1", "click Bold 1", "move Title",
                                             "move form", "click OK"}));
  EXPECT_FALSE(f.form.loaded());
}

TEST(FormDialog, EnterAndEscapePressNothingWithoutDefaultOrCancelButtons) {
  Fixture f;
  show_and(f.form, [&](qtui::FormDialog& d) {
    QTest::keyClick(d.widget("Choices"), Qt::Key_Escape);
    QTest::keyClick(d.widget("Choices"), Qt::Key_Return);
    EXPECT_TRUE(f.form.loaded());
    EXPECT_TRUE(d.isVisible());
    // Enter on the focused button presses it.
    d.widget("OK")->setFocus();
    QTest::keyClick(d.widget("OK"), Qt::Key_Return);
  });
  EXPECT_EQ(f.log, std::vector<std::string>{"click OK"});
}

TEST(FormDialog, ClosingByTheWindowSystemUnloadsWithoutHandlers) {
  Fixture f;
  show_and(f.form, [&](qtui::FormDialog& d) { d.close(); });
  EXPECT_FALSE(f.form.loaded());
  EXPECT_TRUE(f.log.empty());
}

TEST(QtBackend, FilterEntriesBecomeQtNameFilters) {
  const std::vector<ui::FileFilter> filters{
      {u"Rich Text (*.rtf)", {u"*.rtf"}},
      {u"Text", {u"*.txt", u"*.text"}},
  };
  EXPECT_EQ(qtui::QtBackend::name_filters(filters),
            QStringLiteral("Rich Text (*.rtf) (*.rtf);;Text (*.txt *.text)"));
}

}  // namespace
