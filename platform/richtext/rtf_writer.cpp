// The RTF writer. The output is ASCII, written as bytes or directly as UTF-16 units (TextRTF
// and SelRTF hand out UTF-16, so no second pass widens it). It goes into a buffer sized once
// from the document (or a reused one) and made a step ahead of the cursor, so each piece of output
// is a few stores rather than a call; the text is scanned a window of 32 units at a time, and the
// control words that change the bold to protected switches come from one table.
#include "platform/richtext/rtf_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_map>

#include "platform/richtext/huge_pages.h"
#include "platform/richtext/kept_rtf.h"
#include "platform/richtext/rtf_marks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace richtext {

namespace {

// The state of the output as a reader would see it, to emit only what changes.
struct Written {
  int font = 0;
  int half_points = -1;  // the first run always states its size
  int color = 0;
  int offset = 0;
};

// Whether a text unit goes out as it stands: printable ASCII other than \ { }.
inline bool plain_unit(char16_t c) {
  return c >= 0x20 && c < 0x7F && c != u'\\' && c != u'{' && c != u'}';
}

// The text goes out a window of up to kWindow units at a time: one pass over the window
// finds the units that are not plain, and the plain stretches between them are copied
// whole, so the work and the branches go with the special units, not with every unit.
constexpr std::size_t kWindow = 32;

// Loads src[0, len) (len <= kWindow; src[0, readable) may be read) into units (sixteen
// units, or kWindow when len is more), narrowed to bytes when Ch is char (each plain unit
// is ASCII; the others do not matter), and returns one bit for each of the first len units
// that is not plain.
template <typename Ch>
inline std::uint32_t load_window(const char16_t* src, std::size_t len, std::size_t readable,
                                 Ch* units, char16_t* tail) {
  const std::uint32_t in_window = len >= 32 ? ~0u : (1u << len) - 1;
#if defined(__SSE2__)
  if (readable < kWindow) {
    std::fill(std::copy_n(src, len, tail), tail + kWindow, u'\0');
    src = tail;
  }
  // c + 0x7FE0 maps 0x20..0x7E to the lowest signed values, everything else above them.
  const __m128i shift = _mm_set1_epi16(0x7FE0);
  const __m128i limit = _mm_set1_epi16(static_cast<short>(0x805F));
  const __m128i backslash = _mm_set1_epi16(u'\\');
  const __m128i open = _mm_set1_epi16(u'{');
  const __m128i close = _mm_set1_epi16(u'}');
  auto plain = [&](__m128i v) {
    const __m128i printable = _mm_cmplt_epi16(_mm_add_epi16(v, shift), limit);
    const __m128i special =
        _mm_or_si128(_mm_cmpeq_epi16(v, backslash),
                     _mm_or_si128(_mm_cmpeq_epi16(v, open), _mm_cmpeq_epi16(v, close)));
    return _mm_andnot_si128(special, printable);
  };
  std::uint32_t plain_bits = 0;
  const std::size_t blocks = len <= 16 ? 16 : kWindow;
  for (std::size_t k = 0; k < blocks; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k + 8));
    plain_bits |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(plain(a), plain(b))))
                  << k;
    if constexpr (sizeof(Ch) == 1) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(units + k), _mm_packus_epi16(a, b));
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(units + k), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(units + k + 8), b);
    }
  }
  return ~plain_bits & in_window;
#else
  (void)readable;
  (void)tail;
  std::uint32_t special = 0;
  for (std::size_t k = 0; k < len; ++k) {
    units[k] = static_cast<Ch>(src[k]);
    if (!plain_unit(src[k])) special |= 1u << k;
  }
  return special & in_window;
#endif
}

// Decimal digits of u: from its bit length, corrected by one power of ten.
inline int digit_count(unsigned u) {
  static constexpr unsigned powers[] = {0,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};
  const int bits = 32 - __builtin_clz(u | 1);
  const int guess = (bits * 1233) >> 12;  // bits * log10(2), rounded down
  return guess + (u >= powers[guess] ? 1 : 0);
}

// Writes v in decimal at d (at most 11 units) and returns the end.
template <typename C>
[[gnu::always_inline]] inline C* format_number(int v, C* d) {
  unsigned u = static_cast<unsigned>(v);
  if (v < 0) {
    *d++ = static_cast<C>('-');
    u = 0u - u;
  }
  // Written from the last digit back, two at a time.
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  C* const end = d + digit_count(u);
  C* e = end;
  while (u >= 100) {
    const unsigned r = (u % 100) * 2;
    u /= 100;
    *--e = static_cast<C>(pairs[r + 1]);
    *--e = static_cast<C>(pairs[r]);
  }
  if (u >= 10) {
    *--e = static_cast<C>(pairs[u * 2 + 1]);
    *--e = static_cast<C>(pairs[u * 2]);
  } else {
    *--e = static_cast<C>('0' + u);
  }
  return end;
}

// The on/off switches of a run, one bit each in this order, and the control words that
// take the output from one set of them to another: kSwitchWords[before << 5 | after].
constexpr int kSwitches = 5;
struct SwitchWords {
  char text[32] = {};
  std::uint8_t len = 0;
};
constexpr std::array<SwitchWords, (1 << (2 * kSwitches))> make_switch_words() {
  constexpr std::string_view on[kSwitches] = {"\\b", "\\i", "\\ul", "\\strike", "\\protect"};
  constexpr std::string_view off[kSwitches] = {"\\b0", "\\i0", "\\ulnone", "\\strike0",
                                               "\\protect0"};
  std::array<SwitchWords, (1 << (2 * kSwitches))> table{};
  for (unsigned before = 0; before < (1u << kSwitches); ++before) {
    for (unsigned after = 0; after < (1u << kSwitches); ++after) {
      SwitchWords& w = table[before << kSwitches | after];
      for (int k = 0; k < kSwitches; ++k) {
        if (((before ^ after) >> k & 1u) == 0) continue;
        for (char c : (after >> k & 1u) ? on[k] : off[k]) w.text[w.len++] = c;
      }
    }
  }
  return table;
}
constexpr auto kSwitchWords = make_switch_words();

// "\cfN" for the colour indexes most documents stay within, so that a change of run can
// copy it whole and count it only when the colour changes.
struct ColorWord {
  char text[16] = {};
  std::uint8_t len = 0;
};
constexpr std::size_t kColorWordCount = 256;
constexpr std::array<ColorWord, kColorWordCount> make_color_words() {
  std::array<ColorWord, kColorWordCount> table{};
  for (std::size_t id = 0; id < kColorWordCount; ++id) {
    ColorWord& w = table[id];
    for (char c : std::string_view("\\cf")) w.text[w.len++] = c;
    char digits[3] = {};
    int count = 0;
    for (std::size_t v = id; count == 0 || v > 0; v /= 10)
      digits[count++] = static_cast<char>('0' + v % 10);
    while (count > 0) w.text[w.len++] = digits[--count];
  }
  return table;
}
constexpr auto kColorWords = make_color_words();

inline unsigned switch_bits(bool bold, bool italic, bool underline, bool strike, bool protect) {
  return static_cast<unsigned>(bold) | static_cast<unsigned>(italic) << 1 |
         static_cast<unsigned>(underline) << 2 | static_cast<unsigned>(strike) << 3 |
         static_cast<unsigned>(protect) << 4;
}

// What a text unit that is not plain becomes, kept for the units met most recently
// (documents use few distinct non-ASCII characters, over and over): \ { } escaped, a tab
// as \tab (a control word, so a space delimits it from the text after it), anything else
// as \uN with a "?" fallback, N the unit as a signed 16-bit number.
struct Escape {
  char text[16] = {};
  std::uint32_t unit = 0x10000;  // no unit: empty
  std::uint8_t len = 0;
  bool delimit = false;
};

// Writes the \uN? form of c at d and returns the end (at most 9 bytes).
inline char* unicode_escape(char16_t c, char* d) {
  *d++ = '\\';
  *d++ = 'u';
  d = format_number(static_cast<std::int16_t>(c), d);
  *d++ = '?';
  return d;
}

inline Escape make_escape(char16_t c) {
  Escape e;
  e.unit = c;
  char* d = e.text;
  if (c == u'\t') {
    d = std::copy_n("\\tab", 4, d);
    e.delimit = true;
  } else if (c == u'\\' || c == u'{' || c == u'}') {
    *d++ = '\\';
    *d++ = static_cast<char>(c);
  } else {
    d = unicode_escape(c, d);
  }
  e.len = static_cast<std::uint8_t>(d - e.text);
  return e;
}

template <typename Ch>
class Writer {
 public:
  // `buffer`: storage to write into (its contents are dropped), so that a large output
  // can reuse memory that is already in use instead of faulting in fresh pages.
  Writer(const Document& doc, const RtfWriteOptions& o, std::basic_string<Ch> buffer = {})
      : doc_(doc), opt_(o), out_(std::move(buffer)), marks_(o.marks) {}

  std::basic_string<Ch> run() {
    // The tables are gathered while the body is written; the header goes out first with
    // what the first runs use, and is written again only when later runs add to it.
    collect_tables(kFirstRuns);
    // RTF kept with the document is mapped to the tables once, and its fonts and colours
    // join them before the header goes out.
    has_kept_ = doc_.kept() || !doc_.anchors().empty();
    if (has_kept_) prepare_kept();
    if (marks_) start_marks();
    // Room for the text, a few control words per run and paragraph and the tables; a
    // document with much non-ASCII text grows the buffer once or twice.
    const std::size_t n = doc_.text().size();
    std::size_t estimate =
        n + n / 8 + doc_.runs().size() * 24 + doc_.paras().size() * 16 + colors_.size() * 32 + 512;
    for (const std::u16string& f : fonts_) estimate += 40 + f.size() * 8;
    estimate += kept_bytes_;
    // A buffer large enough keeps its contents as room to write over (zeroing it first
    // would be one more pass over the whole output); a smaller one is dropped before it
    // grows, so that nothing is copied.
    if (out_.capacity() < estimate) {
      out_.clear();
      out_.reserve(estimate);
      advise_huge_pages(out_.data(), out_.capacity() * sizeof(Ch));
    }
    step_ = std::min(estimate, kStep);
    p_ = out_.data();
    room_end_ = p_ + out_.size();
    if (out_.size() < step_) grow(0);
    header();
    const std::size_t first_fonts = fonts_.size();
    const std::size_t first_colors = colors_.size();
    body_start_ = written();
    if (marks_) marks_->body = body_start_;
    // Marks are not kept for a document with kept RTF: reading its RTF again reads it all.
    const std::size_t last_run = has_kept_ ? body_with_anchors()
                                 : marks_  ? body<true, false>()
                                           : body<false, false>();
    // Runs the body never reached (they start at the end of the text) still name their
    // font and colour in the tables.
    const auto& runs = doc_.runs();
    for (std::size_t r = last_run + 1; r < runs.size(); ++r) {
      font_index(runs[r].format);
      if (runs[r].format.color) color_index(*runs[r].format.color);
    }
    if (fonts_.size() != first_fonts || colors_.size() != first_colors) rewrite_header();
    if (marks_)
      marks_->usable =
          !has_kept_ && base_reads_back_ && fonts_.size() < 4000 && colors_.size() < 4000;
    Out(*this).put_checked("}\r\n");
    out_.resize(written());
    release_unused(out_.data(), (out_.size() + 1) * sizeof(Ch), out_.capacity() * sizeof(Ch));
    return std::move(out_);
  }

 private:
  // How far ahead of the run being written the runs are fetched.
  static constexpr std::size_t kRunsAhead = 16;
  // Runs looked at for the tables before the header is written.
  static constexpr std::size_t kFirstRuns = 256;

  // The header with the tables as they stand, written at the cursor.
  void header() {
    {
      Out o(*this);
      o.put_checked("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl");
      for (std::size_t i = 0; i < fonts_.size(); ++i) {
        o.ensure(48);
        o.put("{\\f");
        o.number(static_cast<int>(i));
        o.put("\\fnil\\fcharset");
        o.number(font_charsets_[i]);
        o.put(" ");
        escaped_text(o, fonts_[i]);
        o.put_checked(";}");
      }
      o.put_checked("}\r\n{\\colortbl ;");
      for (Rgb c : colors_) {
        o.ensure(32);
        o.put("\\red");
        o.number(static_cast<int>(c & 0xFF));
        o.put("\\green");
        o.number(static_cast<int>((c >> 8) & 0xFF));
        o.put("\\blue");
        o.number(static_cast<int>((c >> 16) & 0xFF));
        o.put(";");
      }
      o.put_checked("}\r\n");
      if (!head_rtf_.empty()) {
        o.put_checked(head_rtf_);
        o.put_checked("\r\n");
      }
      o.put_checked("\\viewkind4\\uc1");
    }
  }

  // The tables grew after the header went out: the header is written again after the
  // body, and the body moved to follow it (the marks with it).
  [[gnu::noinline]] void rewrite_header() {
    const std::size_t old_body = body_start_;
    const std::size_t body_end = written();
    header();
    const std::basic_string<Ch> head(out_.data() + body_end, written() - body_end);
    Ch* const data = out_.data();
    std::memmove(data + head.size(), data + old_body, (body_end - old_body) * sizeof(Ch));
    std::memcpy(data, head.data(), head.size() * sizeof(Ch));
    p_ = data + head.size() + (body_end - old_body);
    if (marks_) {
      marks_->body = head.size();
      const auto shift = static_cast<std::uint32_t>(head.size() - old_body);
      for (RtfMarks::Para& para : marks_->paras) para.start += shift;
    }
  }

  void collect_tables(std::size_t limit) {
    fonts_.push_back(opt_.base.name);
    font_charsets_.push_back(opt_.base.charset);
    if (opt_.first_color) color_index(*opt_.first_color);
    const auto& runs = doc_.runs();
    for (const Run& r : std::span(runs.data(), std::min(limit, runs.size()))) {
      font_index(r.format);
      if (r.format.color) color_index(*r.format.color);
    }
  }

  // Neighbouring runs mostly share their font, so the last name looked up is checked
  // before the table.
  int font_index(const CharFormat& f) {
    if (f.font_name.empty()) return 0;
    return named_font_index(f);
  }
  [[gnu::noinline]] int named_font_index(const CharFormat& f) {
    if (last_font_id_ > 0 && f.font_name.size() == fonts_[last_font_id_].size() &&
        std::memcmp(f.font_name.data(), fonts_[last_font_id_].data(),
                    f.font_name.size() * sizeof(char16_t)) == 0)
      return last_font_id_;
    auto it = font_ids_.find(f.font_name);
    if (it != font_ids_.end()) return last_font_id_ = it->second;
    int id = static_cast<int>(fonts_.size());
    fonts_.push_back(f.font_name);
    font_charsets_.push_back(f.charset);
    font_ids_.emplace(f.font_name, id);
    return last_font_id_ = id;
  }

  // Neighbouring runs mostly share their colour too: the last one looked up is kept with
  // its index.
  static std::uint64_t color_key(Rgb c) { return std::uint64_t{1} << 32 | c; }
  int color_index(Rgb c) {
    if (color_key(c) == last_color_key_) return last_color_id_;
    return new_color_index(c);
  }
  [[gnu::noinline]] int new_color_index(Rgb c) {
    last_color_key_ = color_key(c);
    auto it = color_ids_.find(c);
    if (it != color_ids_.end()) return last_color_id_ = it->second;
    colors_.push_back(c);
    int id = static_cast<int>(colors_.size());
    color_ids_.emplace(c, id);
    return last_color_id_ = id;
  }
  // The colour index of a run (0: automatic), without a branch on whether it has one.
  [[gnu::always_inline]] int color_of(const CharFormat& f) {
    const Rgb c = f.color.value_or(0);
    const int has = f.color.has_value() ? 1 : 0;
    int id = color_key(c) == last_color_key_ ? last_color_id_ : 0;
    if (has && id == 0) [[unlikely]]
      id = new_color_index(c);
    return id & -has;
  }

  // The output of one function goes through an Out: a local copy of the write position,
  // which the compiler keeps in a register (the member p_ would be stored and loaded
  // again around every byte, since a byte store may alias it), written back when the Out
  // ends or before another function writes. Nothing is checked per piece: ensure() makes
  // room beforehand for each piece of bounded size. A fresh buffer is zero-filled (resize)
  // only a step ahead of the cursor, so the untouched rest of the reserve costs no memory.
  static constexpr std::size_t kStep = 1 << 14;
  class Out {
   public:
    explicit Out(Writer& w) : w_(w), p_(w.p_), end_(w.room_end_) {}
    ~Out() { flush(); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    // Around a call of another function that writes (which may also grow the buffer).
    void flush() { w_.p_ = p_; }
    void reload() {
      p_ = w_.p_;
      end_ = w_.room_end_;
    }

    [[gnu::always_inline]] void ensure(std::size_t n) {
      if (static_cast<std::size_t>(end_ - p_) < n) {
        flush();
        w_.grow(n);
        reload();
      }
    }
    Ch* at() { return p_; }
    void advance(std::size_t n) { p_ += n; }

    [[gnu::always_inline]] void put(std::string_view s) {
      if constexpr (sizeof(Ch) == 1) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
      } else {
        for (char c : s) *p_++ = static_cast<Ch>(c);
      }
    }
    [[gnu::always_inline]] void put(char c) { *p_++ = static_cast<Ch>(c); }
    void put_checked(std::string_view s) {
      ensure(s.size());
      put(s);
    }
    // Copies all of a fixed-size array to the cursor without moving it (the caller moves
    // it by the part that counts).
    template <std::size_t N>
    void copy_fixed(const char (&a)[N]) {
      static_assert(N % 16 == 0);
      if constexpr (sizeof(Ch) == 1) {
        std::memcpy(p_, a, N);
      } else {
#if defined(__SSE2__)
        for (std::size_t k = 0; k < N; k += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p_ + k),
                           _mm_unpacklo_epi8(v, _mm_setzero_si128()));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p_ + k + 8),
                           _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        }
#else
        for (std::size_t k = 0; k < N; ++k) p_[k] = static_cast<Ch>(a[k]);
#endif
      }
    }
    // Copies a whole window of units (kWindow) to the cursor plus `offset`, without moving
    // the cursor.
    void copy_units(const Ch* units, std::size_t offset) {
      std::memcpy(p_ + offset, units, kWindow * sizeof(Ch));
    }
    // At most 11 units.
    [[gnu::always_inline]] void number(int v) {
      p_ = format_number(v, p_);
    }

    [[gnu::always_inline]] void word(std::string_view w) {
      put(w);
      w_.delimit_ = true;
    }
    [[gnu::always_inline]] void word(std::string_view w, int v) {
      put(w);
      number(v);
      w_.delimit_ = true;
    }

   private:
    Writer& w_;
    Ch* p_;
    Ch* end_;
  };

  // Room made a step at a time: bytes by a memset (resize); UTF-16 units by appending
  // zeroes, copied as memcpy does, as std::basic_string<char16_t>::resize fills a unit at a
  // time.
  static inline const Ch kZeros[kStep] = {};
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t at = written();
    out_.resize(at);
    if constexpr (sizeof(Ch) == 1) {
      out_.resize(at + std::max(n, step_));  // a memset
    } else {
      for (std::size_t want = std::max(n, step_); want > 0;) {
        const std::size_t piece = std::min(want, kStep);
        out_.append(kZeros, piece);
        want -= piece;
      }
    }
    p_ = out_.data() + at;
    room_end_ = out_.data() + out_.size();
  }
  std::size_t written() const {
    return static_cast<std::size_t>(p_ - out_.data());
  }

  void para_format(const ParaFormat& p) {
    Out o(*this);
    o.ensure(64);
    o.word("\\pard");
    if (p.alignment == Alignment::Right) o.word("\\qr");
    if (p.alignment == Alignment::Center) o.word("\\qc");
    int li = p.indent + p.hanging;
    int fi = -p.hanging;
    if (li != 0) o.word("\\li", li);
    if (fi != 0) o.word("\\fi", fi);
    if (p.right_indent != 0) o.word("\\ri", p.right_indent);
    for (int t : p.tabs) {
      o.ensure(16);
      o.word("\\tx", t);
    }
    if (const std::string* list = list_rtf(p)) {
      // A list paragraph keeps its own list words; its number text is an anchor.
      o.put_checked(*list);
      delimit_ = !list->empty() && list->back() != '}';
    } else if (p.bullet) {
      o.ensure(80);
      o.put(kBulletText);
      o.put(kBulletNumbering);
      delimit_ = false;
    }
  }

  // Whether f differs from the run written last in its colour and switches at most:
  // neighbouring runs mostly share their font, size and offset (and a font name is
  // shared, or empty, so comparing where it lives compares it).
  [[gnu::always_inline]] bool only_color_and_switches_differ(const CharFormat& f) const {
    const CharFormat* l = last_format_;
    return l && f.font_name.empty() == l->font_name.empty() &&
           (f.font_name.empty() || f.font_name.data() == l->font_name.data()) &&
           f.size == l->size && f.offset == l->offset && f.charset == l->charset;
  }

  static bool color_reads_back(const CharFormat& f) {
    return !(f.color && *f.color > 0xFFFFFF);
  }

  template <bool Marks>
  [[gnu::always_inline]] void char_format(const CharFormat& f) {
    if (only_color_and_switches_differ(f)) [[likely]] {
      color_and_switches<Marks>(f);
      return;
    }
    full_char_format(f);
  }

  // The colour and the switches of a run whose font, size and offset are those written.
  // Both words are copied whole and counted only if they change: in prose what changes
  // from one run to the next follows no pattern, and a branch on it is mostly mispredicted.
  template <bool Marks>
  [[gnu::always_inline]] void color_and_switches(const CharFormat& f) {
    last_format_ = &f;
    const int color = color_of(f);
    const unsigned after = switch_bits(f.bold, f.italic, f.underline, f.strikethrough, f.protect);
    const SwitchWords& sw = kSwitchWords[written_switches_ << kSwitches | after];
    const bool recolor = color != w_.color;
    Out o(*this);
    o.ensure(sizeof(ColorWord::text) + sizeof(SwitchWords::text));
    if (static_cast<std::size_t>(color) < kColorWordCount) [[likely]] {
      const ColorWord& cw = kColorWords[static_cast<std::size_t>(color)];
      o.copy_fixed(cw.text);
      o.advance(cw.len & -static_cast<unsigned>(recolor));
    } else if (recolor) {
      o.word("\\cf", color);
    }
    o.copy_fixed(sw.text);
    o.advance(sw.len);
    delimit_ = delimit_ | recolor | (sw.len != 0);
    w_.color = color;
    written_switches_ = after;
    if constexpr (Marks) {
      view_.color = color;  // colour indexes are never negative
      view_switches();
      run_exact_ = rest_exact_ && color_reads_back(f);
    }
  }

  [[gnu::noinline]] void full_char_format(const CharFormat& f) {
    last_format_ = &f;
    Out o(*this);
    o.ensure(160);  // every control word below, each with its number
    int font = font_index(f);
    if (font != w_.font) o.word("\\f", w_.font = font);
    // Runs mostly share a size; the rounding is done once per size.
    const float size = effective_size(f, opt_.base);
    if (!(size == last_size_)) {
      last_size_ = size;
      last_half_points_ = static_cast<int>(std::lround(size * 2));
    }
    int hp = last_half_points_;
    if (hp != w_.half_points) o.word("\\fs", w_.half_points = hp);
    int color = f.color ? color_index(*f.color) : 0;
    if (color != w_.color) o.word("\\cf", w_.color = color);
    o.flush();
    switches(f);
    o.reload();
    if (f.offset != w_.offset) {
      w_.offset = f.offset;
      if (f.offset > 0)
        o.word("\\up", (f.offset + 5) / 10);
      else if (f.offset < 0)
        o.word("\\dn", (-f.offset + 5) / 10);
      else
        o.word("\\up0");
    }
    if (marks_) {
      view_from_written();
      // Most runs take their font and size from the base: only their charset can differ.
      const bool from_base = f.font_name.empty() && f.size == 0 && f.offset == 0;
      rest_exact_ = from_base ? f.charset == opt_.base.charset : reads_back(f, font);
      run_exact_ = rest_exact_ && color_reads_back(f);
    }
  }

  // The switches that change go out together, from a table.
  void switches(const CharFormat& f) {
    const unsigned before = written_switches_;
    const unsigned after = switch_bits(f.bold, f.italic, f.underline, f.strikethrough, f.protect);
    if (before == after) return;
    Out o(*this);
    o.ensure(sizeof(SwitchWords::text));
    written_switches_ = after;
    const SwitchWords& sw = kSwitchWords[before << kSwitches | after];
    o.copy_fixed(sw.text);
    o.advance(sw.len);
    delimit_ = true;
  }

  // ---- marks: what a reader of this output holds, and where it gets back what was written

  void start_marks() {
    *marks_ = RtfMarks{};
    marks_->paras.reserve(doc_.paras().size());
    const BaseFont& base = opt_.base;
    base_half_points_ = static_cast<int>(base.size * 2 + 0.5f);
    const bool base_reads_back =
        !base.name.empty() && base.name.size() <= 255 &&
        base.name.find(u';') == std::u16string::npos && base.charset >= 0 && base.charset <= 255 &&
        base.size > 0 && base.size < 1638 && std::lround(base.size * 2) == base_half_points_;
    // The reader keeps at most 4096 fonts and colours: checked once the tables are known.
    base_reads_back_ = base_reads_back;
  }

  // The character state a reader holds after reading what has been written so far, with
  // the reader's own limits applied.
  void view_from_written() {
    if (w_.font != 0) font_stated_ = true;
    view_.font = font_stated_ ? w_.font : -1;
    view_.half_points = std::clamp(w_.half_points, 0, 3276);
    view_.color = std::max(w_.color, 0);
    view_switches();
    const int steps = (std::abs(w_.offset) + 5) / 10;
    const int twips = std::clamp(std::clamp(steps, 0, 3168) * 10, -31680, 31680);
    view_.offset = w_.offset > 0 ? twips : w_.offset < 0 ? -twips : 0;
  }

  void view_switches() {
    const unsigned s = written_switches_;
    view_.bold = s & 1u;
    view_.italic = s >> 1 & 1u;
    view_.underline = s >> 2 & 1u;
    view_.strike = s >> 3 & 1u;
    view_.protect = s >> 4 & 1u;
  }

  bool reads_back(const CharFormat& f, int font) const {
    return run_format_reads_back(f, opt_.base, base_half_points_,
                                 font_charsets_[static_cast<std::size_t>(font)]);
  }
  static bool reads_back(const ParaFormat& p) { return para_format_reads_back(p); }

  // Whether view_ differs from `before`, its value when written_switches_ was
  // `before_switches`. RtfChar's == compares it as bytes, a word at a time, and right
  // after view_'s switches are stored a byte each, loading them as a word waits for the
  // stores to leave the core: its switches are those of written_switches_.
  bool view_changed(const RtfChar& before, unsigned before_switches) const {
    return before.font != view_.font || before.color != view_.color ||
           before.half_points != view_.half_points || before.offset != view_.offset ||
           before_switches != written_switches_;
  }

  // RtfChar's ==, a field at a time.
  static bool same_view(const RtfChar& a, const RtfChar& b) {
    return a.font == b.font && a.color == b.color && a.half_points == b.half_points &&
           a.offset == b.offset && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline && a.strike == b.strike && a.protect == b.protect &&
           a.hidden == b.hidden;
  }

  std::uint32_t state_index() {
    auto& states = marks_->states;
    if (last_state_ < states.size() && same_view(states[last_state_], view_))
      return static_cast<std::uint32_t>(last_state_);
    // Documents move between a few states: the latest ones are looked at, no more.
    for (std::size_t i = states.size(); i-- > 0 && states.size() - i <= 16;)
      if (same_view(states[i], view_)) return static_cast<std::uint32_t>(last_state_ = i);
    states.push_back(view_);
    return static_cast<std::uint32_t>(last_state_ = states.size() - 1);
  }

  // A paragraph begins at the current end of the output; `before` is the format of the
  // paragraph before it, or none for the first.
  void mark_paragraph(const ParaFormat* before) {
    std::uint32_t state = state_index();
    if (!before || reads_back(*before)) state |= RtfMarks::Known;
    marks_->paras.push_back(RtfMarks::Para{static_cast<std::uint32_t>(written()), state});
  }

  void end_mark() {
    if (para_exact_) marks_->paras.back().state |= RtfMarks::Exact;
  }

  // A unit of the text that is not plain; room for sizeof(Escape::text) units must have
  // been made. Returns whether text after it needs a delimiting space.
  bool escaped_unit(Out& o, char16_t c) {
    Escape& e = escapes_[c & 0xFF];
    if (e.unit != c) e = make_escape(c);
    o.copy_fixed(e.text);
    o.advance(e.len);
    return e.delimit;
  }

  // A font name: \ { } escaped, anything else that is not plain as \uN?.
  void escaped_text(Out& o, std::u16string_view s) {
    for (char16_t c : s) {
      o.ensure(16);
      if (plain_unit(c)) {
        o.put(static_cast<char>(c));
      } else if (c == u'\\' || c == u'{' || c == u'}') {
        o.put('\\');
        o.put(static_cast<char>(c));
      } else {
        char e[16];
        o.put(std::string_view(e, static_cast<std::size_t>(unicode_escape(c, e) - e)));
      }
    }
  }

  // Takes the output from run `run` to the last run that starts at or before `pos`, which
  // the next one does, and returns that run; `next` becomes where the run after it starts
  // (the end of the text for the last run).
  template <bool Marks>
  [[gnu::always_inline]] std::size_t change_runs(std::size_t pos, std::size_t run,
                                                 std::size_t& next) {
    const auto& runs = doc_.runs();
    const std::size_t run_count = runs.size();
    // The runs are read once, in order, a few every line of text: the ones a little
    // ahead are fetched now rather than waited for. A run is smaller than a cache line,
    // so one fetch per run reaches every line; one past the end fetches nothing harmful.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(runs.data()) +
                                                     (run + kRunsAhead) * sizeof(Run)));
    static_assert(sizeof(Run) <= 64);
    RtfChar before;
    unsigned before_switches = 0;
    if constexpr (Marks) {
      before = view_;
      before_switches = written_switches_;
    }
    [[maybe_unused]] std::size_t changes = 0;
    for (;;) {
      ++run;
      ++changes;
      char_format<Marks>(runs[run].format);
      next =
          run + 1 < run_count ? static_cast<std::size_t>(runs[run + 1].start) : doc_.text().size();
      if (next > pos) break;
    }
    // A reader merges a run that looks like the one before and never sees an empty one.
    if constexpr (Marks)
      para_exact_ =
          para_exact_ && run_exact_ && changes == 1 && view_changed(before, before_switches);
    return run;
  }

  // Returns the last run it wrote. With Anchors, the document's anchors are written where
  // they stand, each position they stand at one more place for the text to stop.
  template <bool Marks, bool Anchors>
  std::size_t body() {
    const std::u16string& text = doc_.text();
    const auto& runs = doc_.runs();
    const auto& paras = doc_.paras();
    std::size_t para = 0;
    std::size_t run = 0;
    const ParaFormat* last_para = nullptr;
    auto start_paragraph = [&] {
      const ParaFormat& p = paras[std::min(para, paras.size() - 1)];
      if constexpr (Marks) {
        mark_paragraph(last_para);
        para_exact_ = run_exact_ && para < paras.size() && reads_back(p);
      }
      if (!last_para || !(*last_para == p) || p.bullet || p.list) para_format(p);
      last_para = &p;
    };
    start_paragraph();
    char_format<Marks>(runs[0].format);
    if constexpr (Marks) para_exact_ = para_exact_ && run_exact_;
    Out o(*this);
    const char16_t* src = text.data();
    const std::size_t n = text.size();
    const std::size_t run_count = runs.size();
    auto next_start = [&] {
      return run + 1 < run_count ? static_cast<std::size_t>(runs[run + 1].start) : n;
    };
    // Where the next run starts; never before the window, whose runs are changed at the
    // position they start (a run that starts on the LF of a break is changed after it).
    std::size_t run_end = next_start();
    // delimit_ while the text is written, in a register: a byte of output may alias the
    // member, which would be stored and loaded again around every store.
    bool delimit = delimit_;
    for (std::size_t i = 0; i < n;) {
      const std::size_t len = std::min(n - i, kWindow);
      std::uint32_t special = load_window(src + i, len, n - i, window_, tail_);
      // A run that starts inside the window is one more position to stop at, so that the
      // short runs of prose share a window.
      auto cut_at = [&] {
        std::size_t stop = run_end;
        if constexpr (Anchors) stop = std::min(stop, anchor_at_);
        const std::size_t d = stop - i;
        return d < len ? 1u << d : 0u;
      };
      std::uint32_t cut = cut_at();
      // Room for every unit escaped, and for the whole-window copies past the end.
      o.ensure(kWindow * 10 + 64);
      std::size_t from = 0;
      bool paragraph = false;
      for (;;) {
        // The plain stretch [from, to), after a space where the last control word needs
        // one; the window is copied whole and the cursor moves by the stretch.
        const std::uint32_t stops = special | cut;
        const std::size_t to = stops ? static_cast<std::size_t>(__builtin_ctz(stops)) : len;
        const bool stretch = to > from;
        const std::size_t space = delimit && stretch ? 1 : 0;
        o.at()[0] = static_cast<Ch>(' ');
        o.copy_units(window_ + from, space);
        o.advance(space + (to - from));
        delimit = delimit && !stretch;
        if (!stops) break;
        from = to;
        if (cut >> to & 1u) {
          // The next run begins here; a unit that is not plain there is written after it.
          o.flush();
          delimit_ = delimit;
          if constexpr (Anchors) {
            if (i + to >= anchor_at_) write_anchors(i + to);
            if (i + to >= run_end) run = change_runs<Marks>(i + to, run, run_end);
          } else {
            run = change_runs<Marks>(i + to, run, run_end);
          }
          delimit = delimit_;
          o.reload();
          cut = cut_at();
          o.ensure(kWindow * 10 + 64);
          continue;
        }
        const char16_t c = src[i + to];
        if (c == u'\r' && i + to + 1 < n && src[i + to + 1] == u'\n') {
          o.put("\\par\r\n");
          delimit = false;
          if constexpr (Marks) {
            // A run that starts on the LF is written after the break, which a reader reads
            // in the run before.
            if (run_end == i + to + 1) para_exact_ = false;
            end_mark();
          }
          i += to + 2;
          paragraph = true;
          break;
        }
        // A lone CR or LF reads as a paragraph break.
        if constexpr (Marks)
          if (c == u'\r' || c == u'\n') para_exact_ = false;
        delimit = escaped_unit(o, c);
        from = to + 1;
        special &= special - 1;
      }
      if (paragraph) {
        ++para;
        o.flush();
        delimit_ = delimit;
        // An anchor between the CR and the LF goes after the break.
        if constexpr (Anchors)
          if (anchor_at_ < i) write_anchors(i - 1);
        start_paragraph();
        if (run_end <= i && i < n) run = change_runs<Marks>(i, run, run_end);
        delimit = delimit_;
        o.reload();
        continue;
      }
      i += len;
    }
    delimit_ = delimit;
    if constexpr (Anchors) {
      o.flush();
      write_anchors(SIZE_MAX);
      o.reload();
    }
    o.ensure(8);
    o.put("\\par\r\n");
    if constexpr (Marks) end_mark();
    return run;
  }

  // ---- RTF kept with the document

  // Out of line, so that the paths of documents without kept RTF compile as they would alone
  // (the small helpers those paths use are always inlined for the same reason).
  [[gnu::noinline]] std::size_t body_with_anchors() { return body<false, true>(); }
  [[gnu::noinline]] int kept_font_index(const CharFormat& f) { return font_index(f); }
  [[gnu::noinline]] int kept_color_index(Rgb c) { return color_index(c); }

  // Maps the fonts and colours of kept groups into the writer's tables.
  class TableMap : public KeptTableMap {
   public:
    explicit TableMap(Writer& w) : w_(w) {}
    int font(const RtfTables::Font* font) override {
      // The base font, and a number the group's tables lack, are the first font.
      if (!font || font->name.empty() || font->name == w_.opt_.base.name) return 0;
      auto it = ids_.find(font);
      if (it != ids_.end()) return it->second;
      CharFormat f;
      f.font_name = font->name;
      f.charset = font->charset;
      const int id = w_.kept_font_index(f);
      ids_.emplace(font, id);
      return id;
    }
    int color(Rgb c) override { return w_.kept_color_index(c); }

   private:
    Writer& w_;
    std::unordered_map<const RtfTables::Font*, int> ids_;
  };

  void prepare_kept() {
    TableMap map(*this);
    // Only what goes out joins the tables: list formats that paragraphs use, and the number
    // text of paragraphs in a list.
    if (const KeptDocument* kept = doc_.kept().get()) {
      for (const KeptGroup& g : kept->head) rewrite_kept(g.rtf, g.tables.get(), map, head_rtf_);
      list_rtf_.resize(kept->lists.size());
      list_used_.assign(kept->lists.size() + 1, 0);
      for (const ParaFormat& p : doc_.paras())
        if (p.list <= kept->lists.size()) list_used_[p.list] = 1;
      for (std::size_t i = 0; i < kept->lists.size(); ++i) {
        if (!list_used_[i + 1]) continue;
        const ListFormat& l = kept->lists[i];
        std::string& out = list_rtf_[i];
        if (l.ls > 0) {
          out += "\\ls" + std::to_string(l.ls);
          if (l.ilvl >= 0) out += "\\ilvl" + std::to_string(l.ilvl);
        }
        if (!l.pn.empty()) rewrite_kept(l.pn, kept->tables.get(), map, out);
        // Numbering that comes out as the box's own bullet is written as that bullet, which
        // is how it reads back.
        if (out == kBulletNumbering) out.clear();
        kept_bytes_ += out.size();
      }
    }
    const auto& anchors = doc_.anchors();
    anchor_rtf_.resize(anchors.size());
    for (std::size_t i = 0; i < anchors.size(); ++i) {
      const Anchor& a = anchors[i];
      if (a.kind == AnchorKind::ParagraphMark && !list_rtf(doc_.paras()[doc_.para_index(a.pos)]))
        continue;
      // A document-level group that edits left before all the text goes with the document's
      // own, where a reader takes it for one.
      const bool head =
          a.pos == 0 && a.kind == AnchorKind::Inline && is_document_group(a.group->rtf);
      rewrite_kept(a.group->rtf, a.group->tables.get(), map, head ? head_rtf_ : anchor_rtf_[i]);
      kept_bytes_ += anchor_rtf_[i].size();
    }
    kept_bytes_ += head_rtf_.size();
    next_anchor_ = 0;
    anchor_at_ = anchors.empty() ? SIZE_MAX : static_cast<std::size_t>(anchors[0].pos);
  }

  // The list words of a paragraph, or null when it has none.
  const std::string* list_rtf(const ParaFormat& p) const {
    if (p.list == 0 || p.list > list_rtf_.size() || !list_used_[p.list] ||
        list_rtf_[p.list - 1u].empty())
      return nullptr;
    return &list_rtf_[p.list - 1u];
  }

  // Writes the anchors that stand at or before `pos` (a list paragraph's number text only
  // in a paragraph that is still in a list: the others are empty).
  void write_anchors(std::size_t pos) {
    const auto& anchors = doc_.anchors();
    Out o(*this);
    while (next_anchor_ < anchors.size() &&
           static_cast<std::size_t>(anchors[next_anchor_].pos) <= pos) {
      const std::string& rtf = anchor_rtf_[next_anchor_++];
      if (rtf.empty()) continue;
      o.put_checked(rtf);
      delimit_ = false;
    }
    anchor_at_ = next_anchor_ < anchors.size() ? static_cast<std::size_t>(anchors[next_anchor_].pos)
                                               : SIZE_MAX;
  }

  const Document& doc_;
  const RtfWriteOptions& opt_;
  std::basic_string<Ch> out_;  // written up to p_, room to write over from there to room_end_
  Ch* p_ = nullptr;
  std::size_t step_ = kStep;
  Ch* room_end_ = nullptr;  // apart from p_: loading both at once defeats store forwarding
  std::vector<std::u16string> fonts_;
  std::vector<int> font_charsets_;
  std::unordered_map<std::u16string, int> font_ids_;
  int last_font_id_ = 0;
  std::vector<Rgb> colors_;
  std::unordered_map<Rgb, int> color_ids_;
  int last_color_id_ = 0;
  std::uint64_t last_color_key_ = 0;  // color_key of the colour last_color_id_ names; 0: none
  std::array<Escape, 256> escapes_{};
  // The current window of text, and room after it: copy_units reads a whole window from
  // any position in the first half.
  Ch window_[2 * kWindow] = {};
  char16_t tail_[kWindow] = {};  // the last units of the text, then zeroes
  float last_size_ = -1;
  int last_half_points_ = 0;
  Written w_;
  unsigned written_switches_ = 0;  // the switches written, as switch_bits gives them
  bool delimit_ = false;
  RtfMarks* marks_ = nullptr;
  RtfChar view_;              // what a reader holds, in its terms
  bool font_stated_ = false;  // until a font is named, a reader holds "the default font"
  bool run_exact_ = true;
  bool rest_exact_ = true;  // run_exact_ but for the colour, for the run written last
  bool para_exact_ = true;
  int base_half_points_ = 0;
  bool base_reads_back_ = false;
  std::size_t body_start_ = 0;
  const CharFormat* last_format_ = nullptr;  // the run char_format wrote last
  std::size_t last_state_ = 0;
  // Kept RTF, mapped to this writer's tables.
  bool has_kept_ = false;
  std::string head_rtf_;
  std::vector<std::string> list_rtf_;
  std::vector<std::string> anchor_rtf_;
  std::size_t kept_bytes_ = 0;
  std::size_t next_anchor_ = 0;
  std::size_t anchor_at_ = SIZE_MAX;  // where the next anchor stands
  std::vector<char> list_used_;       // by list number: a paragraph is in that list
};

}  // namespace

bool run_format_reads_back(const CharFormat& f, const BaseFont& base, int base_half_points,
                           int table_charset) {
  if (f.font_name.empty()) {
    if (f.charset != base.charset) return false;
  } else if (f.font_name == base.name || f.font_name.size() > 255 ||
             f.font_name.str().find(u';') != std::u16string::npos || f.charset < 0 ||
             f.charset > 255 || f.charset != table_charset) {
    return false;
  }
  if (f.size != 0) {
    if (!(f.size > 0 && f.size < 1638)) return false;
    const long hp = std::lround(f.size * 2);
    if (hp > 3276 || hp == base_half_points || static_cast<float>(hp) / 2 != f.size)
      return false;
  }
  return f.offset % 10 == 0 && f.offset >= -31680 && f.offset <= 31680;
}

bool para_format_reads_back(const ParaFormat& p) {
  const long li = static_cast<long>(p.indent) + p.hanging;
  const long fi = -static_cast<long>(p.hanging);
  if (std::labs(li) > 31680 || std::labs(fi) > 31680 || p.right_indent < -31680 ||
      p.right_indent > 31680 || p.tabs.size() > 64)
    return false;
  for (std::size_t i = 0; i < p.tabs.size(); ++i)
    if (p.tabs[i] < 0 || p.tabs[i] > 31680 || (i > 0 && p.tabs[i] <= p.tabs[i - 1])) return false;
  return true;
}

std::string write_rtf(const Document& doc, const RtfWriteOptions& options) {
  return Writer<char>(doc, options).run();
}

std::u16string write_rtf_utf16(const Document& doc, const RtfWriteOptions& options,
                               std::u16string buffer) {
  return Writer<char16_t>(doc, options, std::move(buffer)).run();
}

}  // namespace richtext
