// The RTF reader's state machine, shared by the tokenizer loop (rtf_parser.cpp) and
// the control-word handlers (rtf_control_words.cpp). Groups live on an explicit
// stack with a fixed depth limit, so nesting never recurses.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/richtext/char_format.h"
#include "platform/richtext/code_page.h"
#include "platform/richtext/document.h"
#include "platform/richtext/kept_rtf.h"
#include "platform/richtext/rtf_reader.h"

namespace richtext {

// What a group that shows held text holds: a text box's text, or another visible part (an
// object's result, the Unicode half of \upr).
enum class HeldPart { Visible, TextBox };

// Holder: a group whose own text is not read but which holds one that is (an object's
// result, a shape's text box, the Unicode half of \upr); the held destination (where
// the holder stood) is what that text is read in.
enum class Destination : std::uint8_t { Text, Skip, Holder, FontTable, ColorTable, Pn };

// Whether the reader builds the whole document or only its text (the same state
// machine either way, so the text is the same).
enum class ReadMode : std::uint8_t { Document, TextOnly };

// Character properties as RTF states them (table indexes, half points).
struct RtfChar {
  int font = -1;  // -1: the default font
  int color = 0;
  int half_points = 0;  // 0: no size given
  int offset = 0;       // twips
  bool bold = false, italic = false, underline = false, strike = false, protect = false;
  bool hidden = false;  // \v text is not part of the document's text
  // Fills what would be padding, so that the struct compares as bytes.
  std::uint8_t unused[2] = {};
  friend bool operator==(const RtfChar& a, const RtfChar& b) {
    return std::memcmp(&a, &b, sizeof(RtfChar)) == 0;
  }
};
static_assert(sizeof(RtfChar) == 4 * sizeof(int) + 8, "RtfChar has no padding");

struct RtfGroup {
  RtfChar chr;
  ParaFormat para;
  Destination dest = Destination::Text;
  Destination held = Destination::Text;  // in a Holder: the destination it stands in
  int uc = 1;
  const char* open_at = nullptr;  // the group's opening brace in the input
  // Everything but the paragraph format, which reading text only does not need.
  void copy_text_state(const RtfGroup& from) {
    chr = from.chr;
    dest = from.dest;
    held = from.held;
    uc = from.uc;
  }
};

struct RtfFont {
  std::u16string name;
  FontName shared;  // `name` as the runs hold it, made when first resolved
  int charset = 0;
  int code_page = 0;
};

// Hidden inside the library, so that the compiler may inline its members into the
// tokenizer loop (an exported member could be replaced by another library's at run time);
// the entry points stay visible.
struct RtfMarks;
struct ControlWord;
struct ScannedWord;

class __attribute__((visibility("hidden"))) RtfParser {
 public:
  static constexpr std::size_t MaxDepth = 256;
  // Receives the text in order, in pieces, when reading text only.
  using TextSink = std::function<void(std::u16string_view)>;

  [[gnu::visibility("default")]] RtfParser(std::string_view input, const BaseFont& base,
                                           ReadMode mode = ReadMode::Document);
  [[gnu::visibility("default")]] Document run();
  // Reads text only: the text run() would give the document, handed to `sink`.
  [[gnu::visibility("default")]] void run_text(const TextSink& sink);
  // The same, recording the stretches of input that go into the text as they stand;
  // with TextKept::No only those (the sink receives part of the text at most).
  enum class TextKept : std::uint8_t { No, Yes };
  [[gnu::visibility("default")]] void run_text(const TextSink& sink,
                                               std::vector<RtfTextSpan>& spans, TextKept kept);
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
  RtfGroup& group() { return *top_; }
  // The group's character or paragraph format, for a handler that changes it.
  RtfChar& chr() {
    chr_dirty_ = true;
    return top_->chr;
  }
  ParaFormat& para() {
    para_dirty_ = true;
    return top_->para;
  }
  RtfGroup* parent() { return depth_ >= 1 ? &stack_[depth_ - 1] : nullptr; }
  void set_destination(Destination d);
  void skip_group() { set_destination(Destination::Skip); }
  // Reads the rest of the group in the destination a Holder stands in (elsewhere nothing
  // changes).
  void show_held(HeldPart part);
  void emit_char(char16_t c);
  void emit_text(std::u16string_view s);
  void end_paragraph();
  void end_cell();
  void end_row();
  void set_ansi_code_page(int cp) {
    code_page_ = cp > 0 ? cp : 1252;
    other_code_page_ |= code_page_ != 1252;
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
  // The paragraph's list words (\ls, \ilvl).
  void set_list(int ls);
  void set_list_level(int ilvl);
  bool ignorable() const { return ignorable_; }

 private:
  // What the tokenizer tells a listener: each stretch of input that goes into the
  // document's text as it stands. Reading for itself, the reader has none (and the calls
  // compile to nothing).
  struct NoListener {
    static constexpr bool listens = false;
    static constexpr bool keeps_text = true;
    void literal(std::size_t, std::size_t, std::size_t) {}
  };
  template <bool KeepsText>
  struct SpanListener;
  template <typename Listener>
  [[gnu::always_inline]] void step(const char* stop, Listener& listener);
  [[gnu::always_inline]] void step(const char* stop) {
    NoListener none;
    step(stop, none);
  }
  void classify_block(const char* p);
  [[gnu::always_inline]] const char* find_special(const char* p, bool& ascii);
  template <typename Listener>
  void parse_until(const char* stop, Listener& listener) {
    while (p_ < stop) step(stop, listener);
  }
  void parse_until(const char* stop) {
    while (p_ < stop) step(stop);
  }
  Document finish();
  bool at_mark(const RtfMarks& marks, std::size_t para, const Document& previous) const;
  bool start_again(const Again& again);
  std::size_t skip_repeated(const Again& again, const char* begin, std::size_t para);
  void take_paragraphs(const Document& from, std::size_t first, std::size_t last);
  std::uint32_t read_paragraph();
  bool read_as(std::size_t text_from, std::size_t text_to, const Document& previous,
               std::size_t para) const;
  template <typename Listener>
  [[gnu::always_inline]] void text_bytes(const char* from, const char* to, bool ascii,
                                         Listener& listener);
  template <typename Listener>
  [[gnu::always_inline]] void text_ascii(const char* from, const char* to, Listener& listener);
  [[gnu::always_inline]] void text_char(char16_t c);
  [[gnu::always_inline]] void put_ascii(const char* from, std::size_t n);
  void put_unit(char16_t c) {
    if (out_ == limit_) grow(1);
    *out_++ = c;
  }
  [[gnu::always_inline]] void put_units(const char16_t* from, std::size_t n);
  void grow(std::size_t n);
  std::size_t text_size() const {
    return delivered_ + static_cast<std::size_t>(out_ - text_.data());
  }
  void deliver(std::size_t keep);
  // Decodes the gathered bytes, if any.
  [[gnu::always_inline]] void flush_pending() {
    if (!pending_.empty()) decode_pending();
  }
  void decode_pending();
  [[gnu::always_inline]] void control();
  [[gnu::always_inline]] bool word_takes_effect();
  [[gnu::always_inline]] void par_word();
  [[gnu::always_inline]] bool unicode_in_text();
  [[gnu::always_inline]] void unicode_word(const ScannedWord& w);
  void control_symbol();
  [[gnu::always_inline]] void apply_word(const ControlWord* word, bool has_param, int value);
  [[gnu::always_inline]] void unicode_text(int value);
  void open_group();
  void close_group();
  void font_table_text(std::string_view bytes);
  // Keeping what is skipped: where a skipped group starts, and what it was once it ends.
  void start_kept(const char* word_end, Destination d);
  void end_kept(const char* from);
  void end_pn(const char* from);
  [[gnu::noinline]] void end_watched(std::size_t depth, Destination d, const char* open);
  void keep_listed_marks();
  void document_groups_at_start();
  template <typename Edit>
  void change_list(const Edit& edit);
  std::shared_ptr<const RtfTables> tables_now();
  bool kept_anything() const {
    return !anchors_.empty() || !kept_.head.empty() || !kept_.lists.empty();
  }
  void color_table_text(std::string_view bytes);
  [[gnu::always_inline]] void follow_group_format();
  [[gnu::always_inline]] void start_text();
  void flush_text();
  static constexpr std::size_t ItemsBeforeGuess = 64;
  // The list sizes at which their next guess is made; 0: none.
  std::size_t runs_guess_at_ = ItemsBeforeGuess;
  std::size_t paras_guess_at_ = ItemsBeforeGuess;
  std::size_t guess_for_rest(std::size_t made) const;
  template <typename T>
  bool reserve_for_rest(std::vector<T>& list, std::size_t& next_guess);
  void reserve_runs();
  void reserve_paras();
  int current_code_page();
  // After a \u fallback that ends on `lead`: the input bytes from `at` that the fallback
  // takes too (the trail byte of lead's double-byte character), usually none.
  [[gnu::always_inline]] std::size_t split_trail(const char* at, char lead) {
    return static_cast<unsigned char>(lead) >= 0x80 && other_code_page_ ? trail_length(at, lead)
                                                                        : 0;
  }
  std::size_t trail_length(const char* at, char lead);

  const char* begin_;
  const char* p_;
  const char* end_;
  // The 64 input bytes from block_ on, as bit masks: the special ones (those that end
  // plain text) and those above 0x7F.
  const char* block_ = nullptr;
  std::uint64_t special_ = 0;
  std::uint64_t high_ = 0;
  BaseFont base_;
  ReadMode mode_;
  Document doc_;
  // The open groups are stack_[0, depth_], the innermost at top_ (the stack never
  // grows past the room reserved for it, so top_ stays valid); slots past depth_ are left
  // from groups that ended, and are assigned to again.
  std::vector<RtfGroup> stack_;
  std::size_t depth_ = 0;
  RtfGroup* top_ = nullptr;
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
  // The document's text: written through out_ up to limit_ (room that text_ holds past
  // its last unit); in text-only mode it goes to sink_ in pieces, delivered_ units so far.
  std::u16string text_;
  char16_t* out_ = nullptr;
  char16_t* limit_ = nullptr;
  std::size_t delivered_ = 0;
  const TextSink* sink_ = nullptr;
  std::size_t run_start_ = 0;  // text from here on is in text_chr_, not yet in runs_
  static constexpr std::size_t MaxRunUnits = 65536;  // a longer run is recorded in parts
  std::uintptr_t run_full_at_ = 0;
  void mark_run_start(std::size_t at);
  std::vector<Run> runs_;
  std::vector<ParaFormat> paras_;  // the format of each paragraph that a break ended
  RtfChar text_chr_;
  bool chr_dirty_ = false;   // the group's character format may differ from text_chr_
  bool para_dirty_ = false;  // the group's paragraph format may differ from last_para_
  int skip_ = 0;             // fallback characters still to skip after \u
  bool ignorable_ = false;
  bool break_at_end_ = false;
  bool escaped_cr_ = false;  // the last text was a CR written as a character
  bool cell_pending_ = false;
  bool runs_taken_ = false;           // runs were copied from a previous document
  bool other_code_page_ = false;      // a code page other than Windows-1252 has been named
  std::uint32_t top_breaks_ = 0;      // paragraphs ended outside any group but the document's
  std::uint32_t tables_changed_ = 0;  // changes of the font or colour table or the code page
  std::uint32_t tables_at_body_ = 0;
  // A resolution: the run that text in `from` makes (its start set when recorded), and
  // an id that equal formats share, so that a new run is told from the last one by ids.
  struct Resolved {
    RtfChar from;
    Run run;
    std::uint64_t format_id = 0;
    int code_page = 1252;
  };
  [[gnu::always_inline]] const Resolved& resolve_entry(const RtfChar& c);
  const Resolved& resolve_new(const RtfChar& c, std::size_t slot);
  CharFormat format_of(const RtfChar& c, std::unordered_map<int, RtfFont>::iterator font_entry);
  static constexpr std::size_t ResolvedKept = 8;
  static std::size_t hint_slot(const RtfChar& c);
  std::vector<Resolved> resolved_;
  std::size_t last_resolved_ = 0;
  std::array<std::uint8_t, 64> resolved_hint_{};
  ParaFormat last_para_;
  bool resolved_valid_ = false;
  // The format id of the last run recorded, 0 when unknown (a run taken from another
  // document). Kept resolutions in that run's format have this id, others do not.
  std::uint64_t last_format_id_ = 0;
  std::uint64_t format_ids_ = 0;  // ids handed out so far: too many to wrap round
  std::uint64_t format_id_for(const CharFormat& f);
  CodePageDecoder decoder_;
  // The group whose skipped contents are being kept (its depth; 0: none), from where.
  std::size_t kept_depth_ = 0;
  const char* kept_from_ = nullptr;
  std::size_t kept_at_ = 0;  // the text's length where the kept group began
  // The visible parts inside the kept group, left out of its bytes, and the one being read.
  std::vector<std::pair<const char*, const char*>> kept_cuts_;
  std::size_t cut_depth_ = 0;
  const char* cut_from_ = nullptr;
  bool kept_brace_ = false;     // the kept bytes start after the brace, which is added
  std::size_t pn_depth_ = 0;    // the numbering group being read (its depth; 0: none)
  std::size_t pn_text_at_ = 0;  // the text's size and tables_changed_ where it started
  std::uint32_t pn_tables_at_ = 0;
  std::vector<Anchor> anchors_;
  KeptDocument kept_;
  std::unordered_map<std::string, std::uint16_t> list_ids_;
  std::shared_ptr<const RtfTables> tables_;
  std::uint32_t tables_at_ = 0;  // tables_changed_ when tables_ was made
};

}  // namespace richtext
