// The control's own dialogs as real Qt windows, shown through the control's methods: the
// font dialog's widgets at the twips/15 geometry of its design with keys that press
// neither button, and the about box's link hover colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "apps/scrivpad/automation.h"
#include "apps/scrivpad/control_host.h"
#include "platform/qt/form_dialog.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/qt_app.h"

namespace {

// Fixture for a control placed on a host form with Qt dialogs behind it. The application and the
// installed backend come before the control is placed. Members are destroyed in reverse order, so
// the control goes before its host and the host before the backend.
struct Hosted {
  qtui::QtBackend backend;
  scrivpad::ControlHost host;
  scrivpad::Automation control;
  Hosted() {
    qttest::app();
    backend.install();
    control =
        scrivpad::Automation(host.form().place(u"Scrivora1", scrivpad::ScrivoraProgId).dispatch());
  }
  // Calls `method`, running `steps` on its dialog once it is up.
  void show(std::u16string_view method, std::function<void(qtui::FormDialog&)> steps) {
    bool ran = false;
    // Queued before the call because a modal dialog holds the call until it closes; the zero timer
    // then fires inside the dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<qtui::FormDialog*>(QApplication::activeModalWidget());
      EXPECT_NE(dialog, nullptr);
      if (!dialog) return;
      ran = true;
      steps(*dialog);
      // A failed ASSERT inside the steps returns only from their lambda, so control still gets
      // here and closes the dialog, letting the pending call return.
      if (dialog->isVisible()) dialog->close();
    });
    control.call(method);
    // Without this, a method that showed no dialog would pass with none of its steps checked.
    EXPECT_TRUE(ran);
  }
};

struct Placement {
  const char* name;
  int left, top, width, height;  // twips
};

// The font dialog's design; controls in a frame are placed relative to it.
constexpr Placement FontDialogControls[] = {
    {"Label1", 120, 120, 1335, 255},          {"Label2", 2520, 120, 1215, 255},
    {"Label3", 4080, 120, 735, 255},          {"tbFontName", 120, 360, 2295, 285},
    {"tbFontStyle", 2520, 360, 1455, 285},    {"tbFontSize", 4080, 360, 735, 285},
    {"FontNameList", 120, 645, 2295, 1425},   {"FontStyleList", 2520, 645, 1455, 1425},
    {"FontSizeList", 4080, 645, 735, 1425},   {"Frame1", 120, 2160, 2295, 975},
    {"EffectUnderline", 240, 300, 1815, 255}, {"EffectStrikeThru", 240, 540, 1815, 255},
    {"Frame2", 2520, 2160, 2295, 975},        {"Preview", 240, 420, 1815, 255},
    {"cbAccept", 5040, 120, 1215, 345},       {"cbCancel", 5040, 480, 1215, 345},
};

// For example, Label1 at 120, 120, 1335, 255 twips becomes 8, 8, 89, 17 pixels at 15 twips to the
// pixel.
QRect pixels(const Placement& p) {
  return QRect(qtui::FormDialog::to_pixels(p.left), qtui::FormDialog::to_pixels(p.top),
               qtui::FormDialog::to_pixels(p.width), qtui::FormDialog::to_pixels(p.height));
}

TEST(FontDialog, WidgetsSitAtTheDesignGeometry) {
  Hosted h;
  h.show(u"ShowSetFont", [](qtui::FormDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Font"));
    EXPECT_EQ(d.size(), QSize(425, 235));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());  // not resizable
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    for (const Placement& p : FontDialogControls) {
      SCOPED_TRACE(p.name);
      QWidget* w = d.widget(p.name);
      ASSERT_NE(w, nullptr);
      // QWidget geometry is relative to the parent, so rows inside a frame compare directly:
      // EffectUnderline is expected at 16, 20 within Frame1, not at 24, 164 on the form.
      EXPECT_EQ(w->geometry(), pixels(p));
    }
    // The geometry check alone would also pass for a widget parented to the form at the same
    // offsets.
    EXPECT_EQ(d.widget("EffectUnderline")->parentWidget(), d.widget("Frame1"));
    EXPECT_EQ(d.widget("Preview")->parentWidget(), d.widget("Frame2"));
    EXPECT_EQ(d.widget("Label1")->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(d.focusWidget(), d.widget("tbFontName"));
  });
}

TEST(FontDialog, EnterAndEscapePressNeitherButton) {
  Hosted h;
  h.show(u"ShowSetFont", [](qtui::FormDialog& d) {
    auto* accept = qobject_cast<QPushButton*>(d.widget("cbAccept"));
    auto* cancel = qobject_cast<QPushButton*>(d.widget("cbCancel"));
    ASSERT_TRUE(accept && cancel);
    // A QPushButton in a QDialog is auto-default unless told otherwise, and either flag would let
    // Return in a text field click it.
    EXPECT_FALSE(accept->isDefault() || accept->autoDefault());
    EXPECT_FALSE(cancel->isDefault() || cancel->autoDefault());
    QTest::keyClick(d.widget("tbFontName"), Qt::Key_Escape);
    QTest::keyClick(d.widget("tbFontName"), Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    // Clicking closes the dialog synchronously, which also shows that the visibility check above
    // could have failed.
    cancel->click();
    EXPECT_FALSE(d.isVisible());
  });
}

TEST(AboutBox, LinkTurnsPureBlueOverItAndDarkBlueOverTheBareForm) {
  Hosted h;
  h.show(u"ShowAboutBox", [](qtui::FormDialog& d) {
    QWidget* link = d.widget("Label4");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_NE(link->cursor().shape(), Qt::ArrowCursor);
    // The event goes straight to the target, whatever lies under the real pointer, and is handled
    // before the next colour check.
    auto move = [](QWidget* target, QPoint at) {
      QMouseEvent e(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
      QApplication::sendEvent(target, &e);
    };
    move(link, QPoint(5, 5));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Another label leaves the link's highlight as it is; only the move sent to the form itself
    // below restores the dark blue.
    move(d.widget("Label5"), QPoint(5, 5));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    move(&d, QPoint(2, 200));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    qobject_cast<QPushButton*>(d.widget("Command1"))->click();
    EXPECT_FALSE(d.isVisible());
  });
}

}  // namespace
