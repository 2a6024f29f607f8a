// Undo steps that hold the whole document or only the range their edits touched.
#include "platform/richtext/undo_stack.h"

#include <algorithm>

namespace richtext {

namespace {

// Puts `piece` back in place of [pos, pos+length) of `doc`: its text, the formats of its
// characters and of the paragraphs it touches, and the kept RTF `kept`. The document the
// piece came from had no anchors.
void put_back(Document& doc, std::int32_t pos, std::int32_t length, const Document& piece,
              const std::shared_ptr<const KeptDocument>& kept) {
  doc.replace(pos, length, piece.text(), piece.runs().front().format);
  // An empty document still has the format typing starts in: the piece's, as it was.
  if (doc.size() == 0) doc.assign_text({}, piece.runs().front().format);
  for (std::size_t i = 0; i < piece.runs().size(); ++i) {
    const Run& r = piece.runs()[i];
    doc.format_chars(pos + r.start, piece.run_end(i) - r.start,
                     [&](CharFormat& f) { f = r.format; });
  }
  const std::size_t first = doc.para_index(pos);
  for (std::size_t i = 0; i < piece.paras().size() && first + i < doc.paras().size(); ++i)
    doc.format_paras(doc.para_start(first + i), 0, [&](ParaFormat& p) { p = piece.paras()[i]; });
  if (!doc.anchors().empty()) doc.set_anchors({});
  doc.set_kept(kept);
}

}  // namespace

UndoStep UndoStep::of(const Document& doc, std::int32_t anchor, std::int32_t caret,
                      UndoRecord record) {
  UndoStep step;
  step.anchor = anchor;
  step.caret = caret;
  if (record == UndoRecord::Ranges && doc.anchors().empty()) {
    step.kind = Kind::Range;
    step.kept = doc.kept();
  } else {
    step.doc = doc;
  }
  return step;
}

void UndoStep::record(const Document& doc, std::int32_t at, std::int32_t removed,
                      std::int32_t inserted) {
  if (kind != Kind::Range) return;
  // As the document clamps the edit.
  at = std::clamp(at, 0, doc.size());
  removed = std::clamp(removed, 0, doc.size() - at);
  inserted = std::max(inserted, 0);
  if (pos < 0) {
    doc_of_range(doc, at, removed);
  } else if (at < pos || at + removed > pos + length) {
    // The piece widens to the edit: the document's text around the range is still what it
    // was, and the range itself goes back to the piece.
    const std::int32_t a = std::min(pos, at);
    const std::int32_t b = std::max(pos + length, at + removed);
    Document wider = doc.slice(a, b - a);
    put_back(wider, pos - a, length, this->doc, kept);
    this->doc = std::move(wider);
    pos = a;
    length = b - a;
  }
  length += inserted - removed;
}

void UndoStep::doc_of_range(const Document& doc, std::int32_t at, std::int32_t len) {
  this->doc = doc.slice(at, len);
  this->doc.set_kept(kept);
  pos = at;
  length = len;
}

void UndoStep::record_replacement(const Document& doc) {
  if (kind != Kind::Range) return;
  Document before = doc;
  if (pos >= 0) put_back(before, pos, length, this->doc, kept);
  this->doc = std::move(before);
  kind = Kind::Whole;
  kept.reset();
  pos = -1;
  length = 0;
}

UndoStep UndoStep::counterpart(const Document& doc, std::int32_t anchor, std::int32_t caret) const {
  if (kind == Kind::Whole || !doc.anchors().empty())
    return UndoStep::of(doc, anchor, caret, UndoRecord::WholeDocuments);
  UndoStep other = UndoStep::of(doc, anchor, caret, UndoRecord::Ranges);
  if (pos >= 0) {
    other.doc_of_range(doc, pos, length);
    other.length = this->doc.size();
  }
  return other;
}

bool UndoStep::changes(const Document& now) const {
  if (kind == Kind::Whole) return !(this->doc == now);
  if (!now.anchors().empty()) return true;
  if (pos < 0) return false;
  Document piece = now.slice(pos, length);
  return !(piece == this->doc);
}

void UndoStep::apply(Document& now) && {
  if (kind == Kind::Whole) {
    now = std::move(this->doc);
    return;
  }
  if (pos < 0) {
    if (!now.anchors().empty()) now.set_anchors({});
    return;
  }
  put_back(now, pos, length, this->doc, kept);
}

std::size_t UndoStep::cost() const {
  return doc.text().size() * sizeof(char16_t) + doc.runs().size() * sizeof(Run) +
         doc.paras().size() * sizeof(ParaFormat);
}

}  // namespace richtext
