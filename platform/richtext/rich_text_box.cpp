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

}  // namespace richtext
