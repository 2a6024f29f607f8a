// The RTF reader's state machine, shared by the tokenizer loop (rtf_parser.cpp) and
// the control-word handlers (rtf_control_words.cpp). Groups live on an explicit
// stack with a fixed depth limit, so nesting never recurses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/richtext/char_format.h"
#include "platform/richtext/code_page.h"
#include "platform/richtext/document.h"

namespace richtext {

enum class Destination : std::uint8_t { Text, Skip, FontTable, ColorTable, Pn };

// Character properties as RTF states them (table indexes, half points).
struct RtfChar {
  int font = -1;  // -1: the default font
  int color = 0;
  int half_points = 0;  // 0: no size given
  int offset = 0;       // twips
  bool bold = false, italic = false, underline = false, strike = false, protect = false;
  bool hidden = false;  // \v text is not part of the document's text
  friend bool operator==(const RtfChar&, const RtfChar&) = default;
};

struct RtfGroup {
  RtfChar chr;
  ParaFormat para;
  Destination dest = Destination::Text;
  int uc = 1;
};

struct RtfFont {
  std::u16string name;
  int charset = 0;
  int code_page = 0;
};

struct RtfMarks;

class RtfParser {
 public:
  static constexpr std::size_t MaxDepth = 256;

  RtfParser(std::string_view input, const BaseFont& base);
  Document run();
  // The input again as UTF-16 (same offsets), and the RTF a writer made of `previous`
  // with its marks.
  struct Again {
    std::u16string_view text;
    std::u16string_view rtf;
    const Document& previous;
    const RtfMarks& marks;
  };
  // Reads the input, taking paragraphs from the previous document wherever the input
  // repeats their RTF in the same reader state.
  Document run_again(const Again& again);
  // Whether reading the input gives the previous document back (as Document::same_as
  // sees it); false when it may not.
  bool reads_as_previous(const Again& again);

  // ---- used by the control-word handlers ----
  RtfGroup& group() { return stack_.back(); }
  RtfGroup* parent() { return stack_.size() >= 2 ? &stack_[stack_.size() - 2] : nullptr; }
  void set_destination(Destination d);
  void skip_group() { set_destination(Destination::Skip); }
  void emit_char(char16_t c);
  void emit_text(std::u16string_view s);
  void end_paragraph();
  void end_cell();
  void end_row();
  void set_ansi_code_page(int cp) {
    code_page_ = cp > 0 ? cp : 1252;
    resolved_valid_ = false;
    ++tables_changed_;
  }
  void set_default_font(int f) {
    flush_text();  // text read so far keeps the default font it was read in
    default_font_ = f;
    resolved_valid_ = false;
    ++tables_changed_;
  }
  void set_font(int f);
  void set_font_charset(int charset);
  void set_color_component(int shift, int value);
  void unicode_char(int value);
  void skip_binary(int count);
  bool ignorable() const { return ignorable_; }

 private:
  void step();
  void parse_until(const char* stop) {
    while (p_ < stop) step();
  }
  Document finish();
  bool at_mark(const RtfMarks& marks, std::size_t para, const Document& previous,
               std::uint32_t tables) const;
  bool start_again(const Again& again);
  std::size_t skip_repeated(const Again& again, const char* begin, std::size_t para);
  std::uint32_t read_paragraph();
  void text_bytes(const char* from, const char* to);
  void flush_pending();
  void control();
  void open_group();
  void close_group();
  void font_table_text(std::string_view bytes);
  void color_table_text(std::string_view bytes);
  const CharFormat& resolve(const RtfChar& c);
  void start_text();
  void flush_text();
  int current_code_page();

  const char* p_;
  const char* end_;
  BaseFont base_;
  Document doc_;
  std::vector<RtfGroup> stack_;
  std::size_t overflow_ = 0;  // groups opened past MaxDepth, sharing the top state
  int code_page_ = 1252;
  int default_font_ = 0;
  std::unordered_map<int, RtfFont> fonts_;
  int table_font_ = -1;  // the font table entry being read
  std::vector<std::optional<Rgb>> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool color_given_ = false;
  std::string pending_;  // bytes waiting for code-page decoding
  int pending_cp_ = 1252;
  std::u16string scratch_;
  std::u16string text_;  // text gathered in text_chr_, not yet in doc_
  RtfChar text_chr_;
  int skip_ = 0;  // fallback characters still to skip after \u
  bool ignorable_ = false;
  bool break_at_end_ = false;
  bool escaped_cr_ = false;  // the last text was a CR written as a character
  bool cell_pending_ = false;
  std::uint32_t top_breaks_ = 0;      // paragraphs ended outside any group but the document's
  std::uint32_t tables_changed_ = 0;  // changes of the font or colour table or the code page
  std::uint32_t tables_at_body_ = 0;
  struct Resolved {
    RtfChar from;
    CharFormat format;
    int code_page = 1252;
  };
  const Resolved& resolve_entry(const RtfChar& c);
  std::vector<Resolved> resolved_;
  std::size_t last_resolved_ = 0;
  ParaFormat last_para_;
  bool resolved_valid_ = false;
  CodePageDecoder decoder_;
};

}  // namespace richtext
