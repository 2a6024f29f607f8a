// The box seam: everything the control needs of the rich text box `MSRTB`, plus the
// members that the hosting surface gives every child (Left, Top, Width, Height, Enabled,
// ToolTipText, Tag and the Validate event). The control reaches the box only through
// this interface; platform/richtext implements it, tests use recording fakes.
//
// Every member may throw ole::ComError (for instance CTL_E_INVALIDPROPERTYVALUE for a
// value the box refuses). Events are delivered synchronously to the BoxEvents sink,
// with references to the box's own argument variables: what the sink leaves in them
// is what the box acts on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"

namespace scrivora {

using ole::LONG;
using ole::SHORT;
using ole::VARIANT_BOOL;

// The box's events, and Validate from the hosting side. `Data` is the box's
// drag-and-drop data object (an automation object), passed as the box's own variable.
class BoxEvents {
 public:
  virtual void Change() = 0;
  virtual void SelChange() = 0;
  virtual void Click() = 0;
  virtual void DblClick() = 0;
  virtual void KeyDown(SHORT& KeyCode, SHORT& Shift) = 0;
  virtual void KeyPress(SHORT& KeyAscii) = 0;
  virtual void KeyUp(SHORT& KeyCode, SHORT& Shift) = 0;
  virtual void MouseDown(SHORT& Button, SHORT& Shift, float& X, float& Y) = 0;
  virtual void MouseMove(SHORT& Button, SHORT& Shift, float& X, float& Y) = 0;
  virtual void MouseUp(SHORT& Button, SHORT& Shift, float& X, float& Y) = 0;
  virtual void OLECompleteDrag(LONG& Effect) = 0;
  virtual void OLEDragDrop(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift,
                           float& X, float& Y) = 0;
  virtual void OLEDragOver(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift,
                           float& X, float& Y, SHORT& State) = 0;
  virtual void OLEGiveFeedback(LONG& Effect, VARIANT_BOOL& DefaultCursors) = 0;
  virtual void OLESetData(ole::IDispatch*& Data, SHORT& DataFormat) = 0;
  virtual void OLEStartDrag(ole::IDispatch*& Data, LONG& AllowedEffects) = 0;
  virtual void Validate(VARIANT_BOOL& Cancel) = 0;

 protected:
  ~BoxEvents() = default;
};

// The sixteen selection-formatting properties, each a Variant in the box (Null where
// the selection mixes values). SelTabs is indexed and has its own members.
enum class SelFormat {
  Alignment,
  Bold,
  Bullet,
  CharOffset,
  Color,
  FontName,
  FontSize,
  HangingIndent,
  Indent,
  Italic,
  Protected,
  RightIndent,
  StrikeThru,
  TabCount,
  Underline,
};

// ==== Edit-level operations: types (see the block at the end of Box) ====
// The range that the changes since the last take_edits touched, in present positions;
// `whole` when the document was replaced as a whole meanwhile (then the range is all of it).
struct BoxEdits {
  bool any = false;
  bool whole = false;
  LONG start = 0;
  LONG end = 0;
};
// One run of character formatting as the box keeps it.
struct BoxCharRun {
  LONG start = 0;
  std::u16string font_name;  // empty: the base font's
  float size = 0;            // points; 0: the base font's
  bool bold = false, italic = false, underline = false, strikethrough = false, protect = false;
  std::int64_t color = -1;  // 0x00BBGGRR; -1: automatic
  int offset = 0;           // twips above the baseline
  int charset = 0;
};
// The text of a range and the runs over it (the first run may start before the range).
struct BoxRange {
  LONG start = 0;
  std::u16string text;
  std::vector<BoxCharRun> runs;
  float base_size = 0;  // points: the size of the base font, which runs of size 0 show
};
// Letters put in place of as many (no line break), each keeping its formatting.
struct BoxLetters {
  LONG start = 0;
  std::u16string text;
};
// Character switches, and the colour when `color` is set, switched on over a range.
struct BoxSwitchSpan {
  LONG start = 0;
  LONG length = 0;
  bool bold = false, italic = false, underline = false, strikethrough = false, color = false;
  LONG rgb = 0;
};
// ==== end of the edit-level types ====

class Box {
 public:
  virtual ~Box() = default;

  // Connects the event sink (one at a time; null disconnects).
  virtual void set_events(BoxEvents* sink) = 0;

  // Document and selection. Positions count UTF-16 code units; a line break is CR LF.
  virtual std::u16string Text() = 0;
  virtual void set_Text(std::u16string_view text) = 0;
  virtual std::u16string TextRTF() = 0;
  virtual void set_TextRTF(std::u16string_view rtf) = 0;
  // The same read of TextRTF without a copy: a box that keeps its RTF hands out the very
  // string it holds, and a write of that string back (its own buffer) costs it nothing.
  virtual std::shared_ptr<const std::u16string> TextRTF_shared() {
    return std::make_shared<const std::u16string>(TextRTF());
  }
  // Where the paragraph holding `position` starts: just after the last CR LF wholly before
  // it, or 0. A box that knows its paragraphs answers without copying its text.
  virtual LONG paragraph_start(LONG position) {
    const std::u16string text = Text();
    const std::size_t head = static_cast<std::size_t>(std::max<LONG>(position, 0));
    const std::size_t cr = std::u16string_view(text).substr(0, head).rfind(u"\r\n");
    return cr == std::u16string_view::npos ? 0 : static_cast<LONG>(cr) + 2;
  }
  virtual LONG SelStart() = 0;
  virtual void set_SelStart(LONG pos) = 0;
  virtual LONG SelLength() = 0;
  virtual void set_SelLength(LONG len) = 0;
  virtual std::u16string SelText() = 0;
  virtual void set_SelText(std::u16string_view text) = 0;
  virtual std::u16string SelRTF() = 0;
  virtual void set_SelRTF(std::u16string_view rtf) = 0;

  // Selection formatting, Variants passed through as they are.
  virtual ole::Variant Sel(SelFormat which) = 0;
  virtual void set_Sel(SelFormat which, const ole::Variant& value) = 0;
  virtual ole::Variant SelTabs(SHORT& element) = 0;
  virtual void set_SelTabs(SHORT& element, const ole::Variant& value) = 0;

  // Settings.
  virtual VARIANT_BOOL AutoVerbMenu() = 0;
  virtual void set_AutoVerbMenu(VARIANT_BOOL v) = 0;
  virtual ole::OLE_COLOR BackColor() = 0;
  virtual void set_BackColor(ole::OLE_COLOR v) = 0;
  virtual LONG BorderStyle() = 0;
  virtual void set_BorderStyle(LONG v) = 0;
  virtual float BulletIndent() = 0;  // twips
  virtual void set_BulletIndent(float v) = 0;
  virtual VARIANT_BOOL HideSelection() = 0;
  virtual void set_HideSelection(VARIANT_BOOL v) = 0;
  virtual VARIANT_BOOL Locked() = 0;
  virtual void set_Locked(VARIANT_BOOL v) = 0;
  virtual LONG MaxLength() = 0;
  virtual void set_MaxLength(LONG v) = 0;
  virtual LONG MousePointer() = 0;
  virtual void set_MousePointer(LONG v) = 0;
  virtual float RightMargin() = 0;  // twips
  virtual void set_RightMargin(float v) = 0;

  // The base font: the box's own font object, never a copy; set adopts the object given.
  virtual ole::ComPtr<ole::IFontDisp> Font() = 0;
  virtual void putref_Font(ole::IFontDisp* font) = 0;

  virtual ole::HWND hWnd() = 0;

  // Find(string, start, end, options): an argument left out takes the box's default
  // (start 0, end the end of the document, options 0). Returns the position found or -1.
  virtual LONG Find(std::u16string_view text, std::optional<LONG> start = std::nullopt,
                    std::optional<LONG> end = std::nullopt,
                    std::optional<LONG> options = std::nullopt) = 0;
  virtual LONG GetLineFromChar(LONG& position) = 0;
  virtual void LoadFile(std::u16string_view path, LONG file_type) = 0;
  virtual void SaveFile(std::u16string_view path, std::optional<LONG> file_type = std::nullopt) = 0;
  virtual void SelPrint(LONG& hdc, const ole::Variant& start_doc) = 0;

  // Hosting surface: placement in twips, and the extender properties.
  virtual float Left() = 0;
  virtual void set_Left(float v) = 0;
  virtual float Top() = 0;
  virtual void set_Top(float v) = 0;
  virtual float Width() = 0;
  virtual void set_Width(float v) = 0;
  virtual float Height() = 0;
  virtual void set_Height(float v) = 0;
  virtual VARIANT_BOOL Enabled() = 0;
  virtual void set_Enabled(VARIANT_BOOL v) = 0;
  virtual std::u16string ToolTipText() = 0;
  virtual void set_ToolTipText(std::u16string_view v) = 0;
  virtual std::u16string Tag() = 0;
  virtual void set_Tag(std::u16string_view v) = 0;

  // ==== Edit-level operations ====
  // For a pass that follows the document's edits instead of reading and writing the whole
  // document as RTF. A box that does not offer them answers false to edit_level(); the
  // others are called only on a box that answers true (here they do nothing).
  virtual bool edit_level() { return false; }
  // What changed since the last call (see BoxEdits); starts a new record. The first call
  // reports the whole document.
  virtual BoxEdits take_edits() { return {}; }
  virtual LONG text_length() { return 0; }
  // The start of the paragraph holding `start` and the end, after its line break, of the
  // one holding `end`.
  virtual std::pair<LONG, LONG> paragraph_bounds(LONG start, LONG end) { return {start, end}; }
  virtual BoxRange read_range(LONG start, LONG /*length*/) { return BoxRange{start, {}, {}, 0}; }
  // Whether TextRTF, read back, would show [start, end) as it is, and the document keeps
  // no RTF beside its text: then a write of TextRTF changes only what the RTF changed.
  virtual bool reads_back_exactly(LONG, LONG) { return false; }
  // Whether the document keeps RTF beside its text (fields, objects, groups it does not
  // show): that RTF goes out between the runs, so the runs alone do not tell the RTF.
  virtual bool keeps_rtf() { return true; }
  // Applies the letters and the spans as one write of the document: when it changes, the
  // selection goes to the start and Change and SelChange follow, as after a TextRTF write
  // that changed it. No undo step is taken.
  virtual void write_changes(const std::vector<BoxLetters>&, const std::vector<BoxSwitchSpan>&) {}
  // ==== end of the edit-level operations ====
};

}  // namespace scrivora
