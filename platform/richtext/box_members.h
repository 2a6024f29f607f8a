// The members of the rich text box, one row each: its events, its selection formats, and
// the properties and methods that the control reaches it by. Everything that must name
// every member is expanded from these rows: the engine's event interface (events.h), the
// control's box seam (control/box.h), the adapter that puts the engine behind that seam,
// the control's event relay, and the recording test doubles. A member added here reaches
// all of them; one that a part does not provide fails to compile there.
//
// The rows are X-macro lists: a list takes the name of a macro and applies it to each row.
// The header holds no code of its own, only the lists, the selection-format enumeration
// and the few helpers that turn a row's parameters into a parameter list.
#pragma once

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

// ---- Events ----
// EVENT(Name, dispid, (type, Name)...): the event, its dispatch id in the control's event
// interface, and its arguments in order. Every argument is passed by reference to the
// box's own variable. Types are automation type tokens: I2 Integer, I4 Long, R4 Single,
// BOOL Boolean, DISPATCH the drag-and-drop data object.
#define SCRIVORA_BOX_EVENTS(EVENT)                                                           \
  EVENT(Change, 1)                                                                           \
  EVENT(Click, 2)                                                                            \
  EVENT(DblClick, 3)                                                                         \
  EVENT(KeyDown, 4, (I2, KeyCode), (I2, Shift))                                              \
  EVENT(KeyPress, 5, (I2, KeyAscii))                                                         \
  EVENT(KeyUp, 6, (I2, KeyCode), (I2, Shift))                                                \
  EVENT(MouseDown, 7, (I2, Button), (I2, Shift), (R4, X), (R4, Y))                           \
  EVENT(MouseMove, 8, (I2, Button), (I2, Shift), (R4, X), (R4, Y))                           \
  EVENT(MouseUp, 9, (I2, Button), (I2, Shift), (R4, X), (R4, Y))                             \
  EVENT(OLECompleteDrag, 10, (I4, Effect))                                                   \
  EVENT(OLEDragDrop, 11, (DISPATCH, Data), (I4, Effect), (I2, Button), (I2, Shift), (R4, X), \
        (R4, Y))                                                                             \
  EVENT(OLEDragOver, 12, (DISPATCH, Data), (I4, Effect), (I2, Button), (I2, Shift), (R4, X), \
        (R4, Y), (I2, State))                                                                \
  EVENT(OLEGiveFeedback, 13, (I4, Effect), (BOOL, DefaultCursors))                           \
  EVENT(OLESetData, 14, (DISPATCH, Data), (I2, DataFormat))                                  \
  EVENT(OLEStartDrag, 15, (DISPATCH, Data), (I4, AllowedEffects))                            \
  EVENT(SelChange, 16)

// The hosting surface's event, raised by the placement every child gets, not by the engine.
#define SCRIVORA_HOST_EVENTS(EVENT) EVENT(Validate, 17, (BOOL, Cancel))

// ---- Selection formats ----
// FORMAT(Name): the property SelName, a Variant in the box (Null where the selection mixes
// values). SelTabs is indexed and is a method row of its own.
#define SCRIVORA_BOX_SEL_FORMATS(FORMAT) \
  FORMAT(Alignment)                      \
  FORMAT(Bold)                           \
  FORMAT(Bullet)                         \
  FORMAT(CharOffset)                     \
  FORMAT(Color)                          \
  FORMAT(FontName)                       \
  FORMAT(FontSize)                       \
  FORMAT(HangingIndent)                  \
  FORMAT(Indent)                         \
  FORMAT(Italic)                         \
  FORMAT(Protected)                      \
  FORMAT(RightIndent)                    \
  FORMAT(StrikeThru)                     \
  FORMAT(TabCount)                       \
  FORMAT(Underline)

// ---- Properties ----
// PROPERTY(kind, Name, part, ...): a property read as Name() and written as set_Name(v).
// `part` is what holds it: the engine, or the hosting surface (placement in twips and the
// extender properties). Kinds: Text (read as a string, written from a view of one), Long,
// Bool, Color (OLE_COLOR) and Twips (a Single).
//
// The document and the selection. Positions count UTF-16 code units; a line break is CR LF.
#define SCRIVORA_BOX_DOCUMENT(PROPERTY) \
  PROPERTY(Text, Text, engine)          \
  PROPERTY(Text, TextRTF, engine)       \
  PROPERTY(Long, SelStart, engine)      \
  PROPERTY(Long, SelLength, engine)     \
  PROPERTY(Text, SelText, engine)       \
  PROPERTY(Text, SelRTF, engine)

// Settings that hold a value and nothing else, with the value of a new box last.
#define SCRIVORA_BOX_SETTINGS(PROPERTY)                      \
  PROPERTY(Bool, AutoVerbMenu, engine, auto_verb_menu, 0)    \
  PROPERTY(Color, BackColor, engine, back_color, 0x80000005) \
  PROPERTY(Long, BorderStyle, engine, border_style, 1)       \
  PROPERTY(Twips, BulletIndent, engine, bullet_indent, 0)    \
  PROPERTY(Bool, HideSelection, engine, hide_selection, -1)  \
  PROPERTY(Bool, Locked, engine, locked, 0)                  \
  PROPERTY(Long, MaxLength, engine, max_length, 0)           \
  PROPERTY(Long, MousePointer, engine, mouse_pointer, 0)     \
  PROPERTY(Twips, RightMargin, engine, right_margin, 0)      \
  PROPERTY(Twips, Left, surface, left, 0)                    \
  PROPERTY(Twips, Top, surface, top, 0)                      \
  PROPERTY(Twips, Width, surface, width, 0)                  \
  PROPERTY(Twips, Height, surface, height, 0)                \
  PROPERTY(Bool, Enabled, surface, enabled, -1)              \
  PROPERTY(Text, ToolTipText, surface, tool_tip_text, u"")   \
  PROPERTY(Text, Tag, surface, tag, u"")

#define SCRIVORA_BOX_PROPERTIES(PROPERTY) \
  SCRIVORA_BOX_DOCUMENT(PROPERTY)         \
  SCRIVORA_BOX_SETTINGS(PROPERTY)

// The C++ types of a kind, as read and as written.
#define SCRIVORA_BOX_GET_Text std::u16string
#define SCRIVORA_BOX_SET_Text std::u16string_view
#define SCRIVORA_BOX_GET_Long ::ole::LONG
#define SCRIVORA_BOX_SET_Long ::ole::LONG
#define SCRIVORA_BOX_GET_Bool ::ole::VARIANT_BOOL
#define SCRIVORA_BOX_SET_Bool ::ole::VARIANT_BOOL
#define SCRIVORA_BOX_GET_Color ::ole::OLE_COLOR
#define SCRIVORA_BOX_SET_Color ::ole::OLE_COLOR
#define SCRIVORA_BOX_GET_Twips float
#define SCRIVORA_BOX_SET_Twips float
#define SCRIVORA_BOX_GET(kind) SCRIVORA_BOX_GET_##kind
#define SCRIVORA_BOX_SET(kind) SCRIVORA_BOX_SET_##kind

// ---- Methods ----
// METHOD(result, Name, (parameters), (arguments), part): a member with its own signature.
// Find(string, start, end, options): an argument left out takes the box's default (start
// 0, end the end of the document, options 0); it returns the position found or -1. The
// base font is the box's own font object, never a copy; putref_Font adopts the object
// given. Selection formatting passes Variants through as they are.
#define SCRIVORA_BOX_METHODS(METHOD)                                                             \
  METHOD(::ole::Variant, Sel, (::richtext::SelProperty which), (which), engine)                  \
  METHOD(void, set_Sel, (::richtext::SelProperty which, const ::ole::Variant& value),            \
         (which, value), engine)                                                                 \
  METHOD(::ole::Variant, SelTabs, (::ole::SHORT & element), (element), engine)                   \
  METHOD(void, set_SelTabs, (::ole::SHORT & element, const ::ole::Variant& value),               \
         (element, value), engine)                                                               \
  METHOD(::ole::ComPtr<::ole::IFontDisp>, Font, (), (), engine)                                  \
  METHOD(void, putref_Font, (::ole::IFontDisp * font), (font), engine)                           \
  METHOD(::ole::HWND, hWnd, (), (), engine)                                                      \
  METHOD(::ole::LONG, Find,                                                                      \
         (std::u16string_view text, std::optional<::ole::LONG> start = std::nullopt,             \
          std::optional<::ole::LONG> end = std::nullopt,                                         \
          std::optional<::ole::LONG> options = std::nullopt),                                    \
         (text, start, end, options), engine)                                                    \
  METHOD(::ole::LONG, GetLineFromChar, (::ole::LONG & position), (position), engine)             \
  METHOD(void, LoadFile, (std::u16string_view path, ::ole::LONG file_type), (path, file_type),   \
         engine)                                                                                 \
  METHOD(void, SaveFile,                                                                         \
         (std::u16string_view path, std::optional<::ole::LONG> file_type = std::nullopt),        \
         (path, file_type), engine)                                                              \
  METHOD(void, SelPrint, (::ole::LONG & hdc, const ::ole::Variant& start_doc), (hdc, start_doc), \
         engine)

// ---- Members with an answer from the others ----
// OPTIONAL(result, Name, (parameters), (arguments), answer): what every box can answer
// through its other members (`answer`, in the seam's own terms); a box that knows better
// answers it itself.
//   TextRTF_shared: the same read of TextRTF without a copy: a box that keeps its RTF hands
//     out the very string it holds, and a write of that string back (its own buffer) costs
//     it nothing.
//   paragraph_start: where the paragraph holding `position` starts: just after the last
//     CR LF wholly before it, or 0. A box that knows its paragraphs answers without
//     copying its text.
#define SCRIVORA_BOX_OPTIONAL(OPTIONAL)                                      \
  OPTIONAL(std::shared_ptr<const std::u16string>, TextRTF_shared, (), (),    \
           std::make_shared<const std::u16string>(TextRTF()))                \
  OPTIONAL(::ole::LONG, paragraph_start, (::ole::LONG position), (position), \
           (::richtext::paragraph_start_in(Text(), position)))

// ---- Edit-level operations ----
// EDIT(result, Name, (parameters), (arguments), fallback): for a pass that follows the
// document's edits instead of reading and writing the whole document as RTF. A box that
// does not offer them answers false to edit_level() and `fallback` to the others, which
// are called only on a box that answers true. Their types follow below.
//   take_edits: what changed since the last call (see BoxEdits); starts a new record. The
//     first call reports the whole document.
//   paragraph_bounds: the start of the paragraph holding `start` and the end, after its
//     line break, of the one holding `end`.
//   read_range: the text of a range and the runs of formatting over it.
//   reads_back_exactly: whether TextRTF, read back, would show [start, end) as it is, and
//     the document keeps no RTF beside its text: then a write of TextRTF changes only what
//     the RTF changed.
//   keeps_rtf: whether the document keeps RTF that goes out between its runs (fields,
//     objects and other groups anchored in the text, list words, document-level groups
//     that name fonts or colours), so that the runs alone do not tell the RTF.
//   write_changes: the letters and the spans applied as one write of the document: when
//     it changes, the selection goes to the start and Change and SelChange follow, as
//     after a TextRTF write that changed it. No undo step is taken.
#define SCRIVORA_BOX_EDIT_OPERATIONS(EDIT)                                                         \
  EDIT(bool, edit_level, (), (), false)                                                            \
  EDIT(::richtext::BoxEdits, take_edits, (), (), {})                                               \
  EDIT(::ole::LONG, text_length, (), (), 0)                                                        \
  EDIT(::richtext::BoxBounds, paragraph_bounds, (::ole::LONG start, ::ole::LONG end),              \
       (start, end), (::richtext::BoxBounds{start, end}))                                          \
  EDIT(::richtext::BoxRange, read_range, (::ole::LONG start, ::ole::LONG length), (start, length), \
       (::richtext::BoxRange{start, {}, {}, 0}))                                                   \
  EDIT(bool, reads_back_exactly, (::ole::LONG start, ::ole::LONG end), (start, end), false)        \
  EDIT(bool, keeps_rtf, (), (), true)                                                              \
  EDIT(void, write_changes,                                                                        \
       (const std::vector<::richtext::BoxLetters>& letters,                                        \
        const std::vector<::richtext::BoxSwitchSpan>& spans),                                      \
       (letters, spans), void())

namespace richtext {

// The selection-formatting properties, in the order of their rows.
enum class SelProperty {
#define SCRIVORA_SEL_ENUMERATOR(Name) Name,
  SCRIVORA_BOX_SEL_FORMATS(SCRIVORA_SEL_ENUMERATOR)
#undef SCRIVORA_SEL_ENUMERATOR
};

// Where the paragraph of `text` holding `position` starts (see paragraph_start).
inline ole::LONG paragraph_start_in(std::u16string_view text, ole::LONG position) {
  const std::size_t head = static_cast<std::size_t>(position < 0 ? 0 : position);
  const std::size_t cr = text.substr(0, head).rfind(u"\r\n");
  return cr == std::u16string_view::npos ? 0 : static_cast<ole::LONG>(cr) + 2;
}

// The property names "SelAlignment" ... "SelUnderline", in the same order.
inline constexpr std::u16string_view SelPropertyNames[] = {
#define SCRIVORA_SEL_NAME(Name) u"Sel" #Name,
    SCRIVORA_BOX_SEL_FORMATS(SCRIVORA_SEL_NAME)
#undef SCRIVORA_SEL_NAME
};

// ---- Types of the edit-level operations ----
// The range that the changes since the last take_edits touched, in present positions;
// `whole` when the document was replaced as a whole meanwhile (then the range is all of it).
struct BoxEdits {
  bool any = false;
  bool whole = false;
  ole::LONG start = 0;
  ole::LONG end = 0;
};
// Where a range of paragraphs starts and ends.
using BoxBounds = std::pair<ole::LONG, ole::LONG>;
// One run of character formatting as the box keeps it.
struct BoxCharRun {
  ole::LONG start = 0;
  std::u16string font_name;  // empty: the base font's
  float size = 0;            // points; 0: the base font's
  bool bold = false, italic = false, underline = false, strikethrough = false, protect = false;
  std::int64_t color = -1;  // 0x00BBGGRR; -1: automatic
  int offset = 0;           // twips above the baseline
  int charset = 0;
};
// The text of a range and the runs over it (the first run may start before the range).
struct BoxRange {
  ole::LONG start = 0;
  std::u16string text;
  std::vector<BoxCharRun> runs;
  float base_size = 0;  // points: the size of the base font, which runs of size 0 show
};
// Letters put in place of as many (no line break), each keeping its formatting.
struct BoxLetters {
  ole::LONG start = 0;
  std::u16string text;
};
// Character switches, and the colour when `color` is set, switched on over a range.
struct BoxSwitchSpan {
  ole::LONG start = 0;
  ole::LONG length = 0;
  bool bold = false, italic = false, underline = false, strikethrough = false, color = false;
  ole::LONG rgb = 0;
};

}  // namespace richtext

// ---- Turning an event row's arguments into code ----
// SCRIVORA_BOX_PARAMS(args...)    SHORT& KeyCode, SHORT& Shift
// SCRIVORA_BOX_TYPES(args...)     SHORT&, SHORT&
// SCRIVORA_BOX_ARGS(args...)      KeyCode, Shift
// SCRIVORA_BOX_ADDRESSES(args...) &KeyCode, &Shift
// SCRIVORA_BOX_VARTYPES(args...)  VT_I2, VT_I2
#define SCRIVORA_BOX_TYPE_I2 ::ole::SHORT
#define SCRIVORA_BOX_TYPE_I4 ::ole::LONG
#define SCRIVORA_BOX_TYPE_R4 float
#define SCRIVORA_BOX_TYPE_BOOL ::ole::VARIANT_BOOL
#define SCRIVORA_BOX_TYPE_DISPATCH ::ole::IDispatch*

#define SCRIVORA_BOX_PARAM_(arg) SCRIVORA_BOX_PARAM_OF_ arg
#define SCRIVORA_BOX_PARAM_OF_(type, name) SCRIVORA_BOX_TYPE_##type& name
#define SCRIVORA_BOX_REFTYPE_(arg) SCRIVORA_BOX_REFTYPE_OF_ arg
#define SCRIVORA_BOX_REFTYPE_OF_(type, name) SCRIVORA_BOX_TYPE_##type&
#define SCRIVORA_BOX_ARG_(arg) SCRIVORA_BOX_ARG_OF_ arg
#define SCRIVORA_BOX_ARG_OF_(type, name) name
#define SCRIVORA_BOX_ADDRESS_(arg) &SCRIVORA_BOX_ARG_OF_ arg
#define SCRIVORA_BOX_VARTYPE_(arg) SCRIVORA_BOX_VARTYPE_OF_ arg
#define SCRIVORA_BOX_VARTYPE_OF_(type, name) ::ole::VT_##type

#define SCRIVORA_BOX_PARAMS(...) SCRIVORA_PP_MAP(SCRIVORA_BOX_PARAM_, __VA_ARGS__)
#define SCRIVORA_BOX_TYPES(...) SCRIVORA_PP_MAP(SCRIVORA_BOX_REFTYPE_, __VA_ARGS__)
#define SCRIVORA_BOX_ARGS(...) SCRIVORA_PP_MAP(SCRIVORA_BOX_ARG_, __VA_ARGS__)
#define SCRIVORA_BOX_ADDRESSES(...) SCRIVORA_PP_MAP(SCRIVORA_BOX_ADDRESS_, __VA_ARGS__)
#define SCRIVORA_BOX_VARTYPES(...) SCRIVORA_PP_MAP(SCRIVORA_BOX_VARTYPE_, __VA_ARGS__)

// SCRIVORA_PP_MAP(m, a, b, c) is m(a), m(b), m(c); nothing for no arguments. The expansion
// is rescanned enough times for the longest argument list (seven).
#define SCRIVORA_PP_MAP(m, ...) __VA_OPT__(SCRIVORA_PP_RESCAN(SCRIVORA_PP_MAP_(m, __VA_ARGS__)))
#define SCRIVORA_PP_MAP_(m, a, ...) \
  m(a) __VA_OPT__(, SCRIVORA_PP_MAP_AGAIN_ SCRIVORA_PP_PARENS_(m, __VA_ARGS__))
#define SCRIVORA_PP_MAP_AGAIN_() SCRIVORA_PP_MAP_
#define SCRIVORA_PP_PARENS_ ()
#define SCRIVORA_PP_RESCAN(...) \
  SCRIVORA_PP_RESCAN4_(SCRIVORA_PP_RESCAN4_(SCRIVORA_PP_RESCAN4_(__VA_ARGS__)))
#define SCRIVORA_PP_RESCAN4_(...) \
  SCRIVORA_PP_RESCAN1_(           \
      SCRIVORA_PP_RESCAN1_(SCRIVORA_PP_RESCAN1_(SCRIVORA_PP_RESCAN1_(__VA_ARGS__))))
#define SCRIVORA_PP_RESCAN1_(...) __VA_ARGS__
