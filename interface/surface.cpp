// The one declaration of the control's surface. Each property row binds its get and its
// put to the Scrivora members of the same name; each method row binds to the method,
// whose by-reference parameters are locals written back after the call.
#include "interface/surface.h"

#include <tuple>
#include <type_traits>
#include <vector>

#include "control/scrivora.h"
#include "platform/ole/com_error.h"

namespace kelvane {

namespace {

using namespace ole;
using scrivora::Scrivora;
using scrivora::SelFormat;

// A static_cast from void* neither checks nor adjusts the pointer, so whoever calls a binding must
// pass the address of the Scrivora itself, not that of the COM object that owns it. The bindings
// of _Scrivora and of _ScrivoraArrange both come through here, so both need the same kind of
// target.
Scrivora& self(void* o) {
  return *static_cast<Scrivora*>(o);
}

// ---- Values between the coerced Variants and the members' C++ types ----

template <class T>
T from_arg(const Variant& v) {
  // VARIANT_BOOL and SHORT are one type; the members take only Booleans of that width.
  if constexpr (std::is_same_v<T, VARIANT_BOOL>)
    return v.to_bool();
  else if constexpr (std::is_same_v<T, LONG>)
    return v.to_i4();
  else if constexpr (std::is_same_v<T, OLE_COLOR>)
    return static_cast<OLE_COLOR>(v.to_i4());
  else if constexpr (std::is_same_v<T, std::u16string>)
    return v.to_string();
  else if constexpr (std::is_same_v<T, Variant>)
    return v;
  else
    static_assert(sizeof(T) == 0, "no conversion for this parameter type");
}

// The overload is picked by the member's return type. VARIANT_BOOL and SHORT are one type, so a
// SHORT passed to to_value would also land here and go out as a Boolean; the tab bindings call
// from_i2 directly for their index.
Variant to_value(VARIANT_BOOL v) {
  return Variant::from_bool_raw(v);
}
// Serves plain Longs and the enumeration-typed members alike, since those are declared with VT_I4
// too. LONG is signed and OLE_COLOR unsigned, which keeps the two overloads apart.
Variant to_value(LONG v) {
  return Variant::from_i4(v);
}
// OLE_COLOR travels as a Long, so a system colour (high bit set) keeps its bits.
Variant to_value(OLE_COLOR v) {
  // For example 0x80000005 goes out as the Long -2147483643, and the cast in from_arg turns that
  // back into 0x80000005.
  return Variant::from_i4(static_cast<LONG>(v));
}
Variant to_value(const std::u16string& v) {
  return Variant::from_string(v);
}
// Passes a Variant through unchanged, so that call can write back a Variant local with the same
// expression it uses for the other types.
Variant to_value(const Variant& v) {
  return v;
}
// IFontDisp derives from IDispatch, so the font can travel as an ordinary dispatch pointer;
// FontType below adds the interface's name for the type description.
Variant to_value(const ComPtr<IFontDisp>& v) {
  return Variant::from_dispatch(v.get());
}

// Takes the type of a pointer to member apart. The primary template stays undefined, so binding a
// member whose form matches neither specialisation stops the build. A noexcept member is such a
// case, because noexcept is part of the function type.
template <class M>
struct Member;
// Locals holds one plain value for each parameter, with reference and const removed: a member
// taking (LONG&, const std::u16string&) gives std::tuple<LONG, std::u16string>. Values of these
// types can be stored, handed to the member as lvalues and read again after the call.
template <class R, class... A>
struct Member<R (Scrivora::*)(A...)> {
  using Result = R;
  using Locals = std::tuple<std::remove_cvref_t<A>...>;
};
// A const member function has a different pointer type, so it needs its own match; the result and
// locals are inherited from the non-const form.
template <class R, class... A>
struct Member<R (Scrivora::*)(A...) const> : Member<R (Scrivora::*)(A...)> {};

// ---- Binding templates ----

template <auto Get>
void get(void* o, std::span<Variant>, Variant& r) {
  // The getter's return type selects the to_value overload, so a getter with a new return type
  // needs an overload of its own before it can be put in a row.
  r = to_value((self(o).*Get)());
}

// Binds a put without an index, where a[0] is the new value. The type of the setter's first
// parameter decides how that value is converted.
template <auto Let>
void let(void* o, std::span<Variant> a, Variant&) {
  using Arg = std::tuple_element_t<0, typename Member<decltype(Let)>::Locals>;
  // from_arg has no case for string_view, since a view returned from it would point into a string
  // already destroyed.
  if constexpr (std::is_same_v<Arg, std::u16string_view>) {
    // This local owns the characters until the setter returns. The setter therefore has to copy
    // what it wants to keep beyond the call.
    const std::u16string text = a[0].to_string();
    (self(o).*Let)(text);
  } else {
    (self(o).*Let)(from_arg<Arg>(a[0]));
  }
}

// One accessor serves the whole family of selection formats. Which is a template argument, not a
// run-time one, so each instantiation is a separate function with the plain signature that a
// property row stores. The result is already a Variant and needs no to_value.
template <SelFormat Which>
void get_sel(void* o, std::span<Variant>, Variant& r) {
  r = self(o).SelFormatValue(Which);
}

// No conversion takes place here: the rows declare the value as AnyVariant, and let_SelFormatValue
// receives the Variant from a[0] as it stands.
template <SelFormat Which>
void let_sel(void* o, std::span<Variant> a, Variant&) {
  self(o).let_SelFormatValue(Which, a[0]);
}

// SelTabs is an indexed property, so its get has an argument: a[0] holds the element number, and
// the value goes to r.
void get_tabs(void* o, std::span<Variant> a, Variant& r) {
  SHORT element = a[0].to_i2();
  r = self(o).SelTabs(element);
  // The index is declared by reference, so it is written back after the member has run. If the
  // member throws, this line is not reached and a[0] keeps the caller's value.
  a[0] = Variant::from_i2(element);
}

// With an index, the arguments of a put shift: a[0] is the element and the new value comes after
// it in a[1]. The general let template would take the index for the value, which is why this
// property has a binding of its own.
void let_tabs(void* o, std::span<Variant> a, Variant&) {
  SHORT element = a[0].to_i2();
  self(o).let_SelTabs(element, a[1]);
  a[0] = Variant::from_i2(element);
}

void get_font(void* o, std::span<Variant>, Variant& r) {
  r = to_value(self(o).Font());
}

// Bound as a Set, the put form for object references. A null reference is accepted: the query is
// skipped and set_Font receives a null pointer.
void set_font(void* o, std::span<Variant> a, Variant&) {
  ComPtr<IFontDisp> font;
  // Reading pdispVal is meaningful only when the Variant holds a dispatch pointer. The row's
  // VT_DISPATCH type states that requirement, and nothing in this function tests it again.
  if (IDispatch* d = a[0].raw().pdispVal) {
    // The returned HRESULT is not needed, because success shows in whether font was filled. An
    // object that is not a font leaves it empty and ends in the type mismatch error below, before
    // the control's font is touched.
    d->QueryInterface(IID_IFontDisp, font.put_void());
    if (!font) throw ComError(CTL_E_TYPEMISMATCH);
  }
  // The local ComPtr holds its reference until this function returns, so the pointer is good
  // during the call; a callee that keeps it needs a reference of its own.
  self(o).set_Font(font.get());
}

// Works like get_sel, with the switch fixed at compile time, but the member returns a typed value
// here, so to_value has to wrap it.
template <scrivora::ArrangeSwitch Which>
void get_switch(void* o, std::span<Variant>, Variant& r) {
  r = to_value(self(o).ArrangeSwitchValue(Which));
}

// The value is reduced to a Boolean before it reaches the control, unlike in let_sel, which hands
// the Variant on.
template <scrivora::ArrangeSwitch Which>
void let_switch(void* o, std::span<Variant> a, Variant&) {
  self(o).let_ArrangeSwitchValue(Which, a[0].to_bool());
}

// Adapts a method to the binding signature in three steps: convert the arguments to locals, call
// the member with them, write the locals back. With a string and a Long parameter, n is 2: a[0]
// and a[1] fill the tuple, the member gets both as lvalues and may change them, and both entries
// are then replaced by what the tuple holds.
template <auto Method>
void call(void* o, std::span<Variant> a, Variant& r) {
  using M = Member<decltype(Method)>;
  using Locals = typename M::Locals;
  // The count comes from the C++ member, not from the row. The row's parameter list must have as
  // many entries, in the same order, because a[I] is indexed without a check.
  constexpr auto n = std::tuple_size_v<Locals>;
  // The index sequence exists to expand the argument positions as a pack. For a method without
  // parameters, such as Clear, the pack is empty: the tuple has no elements, the member is called
  // with no arguments and the write-back does nothing.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    // The braces make the conversions run from left to right, and all of them finish before the
    // member is called. A conversion that throws therefore leaves the control untouched.
    Locals locals{from_arg<std::tuple_element_t<I, Locals>>(a[I])...};
    // A void result has no to_value overload, so that branch must be discarded at compile time; r
    // then keeps what it held. If the member throws, the write-back after this block is skipped
    // and the argument list stays as it was.
    if constexpr (std::is_void_v<typename M::Result>)
      (self(o).*Method)(std::get<I>(locals)...);
    else
      r = to_value((self(o).*Method)(std::get<I>(locals)...));
    ((a[I] = to_value(std::get<I>(locals))), ...);
  }
  (std::make_index_sequence<n>{});
}

// ---- Types ----

constexpr TypeDecl Boolean{VT_BOOL};
constexpr TypeDecl Long{VT_I4};
constexpr TypeDecl Integer{VT_I2};
constexpr TypeDecl Single{VT_R4};
constexpr TypeDecl String{VT_BSTR};
constexpr TypeDecl AnyVariant{VT_VARIANT};
// Here the first field is the type in which the value travels and the second the name shown in the
// type library. OLE_COLOR is listed among the imported types of kelvane_library, and the two
// spellings have to agree.
constexpr TypeDecl Color{VT_I4, u"OLE_COLOR"};
constexpr TypeDecl FontType{VT_DISPATCH, u"IFontDisp"};
constexpr TypeDecl DataType{VT_DISPATCH, u"DataObject"};
// This type and the four after it travel as Long under an enumeration's name. Each name must match
// an entry in the enums table of kelvane_library. Nothing here limits a value to the listed
// constants, so a sum such as WholeWord + MatchCase, 2 + 4 = 6, passes through as a Long.
constexpr TypeDecl BorderStyleType{VT_I4, u"eBorderStyle"};
constexpr TypeDecl MousePointerType{VT_I4, u"eMousePointer"};
constexpr TypeDecl FileTypeType{VT_I4, u"eFileType"};
constexpr TypeDecl FindType{VT_I4, u"eFind"};
constexpr TypeDecl ReplaceType{VT_I4, u"eReplace"};

// Each parameter in this file, the index of SelTabs included, is declared through this helper and
// so is by reference. That is why call, get_tabs and let_tabs write their locals back.
constexpr ParamDecl ref(std::u16string_view name, TypeDecl type) {
  return ParamDecl{name, type, Pass::ByReference};
}

// SelTabs is the one property with an index. Its row spells out PutKind::Let, as the index list
// comes after that field.
constexpr ParamDecl tabs_index[] = {ref(u"Element", Integer)};

// ---- _Scrivora ----

constexpr std::array<PropertyDecl, 35> properties{{
    {u"ArrangeWords", 0x68030022, Boolean,
     u"Returns/sets value that determines whether word arrange is switched on or off.",
     PROPCAT_Behavior, get<&Scrivora::ArrangeWords>, let<&Scrivora::let_ArrangeWords>},
    {u"AutoVerbMenu", 0x68030021, Boolean,
     u"Returns/sets a value that indicates whether the selected object's verbs will be "
     u"displayed in a popup menu when the right mouse button is clicked.",
     PROPCAT_Misc, get<&Scrivora::AutoVerbMenu>, let<&Scrivora::let_AutoVerbMenu>},
    {u"BackColor", 0x68030020, Color, u"Returns/sets the background color of an object.",
     PROPCAT_Appearance, get<&Scrivora::BackColor>, let<&Scrivora::let_BackColor>},
    {u"BorderStyle", 0x6803001F, BorderStyleType, u"Returns/sets the border style of an object.",
     PROPCAT_Appearance, get<&Scrivora::BorderStyle>, let<&Scrivora::let_BorderStyle>},
    {u"BulletIndent", 0x6803001E, Long,
     u"Returns/sets the amount of indent used in control when Bullet or is set to True.",
     PROPCAT_Text, get<&Scrivora::BulletIndent>, let<&Scrivora::let_BulletIndent>},
    {u"Enabled", 0x6803001D, Boolean,
     u"Returns/sets value that determines whether an object can respond to user-generated "
     u"events.",
     PROPCAT_Misc, get<&Scrivora::Enabled>, let<&Scrivora::let_Enabled>},
    {u"Font", 0x6803001C, FontType, u"Returns/sets the Font object", PROPCAT_Font, get_font,
     set_font, PutKind::Set},
    {u"HideSelection", 0x6803001B, Boolean,
     u"Returns/sets a value that specifies if the selected item remains highlighted when a "
     u"control loses focus.",
     PROPCAT_Text, get<&Scrivora::HideSelection>, let<&Scrivora::let_HideSelection>},
    {u"Locked", 0x6803001A, Boolean,
     u"Returns/sets a value indicating whether the contents in a control can be edited.",
     PROPCAT_Misc, get<&Scrivora::Locked>, let<&Scrivora::let_Locked>},
    {u"MaxLength", 0x68030019, Long,
     u"Returns/sets a value indicating whether there is a maximum number of characters that "
     u"control can hold and, if so, specifies the maximum number of characters.",
     PROPCAT_Text, get<&Scrivora::MaxLength>, let<&Scrivora::let_MaxLength>},
    {u"MousePointer", 0x68030018, MousePointerType,
     u"Returns/sets a value indicating the type of mouse pointer displayed when the mouse is "
     u"over the control at run time.",
     PROPCAT_Misc, get<&Scrivora::MousePointer>, let<&Scrivora::let_MousePointer>},
    {u"RightMargin", 0x68030017, Long, u"Sets the right margin used for textwrap, centering, etc.",
     PROPCAT_Text, get<&Scrivora::RightMargin>, let<&Scrivora::let_RightMargin>},
    {u"Text", 0x68030016, String, u"Returns/sets the text contained in an object.", PROPCAT_Text,
     get<&Scrivora::Text>, let<&Scrivora::let_Text>},
    {u"ToolTipText", 0x68030015, String,
     u"Returns/sets the text displayed when the mouse is paused over the control.", PROPCAT_Misc,
     get<&Scrivora::ToolTipText>, let<&Scrivora::let_ToolTipText>},
    {u"SelAlignment", 0x68030014, AnyVariant,
     u"Returns/sets a value that controls the alignment of the paragraphs in a control.", 0,
     get_sel<SelFormat::Alignment>, let_sel<SelFormat::Alignment>},
    {u"SelBold", 0x68030013, AnyVariant,
     u"Returns/set the bold format of the currently selected text.", 0, get_sel<SelFormat::Bold>,
     let_sel<SelFormat::Bold>},
    {u"SelBullet", 0x68030012, AnyVariant,
     u"Returns/sets a value that determines if a paragraph in the control containing the "
     u"current selection or insertion point has the bullet style.",
     0, get_sel<SelFormat::Bullet>, let_sel<SelFormat::Bullet>},
    {u"SelCharOffset", 0x68030011, AnyVariant,
     u"Returns/sets a value that determines whether text in the control appears on the "
     u"baseline (normal), as a superscript above the baseline, or as a subscript below the "
     u"baseline.",
     0, get_sel<SelFormat::CharOffset>, let_sel<SelFormat::CharOffset>},
    {u"SelColor", 0x68030010, AnyVariant,
     u"Returns/sets a value that determines the color of text in the control.", 0,
     get_sel<SelFormat::Color>, let_sel<SelFormat::Color>},
    {u"SelFontName", 0x6803000F, AnyVariant,
     u"Returns/sets the font used to display the currently selected text or the "
     u"character(s) immediately following the insertion point in the control.",
     0, get_sel<SelFormat::FontName>, let_sel<SelFormat::FontName>},
    {u"SelFontSize", 0x6803000E, AnyVariant,
     u"Returns/sets a value that specifies the size of the font used to display text in a "
     u"control.",
     0, get_sel<SelFormat::FontSize>, let_sel<SelFormat::FontSize>},
    {u"SelHangingIndent", 0x6803000D, AnyVariant,
     u"Returns/sets the distance between the left edge of the first line of text in the "
     u"selected paragraph(s) (as specified by the SelIndent property) and the left edge of "
     u"subsequent lines of text in the same paragraph(s).",
     0, get_sel<SelFormat::HangingIndent>, let_sel<SelFormat::HangingIndent>},
    {u"SelIndent", 0x6803000C, AnyVariant,
     u"Returns/sets the distance between the left edge of the control and the left edge of "
     u"the text that is selected or added at the current insertion point.",
     0, get_sel<SelFormat::Indent>, let_sel<SelFormat::Indent>},
    {u"SelItalic", 0x6803000B, AnyVariant,
     u"Returns/set the italic format of the currently selected text.", 0,
     get_sel<SelFormat::Italic>, let_sel<SelFormat::Italic>},
    {u"SelLength", 0x6803000A, Long, u"Returns/sets the number of characters selected.", 0,
     get<&Scrivora::SelLength>, let<&Scrivora::let_SelLength>},
    {u"SelProtected", 0x68030009, AnyVariant,
     u"Returns/sets a value that determines if the selected text is protected against "
     u"editing.",
     0, get_sel<SelFormat::Protected>, let_sel<SelFormat::Protected>},
    {u"SelRightIndent", 0x68030008, AnyVariant,
     u"Returns/sets the distance between the right edge of the control and the right edge of "
     u"the text that is selected or added at the current insertion point.",
     0, get_sel<SelFormat::RightIndent>, let_sel<SelFormat::RightIndent>},
    {u"SelRTF", 0x68030007, String,
     u"Returns/sets the text (in .RTF format) in the current selection of a control.", 0,
     get<&Scrivora::SelRTF>, let<&Scrivora::let_SelRTF>},
    {u"SelStart", 0x68030006, Long,
     u"Returns/sets the starting point of text selected; indicates the position of the "
     u"insertion point if no text is selected.",
     0, get<&Scrivora::SelStart>, let<&Scrivora::let_SelStart>},
    {u"SelStrikeThru", 0x68030005, AnyVariant,
     u"Returns/set the strikethru format of the currently selected text.", 0,
     get_sel<SelFormat::StrikeThru>, let_sel<SelFormat::StrikeThru>},
    {u"SelTabCount", 0x68030004, AnyVariant,
     u"Returns/sets the number of tabs in a control.  Used in conjunction with the SelTab "
     u"Property.",
     0, get_sel<SelFormat::TabCount>, let_sel<SelFormat::TabCount>},
    {u"SelTabs", 0x68030003, AnyVariant,
     u"Returns/sets the absolute tab positions of text in a control.  Used in conjunction "
     u"with the SelTabCount Property.",
     0, get_tabs, let_tabs, PutKind::Let, tabs_index},
    {u"SelText", 0x68030002, String,
     u"Returns/sets the string containing the currently selected text; consists of a "
     u"zero-length string if no characters are selected.",
     0, get<&Scrivora::SelText>, let<&Scrivora::let_SelText>},
    {u"SelUnderline", 0x68030001, AnyVariant,
     u"Returns/set the underline format of the currently selected text.", 0,
     get_sel<SelFormat::Underline>, let_sel<SelFormat::Underline>},
    {u"TextRTF", 0x68030000, String,
     u"Returns/sets the text of a control, including all .RTF code.", 0, get<&Scrivora::TextRTF>,
     let<&Scrivora::let_TextRTF>},
}};

// Parameter lists are matched to the bound member by position. A declared type must also suit the
// member's C++ type in from_arg: String for std::u16string, and Long or an enumeration for LONG.
constexpr ParamDecl open_params[] = {ref(u"Filter", String), ref(u"FileType", FileTypeType)};
constexpr ParamDecl save_dialog_params[] = {ref(u"Filter", String), ref(u"FileType", FileTypeType),
                                            ref(u"AllowOverwrite", Boolean)};
constexpr ParamDecl find_params[] = {ref(u"LookFor", String), ref(u"Options", FindType)};
constexpr ParamDecl char_params[] = {ref(u"CHAR", Long)};
// Shared by LoadFile and SaveFile, so a change here alters the signature of both.
constexpr ParamDecl file_params[] = {ref(u"FileName", String), ref(u"FileType", FileTypeType)};
// HDC is declared as Long, so the handle travels as a 32-bit value.
constexpr ParamDecl print_params[] = {ref(u"HDC", Long), ref(u"StartDoc", AnyVariant)};
constexpr ParamDecl replace_params[] = {ref(u"LookFor", String), ref(u"ReplaceWith", String),
                                        ref(u"Options", ReplaceType)};
// Column comes before Line. Both are Long, so swapping them here would still compile while the
// names shown to callers no longer fitted the values the member receives.
constexpr ParamDecl location_params[] = {ref(u"Column", Long), ref(u"Line", Long)};
constexpr ParamDecl position_params[] = {ref(u"POSITION", Long)};
// Four of the six are Booleans told apart by position alone, so this order must stay that of
// AddArrangableWord. Color is a plain Long in the type description, not OLE_COLOR.
constexpr ParamDecl word_params[] = {ref(u"Word", String),        ref(u"Bold", Boolean),
                                     ref(u"Color", Long),         ref(u"Italic", Boolean),
                                     ref(u"StrikeThru", Boolean), ref(u"Underlined", Boolean)};

// The ids rise by one from 0x60030038 to 0x60030049, which makes 18, the size of the array. The
// fourth field is the result type: {} for methods that return nothing, Long for the three cursor
// getters and GetLineFromChar. It has to agree with what to_value makes of the member's result.
constexpr std::array<MethodDecl, 18> methods{{
    {u"Clear",
     0x60030038,
     {},
     {},
     u"Clears all data (text and tags) from control to allow start new work session.",
     call<&Scrivora::Clear>},
    {u"ShowAboutBox", 0x60030039, {}, {}, u"", call<&Scrivora::ShowAboutBox>},
    {u"ShowOpenFile",
     0x6003003A,
     open_params,
     {},
     u"Shows Common Dialog and opens file selected with it. Also stores file name in memory "
     u"for future use.",
     call<&Scrivora::ShowOpenFile>},
    {u"ShowSaveFile",
     0x6003003B,
     save_dialog_params,
     {},
     u"Shows Common Dialog and saves control's contents in file selected with it. Also "
     u"stores file name in memory for future use.",
     call<&Scrivora::ShowSaveFile>},
    {u"ShowSetFont",
     0x6003003C,
     {},
     {},
     u"Shows window in which you can select font to use in control.",
     call<&Scrivora::ShowSetFont>},
    {u"Find",
     0x6003003D,
     find_params,
     {},
     u"Searches the text in a control for a given string.",
     call<&Scrivora::Find>},
    {u"FindNext",
     0x6003003E,
     {},
     {},
     u"Searches the text in a control for a next string that maches selected text in control.",
     call<&Scrivora::FindNext>},
    {u"GetCursorColumn",
     0x6003003F,
     {},
     Long,
     u"Returns current cursor column number.",
     call<&Scrivora::GetCursorColumn>},
    {u"GetCursorLine",
     0x60030040,
     {},
     Long,
     u"Returns current cursor line number.",
     call<&Scrivora::GetCursorLine>},
    {u"GetCursorPosition",
     0x60030041,
     {},
     Long,
     u"Returns current cursor position.",
     call<&Scrivora::GetCursorPosition>},
    {u"GetLineFromChar", 0x60030042, char_params, Long,
     u"Returns the number of the line containing a specified character position in a "
     u"control.",
     call<&Scrivora::GetLineFromChar>},
    {u"LoadFile",
     0x60030043,
     file_params,
     {},
     u"Loads an .RTF file or text file into a control.",
     call<&Scrivora::LoadFile>},
    {u"PrintSelection",
     0x60030044,
     print_params,
     {},
     u"Sends formatted text in a control to a device for printing.",
     call<&Scrivora::PrintSelection>},
    {u"ReplaceAll",
     0x60030045,
     replace_params,
     {},
     u"Finds and replaces all substrings in control with given string.",
     call<&Scrivora::ReplaceAll>},
    {u"SaveFile",
     0x60030046,
     file_params,
     {},
     u"Saves the contents of a control to a file.",
     call<&Scrivora::SaveFile>},
    {u"SetCursorLocation",
     0x60030047,
     location_params,
     {},
     u"Sets specified cursor line and column position.",
     call<&Scrivora::SetCursorLocation>},
    {u"SetCursorPosition",
     0x60030048,
     position_params,
     {},
     u"Sets indicated cursor position.",
     call<&Scrivora::SetCursorPosition>},
    {u"AddArrangableWord",
     0x60030049,
     word_params,
     {},
     u"Adds word with specified arrange parameters to list. To allow the control to arrange "
     u"words set property ArrangeWords to True.",
     call<&Scrivora::AddArrangableWord>},
}};

// Built at compile time from both tables. The interface description and the vtable are both made
// from this one list, which keeps them in step. Inserting or reordering rows changes it, and with
// it the slots that hosts bound to the vtable call by position.
constexpr auto scrivora_funcs = expand(properties, methods);

constexpr InterfaceDecl scrivora_decl{
    u"_Scrivora",        IID__Scrivora,
    InterfaceKind::Dual, TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION,
    scrivora_funcs,      u"",
    u"Scrivora"};

// ---- _ScrivoraArrange ----
// A second interface rather than new members of _Scrivora, whose layout hosts rely on.
// Its dispatch ids follow the same scheme in a block of their own, so that a property
// browser's category lookup by id is unambiguous across both interfaces.

using scrivora::ArrangeSwitch;

// BackColor's neighbours show the need for a separate block: 0x68030002 is SelText and 0x68040002
// is ArrangeWholeWords, and a lookup that is given only the id can still tell them apart. As in
// the table of _Scrivora, the ids fall by one from row to row and end at zero in the low part.
constexpr std::array<PropertyDecl, 3> arrange_properties{{
    {u"ArrangeWholeWords", 0x68040002, Boolean,
     u"Returns/sets a value that determines whether a word is arranged only where it stands "
     u"as a whole word, not inside a longer word.",
     PROPCAT_Behavior, get_switch<ArrangeSwitch::WholeWords>,
     let_switch<ArrangeSwitch::WholeWords>},
    {u"ArrangeWordOnly", 0x68040001, Boolean,
     u"Returns/sets a value that determines whether an arranged word's formatting ends with "
     u"the word, so that the text after it keeps its own formatting.",
     PROPCAT_Behavior, get_switch<ArrangeSwitch::WordOnly>, let_switch<ArrangeSwitch::WordOnly>},
    {u"ArrangeKeepCase", 0x68040000, Boolean,
     u"Returns/sets a value that determines whether an arranged word keeps the case in which "
     u"it was typed instead of taking the form in which it was added.",
     PROPCAT_Behavior, get_switch<ArrangeSwitch::KeepCase>, let_switch<ArrangeSwitch::KeepCase>},
}};
// expand takes a property table and a method table, so an interface without methods passes an
// empty one.
constexpr std::array<MethodDecl, 0> no_methods{};

constexpr auto arrange_funcs = expand(arrange_properties, no_methods);

constexpr InterfaceDecl arrange_decl{
    u"_ScrivoraArrange", IID__ScrivoraArrange,
    InterfaceKind::Dual, TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION,
    arrange_funcs,       u"Word arrangement switches of Scrivora",
    u"Scrivora"};

// ---- __Scrivora ----

constexpr ParamDecl key_params[] = {ref(u"KeyCode", Integer), ref(u"Shift", Integer)};
// By reference, an event parameter can be written by the handler as well as read. Whether a
// changed value has an effect is decided by the code that raises the event.
constexpr ParamDecl key_press_params[] = {ref(u"KeyAscii", Integer)};
// Shared by MouseDown, MouseMove and MouseUp. The coordinates are Single, unlike the Integer
// button and shift values.
constexpr ParamDecl mouse_params[] = {ref(u"Button", Integer), ref(u"Shift", Integer),
                                      ref(u"X", Single), ref(u"Y", Single)};
constexpr ParamDecl effect_params[] = {ref(u"Effect", Long)};
constexpr ParamDecl drag_drop_params[] = {ref(u"Data", DataType),  ref(u"Effect", Long),
                                          ref(u"Button", Integer), ref(u"Shift", Integer),
                                          ref(u"X", Single),       ref(u"Y", Single)};
// Has the six parameters of OLEDragDrop in the same order, with State added at the end.
constexpr ParamDecl drag_over_params[] = {
    ref(u"Data", DataType), ref(u"Effect", Long), ref(u"Button", Integer), ref(u"Shift", Integer),
    ref(u"X", Single),      ref(u"Y", Single),    ref(u"State", Integer)};
constexpr ParamDecl feedback_params[] = {ref(u"Effect", Long), ref(u"DefaultCursors", Boolean)};
constexpr ParamDecl set_data_params[] = {ref(u"Data", DataType), ref(u"DataFormat", Integer)};
constexpr ParamDecl start_drag_params[] = {ref(u"Data", DataType), ref(u"AllowedEffects", Long)};
constexpr ParamDecl validate_params[] = {ref(u"Cancel", Boolean)};

constexpr std::array<PropertyDecl, 0> no_properties{};
// These rows carry no binding, because the host implements the events and the control calls them.
// The ids 1 to 17 are what RaiseEvent passes and what a host's sink tells events apart by, so an
// existing number must not be given to another event.
constexpr std::array<MethodDecl, 17> events{{
    {u"Change", 1, {}, {}, u"Indicates that the contents of a control have changed."},
    {u"Click",
     2,
     {},
     {},
     u"Occurs when the user presses and then releases a mouse button over an object."},
    {u"DblClick",
     3,
     {},
     {},
     u"Occurs when the user presses and releases a mouse button and then presses and "
     u"releases it again over an object."},
    {u"KeyDown",
     4,
     key_params,
     {},
     u"Occurs when the user presses a key while an object has the focus."},
    {u"KeyPress",
     5,
     key_press_params,
     {},
     u"Occurs when the user presses and releases an ANSI key."},
    {u"KeyUp",
     6,
     key_params,
     {},
     u"Occurs when the user releases a key while an object has the focus."},
    {u"MouseDown", 7, mouse_params, {}, u"Occurs when the user presses a mouse button."},
    {u"MouseMove", 8, mouse_params, {}, u"Occurs when the user moves the mouse."},
    {u"MouseUp", 9, mouse_params, {}, u"Occurs when the user presses and releases a mouse button."},
    {u"OLECompleteDrag", 10, effect_params, {}, u"OLECompleteDrag event."},
    {u"OLEDragDrop", 11, drag_drop_params, {}, u"OLEDragDrop event."},
    {u"OLEDragOver", 12, drag_over_params, {}, u"OLEDragOver event."},
    {u"OLEGiveFeedback", 13, feedback_params, {}, u"OLEGiveFeedback event."},
    {u"OLESetData", 14, set_data_params, {}, u"OLESetData event."},
    {u"OLEStartDrag", 15, start_drag_params, {}, u"OLEStartDrag event."},
    {u"SelChange",
     16,
     {},
     {},
     u"Occurs when the current selection of text in the control has changed or the "
     u"insertion point has moved."},
    {u"Validate",
     17,
     validate_params,
     {},
     u"Occurs when a control loses focus to a control that causes validation."},
}};

constexpr auto event_funcs = expand(no_properties, events);

// DispatchOnly means that events arrive through IDispatch::Invoke by id. No vtable is made from
// event_funcs, in contrast to the two dual interfaces.
constexpr InterfaceDecl events_decl{u"__Scrivora",
                                    DIID___Scrivora,
                                    InterfaceKind::DispatchOnly,
                                    TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE,
                                    event_funcs,
                                    u"",
                                    u"Scrivora"};

// ---- Enumerations ----

struct EnumDecl {
  std::u16string_view name;
  GUID guid;
  // Because of the vector, these tables cannot be constexpr objects like the others;
  // kelvane_library builds them when it is called.
  std::vector<std::pair<std::u16string_view, LONG>> values;
};

// Turns one table entry into the general type model. Constants keep the order of the table, and
// their names are copied from views into strings that the model owns.
TypeModel enum_model(const EnumDecl& e) {
  TypeModel t;
  t.kind = TKIND_ENUM;
  t.name = e.name;
  t.guid = e.guid;
  for (const auto& [name, value] : e.values) t.consts.push_back({std::u16string(name), value});
  return t;
}

// Describes a type that is defined outside this library and only referred to, so name, kind and
// GUID are enough and no members are listed. The alias target matters only for TKIND_ALIAS; the
// default leaves it empty.
TypeModel imported(TYPEKIND kind, std::u16string_view name, const GUID& guid, TypeRef alias = {}) {
  TypeModel t;
  t.kind = kind;
  t.name = name;
  t.guid = guid;
  t.alias = std::move(alias);
  return t;
}

}  // namespace

// The declarations are constants with static storage, so the references returned by these
// accessors stay valid for as long as the library is loaded.
const InterfaceDecl& scrivora_interface() {
  return scrivora_decl;
}
const InterfaceDecl& scrivora_arrange_interface() {
  return arrange_decl;
}
// The template argument must be the list that arrange_decl uses. With another list, the slots a
// host calls would no longer be those its type information describes.
const VtableSlot* scrivora_arrange_vtable() {
  return dual_vtable<arrange_funcs>();
}
const InterfaceDecl& scrivora_events() {
  return events_decl;
}
const VtableSlot* scrivora_vtable() {
  return dual_vtable<scrivora_funcs>();
}

// Assembles the whole type library description from the declarations above and returns it by
// value, so each call gives the caller a separate model. Since _Scrivora, its events and the
// arrange interface are converted from the same declarations that the accessors hand out, an edit
// to a row shows up here without further work.
LibraryModel kelvane_library() {
  LibraryModel lib;
  lib.name = u"kelvane";
  lib.help = u"Scrivora";
  lib.guid = LIBID_kelvane;
  lib.lcid = LCID_ENGLISH_US;
  lib.major = LibraryMajor;
  lib.minor = LibraryMinor;
  lib.flags = LIBFLAG_FCONTROL | LIBFLAG_FHASDISKIMAGE;

  TypeModel coclass;
  coclass.kind = TKIND_COCLASS;
  coclass.name = u"Scrivora";
  coclass.guid = CLSID_Scrivora;
  coclass.flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
  // The default entry without FSOURCE is the interface that clients program against; the one with
  // FSOURCE is the event set that the object calls and the host implements.
  coclass.impls = {{u"_Scrivora", IMPLTYPEFLAG_FDEFAULT},
                   {u"__Scrivora", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  // Types are appended in a fixed order: the coclass at 0, _Scrivora at 1, __Scrivora at 2, the
  // six enumerations at 3 to 8 and _ScrivoraArrange at 9. With the newest interface last, the
  // positions of the others do not move.
  lib.types.push_back(std::move(coclass));
  lib.types.push_back(to_type_model(scrivora_decl));
  lib.types.push_back(to_type_model(events_decl));

  const EnumDecl enums[] = {
      {u"eBorderStyle", GUID_eBorderStyle, {{u"NoBorder", 0}, {u"FixedSingle", 1}}},
      {u"eFind", GUID_eFind, {{u"WholeWord", 2}, {u"MatchCase", 4}, {u"NoHighlight", 8}}},
      {u"eFileType", GUID_eFileType, {{u"RichTextFormat", 0}, {u"TextFormat", 1}}},
      {u"eMousePointer",
       GUID_eMousePointer,
       {{u"Default", 0},
        {u"Arrow", 1},
        {u"Cross", 2},
        {u"Beam", 3},
        {u"Icon", 4},
        {u"Size", 5},
        {u"SizeNESW", 6},
        {u"SizeNS", 7},
        {u"SizeNWSE", 8},
        {u"SizeEW", 9},
        {u"UpArrow", 10},
        {u"Hourglass", 11},
        {u"NoDrop", 12},
        {u"ArrowHourglass", 13},
        {u"ArrowQuestion", 14},
        {u"SizeAll", 15}}},
      {u"eReplace",
       GUID_eReplace,
       {{u"BynaryCompare", 0}, {u"TextCompare", 1}, {u"DatabaseCompare", 2}}},
      {u"eScrollBars",
       GUID_eScrollBars,
       {{u"None", 0}, {u"Horizontal", 1}, {u"Vertical", 2}, {u"Both", 3}}},
  };
  for (const EnumDecl& e : enums) lib.types.push_back(enum_model(e));
  // Reached by QueryInterface only: the coclass lists exactly what it always listed.
  lib.types.push_back(to_type_model(arrange_decl));

  // These are the outside types that the declarations above mention by name, plus IDispatch
  // itself.
  lib.imported.push_back(imported(TKIND_DISPATCH, u"IDispatch", IID_IDispatch));
  lib.imported.push_back(imported(TKIND_DISPATCH, u"IFontDisp", IID_IFontDisp));
  // The alias resolves to VT_I4, the same type in which Color and to_value carry a colour.
  lib.imported.push_back(imported(TKIND_ALIAS, u"OLE_COLOR", GUID_OLE_COLOR, TypeRef{VT_I4, {}}));
  lib.imported.push_back(imported(TKIND_DISPATCH, u"DataObject", IID_DataObject));
  return lib;
}

}  // namespace kelvane
