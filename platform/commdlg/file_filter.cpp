// Parsing the file dialog's filter string.
#include "platform/commdlg/file_filter.h"

namespace commdlg {

namespace {

// Turns the dialog's filter string into entries. parse_filter cuts it at '|' and takes the fields
// in pairs, then cuts the second of a pair at ';' and trims spaces from the patterns. split keeps
// empty parts, so an empty field does not shift the pairing, and its views are valid only while
// the source string lives.
std::vector<std::u16string_view> split(std::u16string_view s, char16_t sep) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::u16string_view::npos ? end : end - start));
    if (end == std::u16string_view::npos) return parts;
    start = end + 1;
  }
}

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<ui::FileFilter> parse_filter(std::u16string_view filter) {
  std::vector<ui::FileFilter> entries;
  if (filter.empty()) return entries;
  const std::vector<std::u16string_view> fields = split(filter, u'|');
  // "A|*.x; *.y|B" gives A with the patterns *.x and *.y, then B with none.
  for (std::size_t i = 0; i < fields.size(); i += 2) {
    ui::FileFilter entry;
    entry.description = std::u16string(fields[i]);
    if (i + 1 < fields.size()) {
      for (std::u16string_view p : split(fields[i + 1], u';')) {
        p = trim(p);
        if (!p.empty()) entry.patterns.emplace_back(p);
      }
    }
    // "a|b|" ends in an empty field: not an entry.
    if (entry.description.empty() && entry.patterns.empty() && i + 1 >= fields.size()) break;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace commdlg
