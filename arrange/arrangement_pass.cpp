// The arrangement pass (see arrangement_pass.h).
#include "arrange/arrangement_pass.h"

#include <memory>
#include <vector>

#include "arrange/rtf_text_map.h"
#include "arrange/word_prefilter.h"
#include "caret/string_replace.h"
#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"
#include "platform/ui/ui.h"

namespace scrivora {
namespace {

// Releases the draw lock however the pass ends.
class DrawLock {
 public:
  explicit DrawLock(ole::HWND hwnd) { ui::LockWindowUpdate(hwnd); }
  ~DrawLock() { ui::LockWindowUpdate(0); }
  DrawLock(const DrawLock&) = delete;
  DrawLock& operator=(const DrawLock&) = delete;
};

constexpr ole::IID NullIid{};

// One Boolean property of a font object, read through IDispatch and made a Boolean.
VARIANT_BOOL font_flag(const ole::ComPtr<ole::IFontDisp>& font, ole::DISPID member) {
  if (!font) throw ole::ComError(ole::ctl_error(91), u"Object variable not set");
  ole::DISPPARAMS none{nullptr, nullptr, 0, 0};
  ole::Variant result;
  ole::check(font->Invoke(member, NullIid, 0, ole::DISPATCH_PROPERTYGET, &none, result.put(),
                          nullptr, nullptr));
  return result.to_bool();
}

// The prefilter of the last table seen on this thread: tables change rarely (words are
// only ever added), so the automaton is built once and reused while the words match.
struct PrefilterCache {
  Folding folding = Folding::Default;
  std::vector<std::u16string> words;
  std::unique_ptr<WordPrefilter> prefilter;
};

const WordPrefilter& prefilter_for(const ArrangeTable& table, Folding folding) {
  thread_local PrefilterCache cache;
  bool same = cache.prefilter && cache.folding == folding &&
              cache.words.size() == static_cast<std::size_t>(table.word_count);
  std::u16string folded;
  for (LONG i = 1; same && i <= table.word_count; ++i) {
    fold_case(table.word_text[i], folded, folding);
    same = folded == cache.words[i - 1];
  }
  if (!same) {
    cache.folding = folding;
    cache.words.clear();
    for (LONG i = 1; i <= table.word_count; ++i) {
      fold_case(table.word_text[i], folded, folding);
      cache.words.push_back(folded);
    }
    cache.prefilter = std::make_unique<WordPrefilter>(cache.words);
  }
  return *cache.prefilter;
}

}  // namespace

std::u16string_view arrangement_replacement(std::u16string_view fragment) {
  if (!fragment.empty() && fragment.front() == u' ') return fragment.substr(1);
  return fragment;
}

bool replace_in_text(std::u16string_view rtf, std::u16string_view folded_rtf,
                     const std::vector<TextRun>& runs, std::u16string_view folded_word,
                     std::u16string_view replacement, std::u16string& out) {
  const std::size_t m = folded_word.size();
  if (m == 0) return false;
  const PatternSearcher searcher(folded_word);
  std::size_t done = 0;
  bool any = false;
  for (const TextRun& run : runs) {
    if (run.end - run.begin < m) continue;
    const std::u16string_view within = folded_rtf.substr(0, run.end);
    for (std::size_t hit = searcher.find(within, run.begin); hit != std::u16string_view::npos;
         hit = searcher.find(within, hit + m)) {
      if (!any) {
        out.clear();
        out.reserve(rtf.size() + rtf.size() / 8);
        any = true;
      }
      out.append(rtf.substr(done, hit - done));
      out.append(replacement);
      done = hit + m;
    }
  }
  if (any) out.append(rtf.substr(done));
  return any;
}

void run_arrangement(Box& box, const ArrangeTable& table, ArrangeStrategy strategy,
                     const unsigned long* host_activity) {
  if (table.arrange_words != -1) return;
  DrawLock lock(box.hWnd());
  const LONG saved_start = box.SelStart();

  const LONG count = table.word_count;
  const Folding folding = user_folding();
  const unsigned long activity_at_start = host_activity ? *host_activity : 0;
  std::vector<bool> may_occur;
  std::u16string folded_rtf, folded_word, replaced;
  for (LONG i = 1; i <= count; ++i) {
    box.set_Sel(SelFormat::Color, ole::Variant::from_i4(table.arrange_color));
    std::u16string rtf = box.TextRTF();

    const std::u16string& word = table.word_text[i];
    bool search = !word.empty();
    if (search && strategy == ArrangeStrategy::Prefiltered) {
      if (may_occur.empty()) {
        std::u16string text = map_rtf_text(rtf, DecodeText::Yes).text;
        std::u16string folded_text;
        fold_case(text, folded_text, folding);
        may_occur = prefilter_for(table, folding).present(folded_text);
      }
      const bool host_ran = host_activity && *host_activity != activity_at_start;
      search = host_ran || may_occur[i - 1];
    }
    if (search) {
      const RtfTextMap map = map_rtf_text(rtf, DecodeText::No);
      fold_case(rtf, folded_rtf, folding);
      fold_case(word, folded_word, folding);
      if (replace_in_text(rtf, folded_rtf, map.runs, folded_word,
                          arrangement_replacement(table.word_format[i]), replaced))
        rtf.swap(replaced);
    }
    box.set_TextRTF(rtf);
  }

  box.set_SelStart(saved_start);
  box.set_Sel(SelFormat::Color, ole::Variant::from_i4(0));
  box.set_Sel(SelFormat::Bold,
              ole::Variant::from_bool_raw(font_flag(box.Font(), ole::DISPID_FONT_BOLD)));
  box.set_Sel(SelFormat::Italic,
              ole::Variant::from_bool_raw(font_flag(box.Font(), ole::DISPID_FONT_ITALIC)));
  box.set_Sel(SelFormat::StrikeThru,
              ole::Variant::from_bool_raw(font_flag(box.Font(), ole::DISPID_FONT_STRIKE)));
  box.set_Sel(SelFormat::Underline,
              ole::Variant::from_bool_raw(font_flag(box.Font(), ole::DISPID_FONT_UNDER)));
}

}  // namespace scrivora
