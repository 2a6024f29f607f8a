// FakeBox: a recording, in-memory stand-in for the rich text box seam, for unit tests of
// the control. It keeps a plain-text document with a clamped selection, stores every
// property it is given, logs every call in `calls`, can be told to fail any call, and
// delivers events to the connected BoxEvents sink on request.
//
// Text and TextRTF are independent strings here: the fake does not parse RTF. Tests that
// need the two to agree use the real box.
//
// Call log entries, one per call, in order:
//   reads          "<Member>.get"           e.g. "TextRTF.get", "SelStart.get", "SelBold.get"
//   writes         "<Member>=<value>"       e.g. "SelStart=3", "SelColor=255", "Text=abc"
//   Font           "Font.get", "Font=set"
//   SelTabs        "SelTabs(<i>).get", "SelTabs(<i>)=<value>"
//   Find           "Find(<text>,<start>,<end>,<options>)" with "-" for an omitted argument
//   others         "GetLineFromChar(<pos>)", "LoadFile(<path>,<type>)",
//                  "SaveFile(<path>,<type or ->)", "SelPrint(<hdc>)", "set_events"
// Variant values print as their number (Booleans as -1/0), their text, "Null" or "Empty".
// Text values are UTF-8. `log_calls = false` stops logging (benchmarks).
//
// Link `scrivora_test_support`. tests/support is added after most test folders, so guard
// a test's CMakeLists on the folder existing rather than on the target. See also
// fake_font.h (a font object) and test_control.h (a Scrivora on a FakeBox).
//
// Failure injection: fail_on(key) makes calls whose key is the part of the entry before
// '=', '(' or the end ("TextRTF.get", "SelColor", "Find", "GetLineFromChar") throw
// ole::ComError(E_FAIL). The call is logged first, then it throws without any effect.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "control/box.h"

namespace scrivora::testing {

// Whether writes of the document raise Change on the connected sink, like the real box.
enum class ChangeOnWrite {
  Never,          // default: only raise_change() delivers Change
  Always,         // every write of Text, TextRTF, SelText or SelRTF
  WhenDifferent,  // only writes that change the stored string (as the real box does)
};

class FakeBox : public Box {
 public:
  FakeBox();
  ~FakeBox() override;

  // ---- State, readable and writable by tests directly (no logging) ----
  std::u16string text;     // the plain document; positions and lines refer to it
  std::u16string rtf;      // what TextRTF returns; set_TextRTF stores its argument here
  std::u16string sel_rtf;  // what SelRTF returns; set_SelRTF stores its argument here
  LONG sel_start = 0;
  LONG sel_length = 0;
  int rtf_reads = 0;
  int rtf_writes = 0;
  std::map<SelFormat, ole::Variant> sel;  // unset entries read as Empty
  std::map<SHORT, ole::Variant> tabs;
  ole::ComPtr<ole::IFontDisp> font;  // a FakeFont (Bold etc. False) unless a test sets one
  ole::HWND hwnd = 0;                // a live window of the ui layer, so the draw lock accepts it
  // Line layout: 0 means lines end only at CR LF; k > 0 also breaks a paragraph every
  // k characters (a position at a multiple of k starts the next laid-out line).
  LONG wrap_width = 0;
  ChangeOnWrite change_on_write = ChangeOnWrite::Never;
  // Line lookups keep an index of `text`. By default they check before each lookup that
  // `text` was not edited directly; set this when `text` changes only through the Box
  // members (benchmarks on large documents) to skip that check.
  bool text_changes_only_through_box = false;

  VARIANT_BOOL auto_verb_menu = 0;
  ole::OLE_COLOR back_color = 0x80000005;
  LONG border_style = 1;
  float bullet_indent = 0;
  VARIANT_BOOL hide_selection = -1;
  VARIANT_BOOL locked = 0;
  LONG max_length = 0;
  LONG mouse_pointer = 0;
  float right_margin = 0;
  float left = 0, top = 0, width = 0, height = 0;
  VARIANT_BOOL enabled = -1;
  std::u16string tool_tip_text;
  std::u16string tag;

  // What Find, LoadFile, SaveFile and SelPrint were called with (also in `calls`).
  struct FindCall {
    std::u16string text;
    std::optional<LONG> start, end, options;
    LONG result = -1;
  };
  std::vector<FindCall> finds;
  struct FileCall {
    std::u16string path;
    std::optional<LONG> file_type;
  };
  std::vector<FileCall> loads, saves;
  std::vector<LONG> prints;  // the hdc of each SelPrint

  std::vector<std::string> calls;
  bool log_calls = true;

  // Makes the calls with this key throw ole::ComError(E_FAIL): the first `after` such calls
  // succeed, then the next `times` fail, then they succeed again.
  static constexpr int Forever = std::numeric_limits<int>::max();
  void fail_on(std::string key, int times = Forever, int after = 0);
  void clear_failures() { failures_.clear(); }

  // The connected sink (null when none) and helpers that deliver events to it.
  BoxEvents* events() const { return sink_; }
  void raise_change();
  void raise_sel_change();
  void raise_key_press(SHORT& key_ascii);
  void raise_validate(VARIANT_BOOL& cancel);

  // The laid-out line of a position, as GetLineFromChar answers it (no logging).
  LONG line_of(LONG position);

  // ---- Box ----
  void set_events(BoxEvents* sink) override;
  std::u16string Text() override;
  void set_Text(std::u16string_view text) override;
  std::u16string TextRTF() override;
  void set_TextRTF(std::u16string_view rtf) override;
  LONG SelStart() override;
  void set_SelStart(LONG pos) override;
  LONG SelLength() override;
  void set_SelLength(LONG len) override;
  std::u16string SelText() override;
  void set_SelText(std::u16string_view text) override;
  std::u16string SelRTF() override;
  void set_SelRTF(std::u16string_view rtf) override;
  ole::Variant Sel(SelFormat which) override;
  void set_Sel(SelFormat which, const ole::Variant& value) override;
  ole::Variant SelTabs(SHORT& element) override;
  void set_SelTabs(SHORT& element, const ole::Variant& value) override;
  VARIANT_BOOL AutoVerbMenu() override;
  void set_AutoVerbMenu(VARIANT_BOOL v) override;
  ole::OLE_COLOR BackColor() override;
  void set_BackColor(ole::OLE_COLOR v) override;
  LONG BorderStyle() override;
  void set_BorderStyle(LONG v) override;
  float BulletIndent() override;
  void set_BulletIndent(float v) override;
  VARIANT_BOOL HideSelection() override;
  void set_HideSelection(VARIANT_BOOL v) override;
  VARIANT_BOOL Locked() override;
  void set_Locked(VARIANT_BOOL v) override;
  LONG MaxLength() override;
  void set_MaxLength(LONG v) override;
  LONG MousePointer() override;
  void set_MousePointer(LONG v) override;
  float RightMargin() override;
  void set_RightMargin(float v) override;
  ole::ComPtr<ole::IFontDisp> Font() override;
  void putref_Font(ole::IFontDisp* font) override;
  ole::HWND hWnd() override;
  LONG Find(std::u16string_view text, std::optional<LONG> start = std::nullopt,
            std::optional<LONG> end = std::nullopt,
            std::optional<LONG> options = std::nullopt) override;
  LONG GetLineFromChar(LONG& position) override;
  void LoadFile(std::u16string_view path, LONG file_type) override;
  void SaveFile(std::u16string_view path, std::optional<LONG> file_type = std::nullopt) override;
  void SelPrint(LONG& hdc, const ole::Variant& start_doc) override;
  float Left() override;
  void set_Left(float v) override;
  float Top() override;
  void set_Top(float v) override;
  float Width() override;
  void set_Width(float v) override;
  float Height() override;
  void set_Height(float v) override;
  VARIANT_BOOL Enabled() override;
  void set_Enabled(VARIANT_BOOL v) override;
  std::u16string ToolTipText() override;
  void set_ToolTipText(std::u16string_view v) override;
  std::u16string Tag() override;
  void set_Tag(std::u16string_view v) override;

 private:
  // Logs the entry and throws when its key is set to fail.
  void call(std::string entry);
  void write_document(std::u16string& target, std::u16string_view value);
  void clamp_selection();

  struct Failure {
    int after;
    int times;
  };
  std::map<std::string, Failure> failures_;
  BoxEvents* sink_ = nullptr;
  ole::HWND own_window_ = 0;
  // Paragraph starts of `text` for line_of, rebuilt when the text differs from the copy.
  std::u16string indexed_text_;
  std::vector<LONG> paragraph_starts_;
  std::vector<LONG> paragraph_lines_;  // first line of each paragraph, then the total
  bool index_valid_ = false;
  LONG indexed_wrap_ = 0;
};

// Text of a Variant as the call log prints it.
std::string describe_variant(const ole::Variant& v);
// The SelFormat's property name ("SelBold", "SelColor" ...).
const char* sel_format_name(SelFormat which);

}  // namespace scrivora::testing
