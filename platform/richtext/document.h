// The document model: UTF-16 text in which every line break is CR LF (two
// positions), runs of character formatting covering the text, and one paragraph
// format per paragraph (a paragraph ends after its CR LF; the last one has none).
//
// The document changes only through replace, format_chars and format_paras; each
// returns whether anything actually changed.
//
// Beside the text it may keep RTF that it does not show (kept_rtf.h): anchors, sorted by
// position, that take up no position and move with the text, and document-level groups.
// Both are empty for a document that did not come from such RTF.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/richtext/char_format.h"
#include "platform/richtext/kept_rtf.h"

namespace richtext {

struct Run {
  std::int32_t start = 0;
  CharFormat format;
  friend bool operator==(const Run&, const Run&) = default;
};

class Document {
 public:
  Document();

  const std::u16string& text() const { return text_; }
  std::int32_t size() const { return static_cast<std::int32_t>(text_.size()); }
  const std::vector<Run>& runs() const { return runs_; }
  const std::vector<ParaFormat>& paras() const { return paras_; }

  // Replaces [pos, pos+len) by `text` (already normalised to CR LF) in `format`. New
  // paragraphs take the format of the paragraph they split.
  bool replace(std::int32_t pos, std::int32_t len, std::u16string_view text,
               const CharFormat& format);
  // Applies `edit` to the character format of every run in [pos, pos+len).
  bool format_chars(std::int32_t pos, std::int32_t len,
                    const std::function<void(CharFormat&)>& edit);
  // Applies `edit` to every paragraph that [pos, pos+len) touches.
  bool format_paras(std::int32_t pos, std::int32_t len,
                    const std::function<void(ParaFormat&)>& edit);

  // The format of the character at pos (of the last one at the end of the text).
  const CharFormat& format_at(std::int32_t pos) const;
  // Index of the run holding pos.
  std::size_t run_index(std::int32_t pos) const;
  // End of run i.
  std::int32_t run_end(std::size_t i) const {
    return i + 1 < runs_.size() ? runs_[i + 1].start : size();
  }

  // Paragraphs: index of the one holding pos, and the start of paragraph i.
  std::size_t para_index(std::int32_t pos) const;
  std::int32_t para_start(std::size_t i) const;
  const std::vector<std::int32_t>& para_starts() const;

  // A copy of [pos, pos+len) with its formatting.
  Document slice(std::int32_t pos, std::int32_t len) const;

  void reserve(std::size_t units) { text_.reserve(units); }
  // Building, for readers: appends text in a format, ends a paragraph with `para`.
  void append(std::u16string_view text, const CharFormat& format);
  void end_paragraph(const ParaFormat& para, const CharFormat& format);
  void set_last_para(const ParaFormat& para) { paras_.back() = para; }
  // Ends the last paragraph in `para` before its line break is appended.
  void add_paragraph(const ParaFormat& para) {
    paras_.back() = para;
    paras_.push_back(para);
  }
  // Takes text, runs and paragraph formats that a reader gathered itself: the runs start
  // at 0 and in order, and there is one paragraph format more than the text has breaks.
  void assign(std::u16string text, std::vector<Run> runs, std::vector<ParaFormat> paras);
  // Becomes plain `text` in `format` (its lone CR and LF made CR LF), in default paragraph
  // formats, as a new document would after replace(0, 0, normalise_breaks(text), format).
  void assign_text(std::u16string text, const CharFormat& format);
  // Removes a final line break (readers drop the closing \par of the last paragraph).
  void drop_final_break();
  // Merges neighbouring runs of equal format; drops empty runs.
  void normalise();

  // RTF kept with the document (kept_rtf.h).
  const std::vector<Anchor>& anchors() const { return anchors_; }
  const std::shared_ptr<const KeptDocument>& kept() const { return kept_; }
  void set_kept(std::shared_ptr<const KeptDocument> kept) { kept_ = std::move(kept); }
  // Anchors in order of position, as a reader found them.
  void set_anchors(std::vector<Anchor> anchors);
  // Adds `piece`'s anchors, shifted by `at`, as the text of `piece` inserted at `at` holds
  // them: those at the piece's start follow the ones already at `at`, the others go before
  // any already at their position.
  void insert_anchors(const std::vector<Anchor>& piece, std::int32_t at);
  // The list format of a paragraph (null: none, or not known to this document).
  const ListFormat* list_of(const ParaFormat& para) const;

  // Same text, and every character and paragraph shows the same against `base`, with the
  // same kept RTF.
  bool same_as(const Document& other, const BaseFont& base) const;
  // The same text, runs and paragraph formats (the paragraph-start cache is not compared).
  friend bool operator==(const Document& a, const Document& b) {
    return a.text_ == b.text_ && a.runs_ == b.runs_ && a.same_paras(b) &&
           same_anchors(a.anchors_, b.anchors_) && same_kept(a.kept_.get(), b.kept_.get());
  }

 private:
  void split_at(std::int32_t pos);
  // Normalises runs [first, last) against each other and their neighbours, the others
  // being normalised already.
  void normalise_runs(std::size_t first, std::size_t last);
  // The runs of replace: [pos, pos+len) becomes `inserted` positions in `format`. Returns
  // the runs that took the place of those it touched, to be normalised once the text is
  // replaced too.
  std::pair<std::size_t, std::size_t> splice_runs(std::int32_t pos, std::int32_t len,
                                                  std::int32_t inserted, const CharFormat& format);
  void invalidate() { starts_valid_ = false; }
  bool covers(std::int32_t pos, std::int32_t len, std::int32_t anchor) const;
  bool same_paras(const Document& other, std::u16string_view base = {}) const;
  void move_anchors(std::int32_t pos, std::int32_t len, std::int32_t inserted);
  // Keeps the paragraph starts up to date over a replace that cut no line break.
  void move_starts(std::int32_t pos, std::int32_t len, std::u16string_view text);

  std::u16string text_;
  std::vector<Run> runs_;          // never empty; runs_[0].start == 0
  std::vector<ParaFormat> paras_;  // CR LF count + 1
  mutable std::vector<std::int32_t> starts_;
  mutable bool starts_valid_ = false;
  std::vector<Anchor> anchors_;
  std::shared_ptr<const KeptDocument> kept_;
};

// Lone CR and lone LF become CR LF.
std::u16string normalise_breaks(std::u16string_view text);
// Positions inside a CR LF pair move to before the CR.
std::int32_t snap_position(const std::u16string& text, std::int32_t pos);

}  // namespace richtext
