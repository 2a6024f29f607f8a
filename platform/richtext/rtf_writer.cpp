// The RTF writer.
#include "platform/richtext/rtf_writer.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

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
  Writer(const Document& doc, const RtfWriteOptions& o) : doc_(doc), opt_(o) {}

  std::string run() {
    collect_tables();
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
      if (!last_para || !(*last_para == p) || p.bullet) para_format(p);
      last_para = &p;
    };
    start_paragraph();
    char_format(runs[0].format);
    auto n = text.size();
    for (std::size_t i = 0; i < n;) {
      while (run + 1 < runs.size() && static_cast<std::size_t>(runs[run + 1].start) <= i) {
        ++run;
        char_format(runs[run].format);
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
        i += 2;
        ++para;
        start_paragraph();
        continue;
      }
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
};

}  // namespace

std::string write_rtf(const Document& doc, const RtfWriteOptions& options) {
  return Writer(doc, options).run();
}

}  // namespace richtext
