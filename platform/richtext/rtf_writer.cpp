// The RTF writer.
#include "platform/richtext/rtf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "platform/richtext/rtf_marks.h"

namespace richtext {

namespace {

// The state of the output as a reader would see it, to emit only what changes.
struct Written {
  int font = 0;
  int half_points = -1;  // the first run always states its size
  int color = 0;
  int offset = 0;
  bool bold = false, italic = false, underline = false, strike = false, protect = false;
};

class Writer {
 public:
  Writer(const Document& doc, const RtfWriteOptions& o) : doc_(doc), opt_(o), marks_(o.marks) {}

  std::string run() {
    collect_tables();
    if (marks_) start_marks();
    out_.reserve(static_cast<std::size_t>(doc_.size()) + 512);
    out_ += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      out_ += "{\\f";
      number(static_cast<int>(i));
      out_ += "\\fnil\\fcharset";
      number(font_charsets_[i]);
      out_ += ' ';
      escaped_text(fonts_[i]);
      out_ += ";}";
    }
    out_ += "}\r\n{\\colortbl ;";
    for (Rgb c : colors_) {
      out_ += "\\red";
      number(static_cast<int>(c & 0xFF));
      out_ += "\\green";
      number(static_cast<int>((c >> 8) & 0xFF));
      out_ += "\\blue";
      number(static_cast<int>((c >> 16) & 0xFF));
      out_ += ';';
    }
    out_ += "}\r\n\\viewkind4\\uc1";
    if (marks_) marks_->body = out_.size();
    body();
    out_ += "}\r\n";
    return std::move(out_);
  }

 private:
  void collect_tables() {
    fonts_.push_back(opt_.base.name);
    font_charsets_.push_back(opt_.base.charset);
    if (opt_.first_color) color_index(*opt_.first_color);
    for (const Run& r : doc_.runs()) {
      font_index(r.format);
      if (r.format.color) color_index(*r.format.color);
    }
  }

  int font_index(const CharFormat& f) {
    if (f.font_name.empty()) return 0;
    auto it = font_ids_.find(f.font_name);
    if (it != font_ids_.end()) return it->second;
    int id = static_cast<int>(fonts_.size());
    fonts_.push_back(f.font_name);
    font_charsets_.push_back(f.charset);
    font_ids_.emplace(f.font_name, id);
    return id;
  }

  int color_index(Rgb c) {
    auto it = color_ids_.find(c);
    if (it != color_ids_.end()) return it->second;
    colors_.push_back(c);
    int id = static_cast<int>(colors_.size());
    color_ids_.emplace(c, id);
    return id;
  }

  void number(int v) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
  }

  void word(const char* w) {
    out_ += w;
    delimit_ = true;
  }
  void word(const char* w, int v) {
    out_ += w;
    number(v);
    delimit_ = true;
  }

  void para_format(const ParaFormat& p) {
    word("\\pard");
    if (p.alignment == Alignment::Right) word("\\qr");
    if (p.alignment == Alignment::Center) word("\\qc");
    int li = p.indent + p.hanging;
    int fi = -p.hanging;
    if (li != 0) word("\\li", li);
    if (fi != 0) word("\\fi", fi);
    if (p.right_indent != 0) word("\\ri", p.right_indent);
    for (int t : p.tabs) word("\\tx", t);
    if (p.bullet) {
      out_ += "{\\pntext\\f0 \\bullet\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\bullet}}";
      delimit_ = false;
    }
  }

  void char_format(const CharFormat& f) {
    int font = font_index(f);
    if (font != w_.font) word("\\f", w_.font = font);
    int hp = static_cast<int>(std::lround(effective_size(f, opt_.base) * 2));
    if (hp != w_.half_points) word("\\fs", w_.half_points = hp);
    int color = f.color ? color_index(*f.color) : 0;
    if (color != w_.color) word("\\cf", w_.color = color);
    if (f.bold != w_.bold) word((w_.bold = f.bold) ? "\\b" : "\\b0");
    if (f.italic != w_.italic) word((w_.italic = f.italic) ? "\\i" : "\\i0");
    if (f.underline != w_.underline) word((w_.underline = f.underline) ? "\\ul" : "\\ulnone");
    if (f.strikethrough != w_.strike)
      word((w_.strike = f.strikethrough) ? "\\strike" : "\\strike0");
    if (f.protect != w_.protect) word((w_.protect = f.protect) ? "\\protect" : "\\protect0");
    if (f.offset != w_.offset) {
      w_.offset = f.offset;
      if (f.offset > 0)
        word("\\up", (f.offset + 5) / 10);
      else if (f.offset < 0)
        word("\\dn", (-f.offset + 5) / 10);
      else
        word("\\up0");
    }
    if (marks_) {
      view_from_written();
      run_exact_ = reads_back(f, font);
    }
  }

  // ---- marks: what a reader of this output holds, and where it gets back what was written

  void start_marks() {
    *marks_ = RtfMarks{};
    const BaseFont& base = opt_.base;
    base_half_points_ = static_cast<int>(base.size * 2 + 0.5f);
    const bool base_reads_back =
        !base.name.empty() && base.name.size() <= 255 &&
        base.name.find(u';') == std::u16string::npos && base.charset >= 0 && base.charset <= 255 &&
        base.size > 0 && base.size < 1638 && std::lround(base.size * 2) == base_half_points_;
    // The reader keeps at most 4096 fonts and colours.
    marks_->usable = base_reads_back && fonts_.size() < 4000 && colors_.size() < 4000;
  }

  // The character state a reader holds after reading what has been written so far, with
  // the reader's own limits applied.
  void view_from_written() {
    if (w_.font != 0) font_stated_ = true;
    view_.font = font_stated_ ? w_.font : -1;
    view_.half_points = std::clamp(w_.half_points, 0, 3276);
    view_.color = std::max(w_.color, 0);
    view_.bold = w_.bold;
    view_.italic = w_.italic;
    view_.underline = w_.underline;
    view_.strike = w_.strike;
    view_.protect = w_.protect;
    const int steps = (std::abs(w_.offset) + 5) / 10;
    const int twips = std::clamp(std::clamp(steps, 0, 3168) * 10, -31680, 31680);
    view_.offset = w_.offset > 0 ? twips : w_.offset < 0 ? -twips : 0;
  }

  // Whether a reader gives back exactly `f` for a run written in it.
  bool reads_back(const CharFormat& f, int font) const {
    const BaseFont& base = opt_.base;
    if (f.font_name.empty()) {
      if (f.charset != base.charset) return false;
    } else if (f.font_name == base.name || f.font_name.size() > 255 ||
               f.font_name.str().find(u';') != std::u16string::npos || f.charset < 0 ||
               f.charset > 255 || f.charset != font_charsets_[static_cast<std::size_t>(font)]) {
      return false;
    }
    if (f.size != 0) {
      if (!(f.size > 0 && f.size < 1638)) return false;
      const long hp = std::lround(f.size * 2);
      if (hp > 3276 || hp == base_half_points_ || static_cast<float>(hp) / 2 != f.size)
        return false;
    }
    if (f.color && *f.color > 0xFFFFFF) return false;
    return f.offset % 10 == 0 && f.offset >= -31680 && f.offset <= 31680;
  }

  static bool reads_back(const ParaFormat& p) {
    const long li = static_cast<long>(p.indent) + p.hanging;
    const long fi = -static_cast<long>(p.hanging);
    if (std::labs(li) > 31680 || std::labs(fi) > 31680 || p.right_indent < -31680 ||
        p.right_indent > 31680 || p.tabs.size() > 64)
      return false;
    for (std::size_t i = 0; i < p.tabs.size(); ++i)
      if (p.tabs[i] < 0 || p.tabs[i] > 31680 || (i > 0 && p.tabs[i] <= p.tabs[i - 1])) return false;
    return true;
  }

  std::uint32_t state_index() {
    auto& states = marks_->states;
    if (last_state_ < states.size() && states[last_state_] == view_)
      return static_cast<std::uint32_t>(last_state_);
    // Documents move between a few states: the latest ones are looked at, no more.
    for (std::size_t i = states.size(); i-- > 0 && states.size() - i <= 16;)
      if (states[i] == view_) return static_cast<std::uint32_t>(last_state_ = i);
    states.push_back(view_);
    return static_cast<std::uint32_t>(last_state_ = states.size() - 1);
  }

  // A paragraph begins at the current end of the output; `before` is the format of the
  // paragraph before it, or none for the first.
  void mark_paragraph(const ParaFormat* before) {
    std::uint32_t state = state_index();
    if (!before || reads_back(*before)) state |= RtfMarks::Known;
    marks_->paras.push_back(RtfMarks::Para{static_cast<std::uint32_t>(out_.size()), state});
  }

  void end_mark() {
    if (para_exact_) marks_->paras.back().state |= RtfMarks::Exact;
  }

  void escaped_text(std::u16string_view s) {
    for (char16_t c : s) {
      if (c >= 0x20 && c < 0x7F && c != u'\\' && c != u'{' && c != u'}') {
        out_ += static_cast<char>(c);
      } else if (c == u'\\' || c == u'{' || c == u'}') {
        out_ += '\\';
        out_ += static_cast<char>(c);
      } else {
        out_ += "\\u";
        number(static_cast<std::int16_t>(c));
        out_ += '?';
      }
    }
  }

  void body() {
    const std::u16string& text = doc_.text();
    const auto& runs = doc_.runs();
    const auto& paras = doc_.paras();
    std::size_t para = 0;
    std::size_t run = 0;
    const ParaFormat* last_para = nullptr;
    auto start_paragraph = [&] {
      const ParaFormat& p = paras[std::min(para, paras.size() - 1)];
      if (marks_) {
        mark_paragraph(last_para);
        para_exact_ = run_exact_ && para < paras.size() && reads_back(p);
      }
      if (!last_para || !(*last_para == p) || p.bullet) para_format(p);
      last_para = &p;
    };
    start_paragraph();
    char_format(runs[0].format);
    if (marks_) para_exact_ = para_exact_ && run_exact_;
    auto n = text.size();
    for (std::size_t i = 0; i < n;) {
      if (run + 1 < runs.size() && static_cast<std::size_t>(runs[run + 1].start) <= i) {
        const RtfChar before = view_;
        std::size_t changes = 0;
        while (run + 1 < runs.size() && static_cast<std::size_t>(runs[run + 1].start) <= i) {
          ++run;
          ++changes;
          char_format(runs[run].format);
        }
        // A reader merges a run that looks like the one before and never sees an empty one.
        if (marks_) para_exact_ = para_exact_ && run_exact_ && changes == 1 && !(before == view_);
      }
      std::size_t run_end =
          run + 1 < runs.size() ? static_cast<std::size_t>(runs[run + 1].start) : n;
      // A stretch of plain ASCII goes out in one piece.
      std::size_t j = i;
      while (j < run_end) {
        char16_t c = text[j];
        if (c < 0x20 || c >= 0x7F || c == u'\\' || c == u'{' || c == u'}') break;
        ++j;
      }
      if (j > i) {
        if (delimit_) out_ += ' ';
        delimit_ = false;
        std::size_t base = out_.size();
        out_.resize(base + (j - i));
        char* dst = out_.data() + base;
        for (std::size_t k = i; k < j; ++k) *dst++ = static_cast<char>(text[k]);
        i = j;
        continue;
      }
      char16_t c = text[i];
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
        out_ += "\\par\r\n";
        delimit_ = false;
        if (marks_) {
          // A run that starts on the LF is written after the break, which a reader reads
          // in the run before.
          if (run + 1 < runs.size() && static_cast<std::size_t>(runs[run + 1].start) == i + 1)
            para_exact_ = false;
          end_mark();
        }
        i += 2;
        ++para;
        start_paragraph();
        continue;
      }
      // A lone CR or LF reads as a paragraph break.
      if (marks_ && (c == u'\r' || c == u'\n')) para_exact_ = false;
      if (c == u'\t') {
        word("\\tab");
      } else if (c == u'\\' || c == u'{' || c == u'}') {
        out_ += '\\';
        out_ += static_cast<char>(c);
        delimit_ = false;
      } else {
        out_ += "\\u";
        number(static_cast<std::int16_t>(c));
        out_ += '?';
        delimit_ = false;
      }
      ++i;
    }
    out_ += "\\par\r\n";
    if (marks_) end_mark();
  }

  const Document& doc_;
  const RtfWriteOptions& opt_;
  std::string out_;
  std::vector<std::u16string> fonts_;
  std::vector<int> font_charsets_;
  std::unordered_map<std::u16string, int> font_ids_;
  std::vector<Rgb> colors_;
  std::unordered_map<Rgb, int> color_ids_;
  Written w_;
  bool delimit_ = false;
  RtfMarks* marks_;
  RtfChar view_;              // what a reader holds, in its terms
  bool font_stated_ = false;  // until a font is named, a reader holds "the default font"
  bool run_exact_ = true;
  bool para_exact_ = true;
  int base_half_points_ = 0;
  std::size_t last_state_ = 0;
};

}  // namespace

std::string write_rtf(const Document& doc, const RtfWriteOptions& options) {
  return Writer(doc, options).run();
}

}  // namespace richtext
