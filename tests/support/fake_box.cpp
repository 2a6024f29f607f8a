// FakeBox: the recording stand-in for the rich text box (see fake_box.h).
#include "tests/support/fake_box.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ui/ui.h"
#include "platform/unicode/unicode.h"
#include "tests/support/fake_font.h"

namespace scrivora::testing {
namespace {

// The box holds UTF-16 while the log and the failure keys are UTF-8, so text passes through here
// before it is logged.
std::string u8(std::u16string_view s) {
  return ole::to_utf8(s);
}

// %g drops trailing zeros, so 12.0 is logged as "12" and 8.25 as "8.25"; expected entries must be
// written that way.
std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string opt(const std::optional<LONG>& v) {
  return v ? std::to_string(*v) : "-";
}

// "SelStart=3" gives "SelStart" and "TextRTF.get" stays whole. Because the cut is at the first '='
// or '(', "SelTabs(2).get" and "SelTabs(2)=5" share the key "SelTabs", so a failure set on it hits
// reads and writes alike.
std::string key_of(const std::string& entry) {
  auto cut = entry.find_first_of("=(");
  return cut == std::string::npos ? entry : entry.substr(0, cut);
}

// Works on one UTF-16 unit, which lets Find compare text and pattern position by position without
// their lengths changing.
char16_t fold(char16_t c) {
  return static_cast<char16_t>(unicode::fold_case(c));
}

bool word_char(char16_t c) {
  return unicode::is_letter_or_digit(c) || c == u'_';
}

// A written value as the call log prints it.
template <class T>
std::string show(const T& v) {
  // Floating types are tested first because std::to_string would print them with six decimals.
  // What is neither floating nor integral must convert to a UTF-16 view.
  if constexpr (std::is_floating_point_v<T>)
    return num(v);
  else if constexpr (std::is_integral_v<T>)
    return std::to_string(v);
  else
    return u8(v);
}

}  // namespace

// The enumerator's value is the index into SelPropertyNames, so the two must keep the same order.
// A value past the end gives "Sel?" instead of reading outside the table.
std::string sel_format_name(SelFormat which) {
  const auto index = static_cast<std::size_t>(which);
  return index < std::size(richtext::SelPropertyNames) ? u8(richtext::SelPropertyNames[index])
                                                       : "Sel?";
}

std::string describe_variant(const ole::Variant& v) {
  const ole::VARIANT& r = v.raw();
  switch (r.vt) {
    case ole::VT_EMPTY:
      return "Empty";
    case ole::VT_NULL:
      return "Null";
    case ole::VT_I2:
      return std::to_string(r.iVal);
    case ole::VT_I4:
      return std::to_string(r.lVal);
    case ole::VT_BOOL:
      return std::to_string(r.boolVal);
    case ole::VT_R4:
      return num(r.fltVal);
    case ole::VT_R8:
      return num(r.dblVal);
    case ole::VT_CY:
      // A currency is an integer scaled by 10000: a stored 125000 prints as "12.5".
      return num(static_cast<double>(r.cyVal.int64) / 10000);
    case ole::VT_BSTR:
      return u8(ole::bstr_view(r.bstrVal));
    case ole::VT_UI1:
      return std::to_string(r.bVal);
    default:
      return "vt" + std::to_string(r.vt);
  }
}

// hwnd is a public copy that a test may overwrite; own_window_ keeps the allocated handle, so the
// destructor releases the right window whatever hwnd holds by then.
FakeBox::FakeBox() : font(make_fake_font()), own_window_(ui::allocate_window()) {
  hwnd = own_window_;
}
FakeBox::~FakeBox() {
  ui::release_window(own_window_);
}

// A second call with the same key replaces the first, including whatever counts it had left.
void FakeBox::fail_on(std::string key, int times, int after) {
  failures_[std::move(key)] = Failure{after, times};
}

void FakeBox::call(std::string entry) {
  // The lookup has to come before the entry is moved into the log, since the key is cut from it.
  auto it = failures_.empty() ? failures_.end() : failures_.find(key_of(entry));
  if (log_calls) calls.push_back(std::move(entry));
  if (it == failures_.end()) return;
  Failure& f = it->second;
  // With times 1 and after 2, the first two calls count `after` down to 0, the third throws, and
  // the fourth finds times at 0 and succeeds.
  if (f.after > 0) {
    --f.after;
    return;
  }
  if (f.times <= 0) return;
  if (f.times != Forever) --f.times;
  throw ole::ComError(ole::E_FAIL, u"injected failure");
}

void FakeBox::raise_change() {
  if (sink_) sink_->Change();
}
void FakeBox::raise_sel_change() {
  if (sink_) sink_->SelChange();
}
// The sink gets the caller's variable by reference, so a key it changes or zeroes is seen by the
// test. Without a sink the key stays as it was.
void FakeBox::raise_key_press(SHORT& key_ascii) {
  if (sink_) sink_->KeyPress(key_ascii);
}
void FakeBox::raise_validate(VARIANT_BOOL& cancel) {
  if (sink_) sink_->Validate(cancel);
}

// The start is clamped first because the room left for the length depends on it: in a text of 3,
// start 5 and length 2 become 3 and 0. Tests may edit `text` and the selection directly, so
// members that use the selection call this again.
void FakeBox::clamp_selection() {
  const LONG len = static_cast<LONG>(text.size());
  sel_start = std::clamp<LONG>(sel_start, 0, len);
  sel_length = std::clamp<LONG>(sel_length, 0, len - sel_start);
}

void FakeBox::write_document(std::u16string& target, std::u16string_view value) {
  // The sizes are compared first, so memcmp runs only on buffers of equal length.
  const bool differs = target.size() != value.size() ||
                       std::memcmp(target.data(), value.data(), value.size() * 2) != 0;
  if (differs) target.assign(value);
  // Only a write to `text` makes the line index stale; the RTF strings do not feed it.
  index_valid_ = index_valid_ && &target != &text;
  clamp_selection();
  // Change is raised last, so a handler that reads the box back finds the new string and a
  // selection within bounds.
  if (change_on_write == ChangeOnWrite::Always ||
      (change_on_write == ChangeOnWrite::WhenDifferent && differs))
    raise_change();
}

// Rebuilds the index only when a write dropped it, the wrap width changed, or `text` no longer
// equals the indexed copy; otherwise a lookup is a binary search. With
// text_changes_only_through_box set, the comparison and the copy are both skipped, so a direct
// edit of `text` would then leave old line numbers.
LONG FakeBox::line_of(LONG position) {
  if (!index_valid_ || indexed_wrap_ != wrap_width ||
      (!text_changes_only_through_box && indexed_text_ != text)) {
    indexed_wrap_ = wrap_width;
    paragraph_starts_.assign(1, 0);
    // For "one\r\ntwo" the starts are 0 and 5.
    for (std::size_t i = text.find(u"\r\n"); i != std::u16string::npos;
         i = text.find(u"\r\n", i + 2))
      paragraph_starts_.push_back(static_cast<LONG>(i + 2));
    if (!text_changes_only_through_box) indexed_text_ = text;
    index_valid_ = true;
    paragraph_lines_.clear();
    LONG total = 0;
    for (std::size_t j = 0; j < paragraph_starts_.size(); ++j) {
      paragraph_lines_.push_back(total);
      const LONG end = j + 1 < paragraph_starts_.size() ? paragraph_starts_[j + 1] - 2
                                                        : static_cast<LONG>(text.size());
      const LONG chars = end - paragraph_starts_[j];
      // Rounds up, with at least one line for an empty paragraph: at wrap width 4, 10 characters
      // take (10 + 3) / 4 = 3 lines.
      total += wrap_width > 0 ? std::max<LONG>(1, (chars + wrap_width - 1) / wrap_width) : 1;
    }
    // The closing total lets the last paragraph's line count be read as entry j + 1 minus entry j.
    paragraph_lines_.push_back(total);
  }
  const LONG p = std::clamp<LONG>(position, 0, static_cast<LONG>(text.size()));
  // Finds the first start beyond p and steps back one. The list begins with 0 and p is never
  // negative, so j is always valid.
  const std::size_t j = std::upper_bound(paragraph_starts_.begin(), paragraph_starts_.end(), p) -
                        paragraph_starts_.begin() - 1;
  const LONG first = paragraph_lines_[j];
  const LONG lines = paragraph_lines_[j + 1] - first;
  const LONG within = wrap_width > 0 ? (p - paragraph_starts_[j]) / wrap_width : 0;
  // The end of a paragraph that exactly fills its lines stays on the last one: 8 characters at
  // width 4 make 2 lines, and position 8 gives 8 / 4 = 2, capped to 1.
  return first + std::min(within, lines - 1);
}

void FakeBox::set_events(BoxEvents* sink) {
  call("set_events");
  sink_ = sink;
}

std::u16string FakeBox::Text() {
  call("Text.get");
  return text;
}
void FakeBox::set_Text(std::u16string_view v) {
  // With logging off only the key is passed, which saves converting a large text while
  // fail_on("Text") still works.
  call(log_calls ? "Text=" + u8(v) : std::string("Text"));
  write_document(text, v);
}
std::u16string FakeBox::TextRTF() {
  call("TextRTF.get");
  ++rtf_reads;
  return rtf;
}
void FakeBox::set_TextRTF(std::u16string_view v) {
  call(log_calls ? "TextRTF=" + u8(v) : std::string("TextRTF"));
  ++rtf_writes;
  write_document(rtf, v);
}
LONG FakeBox::SelStart() {
  call("SelStart.get");
  clamp_selection();
  return sel_start;
}
// Moving the start empties the selection, so a caller that wants a range must set the length
// afterwards.
void FakeBox::set_SelStart(LONG pos) {
  call("SelStart=" + std::to_string(pos));
  sel_start = pos;
  sel_length = 0;
  clamp_selection();
}
LONG FakeBox::SelLength() {
  call("SelLength.get");
  clamp_selection();
  return sel_length;
}
void FakeBox::set_SelLength(LONG len) {
  call("SelLength=" + std::to_string(len));
  sel_length = len;
  clamp_selection();
}
std::u16string FakeBox::SelText() {
  call("SelText.get");
  clamp_selection();
  return text.substr(sel_start, sel_length);
}
void FakeBox::set_SelText(std::u16string_view v) {
  call(log_calls ? "SelText=" + u8(v) : std::string("SelText"));
  clamp_selection();
  std::u16string next = text;
  next.replace(sel_start, sel_length, v);
  // The caret is worked out before the write, because write_document clamps the selection and may
  // run a Change handler that moves it.
  const LONG caret = sel_start + static_cast<LONG>(v.size());
  write_document(text, next);
  sel_start = caret;
  sel_length = 0;
}
std::u16string FakeBox::SelRTF() {
  call("SelRTF.get");
  return sel_rtf;
}
void FakeBox::set_SelRTF(std::u16string_view v) {
  call(log_calls ? "SelRTF=" + u8(v) : std::string("SelRTF"));
  write_document(sel_rtf, v);
}

ole::Variant FakeBox::Sel(SelFormat which) {
  call(sel_format_name(which) + ".get");
  auto it = sel.find(which);
  return it == sel.end() ? ole::Variant() : it->second;
}
void FakeBox::set_Sel(SelFormat which, const ole::Variant& value) {
  call(sel_format_name(which) + "=" + describe_variant(value));
  sel[which] = value;
}
ole::Variant FakeBox::SelTabs(SHORT& element) {
  call("SelTabs(" + std::to_string(element) + ").get");
  auto it = tabs.find(element);
  return it == tabs.end() ? ole::Variant() : it->second;
}
void FakeBox::set_SelTabs(SHORT& element, const ole::Variant& value) {
  call("SelTabs(" + std::to_string(element) + ")=" + describe_variant(value));
  tabs[element] = value;
}

// Each settings row expands to a getter and a setter around its stored field. The setter logs
// before it assigns, so an injected failure leaves the old value in place.
#define SCRIVORA_FAKE_SETTING(kind, Name, part, field, initial) \
  SCRIVORA_BOX_GET(kind) FakeBox::Name() {                      \
    call(#Name ".get");                                         \
    return field;                                               \
  }                                                             \
  void FakeBox::set_##Name(SCRIVORA_BOX_SET(kind) v) {          \
    call(#Name "=" + show(v));                                  \
    field = v;                                                  \
  }
SCRIVORA_BOX_SETTINGS(SCRIVORA_FAKE_SETTING)
#undef SCRIVORA_FAKE_SETTING

ole::ComPtr<ole::IFontDisp> FakeBox::Font() {
  call("Font.get");
  return font;
}
void FakeBox::putref_Font(ole::IFontDisp* f) {
  call("Font=set");
  font = ole::ComPtr<ole::IFontDisp>(f);
}
ole::HWND FakeBox::hWnd() {
  call("hWnd.get");
  return hwnd;
}

// Returns the first match that lies wholly between start and end, or -1. An omitted, negative or
// too large end means the end of the text. In "one two", looking for "two" with end 6 fails
// because the match would run to 7. An empty pattern is never found.
LONG FakeBox::Find(std::u16string_view what, std::optional<LONG> start, std::optional<LONG> end,
                   std::optional<LONG> options) {
  call("Find(" + u8(what) + "," + opt(start) + "," + opt(end) + "," + opt(options) + ")");
  const LONG len = static_cast<LONG>(text.size());
  const LONG from = std::clamp<LONG>(start.value_or(0), 0, len);
  LONG to = end.value_or(-1);
  if (to < 0 || to > len) to = len;
  const LONG flags = options.value_or(0);
  const bool match_case = flags & 4, whole_word = flags & 2, no_highlight = flags & 8;
  const LONG n = static_cast<LONG>(what.size());
  LONG found = -1;
  for (LONG p = from; n > 0 && p + n <= to && found < 0; ++p) {
    bool same = true;
    for (LONG i = 0; i < n && same; ++i)
      same = match_case ? text[p + i] == what[i] : fold(text[p + i]) == fold(what[i]);
    if (same && whole_word)
      same = (p == 0 || !word_char(text[p - 1])) && (p + n == len || !word_char(text[p + n]));
    if (same) found = p;
  }
  // The fields are set directly, so a hit adds no SelStart or SelLength entry to the log. A miss
  // leaves the selection alone.
  if (found >= 0 && !no_highlight) {
    sel_start = found;
    sel_length = n;
  }
  finds.push_back(FindCall{std::u16string(what), start, end, options, found});
  return found;
}

LONG FakeBox::GetLineFromChar(LONG& position) {
  call("GetLineFromChar(" + std::to_string(position) + ")");
  return line_of(position);
}

// Only records the request: no file is read, and the text and RTF stay as they are.
void FakeBox::LoadFile(std::u16string_view path, LONG file_type) {
  call("LoadFile(" + u8(path) + "," + std::to_string(file_type) + ")");
  loads.push_back(FileCall{std::u16string(path), file_type});
}
void FakeBox::SaveFile(std::u16string_view path, std::optional<LONG> file_type) {
  call("SaveFile(" + u8(path) + "," + opt(file_type) + ")");
  saves.push_back(FileCall{std::u16string(path), file_type});
}
void FakeBox::SelPrint(LONG& hdc, const ole::Variant&) {
  call("SelPrint(" + std::to_string(hdc) + ")");
  prints.push_back(hdc);
}

}  // namespace scrivora::testing
