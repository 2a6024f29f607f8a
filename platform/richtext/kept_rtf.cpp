// Kept RTF: comparing it, telling document-level groups from anchored ones, and
// rewriting a group's font and colour numbers for the tables of a writer.
#include "platform/richtext/kept_rtf.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/richtext/rtf_control_words.h"

namespace richtext {

namespace {

bool same_tables(const RtfTables* a, const RtfTables* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

// The name of a group's first control word, past its brace and any \*.
std::string_view first_word(std::string_view rtf) {
  std::size_t i = 0;
  if (i < rtf.size() && rtf[i] == '{') ++i;
  for (;;) {
    while (i < rtf.size() && (rtf[i] == ' ' || rtf[i] == '\r' || rtf[i] == '\n')) ++i;
    if (i + 1 < rtf.size() && rtf[i] == '\\' && rtf[i + 1] == '*') {
      i += 2;
      continue;
    }
    break;
  }
  if (i >= rtf.size() || rtf[i] != '\\') return {};
  const std::size_t from = ++i;
  while (i < rtf.size() && is_word_letter(rtf[i])) ++i;
  return rtf.substr(from, i - from);
}

// Destinations that belong to the document as a whole, not to a place in its text.
constexpr std::string_view kDocumentGroups[] = {
    "aftncn",
    "aftnsep",
    "aftnsepc",
    "background",
    "colorschememapping",
    "datastore",
    "defchp",
    "defpap",
    "docvar",
    "expandedcolortbl",
    "fchars",
    "filetbl",
    "footer",
    "footerf",
    "footerl",
    "footerr",
    "ftncn",
    "ftnsep",
    "ftnsepc",
    "generator",
    "header",
    "headerf",
    "headerl",
    "headerr",
    "info",
    "latentstyles",
    "lchars",
    "listoverridetable",
    "listpicture",
    "listtable",
    "mmathPr",
    "passwordhash",
    "pgdsctbl",
    "pgptbl",
    "pnseclvl",
    "protusertbl",
    "revtbl",
    "rsidtbl",
    "stylesheet",
    "template",
    "themedata",
    "userprops",
    "wgrffmtfilter",
    "xmlnstbl",
    "xform",
    "docinfo",
    "company",
    "operator",
};

// Control words whose parameter is a font number or a colour index.
constexpr std::string_view kFontWords[] = {"f", "af", "pnf"};
constexpr std::string_view kColorWords[] = {
    "cf",      "cb",   "chcbpat",     "chcfpat",     "highlight",  "cbpat",      "cfpat",
    "brdrcf",  "ulc",  "clcbpat",     "clcfpat",     "clcbpatraw", "clcfpatraw", "trcbpat",
    "trcfpat", "pncf", "tscellcbpat", "tscellcfpat", "tsbrdrcf",
};

template <std::size_t N>
bool among(std::string_view name, const std::string_view (&names)[N]) {
  return !name.empty() && std::find(std::begin(names), std::end(names), name) != std::end(names);
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

namespace {

// Names fonts by their name and colours by their value, the same for every group mapped
// through it, so that two groups that a writer would give the same RTF map alike.
class CanonicalMap : public KeptTableMap {
 public:
  explicit CanonicalMap(std::u16string_view base) : base_(base) {}
  int font(const RtfTables::Font* font) override {
    if (!font || font->name.empty() || font->name == base_) return 0;
    return ids_.emplace(font->name, static_cast<int>(ids_.size()) + 1).first->second;
  }
  int color(Rgb c) override { return static_cast<int>(c & 0xFFFFFF) + 1; }

 private:
  std::u16string_view base_;
  std::unordered_map<std::u16string, int> ids_;
};

bool same_meaning(std::string_view a, const RtfTables* ta, std::string_view b, const RtfTables* tb,
                  std::u16string_view base) {
  if (a == b && same_tables(ta, tb)) return true;
  CanonicalMap map(base);
  std::string x, y;
  rewrite_kept(a, ta, map, x);
  rewrite_kept(b, tb, map, y);
  return x == y;
}

}  // namespace

bool same_group(const KeptGroup& a, const KeptGroup& b, std::u16string_view base) {
  return same_meaning(a.rtf, a.tables.get(), b.rtf, b.tables.get(), base);
}

bool same_anchors(const std::vector<Anchor>& a, const std::vector<Anchor>& b,
                  std::u16string_view base) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].pos != b[i].pos || a[i].kind != b[i].kind) return false;
    if (a[i].group != b[i].group && !same_group(*a[i].group, *b[i].group, base)) return false;
  }
  return true;
}

std::uint16_t KeptDocument::intern(const ListFormat& list) {
  auto it = std::find(lists.begin(), lists.end(), list);
  if (it != lists.end()) return static_cast<std::uint16_t>(it - lists.begin() + 1);
  if (lists.size() >= MaxLists) return 0;
  lists.push_back(list);
  return static_cast<std::uint16_t>(lists.size());
}

bool same_kept(const KeptDocument* a, const KeptDocument* b, std::u16string_view base) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->head.size() != b->head.size()) return false;
  for (std::size_t i = 0; i < a->head.size(); ++i)
    if (!same_group(a->head[i], b->head[i], base)) return false;
  return true;
}

bool kept_ahead_of_text_only(const KeptDocument& kept) {
  if (!kept.lists.empty()) return false;
  // A map that only notes that it was asked.
  struct Asked final : KeptTableMap {
    bool any = false;
    int font(const RtfTables::Font*) override {
      any = true;
      return 0;
    }
    int color(Rgb) override {
      any = true;
      return 0;
    }
  } asked;
  std::string scratch;
  for (const KeptGroup& g : kept.head) {
    scratch.clear();
    rewrite_kept(g.rtf, g.tables.get(), asked, scratch);
    if (asked.any) return false;
  }
  return true;
}

bool same_list(const ListFormat* a, const RtfTables* ta, const ListFormat* b, const RtfTables* tb,
               std::u16string_view base) {
  if (!a || !b) return a == b;
  return a->ls == b->ls && a->ilvl == b->ilvl && same_meaning(a->pn, ta, b->pn, tb, base);
}

bool is_document_group(std::string_view rtf) {
  return among(first_word(rtf), kDocumentGroups);
}

bool is_simple_numbering(std::string_view rtf) {
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c == '{') {
      if (++depth > 2) return false;
      std::size_t j = i + 1;
      if (j + 1 < rtf.size() && rtf[j] == '\\' && rtf[j + 1] == '*') j += 2;
      if (depth == 2) {
        const std::string_view rest = rtf.substr(j);
        if (rest.substr(0, 7) != "\\pntxta" && rest.substr(0, 7) != "\\pntxtb") return false;
      }
      i = j;
    } else if (c == '}') {
      --depth;
      ++i;
    } else if (c == '\\' && i + 1 < rtf.size() && is_word_letter(rtf[i + 1])) {
      const ScannedWord w = scan_control_word(rtf.data() + i + 1, rtf.data() + rtf.size());
      const std::string_view name = rtf.substr(i + 1, w.len);
      const ControlWord* word = w.len <= 32 ? find_control_word(name) : nullptr;
      // A destination in it would read as that destination wherever it is written.
      if (word && word->kind == WordKind::Destination && name != "pn" && name != "pntxta" &&
          name != "pntxtb")
        return false;
      // Nor may it hold words whose reading depends on, or changes, the code page and
      // Unicode state around it.
      if (name == "bin" || name == "u" || name == "uc" || name == "ansicpg" || name == "ansi" ||
          name == "mac" || name == "pc" || name == "pca")
        return false;
      i = static_cast<std::size_t>(w.end - rtf.data());
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      return false;  // a raw byte reads by the code page where it is written
    } else {
      i += c == '\\' ? 2 : 1;
    }
  }
  return true;
}

bool is_bullet_numbering(std::string_view rtf) {
  // Without fonts or colours in it, the group is written as it is rewritten here.
  class NoTables : public KeptTableMap {
   public:
    int font(const RtfTables::Font*) override { return 0; }
    int color(Rgb) override { return 0; }
  } none;
  std::string out;
  rewrite_kept(rtf, nullptr, none, out);
  return out == kBulletNumbering;
}

bool is_paragraph_mark(std::string_view rtf) {
  const std::string_view w = first_word(rtf);
  return w == "listtext" || w == "pntext";
}

void rewrite_kept(std::string_view rtf, const RtfTables* tables, KeptTableMap& map,
                  std::string& out) {
  out.reserve(out.size() + rtf.size() + 16);
  const char* p = rtf.data();
  const char* const end = p + rtf.size();
  // A control word just written without its delimiting space: what follows must not join it.
  bool open_word = false;
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c != '\\') {
      ++p;
      if (c == 0) {
        // NUL carries nothing and is left out; after a control word it still ended the word.
        if (open_word) out += ' ';
        open_word = false;
        continue;
      }
      // A byte that would join it, after a word whose end went with what was left out.
      if (open_word && (is_word_letter(static_cast<char>(c)) || is_word_digit(static_cast<char>(c)) ||
                        c == '-' || c == ' '))
        out += ' ';
      open_word = false;
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        // The output is ASCII: a byte of the code page goes out as its escape.
        out += "\\'";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      continue;
    }
    const bool was_open = std::exchange(open_word, false);
    if (p + 1 >= end) {
      out += '\\';
      ++p;
      continue;
    }
    if (!is_word_letter(p[1])) {
      // A symbol, \'hh or \*: copied as it stands (the hex digits are plain bytes). A
      // backslash before a byte that is no symbol (above 0x7F, or NUL) is a symbol that no
      // reader knows, and goes out as another such, in ASCII.
      const auto next = static_cast<unsigned char>(p[1]);
      if (next >= 0x80 || next == 0)
        out += "\\!";
      else
        out.append(p, 2);
      p += 2;
      continue;
    }
    const ScannedWord w = scan_control_word(p + 1, end);
    const std::string_view name(p + 1, w.len);
    if (name == "bin") {
      // Binary data goes out as hex digits, which the destinations that hold it (pictures,
      // object data) take as well: the output stays text.
      const auto left = static_cast<std::size_t>(end - w.end);
      const std::size_t n =
          std::min<std::size_t>(w.value > 0 ? static_cast<std::size_t>(w.value) : 0, left);
      // Without data it is left out, and a word before it stays to be delimited.
      if (n == 0) open_word = was_open;
      if (n > 0 && was_open) out += ' ';
      for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(w.end[i]);
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      p = w.end + n;
      continue;
    }
    int mapped = 0;
    bool remap = false;
    if (w.has_param && among(name, kFontWords)) {
      const RtfTables::Font* font = nullptr;
      if (tables) {
        auto it = tables->fonts.find(static_cast<int>(w.value));
        if (it != tables->fonts.end()) font = &it->second;
      }
      mapped = map.font(font);
      remap = true;
    } else if (w.has_param && among(name, kColorWords)) {
      std::optional<Rgb> color;
      if (tables && w.value > 0 && static_cast<std::size_t>(w.value) < tables->colors.size())
        color = tables->colors[static_cast<std::size_t>(w.value)];
      mapped = color ? map.color(*color) : 0;
      remap = true;
    }
    const bool spaced = w.end[-1] == ' ';
    if (!remap) {
      out.append(p, static_cast<std::size_t>(w.end - p));
    } else {
      out += '\\';
      out.append(name);
      out += std::to_string(mapped);
      if (spaced) out += ' ';
    }
    open_word = !spaced;
    p = w.end;
  }
}

}  // namespace richtext
