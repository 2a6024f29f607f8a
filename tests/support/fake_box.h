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

#define SCRIVORA_FAKE_SETTING_FIELD(kind, Name, part, field, initial) \
  SCRIVORA_BOX_GET(kind) field = initial;
#define SCRIVORA_FAKE_PROPERTY(kind, Name, part, ...) \
  SCRIVORA_BOX_GET(kind) Name() override;             \
  void set_##Name(SCRIVORA_BOX_SET(kind) v) override;
#define SCRIVORA_FAKE_METHOD(result, Name, params, args, part) result Name params override;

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

  // The settings' stored values, one per settings row of the box, named as the row names
  // them (auto_verb_menu, back_color, ..., tag) and starting as a new box does.
  SCRIVORA_BOX_SETTINGS(SCRIVORA_FAKE_SETTING_FIELD)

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
  SCRIVORA_BOX_PROPERTIES(SCRIVORA_FAKE_PROPERTY)
  SCRIVORA_BOX_METHODS(SCRIVORA_FAKE_METHOD)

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
#undef SCRIVORA_FAKE_SETTING_FIELD
#undef SCRIVORA_FAKE_PROPERTY
#undef SCRIVORA_FAKE_METHOD

// Text of a Variant as the call log prints it.
std::string describe_variant(const ole::Variant& v);
// The SelFormat's property name ("SelBold", "SelColor" ...).
std::string sel_format_name(SelFormat which);

}  // namespace scrivora::testing
