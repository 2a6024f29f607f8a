// Character and paragraph formatting of the document model. A character format
// with an empty font name or a size of 0 shows the box's base font there, so a
// change to the base font object shows at once in every such run.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace richtext {

// Colours are stored as 0x00BBGGRR; automatic colour is "no colour".
using Rgb = std::uint32_t;

// A font name shared by every copy made of it: a document's runs copy their format at
// every change of run, and a name held by value would be allocated and copied each time.
// The name itself never changes; assigning gives the holder a new one.
class FontName {
 public:
  FontName() = default;
  explicit FontName(std::u16string_view name) { *this = name; }

  FontName& operator=(std::u16string_view name) {
    name_ = name.empty() ? nullptr : std::make_shared<const std::u16string>(name);
    return *this;
  }
  FontName& operator=(const std::u16string& name) { return *this = std::u16string_view(name); }
  FontName& operator=(const char16_t* name) { return *this = std::u16string_view(name); }

  const std::u16string& str() const { return name_ ? *name_ : empty_name(); }
  operator const std::u16string&() const { return str(); }
  bool empty() const { return !name_; }
  std::size_t size() const { return name_ ? name_->size() : 0; }
  const char16_t* data() const { return str().data(); }

  friend bool operator==(const FontName& a, const FontName& b) {
    if (a.name_ == b.name_) return true;
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
  }
  friend bool operator==(const FontName& a, std::u16string_view b) { return a.str() == b; }
  friend bool operator==(const FontName& a, const std::u16string& b) { return a.str() == b; }
  friend bool operator==(const FontName& a, const char16_t* b) {
    return a.str() == std::u16string_view(b);
  }

 private:
  static const std::u16string& empty_name() {
    static const std::u16string empty;
    return empty;
  }
  std::shared_ptr<const std::u16string> name_;  // null: no name
};

struct CharFormat {
  FontName font_name;  // empty: the base font's name
  float size = 0;      // points; 0: the base font's size
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool protect = false;
  std::optional<Rgb> color;  // nullopt: automatic
  int offset = 0;            // twips above the baseline (negative: below)
  int charset = 0;           // the font's charset, kept for the font table

  // Readers compare formats at every change of run: a shared name compares at once, any
  // other as bytes (the library compares UTF-16 strings a unit at a time).
  friend bool operator==(const CharFormat& a, const CharFormat& b) {
    return a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline && a.strikethrough == b.strikethrough &&
           a.protect == b.protect && a.color == b.color && a.offset == b.offset &&
           a.charset == b.charset && a.font_name == b.font_name;
  }
};

enum class Alignment : std::uint8_t { Left = 0, Right = 1, Center = 2 };

struct ParaFormat {
  Alignment alignment = Alignment::Left;
  bool bullet = false;
  // The list and level the paragraph came with from RTF, as an index into its document's
  // kept list formats plus 1 (kept_rtf.h); 0: none. Held where the format has room.
  std::uint16_t list = 0;
  int indent = 0;         // first line's left edge, twips
  int hanging = 0;        // following lines relative to the first, twips
  int right_indent = 0;   // twips
  std::vector<int> tabs;  // tab stops, twips, ascending

  friend bool operator==(const ParaFormat&, const ParaFormat&) = default;
};

// What a run looks like once its missing values come from the base font.
struct BaseFont {
  std::u16string name = u"Arial";
  float size = 10;
  int charset = 0;
  friend bool operator==(const BaseFont&, const BaseFont&) = default;
};

inline std::u16string effective_name(const CharFormat& f, const BaseFont& base) {
  return f.font_name.empty() ? base.name : f.font_name.str();
}
inline float effective_size(const CharFormat& f, const BaseFont& base) {
  return f.size > 0 ? f.size : base.size;
}

// Two formats that show the same against the base font.
inline bool same_look(const CharFormat& a, const CharFormat& b, const BaseFont& base) {
  return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
         a.strikethrough == b.strikethrough && a.protect == b.protect && a.color == b.color &&
         a.offset == b.offset && effective_size(a, base) == effective_size(b, base) &&
         (a.font_name == b.font_name ||
          std::u16string_view(a.font_name.empty() ? base.name : a.font_name.str()) ==
              std::u16string_view(b.font_name.empty() ? base.name : b.font_name.str()));
}

}  // namespace richtext
