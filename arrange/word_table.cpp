// The control's word table (AddArrangableWord, ArrangeWords) and its hand-over to the
// arrangement pass after each Change of the box.
#include <string>
#include <utility>

#include "arrange/arrangement_pass.h"
#include "control/resume_next.h"
#include "control/scrivora.h"

namespace scrivora {
namespace {

// Sets a flag for its lifetime and restores the previous value, also on a failure.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag), previous_(std::exchange(flag, true)) {}
  ~ScopedFlag() { flag_ = previous_; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

// Only the space character counts for the trim test; tabs and the like are part of a word.
bool has_outer_space(std::u16string_view word) {
  return !word.empty() && (word.front() == u' ' || word.back() == u' ');
}

// The control words of a fragment, in the order they are written, each with its test.
struct FragmentPart {
  std::u16string_view control_word;
  bool (*applies)(VARIANT_BOOL bold, LONG color, VARIANT_BOOL italic, VARIANT_BOOL strike,
                  VARIANT_BOOL underlined);
};
constexpr FragmentPart FragmentParts[] = {
    {u"\\b",
     [](VARIANT_BOOL b, LONG, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL) { return b == -1; }},
    {u"\\cf1",
     [](VARIANT_BOOL, LONG c, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL) { return c != 0; }},
    {u"\\i",
     [](VARIANT_BOOL, LONG, VARIANT_BOOL i, VARIANT_BOOL, VARIANT_BOOL) { return i == -1; }},
    {u"\\strike",
     [](VARIANT_BOOL, LONG, VARIANT_BOOL, VARIANT_BOOL s, VARIANT_BOOL) { return s == -1; }},
    {u"\\ul",
     [](VARIANT_BOOL, LONG, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL u) { return u == -1; }},
};

}  // namespace

VARIANT_BOOL Scrivora::ArrangeWords() const {
  return ArrangeWordsFlag;
}

void Scrivora::let_ArrangeWords(VARIANT_BOOL value) {
  ArrangeWordsFlag = value;
  notify(u"ArrangeWords");
}

void Scrivora::AddArrangableWord(std::u16string& Word, VARIANT_BOOL& Bold, LONG& Color,
                                 VARIANT_BOOL& Italic, VARIANT_BOOL& StrikeThru,
                                 VARIANT_BOOL& Underlined) {
  if (has_outer_space(Word)) return;
  if (WordCount >= MaxArrangeableWords) return;
  resume_next([&] {
    std::u16string fragment;
    for (const FragmentPart& part : FragmentParts)
      if (part.applies(Bold, Color, Italic, StrikeThru, Underlined)) fragment += part.control_word;
    fragment += u' ';
    fragment += Word;
    // Built before the entry is taken, so a failure leaves the table as it was.
    const LONG n = WordCount + 1;
    WordText[n] = Word;
    WordFormat[n] = std::move(fragment);
    ArrangeColor = Color;
    WordCount = n;
  });
}

void Scrivora::arrange_pass() {
  if (ArrangeWords() != -1) return;
  // The pass's own writes make the box raise Change; the relay ignores them meanwhile.
  ScopedFlag running(arranging_);
  const ArrangeTable table{ArrangeWords(), WordCount, ArrangeColor, WordText.data(),
                           WordFormat.data()};
  run_arrangement(*MSRTB, table, ArrangeStrategy::Prefiltered, &events_relayed_);
}

}  // namespace scrivora
