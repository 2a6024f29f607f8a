// The box's input handling: keys, mouse, drag and drop, clipboard, undo and redo. Each
// input raises its event first, with the box's own variables, and then acts on what
// the sink left in them.
#include <algorithm>
#include <utility>

#include "platform/richtext/find.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/undo_stack.h"
#include "platform/ui/backend.h"

namespace richtext {

namespace {

// True only at the \r of a complete \r\n pair. A negative position gives false before any
// indexing, so callers may pass p - 2 near the start of the text unchecked.
bool is_break_at(const std::u16string& t, std::int32_t pos) {
  return pos >= 0 && static_cast<std::size_t>(pos) + 1 < t.size() && t[pos] == u'\r' &&
         t[pos + 1] == u'\n';
}

}  // namespace

bool RichTextBox::can_undo() const {
  return !undo_->empty();
}

bool RichTextBox::can_redo() const {
  return !redo_->empty();
}

// Every edit of the user's comes here first: what was undone before it cannot be redone
// after it.
void RichTextBox::push_undo() {
  // The step captures the document and the selection as they are now, so this must run before the
  // edit, not after it.
  undo_->push(UndoStep::of(doc_, anchor_, caret_, undo_record_));
  redo_->clear();
}

// The step goes on the other stack as its counterpart, taken before the document changes.
void RichTextBox::restore(UndoStep step, UndoStack& other) {
  other.push(step.counterpart(doc_, anchor_, caret_));
  // Asked while doc_ still holds the old state. A step that changes nothing in the document still
  // restores its selection, but reports no change.
  const bool differs = step.changes(doc_);
  if (differs) {
    if (step.kind == UndoStep::Kind::Whole) {
      layout_.note_replacement(doc_, step.doc);
      note_whole_change();
    } else {
      // The layout and the change record are told before the document is altered: position, units
      // going out, units coming in. Undoing three characters typed at 10 notes (10, 3, 0).
      layout_.note_edit(step.pos, step.length, step.doc.size());
      note_changed_range(step.pos, step.length, step.doc.size());
    }
  }
  // The selection is read out first because apply() below consumes the step.
  anchor_ = step.anchor;
  caret_ = step.caret;
  std::move(step).apply(doc_);
  typing_format_.reset();
  if (differs) changed(Extent::Noted);
  notify_selection();
}

void RichTextBox::undo() {
  // Cleared even when the box is locked or the stack is empty, so the next typed character starts
  // an undo step of its own.
  typing_run_ = false;
  if (locked_) return;
  auto step = undo_->pop();
  if (!step) return;
  // restore() pushes straight onto the redo stack. Going through push_undo() would clear that
  // stack and lose the steps still waiting on it.
  restore(std::move(*step), *redo_);
}

void RichTextBox::redo() {
  typing_run_ = false;
  if (locked_) return;
  auto step = redo_->pop();
  if (!step) return;
  restore(std::move(*step), *undo_);
}

bool RichTextBox::user_may_edit(std::int32_t pos, std::int32_t len) const {
  if (locked_) return false;
  if (len > 0) {
    // Walks the runs that overlap [pos, pos + len). With a protected run starting at 10, pos 5 and
    // len 5 is allowed, since that run starts at the range's end, while len 6 is refused.
    for (std::size_t i = doc_.run_index(pos);
         i < doc_.runs().size() && doc_.runs()[i].start < pos + len; ++i)
      if (doc_.runs()[i].format.protect && doc_.size() > 0) return false;
    return true;
  }
  // An insertion point inside protected text is protected too.
  if (pos <= 0 || pos >= doc_.size()) return true;
  // Both neighbours must be protected, so text can still be inserted at either edge of a protected
  // run.
  return !(doc_.format_at(pos - 1).protect && doc_.format_at(pos).protect);
}

// Counts the text about to be replaced as free: a limit of 10, a size of 8 and 3 units replaced
// leave 5. A limit of zero or less means no limit, and a document already over it has no room
// rather than a negative amount.
std::int32_t RichTextBox::room_left(std::int32_t replaced) const {
  if (max_length_ <= 0) return INT32_MAX;
  return std::max(0, max_length_ - (doc_.size() - replaced));
}

// Skips blanks to the left, then goes to the start of the word before them, or in front of a line
// break if one comes first. In "ab cd" plus two spaces, position 7 moves back to 5 over the blanks
// and then to 3.
std::int32_t RichTextBox::word_left(std::int32_t pos) const {
  const auto& t = doc_.text();
  while (pos > 0 && (t[pos - 1] == u' ' || t[pos - 1] == u'\t')) --pos;
  if (pos >= 2 && is_break_at(t, pos - 2)) return pos - 2;
  std::int32_t first = pos, last = pos;
  if (pos > 0) word_at(t, pos - 1, first, last);
  return first;
}

// A break is crossed as one step. Otherwise the caret passes the rest of the word and the blanks
// after it, landing on the next word: in "ab cd", 0 goes to 3.
std::int32_t RichTextBox::word_right(std::int32_t pos) const {
  const auto& t = doc_.text();
  if (is_break_at(t, pos)) return pos + 2;
  std::int32_t first = pos, last = pos;
  word_at(t, pos, first, last);
  // Keeps the result from falling to the left of where it started.
  pos = std::max(last, pos);
  while (pos < doc_.size() && (t[pos] == u' ' || t[pos] == u'\t')) ++pos;
  return pos;
}

// Moves by laid-out lines, not paragraphs, keeping the x of pos. Past the first line it gives the
// start of the document, past the last line its end.
std::int32_t RichTextBox::line_up_down(std::int32_t pos, int direction) {
  const LineLayout& l = layout();
  BaseFont base = base_font();
  std::int32_t line = l.line_from_char(pos) + direction;
  if (line < 0) return 0;
  if (line >= l.line_count()) return doc_.size();
  int x = l.x_of(doc_, base, *measurer_, pos);
  return l.hit_test(doc_, base, *measurer_, x, l.line(line).y);
}

// A page is the height the view shows (at least one line): the caret keeps its x and
// goes down to the last line that starts within a page, or up to the first, so that
// Page Down and Page Up undo each other; past either edge it goes to the start or the
// end of the document.
std::int32_t RichTextBox::page_up_down(std::int32_t pos, int direction) {
  const LineLayout& l = layout();
  const std::int32_t count = l.line_count();
  if (count == 0) return 0;
  const std::int32_t here = l.line_from_char(pos);
  // Computed in 64 bits so that adding a page to a large y cannot overflow. The page is at least 1
  // twip, so y always differs from the current line's top.
  const std::int64_t y =
      std::int64_t{l.line(here).y} + direction * std::int64_t{std::max(page_height_, 1)};
  if (y < 0) return 0;
  const Line last = l.line(count - 1);
  if (y >= std::int64_t{last.y} + last.height) return doc_.size();
  // Down: the last line whose top is within the page; up: the first line at or below y.
  std::int32_t target = l.line_at_y(y);
  if (direction < 0 && l.line(target).y < y) ++target;
  // When the page is shorter than a line, the target is the line the caret is already on; moving
  // one line keeps the key from doing nothing.
  if (target == here) target = direction > 0 ? here + 1 : here - 1;
  if (target < 0 || target >= count) return direction > 0 ? doc_.size() : 0;
  BaseFont base = base_font();
  int x = l.x_of(doc_, base, *measurer_, pos);
  return l.hit_test(doc_, base, *measurer_, x, l.line(target).y);
}

// A selection is deleted whatever the direction and unit. Without one, the range is measured from
// the caret, and a \r\n pair counts as one character: in "a\r\nb" with the caret at 3, Backspace
// removes units 1 and 2.
void RichTextBox::delete_for_key(Direction direction, Unit unit) {
  bool word = unit == Unit::Word;
  std::int32_t a = SelStart(), b = a + SelLength();
  if (a == b) {
    const auto& t = doc_.text();
    if (direction == Direction::Forward) {
      b = word ? word_right(a) : is_break_at(t, a) ? a + 2 : std::min(a + 1, doc_.size());
    } else {
      a = word ? word_left(b) : is_break_at(t, b - 2) ? b - 2 : std::max(b - 1, 0);
    }
  }
  // An empty range, as at either end of the document, or a protected one returns before the
  // selection is touched or an undo step taken.
  if (a == b || !user_may_edit(a, b - a)) return;
  anchor_ = a;
  caret_ = b;
  replace_selection(u"", Origin::User);
}

// Runs the first row that matches and ignores other keys. A letter without Ctrl matches nothing
// here; its text arrives through key_press().
void RichTextBox::handle_key(SHORT key, SHORT shift) {
  // What each editing key does: the key, whether it needs Ctrl, and the action.
  enum class Needs { Any, Ctrl };
  using Action = void (*)(RichTextBox&, SHORT shift);
  // The actions are plain function pointers, so their lambdas capture nothing: the box comes in as
  // a parameter, and the helpers below are static constexpr so that the rows can use them.
  struct KeyRow {
    SHORT key;
    Needs needs;
    Action act;
  };
  static constexpr auto extend_of = [](SHORT s) {
    return (s & ShiftMask) ? Extend::Yes : Extend::No;
  };
  static constexpr auto ctrl_of = [](SHORT s) { return (s & CtrlMask) != 0; };
  // Without Shift or Ctrl, an arrow first collapses a selection to its edge.
  static constexpr auto arrow = [](RichTextBox& b, SHORT s, std::int32_t edge, std::int32_t moved) {
    // With 3 to 7 selected, a plain Left puts the caret at 3 and a plain Right at 7. With Ctrl,
    // the move is made by word from the caret instead.
    if (extend_of(s) == Extend::No && b.anchor_ != b.caret_ && !ctrl_of(s))
      return b.move_caret(edge, Extend::No);
    b.move_caret(moved, extend_of(s));
  };
  static constexpr KeyRow kKeys[] = {
      {keys::Left, Needs::Any,
       [](RichTextBox& b, SHORT s) {
         // The break test looks two units back, so Left steps over \r\n as a whole and does not
         // stop between its halves.
         std::int32_t p = b.caret_;
         arrow(b, s, b.SelStart(),
               ctrl_of(s)                          ? b.word_left(p)
               : is_break_at(b.doc_.text(), p - 2) ? p - 2
                                                   : std::max(p - 1, 0));
       }},
      {keys::Right, Needs::Any,
       [](RichTextBox& b, SHORT s) {
         std::int32_t p = b.caret_;
         arrow(b, s, b.SelStart() + b.SelLength(),
               ctrl_of(s)                      ? b.word_right(p)
               : is_break_at(b.doc_.text(), p) ? p + 2
                                               : std::min(p + 1, b.doc_.size()));
       }},
      {keys::Up, Needs::Any,
       [](RichTextBox& b, SHORT s) { b.move_caret(b.line_up_down(b.caret_, -1), extend_of(s)); }},
      {keys::Down, Needs::Any,
       [](RichTextBox& b, SHORT s) { b.move_caret(b.line_up_down(b.caret_, 1), extend_of(s)); }},
      {keys::PageUp, Needs::Any,
       [](RichTextBox& b, SHORT s) { b.move_caret(b.page_up_down(b.caret_, -1), extend_of(s)); }},
      {keys::PageDown, Needs::Any,
       [](RichTextBox& b, SHORT s) { b.move_caret(b.page_up_down(b.caret_, 1), extend_of(s)); }},
      {keys::Home, Needs::Any,
       [](RichTextBox& b, SHORT s) {
         if (ctrl_of(s)) return b.move_caret(0, extend_of(s));
         const auto& l = b.layout();
         // The start of the laid-out line, so in a wrapped paragraph Home stops at the wrap.
         b.move_caret(l.line(l.line_from_char(b.caret_)).start, extend_of(s));
       }},
      {keys::End, Needs::Any,
       [](RichTextBox& b, SHORT s) {
         if (ctrl_of(s)) return b.move_caret(b.doc_.size(), extend_of(s));
         const auto& l = b.layout();
         b.move_caret(l.line(l.line_from_char(b.caret_)).end, extend_of(s));
       }},
      {keys::Delete, Needs::Any,
       [](RichTextBox& b, SHORT s) {
         b.delete_for_key(Direction::Forward, ctrl_of(s) ? Unit::Word : Unit::Character);
       }},
      {keys::A, Needs::Ctrl, [](RichTextBox& b, SHORT) { b.set_selection(0, b.doc_.size()); }},
      {keys::C, Needs::Ctrl, [](RichTextBox& b, SHORT) { b.copy(); }},
      {keys::X, Needs::Ctrl, [](RichTextBox& b, SHORT) { b.cut(); }},
      {keys::V, Needs::Ctrl, [](RichTextBox& b, SHORT) { b.paste(); }},
      {keys::Z, Needs::Ctrl,
       [](RichTextBox& b, SHORT s) { (s & ShiftMask) ? b.redo() : b.undo(); }},
      {keys::Y, Needs::Ctrl, [](RichTextBox& b, SHORT) { b.redo(); }},
  };
  for (const auto& row : kKeys) {
    if (row.key != key || (row.needs == Needs::Ctrl && !ctrl_of(shift))) continue;
    typing_run_ = false;  // a typing run ends at any editing or moving key
    row.act(*this, shift);
    return;
  }
}

void RichTextBox::key_down(SHORT key_code, SHORT shift) {
  SHORT code = key_code, sh = shift;
  if (events_) events_->KeyDown(code, sh);
  // A sink that sets the code to 0 swallows the key; one that puts in another code gets that key's
  // action.
  if (code != 0) handle_key(code, sh);
}

void RichTextBox::key_up(SHORT key_code, SHORT shift) {
  SHORT code = key_code, sh = shift;
  if (events_) events_->KeyUp(code, sh);
}

// Order matters here: the sink may replace or cancel the character, then protection and room are
// checked, and only then is an undo step taken, so a refused key leaves no empty step.
void RichTextBox::key_press(SHORT key_ascii) {
  SHORT k = key_ascii;
  if (events_) events_->KeyPress(k);
  if (k == 0) return;
  if (k == keys::Back) {
    typing_run_ = false;
    return delete_for_key(Direction::Backward, Unit::Character);
  }
  // Units from U+8000 up arrive as negative SHORTs, which is why the control character test asks
  // for k > 0 and the cast goes through uint16: -21504 becomes U+AC00 again.
  std::u16string text;
  if (k == keys::Return)
    text = u"\r\n";
  else if (k == keys::Tab)
    text = u"\t";
  else if (k > 0 && k < 32)
    return;  // other control characters insert nothing
  else
    text = std::u16string(1, static_cast<char16_t>(static_cast<std::uint16_t>(k)));
  if (!user_may_edit(SelStart(), SelLength())) return;
  // All or nothing: Return needs two units, so with room for one it inserts nothing.
  if (static_cast<std::int32_t>(text.size()) > room_left(SelLength())) return;
  // Only the first character of a run takes a step, so one undo removes the whole run. Typing over
  // a selection starts a new step, which brings the replaced text back. The replacement below
  // passes Origin::Code because the step has been dealt with here.
  if (!typing_run_ || SelLength() > 0) push_undo();
  replace_selection(text, Origin::Code);
  typing_run_ = true;
}

void RichTextBox::type_text(std::u16string_view text) {
  // Each UTF-16 unit raises its own KeyPress. For \r\n in the text, the \r makes the break and the
  // \n is dropped with the other control characters.
  for (char16_t c : text) key_press(static_cast<SHORT>(c));
}

void RichTextBox::mouse_down(SHORT button, SHORT shift, float x, float y) {
  SHORT b = button, s = shift;
  if (events_) events_->MouseDown(b, s, x, y);
  // Set for any button, so a press of another button also ends in a Click, although only bit 1
  // moves the caret or selects.
  mouse_down_inside_ = true;
  typing_run_ = false;
  if (!(b & 1)) return;
  const std::int32_t at = hit_test(x, y);
  // A press inside the selection may start dragging it: the selection stays until the
  // button comes up without a drag.
  if (!(s & ShiftMask) && SelLength() > 0 && at >= SelStart() && at < SelStart() + SelLength()) {
    drag_pending_ = true;
    return;
  }
  move_caret(at, (s & ShiftMask) ? Extend::Yes : Extend::No);
  mouse_selecting_ = true;
}

void RichTextBox::mouse_move(SHORT button, SHORT shift, float x, float y) {
  SHORT b = button, s = shift;
  if (events_) events_->MouseMove(b, s, x, y);
  // While a press inside the selection waits to become a drag, mouse_selecting_ is false, so
  // moving the mouse does not alter the selection.
  if (mouse_selecting_ && (b & 1)) move_caret(hit_test(x, y), Extend::Yes);
}

void RichTextBox::mouse_up(SHORT button, SHORT shift, float x, float y) {
  SHORT b = button, s = shift;
  if (events_) events_->MouseUp(b, s, x, y);
  mouse_selecting_ = false;
  // Still pending means start_drag() never ran: the press was a plain click, so the selection
  // collapses to where the button came up.
  if (std::exchange(drag_pending_, false)) move_caret(hit_test(x, y), Extend::No);
  // Raised only when the press began in this box, and after the caret has settled, so the handler
  // sees the final selection.
  if (std::exchange(mouse_down_inside_, false) && events_) events_->Click();
}

void RichTextBox::double_click(float x, float y) {
  if (events_) events_->DblClick();
  std::int32_t first = 0, last = 0;
  word_at(doc_.text(), hit_test(x, y), first, last);
  set_selection(first, last);
}

// ---- clipboard ----

void RichTextBox::copy() {
  // With nothing selected, the clipboard keeps its content. Copying needs no permission, so locked
  // or protected text can be copied.
  if (SelLength() == 0) return;
  ui::ClipboardContent content;
  content.text = SelText();
  content.rtf =
      write_rtf(doc_.slice(SelStart(), SelLength()), RtfWriteOptions{base_font(), last_sel_color_});
  ui::clipboard().set_content(std::move(content));
}

void RichTextBox::cut() {
  // Checked before copying, so a refused cut leaves the clipboard alone as well as the text.
  if (SelLength() == 0 || !user_may_edit(SelStart(), SelLength())) return;
  copy();
  replace_selection(u"", Origin::User);
}

namespace {

// Plain text to insert: the text itself, else the file names one per line.
std::u16string plain_of(const std::optional<std::u16string>& text,
                        const std::optional<std::vector<std::u16string>>& files) {
  // Text that is present but empty still wins over the file names.
  if (text) return *text;
  std::u16string names;
  if (files)
    for (const auto& f : *files) names += (names.empty() ? u"" : u"\r\n") + f;
  return names;
}

}  // namespace

void RichTextBox::paste() {
  typing_run_ = false;
  if (!user_may_edit(SelStart(), SelLength())) return;
  const ui::ClipboardContent content = ui::clipboard().content();
  Document piece;
  // RTF is preferred, but only if it passes is_rtf(); otherwise the plain text is used and takes
  // the format of the insertion point.
  if (content.rtf && is_rtf(*content.rtf))
    piece = read_rtf(*content.rtf, base_font());
  else
    piece.replace(0, 0, normalise_breaks(plain_of(content.text, content.files)),
                  insertion_format());
  insert_piece(std::move(piece), SelStart(), Origin::User);
}

// Makes the same choice of format as paste(), but checks no protection for the target: drop() does
// that first.
void RichTextBox::insert_from(DataObject& data, std::int32_t at, Origin origin) {
  Document piece;
  if (data.rtf() && is_rtf(*data.rtf()))
    piece = read_rtf(*data.rtf(), base_font());
  else
    piece.replace(0, 0, normalise_breaks(plain_of(data.text(), data.files())), insertion_format());
  insert_piece(std::move(piece), at, origin);
}

// The user's insertion of what was pasted or dropped; `origin` Code when the caller has
// already taken the undo step.
void RichTextBox::insert_piece(Document piece, std::int32_t at, Origin origin) {
  if (piece.size() == 0) return;
  // When `at` is the selection's start, the selection is kept, which is how a paste replaces it.
  // Any other position collapses the selection there.
  if (at != SelStart()) anchor_ = caret_ = at;
  std::int32_t room = room_left(SelLength());
  // Unlike typing, a piece that is too long is shortened to the room left instead of refused. If
  // nothing of it remains, the return below leaves the document as it is.
  if (piece.size() > room) piece = piece.slice(0, snap_position(piece.text(), room));
  if (piece.size() == 0) return;
  insert_document(piece, origin);
}

// ---- drag and drop ----

namespace {

// Move is preferred when the source allows both. A locked box, or data with no text, RTF or files,
// starts from no effect.
LONG default_effect(const DataObject* data, LONG allowed, bool locked) {
  if (!data || locked) return DropEffectNone;
  if (!data->text() && !data->rtf() && !data->files()) return DropEffectNone;
  if (allowed & DropEffectMove) return DropEffectMove;
  if (allowed & DropEffectCopy) return DropEffectCopy;
  return DropEffectNone;
}

}  // namespace

LONG RichTextBox::drag_enter(DataObject* data, LONG effect, SHORT button, SHORT shift, float x,
                             float y) {
  // Only a proposal: the sink may change it, and the value it leaves is the answer to the drag
  // source.
  LONG e = default_effect(data, effect, locked_);
  ole::IDispatch* d = data;
  SHORT b = button, s = shift, state = DragEnter;
  if (events_) events_->OLEDragOver(d, e, b, s, x, y, state);
  return e;
}

LONG RichTextBox::drag_over(DataObject* data, LONG effect, SHORT button, SHORT shift, float x,
                            float y) {
  // Worked out afresh on every call, so the sink's answer to an earlier drag event is not
  // remembered.
  LONG e = default_effect(data, effect, locked_);
  ole::IDispatch* d = data;
  SHORT b = button, s = shift, state = DragOver;
  if (events_) events_->OLEDragOver(d, e, b, s, x, y, state);
  return e;
}

void RichTextBox::drag_leave(DataObject* data) {
  // There is no position or button to report on leaving, so zeros are passed, and any effect the
  // sink sets is dropped.
  LONG e = DropEffectNone;
  ole::IDispatch* d = data;
  SHORT b = 0, s = 0, state = DragLeave;
  float x = 0, y = 0;
  if (events_) events_->OLEDragOver(d, e, b, s, x, y, state);
}

LONG RichTextBox::drop(DataObject* data, LONG effect, SHORT button, SHORT shift, float x, float y) {
  LONG e = default_effect(data, effect, locked_);
  ole::IDispatch* d = data;
  SHORT b = button, s = shift;
  if (events_) events_->OLEDragDrop(d, e, b, s, x, y);
  // The sink can take the drop over itself by setting no effect; the box then inserts nothing.
  if (e == DropEffectNone || !data) return e;
  // Measured after the event, since a handler may have changed the document or its layout.
  std::int32_t at = hit_test(x, y);
  typing_run_ = false;
  // Where the text may not land, nothing moves (the source stays where it was).
  if (!user_may_edit(at, 0)) return DropEffectNone;
  // A start of 0 or more means the drag began in this box.
  if (drag_source_start_ >= 0 && e == DropEffectMove) {
    // A move inside this box, one undo step: the source goes first, then the text lands
    // where aimed.
    std::int32_t s0 = drag_source_start_, len = drag_source_length_;
    // Dropping a selection onto itself or either of its edges would move nothing, so no effect is
    // reported and no undo step is taken.
    if (at >= s0 && at <= s0 + len) return DropEffectNone;
    if (!user_may_edit(s0, len)) return DropEffectNone;
    // One step covers both the removal and the insertion; insert_from() below gets Origin::Code so
    // that it does not take a second one.
    push_undo();
    note_edit(s0, len, 0);
    if (doc_.replace(s0, len, u"", CharFormat{})) changed(Extent::Noted);
    // Removing the source shifts everything after it: with 3 units taken from position 2, a target
    // of 9 becomes 6.
    if (at > s0) at -= len;
    // Tells complete_drag() that the source is already gone. Otherwise it would delete whatever
    // now stands at the old range.
    drag_source_start_ = -1;
    anchor_ = caret_ = at;
    insert_from(*data, at, Origin::Code);
    return e;
  }
  // Data from elsewhere, or a copy within the box, is a single insertion, so it takes its own undo
  // step.
  insert_from(*data, at, Origin::User);
  return e;
}

ole::ComPtr<DataObject> RichTextBox::start_drag(LONG* allowed_effects) {
  // Clearing both flags keeps the button's release from collapsing the selection, and mouse moves
  // from extending it, once this is a drag.
  drag_pending_ = false;
  mouse_selecting_ = false;
  // Set before the early returns, so a caller that gets no data object also reads no effect.
  if (allowed_effects) *allowed_effects = DropEffectNone;
  if (SelLength() == 0) return nullptr;
  auto data = DataObject::make();
  data->set_text(SelText());
  data->set_rtf(SelRTF());
  ole::IDispatch* d = data.get();
  // A locked box offers only a copy, since a move would have to delete from it. The sink may
  // narrow or widen this, and leaving no effect cancels the drag.
  LONG allowed = DropEffectCopy | (locked_ ? 0 : DropEffectMove);
  if (events_) events_->OLEStartDrag(d, allowed);
  if (allowed == DropEffectNone) return nullptr;
  if (allowed_effects) *allowed_effects = allowed;
  // Recorded only once the drag goes ahead; drop() uses it to recognise a move within the box and
  // complete_drag() to find the text to delete.
  drag_source_start_ = SelStart();
  drag_source_length_ = SelLength();
  return data;
}

void RichTextBox::complete_drag(LONG effect) {
  LONG e = effect;
  if (events_) events_->OLECompleteDrag(e);
  // Deletes the source of a move that landed elsewhere. A move inside this box has already reset
  // the start to -1, and protected or locked text stays.
  if (e == DropEffectMove && drag_source_start_ >= 0 &&
      user_may_edit(drag_source_start_, drag_source_length_)) {
    anchor_ = drag_source_start_;
    caret_ = drag_source_start_ + drag_source_length_;
    replace_selection(u"", Origin::User);
  }
  // Reset whatever the effect, or a later drop from another source would be taken for a move
  // within this box.
  drag_source_start_ = -1;
}

bool RichTextBox::give_feedback(LONG effect) {
  LONG e = effect;
  VARIANT_BOOL defaults = ole::VARIANT_TRUE;
  if (events_) events_->OLEGiveFeedback(e, defaults);
  // True unless the sink clears the flag; a change it makes to the effect is not passed on.
  return defaults != ole::VARIANT_FALSE;
}

void RichTextBox::set_data_requested(DataObject* data, SHORT format) {
  ole::IDispatch* d = data;
  SHORT f = format;
  if (events_) events_->OLESetData(d, f);
}

}  // namespace richtext
