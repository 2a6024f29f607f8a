// The RTF tokenizer loop and the reader's state changes. Text between control words
// is appended in chunks; bytes above 0x7F and \'hh escapes are gathered and decoded
// together, so multi-byte code pages decode correctly.
#include "platform/richtext/rtf_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/richtext/ascii_copy.h"
#include "platform/richtext/rtf_control_words.h"
#include "platform/richtext/rtf_marks.h"
#include "platform/richtext/rtf_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace richtext {

namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// Whether [from, to) is all ASCII, eight bytes at a time.
bool is_ascii(const char* from, const char* to) {
  std::uint64_t high = 0;
  for (; to - from >= 8; from += 8) {
    std::uint64_t w;
    std::memcpy(&w, from, 8);
    high |= w;
  }
  for (; from < to; ++from) high |= static_cast<unsigned char>(*from);
  return (high & 0x8080808080808080ULL) == 0;
}

// Appends ASCII bytes as UTF-16 code units.
void widen_append(std::u16string& out, const char* from, const char* to) {
  const std::size_t old = out.size(), n = static_cast<std::size_t>(to - from);
  out.resize(old + n);
  char16_t* dst = out.data() + old;
  widen_ascii(from, n, dst);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RtfParser::RtfParser(std::string_view input, const BaseFont& base)
    : p_(input.data()), end_(input.data() + input.size()), base_(base) {
  stack_.reserve(MaxDepth);
  // Text is rarely more than the input's size; reserving avoids regrowing a large one.
  doc_.reserve(input.size());
  stack_.emplace_back();
}

int RtfParser::current_code_page() {
  return resolve_entry(group().chr).code_page;
}

const CharFormat& RtfParser::resolve(const RtfChar& c) {
  return resolve_entry(c).format;
}

// Documents switch between a few formats over and over; the last few resolutions are
// kept, the last one used checked first.
const RtfParser::Resolved& RtfParser::resolve_entry(const RtfChar& c) {
  if (!resolved_valid_) {
    resolved_.clear();
    last_resolved_ = 0;
    resolved_valid_ = true;
  }
  if (last_resolved_ < resolved_.size() && resolved_[last_resolved_].from == c)
    return resolved_[last_resolved_];
  for (std::size_t i = 0; i < resolved_.size(); ++i) {
    if (resolved_[i].from == c) {
      last_resolved_ = i;
      return resolved_[i];
    }
  }
  Resolved r;
  r.from = c;
  auto it = fonts_.find(c.font < 0 ? default_font_ : c.font);
  r.code_page = it != fonts_.end() && it->second.code_page > 0 ? it->second.code_page : code_page_;
  CharFormat& f = r.format;
  if (it != fonts_.end()) {
    // The base font's face is stored as "no face of its own" so that it follows the base.
    if (it->second.name != base_.name) f.font_name = it->second.name;
    f.charset = it->second.charset;
  }
  if (c.half_points > 0 && c.half_points != static_cast<int>(base_.size * 2 + 0.5f))
    f.size = static_cast<float>(c.half_points) / 2;
  f.bold = c.bold;
  f.italic = c.italic;
  f.underline = c.underline;
  f.strikethrough = c.strike;
  f.protect = c.protect;
  f.offset = c.offset;
  if (c.color > 0 && static_cast<std::size_t>(c.color) < colors_.size())
    f.color = colors_[static_cast<std::size_t>(c.color)];
  if (resolved_.size() < 8) {
    last_resolved_ = resolved_.size();
    resolved_.push_back(std::move(r));
  } else {
    last_resolved_ = (last_resolved_ + 1) % resolved_.size();
    resolved_[last_resolved_] = std::move(r);
  }
  return resolved_[last_resolved_];
}

// Text is gathered while its formatting stays the same and goes into the document
// in one piece.
void RtfParser::start_text() {
  escaped_cr_ = false;
  if (!text_.empty() && (!(group().chr == text_chr_) || text_.size() > 65536)) flush_text();
  if (text_.empty()) text_chr_ = group().chr;
  if (!(last_para_ == group().para)) last_para_ = group().para;
  if (cell_pending_) {
    cell_pending_ = false;
    text_ += u'\t';
  }
  break_at_end_ = false;
}

void RtfParser::flush_text() {
  if (text_.empty()) return;
  doc_.append(text_, resolve(text_chr_));
  text_.clear();
}

void RtfParser::emit_text(std::u16string_view s) {
  if (s.empty()) return;
  Destination d = group().dest;
  if (d == Destination::Text) {
    if (group().chr.hidden) return;
    // A line break written as characters (\u13, \'0d and the like) ends a paragraph as
    // \par does, so that the paragraph table stays in step with the text: CR LF, CR
    // and LF each make one break.
    std::size_t from = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i < s.size() && s[i] != u'\r' && s[i] != u'\n') continue;
      if (i > from) {
        start_text();
        text_.append(s.substr(from, i - from));
      }
      if (i == s.size()) break;
      if (s[i] == u'\n' && escaped_cr_) {
        escaped_cr_ = false;  // the LF of a CR LF pair
      } else {
        end_paragraph();
        escaped_cr_ = s[i] == u'\r';
      }
      from = i + 1;
    }
  } else if (d == Destination::FontTable) {
    auto it = fonts_.find(table_font_);
    if (it == fonts_.end()) return;
    ++tables_changed_;
    for (char16_t c : s) {
      if (c == u';') {
        table_font_ = -1;
        return;
      }
      if (it->second.name.size() < 256) it->second.name += c;
    }
  }
}

void RtfParser::emit_char(char16_t c) {
  flush_pending();
  if (skip_ > 0) {
    --skip_;
    return;
  }
  emit_text(std::u16string_view(&c, 1));
}

void RtfParser::flush_pending() {
  if (pending_.empty()) return;
  scratch_.clear();
  decoder_.decode(pending_cp_, pending_, scratch_);
  pending_.clear();
  emit_text(scratch_);
}

void RtfParser::text_bytes(const char* from, const char* to) {
  Destination d = group().dest;
  if (d == Destination::Skip || d == Destination::Pn) return;
  if (d == Destination::ColorTable) return color_table_text(std::string_view(from, to - from));
  while (from < to && skip_ > 0) {
    ++from;
    --skip_;
  }
  if (from == to) return;
  // ASCII text after complete characters needs no decoding.
  if (pending_.empty() && is_ascii(from, to)) {
    if (d == Destination::Text) {
      if (group().chr.hidden) return;
      start_text();
      widen_append(text_, from, to);
      return;
    }
    scratch_.clear();
    widen_append(scratch_, from, to);
    return emit_text(scratch_);
  }
  int cp = current_code_page();
  if (!pending_.empty() && pending_cp_ != cp) flush_pending();
  pending_cp_ = cp;
  pending_.append(from, to);
}

void RtfParser::color_table_text(std::string_view bytes) {
  for (char c : bytes) {
    if (c != ';') continue;
    if (colors_.size() >= 4096) continue;
    ++tables_changed_;
    if (color_given_)
      colors_.push_back(static_cast<Rgb>(red_ | (green_ << 8) | (blue_ << 16)));
    else
      colors_.push_back(std::nullopt);
    red_ = green_ = blue_ = 0;
    color_given_ = false;
  }
}

void RtfParser::set_color_component(int shift, int value) {
  if (group().dest != Destination::ColorTable) return;
  int v = std::clamp(value, 0, 255);
  if (shift == 0) red_ = v;
  if (shift == 8) green_ = v;
  if (shift == 16) blue_ = v;
  color_given_ = true;
}

void RtfParser::set_destination(Destination d) {
  flush_pending();
  // Text read so far keeps the fonts and colours it was read in.
  if (d == Destination::FontTable || d == Destination::ColorTable) flush_text();
  // A destination inside skipped text stays skipped.
  if (group().dest == Destination::Skip) return;
  group().dest = d;
}

void RtfParser::set_font(int f) {
  if (group().dest == Destination::FontTable) {
    if (fonts_.size() < 4096 || fonts_.count(f)) {
      ++tables_changed_;
      table_font_ = f;
      fonts_[f] = RtfFont{};
    }
    return;
  }
  flush_pending();
  group().chr.font = f;
}

void RtfParser::set_font_charset(int charset) {
  if (group().dest != Destination::FontTable) return;
  auto it = fonts_.find(table_font_);
  if (it == fonts_.end()) return;
  ++tables_changed_;
  it->second.charset = std::clamp(charset, 0, 255);
  it->second.code_page = code_page_for_charset(it->second.charset);
}

void RtfParser::unicode_char(int value) {
  flush_pending();
  if (skip_ > 0) {
    --skip_;
    return;
  }
  auto c = static_cast<char16_t>(value < 0 ? value + 65536 : value);
  if (group().dest == Destination::Text || group().dest == Destination::FontTable)
    emit_text(std::u16string_view(&c, 1));
  skip_ = group().uc;
}

void RtfParser::skip_binary(int count) {
  flush_pending();
  auto left = static_cast<std::size_t>(end_ - p_);
  std::size_t n = count < 0 ? 0 : static_cast<std::size_t>(count);
  p_ += std::min(n, left);
}

void RtfParser::end_paragraph() {
  flush_pending();
  if (group().dest != Destination::Text) return;
  escaped_cr_ = false;
  cell_pending_ = false;
  // The break joins the gathered text; only the paragraph list is updated now.
  if (!text_.empty() && (!(group().chr == text_chr_) || text_.size() > 65536)) flush_text();
  if (text_.empty()) text_chr_ = group().chr;
  text_ += u"\r\n";
  doc_.add_paragraph(group().para);
  break_at_end_ = true;
  if (stack_.size() == 2 && overflow_ == 0) ++top_breaks_;
}

void RtfParser::end_cell() {
  flush_pending();
  if (group().dest != Destination::Text) return;
  // A cell's tab is written only when more text follows in the row.
  if (cell_pending_) {
    start_text();
    text_ += u'\t';
  }
  cell_pending_ = true;
}

void RtfParser::end_row() {
  flush_pending();
  cell_pending_ = false;
  end_paragraph();
}

void RtfParser::open_group() {
  flush_pending();
  skip_ = 0;
  if (stack_.size() >= MaxDepth) {
    ++overflow_;
    return;
  }
  stack_.push_back(stack_.back());
  ignorable_ = false;
}

void RtfParser::close_group() {
  flush_pending();
  skip_ = 0;
  if (overflow_ > 0) {
    --overflow_;
    return;
  }
  if (stack_.size() <= 1) return;  // an unbalanced brace closes nothing
  Destination d = stack_.back().dest;
  stack_.pop_back();
  // Leaving a table (not just one of its entries) ends the entry being read.
  if ((d == Destination::ColorTable || d == Destination::FontTable) && group().dest != d) {
    table_font_ = -1;
    resolved_valid_ = false;
  }
}

void RtfParser::control() {
  // p_ is just past the backslash.
  if (p_ >= end_) return;
  char c = *p_;
  if (c == '\'') {
    ++p_;
    int hi = p_ < end_ ? hex_value(*p_) : -1;
    int lo = hi >= 0 && p_ + 1 < end_ ? hex_value(p_[1]) : -1;
    if (hi < 0 || lo < 0) {
      if (hi >= 0) ++p_;  // an incomplete escape is dropped whole
      return;
    }
    p_ += 2;
    char byte = static_cast<char>(hi * 16 + lo);
    Destination d = group().dest;
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (d != Destination::Text && d != Destination::FontTable) return;
    int cp = current_code_page();
    if (!pending_.empty() && pending_cp_ != cp) flush_pending();
    pending_cp_ = cp;
    pending_ += byte;
    return;
  }
  if (c == '*') {
    ++p_;
    ignorable_ = true;
    return;
  }
  // Scanned with a local pointer: the member would be stored back on every byte.
  const char* p = p_;
  const char* end = end_;
  std::string_view name;
  bool has_param = false;
  long long value = 0;
  if (is_letter(c)) {
    const char* start = p;
    while (p < end && is_letter(*p)) ++p;
    name = std::string_view(start, static_cast<std::size_t>(p - start));
    if (p < end && (*p == '-' || is_digit(*p))) {
      bool negative = *p == '-';
      if (negative) ++p;
      while (p < end && is_digit(*p)) {
        if (value < 10'000'000'000LL) value = value * 10 + (*p - '0');
        has_param = true;
        ++p;
      }
      if (negative) value = -value;
      value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
    }
    if (p < end && *p == ' ') ++p;  // the delimiting space
  } else {
    name = std::string_view(p, 1);
    ++p;
    if (c == '\r' || c == '\n') name = "par";
  }
  p_ = p;

  const ControlWord* word = name.size() <= 32 ? find_control_word(name) : nullptr;
  bool ignorable = std::exchange(ignorable_, false);
  if (!word) {
    if (ignorable) skip_group();
    return;
  }
  int param = has_param ? static_cast<int>(value) : word->param;
  // Fallback text after \u: a control word counts as one character and is dropped.
  if (skip_ > 0 && word->kind != WordKind::Destination && name != "bin") {
    if (word->kind == WordKind::Symbol) return emit_char(0);
    --skip_;
    return;
  }
  if (group().dest == Destination::Skip && name != "bin") return;
  if (word->kind != WordKind::Symbol) flush_pending();
  switch (word->kind) {
    case WordKind::Toggle:
      word->handler(*this, has_param ? (value != 0) : 1);
      break;
    case WordKind::Symbol:
      word->handler(*this, word->param);
      break;
    default:
      word->handler(*this, param);
  }
}

namespace {

// Bytes that end a stretch of plain text.
struct SpecialBytes {
  bool table[256] = {};
  SpecialBytes() {
    for (unsigned char c : {'\\', '{', '}', '\r', '\n', '\0'}) table[c] = true;
  }
};
const SpecialBytes kSpecial;

// The first special byte in [p, end), or end; sixteen bytes at a time where SSE2 is.
const char* skip_plain(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\'), open = _mm_set1_epi8('{'),
                close = _mm_set1_epi8('}'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                nul = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, open)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, cr))),
        _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, nul)));
    if (const int mask = _mm_movemask_epi8(hit))
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !kSpecial.table[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace

// One token: a stretch of plain text up to the next special byte (the common case), a
// brace or a control word.
void RtfParser::step() {
  const char* start = p_;
  const char* p = skip_plain(start, end_);
  p_ = p;
  if (p > start) return text_bytes(start, p);
  char c = *p_++;
  switch (c) {
    case '{':
      open_group();
      break;
    case '}':
      close_group();
      break;
    case '\\':
      control();
      break;
    default:  // CR, LF and NUL carry nothing in RTF
      break;
  }
}

Document RtfParser::run() {
  parse_until(end_);
  return finish();
}

// Whether the reader, here, is in the state the writer of `marks` recorded at the start
// of paragraph `para`, so that reading that paragraph's RTF would go exactly as it did.
bool RtfParser::at_mark(const RtfMarks& marks, std::size_t para, const Document& previous,
                        std::uint32_t tables) const {
  if (stack_.size() != 2 || overflow_ != 0 || !pending_.empty() || skip_ != 0 || ignorable_ ||
      escaped_cr_ || cell_pending_ || tables_changed_ != tables || !marks.known(para))
    return false;
  const RtfGroup& g = stack_.back();
  if (g.dest != Destination::Text || g.uc != 1 || !(g.chr == marks.state(para))) return false;
  return para == 0 ? g.para == ParaFormat{} : g.para == previous.paras()[para - 1];
}

bool RtfParser::start_again(const Again& again) {
  const std::size_t body = again.marks.body;
  auto same = [](std::u16string_view x, std::u16string_view y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * 2) == 0;
  };
  if (!again.marks.usable || again.marks.paras.empty() ||
      again.marks.paras.size() != again.previous.paras().size() ||
      again.text.size() != static_cast<std::size_t>(end_ - p_) || body > again.text.size() ||
      body > again.rtf.size() || !same(again.text.substr(0, body), again.rtf.substr(0, body)))
    return false;
  parse_until(p_ + body);
  tables_at_body_ = tables_changed_;
  return true;
}

std::size_t RtfParser::skip_repeated(const Again& again, const char* begin, std::size_t para) {
  const RtfMarks& marks = again.marks;
  const std::size_t count = marks.paras.size();
  if (!marks.exact(para) || !at_mark(marks, para, again.previous, tables_at_body_)) return para;
  auto at = static_cast<std::size_t>(p_ - begin);
  std::size_t last = para;
  // The last paragraph is never skipped: the end of the document ends it.
  while (last + 1 < count && marks.exact(last) && marks.known(last)) {
    const std::size_t from = marks.paras[last].start;
    const std::size_t len = marks.paras[last + 1].start - from;
    if (at + len > again.text.size() ||
        std::memcmp(again.text.data() + at, again.rtf.data() + from, len * 2) != 0)
      break;
    at += len;
    ++last;
  }
  if (last == para) return para;
  group().chr = marks.state(last);
  group().para = again.previous.paras()[last - 1];
  break_at_end_ = true;
  p_ = begin + at;
  return last;
}

std::uint32_t RtfParser::read_paragraph() {
  const std::uint32_t breaks = top_breaks_;
  while (p_ < end_ && top_breaks_ == breaks) step();
  while (p_ < end_ && (*p_ == '\r' || *p_ == '\n')) ++p_;
  return top_breaks_ - breaks;
}

Document RtfParser::run_again(const Again& again) {
  const char* const begin = p_;
  if (!start_again(again)) return run();
  // Paragraph by paragraph: one whose RTF repeats, met in its recorded state, is taken
  // from the previous document; any other is read.
  const std::size_t count = again.marks.paras.size();
  std::size_t para = 0;
  while (para + 1 < count && p_ < end_) {
    flush_text();
    const std::size_t last = skip_repeated(again, begin, para);
    if (last > para) {
      doc_.append_paragraphs(again.previous, para, last);
      para = last;
      continue;
    }
    para += read_paragraph();
  }
  parse_until(end_);
  return finish();
}

bool RtfParser::reads_as_previous(const Again& again) {
  const char* const begin = p_;
  if (!start_again(again)) return false;
  const Document& previous = again.previous;
  const BaseFont& base = base_;
  const std::size_t count = again.marks.paras.size();
  // What was read since the last comparison must be paragraph `para` of the previous
  // document, as Document::same_as sees it.
  // `paras` is the paragraph count the reading should have left, the last but `open` of
  // them the one read.
  auto read_as = [&](std::size_t para, std::size_t paras, std::size_t open,
                     std::int32_t text_before) {
    if (doc_.paras().size() != paras) return false;
    const std::int32_t from = previous.para_start(para);
    const std::int32_t to = para + 1 < count ? previous.para_start(para + 1) : previous.size();
    return doc_.size() - text_before == to - from &&
           doc_.paras()[paras - 1 - open] == previous.paras()[para] &&
           doc_.same_stretch(text_before, previous, from, to - from, base);
  };
  std::size_t para = 0;
  while (para + 1 < count && p_ < end_) {
    const std::size_t last = skip_repeated(again, begin, para);
    if (last > para) {
      para = last;
      continue;
    }
    const std::size_t paras_before = doc_.paras().size() + 1;
    const std::int32_t text_before = doc_.size();
    if (read_paragraph() != 1) return false;
    flush_text();
    if (!read_as(para, paras_before, 1, text_before)) return false;
    ++para;
  }
  if (para + 1 != count) return false;
  const std::size_t paras_before = doc_.paras().size();
  const std::int32_t text_before = doc_.size();
  parse_until(end_);
  flush_pending();
  flush_text();
  if (break_at_end_) {
    // The break a reader drops at the end must be this paragraph's own: with none read
    // here it is the break of a skipped paragraph, and the document ends earlier.
    if (doc_.size() - text_before < 2) return false;
    doc_.drop_final_break();
  } else {
    doc_.set_last_para(last_para_);
  }
  return read_as(para, paras_before, 0, text_before);
}

Document RtfParser::finish() {
  flush_pending();
  flush_text();
  if (break_at_end_) {
    doc_.drop_final_break();
  } else {
    doc_.set_last_para(last_para_);
  }
  doc_.normalise();
  return std::move(doc_);
}

bool is_rtf(std::string_view bytes) {
  return bytes.substr(0, 5) == "{\\rtf";
}
bool is_rtf(std::u16string_view text) {
  return text.substr(0, 5) == u"{\\rtf";
}

Document read_rtf(std::string_view bytes, const BaseFont& base) {
  RtfParser parser(bytes, base);
  return parser.run();
}

namespace {

// `text` as bytes when it is all ASCII (as the writer's RTF is, so offsets stay the same).
// The buffer is the thread's own, kept between calls: it is written whole every time and
// not filled first.
std::string_view narrow_all(std::u16string_view text) {
  thread_local std::string bytes;
  if (bytes.size() < text.size()) bytes.resize(text.size());
  if (narrow_ascii(text.data(), text.size(), bytes.data()) != text.size()) return {};
  return std::string_view(bytes.data(), text.size());
}

}  // namespace

Document read_rtf(std::u16string_view text, const BaseFont& base, const RtfPrevious& previous) {
  // The writer's RTF is ASCII; a string that is not goes the general way, where characters
  // above U+007F change the offsets.
  const std::string_view bytes = narrow_all(text);
  if (bytes.size() != text.size()) return read_rtf(text, base);
  RtfParser parser(bytes, base);
  return parser.run_again(RtfParser::Again{text, previous.rtf, previous.doc, previous.marks});
}

bool rtf_reads_as(std::u16string_view text, const BaseFont& base, const RtfPrevious& previous) {
  const std::string_view bytes = narrow_all(text);
  if (bytes.size() != text.size()) return false;
  RtfParser parser(bytes, base);
  return parser.reads_as_previous(
      RtfParser::Again{text, previous.rtf, previous.doc, previous.marks});
}

Document read_rtf(std::u16string_view text, const BaseFont& base) {
  const char16_t* src = text.data();
  const std::size_t n = text.size();
  // Room for the rest of the input is kept at every step: bytes.size() >= out + (n - i).
  std::string bytes(n, '\0');
  std::size_t out = 0;
  for (std::size_t i = 0; i < n;) {
    // Plain ASCII is copied in blocks.
    const std::size_t copied = narrow_ascii(src + i, n - i, bytes.data() + out);
    out += copied;
    i += copied;
    if (i == n) break;
    // A character that RTF would escape stands for itself.
    char escape[24];
    const int len = std::snprintf(escape, sizeof escape, "{\\uc0\\u%d }", static_cast<int>(src[i]));
    const std::size_t need = out + static_cast<std::size_t>(len) + (n - i - 1);
    if (bytes.size() < need) bytes.resize(std::max(need, bytes.size() * 2));
    std::memcpy(bytes.data() + out, escape, static_cast<std::size_t>(len));
    out += static_cast<std::size_t>(len);
    ++i;
  }
  bytes.resize(out);
  return read_rtf(std::string_view(bytes), base);
}

}  // namespace richtext
