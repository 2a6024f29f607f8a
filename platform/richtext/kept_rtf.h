// RTF that the document model does not show, kept as it came so that writing the document
// again gives it back: document-level groups (stylesheet, list tables, headers, footers,
// document information), groups anchored in the text (footnotes, comments, pictures,
// objects, shapes, bookmarks, the number text of a list paragraph), and the list and level
// of each numbered paragraph. A document read from plain text or built by the box holds
// none of it, and costs nothing for it.
//
// The kept bytes name fonts and colours by the numbers of the tables they were read with;
// the writer maps those numbers to its own tables (see write_kept_group).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/richtext/char_format.h"

namespace richtext {

// The groups the writer gives a paragraph with the box's own bullet: read back, they are
// that bullet again, and nothing is kept for them.
inline constexpr std::string_view kBulletText = "{\\pntext\\f0 \\bullet\\tab}";
inline constexpr std::string_view kBulletNumbering =
    "{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\bullet}}";

// The font and colour tables of the RTF that kept groups were read from.
struct RtfTables {
  struct Font {
    std::u16string name;
    int charset = 0;
    friend bool operator==(const Font&, const Font&) = default;
  };
  std::unordered_map<int, Font> fonts;
  std::vector<std::optional<Rgb>> colors;  // nullopt: automatic
  friend bool operator==(const RtfTables&, const RtfTables&) = default;
};

// One group, braces included, as it stood in the input.
struct KeptGroup {
  std::string rtf;
  std::shared_ptr<const RtfTables> tables;
};

// Two groups that read the same: the same bytes once their fonts are named by name and
// their colours by value. A writer names the base font `base` and a number that its
// tables lack alike (as its own first font); so does the comparison.
bool same_group(const KeptGroup& a, const KeptGroup& b, std::u16string_view base = {});

enum class AnchorKind : std::uint8_t {
  Inline,         // a footnote, comment, picture, object, bookmark ...: stays where it is
  ParagraphMark,  // the number text of a list paragraph: only at a paragraph's start
};

// A group anchored in the text: it stands before the character at `pos` (at the end when
// pos is the text's size) and takes up no position of its own.
struct Anchor {
  std::int32_t pos = 0;
  AnchorKind kind = AnchorKind::Inline;
  std::shared_ptr<const KeptGroup> group;
};

bool same_anchors(const std::vector<Anchor>& a, const std::vector<Anchor>& b,
                  std::u16string_view base = {});

// The list words of a paragraph: \lsN and \ilvlN as given (0 and -1 when not), and an
// old-style numbering group ({\*\pn ...}) when it has one.
struct ListFormat {
  int ls = 0;
  int ilvl = -1;
  std::string pn;
  // No list words that a writer would write: the paragraph is in no list.
  bool empty() const { return ls <= 0 && pn.empty(); }
  friend bool operator==(const ListFormat&, const ListFormat&) = default;
};

// What a document keeps as a whole: its document-level groups in the order they came, and
// the list formats that paragraphs name (ParaFormat::list is an index into `lists` plus 1).
struct KeptDocument {
  std::vector<KeptGroup> head;
  std::vector<ListFormat> lists;
  std::shared_ptr<const RtfTables> tables;  // the tables `head` and `lists` were read with

  static constexpr std::size_t MaxLists = 0xFFFF;
  // The index plus 1 of `list`, added when new; 0 when the table is full.
  std::uint16_t intern(const ListFormat& list);
};

// The same document-level groups (the list formats are compared paragraph by paragraph).
bool same_kept(const KeptDocument* a, const KeptDocument* b, std::u16string_view base = {});
// Whether what the document keeps is only document-level groups that name no font and no
// colour: the writer puts them out ahead of the text as they are, and they add nothing to
// its tables, so the text and its runs alone decide the rest of the RTF.
bool kept_ahead_of_text_only(const KeptDocument& kept);
// Two list formats (null: none) that read the same.
bool same_list(const ListFormat* a, const RtfTables* ta, const ListFormat* b, const RtfTables* tb,
               std::u16string_view base = {});

// Maps the font and colour numbers of kept groups to those of a writer's tables.
class KeptTableMap {
 public:
  virtual ~KeptTableMap() = default;
  // The writer's number for a font of the group's tables (null: a number they lack).
  virtual int font(const RtfTables::Font* font) = 0;
  virtual int color(Rgb color) = 0;  // automatic colour is 0 and not asked for
};

// Appends `rtf` to `out` with every font and colour number mapped through `map`, binary
// data (\binN) as hex digits and bytes above 0x7F as \'hh escapes, so that the result is
// ASCII that reads as the group did.
void rewrite_kept(std::string_view rtf, const RtfTables* tables, KeptTableMap& map,
                  std::string& out);

// Whether a group that the reader skips is kept with the document rather than in the text:
// its first control word names a document-level destination.
bool is_document_group(std::string_view rtf);
// Whether a numbering group ({\*\pn ...}) holds only numbering words and its text groups
// (\pntxta, \pntxtb), so that it reads the same wherever it is written.
bool is_simple_numbering(std::string_view rtf);
// Whether a numbering group is written as the box's own bullet (kBulletNumbering).
bool is_bullet_numbering(std::string_view rtf);
// Whether a group is the number text of a list paragraph (\listtext, \pntext).
bool is_paragraph_mark(std::string_view rtf);

}  // namespace richtext
