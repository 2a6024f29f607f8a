// The surface as the control's documents declare it: one row per property, method and
// event, with names, DISPIDs, types, categories and help strings character for character.
#pragma once

#include <string_view>

#include "platform/ole/abi.h"

namespace surface_table {

using namespace ole;

// Holds the expected surface as constant rows that the tests compare with the type information in
// the library file. A Property row stands for two accessors under one DISPID, a Member row for one
// function. Order matters for properties and methods: the slot test walks those rows in turn to
// build the expected vtable, so an inserted or moved row shifts the slots after it. Events are
// looked up by DISPID, so their order carries no such weight. The texts are views of string
// literals and need no owner.
struct Property {
  // Compared with the accessor's name exactly, case included. It also serves as a key: the tests
  // recognise Font and SelTabs by this text and apply their special rules, so a renamed row would
  // be checked as an ordinary property.
  std::u16string_view name;
  // One id serves both accessors, which the tests tell apart by invoke kind. Ids fall by one from
  // row to row, from 0x68030022 to 0x68030000, so a row's index is 0x22 minus the last byte: Text
  // ends in 0x16, and 34 - 22 = 12.
  DISPID id;
  // The type of the get's result, which the put's last parameter must equal. With a named type
  // this is the VARTYPE the model stores beside the name: BackColor has VT_I4 and OLE_COLOR, Font
  // has VT_DISPATCH and IFontDisp.
  VARTYPE vt;
  // Empty for a plain type, which also leaves the row out of the test that follows type
  // references. When set, it must match both the name in the model and the name of the type that
  // ITypeInfo leads to.
  std::u16string_view type_name;
  // Tied to a flag in the file: zero demands the non-browsable flag on the get, and any other
  // value demands its absence. SelBold must carry the flag, BulletIndent must not.
  PROPCAT category;  // 0: non-browsable
  // Must equal the file's documentation string for this id, double blanks and odd wording
  // included, so correcting a text here alone makes the test fail. Long texts are adjacent
  // literals, which the compiler joins without adding a blank, so the blank between words has to
  // stand inside one of the pieces.
  std::u16string_view help;
};

// Parameters as "Name:Type" separated by blanks; every one is by reference.
struct Member {
  // Checked after the row's function has been found by id, so a wrong spelling shows up as a name
  // mismatch and not as a missing function.
  std::u16string_view name;
  // Must be unique within its array, since the lookup stops at the first function with this id and
  // kind. Methods rise by one from 0x60030038 to 0x60030049, which makes 0x12 = 18 rows; events
  // run from 1 to 17.
  DISPID id;
  // Compared as one string with the text that params_text builds, so order counts, a single blank
  // separates entries and none may lead or trail. The type is the type's own name if it has one,
  // otherwise a word for the VARTYPE: Integer is VT_I2 and Long is VT_I4. Find therefore reads
  // LookFor:String Options:eFind. No parameters give an empty text.
  std::u16string_view params;
  // VT_EMPTY marks a function without a result, and the model must hold that same value.
  // GetCursorLine, which returns a number, has VT_I4.
  VARTYPE result;
  // Taken literally like a property's help, so a spelling such as "maches" in FindNext has to stay
  // while the file has it.
  std::u16string_view help;
};

// Row n, counted from 0, owns vtable slots 7 + 2n for the get and 8 + 2n for the put, after
// IDispatch's seven. SelTabs is row 31, so its get is slot 69 and its put slot 70. The 14 rows up
// to ToolTipText are browsable, the 21 from SelAlignment on are not. The total of 35 is written
// out again in the slot test and decides where the methods begin.
inline constexpr Property properties[] = {
    {u"ArrangeWords", 0x68030022, VT_BOOL, u"", PROPCAT_Behavior,
     u"Returns/sets value that determines whether word arrange is switched on or off."},
    {u"AutoVerbMenu", 0x68030021, VT_BOOL, u"", PROPCAT_Misc,
     u"Returns/sets a value that indicates whether the selected object's verbs will be displayed "
     u"in a popup menu when the right mouse button is clicked."},
    {u"BackColor", 0x68030020, VT_I4, u"OLE_COLOR", PROPCAT_Appearance,
     u"Returns/sets the background color of an object."},
    {u"BorderStyle", 0x6803001F, VT_I4, u"eBorderStyle", PROPCAT_Appearance,
     u"Returns/sets the border style of an object."},
    {u"BulletIndent", 0x6803001E, VT_I4, u"", PROPCAT_Text,
     u"Returns/sets the amount of indent used in control when Bullet or is set to True."},
    {u"Enabled", 0x6803001D, VT_BOOL, u"", PROPCAT_Misc,
     u"Returns/sets value that determines whether an object can respond to user-generated events."},
    {u"Font", 0x6803001C, VT_DISPATCH, u"IFontDisp", PROPCAT_Font, u"Returns/sets the Font object"},
    {u"HideSelection", 0x6803001B, VT_BOOL, u"", PROPCAT_Text,
     u"Returns/sets a value that specifies if the selected item remains highlighted when a control "
     u"loses focus."},
    {u"Locked", 0x6803001A, VT_BOOL, u"", PROPCAT_Misc,
     u"Returns/sets a value indicating whether the contents in a control can be edited."},
    {u"MaxLength", 0x68030019, VT_I4, u"", PROPCAT_Text,
     u"Returns/sets a value indicating whether there is a maximum number of characters that "
     u"control can hold and, if so, specifies the maximum number of characters."},
    {u"MousePointer", 0x68030018, VT_I4, u"eMousePointer", PROPCAT_Misc,
     u"Returns/sets a value indicating the type of mouse pointer displayed when the mouse is over "
     u"the control at run time."},
    {u"RightMargin", 0x68030017, VT_I4, u"", PROPCAT_Text,
     u"Sets the right margin used for textwrap, centering, etc."},
    {u"Text", 0x68030016, VT_BSTR, u"", PROPCAT_Text,
     u"Returns/sets the text contained in an object."},
    {u"ToolTipText", 0x68030015, VT_BSTR, u"", PROPCAT_Misc,
     u"Returns/sets the text displayed when the mouse is paused over the control."},
    {u"SelAlignment", 0x68030014, VT_VARIANT, u"", 0,
     u"Returns/sets a value that controls the alignment of the paragraphs in a control."},
    {u"SelBold", 0x68030013, VT_VARIANT, u"", 0,
     u"Returns/set the bold format of the currently selected text."},
    {u"SelBullet", 0x68030012, VT_VARIANT, u"", 0,
     u"Returns/sets a value that determines if a paragraph in the control containing the current "
     u"selection or insertion point has the bullet style."},
    {u"SelCharOffset", 0x68030011, VT_VARIANT, u"", 0,
     u"Returns/sets a value that determines whether text in the control appears on the baseline "
     u"(normal), as a superscript above the baseline, or as a subscript below the baseline."},
    {u"SelColor", 0x68030010, VT_VARIANT, u"", 0,
     u"Returns/sets a value that determines the color of text in the control."},
    {u"SelFontName", 0x6803000F, VT_VARIANT, u"", 0,
     u"Returns/sets the font used to display the currently selected text or the character(s) "
     u"immediately following the insertion point in the control."},
    {u"SelFontSize", 0x6803000E, VT_VARIANT, u"", 0,
     u"Returns/sets a value that specifies the size of the font used to display text in a "
     u"control."},
    {u"SelHangingIndent", 0x6803000D, VT_VARIANT, u"", 0,
     u"Returns/sets the distance between the left edge of the first line of text in the selected "
     u"paragraph(s) (as specified by the SelIndent property) and the left edge of subsequent lines "
     u"of text in the same paragraph(s)."},
    {u"SelIndent", 0x6803000C, VT_VARIANT, u"", 0,
     u"Returns/sets the distance between the left edge of the control and the left edge of the "
     u"text that is selected or added at the current insertion point."},
    {u"SelItalic", 0x6803000B, VT_VARIANT, u"", 0,
     u"Returns/set the italic format of the currently selected text."},
    {u"SelLength", 0x6803000A, VT_I4, u"", 0, u"Returns/sets the number of characters selected."},
    {u"SelProtected", 0x68030009, VT_VARIANT, u"", 0,
     u"Returns/sets a value that determines if the selected text is protected against editing."},
    {u"SelRightIndent", 0x68030008, VT_VARIANT, u"", 0,
     u"Returns/sets the distance between the right edge of the control and the right edge of the "
     u"text that is selected or added at the current insertion point."},
    {u"SelRTF", 0x68030007, VT_BSTR, u"", 0,
     u"Returns/sets the text (in .RTF format) in the current selection of a control."},
    {u"SelStart", 0x68030006, VT_I4, u"", 0,
     u"Returns/sets the starting point of text selected; indicates the position of the insertion "
     u"point if no text is selected."},
    {u"SelStrikeThru", 0x68030005, VT_VARIANT, u"", 0,
     u"Returns/set the strikethru format of the currently selected text."},
    {u"SelTabCount", 0x68030004, VT_VARIANT, u"", 0,
     u"Returns/sets the number of tabs in a control.  Used in conjunction with the SelTab "
     u"Property."},
    {u"SelTabs", 0x68030003, VT_VARIANT, u"", 0,
     u"Returns/sets the absolute tab positions of text in a control.  Used in conjunction with the "
     u"SelTabCount Property."},
    {u"SelText", 0x68030002, VT_BSTR, u"", 0,
     u"Returns/sets the string containing the currently selected text; consists of a zero-length "
     u"string if no characters are selected."},
    {u"SelUnderline", 0x68030001, VT_VARIANT, u"", 0,
     u"Returns/set the underline format of the currently selected text."},
    {u"TextRTF", 0x68030000, VT_BSTR, u"", 0,
     u"Returns/sets the text of a control, including all .RTF code."},
};

// Row n takes slot 7 + 70 + n, behind the property accessors, so SetCursorPosition, row 16, is
// slot 93. Adding a row at the end leaves the other slots alone; adding one in the middle moves
// those after it, and callers bound to slot numbers would reach the wrong method.
inline constexpr Member methods[] = {
    {u"Clear", 0x60030038, u"", VT_EMPTY,
     u"Clears all data (text and tags) from control to allow start new work session."},
    {u"ShowAboutBox", 0x60030039, u"", VT_EMPTY, u""},
    {u"ShowOpenFile", 0x6003003A, u"Filter:String FileType:eFileType", VT_EMPTY,
     u"Shows Common Dialog and opens file selected with it. Also stores file name in memory for "
     u"future use."},
    {u"ShowSaveFile", 0x6003003B, u"Filter:String FileType:eFileType AllowOverwrite:Boolean",
     VT_EMPTY,
     u"Shows Common Dialog and saves control's contents in file selected with it. Also stores file "
     u"name in memory for future use."},
    {u"ShowSetFont", 0x6003003C, u"", VT_EMPTY,
     u"Shows window in which you can select font to use in control."},
    {u"Find", 0x6003003D, u"LookFor:String Options:eFind", VT_EMPTY,
     u"Searches the text in a control for a given string."},
    {u"FindNext", 0x6003003E, u"", VT_EMPTY,
     u"Searches the text in a control for a next string that maches selected text in control."},
    {u"GetCursorColumn", 0x6003003F, u"", VT_I4, u"Returns current cursor column number."},
    {u"GetCursorLine", 0x60030040, u"", VT_I4, u"Returns current cursor line number."},
    {u"GetCursorPosition", 0x60030041, u"", VT_I4, u"Returns current cursor position."},
    {u"GetLineFromChar", 0x60030042, u"CHAR:Long", VT_I4,
     u"Returns the number of the line containing a specified character position in a control."},
    {u"LoadFile", 0x60030043, u"FileName:String FileType:eFileType", VT_EMPTY,
     u"Loads an .RTF file or text file into a control."},
    {u"PrintSelection", 0x60030044, u"HDC:Long StartDoc:Variant", VT_EMPTY,
     u"Sends formatted text in a control to a device for printing."},
    {u"ReplaceAll", 0x60030045, u"LookFor:String ReplaceWith:String Options:eReplace", VT_EMPTY,
     u"Finds and replaces all substrings in control with given string."},
    {u"SaveFile", 0x60030046, u"FileName:String FileType:eFileType", VT_EMPTY,
     u"Saves the contents of a control to a file."},
    {u"SetCursorLocation", 0x60030047, u"Column:Long Line:Long", VT_EMPTY,
     u"Sets specified cursor line and column position."},
    {u"SetCursorPosition", 0x60030048, u"POSITION:Long", VT_EMPTY,
     u"Sets indicated cursor position."},
    {u"AddArrangableWord", 0x60030049,
     u"Word:String Bold:Boolean Color:Long Italic:Boolean StrikeThru:Boolean Underlined:Boolean",
     VT_EMPTY,
     u"Adds word with specified arrange parameters to list. To allow the control to arrange words "
     u"set property ArrangeWords to True."},
};

// No row has a result: a sink answers through the by-reference arguments, as when it sets KeyAscii
// to 0. Sinks receive the id through Invoke and not a slot, so the id and the arguments' order and
// types are what a host depends on.
inline constexpr Member events[] = {
    {u"Change", 1, u"", VT_EMPTY, u"Indicates that the contents of a control have changed."},
    {u"Click", 2, u"", VT_EMPTY,
     u"Occurs when the user presses and then releases a mouse button over an object."},
    {u"DblClick", 3, u"", VT_EMPTY,
     u"Occurs when the user presses and releases a mouse button and then presses and releases it "
     u"again over an object."},
    {u"KeyDown", 4, u"KeyCode:Integer Shift:Integer", VT_EMPTY,
     u"Occurs when the user presses a key while an object has the focus."},
    {u"KeyPress", 5, u"KeyAscii:Integer", VT_EMPTY,
     u"Occurs when the user presses and releases an ANSI key."},
    {u"KeyUp", 6, u"KeyCode:Integer Shift:Integer", VT_EMPTY,
     u"Occurs when the user releases a key while an object has the focus."},
    {u"MouseDown", 7, u"Button:Integer Shift:Integer X:Single Y:Single", VT_EMPTY,
     u"Occurs when the user presses a mouse button."},
    {u"MouseMove", 8, u"Button:Integer Shift:Integer X:Single Y:Single", VT_EMPTY,
     u"Occurs when the user moves the mouse."},
    {u"MouseUp", 9, u"Button:Integer Shift:Integer X:Single Y:Single", VT_EMPTY,
     u"Occurs when the user presses and releases a mouse button."},
    {u"OLECompleteDrag", 10, u"Effect:Long", VT_EMPTY, u"OLECompleteDrag event."},
    {u"OLEDragDrop", 11,
     u"Data:DataObject Effect:Long Button:Integer Shift:Integer X:Single Y:Single", VT_EMPTY,
     u"OLEDragDrop event."},
    {u"OLEDragOver", 12,
     u"Data:DataObject Effect:Long Button:Integer Shift:Integer X:Single Y:Single State:Integer",
     VT_EMPTY, u"OLEDragOver event."},
    {u"OLEGiveFeedback", 13, u"Effect:Long DefaultCursors:Boolean", VT_EMPTY,
     u"OLEGiveFeedback event."},
    {u"OLESetData", 14, u"Data:DataObject DataFormat:Integer", VT_EMPTY, u"OLESetData event."},
    {u"OLEStartDrag", 15, u"Data:DataObject AllowedEffects:Long", VT_EMPTY, u"OLEStartDrag event."},
    {u"SelChange", 16, u"", VT_EMPTY,
     u"Occurs when the current selection of text in the control has changed or the insertion point "
     u"has moved."},
    {u"Validate", 17, u"Cancel:Boolean", VT_EMPTY,
     u"Occurs when a control loses focus to a control that causes validation."},
};

}  // namespace surface_table
