// The box's view widget: draws the rich text box's document from the box's own line
// layout (measured with screen fonts), its caret and selection, scrolls, and feeds every
// key, mouse action and drop into the box's input members, so the box raises its events
// exactly as it does under the headless tests. It follows the box's settings (BackColor,
// BorderStyle, MousePointer, Locked, HideSelection, RightMargin) and the hosting
// surface's Enabled and ToolTipText, and draws nothing new while the box's window is
// locked against drawing: one repaint follows the unlock. System colours follow the
// view's palette. An input method's pre-edit text shows at the caret and its commits
// are typed into the box; assistive technology reads the text, caret and selection
// through the view's accessible interface and hears of each change.
#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ole/com_ptr.h"
#include "platform/richtext/rich_text_box.h"

class QMimeData;

namespace container {
class ChildExtender;
}

namespace qtui {

class ScreenMeasurer;
class AccessibleAnnouncer;

class BoxView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Inner margin between the border and the text, pixels.
  static constexpr int Padding = 3;

  // The box and its hosting surface (optional) outlive the view.
  explicit BoxView(richtext::RichTextBox& box, container::ChildExtender* extender = nullptr,
                   QWidget* parent = nullptr);
  ~BoxView() override;

  richtext::RichTextBox& box() { return box_; }
  // Times the document has been drawn (for tests of the draw lock).
  int render_count() const { return render_count_; }
  // The point in the viewport where a position of the document is drawn (caret top).
  QPoint point_of(std::int32_t pos);
  // The rectangle of the character at pos in the viewport (a caret-wide one at a line's
  // end), and the position nearest a viewport point.
  QRect char_rect(std::int32_t pos);
  std::int32_t position_at(const QPoint& viewport_point);
  // Scrolls so that pos is in view.
  void show_position(std::int32_t pos);
  // The input method's text being composed, not yet in the document.
  const QString& preedit() const { return preedit_; }
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // Picks up changes that the box made without the view (host code) at once.
  void sync();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  struct Look;  // what the last drawing was made from
  bool locked() const;
  void apply_settings();
  void relayout();
  void update_scroll_bars();
  void ensure_caret_visible();
  void after_input();
  void request_repaint();
  void request_repaint(const QRect& area);
  QRect rows_of(std::int64_t top, std::int64_t bottom) const;
  void repaint_layout_damage();
  void repaint_selection_change(std::int32_t old_anchor, std::int32_t old_caret);
  void update_caret();
  QRect caret_area();
  void render(QPixmap& target, const QRect& area);
  void draw_lines(QPainter& painter, const QRect& visible);
  void draw_preedit(QPainter& painter);
  void keep_caret_row(int old_row);
  void drag_selection_out();
  QPointF to_twips(const QPointF& viewport_point) const;
  ole::ComPtr<richtext::DataObject> data_from(const QMimeData* mime);

  richtext::RichTextBox& box_;
  container::ChildExtender* extender_;
  std::shared_ptr<ScreenMeasurer> measurer_;
  std::unique_ptr<Look> look_;
  QPixmap rendered_;
  QRect dirty_;       // the part of rendered_ to draw anew
  QRect caret_rect_;  // where the caret was drawn last
  int render_count_ = 0;
  int lock_token_ = 0;
  bool caret_on_ = true;
  QTimer caret_timer_;
  QTimer poll_timer_;
  ole::ComPtr<richtext::DataObject> drag_data_;
  QPoint press_point_;
  QString preedit_;
  int preedit_cursor_ = 0;
  std::unique_ptr<AccessibleAnnouncer> announcer_;
};

}  // namespace qtui
