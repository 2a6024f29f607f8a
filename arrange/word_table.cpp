// The control's word table (AddArrangableWord, ArrangeWords) and its hand-over to the
// arrangement pass after each Change of the box.
#include <memory>
#include <string>
#include <utility>

#include "arrange/arrangement_pass.h"
#include "arrange/incremental_pass.h"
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

}  // namespace

VARIANT_BOOL Scrivora::ArrangeWords() const {
  return ArrangeWordsFlag;
}

void Scrivora::let_ArrangeWords(VARIANT_BOOL value) {
  ArrangeWordsFlag = value;
  notify(u"ArrangeWords");
}

std::u16string_view arrange_switch_name(ArrangeSwitch which) {
  switch (which) {
    case ArrangeSwitch::WholeWords:
      return u"ArrangeWholeWords";
    case ArrangeSwitch::WordOnly:
      return u"ArrangeWordOnly";
    case ArrangeSwitch::KeepCase:
      return u"ArrangeKeepCase";
  }
  return u"";
}

VARIANT_BOOL Scrivora::ArrangeSwitchValue(ArrangeSwitch which) const {
  return ArrangeSwitchFlags[static_cast<std::size_t>(which)];
}

void Scrivora::let_ArrangeSwitchValue(ArrangeSwitch which, VARIANT_BOOL value) {
  ArrangeSwitchFlags[static_cast<std::size_t>(which)] =
      value != 0 ? ole::VARIANT_TRUE : ole::VARIANT_FALSE;
  notify(arrange_switch_name(which));
}

void Scrivora::AddArrangableWord(std::u16string& Word, VARIANT_BOOL& Bold, LONG& Color,
                                 VARIANT_BOOL& Italic, VARIANT_BOOL& StrikeThru,
                                 VARIANT_BOOL& Underlined) {
  if (has_outer_space(Word)) return;
  if (WordCount >= MaxArrangeableWords) return;
  resume_next([&] {
    // The control words in the order they are written; only True (-1) sets a flag, any
    // colour but 0 sets the colour.
    const struct {
      std::u16string_view control_word;
      bool set;
    } parts[] = {{u"\\b", Bold == -1},
                 {u"\\cf1", Color != 0},
                 {u"\\i", Italic == -1},
                 {u"\\strike", StrikeThru == -1},
                 {u"\\ul", Underlined == -1}};
    std::u16string fragment;
    for (const auto& part : parts)
      if (part.set) fragment += part.control_word;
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
  auto on = [this](ArrangeSwitch which) { return ArrangeSwitchValue(which) == -1; };
  const ArrangeTable table{
      ArrangeWords(),
      WordCount,
      ArrangeColor,
      WordText.data(),
      WordFormat.data(),
      {on(ArrangeSwitch::WholeWords), on(ArrangeSwitch::WordOnly), on(ArrangeSwitch::KeepCase)}};
  if (!arrange_memory_) arrange_memory_ = std::make_shared<ArrangeMemory>();
  run_arrangement(*MSRTB, table, ArrangeStrategy::Incremental, &events_relayed_,
                  arrange_memory_.get());
}

}  // namespace scrivora
