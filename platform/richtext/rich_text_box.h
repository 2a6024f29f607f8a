// The rich text box engine: a document with its selection, formatting, settings,
// base font, events, input handling, files and printing. Views (headless tests, the
// Qt widget) drive it through the input members and draw from its layout.
//
// Design-time defaults: base font Arial 10 pt (a new font object), BackColor
// 0x80000005 (the system's window colour), BorderStyle 1 (fixed single), BulletIndent
// 0, HideSelection True, Locked False, MaxLength 0 (no limit), MousePointer 0
// (default), RightMargin 0 (no margin of its own: lines wrap at the view's width, or
// not at all without a view), AutoVerbMenu False.
//
// Accepted values (others raise ole::ComError CTL_E_INVALIDPROPERTYVALUE, error 380):
// BorderStyle 0 or 1; MaxLength >= 0; MousePointer 0..15 or 99; BulletIndent and
// RightMargin 0..2e9 twips; SelAlignment 0 (left), 1 (right), 2 (centre); SelCharOffset,
// SelIndent, SelHangingIndent, SelRightIndent and SelTabs within +-31680 twips;
// SelFontSize 1..1638 points; SelTabCount 0..32; SelTabs index 0..SelTabCount-1;
// a Variant that does not convert to the property's type, or Null. SelFontSize is
// kept in half points and SelCharOffset in steps of 10 twips, as RTF states them.
//
// Find: start left out is 0, end left out (or -1) is the end of the document,
// options left out is 0; an empty string finds nothing. SelStart past the end means
// the end; a position inside a CR LF pair means before the CR.
//
// Change is raised whenever the content or formatting changes, by the user or by
// code, and never when a write leaves the document as it was; SelChange whenever the
// selection or the caret moves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"
#include "platform/richtext/box_members.h"
#include "platform/richtext/char_format.h"
#include "platform/richtext/data_object.h"
#include "platform/richtext/document.h"
#include "platform/richtext/events.h"
#include "platform/richtext/line_layout.h"

namespace richtext {

struct RtfMarks;

// Find options, added together.
inline constexpr LONG FindWholeWord = 2;
inline constexpr LONG FindMatchCase = 4;
inline constexpr LONG FindNoHighlight = 8;

// File types of LoadFile and SaveFile.
inline constexpr LONG FileRtf = 0;
inline constexpr LONG FileText = 1;

// Shift masks and the keys the box handles.
inline constexpr SHORT ShiftMask = 1;
inline constexpr SHORT CtrlMask = 2;
inline constexpr SHORT AltMask = 4;
namespace keys {
inline constexpr SHORT Back = 8, Tab = 9, Return = 13, PageUp = 33, PageDown = 34, End = 35,
                       Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Delete = 46, A = 65,
                       C = 67, V = 86, X = 88, Y = 89, Z = 90;
}

class UndoStack;
struct UndoStep;
// How undo steps hold what they take back: the range the edits touched, or the whole
// document (the straightforward way, kept to compare the two).
enum class UndoRecord { Ranges, WholeDocuments };

class RichTextBox {
 public:
  RichTextBox();
  ~RichTextBox();
  RichTextBox(const RichTextBox&) = delete;
  RichTextBox& operator=(const RichTextBox&) = delete;

  void set_events(Events* sink) { events_ = sink; }

  // ---- Document and selection ----
  const std::u16string& Text() const { return doc_.text(); }
  void set_Text(std::u16string_view text);
  std::u16string TextRTF();
  // The same RTF without a copy: the cache itself, which later changes never touch (a
  // new state gets a new string). Writing it back through set_TextRTF costs nothing.
  std::shared_ptr<const std::u16string> TextRTF_shared();
  void set_TextRTF(std::u16string_view rtf);
  LONG SelStart() const;
  void set_SelStart(LONG pos);
  LONG SelLength() const;
  void set_SelLength(LONG len);
  std::u16string SelText() const;
  void set_SelText(std::u16string_view text);
  std::u16string SelRTF();
  void set_SelRTF(std::u16string_view rtf);

  // ---- Selection formatting ----
  ole::Variant Sel(SelProperty which) const;
  void set_Sel(SelProperty which, const ole::Variant& value);
  ole::Variant SelTabs(SHORT index) const;
  void set_SelTabs(SHORT index, const ole::Variant& value);

  // ---- Settings ----
  VARIANT_BOOL AutoVerbMenu() const { return auto_verb_menu_; }
  void set_AutoVerbMenu(VARIANT_BOOL v) {
    auto_verb_menu_ = v ? ole::VARIANT_TRUE : ole::VARIANT_FALSE;
  }
  ole::OLE_COLOR BackColor() const { return back_color_; }
  void set_BackColor(ole::OLE_COLOR v) { back_color_ = v; }
  LONG BorderStyle() const { return border_style_; }
  void set_BorderStyle(LONG v);
  float BulletIndent() const { return bullet_indent_; }
  void set_BulletIndent(float v);
  VARIANT_BOOL HideSelection() const { return hide_selection_; }
  void set_HideSelection(VARIANT_BOOL v) {
    hide_selection_ = v ? ole::VARIANT_TRUE : ole::VARIANT_FALSE;
  }
  VARIANT_BOOL Locked() const { return locked_; }
  void set_Locked(VARIANT_BOOL v) { locked_ = v ? ole::VARIANT_TRUE : ole::VARIANT_FALSE; }
  LONG MaxLength() const { return max_length_; }
  void set_MaxLength(LONG v);
  LONG MousePointer() const { return mouse_pointer_; }
  void set_MousePointer(LONG v);
  float RightMargin() const { return right_margin_; }
  void set_RightMargin(float v);

  // ---- Base font: the object itself, shared; its changes show at once ----
  ole::ComPtr<ole::IFontDisp> Font() const { return font_; }
  void putref_Font(ole::IFontDisp* font);
  BaseFont base_font() const;

  ole::HWND hWnd() const { return hwnd_; }

  // ---- Methods ----
  LONG Find(std::u16string_view text, std::optional<LONG> start = std::nullopt,
            std::optional<LONG> end = std::nullopt, std::optional<LONG> options = std::nullopt);
  LONG GetLineFromChar(LONG position);
  void LoadFile(std::u16string_view path, LONG file_type);
  void SaveFile(std::u16string_view path, std::optional<LONG> file_type = std::nullopt);
  void SelPrint(ole::HDC hdc, const ole::Variant& start_doc);

  // ---- Whole-document access for converters and views ----
  const Document& document() const { return doc_; }
  // Loads bytes as a file of the given type would be loaded (RTF that is not RTF is
  // taken as plain text).
  void load_bytes(std::string_view bytes, LONG file_type);
  std::string rtf_bytes();

  // ---- Input, as a view delivers it. Coordinates are twips in the document. ----
  void key_down(SHORT key_code, SHORT shift);
  void key_press(SHORT key_ascii);
  void key_up(SHORT key_code, SHORT shift);
  // A character typed by the user (key_press for each UTF-16 code unit).
  void type_text(std::u16string_view text);
  void mouse_down(SHORT button, SHORT shift, float x, float y);
  void mouse_move(SHORT button, SHORT shift, float x, float y);
  void mouse_up(SHORT button, SHORT shift, float x, float y);
  void double_click(float x, float y);
  // Drag and drop onto the box. Each returns the effect that the box will take.
  LONG drag_enter(DataObject* data, LONG effect, SHORT button, SHORT shift, float x, float y);
  LONG drag_over(DataObject* data, LONG effect, SHORT button, SHORT shift, float x, float y);
  void drag_leave(DataObject* data);
  LONG drop(DataObject* data, LONG effect, SHORT button, SHORT shift, float x, float y);
  // Dragging the selection out: the data object offered (null when the sink allowed
  // no effect) with the effects the sink left allowed, then the effect the target took.
  ole::ComPtr<DataObject> start_drag(LONG* allowed_effects = nullptr);
  // Whether the left button went down inside the selection and has not come up: a view
  // starts a drag once the mouse has moved far enough (start_drag ends the wait).
  bool drag_pending() const { return drag_pending_; }
  void complete_drag(LONG effect);
  // Asks the sink whether the default drag cursors apply for `effect`.
  bool give_feedback(LONG effect);
  // The sink's OLESetData for a format that the data object was asked for.
  void set_data_requested(DataObject* data, SHORT format);

  // ---- Clipboard (the UI backend's, ui::clipboard()), undo and redo ----
  // Copy offers the selection as RTF and as plain text; paste takes RTF when the
  // clipboard has it, else plain text, else file names, as the user's own edit (Locked,
  // protected text and MaxLength apply, Change follows).
  void copy();
  void cut();
  void paste();
  // Undo steps back through the user's edits; redo steps forward again through what was
  // undone, until the user's next edit clears it. Both keep the same bounds, and neither
  // acts while Locked.
  void undo();
  bool can_undo() const;
  void redo();
  bool can_redo() const;
  void set_undo_record(UndoRecord record) { undo_record_ = record; }

  // ---- Layout for views ----
  void set_wrap_width(int twips);
  // The height the view shows, twips: how far Page Up and Page Down move (at least a line;
  // 0 without a view).
  void set_page_height(int twips) { page_height_ = std::max(0, twips); }
  void set_measurer(std::shared_ptr<const Measurer> m);
  const LineLayout& layout();
  // The part of the layout drawn anew since the last call (a view redraws only there).
  LineLayout::Damage take_layout_damage() {
    layout();
    return layout_.take_damage();
  }
  std::int32_t hit_test(float x, float y);
  // Selection as anchor and caret (the caret is the end that moves).
  std::int32_t anchor() const { return anchor_; }
  std::int32_t caret() const { return caret_; }
  // Moves the caret, extending the selection from the anchor when `extend`.
  enum class Extend { No, Yes };
  void move_caret(std::int32_t pos, Extend extend);

  // How many times TextRTF has serialised the document (its cache's misses).
  std::uint64_t rtf_serialisations() const { return rtf_serialisations_; }

  // Bumped on every change of the document (a view redraws when it moves).
  std::uint64_t revision() const { return revision_; }

  // ==== Edit-level operations: for a pass that follows the document's edits instead of
  // reading and writing the whole document as RTF. ====
  // The range that the changes since the last call touched, in present positions, and
  // whether the document was replaced as a whole (a write of Text, TextRTF or a file, an
  // undo or redo, or a change of the base font) meanwhile. Starts a new record.
  struct ChangedRange {
    bool any = false;
    bool whole = false;
    std::int32_t start = 0;
    std::int32_t end = 0;
  };
  ChangedRange take_changed_range();
  // Where the paragraph holding `start` begins and where the one holding `end` ends (after
  // its line break, or at the end of the text).
  std::pair<std::int32_t, std::int32_t> paragraph_bounds(std::int32_t start,
                                                         std::int32_t end) const;
  // Whether the document as TextRTF, read back, shows every character and paragraph of
  // [start, end) as it is now, and keeps no RTF beside its text (a write of the whole
  // document read back otherwise would change more than what it replaced).
  bool reads_back_exactly(std::int32_t start, std::int32_t end) const;
  // Whether the document keeps RTF that goes out between its runs (groups anchored in the
  // text, list words, document-level groups that name fonts or colours), so that the runs
  // alone do not tell its RTF.
  bool keeps_rtf_between_runs() const;
  // Letters replaced in place (same length, no line break), keeping their formatting.
  struct LetterEdit {
    std::int32_t start = 0;
    std::u16string text;
  };
  // Character switches and the colour set on over a range.
  struct SwitchSpan {
    std::int32_t start = 0;
    std::int32_t length = 0;
    bool bold = false, italic = false, underline = false, strikethrough = false, color = false;
    Rgb rgb = 0;
  };
  // Applies both as one write of the document: when the document changes, the selection
  // goes to the start and Change and SelChange follow, as after a TextRTF write; no undo
  // step is taken.
  void write_changes(const std::vector<LetterEdit>& letters, const std::vector<SwitchSpan>& spans);
  // ==== end of the edit-level operations ====

 private:
  enum class Origin { Code, User };
  void replace_document(Document doc);
  bool replace_selection(std::u16string_view text, Origin origin);
  bool insert_document(const Document& piece, Origin origin);
  bool user_may_edit(std::int32_t pos, std::int32_t len) const;
  CharFormat insertion_format() const;
  void set_selection(std::int32_t anchor, std::int32_t caret);
  // After a change of doc_: Noted when every edit of it went through note_edit first.
  enum class Extent { Whole, Noted };
  void changed(Extent extent = Extent::Whole);
  // Tells the layout which range the next change of doc_ touches (before making it).
  void note_edit(std::int32_t pos, std::int32_t removed, std::int32_t inserted);
  void notify_selection();
  void push_undo();
  std::int32_t room_left(std::int32_t replaced) const;
  enum class Direction { Backward, Forward };
  enum class Unit { Character, Word };
  void delete_for_key(Direction direction, Unit unit);
  std::int32_t word_left(std::int32_t pos) const;
  std::int32_t word_right(std::int32_t pos) const;
  std::int32_t line_up_down(std::int32_t pos, int direction);
  std::int32_t page_up_down(std::int32_t pos, int direction);
  void restore(UndoStep step, UndoStack& other);
  void handle_key(SHORT key, SHORT shift);
  void insert_from(DataObject& data, std::int32_t at, Origin origin);
  void insert_piece(Document piece, std::int32_t at, Origin origin);
  void apply_char(const std::function<void(CharFormat&)>& edit);
  void apply_para(const std::function<void(ParaFormat&)>& edit);
  bool rtf_cache_current(const BaseFont& base) const;

  Document doc_;
  // The kept RTF last asked about by keeps_rtf_between_runs, and the answer.
  mutable std::weak_ptr<const KeptDocument> kept_checked_;
  mutable bool kept_between_runs_ = false;
  std::int32_t anchor_ = 0;
  std::int32_t caret_ = 0;
  std::int32_t notified_anchor_ = 0;
  std::int32_t notified_caret_ = 0;
  std::optional<CharFormat> typing_format_;
  std::optional<Rgb> last_sel_color_;
  std::uint64_t revision_ = 0;

  // TextRTF is serialised once per state of what it depends on, with the writer's marks,
  // so that RTF written back mostly unchanged is read again only where it changed.
  std::shared_ptr<const std::u16string> rtf_cache_;
  std::shared_ptr<const RtfMarks> rtf_cache_marks_;
  bool rtf_cache_valid_ = false;
  std::uint64_t rtf_cache_revision_ = 0;
  std::optional<Rgb> rtf_cache_color_;
  BaseFont rtf_cache_base_;
  std::uint64_t rtf_serialisations_ = 0;

  // What take_changed_range reports next (edit-level operations).
  ChangedRange edits_;
  std::optional<BaseFont> edits_base_;
  void note_changed_range(std::int32_t pos, std::int32_t removed, std::int32_t inserted);
  void note_whole_change() { edits_.any = edits_.whole = true; }

  VARIANT_BOOL auto_verb_menu_ = ole::VARIANT_FALSE;
  ole::OLE_COLOR back_color_ = 0x80000005;
  LONG border_style_ = 1;
  float bullet_indent_ = 0;
  VARIANT_BOOL hide_selection_ = ole::VARIANT_TRUE;
  VARIANT_BOOL locked_ = ole::VARIANT_FALSE;
  LONG max_length_ = 0;
  LONG mouse_pointer_ = 0;
  float right_margin_ = 0;
  ole::ComPtr<ole::IFontDisp> font_;
  ole::HWND hwnd_ = 0;

  Events* events_ = nullptr;
  std::unique_ptr<UndoStack> undo_;
  std::unique_ptr<UndoStack> redo_;
  bool typing_run_ = false;  // consecutive typing shares one undo step
  UndoRecord undo_record_ = UndoRecord::Ranges;

  int wrap_width_ = 0;
  int page_height_ = 0;
  std::shared_ptr<const Measurer> measurer_;
  LineLayout layout_;
  bool layout_valid_ = false;
  std::uint64_t layout_revision_ = 0;
  BaseFont layout_base_;

  bool mouse_selecting_ = false;
  bool mouse_down_inside_ = false;
  bool drag_pending_ = false;
  std::int32_t drag_source_start_ = -1;
  std::int32_t drag_source_length_ = 0;
};

}  // namespace richtext
