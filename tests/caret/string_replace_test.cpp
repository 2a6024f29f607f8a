// The shared string replacement: both modes, the scanning rules, refused modes, folding.
#include "caret/string_replace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ole/com_error.h"

namespace scrivora {
namespace {

struct ReplaceCase {
  const char* name;
  std::u16string text, find, with;
  ole::LONG mode;
  std::u16string expected;
};

TEST(StringReplace, Cases) {
  // "aaa" with "aa" gives "xa" because the scan goes on after the match, at the third a. Folding
  // maps one character to one, so ß never equals SS. U+10400 takes two UTF-16 units, so it folds
  // only if the pair is treated as one character.
  const ReplaceCase cases[] = {
      {"binary keeps case", u"aAaA", u"a", u"b", 0, u"bAbA"},
      {"text ignores case", u"aAaA", u"a", u"b", 1, u"bbbb"},
      {"no overlaps", u"aaa", u"aa", u"x", 0, u"xa"},
      {"inserted text not rescanned", u"aXa", u"a", u"aa", 0, u"aaXaa"},
      {"empty search unchanged", u"abc", u"", u"zz", 1, u"abc"},
      {"absent", u"abc", u"d", u"zz", 0, u"abc"},
      {"whole string", u"Hello", u"hello", u"", 1, u""},
      {"longer replacement", u"a-b-c", u"-", u"--", 0, u"a--b--c"},
      {"non-ASCII folds", u"ÄRGER ärger", u"ärger", u"x", 1, u"x x"},
      {"Kelvin sign folds to k", u"\u212Aelvin", u"kelvin", u"K", 1, u"K"},
      {"sharp s is not expanded", u"STRASSE", u"straße", u"x", 1, u"STRASSE"},
      {"supplementary letters fold", u"\U00010400", u"\U00010428", u"y", 1, u"y"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(replace_all(c.text, c.find, c.with, c.mode), c.expected) << c.name;
}

TEST(StringReplace, RefusesOtherModes) {
  for (ole::LONG mode : {2, -1, 3, 100}) {
    try {
      replace_all(u"abc", u"a", u"b", mode);
      // Without this line a mode that was wrongly accepted would pass the test unnoticed, since
      // the check on the code runs only in the handler.
      ADD_FAILURE() << "mode " << mode << " accepted";
    } catch (const ole::ComError& e) {
      EXPECT_EQ(e.code(), ole::E_INVALIDARG);
    }
  }
}

// Restores one environment variable when it goes away.
class EnvOverride {
 public:
  // The old value is copied because a later setenv or unsetenv may invalidate the pointer from
  // getenv. A null value unsets the variable. The name is kept as a pointer only, so it must
  // outlive the object, as a string literal does.
  EnvOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~EnvOverride() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }

 private:
  const char* name_;
  std::string old_;
};

// LC_ALL takes precedence over LC_CTYPE and LANG, so the first two blocks need to set only that
// one. Each block ends before the next starts, which puts the variable back in between.
TEST(StringReplace, TurkicLocaleFoldsDottedAndDotlessI) {
  {
    EnvOverride all("LC_ALL", "tr_TR.UTF-8");
    EXPECT_EQ(user_folding(), Folding::Turkic);
    EXPECT_EQ(replace_all(u"I\u0131", u"\u0131", u"x", 1), u"xx");  // I folds to dotless i
    EXPECT_EQ(replace_all(u"\u0130i", u"i", u"x", 1), u"xx");       // dotted I folds to i
    EXPECT_EQ(replace_all(u"Ii", u"i", u"x", 1), u"Ix");
  }
  {
    EnvOverride all("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(user_folding(), Folding::Default);
    EXPECT_EQ(replace_all(u"Ii", u"i", u"x", 1), u"xx");
  }
  {
    // With LC_ALL and LC_CTYPE unset, LANG decides. Azerbaijani counts as Turkic too, and the name
    // needs no ".UTF-8" ending.
    EnvOverride all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr), lang("LANG", "az_AZ");
    EXPECT_EQ(user_folding(), Folding::Turkic);
  }
}

TEST(PatternSearcher, FindsEveryPositionThatABruteForceSearchFinds) {
  std::u16string text;
  unsigned seed = 7;
  for (int i = 0; i < 4000; ++i) {
    // Unsigned arithmetic wraps, so the fixed seed gives the same text on each run. The units come
    // from six values: a, b and c, and the same three plus 0x100.
    seed = seed * 1103515245 + 12345;
    // Code units that share low bytes stress the shift table.
    text += static_cast<char16_t>(u'a' + (seed >> 16) % 3 + ((seed >> 20) & 1) * 0x100);
  }
  for (std::size_t len = 1; len <= 6; ++len) {
    // The pattern is cut from the text, at 1037 for length 1 up to 1222 for length 6, so early
    // starts surely find it. Later starts may not, and then both searches must return npos.
    const std::u16string pattern = text.substr(1000 + len * 37, len);
    const PatternSearcher searcher(pattern);
    for (std::size_t from = 0; from < text.size(); from += 97)
      EXPECT_EQ(searcher.find(text, from), text.find(pattern, from)) << len << " " << from;
  }
}

}  // namespace
}  // namespace scrivora
