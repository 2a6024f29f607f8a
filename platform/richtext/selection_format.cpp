// The selection's formatting as Variants: Null where the selection mixes values;
// with nothing selected, the formatting of the text typed next.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ole/com_error.h"
#include "platform/richtext/rich_text_box.h"

namespace richtext {

namespace {

// Reads and writes the selection's formatting through two tables, one for characters and one for
// paragraphs, whose rows pair a getter with a setter that checks its value. Sel compares a
// getter's Variants across the selected runs or paragraphs and gives up with Null at the first
// difference. set_Sel tries the value on a scratch format first, then hands the setter to
// apply_char or apply_para, which announce the edit before the document changes. SelTabs and
// set_SelTabs stand outside the tables because they also take an index. Refused values end in the
// error raised here.
[[noreturn]] void invalid_value() {
  throw ole::ComError(ole::CTL_E_INVALIDPROPERTYVALUE, u"Invalid property value");
}

// A value of the Variant's wanted type, or error 380 when it has none.
template <class F>
auto convert(const ole::Variant& v, F&& f) {
  // Null is also what Sel returns for a mixed selection, so writing such a reading straight back
  // raises the error.
  if (v.is_null() || v.is_empty()) invalid_value();
  try {
    return f(v);
  } catch (const ole::ComError&) {
    // Conversion failures of whatever kind become the one property error. As invalid_value never
    // returns, this path needs no result.
    invalid_value();
  }
}

bool to_flag(const ole::Variant& v) {
  return convert(v, [](const ole::Variant& x) { return x.to_bool() != 0; });
}
LONG to_long(const ole::Variant& v, LONG lo, LONG hi) {
  LONG n = convert(v, [](const ole::Variant& x) { return x.to_i4(); });
  if (n < lo || n > hi) invalid_value();
  return n;
}

// 22 inches, at 1440 twips to the inch.
constexpr LONG MaxTwips = 31680;

// How each character property reads from a format, and how a Variant writes it.
struct CharRow {
  SelProperty which;
  ole::Variant (*get)(const CharFormat&, const BaseFont&);
  // Setters convert and check before they assign, so one that throws leaves the format as it was.
  // Only the Color row writes last_color.
  void (*set)(CharFormat&, const ole::Variant&, std::optional<Rgb>& last_color);
};

ole::Variant flag(bool b) {
  return ole::Variant::from_bool(b);
}

const std::array<CharRow, 9> kCharRows{{
    {SelProperty::Bold, [](const CharFormat& f, const BaseFont&) { return flag(f.bold); },
     [](CharFormat& f, const ole::Variant& v, std::optional<Rgb>&) { f.bold = to_flag(v); }},
    {SelProperty::Italic, [](const CharFormat& f, const BaseFont&) { return flag(f.italic); },
     [](CharFormat& f, const ole::Variant& v, std::optional<Rgb>&) { f.italic = to_flag(v); }},
    {SelProperty::Underline, [](const CharFormat& f, const BaseFont&) { return flag(f.underline); },
     [](CharFormat& f, const ole::Variant& v, std::optional<Rgb>&) { f.underline = to_flag(v); }},
    {SelProperty::StrikeThru,
     [](const CharFormat& f, const BaseFont&) { return flag(f.strikethrough); },
     [](CharFormat& f, const ole::Variant& v, std::optional<Rgb>&) {
       f.strikethrough = to_flag(v);
     }},
    {SelProperty::Protected, [](const CharFormat& f, const BaseFont&) { return flag(f.protect); },
     [](CharFormat& f, const ole::Variant& v, std::optional<Rgb>&) { f.protect = to_flag(v); }},
    {SelProperty::Color,
     [](const CharFormat& f, const BaseFont&) {
       // A run without a colour reads as 0, so it and a run set explicitly to 0 don't count as
       // mixed.
       return ole::Variant::from_i4(static_cast<LONG>(f.color.value_or(0)));
     },
     [](CharFormat& f, const ole::Variant& v, std::optional<Rgb>& last) {
       LONG c = convert(v, [](const ole::Variant& x) { return x.to_i4(); });
       // Only 24-bit values pass; a LONG with its top bit set is negative and is refused.
       if (c < 0 || c > 0xFFFFFF) invalid_value();
       f.color = static_cast<Rgb>(c);
       last = f.color;
     }},
    {SelProperty::FontName,
     [](const CharFormat& f, const BaseFont& b) {
       return ole::Variant::from_string(effective_name(f, b));
     },
     [](CharFormat& f, const ole::Variant& v, std::optional<Rgb>&) {
       std::u16string name = convert(v, [](const ole::Variant& x) { return x.to_string(); });
       if (name.empty() || name.size() > 255) invalid_value();
       f.font_name = name;
     }},
    {SelProperty::FontSize,
     [](const CharFormat& f, const BaseFont& b) {
       return ole::Variant::from_r4(effective_size(f, b));
     },
     [](CharFormat& f, const ole::Variant& v, std::optional<Rgb>&) {
       float s = convert(v, [](const ole::Variant& x) { return x.to_r4(); });
       // Written as a negated range so that NaN, which fails both comparisons, is refused too.
       if (!(s >= 1 && s <= 1638)) invalid_value();
       // Rounds to the nearest half point: 10.3 gives 20.6, then 21, then 10.5.
       f.size = std::round(s * 2) / 2;
     }},
    {SelProperty::CharOffset,
     [](const CharFormat& f, const BaseFont&) { return ole::Variant::from_i4(f.offset); },
     [](CharFormat& f, const ole::Variant& v, std::optional<Rgb>&) {
       // RTF states offsets in half points: kept in steps of 10 twips so they round-trip.
       LONG twips = to_long(v, -MaxTwips, MaxTwips);
       // Integer division truncates toward zero, so the 5 is added away from zero: 14 becomes 10,
       // 15 becomes 20 and -15 becomes -20. The limit 31680 stays 31680.
       f.offset = (twips >= 0 ? twips + 5 : twips - 5) / 10 * 10;
     }},
}};

struct ParaRow {
  SelProperty which;
  ole::Variant (*get)(const ParaFormat&);
  void (*set)(ParaFormat&, const ole::Variant&);
};

const std::array<ParaRow, 6> kParaRows{{
    {SelProperty::Alignment,
     [](const ParaFormat& p) { return ole::Variant::from_i2(static_cast<SHORT>(p.alignment)); },
     [](ParaFormat& p, const ole::Variant& v) {
       p.alignment = static_cast<Alignment>(to_long(v, 0, 2));
     }},
    {SelProperty::Bullet, [](const ParaFormat& p) { return flag(p.bullet); },
     [](ParaFormat& p, const ole::Variant& v) {
       // The box's own bullet, or none, replaces a list the paragraph came with.
       p.bullet = to_flag(v);
       p.list = 0;
     }},
    {SelProperty::Indent, [](const ParaFormat& p) { return ole::Variant::from_i4(p.indent); },
     [](ParaFormat& p, const ole::Variant& v) { p.indent = to_long(v, -MaxTwips, MaxTwips); }},
    {SelProperty::HangingIndent,
     [](const ParaFormat& p) { return ole::Variant::from_i4(p.hanging); },
     [](ParaFormat& p, const ole::Variant& v) { p.hanging = to_long(v, -MaxTwips, MaxTwips); }},
    {SelProperty::RightIndent,
     [](const ParaFormat& p) { return ole::Variant::from_i4(p.right_indent); },
     [](ParaFormat& p, const ole::Variant& v) {
       p.right_indent = to_long(v, -MaxTwips, MaxTwips);
     }},
    {SelProperty::TabCount,
     [](const ParaFormat& p) { return ole::Variant::from_i2(static_cast<SHORT>(p.tabs.size())); },
     [](ParaFormat& p, const ole::Variant& v) {
       auto n = static_cast<std::size_t>(to_long(v, 0, 32));
       // New stops continue at the default spacing after the last one.
       while (p.tabs.size() < n) p.tabs.push_back((p.tabs.empty() ? 0 : p.tabs.back()) + 720);
       // Changes nothing after growth; for a smaller count it drops stops from the end.
       p.tabs.resize(n);
     }},
}};

// Null tells Sel and set_Sel to look among the paragraph properties instead.
const CharRow* char_row(SelProperty w) {
  for (const auto& r : kCharRows)
    if (r.which == w) return &r;
  return nullptr;
}
// Callers use the result unchecked, so a SelProperty value must have a row in one of the two
// tables.
const ParaRow* para_row(SelProperty w) {
  for (const auto& r : kParaRows)
    if (r.which == w) return &r;
  return nullptr;
}

}  // namespace

ole::Variant RichTextBox::Sel(SelProperty which) const {
  BaseFont base = base_font();
  LONG start = SelStart(), len = SelLength();
  if (const CharRow* row = char_row(which)) {
    if (len == 0) return row->get(insertion_format(), base);
    ole::Variant first = row->get(doc_.format_at(start), base);
    // Begins at the run holding the start and stops at the first run beginning at or past the end:
    // for start 5 and length 3, a run starting at 8 is left out.
    for (std::size_t i = doc_.run_index(start);
         i < doc_.runs().size() && doc_.runs()[i].start < start + len; ++i)
      if (!(row->get(doc_.runs()[i].format, base) == first)) return ole::Variant::null();
    return first;
  }
  const ParaRow* row = para_row(which);
  std::size_t a = doc_.para_index(start);
  // Uses the last selected position, not the end, so a selection of 0 to 5 leaves out a paragraph
  // that begins at 5.
  std::size_t b = len > 0 ? doc_.para_index(start + len - 1) : a;
  ole::Variant first = row->get(doc_.paras()[a]);
  for (std::size_t i = a + 1; i <= b; ++i)
    if (!(row->get(doc_.paras()[i]) == first)) return ole::Variant::null();
  return first;
}

void RichTextBox::apply_char(const std::function<void(CharFormat&)>& edit) {
  typing_run_ = false;
  if (SelLength() == 0) {
    // Nothing selected: the change is for the text typed next.
    CharFormat f = insertion_format();
    edit(f);
    // The whole format is kept, so the properties the edit didn't touch carry over. The document
    // is unchanged, hence no note_edit or changed here.
    typing_format_ = f;
    return;
  }
  // Must precede format_chars, since an undo step copies the old content from the document before
  // the edit. Both lengths are equal because formatting moves no text.
  note_edit(SelStart(), SelLength(), SelLength());
  if (doc_.format_chars(SelStart(), SelLength(), edit)) changed(Extent::Noted);
}

// Has no branch for an empty selection: a zero length still formats the caret's paragraph.
void RichTextBox::apply_para(const std::function<void(ParaFormat&)>& edit) {
  typing_run_ = false;
  note_edit(SelStart(), SelLength(), SelLength());
  if (doc_.format_paras(SelStart(), SelLength(), edit)) changed(Extent::Noted);
}

void RichTextBox::set_Sel(SelProperty which, const ole::Variant& value) {
  if (const CharRow* row = char_row(which)) {
    // Convert once, before touching anything, so a refused value changes nothing.
    CharFormat probe;
    std::optional<Rgb> color = last_sel_color_;
    row->set(probe, value, color);
    // Stored only once the setter has accepted the value; for properties other than Color it is
    // the same value copied back.
    last_sel_color_ = color;
    apply_char([&](CharFormat& f) {
      std::optional<Rgb> ignored;
      // Converts again for each format, but acceptance depends on the value alone, so what passed
      // on the probe passes here.
      row->set(f, value, ignored);
    });
    return;
  }
  const ParaRow* row = para_row(which);
  ParaFormat probe;
  // A throw here comes before apply_para, so neither the undo history nor the document is touched.
  row->set(probe, value);
  apply_para([&](ParaFormat& p) { row->set(p, value); });
}

ole::Variant RichTextBox::SelTabs(SHORT index) const {
  LONG start = SelStart(), len = SelLength();
  std::size_t a = doc_.para_index(start);
  std::size_t b = len > 0 ? doc_.para_index(start + len - 1) : a;
  const auto& tabs = doc_.paras()[a].tabs;
  // The first selected paragraph alone decides whether the index is valid; negatives are caught
  // before the cast to an unsigned type.
  if (index < 0 || static_cast<std::size_t>(index) >= tabs.size())
    throw ole::ComError(ole::CTL_E_INVALIDPROPERTYARRAYINDEX, u"Invalid property array index");
  for (std::size_t i = a + 1; i <= b; ++i) {
    const auto& other = doc_.paras()[i].tabs;
    // A later paragraph with too few stops counts as mixed, not as an error: with {720, 1440} then
    // {720}, index 1 gives Null.
    if (static_cast<std::size_t>(index) >= other.size() ||
        other[static_cast<std::size_t>(index)] != tabs[static_cast<std::size_t>(index)])
      return ole::Variant::null();
  }
  return ole::Variant::from_i4(tabs[static_cast<std::size_t>(index)]);
}

void RichTextBox::set_SelTabs(SHORT index, const ole::Variant& value) {
  // Checked before the index, so when both are bad the value's error is raised.
  LONG twips = to_long(value, 0, MaxTwips);
  std::size_t a = doc_.para_index(SelStart());
  if (index < 0 || static_cast<std::size_t>(index) >= doc_.paras()[a].tabs.size())
    throw ole::ComError(ole::CTL_E_INVALIDPROPERTYARRAYINDEX, u"Invalid property array index");
  apply_para([&](ParaFormat& p) {
    // Only paragraphs after the first can be short here. The gap is filled with the new position:
    // {500} with index 2 and 3000 becomes {500, 3000, 3000}.
    if (static_cast<std::size_t>(index) >= p.tabs.size()) p.tabs.resize(index + 1u, twips);
    p.tabs[static_cast<std::size_t>(index)] = twips;
  });
}

}  // namespace richtext
