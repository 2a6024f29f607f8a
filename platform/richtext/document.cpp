// The document model's editing operations.
#include "platform/richtext/document.h"

#include <algorithm>
#include <cstring>

namespace richtext {

namespace {

std::int32_t count_breaks(std::u16string_view s) {
  std::int32_t n = 0;
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == u'\r' && s[i + 1] == u'\n') ++n, ++i;
  return n;
}

}  // namespace

Document::Document() : runs_{Run{}}, paras_{ParaFormat{}} {}

namespace {

// The first CR or LF in [p, end), or end: four code units at a time while none is near.
const char16_t* find_break(const char16_t* p, const char16_t* end) {
  constexpr std::uint64_t Ones = 0x0001000100010001u, Highs = 0x8000800080008000u;
  const auto has = [](std::uint64_t v, std::uint64_t lane) {
    const std::uint64_t x = v ^ (lane * Ones);
    return ((x - Ones) & ~x & Highs) != 0;
  };
  while (end - p >= 4) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if (has(v, u'\r') || has(v, u'\n')) break;
    p += 4;
  }
  while (p < end && *p != u'\r' && *p != u'\n') ++p;
  return p;
}

// Appends `text` to `out` with every lone CR and lone LF made CR LF, calling `at_start`
// with the position after each line break. Text between breaks is copied a stretch at a
// time.
template <typename AtStart>
void append_normalised(std::u16string_view text, std::u16string& out, AtStart&& at_start) {
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p < end) {
    const char16_t* q = find_break(p, end);
    out.append(p, static_cast<std::size_t>(q - p));
    if (q == end) break;
    out += u"\r\n";
    at_start(static_cast<std::int32_t>(out.size()));
    p = q + 1;
    if (*q == u'\r' && p < end && *p == u'\n') ++p;
  }
}

}  // namespace

std::u16string normalise_breaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 8);
  append_normalised(text, out, [](std::int32_t) {});
  return out;
}

void Document::assign_text(std::u16string text, const CharFormat& format) {
  std::vector<std::int32_t> starts{0};
  // Text whose breaks are all CR LF already (as this box saves it) is taken as it is.
  const std::size_t n = text.size();
  const char16_t* const data = text.data();
  std::size_t i = 0;
  for (; i < n; ++i) {
    i = static_cast<std::size_t>(find_break(data + i, data + n) - data);
    if (i == n || data[i] == u'\n' || i + 1 == n || data[i + 1] != u'\n') break;
    starts.push_back(static_cast<std::int32_t>(i + 2));
    ++i;
  }
  if (i < n) {
    // From the first lone CR or LF on, the text is copied with its breaks made whole.
    std::u16string normalised;
    normalised.reserve(n + (n - i) / 16 + 8);
    normalised.append(text, 0, i);
    append_normalised(std::u16string_view(text).substr(i), normalised,
                      [&](std::int32_t at) { starts.push_back(at); });
    text = std::move(normalised);
  }
  text_ = std::move(text);
  runs_.assign(1, Run{0, format});
  paras_.assign(starts.size(), ParaFormat{});
  starts_ = std::move(starts);
  starts_valid_ = true;
  anchors_.clear();
  kept_.reset();
}

std::int32_t snap_position(const std::u16string& text, std::int32_t pos) {
  if (pos <= 0) return 0;
  auto n = static_cast<std::int32_t>(text.size());
  if (pos >= n) return n;
  if (text[pos] == u'\n' && text[pos - 1] == u'\r') return pos - 1;
  return pos;
}

std::size_t Document::run_index(std::int32_t pos) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), pos,
                             [](std::int32_t p, const Run& r) { return p < r.start; });
  return it == runs_.begin() ? 0 : static_cast<std::size_t>(it - runs_.begin() - 1);
}

const CharFormat& Document::format_at(std::int32_t pos) const {
  if (pos >= size()) pos = size() - 1;
  if (pos < 0) pos = 0;
  return runs_[run_index(pos)].format;
}

const std::vector<std::int32_t>& Document::para_starts() const {
  if (!starts_valid_) {
    starts_.clear();
    starts_.push_back(0);
    for (std::size_t i = 0; i + 1 < text_.size(); ++i)
      if (text_[i] == u'\r' && text_[i + 1] == u'\n')
        starts_.push_back(static_cast<std::int32_t>(i + 2)), ++i;
    starts_valid_ = true;
  }
  return starts_;
}

std::size_t Document::para_index(std::int32_t pos) const {
  const auto& s = para_starts();
  auto it = std::upper_bound(s.begin(), s.end(), pos);
  return it == s.begin() ? 0 : static_cast<std::size_t>(it - s.begin() - 1);
}

std::int32_t Document::para_start(std::size_t i) const {
  return para_starts()[i];
}

void Document::split_at(std::int32_t pos) {
  if (pos <= 0 || pos >= size()) return;
  std::size_t i = run_index(pos);
  if (runs_[i].start == pos) return;
  Run r{pos, runs_[i].format};
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(r));
}

void Document::normalise() {
  normalise_runs(0, runs_.size());
}

void Document::normalise_runs(std::size_t first, std::size_t last) {
  // Compacts in place: keeps each run that is not empty and differs from the one kept
  // before it. The runs outside [first, last) are normalised already, so only the window
  // and its two neighbours are looked at, and the runs after it move once.
  first = first > 0 ? first - 1 : 0;
  const std::size_t n = runs_.size();
  last = std::min(last + 1, n);
  std::size_t kept = first;
  for (std::size_t i = first; i < last; ++i) {
    std::int32_t end = i + 1 < n ? runs_[i + 1].start : size();
    bool empty = end <= runs_[i].start && !(text_.empty() && i + 1 == n);
    if (empty) continue;
    if (kept > 0 && runs_[kept - 1].format == runs_[i].format) continue;
    if (kept != i) runs_[kept] = std::move(runs_[i]);
    ++kept;
  }
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(kept),
              runs_.begin() + static_cast<std::ptrdiff_t>(last));
  if (runs_.empty()) runs_.emplace_back();
  runs_[0].start = 0;
}

std::pair<std::size_t, std::size_t> Document::splice_runs(std::int32_t pos, std::int32_t len,
                                                          std::int32_t inserted,
                                                          const CharFormat& format) {
  // The runs that [pos, pos+len] touches are replaced in one step by what is left of the
  // first and last of them around the new text's run; the runs after move by the change
  // of length.
  const std::int32_t end = pos + len;
  const std::size_t ra = run_index(pos);
  const std::size_t rb = end < size() ? run_index(end) : runs_.size() - 1;
  Run window[3];
  std::size_t count = 0;
  if (runs_[ra].start < pos) window[count++] = Run{runs_[ra].start, runs_[ra].format};
  if (inserted > 0) window[count++] = Run{pos, format};
  if (end < size()) window[count++] = Run{pos + inserted, runs_[rb].format};
  // Runs of one format in the window, and at its edges with the runs around it, are made
  // one here, so that the run list moves at most once (typing inside a run of its own
  // format moves none of it).
  std::size_t merged = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (merged > 0 && window[merged - 1].format == window[k].format) continue;
    if (merged != k) window[merged] = std::move(window[k]);
    ++merged;
  }
  count = merged;
  std::size_t first = ra, last = rb + 1;  // the runs replaced
  if (count > 0 && first > 0 && runs_[first - 1].format == window[0].format) {
    for (std::size_t k = 1; k < count; ++k) window[k - 1] = std::move(window[k]);
    --count;
  }
  if (count > 0 && last < runs_.size() && runs_[last].format == window[count - 1].format) ++last;
  const std::size_t ra_at = first;
  const std::size_t old_count = last - first;
  const auto at = runs_.begin() + static_cast<std::ptrdiff_t>(ra_at);
  if (count < old_count)
    runs_.erase(at + static_cast<std::ptrdiff_t>(count),
                at + static_cast<std::ptrdiff_t>(old_count));
  else if (count > old_count)
    runs_.insert(at + static_cast<std::ptrdiff_t>(old_count), count - old_count, Run{});
  for (std::size_t k = 0; k < count; ++k) runs_[ra_at + k] = std::move(window[k]);
  const std::int32_t delta = inserted - len;
  if (delta != 0)
    for (std::size_t i = ra_at + count; i < runs_.size(); ++i) runs_[i].start += delta;
  return {ra_at, ra_at + count};
}

bool Document::replace(std::int32_t pos, std::int32_t len, std::u16string_view text,
                       const CharFormat& format) {
  pos = std::clamp(pos, 0, size());
  len = std::clamp(len, 0, size() - pos);
  if (len == 0 && text.empty()) return false;
  if (static_cast<std::size_t>(len) == text.size() &&
      std::u16string_view(text_).substr(pos, len) == text) {
    // Same text: a change only if some of it had another format.
    bool differs = false;
    for (std::size_t i = run_index(pos); i < runs_.size() && runs_[i].start < pos + len; ++i)
      if (!(runs_[i].format == format)) differs = true;
    if (!differs) return false;
  }
  std::size_t first_para = para_index(pos);
  ParaFormat split_para = paras_[first_para];
  // A line break cut in two at an edge of the edit (callers keep them whole; the model
  // stays consistent if one does not) is the one case where the paragraph starts have to
  // be found again in the whole text.
  auto cut_at = [this](std::int32_t b) {
    return b > 0 && b < size() && text_[static_cast<std::size_t>(b) - 1] == u'\r' &&
           text_[static_cast<std::size_t>(b)] == u'\n';
  };
  bool cut = cut_at(pos) || cut_at(pos + len);
  std::int32_t removed_breaks = count_breaks(std::u16string_view(text_).substr(pos, len));
  // A break that straddles the edit's edges is counted by the paragraph index of its ends.
  std::int32_t added_breaks = count_breaks(text);

  std::pair<std::size_t, std::size_t> spliced{0, 0};
  if (text_.empty())
    runs_.assign(1, Run{0, format});
  else
    spliced = splice_runs(pos, len, static_cast<std::int32_t>(text.size()), format);
  if (!anchors_.empty()) move_anchors(pos, len, static_cast<std::int32_t>(text.size()));
  text_.replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(len), text);
  normalise_runs(spliced.first, spliced.second);
  cut = cut || cut_at(pos) || cut_at(pos + static_cast<std::int32_t>(text.size()));
  if (cut)
    invalidate();
  else
    move_starts(pos, len, text);
  if (!anchors_.empty()) {
    // A list paragraph's number text stays only at the start of a paragraph.
    const auto at = pos + static_cast<std::int32_t>(text.size());
    const bool starts_para =
        at == 0 || (at >= 2 && text_[static_cast<std::size_t>(at) - 2] == u'\r' &&
                    text_[static_cast<std::size_t>(at) - 1] == u'\n');
    if (!starts_para)
      std::erase_if(anchors_, [&](const Anchor& a) {
        return a.pos == at && a.kind == AnchorKind::ParagraphMark;
      });
  }

  // Paragraph formats: the removed breaks merge paragraphs into the first one, added
  // breaks split it.
  auto first = paras_.begin() + static_cast<std::ptrdiff_t>(first_para) + 1;
  paras_.erase(first, first + std::min<std::ptrdiff_t>(removed_breaks, paras_.end() - first));
  paras_.insert(paras_.begin() + static_cast<std::ptrdiff_t>(first_para) + 1,
                static_cast<std::size_t>(added_breaks), split_para);
  // Keep the invariant even when a CR LF was cut in half by a caller.
  auto want = para_starts().size();
  paras_.resize(want, paras_.empty() ? ParaFormat{} : paras_.back());
  if (text_.empty()) runs_.assign(1, Run{0, format});
  return true;
}

// An edit of [pos, pos+len) takes with it the anchors strictly inside the range. At its
// edges they stay: at the start before the new text, at the end after it, and text
// inserted at an anchor goes after the anchor. Only a range that is the whole document
// takes the anchors at its edges too, so that clearing a document leaves nothing in it.
bool Document::covers(std::int32_t pos, std::int32_t len, std::int32_t anchor) const {
  if (len <= 0) return false;
  if (pos == 0 && len == size()) return true;
  return anchor > pos && anchor < pos + len;
}

void Document::move_anchors(std::int32_t pos, std::int32_t len, std::int32_t inserted) {
  const std::int32_t delta = inserted - len;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < anchors_.size(); ++i) {
    Anchor& a = anchors_[i];
    if (covers(pos, len, a.pos)) continue;
    if (a.pos > pos) a.pos += delta;
    if (kept != i) anchors_[kept] = std::move(a);
    ++kept;
  }
  anchors_.resize(kept);
}

void Document::set_anchors(std::vector<Anchor> anchors) {
  anchors_ = std::move(anchors);
  for (Anchor& a : anchors_) a.pos = std::clamp(a.pos, 0, size());
}

void Document::insert_anchors(const std::vector<Anchor>& piece, std::int32_t at) {
  std::size_t last = 0;
  std::int32_t last_pos = -1;
  for (const Anchor& a : piece) {
    Anchor moved = a;
    moved.pos = std::clamp(at + a.pos, 0, size());
    std::size_t where;
    if (moved.pos == last_pos) {
      where = last + 1;  // anchors of the piece at one position keep their order
    } else if (a.pos == 0) {
      where = static_cast<std::size_t>(
          std::upper_bound(anchors_.begin(), anchors_.end(), moved.pos,
                           [](std::int32_t p, const Anchor& x) { return p < x.pos; }) -
          anchors_.begin());
    } else {
      where = static_cast<std::size_t>(
          std::lower_bound(anchors_.begin(), anchors_.end(), moved.pos,
                           [](const Anchor& x, std::int32_t p) { return x.pos < p; }) -
          anchors_.begin());
    }
    anchors_.insert(anchors_.begin() + static_cast<std::ptrdiff_t>(where), std::move(moved));
    last = where;
    last_pos = anchors_[where].pos;
  }
}

const ListFormat* Document::list_of(const ParaFormat& para) const {
  if (para.list == 0 || !kept_ || para.list > kept_->lists.size()) return nullptr;
  const ListFormat& list = kept_->lists[para.list - 1u];
  return list.empty() ? nullptr : &list;
}

void Document::move_starts(std::int32_t pos, std::int32_t len, std::u16string_view text) {
  // The starts after breaks inside the replaced text go, those after it move, and the
  // inserted text's breaks add theirs.
  auto first = std::upper_bound(starts_.begin(), starts_.end(), pos);
  auto last = std::upper_bound(first, starts_.end(), pos + len);
  const auto delta = static_cast<std::int32_t>(text.size()) - len;
  for (auto it = last; it != starts_.end(); ++it) *it += delta;
  std::vector<std::int32_t> added;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == u'\r' && text[i + 1] == u'\n')
      added.push_back(pos + static_cast<std::int32_t>(i) + 2), ++i;
  starts_.insert(starts_.erase(first, last), added.begin(), added.end());
}

bool Document::format_chars(std::int32_t pos, std::int32_t len,
                            const std::function<void(CharFormat&)>& edit) {
  pos = std::clamp(pos, 0, size());
  len = std::clamp(len, 0, size() - pos);
  if (len == 0) return false;
  split_at(pos);
  split_at(pos + len);
  bool changed = false;
  const std::size_t first = run_index(pos);
  std::size_t i = first;
  for (; i < runs_.size() && runs_[i].start < pos + len; ++i) {
    CharFormat before = runs_[i].format;
    edit(runs_[i].format);
    if (!(before == runs_[i].format)) changed = true;
  }
  normalise_runs(first, i);
  return changed;
}

bool Document::format_paras(std::int32_t pos, std::int32_t len,
                            const std::function<void(ParaFormat&)>& edit) {
  pos = std::clamp(pos, 0, size());
  len = std::clamp(len, 0, size() - pos);
  std::size_t a = para_index(pos);
  std::size_t b = len > 0 ? para_index(pos + len - 1) : a;
  bool changed = false;
  for (std::size_t i = a; i <= b && i < paras_.size(); ++i) {
    ParaFormat before = paras_[i];
    edit(paras_[i]);
    if (!(before == paras_[i])) changed = true;
  }
  return changed;
}

Document Document::slice(std::int32_t pos, std::int32_t len) const {
  pos = std::clamp(pos, 0, size());
  len = std::clamp(len, 0, size() - pos);
  Document out;
  out.text_ = text_.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(len));
  out.runs_.clear();
  for (std::size_t i = run_index(pos); i < runs_.size(); ++i) {
    if (runs_[i].start >= pos + len && !out.runs_.empty()) break;
    out.runs_.push_back(Run{std::max(runs_[i].start, pos) - pos, runs_[i].format});
    if (len == 0) break;
  }
  if (out.runs_.empty()) out.runs_.push_back(Run{0, format_at(pos)});
  out.runs_[0].start = 0;
  std::size_t a = para_index(pos);
  std::size_t n = static_cast<std::size_t>(count_breaks(out.text_)) + 1;
  out.paras_.assign(paras_.begin() + static_cast<std::ptrdiff_t>(a),
                    paras_.begin() + static_cast<std::ptrdiff_t>(std::min(a + n, paras_.size())));
  out.paras_.resize(n, paras_.back());
  out.normalise();
  for (const Anchor& a : anchors_) {
    if (!covers(pos, len, a.pos)) continue;
    out.anchors_.push_back(a);
    out.anchors_.back().pos -= pos;
  }
  out.kept_ = kept_;
  return out;
}

void Document::append(std::u16string_view text, const CharFormat& format) {
  if (text.empty()) return;
  if (text_.empty()) {
    runs_.assign(1, Run{0, format});
  } else if (!(runs_.back().format == format)) {
    runs_.push_back(Run{size(), format});
  }
  text_.append(text);
  invalidate();
}

void Document::assign(std::u16string text, std::vector<Run> runs, std::vector<ParaFormat> paras) {
  text_ = std::move(text);
  runs_ = std::move(runs);
  paras_ = std::move(paras);
  if (runs_.empty()) runs_.emplace_back();
  if (paras_.empty()) paras_.emplace_back();
  invalidate();
}

void Document::end_paragraph(const ParaFormat& para, const CharFormat& format) {
  paras_.back() = para;
  append(u"\r\n", format);
  paras_.push_back(para);
}

void Document::drop_final_break() {
  if (text_.size() < 2 || text_[text_.size() - 2] != u'\r' || text_.back() != u'\n') return;
  text_.resize(text_.size() - 2);
  paras_.pop_back();
  invalidate();
  for (Anchor& a : anchors_) a.pos = std::min(a.pos, size());
  if (text_.empty()) {
    CharFormat f = runs_.front().format;
    runs_.assign(1, Run{0, f});
  } else {
    while (runs_.size() > 1 && runs_.back().start >= size()) runs_.pop_back();
  }
}

// The same paragraph formats, their lists compared by what they say rather than by their
// numbers, which depend on the order a reader met them in.
bool Document::same_paras(const Document& other, std::u16string_view base) const {
  if (paras_.size() != other.paras_.size()) return false;
  // Paragraph lists are compared by what they say: a list that says nothing, or one with no
  // table behind it, is no list.
  if (!kept_ && !other.kept_ && paras_ == other.paras_) return true;
  const RtfTables* mine = kept_ ? kept_->tables.get() : nullptr;
  const RtfTables* theirs = other.kept_ ? other.kept_->tables.get() : nullptr;
  for (std::size_t i = 0; i < paras_.size(); ++i) {
    ParaFormat a = paras_[i];
    ParaFormat b = other.paras_[i];
    if (!same_list(list_of(a), mine, other.list_of(b), theirs, base)) return false;
    a.list = b.list = 0;
    if (!(a == b)) return false;
  }
  return true;
}

bool Document::same_as(const Document& other, const BaseFont& base) const {
  if (text_.size() != other.text_.size() ||
      std::memcmp(text_.data(), other.text_.data(), text_.size() * sizeof(char16_t)) != 0 ||
      !same_paras(other, base.name) || !same_anchors(anchors_, other.anchors_, base.name) ||
      !same_kept(kept_.get(), other.kept_.get(), base.name))
    return false;
  if (text_.empty()) return true;
  // Walk both run lists together over the boundaries of either.
  std::size_t i = 0, j = 0;
  std::int32_t pos = 0;
  while (pos < size()) {
    if (!same_look(runs_[i].format, other.runs_[j].format, base)) return false;
    std::int32_t next = std::min(run_end(i), other.run_end(j));
    if (next >= run_end(i)) ++i;
    if (next >= other.run_end(j)) ++j;
    pos = next;
  }
  return true;
}

}  // namespace richtext
