// The RTF tokenizer loop and the reader's state changes. Text between control words
// goes straight into the document's text; a run is recorded only where the character
// format changes. Bytes above 0x7F and \'hh escapes are gathered and decoded together,
// so multi-byte code pages decode correctly.
#include "platform/richtext/rtf_parser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/richtext/ascii_copy.h"
#include "platform/richtext/huge_pages.h"
#include "platform/richtext/rtf_control_words.h"
#include "platform/richtext/rtf_marks.h"
#include "platform/richtext/rtf_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace richtext {

namespace {

// Bytes that end a stretch of plain text.
struct SpecialBytes {
  bool table[256] = {};
  SpecialBytes() {
    for (unsigned char c : {'\\', '{', '}', '\r', '\n', '\0'}) table[c] = true;
  }
};
const SpecialBytes kSpecial;

// "par" packed as the index of short control words packs names.
constexpr std::uint64_t PackedPar = 'p' | ('a' << 8) | ('r' << 16);

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace {

// Room kept past the last unit, so that ASCII is widened sixteen units at a time.
constexpr std::size_t Slack = 16;
// The text buffer grows by this much at a time (its pages are touched as it grows), and
// text-only reading hands its text on in pieces of about this size.
constexpr std::size_t Block = 1 << 15;

}  // namespace

RtfParser::RtfParser(std::string_view input, const BaseFont& base, ReadMode mode)
    : begin_(input.data()),
      p_(input.data()),
      end_(input.data() + input.size()),
      base_(base),
      mode_(mode) {
  stack_.reserve(MaxDepth);
  // Text is rarely more than the input's size; reserving avoids regrowing a large one.
  if (mode_ == ReadMode::Document) {
    text_.reserve(input.size() + Slack);
    advise_huge_pages(text_.data(), text_.capacity() * sizeof(char16_t));
  }
  text_.resize(std::min(input.size(), Block) + Slack);
  out_ = text_.data();
  limit_ = text_.data() + text_.size() - Slack;
  mark_run_start(0);
  runs_.emplace_back();
  stack_.emplace_back();
  top_ = &stack_.back();
}

// Makes room for n more units.
void RtfParser::grow(std::size_t n) {
  const auto used = static_cast<std::size_t>(out_ - text_.data());
  if (sink_ && used > Block) {
    // A final high surrogate is held back, so that no piece ends inside a pair.
    deliver(out_[-1] >= 0xD800 && out_[-1] <= 0xDBFF ? 1 : 0);
    if (out_ < limit_ && static_cast<std::size_t>(limit_ - out_) >= n) return;
  }
  const std::size_t now = static_cast<std::size_t>(out_ - text_.data());
  const std::size_t want = now + n + Block + Slack;
  // Capacity grows geometrically; only the next block is cleared and touched.
  if (want > text_.capacity()) {
    text_.reserve(std::max(want, text_.capacity() * 2));
    advise_huge_pages(text_.data(), text_.capacity() * sizeof(char16_t));
  }
  text_.resize(want);
  out_ = text_.data() + now;
  limit_ = text_.data() + text_.size() - Slack;
  if (mode_ == ReadMode::Document) mark_run_start(run_start_);
}

// Hands all but the last `keep` units of the buffer to the sink.
void RtfParser::deliver(std::size_t keep) {
  const auto used = static_cast<std::size_t>(out_ - text_.data());
  if (used <= keep) return;
  (*sink_)(std::u16string_view(text_.data(), used - keep));
  std::memmove(text_.data(), out_ - keep, keep * sizeof(char16_t));
  delivered_ += used - keep;
  out_ = text_.data() + keep;
}

inline void RtfParser::put_units(const char16_t* from, std::size_t n) {
  if (static_cast<std::size_t>(limit_ - out_) < n) grow(n);
  std::memcpy(out_, from, n * sizeof(char16_t));
  out_ += n;
}

// Appends ASCII bytes as UTF-16 units.
inline void RtfParser::put_ascii(const char* from, std::size_t n) {
  if (static_cast<std::size_t>(limit_ - out_) < n) grow(n);
#if defined(__SSE2__)
  // Whole blocks of sixteen, past n into the slack, while the input has the bytes: it
  // does when sixteen more follow the last.
  if (end_ - (from + n) >= 16) {
    // At least one block: a stretch is rarely longer, and an empty one only writes slack.
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    do {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out_ + i), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out_ + i + 8), _mm_unpackhi_epi8(v, zero));
      i += 16;
    } while (i < n);
    out_ += n;
    return;
  }
#endif
  widen_ascii(from, n, out_);
  out_ += n;
}

int RtfParser::current_code_page() {
  return resolve_entry(group().chr).code_page;
}

// A \u fallback counted one byte short of a double-byte character ends on its lead byte:
// the length of the byte at `at` (raw or as \'hh) when it is that character's trail, which
// is skipped with it rather than read as a character of its own.
std::size_t RtfParser::trail_length(const char* at, char lead) {
  if (at >= end_) return 0;
  char trail = *at;
  std::size_t len = 1;
  if (trail == '\\') {
    if (end_ - at < 4 || at[1] != '\'') return 0;
    const int hi = hex_value(at[2]), lo = hex_value(at[3]);
    if (hi < 0 || lo < 0) return 0;
    trail = static_cast<char>(hi * 16 + lo);
    len = 4;
  } else if (kSpecial.table[static_cast<unsigned char>(trail)]) {
    return 0;
  }
  return decoder_.one_character(current_code_page(), lead, trail) ? len : 0;
}

CharFormat RtfParser::format_of(const RtfChar& c,
                                std::unordered_map<int, RtfFont>::iterator font_entry) {
  CharFormat f;
  if (font_entry != fonts_.end()) {
    // The base font's face is stored as "no face of its own" so that it follows the base.
    RtfFont& font = font_entry->second;
    if (font.name != base_.name) {
      // A table entry's name only grows while it is read.
      if (font.shared.size() != font.name.size()) font.shared = font.name;
      f.font_name = font.shared;
    }
    f.charset = font.charset;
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
  return f;
}

// Where a character format's resolution was last found: a slot per hash of the format.
// The words are read one by one: a copy of the whole would go through the stack.
inline std::size_t RtfParser::hint_slot(const RtfChar& c) {
  static_assert(sizeof(RtfChar) == 24);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
  std::uint64_t a, b, d;
  std::memcpy(&a, bytes, 8);
  std::memcpy(&b, bytes + 8, 8);
  std::memcpy(&d, bytes + 16, 8);
  const std::uint64_t h = (a ^ std::rotl(b, 21) ^ std::rotl(d, 42)) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(h >> 58);
}

// Documents switch between a few formats over and over; the last few resolutions are
// kept. The one used last decides which a new one replaces. Entries are unique, so the
// hint, which is checked, only saves the search and never changes what is found.
inline const RtfParser::Resolved& RtfParser::resolve_entry(const RtfChar& c) {
  const std::size_t slot = hint_slot(c);
  const std::size_t hint = resolved_hint_[slot];
  if (resolved_valid_ && hint < resolved_.size() && resolved_[hint].from == c) {
    last_resolved_ = hint;
    return resolved_[hint];
  }
  return resolve_new(c, slot);
}

// The search and the resolution that the hint did not save.
const RtfParser::Resolved& RtfParser::resolve_new(const RtfChar& c, std::size_t slot) {
  if (!resolved_valid_) {
    resolved_.clear();
    last_resolved_ = 0;
    resolved_valid_ = true;
  }
  std::uint8_t& hint = resolved_hint_[slot];
  for (std::size_t i = 0; i < resolved_.size(); ++i) {
    if (resolved_[i].from == c) {
      last_resolved_ = i;
      hint = static_cast<std::uint8_t>(i);
      return resolved_[i];
    }
  }
  Resolved r;
  r.from = c;
  auto it = fonts_.find(c.font < 0 ? default_font_ : c.font);
  r.code_page = it != fonts_.end() && it->second.code_page > 0 ? it->second.code_page : code_page_;
  // Reading text only needs the code page; the format would never be used.
  if (mode_ == ReadMode::Document) {
    r.run.format = format_of(c, it);
    r.format_id = format_id_for(r.run.format);
  }
  if (resolved_.size() < ResolvedKept) {
    last_resolved_ = resolved_.size();
    resolved_.push_back(std::move(r));
  } else {
    last_resolved_ = (last_resolved_ + 1) % resolved_.size();
    resolved_[last_resolved_] = std::move(r);
  }
  hint = static_cast<std::uint8_t>(last_resolved_);
  return resolved_[last_resolved_];
}

// The id of format f: that of a kept resolution or of the last run in the same format,
// or a new one. Equal formats thus share an id, and different ones never do.
std::uint64_t RtfParser::format_id_for(const CharFormat& f) {
  for (const Resolved& r : resolved_)
    if (r.run.format == f) return r.format_id;
  if (last_format_id_ != 0 && runs_.back().format == f) return last_format_id_;
  return ++format_ids_;
}

// Text is gathered while its formatting stays the same and becomes one run: a change of
// the group's character format (or a very long run) ends the run gathered so far.
inline void RtfParser::follow_group_format() {
  // Reading text only records no runs.
  if (mode_ == ReadMode::TextOnly) return;
  if (chr_dirty_) {
    chr_dirty_ = false;
    if (!(group().chr == text_chr_)) {
      flush_text();
      text_chr_ = group().chr;
    }
  }
  if (reinterpret_cast<std::uintptr_t>(out_) > run_full_at_) flush_text();
}

// Where the text gathered for the current run reaches the longest run recorded at once,
// as an address (the text buffer may move, and the limit may lie past its end).
void RtfParser::mark_run_start(std::size_t at) {
  run_start_ = at;
  run_full_at_ = reinterpret_cast<std::uintptr_t>(text_.data()) +
                 (run_start_ - delivered_ + MaxRunUnits) * sizeof(char16_t);
}

// Between changes of the group's formats, text_chr_ and last_para_ are the group's.
inline void RtfParser::start_text() {
  escaped_cr_ = false;
  follow_group_format();
  if (para_dirty_) {
    para_dirty_ = false;
    // Reading text only records no paragraph formats.
    if (mode_ == ReadMode::Document && !(last_para_ == group().para)) last_para_ = group().para;
  }
  if (cell_pending_) {
    cell_pending_ = false;
    put_unit(u'\t');
  }
  break_at_end_ = false;
}

// How many items the whole input would hold, `made` having come from what was read so
// far, with a quarter more for slack; at most one per eight bytes.
std::size_t RtfParser::guess_for_rest(std::size_t made) const {
  const auto read = static_cast<std::size_t>(p_ - begin_) + 1;
  const auto total = static_cast<std::size_t>(end_ - begin_);
  const std::size_t guess = made * (total / read + 1) * 5 / 4;
  return std::min(guess, total / 8 + ItemsBeforeGuess);
}

// Reserves a list that grows as the input is read for as many more items as the rest of
// the input would hold at the rate seen so far, so that a long one is not copied at every
// regrowth. The guess is made at ItemsBeforeGuess items and again, from a longer stretch
// of the body, at sixteen times as many (the first few follow the document's header); the
// second moves the list only when the first falls short even of its slack, since a move
// for a few per cent would hold both lists at once for nothing.
template <typename T>
bool RtfParser::reserve_for_rest(std::vector<T>& list, std::size_t& next_guess) {
  const bool first = list.size() == ItemsBeforeGuess;
  next_guess = first ? 16 * ItemsBeforeGuess : 0;
  const std::size_t guess = guess_for_rest(list.size());
  if (!first && guess / 5 * 4 <= list.capacity()) return false;
  list.reserve(guess);
  return true;
}

// Formatted text changes run every few words, plain text hardly ever, so runs are
// reserved once a document has shown a few.
void RtfParser::reserve_runs() {
  if (reserve_for_rest(runs_, runs_guess_at_))
    advise_huge_pages(runs_.data(), runs_.capacity() * sizeof(Run));
}

// Paragraphs likewise. A paragraph takes a few bytes at least, which bounds the guess.
void RtfParser::reserve_paras() {
  reserve_for_rest(paras_, paras_guess_at_);
}

void RtfParser::flush_text() {
  if (mode_ == ReadMode::TextOnly) return;
  const std::size_t size = text_size();
  if (size == run_start_) return;
  const Resolved& r = resolve_entry(text_chr_);
  // Ids tell formats apart; with the last run's id unknown, the formats are compared.
  const bool same =
      last_format_id_ != 0 ? r.format_id == last_format_id_ : runs_.back().format == r.run.format;
  if (run_start_ == 0) {
    runs_.assign(1, r.run);
  } else if (!same) {
    if (runs_.size() == runs_guess_at_) reserve_runs();
    runs_.push_back(r.run);
    runs_.back().start = static_cast<std::int32_t>(run_start_);
  }
  last_format_id_ = r.format_id;
  mark_run_start(size);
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
        put_units(s.data() + from, i - from);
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

// A character of the text that is not a line break.
inline void RtfParser::text_char(char16_t c) {
  if (group().chr.hidden) return;
  start_text();
  put_unit(c);
}

void RtfParser::emit_char(char16_t c) {
  flush_pending();
  if (skip_ > 0) {
    --skip_;
    return;
  }
  // Most symbols are ordinary characters in the document's text.
  if (c != u'\r' && c != u'\n' && group().dest == Destination::Text) return text_char(c);
  emit_text(std::u16string_view(&c, 1));
}

void RtfParser::decode_pending() {
  scratch_.clear();
  decoder_.decode(pending_cp_, pending_, scratch_);
  pending_.clear();
  emit_text(scratch_);
}

// Records the spans a listener is told of, merging those that touch. Without the text,
// the spans' stretches are not written to it (their text offsets are then meaningless).
template <bool KeepsText>
struct RtfParser::SpanListener {
  static constexpr bool listens = true;
  static constexpr bool keeps_text = KeepsText;
  std::vector<RtfTextSpan>& spans;
  void literal(std::size_t at, std::size_t n, std::size_t text) {
    if (n == 0) return;
    RtfTextSpan* last = spans.empty() ? nullptr : &spans.back();
    if (last && last->end == at && last->text + (at - last->begin) == text)
      last->end = at + n;
    else
      spans.push_back(RtfTextSpan{at, at + n, text});
  }
};

// ASCII bytes that go into the document's text as they are.
template <typename Listener>
inline void RtfParser::text_ascii(const char* from, const char* to, Listener& listener) {
  if (group().chr.hidden) return;
  start_text();
  if constexpr (Listener::listens)
    listener.literal(static_cast<std::size_t>(from - begin_), static_cast<std::size_t>(to - from),
                     text_size());
  if constexpr (Listener::keeps_text) put_ascii(from, static_cast<std::size_t>(to - from));
}

template <typename Listener>
inline void RtfParser::text_bytes(const char* from, const char* to, bool ascii,
                                  Listener& listener) {
  Destination d = group().dest;
  // The common case first: ASCII in the text, after complete characters, no fallback to
  // skip. Bytes waiting in Windows-1252, which decode one by one, are decoded first rather
  // than gathered with the ASCII after them (as a trail byte of a double-byte code page
  // must be).
  if (d == Destination::Text && ascii && skip_ == 0) {
    if (!pending_.empty() && pending_cp_ == 1252) decode_pending();
    if (pending_.empty()) return text_ascii(from, to, listener);
  }
  if (d == Destination::Skip || d == Destination::Holder || d == Destination::Pn) return;
  if (d == Destination::ColorTable) return color_table_text(std::string_view(from, to - from));
  if (skip_ > 0) {
    while (from < to && skip_ > 0) {
      ++from;
      --skip_;
    }
    if (skip_ == 0 && from < to) from += split_trail(from, from[-1]);
    if (from == to) return;
    // The skipped fallback may have been the only byte above 0x7F.
    if (!ascii) {
      unsigned high = 0;
      for (const char* q = from; q < to; ++q) high |= static_cast<unsigned char>(*q);
      ascii = (high & 0x80u) == 0;
    }
  }
  // ASCII text after complete characters needs no decoding.
  if (pending_.empty() && ascii) {
    if (d == Destination::Text) return text_ascii(from, to, listener);
    scratch_.resize(static_cast<std::size_t>(to - from));
    widen_ascii(from, scratch_.size(), scratch_.data());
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
  RtfGroup& g = group();
  if (g.dest == Destination::Skip) return;
  // A group skipped in the text is kept, to be written back as it came (not one in a
  // table or a numbering group, nor the document's own group). So is a group that holds
  // visible text among its data (an object, a shape): its visible part is read as text and
  // left out of what is kept, so that it is written once.
  if ((d == Destination::Skip || d == Destination::Pn || d == Destination::Holder) &&
      g.dest == Destination::Text && kept_depth_ == 0 && mode_ == ReadMode::Document &&
      depth_ >= 2 && overflow_ == 0)
    start_kept(p_, d == Destination::Holder ? Destination::Skip : d);
  if (d == Destination::Holder && g.dest != Destination::Holder) g.held = g.dest;
  g.dest = d;
}

void RtfParser::show_held(HeldPart part) {
  RtfGroup& g = group();
  if (g.dest != Destination::Holder) return;
  // A text box stays in the shape it belongs to when the shape is kept: the box shows
  // no text box, and writing the shape back keeps it whole.
  if (part == HeldPart::TextBox && kept_depth_ != 0) return;
  g.dest = g.held;
  // The visible part of a kept group is the document's text, not part of what is kept.
  if (kept_depth_ == 0 || cut_depth_ != 0) return;
  if (depth_ > kept_depth_ && top_->open_at) {
    cut_depth_ = depth_;
    cut_from_ = top_->open_at;
  } else {
    kept_depth_ = 0;  // the kept group itself turned out to be text: nothing is kept
  }
}

namespace {

// Whether [from, to) holds control words only that put nothing into the text (no text, no
// symbol, no group, no \u or break).
bool only_control_words(const char* from, const char* to) {
  for (const char* q = from; q < to;) {
    if (*q == '\r' || *q == '\n') {
      ++q;
    } else if (*q == '\\' && q + 1 < to && q[1] == '*') {
      q += 2;
    } else if (*q == '\\' && q + 1 < to && is_word_letter(q[1])) {
      const ScannedWord w = scan_control_word(q + 1, to);
      const std::string_view name(q + 1, w.len);
      const ControlWord* word = w.len <= 32 ? find_control_word(name) : nullptr;
      if (word &&
          (word->kind == WordKind::Symbol || word->handler == find_control_word("u")->handler ||
           word->handler == find_control_word("par")->handler ||
           word->handler == find_control_word("cell")->handler ||
           word->handler == find_control_word("row")->handler))
        return false;
      q = w.end;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// The group at the top starts to be skipped (or to be a numbering group) at the control
// word that ends at word_end. Its bytes are kept from its brace on, unless text came before
// that word in the group: then from the word (and a \* before it), with a brace of its
// own. A numbering group is kept only when it starts with its word.
void RtfParser::start_kept(const char* word_end, Destination d) {
  const char* open = top_->open_at;
  if (!open || open < begin_ || open >= word_end) return;
  const char* word = word_end - 1;
  while (word > open && *word != '\\') --word;
  if (word == open) return;
  const bool only_words = only_control_words(open + 1, word);
  if (d == Destination::Pn) {
    if (only_words) {
      pn_depth_ = depth_;
      pn_text_at_ = text_size();
      pn_tables_at_ = tables_changed_;
    }
    return;
  }
  kept_depth_ = depth_;
  kept_at_ = text_size();
  kept_cuts_.clear();
  kept_brace_ = !only_words;
  kept_from_ = only_words ? open : word;
  if (!only_words && word - open >= 3 && word[-2] == '\\' && word[-1] == '*') kept_from_ = word - 2;
}

// The font and colour tables as they stand, shared by everything kept while they stay so.
std::shared_ptr<const RtfTables> RtfParser::tables_now() {
  if (tables_ && tables_at_ == tables_changed_) return tables_;
  auto t = std::make_shared<RtfTables>();
  for (const auto& [number, font] : fonts_)
    t->fonts.emplace(number, RtfTables::Font{font.name, font.charset});
  t->colors = colors_;
  tables_ = std::move(t);
  tables_at_ = tables_changed_;
  return tables_;
}

// The kept group ended just before p_: it becomes an anchor at the text read so far, or,
// before any text, a document-level group when it is one.
void RtfParser::end_kept(const char* from) {
  kept_depth_ = 0;
  std::string rtf;
  // Bytes kept from the word on are a group of their own, ignorable as the word was (a \*
  // may have come before text in the group).
  if (kept_brace_) rtf += from[0] == '\\' && from[1] == '*' ? "{" : "{\\*";
  for (const auto& [cut_from, cut_to] : kept_cuts_) {
    rtf.append(from, static_cast<std::size_t>(cut_from - from));
    from = cut_to;
  }
  rtf.append(from, static_cast<std::size_t>(p_ - from));
  // A group holding a document or tables of its own (a nested \rtf, \fonttbl or
  // \colortbl) is not kept: its font and colour numbers would be mapped through the
  // document's tables when written, and it would read back as another group.
  for (const std::string_view nested : {"\\rtf", "\\fonttbl", "\\colortbl"})
    if (rtf.find(nested) != std::string::npos) return;
  const bool mark = is_paragraph_mark(rtf);
  // The box's own bullet text is written again from the paragraph's format.
  if (mark && rtf == kBulletText) return;
  const std::size_t at = kept_at_;
  if (!mark && at == 0 && is_document_group(rtf)) {
    kept_.head.push_back(KeptGroup{std::move(rtf), tables_now()});
    return;
  }
  auto group = std::make_shared<KeptGroup>(KeptGroup{std::move(rtf), tables_now()});
  anchors_.push_back(Anchor{static_cast<std::int32_t>(std::min<std::size_t>(at, INT32_MAX)),
                            mark ? AnchorKind::ParagraphMark : AnchorKind::Inline,
                            std::move(group)});
}

// A list paragraph's number text is kept only where the paragraph is in a list (the words
// that say so may follow it), which is where a writer writes it again.
void RtfParser::keep_listed_marks() {
  const std::vector<Anchor>& anchors = doc_.anchors();
  auto unlisted = [&](const Anchor& a) {
    return a.kind == AnchorKind::ParagraphMark &&
           !doc_.list_of(doc_.paras()[doc_.para_index(a.pos)]);
  };
  if (std::none_of(anchors.begin(), anchors.end(), unlisted)) return;
  std::vector<Anchor> kept;
  for (const Anchor& a : anchors)
    if (!unlisted(a)) kept.push_back(a);
  doc_.set_anchors(std::move(kept));
}

// A document-level group that stands before all the text (as one after a final break that
// was dropped does) is the document's, as it would be read from before the text.
void RtfParser::document_groups_at_start() {
  auto at_start = [](const Anchor& a) {
    return a.pos == 0 && a.kind == AnchorKind::Inline && is_document_group(a.group->rtf);
  };
  const std::vector<Anchor>& anchors = doc_.anchors();
  if (std::none_of(anchors.begin(), anchors.end(), at_start)) return;
  auto kept =
      doc_.kept() ? std::make_shared<KeptDocument>(*doc_.kept()) : std::make_shared<KeptDocument>();
  if (!kept->tables) kept->tables = tables_now();
  std::vector<Anchor> rest;
  for (const Anchor& a : anchors) {
    if (at_start(a))
      kept->head.push_back(*a.group);
    else
      rest.push_back(a);
  }
  doc_.set_kept(std::move(kept));
  doc_.set_anchors(std::move(rest));
}

// A group that is kept, or a numbering group, ended just before p_.
void RtfParser::end_watched(std::size_t depth, Destination d, const char* open) {
  if (depth == cut_depth_) {
    cut_depth_ = 0;
    kept_cuts_.emplace_back(cut_from_, p_);
  }
  if (depth == kept_depth_) end_kept(kept_from_);
  if (depth == pn_depth_) {
    pn_depth_ = 0;
    if (d == Destination::Pn) end_pn(open);
  }
}

// Changes the list format of the group's paragraph.
template <typename Edit>
void RtfParser::change_list(const Edit& edit) {
  if (mode_ != ReadMode::Document) return;
  ParaFormat& para = this->para();
  ListFormat list =
      para.list > 0 && para.list <= kept_.lists.size() ? kept_.lists[para.list - 1u] : ListFormat{};
  edit(list);
  std::string key = std::to_string(list.ls) + ' ' + std::to_string(list.ilvl) + ' ' + list.pn;
  auto it = list_ids_.find(key);
  if (it != list_ids_.end()) {
    para.list = it->second;
    return;
  }
  if (kept_.lists.size() >= KeptDocument::MaxLists) return;
  kept_.lists.push_back(std::move(list));
  para.list = static_cast<std::uint16_t>(kept_.lists.size());
  list_ids_.emplace(std::move(key), para.list);
}

void RtfParser::set_list(int ls) {
  change_list([&](ListFormat& l) { l.ls = ls; });
}

void RtfParser::set_list_level(int ilvl) {
  change_list([&](ListFormat& l) { l.ilvl = std::clamp(ilvl, 0, 8); });
}

// A numbering group ({\*\pn ...}) of the paragraph ended just before p_.
void RtfParser::end_pn(const char* from) {
  if (mode_ != ReadMode::Document || !from || from < begin_ || from >= p_) return;
  // Its words take effect, unlike those of a skipped group: one that put text into the
  // document or changed its tables would do so again wherever it is written, and is not kept.
  if (text_size() != pn_text_at_ || tables_changed_ != pn_tables_at_) return;
  std::string rtf(from, static_cast<std::size_t>(p_ - from));
  if (!is_simple_numbering(rtf)) return;
  // The paragraph's last numbering group is its numbering. The box's own bullet is
  // written again from the paragraph's format.
  if (is_bullet_numbering(rtf)) {
    if (para().list != 0) change_list([](ListFormat& l) { l.pn.clear(); });
    return;
  }
  change_list([&](ListFormat& l) { l.pn = std::move(rtf); });
}

void RtfParser::set_font(int f) {
  if (group().dest == Destination::FontTable) {
    if (fonts_.size() < 4096 || fonts_.count(f)) {
      ++tables_changed_;
      table_font_ = f;
      fonts_[f] = RtfFont{};
      resolved_valid_ = false;
    }
    return;
  }
  flush_pending();
  chr().font = f;
}

void RtfParser::set_font_charset(int charset) {
  if (group().dest != Destination::FontTable) return;
  auto it = fonts_.find(table_font_);
  if (it == fonts_.end()) return;
  ++tables_changed_;
  it->second.charset = std::clamp(charset, 0, 255);
  it->second.code_page = code_page_for_charset(it->second.charset);
  other_code_page_ |= it->second.code_page != 0 && it->second.code_page != 1252;
  resolved_valid_ = false;
}

void RtfParser::unicode_char(int value) {
  flush_pending();
  if (skip_ > 0) {
    --skip_;
    return;
  }
  unicode_text(value);
}

// The character of \u, and the start of its fallback.
inline void RtfParser::unicode_text(int value) {
  auto c = static_cast<char16_t>(value < 0 ? value + 65536 : value);
  if (group().dest == Destination::Text && c != u'\r' && c != u'\n')
    text_char(c);
  else if (group().dest == Destination::Text || group().dest == Destination::FontTable)
    emit_text(std::u16string_view(&c, 1));
  skip_ = group().uc;
  // A one-byte fallback that is plain text (as writers give it) is skipped here, as the
  // text that follows would skip it: in these destinations, and only in these, text
  // skips fallback bytes.
  if (skip_ == 1 && p_ < end_ && !kSpecial.table[static_cast<unsigned char>(*p_)] &&
      (group().dest == Destination::Text || group().dest == Destination::FontTable)) {
    ++p_;
    skip_ = 0;
    p_ += split_trail(p_, p_[-1]);
  }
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
  // The break joins the gathered text.
  follow_group_format();
  if (static_cast<std::size_t>(limit_ - out_) < 2) grow(2);
  out_[0] = u'\r';
  out_[1] = u'\n';
  out_ += 2;
  if (mode_ == ReadMode::Document) {
    if (paras_.size() == paras_guess_at_) reserve_paras();
    paras_.push_back(group().para);
  }
  break_at_end_ = true;
  if (depth_ == 1 && overflow_ == 0) ++top_breaks_;
}

void RtfParser::end_cell() {
  flush_pending();
  if (group().dest != Destination::Text) return;
  // A cell's tab is written only when more text follows in the row.
  if (cell_pending_) {
    start_text();
    put_unit(u'\t');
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
  if (depth_ + 1 >= MaxDepth) {
    ++overflow_;
    return;
  }
  // A slot left by an earlier group is assigned to, which keeps what its tab list holds;
  // reading text only leaves the paragraph format out.
  if (depth_ + 1 == stack_.size()) {
    stack_.push_back(stack_[depth_]);
  } else if (mode_ == ReadMode::Document) {
    stack_[depth_ + 1] = stack_[depth_];
  } else {
    stack_[depth_ + 1].copy_text_state(stack_[depth_]);
  }
  top_ = &stack_[++depth_];
  top_->open_at = p_ - 1;
  ignorable_ = false;
}

void RtfParser::close_group() {
  flush_pending();
  skip_ = 0;
  if (overflow_ > 0) {
    --overflow_;
    return;
  }
  if (depth_ == 0) return;  // an unbalanced brace closes nothing
  Destination d = top_->dest;
  const RtfGroup* closed = top_;  // its slot stays as it is until a group is opened
  const std::size_t closed_depth = depth_;
  top_ = &stack_[--depth_];
  chr_dirty_ = para_dirty_ = true;
  if ((closed_depth == kept_depth_) | (closed_depth == pn_depth_) | (closed_depth == cut_depth_))
      [[unlikely]]
    end_watched(closed_depth, d, closed->open_at);
  // Leaving a table (not just one of its entries) ends the entry being read.
  if ((d == Destination::ColorTable || d == Destination::FontTable) && group().dest != d) {
    table_font_ = -1;
    resolved_valid_ = false;
  }
}

inline void RtfParser::control() {
  // p_ is just past the backslash.
  if (p_ >= end_) return;
  const char c = *p_;
  if (!is_word_letter(c)) {
    if (c == '{' || c == '}' || c == '\\') {
      // An escaped brace or backslash, frequent in source code, is its character: what
      // its table row would do, without the lookup.
      ++p_;
      ignorable_ = false;
      if (skip_ > 0) return emit_char(0);
      if (group().dest == Destination::Skip || group().dest == Destination::Holder) return;
      // In the text, with no bytes waiting to be decoded, it joins the text at once.
      if (group().dest == Destination::Text && pending_.empty())
        return text_char(static_cast<char16_t>(c));
      return emit_char(static_cast<char16_t>(c));
    }
    return control_symbol();
  }
  // \u and its number, a third of the words of prose with accents, is read without
  // scanning for a longer name.
  if (c == 'u' && p_ + 1 < end_ && (is_word_digit(p_[1]) || p_[1] == '-')) {
    if (unicode_in_text()) return;
    ScannedWord w{};
    p_ = scan_word_parameter(p_ + 1, end_, w);
    return unicode_word(w);
  }
  const ScannedWord w = scan_control_word(p_, end_);
  const std::string_view name(p_, w.len);
  p_ = w.end;
  // \par without a parameter is the commonest word of all.
  if (w.key == PackedPar && !w.numbered) return par_word();
  if (w.key == 'u') return unicode_word(w);
  const ControlWord* word = nullptr;
  if (w.len <= 8)
    word = find_short_control_word(w.key);
  else if (w.len <= 32)
    word = find_control_word(name);
  apply_word(word, w.has_param, static_cast<int>(w.value));
}

// What the table's rows do before their handler, for a word read without the lookup: a
// word in the fallback of \u counts as one character and is dropped, one in skipped text
// does nothing.
inline bool RtfParser::word_takes_effect() {
  ignorable_ = false;
  if (skip_ > 0) {
    --skip_;
    return false;
  }
  if (group().dest == Destination::Skip || group().dest == Destination::Holder) return false;
  flush_pending();
  return true;
}

// \u in the text with up to five digits and a one-byte fallback, the form writers give
// every character beyond ASCII in: the character joins the text and the fallback is
// passed over, as unicode_word and the fallback's skipping would do. Anything else (a sign,
// more digits, a fallback that is not a plain byte or may start a double-byte character,
// a state that skips or hides text or has bytes waiting) is left to them; false then, and
// nothing is read.
inline bool RtfParser::unicode_in_text() {
  const char* const digits = p_ + 1;  // p_ is at the 'u'
  if (end_ - digits <= 6) return false;
  const char* q = digits;
  unsigned value = 0;
  while (q < digits + 5 && is_word_digit(*q))
    value = value * 10 + static_cast<unsigned>(*q++ - '0');
  if (q == digits || is_word_digit(*q)) return false;
  if (*q == ' ') ++q;  // the space that ends the word; q stays before end_
  const RtfGroup& g = group();
  const auto ch = static_cast<char16_t>(value);
  if (kSpecial.table[static_cast<unsigned char>(*q)] || skip_ != 0 || g.dest != Destination::Text ||
      g.uc != 1 || g.chr.hidden || !pending_.empty() || ch == u'\r' || ch == u'\n' ||
      (static_cast<unsigned char>(*q) >= 0x80 && other_code_page_))
    return false;
  ignorable_ = false;
  start_text();
  put_unit(ch);
  p_ = q + 1;
  return true;
}

// What the row of \u does, without the lookup.
inline void RtfParser::unicode_word(const ScannedWord& w) {
  if (word_takes_effect()) unicode_text(w.has_param ? static_cast<int>(w.value) : 0);
}

// What the row of \par does, without the lookup.
inline void RtfParser::par_word() {
  if (word_takes_effect()) end_paragraph();
}

// A backslash followed by something other than a letter, a brace or a backslash: a hex
// escape, \*, or a one-character symbol.
void RtfParser::control_symbol() {
  const char c = *p_;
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
      if (--skip_ == 0) p_ += split_trail(p_, byte);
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
  ++p_;
  const std::uint64_t key = c == '\r' || c == '\n'
                                ? PackedPar
                                : static_cast<std::uint64_t>(static_cast<unsigned char>(c));
  apply_word(find_short_control_word(key), false, 0);
}

// Does what a control word's row says, given its parameter (if it has one).
inline void RtfParser::apply_word(const ControlWord* word, bool has_param, int value) {
  bool ignorable = std::exchange(ignorable_, false);
  if (!word) {
    if (ignorable) skip_group();
    return;
  }
  // Fallback text after \u: a control word counts as one character and is dropped.
  if (skip_ > 0 && word->kind != WordKind::Destination && word->name != "bin") {
    if (word->kind == WordKind::Symbol) return emit_char(0);
    --skip_;
    return;
  }
  // Skipped text takes no word but \bin (its data is skipped too); a holder takes only
  // destinations, which may show its text or skip more.
  if (const Destination d = group().dest;
      (d == Destination::Skip || d == Destination::Holder) && word->name != "bin" &&
      (d == Destination::Skip || word->kind != WordKind::Destination))
    return;
  if (word->kind != WordKind::Symbol) flush_pending();
  // A symbol stands for its character whatever follows it; any other word takes the
  // parameter given, or its default (toggles take any nonzero value as on).
  word->handler(*this, has_param && word->kind != WordKind::Symbol ? value : word->param);
}

namespace {

// The first special byte in [p, end), or end; sixteen bytes at a time where SSE2 is.
// `high` gathers the bytes passed over, so their top bit tells whether any was not ASCII.
const char* skip_plain(const char* p, const char* end, unsigned& high) {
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
    const auto top = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) {
      const int at = __builtin_ctz(mask);
      high |= top & ((1u << at) - 1);
      return p + at;
    }
    high |= top;
    p += 16;
  }
#endif
  while (p < end && !kSpecial.table[static_cast<unsigned char>(*p)])
    high |= static_cast<unsigned char>(*p++) & 0x80u;
  return p;
}

}  // namespace

// Classifies the 64 bytes from p: which are special, which are above 0x7F.
void RtfParser::classify_block(const char* p) {
  block_ = p;
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\'), open = _mm_set1_epi8('{'),
                close = _mm_set1_epi8('}'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                nul = _mm_setzero_si128();
  std::uint64_t special = 0, high = 0;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, open)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, cr))),
        _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, nul)));
    special |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit)))
               << (16 * i);
    high |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << (16 * i);
  }
  special_ = special;
  high_ = high;
#else
  special_ = high_ = 0;
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    special_ |= static_cast<std::uint64_t>(kSpecial.table[c]) << i;
    high_ |= static_cast<std::uint64_t>(c >> 7) << i;
  }
#endif
}

// The first special byte from p on, or end_; `ascii` tells whether all the bytes passed
// over are ASCII. Whole blocks of 64 bytes are classified once, and tokens within a block
// only shift its masks.
inline const char* RtfParser::find_special(const char* p, bool& ascii) {
  std::uint64_t high = 0;
  for (;;) {
    auto off = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(block_);
    if (off >= 64) {
      if (end_ - p < 64) {
        unsigned tail = 0;
        p = skip_plain(p, end_, tail);
        ascii = high == 0 && tail == 0;
        return p;
      }
      classify_block(p);
      off = 0;
    }
    if (const std::uint64_t m = special_ >> off) {
      const int at = __builtin_ctzll(m);
      // Most blocks hold no byte above 0x7F at all.
      if (high_ != 0) high |= (high_ >> off) & ((std::uint64_t{1} << at) - 1);
      ascii = high == 0;
      return p + at;
    }
    high |= high_ >> off;
    p = block_ + 64;
  }
}

// A stretch of plain text up to the next special byte (the common case), then, unless
// that is at `stop` or past it or the text ended a paragraph, the brace or control word
// there.
template <typename Listener>
inline void RtfParser::step(const char* stop, Listener& listener) {
  const char* start = p_;
  bool ascii = true;
  const char* p = find_special(start, ascii);
  p_ = p;
  if (p > start) {
    // Text can end a paragraph (bytes that decode to a line break): the caller reading
    // paragraph by paragraph looks at each break as it comes.
    const std::uint32_t breaks = top_breaks_;
    text_bytes(start, p, ascii, listener);
    if (p >= stop || top_breaks_ != breaks) return;
  }
  // Control words first: prose has one every few bytes. CR, LF and NUL carry nothing.
  const char c = *p_++;
  if (c == '\\')
    control();
  else if (c == '{')
    open_group();
  else if (c == '}')
    close_group();
}

Document RtfParser::run() {
  parse_until(end_);
  return finish();
}

Document RtfParser::finish() {
  flush_pending();
  flush_text();
  if (mode_ == ReadMode::TextOnly) {
    // The closing break of the last paragraph is dropped, as from the document.
    if (break_at_end_ && text_size() >= 2 && out_ - text_.data() >= 2 && out_[-2] == u'\r' &&
        out_[-1] == u'\n')
      out_ -= 2;
    if (sink_) deliver(0);
    return Document();
  }
  text_.resize(static_cast<std::size_t>(out_ - text_.data()));
  release_unused(text_.data(), (text_.size() + 1) * sizeof(char16_t),
                 text_.capacity() * sizeof(char16_t));
  release_unused(runs_.data(), runs_.size() * sizeof(Run), runs_.capacity() * sizeof(Run));
  // Each break ended a paragraph in the group's format; the last paragraph starts out in
  // the format of the one before it.
  paras_.push_back(paras_.empty() ? ParaFormat{} : paras_.back());
  // A list that says nothing is no list, and lists that no paragraph ended up in (a later
  // \pard left them) are not kept: neither would be written, and the document read back
  // would differ from this one.
  if (!kept_.lists.empty() || !list_ids_.empty()) {
    bool used = false;
    auto settle = [&](ParaFormat& p) {
      if (p.list != 0 && (p.list > kept_.lists.size() || kept_.lists[p.list - 1u].empty()))
        p.list = 0;
      used |= p.list != 0;
      // A paragraph's kept numbering is written in place of the box's bullet, so a bullet
      // stays only where that numbering is a bullet level itself.
      if (p.list != 0 && p.bullet) {
        const std::string& pn = kept_.lists[p.list - 1u].pn;
        if (!pn.empty() && pn.find("\\pnlvlblt") == std::string::npos) p.bullet = false;
      }
    };
    for (ParaFormat& p : paras_) settle(p);
    settle(last_para_);
    if (!used) kept_.lists.clear();
  }
  doc_.assign(std::move(text_), std::move(runs_), std::move(paras_));
  if (!kept_.head.empty() || !kept_.lists.empty()) {
    kept_.tables = tables_now();
    doc_.set_kept(std::make_shared<KeptDocument>(std::move(kept_)));
  }
  if (!anchors_.empty()) doc_.set_anchors(std::move(anchors_));
  if (break_at_end_) {
    doc_.drop_final_break();
  } else {
    doc_.set_last_para(last_para_);
  }
  if (!doc_.anchors().empty()) {
    keep_listed_marks();
    document_groups_at_start();
  }
  // Runs recorded here are never empty and each differs from the one before it, which
  // is what normalising would make of them; runs taken from a previous document are
  // normalised with the rest.
  if (runs_taken_) doc_.normalise();
  return std::move(doc_);
}

// Whether the reader, here, is in the state the writer of `marks` recorded at the start
// of paragraph `para`, so that reading that paragraph's RTF would go exactly as it did.
bool RtfParser::at_mark(const RtfMarks& marks, std::size_t para, const Document& previous) const {
  if (depth_ != 1 || overflow_ != 0 || !pending_.empty() || skip_ != 0 || ignorable_ ||
      escaped_cr_ || cell_pending_ || tables_changed_ != tables_at_body_ || !marks.known(para))
    return false;
  const RtfGroup& g = *top_;
  if (g.dest != Destination::Text || g.uc != 1 || !(g.chr == marks.state(para))) return false;
  return para == 0 ? g.para == ParaFormat{} : g.para == previous.paras()[para - 1];
}

bool RtfParser::start_again(const Again& again) {
  const std::size_t body = again.marks.body;
  auto same = [](std::u16string_view x, std::u16string_view y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * 2) == 0;
  };
  if (mode_ != ReadMode::Document || !again.marks.usable || again.marks.paras.empty() ||
      again.marks.paras.size() != again.previous.paras().size() ||
      again.text.size() != static_cast<std::size_t>(end_ - p_) || body > again.text.size() ||
      body > again.rtf.size() || !same(again.text.substr(0, body), again.rtf.substr(0, body)))
    return false;
  parse_until(p_ + body);
  tables_at_body_ = tables_changed_;
  return true;
}

// Skips the paragraphs from `para` on whose RTF repeats, met in their recorded state, and
// returns the first one not skipped. The last paragraph is never skipped: the end of the
// document ends it.
std::size_t RtfParser::skip_repeated(const Again& again, const char* begin, std::size_t para) {
  const RtfMarks& marks = again.marks;
  const std::size_t count = marks.paras.size();
  if (!marks.exact(para) || !at_mark(marks, para, again.previous)) return para;
  auto at = static_cast<std::size_t>(p_ - begin);
  std::size_t last = para;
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
  flush_text();  // what was read before keeps its format
  group().chr = text_chr_ = marks.state(last);
  group().para = again.previous.paras()[last - 1];
  chr_dirty_ = para_dirty_ = true;
  break_at_end_ = true;
  p_ = begin + at;
  return last;
}

// Appends paragraphs [first, last) of `from`, with their breaks, runs and formats, as
// reading them would.
void RtfParser::take_paragraphs(const Document& from, std::size_t first, std::size_t last) {
  flush_text();
  runs_taken_ = true;
  last_format_id_ = 0;  // the last run is no longer one that a resolution made
  const std::vector<std::int32_t>& starts = from.para_starts();
  const std::int32_t begin = starts[first], end = starts[last];
  const auto at = static_cast<std::int32_t>(text_size());
  const std::vector<Run>& runs = from.runs();
  std::size_t r = from.run_index(begin);
  if (at == 0)
    runs_.assign(1, Run{0, runs[r].format});
  else if (!(runs_.back().format == runs[r].format))
    runs_.push_back(Run{at, runs[r].format});
  for (++r; r < runs.size() && runs[r].start < end; ++r)
    runs_.push_back(Run{runs[r].start - begin + at, runs[r].format});
  put_units(from.text().data() + begin, static_cast<std::size_t>(end - begin));
  paras_.insert(paras_.end(), from.paras().begin() + static_cast<std::ptrdiff_t>(first),
                from.paras().begin() + static_cast<std::ptrdiff_t>(last));
  mark_run_start(text_size());
}

std::uint32_t RtfParser::read_paragraph() {
  const std::uint32_t breaks = top_breaks_;
  while (p_ < end_ && top_breaks_ == breaks) step(end_);
  while (p_ < end_ && (*p_ == '\r' || *p_ == '\n')) ++p_;
  return top_breaks_ - breaks;
}

// Whether the text read in [text_from, text_to) (its runs recorded) is paragraph `para`
// of `previous` (its break too, unless it is the last), as Document::same_as sees it.
bool RtfParser::read_as(std::size_t text_from, std::size_t text_to, const Document& previous,
                        std::size_t para) const {
  const std::int32_t from = previous.para_start(para);
  const std::int32_t to =
      para + 1 < previous.paras().size() ? previous.para_start(para + 1) : previous.size();
  const auto len = static_cast<std::size_t>(to - from);
  if (text_to - text_from != len ||
      std::memcmp(text_.data() + text_from, previous.text().data() + from, len * 2) != 0)
    return false;
  if (len == 0) return true;
  const BaseFont& base = base_;
  const std::vector<Run>& theirs = previous.runs();
  std::size_t i = runs_.size() - 1, j = previous.run_index(from);
  while (i > 0 && static_cast<std::size_t>(runs_[i].start) > text_from) --i;
  auto end_of = [&](std::size_t k) {
    return k + 1 < runs_.size() ? static_cast<std::size_t>(runs_[k + 1].start) : text_to;
  };
  for (std::size_t at = 0; at < len;) {
    if (!same_look(runs_[i].format, theirs[j].format, base)) return false;
    const std::size_t mine_end = end_of(i) - text_from;
    const auto theirs_end = static_cast<std::size_t>(previous.run_end(j) - from);
    const std::size_t next = std::min(mine_end, theirs_end);
    if (next >= mine_end) ++i;
    if (next >= theirs_end) ++j;
    at = next;
  }
  return true;
}

Document RtfParser::run_again(const Again& again) {
  const char* const begin = p_;
  if (!start_again(again)) return run();
  // Paragraph by paragraph: one whose RTF repeats, met in its recorded state, is taken
  // from the previous document; any other is read.
  const std::size_t count = again.marks.paras.size();
  std::size_t para = 0;
  while (para + 1 < count && p_ < end_) {
    const std::size_t last = skip_repeated(again, begin, para);
    if (last > para) {
      take_paragraphs(again.previous, para, last);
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
  const std::size_t count = again.marks.paras.size();
  // Skipped paragraphs are not gathered: what is read is compared paragraph by paragraph.
  std::size_t para = 0;
  while (para + 1 < count && p_ < end_) {
    const std::size_t last = skip_repeated(again, begin, para);
    if (last > para) {
      para = last;
      continue;
    }
    flush_text();
    const std::size_t text_before = text_size(), paras_before = paras_.size();
    if (read_paragraph() != 1) return false;
    flush_text();
    if (paras_.size() != paras_before + 1 || !(paras_.back() == previous.paras()[para]) ||
        !read_as(text_before, text_size(), previous, para))
      return false;
    ++para;
  }
  if (para + 1 != count) return false;
  flush_text();
  const std::size_t text_before = text_size(), paras_before = paras_.size();
  parse_until(end_);
  flush_pending();
  flush_text();
  std::size_t text_end = text_size();
  const ParaFormat* last_format = &last_para_;
  if (break_at_end_) {
    // The break a reader drops at the end must be this paragraph's own: with none read
    // here it is the break of a skipped paragraph, and the document ends earlier.
    if (text_end - text_before < 2 || paras_.size() != paras_before + 1) return false;
    text_end -= 2;
    last_format = &paras_.back();
  } else if (paras_.size() != paras_before) {
    return false;
  }
  // The previous document keeps nothing (its marks would not be usable): anything kept
  // here makes a difference.
  return !kept_anything() && *last_format == previous.paras().back() &&
         read_as(text_before, text_end, previous, count - 1);
}

void RtfParser::run_text(const TextSink& sink) {
  sink_ = &sink;
  run();
  sink_ = nullptr;
}

void RtfParser::run_text(const TextSink& sink, std::vector<RtfTextSpan>& spans,
                         TextKept kept) {
  sink_ = &sink;
  if (kept == TextKept::Yes) {
    SpanListener<true> listener{spans};
    parse_until(end_, listener);
  } else {
    SpanListener<false> listener{spans};
    parse_until(end_, listener);
  }
  finish();
  sink_ = nullptr;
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

void read_rtf_text(std::string_view bytes, const std::function<void(std::u16string_view)>& sink) {
  RtfParser parser(bytes, BaseFont{}, ReadMode::TextOnly);
  parser.run_text(sink);
}

std::u16string read_rtf_text(std::string_view bytes) {
  std::u16string text;
  read_rtf_text(bytes, [&](std::u16string_view piece) { text.append(piece); });
  return text;
}

std::u16string read_rtf_text(std::string_view bytes, std::vector<RtfTextSpan>& spans) {
  std::u16string text;
  spans.clear();
  RtfParser parser(bytes, BaseFont{}, ReadMode::TextOnly);
  parser.run_text([&](std::u16string_view piece) { text.append(piece); }, spans,
                  RtfParser::TextKept::Yes);
  return text;
}

void read_rtf_text_spans(std::string_view bytes, std::vector<RtfTextSpan>& spans) {
  spans.clear();
  RtfParser parser(bytes, BaseFont{}, ReadMode::TextOnly);
  parser.run_text([](std::u16string_view) {}, spans, RtfParser::TextKept::No);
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
