// Character and paragraph formatting of the document model. A character format
// with an empty font name or a size of 0 shows the box's base font there, so a
// change to the base font object shows at once in every such run.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace richtext {

// Colours are stored as 0x00BBGGRR; automatic colour is "no colour".
using Rgb = std::uint32_t;

struct CharFormat {
  std::u16string font_name;  // empty: the base font's name
  float size = 0;            // points; 0: the base font's size
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool protect = false;
  std::optional<Rgb> color;  // nullopt: automatic
  int offset = 0;            // twips above the baseline (negative: below)
  int charset = 0;           // the font's charset, kept for the font table

  // Readers compare formats at every change of run: the name is compared as bytes (the
  // library compares UTF-16 strings a unit at a time).
  friend bool operator==(const CharFormat& a, const CharFormat& b) {
    return a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline && a.strikethrough == b.strikethrough &&
           a.protect == b.protect && a.color == b.color && a.offset == b.offset &&
           a.charset == b.charset && a.font_name.size() == b.font_name.size() &&
           std::memcmp(a.font_name.data(), b.font_name.data(),
                       a.font_name.size() * sizeof(char16_t)) == 0;
  }
};

enum class Alignment : std::uint8_t { Left = 0, Right = 1, Center = 2 };

struct ParaFormat {
  Alignment alignment = Alignment::Left;
  bool bullet = false;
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
  return f.font_name.empty() ? base.name : f.font_name;
}
inline float effective_size(const CharFormat& f, const BaseFont& base) {
  return f.size > 0 ? f.size : base.size;
}

// Two formats that show the same against the base font.
inline bool same_look(const CharFormat& a, const CharFormat& b, const BaseFont& base) {
  return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
         a.strikethrough == b.strikethrough && a.protect == b.protect && a.color == b.color &&
         a.offset == b.offset && effective_size(a, base) == effective_size(b, base) &&
         (a.font_name == b.font_name || effective_name(a, base) == effective_name(b, base));
}

}  // namespace richtext
