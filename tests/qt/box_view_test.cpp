// The box's view on a hosted Scrivora control: keys typed into the view reach the box and
// come out of the control as events to a host's sink (whose KeyAscii of 0 inserts
// nothing), the drawn layout is the box's own, and the draw lock holds back drawing.
#include "platform/qt/box_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <random>

#include "platform/ole/bstr.h"
#include "platform/ui/ui.h"
#include "tests/qt/hosted_view.h"
#include "tests/qt/qt_app.h"

namespace {

constexpr ole::DISPID KeyDownId = 4, KeyPressId = 5, ChangeId = 1;

using Hosted = qttest::HostedView;

TEST(BoxView, TypedKeysReachTheBoxAndTheHostsSink) {
  Hosted h;
  QTest::keyClicks(h.view.get(), "Hi");
  EXPECT_EQ(h.text(), u"Hi");
  const auto& events = h.events->sink().events();
  std::vector<ole::SHORT> key_ascii;
  for (const auto& e : events)
    if (e.id == KeyPressId) key_ascii.push_back(e.args.at(0).to_i2());
  EXPECT_EQ(key_ascii, (std::vector<ole::SHORT>{'H', 'i'}));
  const auto ids = h.ids();
  EXPECT_NE(std::find(ids.begin(), ids.end(), KeyDownId), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), ChangeId), ids.end());
  EXPECT_EQ(h.control.call(u"GetCursorPosition").to_i4(), 2);
}

TEST(BoxView, KeyAsciiSetToZeroBySinkInsertsNothing) {
  Hosted h;
  h.on_event = [](ole::DISPID id, std::span<ole::VARIANT> args) {
    if (id == KeyPressId && (args[0].vt & ole::VT_BYREF) && *args[0].piVal == 'x')
      *args[0].piVal = 0;
  };
  QTest::keyClicks(h.view.get(), "axb");
  EXPECT_EQ(h.text(), u"ab");
}

TEST(BoxView, EnterBackspaceAndArrowsEditAsTheBoxDoes) {
  Hosted h;
  QTest::keyClicks(h.view.get(), "one");
  QTest::keyClick(h.view.get(), Qt::Key_Return);
  QTest::keyClicks(h.view.get(), "twox");
  QTest::keyClick(h.view.get(), Qt::Key_Backspace);
  EXPECT_EQ(h.text(), u"one\r\ntwo");
  QTest::keyClick(h.view.get(), Qt::Key_Up);
  EXPECT_EQ(h.control.call(u"GetCursorLine").to_i4(), 0);
}

TEST(BoxView, DrawsWhereTheBoxLaysOut) {
  Hosted h;
  h.control.put(u"Text", ole::Variant::from_string(u"first line\r\nsecond"));
  h.view->sync();
  // The second line starts below the first, at the left margin.
  const QPoint first = h.view->point_of(0);
  const QPoint second = h.view->point_of(12);
  EXPECT_EQ(first.x(), second.x());
  EXPECT_GT(second.y(), first.y());
  // A click on the second line puts the caret there.
  QTest::mouseClick(h.view->viewport(), Qt::LeftButton, Qt::NoModifier, second + QPoint(1, 3));
  EXPECT_EQ(h.control.call(u"GetCursorLine").to_i4(), 1);
}

TEST(BoxView, NothingIsDrawnWhileTheBoxWindowIsLocked) {
  Hosted h;
  QTest::qWait(10);
  h.view->repaint();
  const int before = h.view->render_count();
  richtext::RichTextBox& box = h.view->box();
  ASSERT_NE(ui::LockWindowUpdate(box.hWnd()), 0);
  for (auto text : {u"a", u"ab", u"abc"}) {
    box.set_Text(text);
    h.view->sync();
    h.view->repaint();
  }
  EXPECT_EQ(h.view->render_count(), before);
  ui::LockWindowUpdate(0);
  h.view->repaint();
  EXPECT_EQ(h.view->render_count(), before + 1);
}

}  // namespace

namespace {

// Settings written through the control show in the view at its next look at the box.
TEST(BoxView, FollowsTheBoxAndHostingSettings) {
  Hosted h;
  h.control.put(u"BackColor", ole::Variant::from_i4(0x0000FF));  // red, 0x00BBGGRR
  h.control.put(u"BorderStyle", ole::Variant::from_i4(0));
  h.control.put(u"MousePointer", ole::Variant::from_i4(11));
  h.view->sync();
  EXPECT_EQ(h.view->viewport()->palette().color(QPalette::Base), QColor(255, 0, 0));
  EXPECT_EQ(h.view->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(h.view->viewport()->cursor().shape(), Qt::WaitCursor);
  h.control.put(u"BorderStyle", ole::Variant::from_i4(1));
  h.control.put(u"ToolTipText", ole::Variant::from_string(u"tip"));
  h.control.put(u"Enabled", ole::Variant::from_bool(false));
  h.view->sync();
  EXPECT_NE(h.view->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(h.view->toolTip(), QStringLiteral("tip"));
  EXPECT_FALSE(h.view->isEnabled());
}

TEST(BoxView, LockedBoxTakesNoTyping) {
  Hosted h;
  h.control.put(u"Text", ole::Variant::from_string(u"keep"));
  h.control.put(u"Locked", ole::Variant::from_bool(true));
  QTest::keyClicks(h.view.get(), "xy");
  EXPECT_EQ(h.text(), u"keep");
}

// Lines wrap at the view's width, or at RightMargin when the box has one.
TEST(BoxView, WrapsAtTheWidthOrAtRightMargin) {
  Hosted h;
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"word ";
  h.control.put(u"Text", ole::Variant::from_string(text));
  h.view->sync();
  const ole::LONG last = ole::LONG(text.size()) - 1;
  const auto line_of_last = [&] {
    return h.control.call(u"GetLineFromChar", {ole::Variant::from_i4(last)}).to_i4();
  };
  EXPECT_GT(line_of_last(), 0);
  EXPECT_GT(h.view->point_of(last).y(), h.view->point_of(0).y());
  h.control.put(u"RightMargin", ole::Variant::from_i4(60000));
  h.view->sync();
  EXPECT_EQ(line_of_last(), 0);
  EXPECT_GT(h.view->horizontalScrollBar()->maximum(), 0);
}

// A view draws again only the lines a key changed, the rows whose selection moved and what
// a scroll uncovers; after every step of a seeded sequence of keys it must look exactly as
// a new view of the same document, selection and scroll position drawn whole (the text
// area; the scroll bars are Qt's).
TEST(BoxView, DrawingOnlyWhatChangedLooksAsDrawingItWhole) {
  qttest::app();
  richtext::RichTextBox box;
  std::u16string text;
  for (int i = 0; i < 60; ++i)
    text += u"line " + std::u16string(static_cast<std::size_t>(i % 7) + 1, u'w') +
            u" of a paragraph that wraps once the view is narrow enough\r\n";
  box.set_Text(text);
  box.set_HideSelection(ole::VARIANT_FALSE);
  qtui::BoxView view(box);
  view.resize(300, 200);
  view.show();
  view.sync();
  view.viewport()->grab();
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  };
  const Key keys[] = {
      {Qt::Key_A, Qt::NoModifier, "a"},          {Qt::Key_Return, Qt::NoModifier, "\r"},
      {Qt::Key_Backspace, Qt::NoModifier, "\b"}, {Qt::Key_Down, Qt::NoModifier, ""},
      {Qt::Key_Up, Qt::NoModifier, ""},          {Qt::Key_Right, Qt::ShiftModifier, ""},
      {Qt::Key_Down, Qt::ShiftModifier, ""},     {Qt::Key_Left, Qt::NoModifier, ""},
      {Qt::Key_PageDown, Qt::NoModifier, ""},    {Qt::Key_PageUp, Qt::NoModifier, ""},
      {Qt::Key_B, Qt::NoModifier, "b"},          {Qt::Key_Delete, Qt::NoModifier, ""},
      {Qt::Key_End, Qt::ControlModifier, ""},    {Qt::Key_Home, Qt::ControlModifier, ""},
  };
  std::mt19937 rng(16);
  for (int step = 0; step < 120; ++step) {
    const Key& k = keys[rng() % std::size(keys)];
    if (k.key == Qt::Key_B && rng() % 2) {
      box.set_Sel(richtext::SelProperty::Bold, ole::Variant::from_bool(true));  // host code
    } else {
      QKeyEvent down(QEvent::KeyPress, k.key, k.modifiers, QString::fromLatin1(k.text));
      QCoreApplication::sendEvent(&view, &down);
    }
    view.sync();
    const QImage drawn = view.viewport()->grab().toImage();

    richtext::RichTextBox twin;
    twin.set_TextRTF(box.TextRTF());
    twin.set_HideSelection(ole::VARIANT_FALSE);
    twin.set_SelStart(std::min(box.anchor(), box.caret()));
    twin.set_SelLength(std::abs(box.caret() - box.anchor()));
    qtui::BoxView fresh(twin);
    fresh.resize(view.size());
    fresh.show();
    fresh.sync();
    fresh.verticalScrollBar()->setValue(view.verticalScrollBar()->value());
    fresh.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value());
    ASSERT_EQ(drawn, fresh.viewport()->grab().toImage()) << "step " << step << " key " << k.key;
  }
}

}  // namespace
