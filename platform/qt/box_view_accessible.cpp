// QAccessibleTextInterface over the box, and text, caret and selection events.
#include "platform/qt/box_view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <cmath>

#include "platform/qt/box_view.h"
#include "platform/qt/ole_color.h"

namespace qtui {
namespace {

// Lets assistive technology read and move through the rich text box's text, caret, selection and
// formatting, and reports what changed in them. BoxViewAccessible answers queries from the live
// box and calls the view's sync after it moves the caret or selection. AccessibleAnnouncer holds
// the text, revision, anchor and caret it last saw, compares them with the box and passes events
// to send, which picks the installed sink or Qt's bridge. Qt can build the interface for a view
// once the factory is installed.
QString to_qstring(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

class BoxViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit BoxViewAccessible(BoxView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  // The cast matters: with two base classes, the void pointer has to hold the address of the text
  // interface part, not of the whole object.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const bool locked = box().Locked() != 0;
    s.editable = !locked;
    s.readOnly = locked;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return to_qstring(box().Text());
    return QAccessibleWidget::text(t);
  }

  // ---- QAccessibleTextInterface ----
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // The end is exclusive: SelStart 4 with SelLength 3 gives 4 and 7. Without a selection both
    // stay 0.
    if (index != 0 || box().SelLength() == 0) return;
    *start = box().SelStart();
    *end = box().SelStart() + box().SelLength();
  }
  int selectionCount() const override { return box().SelLength() > 0 ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) box().set_SelStart(box().caret());
    view()->sync();
  }
  // Ends may come in either order: 9 and 4 become SelStart 4 and SelLength 5. addSelection lands
  // here too, so it replaces the one selection instead of adding a second.
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    const int size = characterCount();
    start = std::clamp(start, 0, size);
    end = std::clamp(end, 0, size);
    box().set_SelStart(std::min(start, end));
    box().set_SelLength(std::abs(end - start));
    view()->sync();
  }
  int cursorPosition() const override { return box().caret(); }
  void setCursorPosition(int position) override {
    box().set_SelStart(std::clamp(position, 0, characterCount()));
    view()->sync();
  }
  QString text(int start, int end) const override {
    const int size = characterCount();
    start = std::clamp(start, 0, size);
    // Clamping from start makes a reversed range empty: with 10 characters, 8 to 3 becomes 8 to 8.
    end = std::clamp(end, start, size);
    return to_qstring(std::u16string_view(box().Text()).substr(size_t(start), size_t(end - start)));
  }
  int characterCount() const override { return int(box().Text().size()); }
  QRect characterRect(int offset) const override {
    const QRect r = view()->char_rect(std::clamp(offset, 0, characterCount()));
    return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  // Takes screen coordinates; a point outside the viewport gives -1 rather than the nearest
  // position.
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(local)) return -1;
    return view()->position_at(local);
  }
  void scrollToSubstring(int start, int end) override {
    // The end is shown first and the start last, so that the start is in view when the range
    // doesn't fit.
    view()->show_position(std::clamp(end, 0, characterCount()));
    view()->show_position(std::clamp(start, 0, characterCount()));
  }
  // The formatting of the run holding offset, in the attribute names screen readers read.
  QString attributes(int offset, int* start, int* end) const override {
    const richtext::Document& doc = box().document();
    *start = *end = 0;
    // An offset equal to the document's size holds no character, so it yields no attributes and an
    // empty range.
    if (doc.size() == 0 || offset < 0 || offset >= doc.size()) return {};
    const std::size_t r = doc.run_index(offset);
    *start = doc.runs()[r].start;
    *end = doc.run_end(r);
    const richtext::CharFormat& f = doc.runs()[r].format;
    const richtext::BaseFont base = box().base_font();
    QString a = QStringLiteral("font-family:%1;font-size:%2pt;")
                    .arg(to_qstring(richtext::effective_name(f, base)))
                    .arg(double(richtext::effective_size(f, base)));
    if (f.bold) a += QStringLiteral("font-weight:bold;");
    if (f.italic) a += QStringLiteral("font-style:italic;");
    if (f.underline) a += QStringLiteral("text-underline-style:solid;");
    if (f.strikethrough) a += QStringLiteral("text-line-through-style:solid;");
    if (f.color) {
      const QColor c = to_qcolor(*f.color);
      a += QStringLiteral("color:rgb(%1,%2,%3);").arg(c.red()).arg(c.green()).arg(c.blue());
    }
    return a;
  }

 private:
  BoxView* view() const { return static_cast<BoxView*>(widget()); }
  richtext::RichTextBox& box() const { return view()->box(); }
};

AccessibleSink& sink() {
  static AccessibleSink installed;
  return installed;
}

// An installed sink counts as a listener even while Qt's accessibility is inactive.
bool listening() {
  return sink() || QAccessible::isActive();
}

void send(QAccessibleEvent& event) {
  if (sink())
    sink()(event);
  else
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface* box_view_factory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(BoxView::staticMetaObject.className()) && object &&
      object->isWidgetType())
    return new BoxViewAccessible(static_cast<BoxView*>(object));
  // A null result tells Qt that this factory doesn't serve the class.
  return nullptr;
}

}  // namespace

void install_box_view_accessible() {
  static const bool installed = [] {
    QAccessible::installFactory(box_view_factory);
    return true;
  }();
  (void)installed;
}

void set_accessible_sink(AccessibleSink s) {
  sink() = std::move(s);
}

void AccessibleAnnouncer::announce(BoxView& view) {
  if (!listening()) {
    // Forgetting the baseline means the first call after a listener appears records the state
    // without sending events for changes made meanwhile.
    primed_ = false;
    text_.clear();
    text_.shrink_to_fit();
    return;
  }
  richtext::RichTextBox& box = view.box();
  const std::u16string& now = box.Text();
  if (primed_ && box.revision() != revision_ && now != text_) {
    // What differs lies between the common start and the common end.
    const std::size_t shorter = std::min(now.size(), text_.size());
    std::size_t head = 0;
    while (head < shorter && now[head] == text_[head]) ++head;
    // The tail stops where the head ended, so the two can't overlap. From "abcd" to "abXd" head is
    // 2 and tail 1: "c" removed, "X" inserted. From "aa" to "aaa" head is 2 and tail 0: one "a"
    // inserted at 2.
    std::size_t tail = 0;
    while (tail < shorter - head && now[now.size() - 1 - tail] == text_[text_.size() - 1 - tail])
      ++tail;
    const QString removed =
        to_qstring(std::u16string_view(text_).substr(head, text_.size() - head - tail));
    const QString inserted =
        to_qstring(std::u16string_view(now).substr(head, now.size() - head - tail));
    // The texts differ, so at least one part is non-empty and the last branch is a pure insertion.
    if (!removed.isEmpty() && !inserted.isEmpty()) {
      QAccessibleTextUpdateEvent e(&view, int(head), removed, inserted);
      send(e);
    } else if (!removed.isEmpty()) {
      QAccessibleTextRemoveEvent e(&view, int(head), removed);
      send(e);
    } else {
      QAccessibleTextInsertEvent e(&view, int(head), inserted);
      send(e);
    }
  }
  if (!primed_ || box.revision() != revision_) text_ = now;
  if (primed_ && (box.anchor() != anchor_ || box.caret() != caret_)) {
    // A selection event goes out if there is a selection now or was one before, so its collapse is
    // heard too; a plain caret move sends just the cursor event.
    if (box.anchor() != box.caret() || anchor_ != caret_) {
      QAccessibleTextSelectionEvent e(&view, box.SelStart(), box.SelStart() + box.SelLength());
      e.setCursorPosition(box.caret());
      send(e);
    }
    QAccessibleTextCursorEvent e(&view, box.caret());
    send(e);
  }
  primed_ = true;
  revision_ = box.revision();
  anchor_ = box.anchor();
  caret_ = box.caret();
}

}  // namespace qtui
