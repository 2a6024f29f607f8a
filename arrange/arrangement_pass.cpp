// The arrangement pass (see arrangement_pass.h).
#include "arrange/arrangement_pass.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "arrange/incremental_pass.h"
#include "arrange/rtf_text_map.h"
#include "arrange/word_prefilter.h"
#include "caret/string_replace.h"
#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"
#include "platform/ui/ui.h"
#include "platform/unicode/unicode.h"

namespace scrivora {
namespace {

// Releases the draw lock however the pass ends.
class DrawLock {
 public:
  explicit DrawLock(ole::HWND hwnd) { ui::LockWindowUpdate(hwnd); }
  ~DrawLock() { ui::LockWindowUpdate(0); }
  DrawLock(const DrawLock&) = delete;
  DrawLock& operator=(const DrawLock&) = delete;
};

constexpr ole::IID NullIid{};

// One Boolean property of a font object, read through IDispatch and made a Boolean.
VARIANT_BOOL font_flag(const ole::ComPtr<ole::IFontDisp>& font, ole::DISPID member) {
  if (!font) throw ole::ComError(ole::ctl_error(91), u"Object variable not set");
  ole::DISPPARAMS none{nullptr, nullptr, 0, 0};
  ole::Variant result;
  ole::check(font->Invoke(member, NullIid, 0, ole::DISPATCH_PROPERTYGET, &none, result.put(),
                          nullptr, nullptr));
  return result.to_bool();
}

// The prefilter of the last table seen on this thread: tables change rarely (words are
// only ever added), so the automaton is built once and reused while the words match.
struct PrefilterCache {
  Folding folding = Folding::Default;
  std::vector<std::u16string> words;
  std::unique_ptr<WordPrefilter> prefilter;
};

}  // namespace

const WordPrefilter& prefilter_for(const ArrangeTable& table, Folding folding) {
  thread_local PrefilterCache cache;
  bool same = cache.prefilter && cache.folding == folding &&
              cache.words.size() == static_cast<std::size_t>(table.word_count);
  std::u16string folded;
  for (LONG i = 1; same && i <= table.word_count; ++i) {
    fold_case(table.word_text[i], folded, folding);
    same = folded == cache.words[i - 1];
  }
  if (!same) {
    cache.folding = folding;
    cache.words.clear();
    for (LONG i = 1; i <= table.word_count; ++i) {
      fold_case(table.word_text[i], folded, folding);
      cache.words.push_back(folded);
    }
    cache.prefilter = std::make_unique<WordPrefilter>(cache.words);
  }
  return *cache.prefilter;
}

namespace {

bool same_text(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// fold_case of `in` written to out[0, in.size()): ASCII eight units at a time where SSE2
// is, everything else (and I, which the Turkic rules fold otherwise) by fold_case itself,
// in pieces that begin and end at ASCII so that no surrogate pair is cut.
void fold_into(std::u16string_view in, Folding folding, char16_t* out) {
  const std::size_t n = in.size();
  const char16_t* src = in.data();
  const bool turkic = folding == Folding::Turkic;
  auto plain = [&](char16_t c) { return c < 0x80 && !(turkic && c == u'I'); };
  std::u16string piece;
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i capital_i = _mm_set1_epi16(static_cast<short>(turkic ? u'I' : 0xFFFF));
    const __m128i before_a = _mm_set1_epi16(u'A' - 1), after_z = _mm_set1_epi16(u'Z' + 1);
    const __m128i to_small = _mm_set1_epi16(32);
    for (; i + 8 <= n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i odd =
          _mm_or_si128(_mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128()),
                                     _mm_set1_epi16(-1)),
                       _mm_cmpeq_epi16(v, capital_i));
      if (_mm_movemask_epi8(odd)) break;
      const __m128i upper =
          _mm_and_si128(_mm_cmpgt_epi16(v, before_a), _mm_cmplt_epi16(v, after_z));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_add_epi16(v, _mm_and_si128(upper, to_small)));
    }
#endif
    for (; i < n && plain(src[i]); ++i)
      out[i] = static_cast<char16_t>(src[i] + ((src[i] >= u'A' && src[i] <= u'Z') ? 32 : 0));
    if (i == n) break;
    std::size_t j = i;
    while (j < n && !plain(src[j])) ++j;
    fold_case(in.substr(i, j - i), piece, folding);
    std::copy(piece.begin(), piece.end(), out + i);
    i = j;
  }
}

}  // namespace

std::u16string_view arrangement_replacement(std::u16string_view fragment) {
  if (!fragment.empty() && fragment.front() == u' ') return fragment.substr(1);
  return fragment;
}

void SearchableRtf::assign(std::u16string text, Folding folding) {
  std::vector<TextRun> text_runs = map_rtf_text(text, DecodeText::No).runs;
  assign(std::move(text), folding, std::move(text_runs));
}

void SearchableRtf::assign(std::u16string text, Folding folding, std::vector<TextRun> text_runs) {
  rtf = std::move(text);
  fold_case(rtf, folded, folding);
  runs = std::move(text_runs);
}

namespace {

// The folded copy of `text` into `folded`, made from `old` and its folded copy
// `old_folded`: only the part of `text` that differs from `old` is folded again.
void fold_near(std::u16string_view text, Folding folding, std::u16string_view old,
               std::u16string_view old_folded, std::u16string& folded) {
  const std::size_t n = text.size(), m = old.size(), most = std::min(n, m);
  // Compared a block at a time first (memcmp is far faster than a loop of units).
  constexpr std::size_t Block = 64;
  std::size_t prefix = 0;
  while (prefix + Block <= most &&
         std::memcmp(text.data() + prefix, old.data() + prefix, Block * sizeof(char16_t)) == 0)
    prefix += Block;
  while (prefix < most && text[prefix] == old[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix + Block <= most - prefix &&
         std::memcmp(text.data() + n - suffix - Block, old.data() + m - suffix - Block,
                     Block * sizeof(char16_t)) == 0)
    suffix += Block;
  while (suffix < most - prefix && text[n - 1 - suffix] == old[m - 1 - suffix]) ++suffix;
  // Folding goes by code point: neither kept part may end or start inside a pair.
  if (prefix > 0 && prefix < n && unicode::is_lead(text[prefix - 1])) --prefix;
  if (suffix > 0 && suffix < n && unicode::is_trail(text[n - suffix])) --suffix;
  folded.resize(n);
  std::copy_n(old_folded.begin(), prefix, folded.begin());
  std::copy_n(old_folded.end() - static_cast<std::ptrdiff_t>(suffix), suffix,
              folded.end() - static_cast<std::ptrdiff_t>(suffix));
  fold_into(text.substr(prefix, n - prefix - suffix), folding,
            folded.data() + static_cast<std::ptrdiff_t>(prefix));
}

}  // namespace

void SearchableRtf::assign_near(std::u16string_view text, Folding folding,
                                const SearchableRtf& previous) {
  fold_near(text, folding, previous.rtf, previous.folded, folded);
  rtf.assign(text);
  runs = map_rtf_text(rtf, DecodeText::No).runs;
}

bool replace_in_text(const SearchableRtf& in, std::u16string_view folded_word,
                     std::u16string_view replacement, std::size_t text_offset, Folding folding,
                     SearchableRtf& out, Derive derive) {
  const std::size_t m = folded_word.size();
  if (m == 0) return false;
  const bool all = derive == Derive::All;
  const std::u16string_view rtf = in.rtf, folded = in.folded;
  const PatternSearcher searcher(folded_word);
  std::u16string folded_replacement;
  fold_case(replacement, folded_replacement, folding);

  std::size_t done = 0;  // in.rtf up to here is in out.rtf
  bool any = false;
  const std::vector<TextRun>& runs = in.runs;
  std::size_t r = 0;         // the first run not yet in out.runs
  std::size_t piece = 0;     // where the rest of run r starts in out.rtf ...
  bool piece_moved = false;  // ... once a hit in run r has moved it
  auto at_out = [&](std::size_t x) { return out.rtf.size() + (x - done); };
  auto finish_run = [&] {
    if (any && all)
      out.runs.push_back(TextRun{piece_moved ? piece : at_out(runs[r].begin), at_out(runs[r].end)});
    piece_moved = false;
    ++r;
  };

  // One search over the whole folded text; a hit counts only inside a single run.
  std::size_t from = runs.empty() ? folded.size() : runs.front().begin;
  for (std::size_t hit = searcher.find(folded, from); hit != std::u16string_view::npos;
       hit = searcher.find(folded, from)) {
    while (r < runs.size() && runs[r].end <= hit) finish_run();
    if (r == runs.size()) break;
    const TextRun run = runs[r];
    if (hit < run.begin) {
      from = run.begin;
      continue;
    }
    if (hit + m > run.end) {
      // No later start in this run fits either.
      finish_run();
      if (r == runs.size()) break;
      from = runs[r].begin;
      continue;
    }
    if (!any) {
      any = true;
      out.rtf.clear();
      out.folded.clear();
      out.runs.clear();
      out.rtf.reserve(rtf.size() + rtf.size() / 8);
      if (all) {
        out.folded.reserve(rtf.size() + rtf.size() / 8);
        out.runs.assign(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(r));
      }
    }
    if (!piece_moved) {
      piece = at_out(run.begin);
      piece_moved = true;
    }
    out.rtf.append(rtf.substr(done, hit - done));
    if (all) out.folded.append(folded.substr(done, hit - done));
    if (text_offset > 0) {
      if (all && out.rtf.size() > piece) out.runs.push_back(TextRun{piece, out.rtf.size()});
      piece = out.rtf.size() + text_offset;
    }
    out.rtf.append(replacement);
    if (all) out.folded.append(folded_replacement);
    done = hit + m;
    from = done;
  }
  if (!any) return false;
  while (r < runs.size()) finish_run();
  out.rtf.append(rtf.substr(done));
  if (all) out.folded.append(folded.substr(done));
  return true;
}

bool is_word_character(char32_t c) {
  if (c == U'_') return true;
  return unicode::is_letter_or_digit(c);
}

// Whether the occurrence at text[at, at + length) stands as a whole word. Its neighbours
// are the characters of the document text just before and after it, as the box reads the
// RTF: escapes and \uN decoded, \par, \row and \line as line breaks, \tab and \cell as
// tabs; control words that change formatting, group braces and destinations that hold no
// document text (font table, field instructions, \* groups, pictures ...) add nothing, so
// a letter on the far side of a formatting change or a run boundary is still a neighbour.
// A surrogate pair counts as its code point, an unpaired surrogate as no word character,
// and the start and the end of the document as boundaries.
bool whole_word_at(std::u16string_view text, std::size_t at, std::size_t length) {
  if (at > 0) {
    std::size_t i = at;
    if (is_word_character(unicode::previous(text.data(), 0, i))) return false;
  }
  if (at + length < text.size()) {
    std::size_t i = at + length;
    if (is_word_character(unicode::next(text.data(), i, text.size()))) return false;
  }
  return true;
}

bool replace_with_switches(std::u16string_view rtf, std::u16string_view folded,
                           const RtfTextMap& map, std::u16string_view folded_word,
                           std::u16string_view replacement, std::size_t text_offset,
                           ArrangeSwitchSet switches, std::u16string& out) {
  const std::size_t m = folded_word.size();
  if (m == 0 || map.runs.empty()) return false;
  const PatternSearcher searcher(folded_word);
  const std::u16string_view controls = replacement.substr(0, text_offset);
  const std::u16string_view stored = replacement.substr(text_offset);
  // Only a fragment that formats the word gets a group: a bare word has nothing to end.
  const bool group = switches.word_only && !controls.empty();
  std::size_t done = 0;
  bool any = false;
  std::size_t r = 0;
  std::size_t from = map.runs.front().begin;
  for (std::size_t hit = searcher.find(folded, from); hit != std::u16string_view::npos;
       hit = searcher.find(folded, from)) {
    while (r < map.runs.size() && map.runs[r].end <= hit) ++r;
    if (r == map.runs.size()) break;
    const TextRun run = map.runs[r];
    if (hit < run.begin) {
      from = run.begin;
      continue;
    }
    if (hit + m > run.end) {  // no later start in this run fits either
      if (++r == map.runs.size()) break;
      from = map.runs[r].begin;
      continue;
    }
    if (switches.whole_words && !whole_word_at(map.text, map.text_at[r] + (hit - run.begin), m)) {
      from = hit + 1;
      continue;
    }
    if (!any) {
      any = true;
      out.clear();
      out.reserve(rtf.size() + rtf.size() / 8);
    }
    out.append(rtf.substr(done, hit - done));
    if (group) out += u'{';
    out.append(controls);
    out.append(switches.keep_case ? rtf.substr(hit, m) : stored);
    if (group) out += u'}';
    done = hit + m;
    from = done;
  }
  if (!any) return false;
  out.append(rtf.substr(done));
  return true;
}

namespace {

// The RTF strings of one pass in searchable form, so that no string is mapped twice: the
// one the box last handed out (a box that takes back RTF it wrote and finds the document
// unchanged hands out that very string again), and the one last written (a box that keeps
// strings as given returns that).
class PassStrings {
 public:
  explicit PassStrings(Folding folding) : folding_(folding) {}

  // The prefilter's map of the first string read serves that string's first search.
  void keep_map(std::shared_ptr<const std::u16string> rtf, std::vector<TextRun> runs) {
    mapped_buffer_ = std::move(rtf);
    mapped_runs_ = std::move(runs);
  }

  // What the box handed out, searchable.
  const SearchableRtf& view(const std::shared_ptr<const std::u16string>& rtf) {
    if (read_valid_ && (rtf == read_buffer_ || same_text(*rtf, read_.rtf))) {
      read_buffer_ = rtf;
      return read_;
    }
    if (written_searchable_ && same_text(*rtf, written_.rtf)) return written_;
    // Once a written string has come back as it was written, the folded copy and map of
    // every written string are made with it.
    if (written_valid_ && !written_searchable_ && same_text(*rtf, written_.rtf))
      box_keeps_strings_ = true;
    // The box writes its own form of what it was given: mostly the same string.
    if (written_searchable_)
      scratch_.assign_near(*rtf, folding_, written_);
    else if (read_valid_)
      scratch_.assign_near(*rtf, folding_, read_);
    else if (rtf == mapped_buffer_)
      scratch_.assign(std::u16string(*rtf), folding_, std::move(mapped_runs_));
    else
      scratch_.assign(std::u16string(*rtf), folding_);
    std::swap(read_, scratch_);
    read_valid_ = true;
    read_buffer_ = rtf;
    return read_;
  }

  // Replaces the word in `in` (a view from view()); the result is written(). False when
  // the word does not occur.
  bool replace(const SearchableRtf& in, std::u16string_view folded_word,
               std::u16string_view replacement, std::size_t text_offset) {
    const Derive derive = box_keeps_strings_ ? Derive::All : Derive::RtfOnly;
    if (!replace_in_text(in, folded_word, replacement, text_offset, folding_, scratch_, derive))
      return false;
    std::swap(written_, scratch_);
    written_valid_ = true;
    written_searchable_ = derive == Derive::All;
    return true;
  }
  const std::u16string& written() const { return written_.rtf; }

 private:
  Folding folding_;
  SearchableRtf read_, written_, scratch_;
  std::shared_ptr<const std::u16string> read_buffer_, mapped_buffer_;
  std::vector<TextRun> mapped_runs_;
  bool read_valid_ = false, written_valid_ = false;
  bool box_keeps_strings_ = false, written_searchable_ = false;
};

// The strings of a pass under switches. Each new string the box hands out is mapped and
// folded once (the same string handed out again reuses both); the prefilter's map of the
// first read serves that read.
class SwitchedStrings {
 public:
  SwitchedStrings(Folding folding, ArrangeSwitchSet switches)
      : folding_(folding), switches_(switches) {}

  void keep_map(std::shared_ptr<const std::u16string> rtf, RtfTextMap map) {
    buffer_ = std::move(rtf);
    map_ = std::move(map);
    fold_case(*buffer_, folded_, folding_);
  }

  bool replace(const std::shared_ptr<const std::u16string>& rtf, std::u16string_view folded_word,
               std::u16string_view replacement, std::size_t text_offset) {
    if (rtf != buffer_ && !(buffer_ && same_text(*rtf, *buffer_))) {
      map_ = map_rtf_text(*rtf, switches_.whole_words ? DecodeText::Yes : DecodeText::No);
      // The box writes its own form of the string last written: mostly the same string.
      if (buffer_) {
        fold_near(*rtf, folding_, *buffer_, folded_, scratch_);
        std::swap(folded_, scratch_);
      } else {
        fold_case(*rtf, folded_, folding_);
      }
    }
    buffer_ = rtf;
    return replace_with_switches(*rtf, folded_, map_, folded_word, replacement, text_offset,
                                 switches_, written_);
  }
  const std::u16string& written() const { return written_; }

 private:
  Folding folding_;
  ArrangeSwitchSet switches_;
  std::shared_ptr<const std::u16string> buffer_;
  RtfTextMap map_;
  std::u16string folded_, scratch_, written_;
};

}  // namespace

void arrange_iterations(Box& box, const ArrangeTable& table, ArrangeStrategy strategy,
                        const unsigned long* host_activity, LONG first_word) {
  const LONG count = table.word_count;
  const Folding folding = user_folding();
  const unsigned long activity_at_start = host_activity ? *host_activity : 0;
  std::vector<bool> may_occur;
  // With every switch off the pass is the defined one, through its own fast paths.
  const bool switched = table.switches.any();
  PassStrings strings(folding);
  SwitchedStrings switched_strings(folding, table.switches);
  for (LONG i = std::max<LONG>(first_word, 1); i <= count; ++i) {
    box.set_Sel(SelFormat::Color, ole::Variant::from_i4(table.arrange_color));
    const std::shared_ptr<const std::u16string> rtf = box.TextRTF_shared();

    const std::u16string& word = table.word_text[i];
    bool search = !word.empty();
    if (search && strategy == ArrangeStrategy::Prefiltered) {
      if (may_occur.empty()) {
        RtfTextMap map = map_rtf_text(*rtf, DecodeText::Yes);
        std::u16string folded_text;
        fold_case(map.text, folded_text, folding);
        may_occur = prefilter_for(table, folding).present(folded_text);
        if (switched)
          switched_strings.keep_map(rtf, std::move(map));
        else
          strings.keep_map(rtf, std::move(map.runs));
      }
      const bool host_ran = host_activity && *host_activity != activity_at_start;
      search = host_ran || may_occur[i - 1];
    }
    std::u16string folded_word;
    if (search) fold_case(word, folded_word, folding);
    const std::u16string_view replacement = arrangement_replacement(table.word_format[i]);
    const std::size_t text_offset = replacement.size() - std::min(replacement.size(), word.size());
    if (search && switched && switched_strings.replace(rtf, folded_word, replacement, text_offset))
      box.set_TextRTF(switched_strings.written());
    else if (search && !switched &&
             strings.replace(strings.view(rtf), folded_word, replacement, text_offset))
      box.set_TextRTF(strings.written());
    else
      box.set_TextRTF(*rtf);
  }
}

void run_arrangement(Box& box, const ArrangeTable& table, ArrangeStrategy strategy,
                     const unsigned long* host_activity, ArrangeMemory* memory) {
  if (table.arrange_words != -1) return;
  DrawLock lock(box.hWnd());
  const LONG saved_start = box.SelStart();

  if (strategy != ArrangeStrategy::Incremental)
    arrange_iterations(box, table, strategy, host_activity, 1);
  else if (!memory || !run_incremental_iterations(box, table, host_activity, *memory))
    arrange_iterations(box, table, ArrangeStrategy::Prefiltered, host_activity, 1);

  box.set_SelStart(saved_start);
  box.set_Sel(SelFormat::Color, ole::Variant::from_i4(0));
  box.set_Sel(SelFormat::Bold,
              ole::Variant::from_bool_raw(font_flag(box.Font(), ole::DISPID_FONT_BOLD)));
  box.set_Sel(SelFormat::Italic,
              ole::Variant::from_bool_raw(font_flag(box.Font(), ole::DISPID_FONT_ITALIC)));
  box.set_Sel(SelFormat::StrikeThru,
              ole::Variant::from_bool_raw(font_flag(box.Font(), ole::DISPID_FONT_STRIKE)));
  box.set_Sel(SelFormat::Underline,
              ole::Variant::from_bool_raw(font_flag(box.Font(), ole::DISPID_FONT_UNDER)));
}

}  // namespace scrivora
