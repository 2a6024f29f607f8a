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
    auto [it, added] = ids_.emplace(name, static_cast<std::int32_t>(ids_.size()) + 1);
    return it->second;
  }

 private:
  std::map<std::u16string, std::int32_t> ids_;
};

// Some paragraphs of the document: their text, its folded copy and their runs.
struct Window {
  std::int32_t begin = 0;
  std::u16string text, folded;
  std::vector<SimRun> runs;  // runs[0].start == 0; neighbours differ

  std::int32_t size() const { return static_cast<std::int32_t>(text.size()); }
  std::int32_t run_end(std::size_t r) const {
    return r + 1 < runs.size() ? runs[r + 1].start : size();
  }
  std::size_t run_at(std::int32_t pos) const {
    auto it = std::upper_bound(runs.begin(), runs.end(), pos,
                               [](std::int32_t p, const SimRun& r) { return p < r.start; });
    return it == runs.begin() ? 0 : static_cast<std::size_t>(it - runs.begin() - 1);
  }
  friend bool operator==(const Window& a, const Window& b) {
    if (a.begin != b.begin || a.text != b.text || a.runs.size() != b.runs.size()) return false;
    for (std::size_t i = 0; i < a.runs.size(); ++i)
      if (a.runs[i].start != b.runs[i].start || !(a.runs[i].key == b.runs[i].key)) return false;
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
  for (const BoxCharRun& r : range.runs) {
    const std::int32_t at = std::max<std::int32_t>(r.start - w.begin, 0);
    if (at >= w.size() && !w.runs.empty()) break;
    const Key k = key_of(r, range.base_size, fonts);
    if (!w.runs.empty() && w.runs.back().start == at) w.runs.pop_back();
    if (w.runs.empty() || !(w.runs.back().key == k)) w.runs.push_back(SimRun{at, k});
  }
  if (w.runs.empty()) w.runs.push_back(SimRun{0, Key{}});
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
  Simulation(std::int64_t arrange_color, std::optional<Key> beyond)
      : arrange_color_(arrange_color), beyond_(beyond) {}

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
    std::size_t r = 0;
    for (const std::int32_t s : plan.hits) {
      if (s < last_end) continue;
      while (w.run_end(r) <= s) ++r;
      if (w.run_end(r) < s + m) continue;  // crosses a control word
      if (!plain_text(std::u16string_view(w.text).substr(static_cast<std::size_t>(s),
                                                         static_cast<std::size_t>(m))))
        continue;  // an escape: no RTF text run holds it
      accepted_.push_back(s);
      last_end = s + m;
    }
    if (accepted_.empty()) return false;
    if (!plan.plain) {
      unsupported = true;
      return false;
    }
    bool changed = false;
    for (const std::int32_t s : accepted_) {
      if (std::u16string_view(w.text).substr(static_cast<std::size_t>(s),
                                             static_cast<std::size_t>(m)) == plan.stored)
        continue;
      w.text.replace(static_cast<std::size_t>(s), static_cast<std::size_t>(m), plan.stored);
      changed = true;
    }
    if (plan.bits == 0 && !plan.color) return changed;

    // Where each switched-on attribute ends: at the next change of the runs that switches
    // it off, found in the runs as they were read for this iteration.
    struct Attribute {
      std::uint8_t bit;  // 0: the colour
      std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    };
    std::vector<Attribute> attributes;
    for (std::uint8_t bit : {BoldBit, ItalicBit, UnderlineBit, StrikeBit})
      if (plan.bits & bit) attributes.push_back(Attribute{bit, {}});
    if (plan.color) attributes.push_back(Attribute{0, {}});
    for (Attribute& a : attributes) {
      std::int32_t covered_to = -1;
      for (const std::int32_t s : accepted_) {
        if (s < covered_to) continue;
        std::size_t j = w.run_at(s) + 1;
        while (j < w.runs.size() && !ends(a.bit, w.runs[j - 1].key, w.runs[j].key)) ++j;
        std::int32_t e = w.size();
        if (j < w.runs.size())
          e = w.runs[j].start;
        else if (beyond_ && changes_beyond(a.bit, w.runs.back().key))
          spills_out = true;
        a.ranges.emplace_back(s, e);
        covered_to = e;
      }
    }

    // The runs as the RTF written with the fragments reads back. The run starts and each
    // attribute's ranges are in order already: merged, not sorted.
    std::vector<std::int32_t> cuts, ends, merged;
    cuts.reserve(w.runs.size());
    for (const SimRun& run : w.runs) cuts.push_back(run.start);
    for (const Attribute& a : attributes) {
      ends.clear();
      for (const auto& [s, e] : a.ranges) {
        ends.push_back(s);
        ends.push_back(e);
      }
      merged.clear();
      merged.reserve(cuts.size() + ends.size());
      std::merge(cuts.begin(), cuts.end(), ends.begin(), ends.end(), std::back_inserter(merged));
      std::swap(cuts, merged);
    }
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<SimRun> out;
    out.reserve(w.runs.size() + cuts.size() / 4 + 1);
    std::vector<std::size_t> at(attributes.size(), 0);
    std::size_t run = 0;
    for (const std::int32_t x : cuts) {
      if (x >= w.size() && !(x == 0 && w.size() == 0)) break;
      while (w.run_end(run) <= x && run + 1 < w.runs.size()) ++run;
      Key k = w.runs[run].key;
      const Key before = k;
      for (std::size_t i = 0; i < attributes.size(); ++i) {
        const auto& ranges = attributes[i].ranges;
        while (at[i] < ranges.size() && ranges[at[i]].second <= x) ++at[i];
        if (at[i] < ranges.size() && ranges[at[i]].first <= x) {
          if (attributes[i].bit)
            k.bits |= attributes[i].bit;
          else
            k.color = arrange_color_;
        }
      }
      changed |= !(k == before);
      if (out.empty() || !(out.back().key == k)) out.push_back(SimRun{x, k});
    }
    if (out.empty()) out.push_back(w.runs.front());
    w.runs = std::move(out);
    return changed;
  }

 private:
  // Whether the writer's words between runs `a` and `b` switch the attribute off.
  static bool ends(std::uint8_t bit, const Key& a, const Key& b) {
    if (bit == 0) return a.color != b.color;
    return (a.bits & bit) && !(b.bits & bit);
  }
  // Formatting that reaches the end of the window with the window's last run `last`: it
  // stops at the text after (a change there switches it off), or runs on over text that
  // has it already, or changes that text.
  bool changes_beyond(std::uint8_t bit, const Key& last) const {
    if (bit == 0) return last.color == beyond_->color && beyond_->color != arrange_color_;
    return !(beyond_->bits & bit) && !(last.bits & bit);
  }

  std::int64_t arrange_color_;
  std::optional<Key> beyond_;
  std::vector<std::int32_t> accepted_;
};

// The writes that make `to` of `from` (the same paragraphs).
void changes_between(const Window& from, const Window& to, std::int64_t arrange_color,
                     std::vector<BoxLetters>& letters, std::vector<BoxSwitchSpan>& spans) {
  letters.clear();
  spans.clear();
  const std::int32_t n = from.size();
  for (std::int32_t i = 0; i < n;) {
    if (from.text[static_cast<std::size_t>(i)] == to.text[static_cast<std::size_t>(i)]) {
      ++i;
      continue;
    }
    std::int32_t j = i;
    while (j < n && from.text[static_cast<std::size_t>(j)] != to.text[static_cast<std::size_t>(j)])
      ++j;
    letters.push_back(BoxLetters{from.begin + i, to.text.substr(static_cast<std::size_t>(i),
                                                                static_cast<std::size_t>(j - i))});
    i = j;
  }
  // Attributes only ever go on, and the colour only ever becomes the arrangement colour:
  // each stretch where `to` has one that `from` has not is one span.
  std::size_t a = 0, b = 0;
  std::int32_t x = 0;
  struct Open {
    std::int32_t start = -1;
  };
  Open open[5];
  auto flush = [&](int attribute, bool on, std::int32_t at) {
    if (on && open[attribute].start < 0) open[attribute].start = at;
    if (!on && open[attribute].start >= 0) {
      BoxSwitchSpan s;
      s.start = from.begin + open[attribute].start;
      s.length = at - open[attribute].start;
      s.bold = attribute == 0;
      s.italic = attribute == 1;
      s.underline = attribute == 2;
      s.strikethrough = attribute == 3;
      s.color = attribute == 4;
      s.rgb = static_cast<LONG>(arrange_color);
      spans.push_back(s);
      open[attribute].start = -1;
    }
  };
  constexpr std::uint8_t bits[4] = {BoldBit, ItalicBit, UnderlineBit, StrikeBit};
  while (x < n) {
    while (from.run_end(a) <= x) ++a;
    while (to.run_end(b) <= x) ++b;
    const Key& f = from.runs[a].key;
    const Key& t = to.runs[b].key;
    for (int i = 0; i < 4; ++i) flush(i, (t.bits & bits[i]) && !(f.bits & bits[i]), x);
    flush(4, t.color != f.color, x);
    x = std::min(from.run_end(a), to.run_end(b));
  }
  for (int i = 0; i < 5; ++i) flush(i, false, n);
}

bool same_table(const ArrangeMemory& memory, const ArrangeTable& table, Folding folding) {
  if (memory.folding != folding || memory.color != table.arrange_color ||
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
  if (!box.edit_level() || table.switches.any()) return false;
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
    arrange_iterations(box, table, ArrangeStrategy::Straightforward, host_activity, from_word);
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
      beyond = after.runs.front().key;
    }
    std::optional<std::vector<WordPlan>> found = plans_for(table, start, folding);
    if (!found) {
      fall_back(1);
      return true;
    }
    plans = std::move(*found);
    Simulation sim(color, beyond);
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
  // what changes meanwhile.
  Simulation check(color, beyond);
  Window again = result;
  bool fixed = true;
  for (const WordPlan& plan : plans) {
    if (check.apply(again, plan) || check.unsupported || check.spills_out) {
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
