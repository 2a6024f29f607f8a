// Scrivora: one placed instance of the control. A thin shell around the rich text box
// `MSRTB`, which holds the document, the selection and all formatting; the object itself
// keeps only the word table with its colour and its on/off switch.
//
// Members are defined in the folder of their subsystem: control/ (lifecycle, property
// surface, persistence, event relay), arrange/ (word table and arrangement pass),
// caret/ (caret, find and replace), documents/ (files and file dialogs), dialogs/
// (font dialog and about box). Every public method runs under the resume-next rule
// (control/resume_next.h) and never throws; property reads and writes, the layout,
// the event relay and persistence let ole::ComError reach their caller.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "control/box.h"
#include "control/site.h"
#include "documents/common_dialog.h"
#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/variant.h"

namespace scrivora {

using ole::OLE_COLOR;

inline constexpr int MaxArrangeableWords = 1024;
inline constexpr float DesignedWidth = 4815;  // twips
inline constexpr float DesignedHeight = 3645;

// The switches of the arrangement pass on the control's second interface, _ScrivoraArrange.
enum class ArrangeSwitch { WholeWords, WordOnly, KeepCase };
inline constexpr ArrangeSwitch ArrangeSwitches[] = {
    ArrangeSwitch::WholeWords, ArrangeSwitch::WordOnly, ArrangeSwitch::KeepCase};
// The property's declared name ("ArrangeWholeWords", ...), also its key in the property bag.
std::u16string_view arrange_switch_name(ArrangeSwitch which);

class Scrivora final : private BoxEvents {
 public:
  // The children are created with the object and kept for its whole life.
  Scrivora(std::unique_ptr<Box> box, std::unique_ptr<CommonDialog> dialog, ControlSite& site);
  ~Scrivora();
  Scrivora(const Scrivora&) = delete;
  Scrivora& operator=(const Scrivora&) = delete;

  // ---- Container events ----
  void Initialize();
  void Resize();
  void ReadProperties(ole::IPropertyBag& bag);
  void WriteProperties(ole::IPropertyBag& bag);

  // ---- Properties, in declaration order (get, then let or set) ----
  VARIANT_BOOL ArrangeWords() const;
  void let_ArrangeWords(VARIANT_BOOL value);
  VARIANT_BOOL AutoVerbMenu();
  void let_AutoVerbMenu(VARIANT_BOOL value);
  OLE_COLOR BackColor();
  void let_BackColor(OLE_COLOR value);
  LONG BorderStyle();
  void let_BorderStyle(LONG value);
  LONG BulletIndent();
  void let_BulletIndent(LONG value);
  VARIANT_BOOL Enabled();
  void let_Enabled(VARIANT_BOOL value);
  ole::ComPtr<ole::IFontDisp> Font();
  void set_Font(ole::IFontDisp* font);
  VARIANT_BOOL HideSelection();
  void let_HideSelection(VARIANT_BOOL value);
  VARIANT_BOOL Locked();
  void let_Locked(VARIANT_BOOL value);
  LONG MaxLength();
  void let_MaxLength(LONG value);
  LONG MousePointer();
  void let_MousePointer(LONG value);
  LONG RightMargin();
  void let_RightMargin(LONG value);
  std::u16string Text();
  void let_Text(std::u16string_view value);
  std::u16string ToolTipText();
  void let_ToolTipText(std::u16string_view value);
  ole::Variant SelFormatValue(SelFormat which);  // SelAlignment ... SelUnderline
  void let_SelFormatValue(SelFormat which, const ole::Variant& value);
  LONG SelLength();
  void let_SelLength(LONG value);
  std::u16string SelRTF();
  void let_SelRTF(std::u16string_view value);
  LONG SelStart();
  void let_SelStart(LONG value);
  ole::Variant SelTabs(SHORT& Element);
  void let_SelTabs(SHORT& Element, const ole::Variant& value);
  std::u16string SelText();
  void let_SelText(std::u16string_view value);
  std::u16string TextRTF();
  void let_TextRTF(std::u16string_view value);

  // ---- _ScrivoraArrange: the pass's switches, False on a new object ----
  VARIANT_BOOL ArrangeSwitchValue(ArrangeSwitch which) const;
  // Any non-zero value is stored as True (-1). Notifies; neither runs the pass nor
  // touches the document.
  void let_ArrangeSwitchValue(ArrangeSwitch which, VARIANT_BOOL value);

  // ---- Methods, in declaration order; every parameter by reference ----
  void Clear();
  void ShowAboutBox();
  void ShowOpenFile(std::u16string& Filter, LONG& FileType);
  void ShowSaveFile(std::u16string& Filter, LONG& FileType, VARIANT_BOOL& AllowOverwrite);
  void ShowSetFont();
  void Find(std::u16string& LookFor, LONG& Options);
  void FindNext();
  LONG GetCursorColumn();
  LONG GetCursorLine();
  LONG GetCursorPosition();
  LONG GetLineFromChar(LONG& CHAR);
  void LoadFile(std::u16string& FileName, LONG& FileType);
  void PrintSelection(LONG& HDC, ole::Variant& StartDoc);
  void ReplaceAll(std::u16string& LookFor, std::u16string& ReplaceWith, LONG& Options);
  void SaveFile(std::u16string& FileName, LONG& FileType);
  void SetCursorLocation(LONG& Column, LONG& Line);
  void SetCursorPosition(LONG& POSITION);
  void AddArrangableWord(std::u16string& Word, VARIANT_BOOL& Bold, LONG& Color,
                         VARIANT_BOOL& Italic, VARIANT_BOOL& StrikeThru, VARIANT_BOOL& Underlined);

  // The children, for the hosting layer (view, tests).
  Box& box() { return *MSRTB; }
  CommonDialog& dialog() { return *CD; }

 private:
  // BoxEvents: the relay (control/event_relay.cpp).
  void Change() override;
  void SelChange() override;
  void Click() override;
  void DblClick() override;
  void KeyDown(SHORT& KeyCode, SHORT& Shift) override;
  void KeyPress(SHORT& KeyAscii) override;
  void KeyUp(SHORT& KeyCode, SHORT& Shift) override;
  void MouseDown(SHORT& Button, SHORT& Shift, float& X, float& Y) override;
  void MouseMove(SHORT& Button, SHORT& Shift, float& X, float& Y) override;
  void MouseUp(SHORT& Button, SHORT& Shift, float& X, float& Y) override;
  void OLECompleteDrag(LONG& Effect) override;
  void OLEDragDrop(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift, float& X,
                   float& Y) override;
  void OLEDragOver(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift, float& X,
                   float& Y, SHORT& State) override;
  void OLEGiveFeedback(LONG& Effect, VARIANT_BOOL& DefaultCursors) override;
  void OLESetData(ole::IDispatch*& Data, SHORT& DataFormat) override;
  void OLEStartDrag(ole::IDispatch*& Data, LONG& AllowedEffects) override;
  void Validate(VARIANT_BOOL& Cancel) override;

  void layout();
  void notify(std::u16string_view property) { site_.PropertyChanged(property); }
  // The arrangement pass (arrange/), run by the relay after Change.
  void arrange_pass();
  // The plain-text file save shared by SaveFile and ShowSaveFile (documents/).
  void save_plain_text(std::u16string_view path);

  // ---- Fields, in this order; a new object starts with 0, False and empty strings ----
  LONG ArrangeColor = 0;
  std::array<std::u16string, MaxArrangeableWords + 1> WordText{};    // entries 1..1024
  std::array<std::u16string, MaxArrangeableWords + 1> WordFormat{};  // entries 1..1024
  VARIANT_BOOL ArrangeWordsFlag = 0;
  LONG WordCount = 0;
  std::array<VARIANT_BOOL, std::size(ArrangeSwitches)> ArrangeSwitchFlags{};

  std::unique_ptr<Box> MSRTB;
  std::unique_ptr<CommonDialog> CD;
  ControlSite& site_;
  // A pass is running. The relay's Change handler returns at once while it is set: the
  // pass's own writes neither start another pass nor reach the container as Change.
  bool arranging_ = false;
  // Counts every event the relay raises to the container, so a pass can tell that host
  // code ran (and may have changed the document) between two of its box calls.
  unsigned long events_relayed_ = 0;
  // What the arrangement pass keeps between its runs (arrange/incremental_pass.h).
  std::shared_ptr<struct ArrangeMemory> arrange_memory_;
};

}  // namespace scrivora
