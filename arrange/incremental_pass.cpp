// The incremental strategy of the arrangement pass (see incremental_pass.h).
#include "arrange/incremental_pass.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>

#include "arrange/word_prefilter.h"
#include "platform/ole/variant.h"

namespace scrivora {
namespace {

// What the box's RTF writer states for a run: a control word goes out between two
// characters exactly where one of these differs.
enum : std::uint8_t { BoldBit = 1, ItalicBit = 2, UnderlineBit = 4, StrikeBit = 8, ProtectBit = 16 };
struct Key {
  std::int32_t font = 0;  // 0: the base font; otherwise one more than the name's index
  std::int32_t half_points = 0;
  std::int64_t color = -1;  // -1: automatic
  std::int32_t offset = 0;
  std::uint8_t bits = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

struct SimRun {
  std::int32_t start;  // from the start of the window
  Key key;
};

// Units the writer puts out as they stand: printable ASCII other than \ { }.
bool plain_unit(char16_t c) {
  return c >= 0x20 && c < 0x7F && c != u'\\' && c != u'{' && c != u'}';
}
bool plain_text(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), plain_unit);
}

// Font names numbered as the writer's font table numbers them (one index per name).
class FontIds {
 public:
  std::int32_t of(const std::u16string& name) {
    if (name.empty()) return 0;
    if (last_ && name == last_name_) return last_;
    auto [it, added] = ids_.emplace(name, static_cast<std::int32_t>(ids_.size()) + 1);
    last_name_ = name;
    return last_ = it->second;
  }

 private:
  std::map<std::u16string, std::int32_t> ids_;
  std::u16string last_name_;
  std::int32_t last_ = 0;
};

// Some paragraphs of the document: their text, its folded copy and their runs, kept a
// paragraph at a time (no run reaches over a line break), so that an iteration rebuilds
// only the paragraphs it changes.
struct Para {
  std::int32_t start;         // from the start of the window
  std::vector<SimRun> runs;   // runs[0].start == start; neighbours differ
};
struct Window {
  std::int32_t begin = 0;
  std::u16string text, folded;
  std::vector<Para> paras;           // paras[0].start == 0
  std::vector<std::int32_t> starts;   // paras[p].start, close together for searches
  std::vector<std::int32_t> escapes;  // units that are not plain, in order

  std::int32_t size() const { return static_cast<std::int32_t>(text.size()); }
  std::int32_t para_end(std::size_t p) const {
    return p + 1 < starts.size() ? starts[p + 1] : size();
  }
  // The paragraph holding pos, at or after paragraph p: by steps that double, then a search.
  std::size_t para_from(std::size_t p, std::int32_t pos) const {
    std::size_t step = 1;
    while (p + step < starts.size() && starts[p + step] <= pos) {
      p += step;
      step *= 2;
    }
    const auto last = starts.begin() + static_cast<std::ptrdiff_t>(std::min(p + step, starts.size()));
    return static_cast<std::size_t>(
        std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(p), last, pos) -
        starts.begin() - 1);
  }
  std::int32_t run_end(std::size_t p, std::size_t r) const {
    return r + 1 < paras[p].runs.size() ? paras[p].runs[r + 1].start : para_end(p);
  }
  std::size_t para_at(std::int32_t pos) const {
    auto it = std::upper_bound(starts.begin(), starts.end(), pos);
    return it == starts.begin() ? 0 : static_cast<std::size_t>(it - starts.begin() - 1);
  }
  static std::size_t run_at(const Para& q, std::int32_t pos) {
    auto it = std::upper_bound(q.runs.begin(), q.runs.end(), pos,
                               [](std::int32_t x, const SimRun& r) { return x < r.start; });
    return it == q.runs.begin() ? 0 : static_cast<std::size_t>(it - q.runs.begin() - 1);
  }
  const Key& last_key() const { return paras.back().runs.back().key; }
  friend bool operator==(const Window& a, const Window& b) {
    if (a.begin != b.begin || a.text != b.text || a.paras.size() != b.paras.size()) return false;
    for (std::size_t p = 0; p < a.paras.size(); ++p) {
      const auto& x = a.paras[p].runs;
      const auto& y = b.paras[p].runs;
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i].start != y[i].start || !(x[i].key == y[i].key)) return false;
    }
    return true;
  }
};

Key key_of(const BoxCharRun& r, float base_size, FontIds& fonts) {
  Key k;
  k.font = fonts.of(r.font_name);
  k.half_points = static_cast<std::int32_t>(std::lround((r.size > 0 ? r.size : base_size) * 2));
  k.color = r.color;
  k.offset = r.offset;
  k.bits = static_cast<std::uint8_t>((r.bold ? BoldBit : 0) | (r.italic ? ItalicBit : 0) |
                                     (r.underline ? UnderlineBit : 0) |
                                     (r.strikethrough ? StrikeBit : 0) |
                                     (r.protect ? ProtectBit : 0));
  return k;
}

Window read_window(Box& box, std::int32_t begin, std::int32_t end, FontIds& fonts,
                   Folding folding) {
  BoxRange range = box.read_range(begin, end - begin);
  Window w;
  w.begin = range.start;
  w.text = std::move(range.text);
  fold_case(w.text, w.folded, folding);
  const std::int32_t n = w.size();
  w.paras.push_back(Para{0, {}});
  w.starts.push_back(0);
  for (std::int32_t i = 0; i < n; ++i) {
    const char16_t c = w.text[static_cast<std::size_t>(i)];
    if (plain_unit(c)) continue;
    w.escapes.push_back(i);
    if (c == u'\n' && i > 0 && w.text[static_cast<std::size_t>(i) - 1] == u'\r' && i + 1 < n) {
      w.paras.push_back(Para{i + 1, {}});
      w.starts.push_back(i + 1);
    }
  }
  std::vector<std::pair<std::int32_t, Key>> runs;
  for (const BoxCharRun& r : range.runs) {
    const std::int32_t at = std::max<std::int32_t>(r.start - w.begin, 0);
    if (at >= n && !runs.empty()) break;
    if (!runs.empty() && runs.back().first == at) runs.pop_back();
    runs.emplace_back(at, key_of(r, range.base_size, fonts));
  }
  if (runs.empty()) runs.emplace_back(0, Key{});
  std::size_t r = 0;
  for (std::size_t p = 0; p < w.paras.size(); ++p) {
    Para& q = w.paras[p];
    const std::int32_t stop = w.para_end(p);
    while (r + 1 < runs.size() && runs[r + 1].first <= q.start) ++r;
    for (std::size_t k = r; k < runs.size() && (k == r || runs[k].first < stop); ++k) {
      const Key& key = runs[k].second;
      if (q.runs.empty() || !(q.runs.back().key == key))
        q.runs.push_back(SimRun{std::max(runs[k].first, q.start), key});
    }
  }
  return w;
}

// One table word as an iteration uses it.
struct WordPlan {
  LONG index = 0;  // in the table
  std::u16string folded, stored;
  std::uint8_t bits = 0;  // switched on by the fragment
  bool color = false;     // the fragment names colour 1
  bool plain = true;      // the stored form goes into the RTF as it stands
  std::vector<std::int32_t> hits;
};

// The fragment's control words, or nothing when it holds any other text.
std::optional<WordPlan> plan_of(std::u16string_view word, std::u16string_view fragment) {
  const std::u16string_view replacement = arrangement_replacement(fragment);
  if (replacement.size() < word.size() || replacement.substr(replacement.size() - word.size()) != word)
    return std::nullopt;
  WordPlan plan;
  plan.stored = std::u16string(word);
  plan.plain = plain_text(word);
  std::u16string_view controls = replacement.substr(0, replacement.size() - word.size());
  if (controls.empty()) return plan;
  if (controls.back() != u' ') return std::nullopt;
  controls.remove_suffix(1);
  static constexpr struct {
    std::u16string_view word;
    std::uint8_t bit;
  } known[] = {{u"\\strike", StrikeBit}, {u"\\cf1", 0}, {u"\\b", BoldBit}, {u"\\i", ItalicBit},
               {u"\\ul", UnderlineBit}};
  while (!controls.empty()) {
    bool found = false;
    for (const auto& k : known) {
      if (controls.substr(0, k.word.size()) != k.word) continue;
      // A control word ends where its letters do.
      const std::u16string_view rest = controls.substr(k.word.size());
      if (!rest.empty() && rest.front() != u'\\') continue;
      if (k.bit == 0)
        plan.color = true;
      else
        plan.bits |= k.bit;
      controls = rest;
      found = true;
      break;
    }
    if (!found) return std::nullopt;
  }
  return plan;
}

// What the iterations do to a window: each word in turn, as the RTF iterations would.
class Simulation {
 public:
  Simulation(std::int64_t arrange_color, std::optional<Key> beyond, ArrangeSwitchSet switches)
      : arrange_color_(arrange_color), beyond_(beyond), switches_(switches) {}

  // Set when a word needed a stored form that is not plain ASCII (the caller falls back),
  // or when formatting leaving the window would change the text after it (the window
  // grows).
  bool unsupported = false;
  bool spills_out = false;

  // One iteration over `w`; true when it changed something.
  bool apply(Window& w, const WordPlan& plan) {
    const auto m = static_cast<std::int32_t>(plan.folded.size());
    accepted_.clear();
    std::int32_t last_end = 0;
    std::size_t p = 0, r = 0, e = 0;
    for (const std::int32_t s : plan.hits) {
      if (s < last_end) continue;
      if (w.para_end(p) <= s) {
        p = w.para_from(p, s);
        r = 0;
      }
      while (w.run_end(p, r) <= s) ++r;
      if (w.run_end(p, r) < s + m) continue;  // crosses a control word
      while (e < w.escapes.size() && w.escapes[e] < s) ++e;
      if (e < w.escapes.size() && w.escapes[e] < s + m) continue;  // an escape: in no text run
      // The box's text is the document text its RTF reads back as (a unit that is not plain
      // is written as \uN, a paragraph as \par), and the window starts at a paragraph and
      // ends after one or at the end: its edges are boundaries, as outside it.
      if (switches_.whole_words &&
          !whole_word_at(w.text, static_cast<std::size_t>(s), static_cast<std::size_t>(m)))
        continue;
      accepted_.push_back(Hit{s, p, r});
      last_end = s + m;
    }
    if (accepted_.empty()) return false;
    if (!plan.plain && !switches_.keep_case) {
      unsupported = true;
      return false;
    }
    bool changed = false;
    for (const Hit& h : accepted_) {
      if (switches_.keep_case) break;
      if (std::u16string_view(w.text).substr(static_cast<std::size_t>(h.at),
                                             static_cast<std::size_t>(m)) == plan.stored)
        continue;
      w.text.replace(static_cast<std::size_t>(h.at), static_cast<std::size_t>(m), plan.stored);
      changed = true;
    }
    if (plan.bits == 0 && !plan.color) return changed;

    // What the fragment switches on holds to the next control word that switches it off:
    // text that has it already stays as it is, so what changes is the stretch from the
    // occurrence to where the attribute is on (a colour: the stretch of the colour there,
    // unless that is the arrangement colour already). In a group of its own, the fragment
    // switches it on over the word alone: the group's end restores the run's formatting.
    const bool grouped = switches_.word_only;
    ranges_.clear();
    static constexpr std::uint8_t attributes[] = {BoldBit, ItalicBit, UnderlineBit, StrikeBit, 0};
    for (const std::uint8_t bit : attributes) {
      if (bit ? !(plan.bits & bit) : !plan.color) continue;
      std::int32_t covered_to = -1;
      for (const Hit& h : accepted_) {
        if (h.at < covered_to) continue;
        const Key& here = w.paras[h.para].runs[h.run].key;
        if (bit ? (here.bits & bit) != 0 : here.color == arrange_color_) continue;
        if (grouped) {
          ranges_.push_back(Range{h.at, h.at + m, bit});
          continue;
        }
        std::size_t q = h.para, j = h.run;
        std::int32_t stop = w.size();
        for (;;) {
          if (++j >= w.paras[q].runs.size()) {
            j = 0;
            if (++q >= w.paras.size()) break;
          }
          const Key& k = w.paras[q].runs[j].key;
          if (bit ? (k.bits & bit) != 0 : k.color != here.color) {
            stop = w.paras[q].runs[j].start;
            break;
          }
        }
        if (stop == w.size() && beyond_ &&
            (bit ? !(beyond_->bits & bit) : beyond_->color == here.color))
          spills_out = true;
        ranges_.push_back(Range{h.at, stop, bit});
        covered_to = stop;
      }
    }
    if (ranges_.empty()) return changed;

    // The paragraphs the ranges reach are rebuilt; the others stay as they are.
    std::sort(ranges_.begin(), ranges_.end(),
              [](const Range& a, const Range& b) { return a.from < b.from; });
    touches_.clear();
    for (std::uint32_t i = 0; i < ranges_.size(); ++i)
      for (std::size_t q = w.para_at(ranges_[i].from);
           q < w.paras.size() && w.paras[q].start < ranges_[i].to; ++q)
        touches_.emplace_back(q, i);
    std::sort(touches_.begin(), touches_.end());
    for (std::size_t k = 0; k < touches_.size();) {
      std::size_t l = k;
      here_.clear();
      while (l < touches_.size() && touches_[l].first == touches_[k].first)
        here_.push_back(ranges_[touches_[l++].second]);
      rebuild(w, touches_[k].first);
      k = l;
    }
    return true;
  }

 private:
  struct Hit {
    std::int32_t at;
    std::size_t para, run;
  };
  struct Range {
    std::int32_t from, to;
    std::uint8_t bit;  // 0: the colour
  };

  // Paragraph q with the ranges that reach it (here_, in order of start) switched on.
  void rebuild(Window& w, std::size_t q) {
    Para& para = w.paras[q];
    const std::int32_t from = para.start, to = w.para_end(q);
    cuts_.clear();
    for (const SimRun& run : para.runs) cuts_.push_back(run.start);
    for (const Range& g : here_) {
      if (g.from > from) cuts_.push_back(g.from);
      if (g.to < to) cuts_.push_back(g.to);
    }
    std::sort(cuts_.begin(), cuts_.end());
    cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
    std::vector<SimRun>& out = scratch_;
    out.clear();
    std::size_t r = 0;
    for (const std::int32_t x : cuts_) {
      while (r + 1 < para.runs.size() && para.runs[r + 1].start <= x) ++r;
      Key k = para.runs[r].key;
      for (const Range& g : here_) {
        if (g.from > x) break;
        if (g.to <= x) continue;
        if (g.bit)
          k.bits |= g.bit;
        else
          k.color = arrange_color_;
      }
      if (out.empty() || !(out.back().key == k)) out.push_back(SimRun{x, k});
    }
    para.runs.assign(out.begin(), out.end());
  }

  std::int64_t arrange_color_;
  std::optional<Key> beyond_;
  ArrangeSwitchSet switches_;
  std::vector<Hit> accepted_;
  std::vector<Range> ranges_, here_;
  std::vector<std::pair<std::size_t, std::uint32_t>> touches_;
  std::vector<std::int32_t> cuts_;
  std::vector<SimRun> scratch_;
};

// The writes that make `to` of `from` (the same paragraphs).
void changes_between(const Window& from, const Window& to, std::int64_t arrange_color,
                     std::vector<BoxLetters>& letters, std::vector<BoxSwitchSpan>& spans) {
  letters.clear();
  spans.clear();
  const std::int32_t n = from.size();
  for (std::int32_t i = 0; i < n;) {
    i = static_cast<std::int32_t>(
        std::mismatch(from.text.begin() + i, from.text.end(), to.text.begin() + i).first -
        from.text.begin());
    if (i >= n) break;
    std::int32_t j = i;
    while (j < n && from.text[static_cast<std::size_t>(j)] != to.text[static_cast<std::size_t>(j)])
      ++j;
    letters.push_back(BoxLetters{from.begin + i, to.text.substr(static_cast<std::size_t>(i),
                                                                static_cast<std::size_t>(j - i))});
    i = j;
  }
  // Attributes only ever go on, and the colour only ever becomes the arrangement colour:
  // each stretch where `to` has one that `from` has not is one span.
  std::int32_t open[5] = {-1, -1, -1, -1, -1};
  auto flush = [&](int attribute, bool on, std::int32_t at) {
    if (on && open[attribute] < 0) open[attribute] = at;
    if (!on && open[attribute] >= 0) {
      BoxSwitchSpan s;
      s.start = from.begin + open[attribute];
      s.length = at - open[attribute];
      s.bold = attribute == 0;
      s.italic = attribute == 1;
      s.underline = attribute == 2;
      s.strikethrough = attribute == 3;
      s.color = attribute == 4;
      s.rgb = static_cast<LONG>(arrange_color);
      spans.push_back(s);
      open[attribute] = -1;
    }
  };
  constexpr std::uint8_t bits[4] = {BoldBit, ItalicBit, UnderlineBit, StrikeBit};
  for (std::size_t p = 0; p < from.paras.size(); ++p) {
    const auto& f = from.paras[p].runs;
    const auto& t = to.paras[p].runs;
    const bool same = f.size() == t.size() && std::equal(f.begin(), f.end(), t.begin(),
                                                         [](const SimRun& a, const SimRun& b) {
                                                           return a.start == b.start && a.key == b.key;
                                                         });
    const std::int32_t end = from.para_end(p);
    if (same) {
      // Nothing switched on here: what is open ends at the paragraph's start.
      for (int i = 0; i < 5; ++i) flush(i, false, from.paras[p].start);
      continue;
    }
    std::size_t a = 0, b = 0;
    for (std::int32_t x = from.paras[p].start; x < end;) {
      while (from.run_end(p, a) <= x) ++a;
      while (to.run_end(p, b) <= x) ++b;
      const Key& fk = f[a].key;
      const Key& tk = t[b].key;
      for (int i = 0; i < 4; ++i) flush(i, (tk.bits & bits[i]) && !(fk.bits & bits[i]), x);
      flush(4, tk.color != fk.color, x);
      x = std::min(from.run_end(p, a), to.run_end(p, b));
    }
  }
  for (int i = 0; i < 5; ++i) flush(i, false, n);
}

bool same_table(const ArrangeMemory& memory, const ArrangeTable& table, Folding folding) {
  if (memory.folding != folding || memory.color != table.arrange_color ||
      memory.switches != table.switches ||
      memory.words.size() != static_cast<std::size_t>(table.word_count))
    return false;
  for (LONG i = 1; i <= table.word_count; ++i)
    if (memory.words[i - 1] != table.word_text[i] || memory.formats[i - 1] != table.word_format[i])
      return false;
  return true;
}

void remember_table(ArrangeMemory& memory, const ArrangeTable& table, Folding folding) {
  memory.folding = folding;
  memory.color = table.arrange_color;
  memory.switches = table.switches;
  memory.words.assign(table.word_text + 1, table.word_text + 1 + table.word_count);
  memory.formats.assign(table.word_format + 1, table.word_format + 1 + table.word_count);
}

// The table's words that occur in the window's folded text, in table order, with where
// they occur; nullopt when a fragment is not one the runs can follow.
std::optional<std::vector<WordPlan>> plans_for(const ArrangeTable& table, const Window& w,
                                               Folding folding) {
  std::vector<WordPlan> plans;
  const WordPrefilter& prefilter = prefilter_for(table, folding);
  // One scan finds every word (a word at a time when the automaton is too large).
  std::vector<std::vector<std::int32_t>> hits;
  const bool all_at_once = prefilter.occurrences(w.folded, hits);
  const std::vector<bool> present =
      all_at_once ? std::vector<bool>() : prefilter.present(w.folded);
  for (LONG i = 1; i <= table.word_count; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    if (table.word_text[i].empty() || (all_at_once ? hits[k].empty() : !present[k])) continue;
    std::optional<WordPlan> plan = plan_of(table.word_text[i], table.word_format[i]);
    if (!plan) return std::nullopt;
    plan->index = i;
    fold_case(table.word_text[i], plan->folded, folding);
    if (all_at_once) {
      plan->hits = std::move(hits[k]);
    } else {
      const PatternSearcher searcher(plan->folded);
      for (std::size_t at = searcher.find(w.folded, 0); at != std::u16string_view::npos;
           at = searcher.find(w.folded, at + 1))
        plan->hits.push_back(static_cast<std::int32_t>(at));
    }
    if (!plan->hits.empty()) plans.push_back(std::move(*plan));
  }
  return plans;
}

}  // namespace

bool run_incremental_iterations(Box& box, const ArrangeTable& table,
                                const unsigned long* host_activity, ArrangeMemory& memory) {
  if (!box.edit_level()) return false;
  memory.fell_back = false;
  memory.simulated = 0;
  const LONG count = table.word_count;
  if (count <= 0) return true;
  const ole::Variant arrange_color = ole::Variant::from_i4(table.arrange_color);
  box.set_Sel(SelFormat::Color, arrange_color);

  const Folding folding = user_folding();
  const BoxEdits edits = box.take_edits();
  const bool whole = edits.whole || !memory.fixed || !same_table(memory, table, folding);
  if (!whole && !edits.any) return true;  // nothing changed where a pass would act
  remember_table(memory, table, folding);
  memory.fixed = false;

  const std::int32_t length = box.text_length();
  auto [begin, end] = whole ? std::pair<LONG, LONG>{0, length}
                            : box.paragraph_bounds(edits.start, edits.end);
  const std::int64_t color = table.arrange_color;
  FontIds fonts;

  auto fall_back = [&](LONG from_word) {
    memory.fell_back = true;
    memory.fixed = false;
    arrange_iterations(box, table, ArrangeStrategy::Prefiltered, host_activity, from_word);
    box.take_edits();  // the pass's own writes
  };

  // RTF kept beside the text goes out between the runs, where the runs do not show it.
  if (box.keeps_rtf()) {
    fall_back(1);
    return true;
  }

  // Simulated over paragraphs that grow until formatting leaving them changes nothing.
  Window start, first_change, result;
  std::vector<WordPlan> plans;
  LONG first_changing_word = 0;
  std::optional<Key> beyond;
  for (;;) {
    start = read_window(box, begin, end, fonts, folding);
    beyond.reset();
    if (end < length) {
      const Window after = read_window(box, end, end + 1, fonts, folding);
      beyond = after.paras.front().runs.front().key;
    }
    std::optional<std::vector<WordPlan>> found = plans_for(table, start, folding);
    if (!found) {
      fall_back(1);
      return true;
    }
    plans = std::move(*found);
    start.folded = std::u16string();  // searched: the copies below need only the text
    Simulation sim(color, beyond, table.switches);
    result = start;
    first_changing_word = 0;
    for (const WordPlan& plan : plans) {
      if (sim.apply(result, plan) && first_changing_word == 0) {
        first_changing_word = plan.index;
        first_change = result;
      }
      if (sim.unsupported || sim.spills_out) break;
    }
    if (sim.unsupported) {
      fall_back(1);
      return true;
    }
    if (!sim.spills_out) break;
    // Twice as many units at least, to the end of a paragraph.
    end = box.paragraph_bounds(std::min<LONG>(length, end + std::max<LONG>(end - begin, 256)),
                               std::min<LONG>(length, end + std::max<LONG>(end - begin, 256)))
              .second;
  }
  memory.simulated = end - begin;

  if (first_changing_word != 0) {
    // The RTF written back replaces the whole document: formatting it does not read back as
    // it is would change with it.
    if (!memory.exact || !box.reads_back_exactly(begin, end)) {
      memory.exact = box.reads_back_exactly(0, length);
      if (!memory.exact) {
        fall_back(1);
        return true;
      }
    }
    // The first write that changes the document moves the selection to the start, and the
    // host hears SelChange then; what it does meanwhile is seen by the words after.
    std::vector<BoxLetters> letters;
    std::vector<BoxSwitchSpan> spans;
    const unsigned long activity = host_activity ? *host_activity : 0;
    changes_between(start, first_change, color, letters, spans);
    box.write_changes(letters, spans);
    if (host_activity && *host_activity != activity) {
      const BoxEdits meanwhile = box.take_edits();
      const bool untouched =
          box.text_length() == length && box.SelStart() == 0 && box.SelLength() == 0 &&
          (!meanwhile.any || (!meanwhile.whole && meanwhile.start >= begin && meanwhile.end <= end)) &&
          read_window(box, begin, end, fonts, folding) == first_change;
      if (!untouched) {
        fall_back(first_changing_word + 1);
        return true;
      }
    }
    changes_between(first_change, result, color, letters, spans);
    box.write_changes(letters, spans);
    // The iterations after the first change set the colour of the text typed next again.
    if (first_changing_word < count) box.set_Sel(SelFormat::Color, arrange_color);
    box.take_edits();  // the pass's own writes
  }

  // A pass over the result would change nothing: then the next pass needs to look only at
  // what changes meanwhile. (The result is not needed after this.)
  Simulation check(color, beyond, table.switches);
  bool fixed = true;
  for (const WordPlan& plan : plans) {
    if (check.apply(result, plan) || check.unsupported || check.spills_out) {
      fixed = false;
      break;
    }
  }
  memory.fixed = fixed;
  memory.exact = whole ? box.reads_back_exactly(0, length)
                       : memory.exact && box.reads_back_exactly(begin, end);
  return true;
}

}  // namespace scrivora
