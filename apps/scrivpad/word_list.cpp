// Parsing word list files, line by line; a bad line is reported and skipped so one typo
// does not lose the rest of the list.
#include "apps/scrivpad/word_list.h"

#include <charconv>
#include <sstream>

#include "platform/ole/bstr.h"

namespace scrivpad {
namespace {

// Turns word list text into words and line errors. parse_word_list cuts the text into lines,
// fields_of splits each at spaces and tabs without yielding empty fields, and the colour and style
// parsers fill in the word. A word is stored only when its whole line parsed.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Writes `out` only on success. For #FF8000 the parts are r = 255, g = 128 and b = 0, packed with
// red lowest as 0x000080FF. The check on `end` rejects a field such as #12G456, where from_chars
// stops at the G after reading two digits.
bool parse_colour(std::string_view field, ole::LONG& out) {
  if (field.size() != 7 || field[0] != '#') return false;
  unsigned rgb = 0;
  const auto [end, ec] = std::from_chars(field.data() + 1, field.data() + 7, rgb, 16);
  if (ec != std::errc() || end != field.data() + 7) return false;
  const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  out = ole::LONG(r | (g << 8) | (b << 16));
  return true;
}

// Letters before a bad one have already set their flags, so the caller must drop the word when
// this returns false.
bool parse_styles(std::string_view field, ArrangeableWord& word) {
  for (char c : field) {
    // Setting bit 0x20 makes an ASCII capital small: 'B' (0x42) becomes 'b' (0x62).
    switch (c | 0x20) {
      case 'b':
        word.bold = true;
        break;
      case 'i':
        word.italic = true;
        break;
      case 'u':
        word.underlined = true;
        break;
      case 's':
        word.strike_thru = true;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

WordList parse_word_list(std::string_view text) {
  WordList list;
  int number = 0;
  size_t pos = 0;
  // The end position itself is allowed, so empty text, or the empty rest after a final newline,
  // passes through once as a blank line and ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so error numbers match the lines of the
    // file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto fields = fields_of(line);
    if (fields.empty() || fields[0].front() == ';') {
      if (end == text.size()) break;
      continue;
    }
    ArrangeableWord word;
    word.word = ole::from_utf8(fields[0]);
    // The fields after the word may come in either order, and two style fields add up: "if B I" is
    // both bold and italic.
    bool ok = fields.size() <= 3;
    std::string message = ok ? "" : "too many fields";
    for (size_t i = 1; ok && i < fields.size(); ++i) {
      if (fields[i].front() == '#') {
        ok = parse_colour(fields[i], word.color);
        if (!ok) message = "bad colour '" + std::string(fields[i]) + "' (use #RRGGBB)";
      } else {
        ok = parse_styles(fields[i], word);
        if (!ok) message = "bad style letters '" + std::string(fields[i]) + "' (use B I U S)";
      }
    }
    if (ok) {
      list.words.push_back(std::move(word));
    } else {
      list.errors.push_back({number, message});
    }
    if (end == text.size()) break;
  }
  return list;
}

// The order is fixed whatever the file had, so a word entered with "SB" shows as "BS".
std::u16string style_letters(const ArrangeableWord& word) {
  std::u16string letters;
  if (word.bold) letters += u'B';
  if (word.italic) letters += u'I';
  if (word.underlined) letters += u'U';
  if (word.strike_thru) letters += u'S';
  return letters;
}

}  // namespace scrivpad
