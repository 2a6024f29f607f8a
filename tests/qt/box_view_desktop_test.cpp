// The box's view on the desktop: the system clipboard (RTF and plain text in, both out),
// the accessible text interface and its events, input-method commits and pre-edit,
// system colours from a dark palette, and Page Down scrolling with the caret.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include "platform/ole/bstr.h"
#include "platform/qt/box_view_accessible.h"
#include "tests/qt/hosted_view.h"

namespace {

constexpr ole::DISPID ChangeId = 1, KeyPressId = 5;

using qttest::HostedView;

void paste_shortcut(HostedView& h) {
  QTest::keyClick(h.view.get(), Qt::Key_V, Qt::ControlModifier);
}

bool sel_bold(HostedView& h, int start, int length) {
  h.control.put(u"SelStart", ole::Variant::from_i4(start));
  h.control.put(u"SelLength", ole::Variant::from_i4(length));
  return h.control.get(u"SelBold").to_bool();
}

TEST(DesktopClipboard, PasteTakesRtfWhenOfferedElsePlainText) {
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, QByteArray>> formats;
    std::u16string text;
    bool first_word_bold;
  } rows[] = {
      {"text/rtf from a word processor",
       {{"text/rtf", "{\\rtf1\\ansi {\\b Bold} and {\\i italic}\\par}"},
        {"text/plain", "Bold and italic"}},
       u"Bold and italic",
       true},
      {"application/rtf alone",
       {{"application/rtf", "{\\rtf1 {\\b Bold} word}"}},
       u"Bold word",
       true},
      {"plain text with LF line ends", {{"text/plain", "Bold\nnext"}}, u"Bold\r\nnext", false},
      {"an RTF type holding something else is not read as RTF",
       {{"text/richtext", "<bold>x</bold>"}, {"text/plain", "Bold x"}},
       u"Bold x",
       false},
  };
  for (const auto& r : rows) {
    HostedView h(HostedView::Backend::Qt);
    auto* mime = new QMimeData;
    for (const auto& [type, bytes] : r.formats) mime->setData(QString::fromLatin1(type), bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
    paste_shortcut(h);
    EXPECT_EQ(h.text(), r.text) << r.name;
    EXPECT_EQ(sel_bold(h, 0, 4), r.first_word_bold) << r.name;
    const auto ids = h.ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), ChangeId), ids.end()) << r.name;
  }
}

TEST(DesktopClipboard, CopyOffersRtfAndUtf8Text) {
  HostedView h(HostedView::Backend::Qt);
  h.control.put(u"TextRTF",
                ole::Variant::from_string(u"{\\rtf1 {\\b Bold} caf\\u233? line\\par second}"));
  h.view->sync();
  QTest::keyClick(h.view.get(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(h.view.get(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), QString::fromUtf8("Bold caf\u00e9 line\nsecond"));
  EXPECT_EQ(mime->data(QStringLiteral("text/plain")), QByteArray("Bold caf\xc3\xa9 line\nsecond"));
  for (const char* type : {"text/rtf", "application/rtf"}) {
    const QByteArray rtf = mime->data(QString::fromLatin1(type));
    EXPECT_TRUE(rtf.startsWith("{\\rtf")) << type;
    // What is offered reads back as the same bold text.
    HostedView reader;
    reader.control.put(u"TextRTF", ole::Variant::from_string(ole::from_utf8(rtf.toStdString())));
    EXPECT_EQ(reader.text(), u"Bold caf\u00e9 line\r\nsecond") << type;
    EXPECT_TRUE(sel_bold(reader, 0, 4)) << type;
  }
}

// Accessibility: what a screen reader reads and hears.
struct AccessibleEvents {
  std::vector<std::pair<QAccessible::Event, QString>> log;
  AccessibleEvents() {
    qtui::set_accessible_sink([this](QAccessibleEvent& e) {
      QString detail;
      if (e.type() == QAccessible::TextInserted)
        detail = static_cast<QAccessibleTextInsertEvent&>(e).textInserted();
      if (e.type() == QAccessible::TextRemoved)
        detail = static_cast<QAccessibleTextRemoveEvent&>(e).textRemoved();
      if (e.type() == QAccessible::TextCaretMoved)
        detail = QString::number(static_cast<QAccessibleTextCursorEvent&>(e).cursorPosition());
      log.emplace_back(e.type(), detail);
    });
  }
  ~AccessibleEvents() { qtui::set_accessible_sink(nullptr); }
  bool has(QAccessible::Event type, const QString& detail) const {
    return std::find(log.begin(), log.end(), std::pair{type, detail}) != log.end();
  }
};

TEST(BoxViewAccessible, TextCaretSelectionAndRectangles) {
  HostedView h;
  h.control.put(u"Text", ole::Variant::from_string(u"first\r\nsecond"));
  h.view->sync();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.view.get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_TRUE(a->state().multiLine);
  QAccessibleTextInterface* t = a->textInterface();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->characterCount(), 13);
  EXPECT_EQ(t->text(7, 13), QStringLiteral("second"));
  t->setCursorPosition(9);
  EXPECT_EQ(h.control.call(u"GetCursorPosition").to_i4(), 9);
  EXPECT_EQ(t->cursorPosition(), 9);
  t->setSelection(0, 0, 5);
  int start = -1, end = -1;
  t->selection(0, &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(0, 5));
  EXPECT_EQ(h.control.get(u"SelText").to_string(), u"first");
  // Rectangles on the screen: the second character right of the first, the second line
  // below; the point in the middle of a character's rectangle is that character.
  const QRect r0 = t->characterRect(0), r1 = t->characterRect(1), r7 = t->characterRect(7);
  EXPECT_GT(r0.width(), 0);
  EXPECT_GT(r1.x(), r0.x());
  EXPECT_GT(r7.y(), r0.y());
  EXPECT_EQ(t->offsetAtPoint(r7.topLeft() + QPoint(1, r7.height() / 2)), 7);
  EXPECT_EQ(t->offsetAtPoint(QPoint(-10000, -10000)), -1);
  h.control.put(u"Locked", ole::Variant::from_bool(true));
  EXPECT_TRUE(a->state().readOnly);
}

TEST(BoxViewAccessible, TypingAndMovingAreAnnounced) {
  HostedView h;
  AccessibleEvents events;
  h.view->sync();  // what the reader knows from here on
  QTest::keyClicks(h.view.get(), "ab");
  EXPECT_TRUE(events.has(QAccessible::TextInserted, QStringLiteral("a")));
  EXPECT_TRUE(events.has(QAccessible::TextInserted, QStringLiteral("b")));
  EXPECT_TRUE(events.has(QAccessible::TextCaretMoved, QStringLiteral("2")));
  QTest::keyClick(h.view.get(), Qt::Key_Backspace);
  EXPECT_TRUE(events.has(QAccessible::TextRemoved, QStringLiteral("b")));
  QTest::keyClick(h.view.get(), Qt::Key_Home);
  EXPECT_TRUE(events.has(QAccessible::TextCaretMoved, QStringLiteral("0")));
  // Text written by code is announced too.
  h.control.put(u"Text", ole::Variant::from_string(u"new"));
  h.view->sync();
  EXPECT_TRUE(std::any_of(events.log.begin(), events.log.end(),
                          [](const auto& e) { return e.first == QAccessible::TextUpdated; }));
}

// Input methods: a commit is typed into the box (KeyPress for each character, Change, a
// host's KeyAscii of 0 obeyed); pre-edit text stays out of the document.
TEST(BoxViewInputMethod, CommitIsTypedAndPreeditIsShownOnly) {
  HostedView h;
  h.on_event = [](ole::DISPID id, std::span<ole::VARIANT> args) {
    if (id == KeyPressId && (args[0].vt & ole::VT_BYREF) && *args[0].piVal == u'x')
      *args[0].piVal = 0;
  };
  QInputMethodEvent preedit(QStringLiteral("\u306b\u307b"), {});
  QCoreApplication::sendEvent(h.view.get(), &preedit);
  EXPECT_EQ(h.text(), u"");
  EXPECT_EQ(h.view->preedit(), QStringLiteral("\u306b\u307b"));
  EXPECT_TRUE(h.view->inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());

  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u65e5x\u672c"));
  QCoreApplication::sendEvent(h.view.get(), &commit);
  EXPECT_EQ(h.text(), u"\u65e5\u672c");
  EXPECT_TRUE(h.view->preedit().isEmpty());
  std::vector<ole::SHORT> pressed;
  int changes = 0;
  for (const auto& e : h.events->sink().events()) {
    if (e.id == KeyPressId) pressed.push_back(e.args.at(0).to_i2());
    if (e.id == ChangeId) ++changes;
  }
  EXPECT_EQ(pressed, (std::vector<ole::SHORT>{ole::SHORT(0x65e5), 'x', ole::SHORT(0x672c)}));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(h.view->inputMethodQuery(Qt::ImSurroundingText).toString(),
            QStringLiteral("\u65e5\u672c"));
  EXPECT_EQ(h.view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);

  // A commit replacing the character before the caret (a dead key or a correction).
  QInputMethodEvent correction;
  correction.setCommitString(QStringLiteral("\u00e9"), -1, 1);
  QCoreApplication::sendEvent(h.view.get(), &correction);
  EXPECT_EQ(h.text(), u"\u65e5\u00e9");
}

// The default BackColor and the automatic text colour are system colours: under a dark
// palette the document is dark with light text; an explicit BackColor stays as set.
TEST(BoxViewColours, SystemColoursFollowThePalette) {
  HostedView h;
  h.control.put(u"Text", ole::Variant::from_string(u"WWWW"));
  QPalette dark = h.view->palette();
  dark.setColor(QPalette::Base, QColor(20, 22, 24));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  h.view->setPalette(dark);
  h.view->sync();
  const QImage image = h.view->viewport()->grab().toImage();
  EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() - 5), QColor(20, 22, 24));
  bool light_text = false;
  for (int y = 0; y < 20 && !light_text; ++y)
    for (int x = 0; x < 60 && !light_text; ++x)
      light_text = image.pixelColor(x, y).lightness() > 150;
  EXPECT_TRUE(light_text);

  h.control.put(u"BackColor", ole::Variant::from_i4(0x00FFFF));  // yellow, 0x00BBGGRR
  h.view->sync();
  const QImage yellow = h.view->viewport()->grab().toImage();
  EXPECT_EQ(yellow.pixelColor(yellow.width() - 5, yellow.height() - 5), QColor(255, 255, 0));
}

// Page Down goes a view's height down and the document scrolls with it: the caret stays
// on its row of the view.
TEST(BoxViewKeys, PageDownScrollsWithTheCaret) {
  HostedView h;
  std::u16string text;
  for (int i = 0; i < 200; ++i) text += u"line\r\n";
  h.control.put(u"Text", ole::Variant::from_string(text));
  h.control.put(u"SelStart", ole::Variant::from_i4(6 * 3));  // the fourth line
  h.view->sync();
  const int row = h.view->point_of(6 * 3).y();
  QTest::keyClick(h.view.get(), Qt::Key_PageDown);
  const ole::LONG line = h.control.call(u"GetCursorLine").to_i4();
  EXPECT_GT(line, 8);
  EXPECT_GT(h.view->verticalScrollBar()->value(), 0);
  EXPECT_EQ(h.view->point_of(h.control.call(u"GetCursorPosition").to_i4()).y(), row);
  QTest::keyClick(h.view.get(), Qt::Key_PageUp);
  EXPECT_EQ(h.control.call(u"GetCursorLine").to_i4(), 3);
  QTest::keyClick(h.view.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(h.control.call(u"GetCursorPosition").to_i4(), ole::LONG(text.size()));
}

}  // namespace
