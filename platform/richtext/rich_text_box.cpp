// The rich text box: document and selection, TextRTF with its cache, settings, the
// base font, Find and GetLineFromChar.
#include "platform/richtext/rich_text_box.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/font/font.h"
#include "platform/ole/com_error.h"
#include "platform/richtext/code_page.h"
#include "platform/richtext/find.h"
#include "platform/richtext/rtf_marks.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "platform/richtext/undo_stack.h"
#include "platform/ui/ui.h"

namespace richtext {

namespace {

[[noreturn]] void invalid_value() {
  throw ole::ComError(ole::CTL_E_INVALIDPROPERTYVALUE, u"Invalid property value");
}

// Building a large document grows its vectors step by step; the allocator keeps the
// blocks they left, and those of the document it replaced, as free memory of the process.
// After a large load they are given back to the system.
void release_freed_memory(std::size_t loaded_bytes) {
#if defined(__GLIBC__)
  if (loaded_bytes >= (1u << 20)) malloc_trim(0);
#else
  (void)loaded_bytes;
#endif
}

}  // namespace

RichTextBox::RichTextBox()
    : undo_(std::make_unique<UndoStack>()),
      redo_(std::make_unique<UndoStack>()),
      measurer_(std::make_shared<Measurer>()) {
  font::FontDesc desc;
  desc.name = u"Arial";
  desc.size = ole::CY{100000};  // 10 points
  font_ = font::make_font(desc);
  hwnd_ = ui::allocate_window();
}

RichTextBox::~RichTextBox() {
  ui::release_window(hwnd_);
}

BaseFont RichTextBox::base_font() const {
  BaseFont base;
  if (!font_) return base;
  try {
    font::FontDesc d = font::describe(font_.get());
    if (!d.name.empty()) base.name = d.name;
    if (d.size.int64 > 0) base.size = static_cast<float>(d.size.int64) / 10000.0f;
    base.charset = d.charset;
  } catch (const ole::ComError&) {
    // A font object that cannot be read leaves the defaults showing.
  }
  return base;
}

void RichTextBox::putref_Font(ole::IFontDisp* font) {
  if (!font) invalid_value();
  font_ = ole::ComPtr<ole::IFontDisp>(font);
  layout_valid_ = false;
}

// ---- events ----

void RichTextBox::changed(Extent extent) {
  ++revision_;
  if (extent == Extent::Whole) note_whole_change();
  // A change whose ranges were noted is laid out again only there.
  if (extent == Extent::Whole) layout_valid_ = false;
  if (events_) events_->Change();
}

void RichTextBox::notify_selection() {
  if (anchor_ == notified_anchor_ && caret_ == notified_caret_) return;
  notified_anchor_ = anchor_;
  notified_caret_ = caret_;
  if (events_) events_->SelChange();
}

void RichTextBox::set_selection(std::int32_t anchor, std::int32_t caret) {
  anchor = snap_position(doc_.text(), anchor);
  caret = snap_position(doc_.text(), caret);
  if (anchor != anchor_ || caret != caret_) typing_format_.reset();
  anchor_ = anchor;
  caret_ = caret;
  notify_selection();
}

void RichTextBox::move_caret(std::int32_t pos, Extend extend) {
  set_selection(extend == Extend::Yes ? anchor_ : pos, pos);
}

// ---- document ----

void RichTextBox::replace_document(Document doc) {
  // RTF written back with a few changes (a host's formatting pass) is laid out again only
  // where it differs.
  layout_.note_replacement(doc_, doc);
  undo_->record_replacement(doc_);
  redo_->record_replacement(doc_);
  note_whole_change();
  doc_ = std::move(doc);
  typing_format_.reset();
  anchor_ = caret_ = 0;
  changed(Extent::Noted);
  notify_selection();
}

void RichTextBox::set_Text(std::u16string_view text) {
  Document d;
  d.assign_text(std::u16string(text), CharFormat{});
  if (d.same_as(doc_, base_font())) return;
  replace_document(std::move(d));
}

std::string RichTextBox::rtf_bytes() {
  return write_rtf(doc_, RtfWriteOptions{base_font(), last_sel_color_});
}

bool RichTextBox::rtf_cache_current(const BaseFont& base) const {
  return rtf_cache_valid_ && rtf_cache_revision_ == revision_ &&
         rtf_cache_color_ == last_sel_color_ && rtf_cache_base_ == base;
}

std::shared_ptr<const std::u16string> RichTextBox::TextRTF_shared() {
  BaseFont base = base_font();
  if (rtf_cache_current(base)) return rtf_cache_;
  // The cache is made as a string that is not const, handed out as const. When nobody
  // else holds the old one, its memory takes the new RTF: a large document is not held
  // twice while it is written, and the pages are in use already.
  std::u16string reuse;
  if (rtf_cache_ && rtf_cache_.use_count() == 1)
    reuse = std::move(const_cast<std::u16string&>(*rtf_cache_));
  rtf_cache_.reset();
  auto marks = std::make_shared<RtfMarks>();
  rtf_cache_ = std::make_shared<std::u16string>(
      write_rtf_utf16(doc_, RtfWriteOptions{base, last_sel_color_, marks.get()}, std::move(reuse)));
  rtf_cache_marks_ = std::move(marks);
  ++rtf_serialisations_;
  rtf_cache_valid_ = true;
  rtf_cache_revision_ = revision_;
  rtf_cache_color_ = last_sel_color_;
  rtf_cache_base_ = base;
  return rtf_cache_;
}

std::u16string RichTextBox::TextRTF() {
  return *TextRTF_shared();
}

void RichTextBox::set_TextRTF(std::u16string_view rtf) {
  BaseFont base = base_font();
  // Writing back exactly what was last read changes nothing: the very buffer handed out
  // is known at once, any other copy is compared as bytes.
  if (rtf_cache_current(base)) {
    const std::u16string& cached = *rtf_cache_;
    if (rtf.size() == cached.size() &&
        (rtf.data() == cached.data() ||
         std::memcmp(rtf.data(), cached.data(), rtf.size() * sizeof(char16_t)) == 0))
      return;
  }
  Document d;
  if (is_rtf(rtf) && rtf_cache_current(base) && rtf_cache_marks_) {
    // RTF written back with small changes: most often they change nothing.
    const RtfPrevious previous{*rtf_cache_, doc_, *rtf_cache_marks_};
    if (rtf_reads_as(rtf, base, previous)) return;
    d = read_rtf(rtf, base, previous);
  } else if (is_rtf(rtf))
    d = read_rtf(rtf, base);
  else
    d.replace(0, 0, normalise_breaks(rtf), CharFormat{});
  if (d.same_as(doc_, base)) return;
  replace_document(std::move(d));
}

void RichTextBox::load_bytes(std::string_view bytes, LONG file_type) {
  BaseFont base = base_font();
  {
    Document d;
    if (file_type == FileRtf && is_rtf(bytes))
      d = read_rtf(bytes, base);
    else
      d.assign_text(decode_text_file(bytes), CharFormat{});
    undo_->clear();
    redo_->clear();
    if (!d.same_as(doc_, base)) replace_document(std::move(d));
  }
  release_freed_memory(bytes.size());
}

LONG RichTextBox::SelStart() const {
  return std::min(anchor_, caret_);
}
LONG RichTextBox::SelLength() const {
  return std::abs(caret_ - anchor_);
}

void RichTextBox::set_SelStart(LONG pos) {
  pos = std::clamp(pos, 0, doc_.size());
  set_selection(pos, pos);
}

void RichTextBox::set_SelLength(LONG len) {
  if (len < 0) invalid_value();
  LONG start = SelStart();
  set_selection(start, static_cast<std::int32_t>(std::min<std::int64_t>(
                           static_cast<std::int64_t>(start) + len, doc_.size())));
}

std::u16string RichTextBox::SelText() const {
  return doc_.text().substr(static_cast<std::size_t>(SelStart()),
                            static_cast<std::size_t>(SelLength()));
}

CharFormat RichTextBox::insertion_format() const {
  if (typing_format_) return *typing_format_;
  LONG start = SelStart();
  if (SelLength() > 0 || start == 0) return doc_.format_at(start);
  return doc_.format_at(start - 1);
}

bool RichTextBox::replace_selection(std::u16string_view text, Origin origin) {
  LONG start = SelStart();
  CharFormat fmt = insertion_format();
  if (origin == Origin::User) push_undo();
  note_edit(start, SelLength(), static_cast<std::int32_t>(text.size()));
  bool did = doc_.replace(start, SelLength(), text, fmt);
  auto end = start + static_cast<std::int32_t>(text.size());
  anchor_ = caret_ = end;
  typing_format_.reset();
  if (did) changed(Extent::Noted);
  notify_selection();
  return did;
}

void RichTextBox::set_SelText(std::u16string_view text) {
  typing_run_ = false;
  replace_selection(normalise_breaks(text), Origin::Code);
}

std::u16string RichTextBox::SelRTF() {
  return write_rtf_utf16(doc_.slice(SelStart(), SelLength()),
                         RtfWriteOptions{base_font(), last_sel_color_});
}

namespace {

// For each list number of `piece` (from 0, which is none), the number that names the same
// list format in `doc`, added to the formats `doc` keeps where it has none. The document's
// own list tables stay: a list the pasted RTF defined is known by its words only.
std::vector<std::uint16_t> adopt_lists(Document& doc, const Document& piece) {
  std::vector<std::uint16_t> ids(1, 0);
  const KeptDocument* theirs = piece.kept().get();
  if (!theirs || theirs->lists.empty()) return ids;
  if (theirs == doc.kept().get()) {
    ids.resize(theirs->lists.size() + 1);
    for (std::size_t i = 1; i < ids.size(); ++i) ids[i] = static_cast<std::uint16_t>(i);
    return ids;
  }
  auto mine =
      doc.kept() ? std::make_shared<KeptDocument>(*doc.kept()) : std::make_shared<KeptDocument>();
  if (!mine->tables) mine->tables = theirs->tables;
  for (const ListFormat& l : theirs->lists) ids.push_back(mine->intern(l));
  doc.set_kept(std::move(mine));
  return ids;
}

}  // namespace

bool RichTextBox::insert_document(const Document& piece, Origin origin) {
  LONG start = SelStart();
  if (origin == Origin::User) push_undo();
  note_edit(start, SelLength(), piece.size());
  bool did = doc_.replace(start, SelLength(), piece.text(), insertion_format());
  for (std::size_t i = 0; i < piece.runs().size(); ++i) {
    const Run& r = piece.runs()[i];
    did |= doc_.format_chars(start + r.start, piece.run_end(i) - r.start,
                             [&](CharFormat& f) { f = r.format; });
  }
  // Paragraphs that the piece ends take its paragraph formats, their lists named as this
  // document names them.
  const std::vector<std::uint16_t> lists = adopt_lists(doc_, piece);
  std::size_t first = doc_.para_index(start);
  for (std::size_t i = 0; i + 1 < piece.paras().size(); ++i) {
    std::int32_t at = doc_.para_start(first + i);
    note_edit(at, 0, 0);
    did |= doc_.format_paras(at, 0, [&](ParaFormat& p) {
      p = piece.paras()[i];
      p.list = p.list < lists.size() ? lists[p.list] : 0;
    });
  }
  if (!piece.anchors().empty()) {
    doc_.insert_anchors(piece.anchors(), start);
    did = true;
  }
  anchor_ = caret_ = start + piece.size();
  typing_format_.reset();
  if (did) changed(Extent::Noted);
  notify_selection();
  return did;
}

void RichTextBox::set_SelRTF(std::u16string_view rtf) {
  typing_run_ = false;
  Document piece;
  if (is_rtf(rtf))
    piece = read_rtf(rtf, base_font());
  else
    piece.replace(0, 0, normalise_breaks(rtf), insertion_format());
  insert_document(piece, Origin::Code);
}

// ---- settings ----

void RichTextBox::set_BorderStyle(LONG v) {
  if (v != 0 && v != 1) invalid_value();
  border_style_ = v;
}

void RichTextBox::set_BulletIndent(float v) {
  if (!(v >= 0 && v <= 2'000'000'000.0f)) invalid_value();
  bullet_indent_ = v;
  layout_valid_ = false;
}

void RichTextBox::set_MaxLength(LONG v) {
  if (v < 0) invalid_value();
  max_length_ = v;
}

void RichTextBox::set_MousePointer(LONG v) {
  if (!((v >= 0 && v <= 15) || v == 99)) invalid_value();
  mouse_pointer_ = v;
}

void RichTextBox::set_RightMargin(float v) {
  if (!(v >= 0 && v <= 2'000'000'000.0f)) invalid_value();
  right_margin_ = v;
  layout_valid_ = false;
}

// ---- find and lines ----

LONG RichTextBox::Find(std::u16string_view text, std::optional<LONG> start, std::optional<LONG> end,
                       std::optional<LONG> options) {
  LONG opts = options.value_or(0);
  LONG from = std::max(start.value_or(0), 0);
  LONG to = end.value_or(-1);
  if (to < 0 || to > doc_.size()) to = doc_.size();
  std::int32_t pos = find_text(doc_.text(), text, from, to,
                               (opts & FindMatchCase) ? MatchCase::Yes : MatchCase::No,
                               (opts & FindWholeWord) ? WholeWord::Yes : WholeWord::No);
  if (pos >= 0 && !(opts & FindNoHighlight)) {
    typing_run_ = false;
    set_selection(pos, pos + static_cast<std::int32_t>(text.size()));
  }
  return pos;
}

void RichTextBox::set_wrap_width(int twips) {
  twips = std::max(0, twips);
  if (twips == wrap_width_) return;
  wrap_width_ = twips;
  layout_valid_ = false;
}

void RichTextBox::set_measurer(std::shared_ptr<const Measurer> m) {
  measurer_ = m ? std::move(m) : std::make_shared<Measurer>();
  layout_valid_ = false;
}

void RichTextBox::note_edit(std::int32_t pos, std::int32_t removed, std::int32_t inserted) {
  layout_.note_edit(pos, removed, inserted);
  // The latest steps of both histories take the edit in, so that each still takes the
  // document back to what it was when it was taken.
  undo_->record(doc_, pos, removed, inserted);
  redo_->record(doc_, pos, removed, inserted);
  note_changed_range(pos, removed, inserted);
}

const LineLayout& RichTextBox::layout() {
  BaseFont base = base_font();
  if (!layout_valid_ || layout_revision_ != revision_ || !(layout_base_ == base)) {
    int width = right_margin_ > 0 ? static_cast<int>(right_margin_) : wrap_width_;
    if (layout_valid_ && layout_base_ == base)
      layout_.update(doc_, base, *measurer_, width, static_cast<int>(bullet_indent_));
    else
      layout_.lay_out(doc_, base, *measurer_, width, static_cast<int>(bullet_indent_));
    layout_valid_ = true;
    layout_revision_ = revision_;
    layout_base_ = base;
  }
  return layout_;
}

LONG RichTextBox::GetLineFromChar(LONG position) {
  return layout().line_from_char(std::max(position, 0));
}

std::int32_t RichTextBox::hit_test(float x, float y) {
  // Coordinates from a view may be anything a float holds.
  auto twips = [](float v) {
    return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e9f, 1e9f)) : 0;
  };
  const LineLayout& l = layout();
  return l.hit_test(doc_, base_font(), *measurer_, twips(x), twips(y));
}

// ==== Edit-level operations ====

// Called before the edit: positions are those of the document as it is, and the range
// kept so far is moved by the edit and joined with what it inserts.
void RichTextBox::note_changed_range(std::int32_t pos, std::int32_t removed,
                                     std::int32_t inserted) {
  const std::int32_t size = doc_.size();
  pos = std::clamp(pos, 0, size);
  removed = std::clamp(removed, 0, size - pos);
  inserted = std::max(inserted, 0);
  if (edits_.whole) return;
  if (!edits_.any) {
    edits_ = ChangedRange{true, false, pos, pos + inserted};
    return;
  }
  auto moved = [&](std::int32_t x) {
    if (x <= pos) return x;
    if (x >= pos + removed) return x - removed + inserted;
    return pos + inserted;
  };
  edits_.start = std::min(moved(edits_.start), pos);
  edits_.end = std::max(moved(edits_.end), pos + inserted);
}

RichTextBox::ChangedRange RichTextBox::take_changed_range() {
  // A change of the base font changes what every run without a font of its own shows.
  const BaseFont base = base_font();
  if (!edits_base_ || !(*edits_base_ == base)) {
    note_whole_change();
    edits_base_ = base;
  }
  ChangedRange taken = edits_;
  edits_ = ChangedRange{};
  if (taken.whole) {
    taken.start = 0;
    taken.end = doc_.size();
  } else {
    taken.start = std::clamp(taken.start, 0, doc_.size());
    taken.end = std::clamp(taken.end, taken.start, doc_.size());
  }
  return taken;
}

std::pair<std::int32_t, std::int32_t> RichTextBox::paragraph_bounds(std::int32_t start,
                                                                    std::int32_t end) const {
  const std::u16string_view t = doc_.text();
  const auto n = static_cast<std::int32_t>(t.size());
  start = std::clamp(start, 0, n);
  end = std::clamp(end, start, n);
  // The break that ends the paragraph before the one holding `start` starts two units
  // before it at the latest.
  std::int32_t first = 0;
  if (start >= 2) {
    const std::size_t b = t.rfind(u"\r\n", static_cast<std::size_t>(start - 2));
    if (b != std::u16string_view::npos) first = static_cast<std::int32_t>(b) + 2;
  }
  // The paragraph holding `end` itself, also where `end` is its start: what an edit puts
  // before a paragraph's first character (a line break) changes what its words follow.
  const std::size_t e = t.find(u"\r\n", static_cast<std::size_t>(std::max(0, end - 1)));
  const std::int32_t after = e == std::u16string_view::npos ? n : static_cast<std::int32_t>(e) + 2;
  return {first, std::max(after, first)};
}

namespace {

// Whether the writer's words for a run read back as that very format, its colour too.
bool char_reads_back(const CharFormat& f, const BaseFont& base, int first_charset) {
  if (f.color && *f.color > 0xFFFFFF) return false;
  return run_format_reads_back(f, base, static_cast<int>(std::lround(base.size * 2)),
                               first_charset);
}

bool para_reads_back(const ParaFormat& p) {
  return p.list == 0 && para_format_reads_back(p);
}

}  // namespace

bool RichTextBox::keeps_rtf_between_runs() const {
  if (!doc_.anchors().empty()) return true;
  const std::shared_ptr<const KeptDocument>& kept = doc_.kept();
  if (!kept) return false;
  // What is kept changes only when the document is read or replaced: asked once per copy.
  if (kept_checked_.lock() != kept) {
    kept_checked_ = kept;
    kept_between_runs_ = !kept_ahead_of_text_only(*kept);
  }
  return kept_between_runs_;
}

bool RichTextBox::reads_back_exactly(std::int32_t start, std::int32_t end) const {
  if (keeps_rtf_between_runs()) return false;
  const BaseFont base = base_font();
  if (base.name.empty() || base.name.size() > 255 || base.name.find(u';') != std::u16string::npos ||
      base.charset < 0 || base.charset > 255 || !(base.size > 0 && base.size < 1638) ||
      std::lround(base.size * 2) != static_cast<long>(base.size * 2 + 0.5f))
    return false;
  start = std::clamp(start, 0, doc_.size());
  end = std::clamp(end, start, doc_.size());
  const auto& runs = doc_.runs();
  // The font table names each font once, with the character set of its first run.
  auto first_charset = [&](const FontName& name) {
    for (const Run& r : runs)
      if (r.format.font_name == name) return r.format.charset;
    return -1;
  };
  std::u16string last_name;
  int last_charset = -1;
  for (std::size_t i = doc_.run_index(start); i < runs.size() && runs[i].start <= end; ++i) {
    const CharFormat& f = runs[i].format;
    int charset = 0;
    if (!f.font_name.empty()) {
      if (f.font_name.str() != last_name) {
        last_name = f.font_name.str();
        last_charset = first_charset(f.font_name);
      }
      charset = last_charset;
    }
    if (!char_reads_back(f, base, charset)) return false;
  }
  const std::size_t a = doc_.para_index(start), b = doc_.para_index(end);
  for (std::size_t p = a; p <= b && p < doc_.paras().size(); ++p)
    if (!para_reads_back(doc_.paras()[p])) return false;
  return true;
}

namespace {

void switch_on(const RichTextBox::SwitchSpan& s, CharFormat& f) {
  if (s.bold) f.bold = true;
  if (s.italic) f.italic = true;
  if (s.underline) f.underline = true;
  if (s.strikethrough) f.strikethrough = true;
  if (s.color) f.color = s.rgb;
}

// The runs of `doc` with every span switched on, made in one sweep.
std::vector<Run> runs_with(const Document& doc, const std::vector<RichTextBox::SwitchSpan>& spans) {
  struct Cut {
    std::int32_t at;
    std::size_t span;
    bool opens;
  };
  std::vector<Cut> cuts;
  cuts.reserve(spans.size() * 2);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::int32_t a = std::clamp(spans[i].start, 0, doc.size());
    const std::int32_t b = std::clamp(spans[i].start + std::max(spans[i].length, 0), a, doc.size());
    if (a == b) continue;
    cuts.push_back(Cut{a, i, true});
    cuts.push_back(Cut{b, i, false});
  }
  std::sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) { return x.at < y.at; });
  const std::vector<Run>& old = doc.runs();
  std::vector<Run> out;
  out.reserve(old.size() + cuts.size());
  std::vector<std::size_t> open;  // spans covering the current piece
  std::size_t r = 0, c = 0;
  std::int32_t at = 0;
  while (at < doc.size() || (out.empty() && doc.size() == 0)) {
    while (c < cuts.size() && cuts[c].at == at) {
      if (cuts[c].opens)
        open.push_back(cuts[c].span);
      else
        open.erase(std::find(open.begin(), open.end(), cuts[c].span));
      ++c;
    }
    while (doc.run_end(r) <= at && r + 1 < old.size()) ++r;
    CharFormat f = old[r].format;
    for (std::size_t i : open) switch_on(spans[i], f);
    if (out.empty() || !(out.back().format == f)) out.push_back(Run{at, std::move(f)});
    const std::int32_t next = std::min(doc.run_end(r), c < cuts.size() ? cuts[c].at : doc.size());
    if (next <= at) break;
    at = next;
  }
  if (out.empty()) out.push_back(old.front());
  return out;
}

}  // namespace

void RichTextBox::write_changes(const std::vector<LetterEdit>& letters,
                                const std::vector<SwitchSpan>& spans) {
  // Many changes at once (a whole document's first pass) are made in one sweep over the
  // document: each through the document's own edits would go over all its runs.
  constexpr std::size_t ManyChanges = 32;
  if (letters.size() + spans.size() > ManyChanges && !keeps_rtf_between_runs()) {
    std::u16string text = doc_.text();
    std::int32_t lo = doc_.size(), hi = 0;
    for (const LetterEdit& l : letters) {
      const auto m = static_cast<std::int32_t>(l.text.size());
      if (l.start < 0 || l.start + m > doc_.size()) continue;
      std::copy(l.text.begin(), l.text.end(), text.begin() + l.start);
      lo = std::min(lo, l.start);
      hi = std::max(hi, l.start + m);
    }
    for (const SwitchSpan& s : spans) {
      lo = std::min(lo, s.start);
      hi = std::max(hi, s.start + s.length);
    }
    Document d;
    d.assign(std::move(text), runs_with(doc_, spans), doc_.paras());
    d.set_kept(doc_.kept());  // groups ahead of the text only, which stay as they are
    if (d == doc_) return;
    lo = std::clamp(lo, 0, doc_.size());
    hi = std::clamp(hi, lo, doc_.size());
    note_edit(lo, hi - lo, hi - lo);
    doc_ = std::move(d);
    typing_format_.reset();
    anchor_ = caret_ = 0;
    changed(Extent::Noted);
    notify_selection();
    return;
  }
  bool did = false;
  for (const LetterEdit& l : letters) {
    const auto m = static_cast<std::int32_t>(l.text.size());
    if (l.start < 0 || l.start + m > doc_.size() ||
        std::u16string_view(doc_.text()).substr(static_cast<std::size_t>(l.start),
                                                static_cast<std::size_t>(m)) == l.text)
      continue;
    // Each run's part is replaced in that run's format, so the formatting stays as it was.
    struct Piece {
      std::int32_t from, to;
      CharFormat format;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = doc_.run_index(l.start);
         i < doc_.runs().size() && doc_.runs()[i].start < l.start + m; ++i)
      pieces.push_back(Piece{std::max(l.start, doc_.runs()[i].start),
                             std::min(l.start + m, doc_.run_end(i)), doc_.runs()[i].format});
    note_edit(l.start, m, m);
    for (const Piece& p : pieces)
      did |= doc_.replace(p.from, p.to - p.from,
                          std::u16string_view(l.text).substr(
                              static_cast<std::size_t>(p.from - l.start),
                              static_cast<std::size_t>(p.to - p.from)),
                          p.format);
  }
  for (const SwitchSpan& s : spans) {
    if (s.length <= 0) continue;
    note_edit(s.start, s.length, s.length);
    did |= doc_.format_chars(s.start, s.length, [&s](CharFormat& f) { switch_on(s, f); });
  }
  if (!did) return;
  // As a write of the whole document that changed it.
  typing_format_.reset();
  anchor_ = caret_ = 0;
  changed(Extent::Noted);
  notify_selection();
}

}  // namespace richtext
