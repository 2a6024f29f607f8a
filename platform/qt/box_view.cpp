// Drawing the document line by line from the box's layout, and turning Qt input into
// the box's key, mouse and drop calls (key codes, shift masks and twips as the box
// expects them).
#include "platform/qt/box_view.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/container/child_extender.h"
#include "platform/qt/box_view_accessible.h"
#include "platform/qt/ole_color.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/qt/screen_measurer.h"
#include "platform/ui/ui.h"

namespace qtui {
namespace {

constexpr double TwipsPerPixel = ScreenMeasurer::TwipsPerPixel;
constexpr ole::OLE_COLOR WindowTextColor = 0x80000008;
constexpr ole::SHORT PageUpKey = 33, PageDownKey = 34;
constexpr int CaretBlinkMs = 530;
constexpr int PollMs = 40;

QString to_qstring(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Qt keys and the key codes the box and its hosts know them by (letters and digits map
// to themselves).
constexpr std::array<std::pair<int, ole::SHORT>, 32> KeyCodes{{
    {Qt::Key_Backspace, 8},    {Qt::Key_Tab, 9},          {Qt::Key_Backtab, 9},
    {Qt::Key_Return, 13},      {Qt::Key_Enter, 13},       {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},     {Qt::Key_Alt, 18},         {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},    {Qt::Key_Escape, 27},      {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},      {Qt::Key_PageDown, 34},    {Qt::Key_End, 35},
    {Qt::Key_Home, 36},        {Qt::Key_Left, 37},        {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},       {Qt::Key_Down, 40},        {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},      {Qt::Key_Menu, 93},        {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145}, {Qt::Key_Semicolon, 186},  {Qt::Key_Equal, 187},
    {Qt::Key_Comma, 188},      {Qt::Key_Minus, 189},      {Qt::Key_Period, 190},
    {Qt::Key_Slash, 191},      {Qt::Key_Apostrophe, 222},
}};

ole::SHORT key_code_of(const QKeyEvent* event) {
  const int key = event->key();
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return ole::SHORT(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return ole::SHORT(112 + (key - Qt::Key_F1));
  for (const auto& [qt_key, code] : KeyCodes)
    if (qt_key == key) return code;
  return 0;
}

ole::SHORT shift_of(Qt::KeyboardModifiers m) {
  ole::SHORT s = 0;
  if (m & Qt::ShiftModifier) s |= richtext::ShiftMask;
  if (m & Qt::ControlModifier) s |= richtext::CtrlMask;
  if (m & Qt::AltModifier) s |= richtext::AltMask;
  return s;
}

ole::SHORT buttons_of(Qt::MouseButtons b) {
  ole::SHORT s = 0;
  if (b & Qt::LeftButton) s |= 1;
  if (b & Qt::RightButton) s |= 2;
  if (b & Qt::MiddleButton) s |= 4;
  return s;
}

ole::LONG effect_of(Qt::DropActions actions) {
  ole::LONG e = richtext::DropEffectNone;
  if (actions & Qt::CopyAction) e |= richtext::DropEffectCopy;
  if (actions & Qt::MoveAction) e |= richtext::DropEffectMove;
  return e;
}

// MousePointer values and the cursors that show them; 0 (and 99 without an icon of its
// own) is the text box's usual I-beam.
constexpr std::array<std::pair<ole::LONG, Qt::CursorShape>, 17> Cursors{{
    {0, Qt::IBeamCursor},
    {1, Qt::ArrowCursor},
    {2, Qt::CrossCursor},
    {3, Qt::IBeamCursor},
    {4, Qt::ArrowCursor},
    {5, Qt::SizeAllCursor},
    {6, Qt::SizeBDiagCursor},
    {7, Qt::SizeVerCursor},
    {8, Qt::SizeFDiagCursor},
    {9, Qt::SizeHorCursor},
    {10, Qt::UpArrowCursor},
    {11, Qt::WaitCursor},
    {12, Qt::ForbiddenCursor},
    {13, Qt::BusyCursor},
    {14, Qt::WhatsThisCursor},
    {15, Qt::SizeAllCursor},
    {99, Qt::IBeamCursor},
}};

Qt::CursorShape cursor_of(ole::LONG pointer) {
  for (const auto& [value, shape] : Cursors)
    if (value == pointer) return shape;
  return Qt::IBeamCursor;
}

}  // namespace

struct BoxView::Look {
  std::uint64_t revision = 0;
  std::int32_t anchor = -1, caret = -1;
  richtext::BaseFont base;
  ole::OLE_COLOR back_color = 0;
  ole::LONG border = -1, pointer = -1;
  bool locked = false, hide_selection = false, enabled = true, focused = false;
  float right_margin = -1, bullet_indent = -1;
  std::u16string tool_tip;
  friend bool operator==(const Look&, const Look&) = default;
};

BoxView::BoxView(richtext::RichTextBox& box, container::ChildExtender* extender, QWidget* parent)
    : QAbstractScrollArea(parent),
      box_(box),
      extender_(extender),
      measurer_(std::make_shared<ScreenMeasurer>()),
      look_(std::make_unique<Look>()),
      announcer_(std::make_unique<AccessibleAnnouncer>()) {
  install_box_view_accessible();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  box_.set_measurer(measurer_);
  lock_token_ = ui::subscribe_lock(box_.hWnd(), [this](ole::HWND, ui::LockChange change) {
    if (change == ui::LockChange::Unlocked) request_repaint();
  });
  connect(&caret_timer_, &QTimer::timeout, this, [this] {
    caret_on_ = !caret_on_;
    if (!locked()) viewport()->update(caret_rect_.isEmpty() ? viewport()->rect() : caret_rect_);
  });
  connect(&poll_timer_, &QTimer::timeout, this, &BoxView::sync);
  poll_timer_.start(PollMs);
  apply_settings();
  relayout();
}

BoxView::~BoxView() {
  ui::unsubscribe_lock(lock_token_);
  box_.set_measurer(nullptr);
}

bool BoxView::locked() const {
  return box_.hWnd() != 0 && ui::locked_window() == box_.hWnd();
}

void BoxView::sync() {
  Look now;
  now.revision = box_.revision();
  now.anchor = box_.anchor();
  now.caret = box_.caret();
  now.base = box_.base_font();
  now.back_color = box_.BackColor();
  now.border = box_.BorderStyle();
  now.pointer = box_.MousePointer();
  now.locked = box_.Locked() != 0;
  now.hide_selection = box_.HideSelection() != 0;
  now.right_margin = box_.RightMargin();
  now.bullet_indent = box_.BulletIndent();
  now.focused = hasFocus();
  if (extender_) {
    now.enabled = extender_->Enabled() != 0;
    now.tool_tip = extender_->ToolTipText();
  }
  if (now == *look_) return;
  const bool selection_moved = now.caret != look_->caret || now.anchor != look_->anchor;
  const bool settings_changed = now.back_color != look_->back_color ||
                                now.border != look_->border || now.pointer != look_->pointer ||
                                now.enabled != look_->enabled || now.tool_tip != look_->tool_tip ||
                                now.right_margin != look_->right_margin;
  // What else than the text, the layout and the selection decides how the lines look.
  const bool look_changed =
      settings_changed || now.base != look_->base || now.locked != look_->locked ||
      now.hide_selection != look_->hide_selection || now.focused != look_->focused ||
      now.bullet_indent != look_->bullet_indent;
  const bool moved = now.caret != look_->caret || now.revision != look_->revision;
  const Look before = std::exchange(*look_, std::move(now));
  if (settings_changed) apply_settings();
  relayout();
  if (look_changed) {
    request_repaint();
  } else {
    // Only the lines the layout drew anew, and those whose selection changed.
    repaint_layout_damage();
    repaint_selection_change(before.anchor, before.caret);
  }
  if (moved) ensure_caret_visible();  // a scroll draws what it uncovers
  if (selection_moved) update_caret();
  if (moved || selection_moved) {
    // The input method's candidate window follows the caret.
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    announcer_->announce(*this);
  }
}

void BoxView::apply_settings() {
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Base, to_qcolor(box_.BackColor(), this->palette()));
  viewport()->setPalette(palette);
  setFrameStyle(box_.BorderStyle() == 0 ? QFrame::NoFrame : QFrame::StyledPanel | QFrame::Sunken);
  viewport()->setCursor(cursor_of(box_.MousePointer()));
  if (extender_) {
    setEnabled(extender_->Enabled() != 0);
    setToolTip(to_qstring(extender_->ToolTipText()));
  }
}

void BoxView::relayout() {
  // RightMargin, when set, is where lines wrap; otherwise they wrap at the view's width.
  const float margin = box_.RightMargin();
  const int width_twips = int((viewport()->width() - 2 * Padding) * TwipsPerPixel);
  box_.set_wrap_width(margin > 0 ? int(margin) : std::max(width_twips, int(TwipsPerPixel)));
  box_.set_page_height(int((viewport()->height() - 2 * Padding) * TwipsPerPixel));
  update_scroll_bars();
}

void BoxView::update_scroll_bars() {
  const int height_twips = box_.layout().height();
  const int content_height = int(std::ceil(height_twips / TwipsPerPixel)) + 2 * Padding;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(16);
  verticalScrollBar()->setRange(0, std::max(0, content_height - viewport()->height()));
  const float margin = box_.RightMargin();
  const int content_width = margin > 0 ? int(margin / TwipsPerPixel) + 2 * Padding : 0;
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setRange(0, std::max(0, content_width - viewport()->width()));
}

QPoint BoxView::point_of(std::int32_t pos) {
  const auto& layout = box_.layout();
  if (layout.line_count() == 0) return {Padding, Padding};
  const richtext::Line line = layout.line(layout.line_from_char(pos));
  const int x = layout.x_of(box_.document(), box_.base_font(), *measurer_, pos);
  return QPoint(Padding + int(x / TwipsPerPixel) - horizontalScrollBar()->value(),
                Padding + int(line.y / TwipsPerPixel) - verticalScrollBar()->value());
}

QRect BoxView::char_rect(std::int32_t pos) {
  const auto& layout = box_.layout();
  const QPoint top = point_of(pos);
  if (layout.line_count() == 0) return QRect(top, QSize(1, fontMetrics().height()));
  const richtext::Line line = layout.line(layout.line_from_char(pos));
  const int height = std::max(1, int(std::ceil(line.height / TwipsPerPixel)));
  int width = 1;
  if (pos < line.end) {
    const int next = layout.x_of(box_.document(), box_.base_font(), *measurer_, pos + 1) -
                     layout.x_of(box_.document(), box_.base_font(), *measurer_, pos);
    width = std::max(1, int(std::lround(next / TwipsPerPixel)));
  }
  return QRect(top.x(), top.y(), width, height);
}

std::int32_t BoxView::position_at(const QPoint& viewport_point) {
  const QPointF t = to_twips(viewport_point);
  return box_.hit_test(float(t.x()), float(t.y()));
}

void BoxView::show_position(std::int32_t pos) {
  const auto& layout = box_.layout();
  if (layout.line_count() == 0) return;
  const richtext::Line line = layout.line(layout.line_from_char(pos));
  const int top = Padding + int(line.y / TwipsPerPixel);
  const int bottom = Padding + int((line.y + line.height) / TwipsPerPixel);
  QScrollBar* v = verticalScrollBar();
  if (top < v->value()) v->setValue(top - Padding);
  if (bottom > v->value() + viewport()->height())
    v->setValue(bottom - viewport()->height() + Padding);
  const int x = Padding + int(layout.x_of(box_.document(), box_.base_font(), *measurer_, pos) /
                              TwipsPerPixel);
  QScrollBar* h = horizontalScrollBar();
  if (x < h->value()) h->setValue(x - Padding);
  if (x > h->value() + viewport()->width() - Padding)
    h->setValue(x - viewport()->width() + 2 * Padding);
}

void BoxView::ensure_caret_visible() {
  show_position(box_.caret());
}

// After Page Up or Page Down the document scrolls with the caret, which stays on the row
// of the view where it was (as far as the document's ends allow).
void BoxView::keep_caret_row(int old_row) {
  const auto& layout = box_.layout();
  if (layout.line_count() == 0) return;
  const richtext::Line line = layout.line(layout.line_from_char(box_.caret()));
  const int line_pixels = int(std::ceil(line.height / TwipsPerPixel));
  const int row = std::clamp(old_row, 0, std::max(0, viewport()->height() - line_pixels));
  verticalScrollBar()->setValue(Padding + int(line.y / TwipsPerPixel) - row);
}

void BoxView::request_repaint() {
  dirty_ = viewport()->rect();
  if (!locked()) viewport()->update();
}

void BoxView::request_repaint(const QRect& area) {
  const QRect in_view = area & viewport()->rect();
  if (in_view.isEmpty()) return;
  dirty_ |= in_view;
  if (!locked()) viewport()->update(in_view);
}

// The rows of the view that hold the document's tops [top, bottom), twips.
QRect BoxView::rows_of(std::int64_t top, std::int64_t bottom) const {
  const double oy = Padding - verticalScrollBar()->value();
  const auto clamp = [&](std::int64_t twips) {
    const double y = oy + double(twips) / TwipsPerPixel;
    return int(std::clamp(y, -1.0, double(viewport()->height() + 1)));
  };
  const int y0 = clamp(top) - 1, y1 = clamp(bottom) + 1;
  return QRect(0, y0, viewport()->width(), std::max(0, y1 - y0));
}

void BoxView::repaint_layout_damage() {
  const richtext::LineLayout::Damage d = box_.take_layout_damage();
  if (d.top < d.bottom) request_repaint(rows_of(d.top, d.bottom));
}

// The selection drawn anew where it changed: between the old and new ends that moved.
void BoxView::repaint_selection_change(std::int32_t old_anchor, std::int32_t old_caret) {
  const std::int32_t a0 = std::min(old_anchor, old_caret), b0 = std::max(old_anchor, old_caret);
  const std::int32_t a1 = std::min(box_.anchor(), box_.caret());
  const std::int32_t b1 = std::max(box_.anchor(), box_.caret());
  if (a0 == b0 && a1 == b1) return;  // a caret before and after: drawn over the text
  std::int32_t from = std::min(a0, a1), to = std::max(b0, b1);
  if (a0 == a1 && a0 != b0 && a1 != b1) from = std::min(b0, b1);
  if (b0 == b1 && a0 != b0 && a1 != b1) to = std::max(a0, a1);
  const auto& layout = box_.layout();
  if (layout.line_count() == 0) return;
  // A line ending where a selection's end moved shows it past its end or not.
  const richtext::Line first = layout.line(layout.line_from_char(std::max(0, from - 1)));
  const richtext::Line last = layout.line(layout.line_from_char(to));
  request_repaint(rows_of(first.y, std::int64_t{last.y} + last.height));
}

// The caret is drawn over the document: where it was and where it is now are shown again.
void BoxView::update_caret() {
  if (locked()) return;
  viewport()->update(caret_rect_);
  caret_rect_ = caret_area();
  viewport()->update(caret_rect_);
}

QRect BoxView::caret_area() {
  const auto& layout = box_.layout();
  if (layout.line_count() == 0) return {};
  const richtext::Line line = layout.line(layout.line_from_char(box_.caret()));
  const QPoint top = point_of(box_.caret());
  const int height = std::max(1, int(line.height / TwipsPerPixel));
  return QRect(top.x(), top.y(), 1, height);
}

void BoxView::after_input() {
  caret_on_ = true;
  if (hasFocus()) caret_timer_.start(CaretBlinkMs);
  sync();
}

QPointF BoxView::to_twips(const QPointF& p) const {
  return QPointF((p.x() - Padding + horizontalScrollBar()->value()) * TwipsPerPixel,
                 (p.y() - Padding + verticalScrollBar()->value()) * TwipsPerPixel);
}

// ---- Drawing ----

void BoxView::paintEvent(QPaintEvent*) {
  // While the box's window is locked the last drawing stays on the screen.
  if (!locked()) {
    if (rendered_.size() != viewport()->size() * devicePixelRatioF()) dirty_ = viewport()->rect();
    if (!dirty_.isEmpty()) {
      render(rendered_, dirty_);
      dirty_ = QRect();
    }
  }
  QPainter painter(viewport());
  if (!rendered_.isNull()) painter.drawPixmap(0, 0, rendered_);
  // The caret is drawn over the document so blinking needs no new drawing of the text.
  if (!preedit_.isEmpty() && !locked()) {
    draw_preedit(painter);
    return;
  }
  const bool show_caret = hasFocus() && caret_on_ && box_.anchor() == box_.caret() && !locked();
  caret_rect_ = caret_area();
  if (show_caret && isEnabled() && !caret_rect_.isEmpty())
    painter.fillRect(caret_rect_, palette().color(QPalette::Text));
}

// Draws the lines in `area` of the view (all of it when the drawing is new or of another
// size).
void BoxView::render(QPixmap& target, const QRect& area) {
  ++render_count_;
  const qreal ratio = devicePixelRatioF();
  QRect visible = area;
  if (target.size() != viewport()->size() * ratio) {
    target = QPixmap(viewport()->size() * ratio);
    target.setDevicePixelRatio(ratio);
    visible = viewport()->rect();
  }
  QPainter painter(&target);
  if (visible != viewport()->rect()) painter.setClipRect(visible);
  painter.fillRect(visible, to_qcolor(box_.BackColor(), palette()));
  draw_lines(painter, visible);
}

void BoxView::draw_lines(QPainter& painter, const QRect& visible) {
  const richtext::Document& doc = box_.document();
  const richtext::BaseFont base = box_.base_font();
  const auto& layout = box_.layout();
  const auto& text = doc.text();
  const double ox = Padding - horizontalScrollBar()->value();
  const double oy = Padding - verticalScrollBar()->value();
  const std::int32_t sel_a = std::min(box_.anchor(), box_.caret());
  const std::int32_t sel_b = std::max(box_.anchor(), box_.caret());
  const bool show_selection = sel_a != sel_b && (hasFocus() || box_.HideSelection() == 0);
  const QColor default_text = isEnabled() ? to_qcolor(WindowTextColor, palette())
                                          : palette().color(QPalette::Disabled, QPalette::Text);
  const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
  const QColor highlighted_text = palette().color(QPalette::Active, QPalette::HighlightedText);
  const auto& starts = doc.para_starts();

  // Drawing starts at the line holding the view's top, found by its y: a view at the end
  // of a long document does not walk every line above it.
  // Glyphs may reach a little past their line's box, so the lines just outside the area
  // are drawn too (clipped): the area looks as it does in a drawing of the whole view.
  constexpr double Overhang = 4;
  const double first_y = (visible.top() - Overhang - oy) * TwipsPerPixel;
  const std::int32_t count = layout.line_count();
  for (std::int32_t n = layout.line_at_y(std::int64_t(std::floor(first_y))); n < count; ++n) {
    const richtext::Line line = layout.line(n);
    const double top = oy + std::round(line.y / TwipsPerPixel);
    const double bottom = oy + std::round((line.y + line.height) / TwipsPerPixel);
    if (bottom + Overhang < visible.top()) continue;
    if (top - Overhang > visible.bottom()) break;
    const std::size_t para_index = std::min(doc.para_index(line.start), doc.paras().size() - 1);
    const richtext::ParaFormat& para = doc.paras()[para_index];

    // The baseline sits under the tallest font of the line.
    double ascent = measurer_->metrics(doc.format_at(line.start), base).ascent();
    for (std::size_t r = doc.run_index(line.start);
         r < doc.runs().size() && doc.runs()[r].start < line.end; ++r)
      ascent = std::max(ascent, measurer_->metrics(doc.runs()[r].format, base).ascent());
    const double baseline = top + std::round(ascent);

    if (show_selection && sel_a <= line.end && sel_b > line.start) {
      const std::int32_t a = std::max(sel_a, line.start), b = std::min(sel_b, line.end);
      const double x1 = ox + layout.x_on(line, doc, base, *measurer_, a) / TwipsPerPixel;
      double x2 = ox + layout.x_on(line, doc, base, *measurer_, b) / TwipsPerPixel;
      if (sel_b > line.end)
        x2 += measurer_->metrics(doc.format_at(line.start), base).horizontalAdvance(QChar(' '));
      painter.fillRect(QRectF(x1, top, std::max(1.0, x2 - x1), bottom - top), highlight);
    }

    if (para.bullet && std::binary_search(starts.begin(), starts.end(), line.start)) {
      const richtext::CharFormat& f = doc.format_at(line.start);
      painter.setFont(measurer_->font(f, base));
      painter.setPen(f.color ? to_qcolor(*f.color) : default_text);
      const double bullet_x = ox + para.indent / TwipsPerPixel;
      painter.drawText(QPointF(bullet_x, baseline), QStringLiteral("\u2022"));
    }

    // Segments of one format, cut at tabs and at the edges of a selection shown (not at
    // the caret: a line looks the same wherever the caret is).
    std::int32_t i = line.start;
    while (i < line.end) {
      const std::size_t r = doc.run_index(i);
      std::int32_t end = std::min(doc.run_end(r), line.end);
      if (show_selection && i < sel_a && sel_a < end) end = sel_a;
      if (show_selection && i < sel_b && sel_b < end) end = sel_b;
      if (text[size_t(i)] == u'\t') {
        ++i;
        continue;
      }
      const auto tab = std::find(text.begin() + i, text.begin() + end, u'\t');
      end = std::int32_t(tab - text.begin());
      const richtext::CharFormat& f = doc.runs()[r].format;
      const bool selected = show_selection && i >= sel_a && i < sel_b;
      const double x = ox + layout.x_on(line, doc, base, *measurer_, i) / TwipsPerPixel;
      painter.setFont(measurer_->font(f, base));
      painter.setPen(selected ? highlighted_text : f.color ? to_qcolor(*f.color) : default_text);
      painter.drawText(QPointF(x, baseline - std::round(f.offset / TwipsPerPixel)),
                       QString::fromUtf16(text.data() + i, end - i));
      i = end;
    }
  }
}

// The text being composed sits over the document at the caret, underlined, on the box's
// background, with the input method's own caret inside it.
void BoxView::draw_preedit(QPainter& painter) {
  const richtext::Document& doc = box_.document();
  const std::int32_t at = std::min(box_.anchor(), box_.caret());
  const richtext::CharFormat& f = doc.format_at(at > 0 ? at - 1 : 0);
  QFont font = measurer_->font(f, box_.base_font());
  font.setUnderline(true);
  const QFontMetricsF metrics(font);
  const QRect cell = char_rect(at);
  const QRectF area(cell.x(), cell.y(), metrics.horizontalAdvance(preedit_) + 1,
                    std::max<qreal>(cell.height(), metrics.height()));
  painter.fillRect(area, to_qcolor(box_.BackColor(), palette()));
  painter.setFont(font);
  painter.setPen(f.color ? to_qcolor(*f.color) : to_qcolor(WindowTextColor, palette()));
  painter.drawText(QPointF(area.x(), area.y() + metrics.ascent()), preedit_);
  if (hasFocus() && caret_on_) {
    const qreal x = area.x() + metrics.horizontalAdvance(preedit_.left(preedit_cursor_));
    painter.fillRect(QRectF(x, area.y(), 1, area.height()), palette().color(QPalette::Text));
  }
}

void BoxView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
  request_repaint();
}

void BoxView::scrollContentsBy(int dx, int dy) {
  // A scroll by less than a view moves what is drawn and draws only the rows it uncovers.
  const QRect all = viewport()->rect();
  if (dx != 0 || std::abs(dy) >= all.height() || rendered_.isNull() || locked() ||
      rendered_.size() != viewport()->size() * devicePixelRatioF()) {
    request_repaint();
    return;
  }
  rendered_.scroll(0, int(dy * devicePixelRatioF()), rendered_.rect());
  if (!dirty_.isEmpty()) dirty_ = dirty_.translated(0, dy) & all;
  dirty_ |= dy > 0 ? QRect(0, 0, all.width(), dy) : QRect(0, all.height() + dy, all.width(), -dy);
  viewport()->update();
}

// ---- Input ----

void BoxView::keyPressEvent(QKeyEvent* event) {
  const ole::SHORT code = key_code_of(event);
  const ole::SHORT shift = shift_of(event->modifiers());
  const bool page = code == PageUpKey || code == PageDownKey;
  const int caret_row = page ? point_of(box_.caret()).y() : 0;
  if (code != 0) box_.key_down(code, shift);
  // Each typed code unit is a KeyPress, control characters included (Enter is 13,
  // Backspace 8, Ctrl+A 1), as the box expects.
  QString typed = event->text();
  // With Ctrl a letter is its control character whatever text the platform gave (some
  // give the letter itself), so Ctrl+V pastes and never types a "v".
  const char16_t only = typed.size() == 1 ? typed[0].unicode() : 0;
  if ((event->modifiers() & Qt::ControlModifier) &&
      ((only >= u'a' && only <= u'z') || (only >= u'A' && only <= u'Z')))
    typed = QChar(ushort(only & 0x1F));
  if (!(event->modifiers() & Qt::AltModifier)) {
    for (QChar c : typed) box_.key_press(ole::SHORT(c.unicode()));
  }
  event->accept();
  after_input();
  if (page) keep_caret_row(caret_row);
}

void BoxView::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;
  if (const ole::SHORT code = key_code_of(event)) box_.key_up(code, shift_of(event->modifiers()));
  event->accept();
}

void BoxView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // A click ends a composition where it stands, before the caret moves.
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
  press_point_ = event->position().toPoint();
  const QPointF t = to_twips(event->position());
  box_.mouse_down(buttons_of(event->button()), shift_of(event->modifiers()), float(t.x()),
                  float(t.y()));
  after_input();
}

void BoxView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF t = to_twips(event->position());
  box_.mouse_move(buttons_of(event->buttons()), shift_of(event->modifiers()), float(t.x()),
                  float(t.y()));
  if (box_.drag_pending() && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - press_point_).manhattanLength() >=
          QApplication::startDragDistance()) {
    drag_selection_out();
    return;
  }
  if (event->buttons() & Qt::LeftButton) after_input();
}

void BoxView::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF t = to_twips(event->position());
  box_.mouse_up(buttons_of(event->button()), shift_of(event->modifiers()), float(t.x()),
                float(t.y()));
  after_input();
}

void BoxView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPointF t = to_twips(event->position());
  box_.double_click(float(t.x()), float(t.y()));
  after_input();
}

ole::ComPtr<richtext::DataObject> BoxView::data_from(const QMimeData* mime) {
  return richtext::DataObject::make(content_of(mime));
}

// The selection leaves as RTF and plain text, to this box or any other program; a move
// takes it out of the document once the target has it.
void BoxView::drag_selection_out() {
  ole::LONG allowed = richtext::DropEffectNone;
  const ole::ComPtr<richtext::DataObject> data = box_.start_drag(&allowed);
  if (!data) return;
  Qt::DropActions actions;
  if (allowed & richtext::DropEffectCopy) actions |= Qt::CopyAction;
  if (allowed & richtext::DropEffectMove) actions |= Qt::MoveAction;
  auto* drag = new QDrag(this);  // owned by this view; Qt deletes it after the drag
  drag->setMimeData(mime_of(data->content()).release());
  const Qt::DropAction done =
      drag->exec(actions, actions & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
  box_.complete_drag(done == Qt::MoveAction   ? richtext::DropEffectMove
                     : done == Qt::CopyAction ? richtext::DropEffectCopy
                                              : richtext::DropEffectNone);
  after_input();
}

void BoxView::dragEnterEvent(QDragEnterEvent* event) {
  drag_data_ = data_from(event->mimeData());
  const QPointF t = to_twips(event->position());
  const ole::LONG effect = box_.drag_enter(
      drag_data_.get(), effect_of(event->possibleActions()), buttons_of(event->buttons()),
      shift_of(event->modifiers()), float(t.x()), float(t.y()));
  if (effect == richtext::DropEffectNone) {
    event->ignore();
    return;
  }
  event->setDropAction(effect & richtext::DropEffectMove ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
}

void BoxView::dragMoveEvent(QDragMoveEvent* event) {
  if (!drag_data_) drag_data_ = data_from(event->mimeData());
  const QPointF t = to_twips(event->position());
  const ole::LONG effect = box_.drag_over(drag_data_.get(), effect_of(event->possibleActions()),
                                          buttons_of(event->buttons()),
                                          shift_of(event->modifiers()), float(t.x()), float(t.y()));
  if (effect == richtext::DropEffectNone) {
    event->ignore();
    return;
  }
  event->setDropAction(effect & richtext::DropEffectMove ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
  sync();
}

void BoxView::dragLeaveEvent(QDragLeaveEvent*) {
  if (drag_data_) box_.drag_leave(drag_data_.get());
  drag_data_.reset();
}

void BoxView::dropEvent(QDropEvent* event) {
  auto data = drag_data_ ? drag_data_ : data_from(event->mimeData());
  drag_data_.reset();
  const QPointF t = to_twips(event->position());
  const ole::LONG effect =
      box_.drop(data.get(), effect_of(event->possibleActions()), buttons_of(event->buttons()),
                shift_of(event->modifiers()), float(t.x()), float(t.y()));
  if (effect == richtext::DropEffectNone) {
    event->ignore();
  } else {
    event->setDropAction(effect & richtext::DropEffectMove ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
  }
  after_input();
}

void BoxView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  caret_on_ = true;
  caret_timer_.start(CaretBlinkMs);
  sync();
}

void BoxView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  caret_timer_.stop();
  sync();
}

bool BoxView::event(QEvent* event) {
  // Tab and Backtab are the box's own keys (it inserts a tab), not focus movement.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void BoxView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // A new desktop theme or palette: system colours are looked up again.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    apply_settings();
    request_repaint();
  }
}

// ---- Input methods ----

void BoxView::inputMethodEvent(QInputMethodEvent* event) {
  const std::int32_t size = box_.document().size();
  QString commit = event->commitString();
  if (event->replacementLength() > 0) {
    // A commit that replaces text around the caret (a correction) replaces it as a
    // selection would be replaced by typing.
    const std::int32_t from = std::clamp(box_.caret() + event->replacementStart(), 0, size);
    box_.set_SelStart(from);
    box_.set_SelLength(std::min(event->replacementLength(), size - from));
    if (commit.isEmpty() && box_.SelLength() > 0) box_.key_press(richtext::keys::Back);
  }
  if (!commit.isEmpty()) {
    // Typed as the keyboard types: a KeyPress for each code unit, then Change.
    commit.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    commit.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    box_.type_text(std::u16string_view(reinterpret_cast<const char16_t*>(commit.utf16()),
                                       size_t(commit.size())));
  }
  preedit_ = event->preeditString();
  preedit_cursor_ = int(preedit_.size());
  for (const QInputMethodEvent::Attribute& a : event->attributes())
    if (a.type == QInputMethodEvent::Cursor)
      preedit_cursor_ = std::clamp(a.start, 0, int(preedit_.size()));
  event->accept();
  after_input();
  viewport()->update();
}

QVariant BoxView::inputMethodQuery(Qt::InputMethodQuery query) const {
  auto* self = const_cast<BoxView*>(this);
  const richtext::Document& doc = box_.document();
  const std::u16string& text = doc.text();
  const std::int32_t caret = box_.caret();
  // The paragraph holding the caret is the text around it.
  const std::size_t para = doc.para_index(caret);
  const std::int32_t para_start = doc.para_start(para);
  const std::int32_t para_end =
      para + 1 < doc.para_starts().size() ? doc.para_start(para + 1) - 2 : doc.size();
  auto piece = [&](std::int32_t a, std::int32_t b) {
    return to_qstring(std::u16string_view(text).substr(size_t(a), size_t(std::max(0, b - a))));
  };
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImReadOnly:
      return box_.Locked() != 0;
    case Qt::ImHints:
      return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle: {
      QRect r = self->char_rect(caret);
      r.setWidth(1);
      return QRect(viewport()->mapTo(self, r.topLeft()), r.size());
    }
    case Qt::ImFont:
      return measurer_->font(doc.format_at(caret > 0 ? caret - 1 : 0), box_.base_font());
    case Qt::ImAbsolutePosition:
      return caret;
    case Qt::ImCursorPosition:
      return caret - para_start;
    case Qt::ImAnchorPosition:
      return std::clamp(box_.anchor(), para_start, para_end) - para_start;
    case Qt::ImSurroundingText:
      return piece(para_start, para_end);
    case Qt::ImTextBeforeCursor:
      return piece(para_start, caret);
    case Qt::ImTextAfterCursor:
      return piece(caret, para_end);
    case Qt::ImCurrentSelection:
      return to_qstring(box_.SelText());
    case Qt::ImMaximumTextLength:
      return box_.MaxLength() > 0 ? QVariant(int(box_.MaxLength())) : QVariant();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace qtui
