// RTF control words and their handlers.
#include "platform/richtext/rtf_control_words.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/richtext/rtf_parser.h"

namespace richtext {

namespace {

using P = RtfParser;

// The range is symmetric, so a clamped value can be negated and still lie inside it; first_indent
// and down rely on that. 31680 twips is 22 inches.
int clamp_twips(int v) {
  return std::clamp(v, -31680, 31680);
}

// Character properties.
void plain(P& p, int) {
  // The whole character state is replaced, so hidden, protect and offset go back to their defaults
  // along with the visible styles.
  p.chr() = RtfChar{};
}
void bold(P& p, int on) {
  // The table supplies 1 for a bare \b, so \b switches bold on and \b0 switches it off. The other
  // toggles below work the same way.
  p.chr().bold = on != 0;
}
void italic(P& p, int on) {
  p.chr().italic = on != 0;
}
void underline(P& p, int on) {
  p.chr().underline = on != 0;
}
void no_underline(P& p, int) {
  p.chr().underline = false;
}
void strike(P& p, int on) {
  p.chr().strike = on != 0;
}
void protect(P& p, int on) {
  p.chr().protect = on != 0;
}
void hidden(P& p, int on) {
  p.chr().hidden = on != 0;
}
void color(P& p, int v) {
  // The value is an index into the colour table; a negative one falls back to entry 0.
  p.chr().color = std::max(v, 0);
}
void font_size(P& p, int v) {
  // Half points: \fs24 is 12 points. The ceiling of 3276 is 1638 points, the largest size
  // SelFontSize accepts.
  p.chr().half_points = std::clamp(v, 0, 3276);
}
void font(P& p, int v) {
  p.set_font(v);
}
void super(P& p, int) {
  p.chr().offset = 60;
}
void sub(P& p, int) {
  p.chr().offset = -60;
}
void no_super_sub(P& p, int) {
  p.chr().offset = 0;
}
void up(P& p, int v) {
  p.chr().offset = clamp_twips(std::clamp(v, 0, 3168) * 10);
}
void down(P& p, int v) {
  p.chr().offset = -clamp_twips(std::clamp(v, 0, 3168) * 10);
}

// Paragraph properties. Indents are stored as the first line's edge and the hanging
// distance of the lines after it.
void pard(P& p, int) {
  // Tabs, bullet, indents and alignment are all dropped together, so a word that should survive
  // \pard has to come after it.
  p.para() = ParaFormat{};
}
void align_left(P& p, int) {
  p.para().alignment = Alignment::Left;
}
void align_right(P& p, int) {
  p.para().alignment = Alignment::Right;
}
void align_center(P& p, int) {
  p.para().alignment = Alignment::Center;
}
void left_indent(P& p, int v) {
  auto& para = p.para();
  // RTF's left indent is the edge of the later lines, which here is indent + hanging. Taking
  // hanging off leaves the first line's edge: with hanging 360, \li720 stores indent 360.
  para.indent = clamp_twips(v) - para.hanging;
}
void first_indent(P& p, int v) {
  auto& para = p.para();
  // The left indent has to be recovered before hanging is overwritten, because it is not stored by
  // itself. This makes \li and \fi work in either order: \li720\fi-360 and \fi-360\li720 both end
  // with indent 360 and hanging 360.
  int li = para.indent + para.hanging;
  para.hanging = -clamp_twips(v);
  para.indent = li - para.hanging;
}
void right_indent(P& p, int v) {
  p.para().right_indent = clamp_twips(v);
}
void tab_stop(P& p, int v) {
  auto& tabs = p.para().tabs;
  // A paragraph keeps at most 64 stops while reading; later ones are dropped silently, which
  // bounds the cost of the sorted insert below.
  if (tabs.size() >= 64) return;
  int t = std::clamp(v, 0, 31680);
  // The stops stay sorted and free of duplicates whatever order the RTF lists them in: 1000 read
  // after 720 and 1440 goes between them, and a second 720 is ignored.
  auto it = std::lower_bound(tabs.begin(), tabs.end(), t);
  if (it == tabs.end() || *it != t) tabs.insert(it, t);
}
void bullet_on(P& p, int) {
  // Inside a \pn destination the bullet belongs to the paragraph that holds it.
  if (p.group().dest == Destination::Pn && p.parent()) p.parent()->para.bullet = true;
  p.para().bullet = true;
}
void list(P& p, int v) {
  // A paragraph in a list gets a bullet whatever marker the list itself defines; the list number
  // goes to the parser separately.
  bullet_on(p, v);
  p.set_list(v);
}
void list_level(P& p, int v) {
  p.set_list_level(v);
}

// Document properties and tables.
void ansicpg(P& p, int v) {
  p.set_ansi_code_page(v);
}
void mac(P& p, int) {
  // \mac, \pc and \pca carry no number, so each stands for \ansicpg with a fixed code page: Mac
  // Roman, 437 and 850.
  p.set_ansi_code_page(10000);
}
void pc(P& p, int) {
  p.set_ansi_code_page(437);
}
void pca(P& p, int) {
  p.set_ansi_code_page(850);
}
void deff(P& p, int v) {
  p.set_default_font(v);
}
void fcharset(P& p, int v) {
  p.set_font_charset(v);
}
void red(P& p, int v) {
  // The first argument is the component's bit position in the colour: red lowest, green at 8, blue
  // at 16.
  p.set_color_component(0, v);
}
void green(P& p, int v) {
  p.set_color_component(8, v);
}
void blue(P& p, int v) {
  p.set_color_component(16, v);
}
void uc(P& p, int v) {
  p.group().uc = std::clamp(v, 0, 10);
}
void unicode(P& p, int v) {
  p.unicode_char(v);
}
void bin(P& p, int v) {
  // The bytes after \bin are raw data and may contain braces or backslashes, so they must be
  // passed over by count and not tokenised.
  p.skip_binary(v);
}

// Structure.
void par(P& p, int) {
  // \line, \page and \sect are mapped here too, so each becomes an ordinary paragraph break.
  p.end_paragraph();
}
void cell(P& p, int) {
  p.end_cell();
}
void row(P& p, int) {
  p.end_row();
}

// Destinations.
void skip_dest(P& p, int) {
  // destination_text recognises skipped groups by this function's address. A second handler that
  // also skipped would be reported as a Table there.
  p.skip_group();
}
void font_table(P& p, int) {
  p.set_destination(Destination::FontTable);
}
void color_table(P& p, int) {
  p.set_destination(Destination::ColorTable);
}
void pn(P& p, int) {
  p.set_destination(Destination::Pn);
}
void text_dest(P& p, int) {
  p.set_destination(Destination::Text);
}
void holder(P& p, int) {
  p.set_destination(Destination::Holder);
}
// The parameter tells a text box's text (1) from other visible parts (0).
void show_held(P& p, int text_box) {
  p.show_held(text_box != 0 ? HeldPart::TextBox : HeldPart::Visible);
}

void symbol(P& p, int c) {
  // The characters listed in the table each fit one UTF-16 code unit, so the cast loses nothing.
  p.emit_char(static_cast<char16_t>(c));
}
void ignore(P&, int) {}

constexpr auto F = WordKind::Flag;
constexpr auto T = WordKind::Toggle;
constexpr auto V = WordKind::Value;
constexpr auto D = WordKind::Destination;
constexpr auto S = WordKind::Symbol;

// The last column is the number a handler gets when the RTF gives none, such as 24 half points for
// \fs; for symbols it is the character itself. Names are case-sensitive and should be unique: both
// indexes below probe forward from the same start, so a repeated name would leave the later entry
// unreachable.
constexpr ControlWord kWords[] = {
    // character
    {"plain", F, plain, 0},
    {"b", T, bold, 1},
    {"i", T, italic, 1},
    {"ul", T, underline, 1},
    {"uld", T, underline, 1},
    {"uldb", T, underline, 1},
    {"uldash", T, underline, 1},
    {"ulth", T, underline, 1},
    {"ulw", T, underline, 1},
    {"ulwave", T, underline, 1},
    {"ulnone", F, no_underline, 0},
    {"strike", T, strike, 1},
    {"striked", T, strike, 1},
    {"protect", T, protect, 1},
    {"v", T, hidden, 1},
    {"cf", V, color, 0},
    {"fs", V, font_size, 24},
    {"f", V, font, 0},
    {"super", F, super, 0},
    {"sub", F, sub, 0},
    {"nosupersub", F, no_super_sub, 0},
    {"up", V, up, 6},
    {"dn", V, down, 6},
    // paragraph
    {"pard", F, pard, 0},
    {"ql", F, align_left, 0},
    {"qj", F, align_left, 0},
    {"qr", F, align_right, 0},
    {"qc", F, align_center, 0},
    {"li", V, left_indent, 0},
    {"fi", V, first_indent, 0},
    {"ri", V, right_indent, 0},
    {"tx", V, tab_stop, 0},
    {"pnlvlblt", F, bullet_on, 0},
    {"ls", V, list, 0},
    {"ilvl", V, list_level, 0},
    // document
    {"ansicpg", V, ansicpg, 1252},
    {"mac", F, mac, 0},
    {"pc", F, pc, 0},
    {"pca", F, pca, 0},
    {"deff", V, deff, 0},
    {"fcharset", V, fcharset, 0},
    {"red", V, red, 0},
    {"green", V, green, 0},
    {"blue", V, blue, 0},
    {"uc", V, uc, 1},
    {"u", V, unicode, 0},
    {"bin", V, bin, 0},
    // structure
    {"par", F, par, 0},
    {"line", F, par, 0},
    {"page", F, par, 0},
    {"sect", F, par, 0},
    {"cell", F, cell, 0},
    {"nestcell", F, cell, 0},
    {"row", F, row, 0},
    {"nestrow", F, row, 0},
    {"intbl", F, ignore, 0},
    // destinations
    {"fonttbl", D, font_table, 0},
    {"colortbl", D, color_table, 0},
    {"pn", D, pn, 0},
    {"fldrslt", D, text_dest, 0},
    // Groups that hold visible text among data: an object and its result, a shape (and a
    // group of shapes, an old writer's drawing object) and its text box's text, the
    // ANSI and Unicode forms of \upr (the Unicode one is read), and of a shape's picture
    // the one to use (the other, for older readers, is skipped, so nothing is doubled).
    {"object", D, holder, 0},
    {"result", D, show_held, 0},
    {"shp", D, holder, 0},
    {"shpgrp", D, holder, 0},
    {"shpinst", D, holder, 0},
    {"shptxt", D, show_held, 1},
    {"shprslt", D, skip_dest, 0},
    {"do", D, holder, 0},
    {"dptxbxtext", D, show_held, 1},
    {"upr", D, holder, 0},
    {"ud", D, show_held, 0},
    {"shppict", D, holder, 0},
    {"nonshppict", D, skip_dest, 0},
    // Groups that hold no text of the document.
    {"stylesheet", D, skip_dest, 0},
    {"info", D, skip_dest, 0},
    {"pict", D, skip_dest, 0},
    {"fldinst", D, skip_dest, 0},
    {"pntext", D, skip_dest, 0},
    {"pntxta", D, skip_dest, 0},
    {"pntxtb", D, skip_dest, 0},
    {"listtext", D, skip_dest, 0},
    {"listtable", D, skip_dest, 0},
    {"listoverridetable", D, skip_dest, 0},
    {"revtbl", D, skip_dest, 0},
    {"rsidtbl", D, skip_dest, 0},
    {"filetbl", D, skip_dest, 0},
    {"header", D, skip_dest, 0},
    {"headerl", D, skip_dest, 0},
    {"headerr", D, skip_dest, 0},
    {"headerf", D, skip_dest, 0},
    {"footer", D, skip_dest, 0},
    {"footerl", D, skip_dest, 0},
    {"footerr", D, skip_dest, 0},
    {"footerf", D, skip_dest, 0},
    {"footnote", D, skip_dest, 0},
    {"annotation", D, skip_dest, 0},
    {"xe", D, skip_dest, 0},
    {"tc", D, skip_dest, 0},
    {"themedata", D, skip_dest, 0},
    {"colorschememapping", D, skip_dest, 0},
    {"latentstyles", D, skip_dest, 0},
    {"datastore", D, skip_dest, 0},
    {"xmlnstbl", D, skip_dest, 0},
    {"generator", D, skip_dest, 0},
    {"bkmkstart", D, skip_dest, 0},
    {"bkmkend", D, skip_dest, 0},
    {"template", D, skip_dest, 0},
    {"userprops", D, skip_dest, 0},
    {"objdata", D, skip_dest, 0},
    {"objclass", D, skip_dest, 0},
    {"title", D, skip_dest, 0},
    {"subject", D, skip_dest, 0},
    {"author", D, skip_dest, 0},
    {"manager", D, skip_dest, 0},
    {"company", D, skip_dest, 0},
    {"operator", D, skip_dest, 0},
    {"category", D, skip_dest, 0},
    {"keywords", D, skip_dest, 0},
    {"comment", D, skip_dest, 0},
    {"doccomm", D, skip_dest, 0},
    {"creatim", D, skip_dest, 0},
    {"revtim", D, skip_dest, 0},
    {"printim", D, skip_dest, 0},
    {"buptim", D, skip_dest, 0},
    {"docvar", D, skip_dest, 0},
    {"atnid", D, skip_dest, 0},
    {"atnauthor", D, skip_dest, 0},
    {"atndate", D, skip_dest, 0},
    {"atnicn", D, skip_dest, 0},
    {"atnparent", D, skip_dest, 0},
    {"atnref", D, skip_dest, 0},
    {"atntime", D, skip_dest, 0},
    {"atrfstart", D, skip_dest, 0},
    {"atrfend", D, skip_dest, 0},
    {"formfield", D, skip_dest, 0},
    {"datafield", D, skip_dest, 0},
    {"ffname", D, skip_dest, 0},
    {"ffdeftext", D, skip_dest, 0},
    {"ffformat", D, skip_dest, 0},
    {"ffhelptext", D, skip_dest, 0},
    {"ffstattext", D, skip_dest, 0},
    {"ffentrymcr", D, skip_dest, 0},
    {"ffexitmcr", D, skip_dest, 0},
    {"ffl", D, skip_dest, 0},
    {"file", D, skip_dest, 0},
    {"falt", D, skip_dest, 0},
    {"fontemb", D, skip_dest, 0},
    {"fontfile", D, skip_dest, 0},
    {"fchars", D, skip_dest, 0},
    {"lchars", D, skip_dest, 0},
    {"defchp", D, skip_dest, 0},
    {"defpap", D, skip_dest, 0},
    {"background", D, skip_dest, 0},
    {"blipuid", D, skip_dest, 0},
    {"listpicture", D, skip_dest, 0},
    {"pgdsctbl", D, skip_dest, 0},
    {"mmathPr", D, skip_dest, 0},
    {"factoidname", D, skip_dest, 0},
    {"ebcstart", D, skip_dest, 0},
    {"ebcend", D, skip_dest, 0},
    {"ftnsep", D, skip_dest, 0},
    {"ftnsepc", D, skip_dest, 0},
    {"ftncn", D, skip_dest, 0},
    {"aftnsep", D, skip_dest, 0},
    {"aftnsepc", D, skip_dest, 0},
    {"aftncn", D, skip_dest, 0},
    // symbols
    {"tab", S, symbol, u'\t'},
    {"emdash", S, symbol, 0x2014},
    {"endash", S, symbol, 0x2013},
    {"emspace", S, symbol, 0x2003},
    {"enspace", S, symbol, 0x2002},
    {"qmspace", S, symbol, 0x2005},
    {"bullet", S, symbol, 0x2022},
    {"lquote", S, symbol, 0x2018},
    {"rquote", S, symbol, 0x2019},
    {"ldblquote", S, symbol, 0x201C},
    {"rdblquote", S, symbol, 0x201D},
    {"~", S, symbol, 0x00A0},
    {"_", S, symbol, 0x2011},
    {"{", S, symbol, u'{'},
    {"}", S, symbol, u'}'},
    {"\\", S, symbol, u'\\'},
    {"-", F, ignore, 0},
};

}  // namespace

namespace {

// An open-addressed index over the table: control words are looked up once per
// token, so the lookup is a short hash and usually one comparison.
constexpr std::size_t IndexSize = 1024;

// Uses the same seed and step as a caller that hashes a word letter by letter while scanning, so
// that caller's result can go straight to find_control_word.
constexpr std::uint32_t hash_name(std::string_view name) {
  std::uint32_t h = ControlWordHash;
  for (char c : name) h = hash_control_word(h, c);
  return h;
}

// Collisions move on to the next free slot, wrapping from 1023 to 0. The table must stay smaller
// than IndexSize: a lookup of an unknown word stops at an empty slot, and a full index would have
// none.
struct WordIndex {
  std::array<const ControlWord*, IndexSize> slots{};
  constexpr WordIndex() {
    for (const auto& w : kWords) {
      std::size_t i = hash_name(w.name) & (IndexSize - 1);
      while (slots[i]) i = (i + 1) & (IndexSize - 1);
      slots[i] = &w;
    }
  }
};
// Built at compile time, so lookups need no start-up initialisation and no locking.
constexpr WordIndex kIndex;

// Names are a few letters: a loop beats a call to memcmp.
bool same_name(std::string_view a, std::string_view b) {
  // Comparing lengths first keeps \b from matching \bin and makes both subscripts in the loop
  // valid.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Puts the first letter in the lowest byte, so "ul" becomes 0x6C75 on any machine. The name may
// have at most 8 characters, since a longer one would shift past 64 bits; short_word_index filters
// for that.
constexpr std::uint64_t pack_name(std::string_view name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < name.size(); ++i)
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
  return key;
}

constexpr std::array<ShortWordSlot, ShortWordSlots> short_word_index() {
  std::array<ShortWordSlot, ShortWordSlots> slots{};
  for (const auto& w : kWords) {
    // Longer names do not fit a 64-bit key and are reachable through find_control_word alone:
    // "colortbl" has 8 letters and gets in, "stylesheet" does not.
    if (w.name.size() > 8) continue;
    const std::uint64_t key = pack_name(w.name);
    // Key 0 marks a free slot, which works because a non-empty name never packs to 0. The wrapping
    // mask needs ShortWordSlots to be a power of two.
    std::size_t i = short_word_slot(key);
    while (slots[i].key != 0) i = (i + 1) & (ShortWordSlots - 1);
    slots[i] = ShortWordSlot{key, &w};
  }
  return slots;
}

}  // namespace

// The slots point at the same kWords entries as kIndex, so a word found by either route gives the
// same pointer.
constexpr std::array<ShortWordSlot, ShortWordSlots> kShortWords = short_word_index();

// The hash must be hash_name of this very name; with another value the probe starts elsewhere and
// can miss a word that exists. Returns null for an unknown word.
const ControlWord* find_control_word(std::string_view name, std::uint32_t hash) {
  for (std::size_t i = hash & (IndexSize - 1);; i = (i + 1) & (IndexSize - 1)) {
    const ControlWord* w = kIndex.slots[i];
    // Insertion would have filled this slot before going further, so an empty one proves the name
    // is absent.
    if (!w) return nullptr;
    if (same_name(w->name, name)) return w;
  }
}

const ControlWord* find_control_word(std::string_view name) {
  return find_control_word(name, hash_name(name));
}

std::span<const ControlWord> control_words() {
  return kWords;
}

// Sorts destinations by handler, not by name, so a new table row is classified without a change
// here: \pict is Skipped, \shp Holder, \shptxt ShowsHeld, \fldrslt Text.
DestinationText destination_text(const ControlWord& word) {
  if (word.kind != WordKind::Destination) return DestinationText::None;
  if (word.handler == skip_dest) return DestinationText::Skipped;
  if (word.handler == holder) return DestinationText::Holder;
  if (word.handler == show_held) return DestinationText::ShowsHeld;
  if (word.handler == text_dest) return DestinationText::Text;
  // What remains is \fonttbl, \colortbl and \pn. A destination given a new handler also lands here
  // unless a test for it is added above.
  return DestinationText::Table;
}

}  // namespace richtext
