// The document-text map of an RTF string (see rtf_text_map.h). A single forward scan with
// a stack of group states; bounded work per character and no recursion, whatever the input.
#include "arrange/rtf_text_map.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace scrivora {
namespace {

// Destinations whose content is never document text (sorted for binary search).
constexpr std::array<std::u16string_view, 88> NonTextDestinations{
    u"annotation",   u"atnauthor",
    u"atndate",      u"atnicn",
    u"atnid",        u"atnparent",
    u"atnref",       u"atntime",
    u"atrfend",      u"atrfstart",
    u"author",       u"background",
    u"bkmkend",      u"bkmkstart",
    u"blipuid",      u"buptim",
    u"category",     u"colorschememapping",
    u"colortbl",     u"comment",
    u"company",      u"creatim",
    u"datafield",    u"datastore",
    u"defchp",       u"defpap",
    u"do",           u"doccomm",
    u"docvar",       u"dptxbxtext",
    u"ebcend",       u"ebcstart",
    u"factoidname",  u"falt",
    u"fchars",       u"ffdeftext",
    u"ffentrymcr",   u"ffexitmcr",
    u"ffformat",     u"ffhelptext",
    u"ffl",          u"ffname",
    u"ffstattext",   u"file",
    u"filetbl",      u"fldinst",
    u"fontemb",      u"fontfile",
    u"fonttbl",      u"footer",
    u"footerf",      u"footerl",
    u"footerr",      u"footnote",
    u"formfield",    u"generator",
    u"header",       u"headerf",
    u"headerl",      u"headerr",
    u"info",         u"keywords",
    u"latentstyles", u"listoverridetable",
    u"listpicture",  u"listtable",
    u"listtext",     u"manager",
    u"mmathPr",      u"nonshppict",
    u"objclass",     u"objdata",
    u"object",       u"operator",
    u"pgdsctbl",     u"pict",
    u"pntext",       u"pntxta",
    u"pntxtb",       u"printim",
    u"revtbl",       u"revtim",
    u"rsidtbl",      u"stylesheet",
    u"subject",      u"template",
    u"themedata",    u"title",
};

static_assert(std::is_sorted(NonTextDestinations.begin(), NonTextDestinations.end()));

bool non_text_destination(std::u16string_view name) {
  return std::binary_search(NonTextDestinations.begin(), NonTextDestinations.end(), name);
}

// Control words that stand for one character of the document.
struct CharWord {
  std::u16string_view name;
  std::u16string_view text;
};
constexpr std::array<CharWord, 14> CharWords{{
    {u"bullet", u"\u2022"},
    {u"cell", u"\t"},
    {u"emdash", u"\u2014"},
    {u"emspace", u"\u2003"},
    {u"endash", u"\u2013"},
    {u"enspace", u"\u2002"},
    {u"ldblquote", u"\u201C"},
    {u"line", u"\v"},
    {u"lquote", u"\u2018"},
    {u"par", u"\r\n"},
    {u"rdblquote", u"\u201D"},
    {u"row", u"\r\n"},
    {u"rquote", u"\u2019"},
    {u"tab", u"\t"},
}};

static_assert(std::is_sorted(CharWords.begin(), CharWords.end(),
                             [](const CharWord& a, const CharWord& b) { return a.name < b.name; }));

std::u16string_view char_word_text(std::u16string_view name) {
  auto it = std::lower_bound(CharWords.begin(), CharWords.end(), name,
                             [](const CharWord& w, std::u16string_view n) { return w.name < n; });
  return it != CharWords.end() && it->name == name ? it->text : std::u16string_view();
}

bool letter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
bool markup(char16_t c) {
  return c == u'\\' || c == u'{' || c == u'}' || c == u'\r' || c == u'\n';
}

int hex_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

struct GroupState {
  bool skip = false;  // inside a destination that holds no document text
  int uc = 1;         // fallback characters after \uN
};

class Scanner {
 public:
  Scanner(std::u16string_view rtf, DecodeText decode)
      : s_(rtf), decode_(decode == DecodeText::Yes) {}

  RtfTextMap run() {
    while (i_ < s_.size()) {
      const char16_t c = s_[i_];
      if (c == u'{') {
        stack_.push_back(state_);
        ++i_;
        group_start_ = true;
        star_ = false;
      } else if (c == u'}') {
        if (!stack_.empty()) {
          state_ = stack_.back();
          stack_.pop_back();
        }
        ++i_;
        group_start_ = star_ = false;
      } else if (c == u'\\') {
        backslash();
      } else if (c == u'\r' || c == u'\n') {
        ++i_;
      } else {
        plain_text();
      }
    }
    return std::move(out_);
  }

 private:
  void plain_text() {
    std::size_t j = i_;
    while (j < s_.size() && !markup(s_[j])) ++j;
    if (!state_.skip) {
      out_.runs.push_back(TextRun{i_, j});
      if (decode_) {
        out_.text_at.push_back(out_.text.size());
        out_.text.append(s_.substr(i_, j - i_));
      }
    }
    i_ = j;
    group_start_ = star_ = false;
  }

  void emit(std::u16string_view text) {
    if (decode_ && !state_.skip) out_.text.append(text);
  }

  // Reads a control word at i_ (just after the backslash): name, parameter, delimiter.
  std::pair<std::u16string_view, std::optional<long>> control_word() {
    const std::size_t name_begin = i_;
    while (i_ < s_.size() && letter(s_[i_]) && i_ - name_begin < 32) ++i_;
    const std::u16string_view name = s_.substr(name_begin, i_ - name_begin);
    std::optional<long> param;
    bool negative = false;
    if (i_ + 1 < s_.size() && s_[i_] == u'-' && digit(s_[i_ + 1])) {
      negative = true;
      ++i_;
    }
    if (i_ < s_.size() && digit(s_[i_])) {
      long v = 0;
      for (int n = 0; i_ < s_.size() && digit(s_[i_]); ++i_, ++n)
        if (n < 10) v = v * 10 + (s_[i_] - u'0');
      param = negative ? -v : v;
    }
    if (i_ < s_.size() && s_[i_] == u' ') ++i_;
    return {name, param};
  }

  // Skips one fallback character after \uN: an escape, a control word or symbol, or one
  // character; a brace ends the fallback early.
  void skip_fallback() {
    for (int n = 0; n < state_.uc && i_ < s_.size(); ++n) {
      const char16_t c = s_[i_];
      if (c == u'{' || c == u'}') return;
      if (c == u'\\' && i_ + 1 < s_.size()) {
        if (s_[i_ + 1] == u'\'') {
          i_ = std::min(s_.size(), i_ + 4);
        } else if (letter(s_[i_ + 1])) {
          ++i_;
          control_word();
        } else {
          i_ += 2;
        }
      } else {
        ++i_;
      }
    }
  }

  void backslash() {
    ++i_;
    if (i_ >= s_.size()) return;
    const char16_t c = s_[i_];
    if (letter(c)) {
      const auto [name, param] = control_word();
      if ((group_start_ || star_) && (star_ || non_text_destination(name))) state_.skip = true;
      group_start_ = star_ = false;
      if (name == u"u") {
        if (param) {
          long v = *param < 0 ? *param + 65536 : *param;
          const char16_t ch = static_cast<char16_t>(v & 0xFFFF);
          emit(std::u16string_view(&ch, 1));
        }
        skip_fallback();
      } else if (name == u"uc") {
        state_.uc = static_cast<int>(std::clamp<long>(param.value_or(1), 0, 64));
      } else if (name == u"bin") {
        const long n = std::max<long>(0, param.value_or(0));
        i_ = std::min<std::size_t>(s_.size(), i_ + static_cast<std::size_t>(n));
      } else {
        emit(char_word_text(name));
      }
      return;
    }
    if (c == u'*') {
      ++i_;
      star_ = true;
      return;
    }
    group_start_ = star_ = false;
    if (c == u'\'') {
      int hi = i_ + 1 < s_.size() ? hex_value(s_[i_ + 1]) : -1;
      int lo = i_ + 2 < s_.size() ? hex_value(s_[i_ + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        const char16_t ch = static_cast<char16_t>(hi * 16 + lo);
        emit(std::u16string_view(&ch, 1));
        i_ += 3;
      } else {
        ++i_;
      }
      return;
    }
    ++i_;
    switch (c) {
      case u'\\':
        emit(u"\\");
        break;
      case u'{':
        emit(u"{");
        break;
      case u'}':
        emit(u"}");
        break;
      case u'~':
        emit(u"\u00A0");
        break;
      case u'_':
        emit(u"\u2011");
        break;
      case u'\r':
      case u'\n':
        emit(u"\r\n");
        break;
      default:
        break;
    }
  }

  std::u16string_view s_;
  bool decode_;
  std::size_t i_ = 0;
  GroupState state_;
  std::vector<GroupState> stack_;
  bool group_start_ = false;  // the next control word is the group's first
  bool star_ = false;         // a \* came right before
  RtfTextMap out_;
};

}  // namespace

RtfTextMap map_rtf_text(std::u16string_view rtf, DecodeText decode) {
  return Scanner(rtf, decode).run();
}

}  // namespace scrivora
