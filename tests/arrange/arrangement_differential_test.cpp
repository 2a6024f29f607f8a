// The prefiltered pass against the straightforward one: on random documents and tables,
// with a box that rewrites its markup between writes (so that text runs merge, as the
// real box's writer does) and with host code changing the document during the pass,
// both give the same final RTF and the same sequence of box calls.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "arrange/arrangement_pass.h"
#include "tests/support/fake_box.h"

namespace scrivora {
namespace {

using testing::FakeBox;

// Drops the marker control word "\zz " from every RTF written, as a box that writes its
// own RTF may join runs that the text read had apart; and plays host code: at the RTF
// read numbered `host_read`, an event counts as relayed and a word is typed.
class RewritingBox : public FakeBox {
 public:
  unsigned long* host_activity = nullptr;
  int host_read = -1;
  std::u16string host_typed;

  void set_TextRTF(std::u16string_view rtf) override {
    std::u16string kept(rtf);
    for (std::size_t at = kept.find(u"\\zz "); at != std::u16string::npos;
         at = kept.find(u"\\zz ", at))
      kept.erase(at, 4);
    FakeBox::set_TextRTF(kept);
  }
  std::u16string TextRTF() override {
    if (rtf_reads == host_read) {
      ++*host_activity;
      rtf.insert(rtf.size() - 1, host_typed);
    }
    return FakeBox::TextRTF();
  }
};

const std::vector<std::u16string> Vocabulary = {u"if",  u"IF",    u"end", u"gift", u"a",
                                                u"b",   u"ab",    u"Par", u"red",  u"é",
                                                u"x y", u"zebra", u"ZZ"};
const std::vector<std::u16string> Markup = {u"\\b ",      u"\\b0 ", u"\\i ", u"\\zz ",
                                            u"\\par\r\n", u"\\'e9", u"\\{",  u"{\\*\\gen if}",
                                            u"\\u233?",   u"\\cf1 "};

std::u16string random_rtf(std::mt19937& rng) {
  std::u16string body;
  const int pieces = std::uniform_int_distribution<int>(0, 30)(rng);
  for (int i = 0; i < pieces; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind < 5) {
      body += Vocabulary[rng() % Vocabulary.size()];
    } else if (kind < 8) {
      body += Markup[rng() % Markup.size()];
    } else if (kind == 8) {
      body += u" ";
    } else {
      body += u"{\\i " + Vocabulary[rng() % Vocabulary.size()] + u"}";
    }
  }
  return u"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}" + body + u"}";
}

struct RandomTable {
  std::vector<std::u16string> text{u""}, format{u""};
  LONG color = 0;

  explicit RandomTable(std::mt19937& rng) {
    static const std::vector<std::u16string> absent = {u"absent", u"zebra", u"q", u"fo"};
    static const std::vector<std::u16string> controls = {u"", u"\\b", u"\\b\\cf1", u"\\i\\ul",
                                                         u"\\cf1"};
    const int n = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int i = 0; i < n; ++i) {
      const std::u16string word =
          rng() % 4 == 0 ? absent[rng() % absent.size()] : Vocabulary[rng() % Vocabulary.size()];
      text.push_back(word);
      format.push_back(controls[rng() % controls.size()] + u" " + word);
    }
    color = static_cast<LONG>(rng() % 3) * 255;
  }
  ArrangeTable view() const {
    return {-1, static_cast<LONG>(text.size() - 1), color, text.data(), format.data()};
  }
};

TEST(ArrangementDifferential, PrefilteredPassEqualsStraightforwardPass) {
  std::mt19937 rng(2024);
  int replaced_runs = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::u16string rtf = random_rtf(rng);
    const RandomTable table(rng);
    const int host_read = rng() % 3 == 0 ? static_cast<int>(rng() % 6) : -1;
    const std::u16string typed = u" " + Vocabulary[rng() % Vocabulary.size()] + u"zebra";

    unsigned long activity[2] = {0, 0};
    RewritingBox boxes[2];
    for (int k = 0; k < 2; ++k) {
      boxes[k].rtf = rtf;
      boxes[k].sel_start = round % 5;
      boxes[k].host_activity = &activity[k];
      boxes[k].host_read = host_read;
      boxes[k].host_typed = typed;
    }
    run_arrangement(boxes[0], table.view(), ArrangeStrategy::Straightforward, &activity[0]);
    run_arrangement(boxes[1], table.view(), ArrangeStrategy::Prefiltered, &activity[1]);
    ASSERT_EQ(boxes[1].rtf, boxes[0].rtf) << "round " << round << ": " << ole::to_utf8(rtf);
    ASSERT_EQ(boxes[1].calls, boxes[0].calls) << "round " << round;
    replaced_runs += boxes[0].rtf != rtf;
  }
  EXPECT_GT(replaced_runs, 1000);  // the inputs do exercise replacement
}

// The runs and folded copy that a replacement derives equal a fresh scan of its result.
TEST(ArrangementDifferential, DerivedRunsEqualAFreshScan) {
  std::mt19937 rng(77);
  const std::vector<std::u16string> controls = {u"", u"\\b ", u"\\b\\cf1\\ul "};
  int changed = 0;
  for (int round = 0; round < 3000; ++round) {
    SearchableRtf in, out;
    in.assign(random_rtf(rng), Folding::Default);
    const std::u16string word = Vocabulary[rng() % Vocabulary.size()];
    const std::u16string control = controls[rng() % controls.size()];
    std::u16string folded_word;
    fold_case(word, folded_word, Folding::Default);
    if (!replace_in_text(in, folded_word, control + word, control.size(), Folding::Default, out))
      continue;
    ++changed;
    SearchableRtf fresh;
    fresh.assign(out.rtf, Folding::Default);
    ASSERT_EQ(out.folded, fresh.folded) << ole::to_utf8(in.rtf);
    ASSERT_EQ(out.runs.size(), fresh.runs.size())
        << ole::to_utf8(in.rtf) << " / " << ole::to_utf8(word);
    for (std::size_t k = 0; k < out.runs.size(); ++k) {
      ASSERT_EQ(out.runs[k].begin, fresh.runs[k].begin) << ole::to_utf8(out.rtf);
      ASSERT_EQ(out.runs[k].end, fresh.runs[k].end) << ole::to_utf8(out.rtf);
    }
  }
  EXPECT_GT(changed, 1000);
}

// The case that needs the decoded text rather than the runs: "a" and "b" apart in the
// first RTF, joined once "a" has been arranged and the box has written its own RTF.
TEST(ArrangementDifferential, WordThatBecomesContiguousAfterRunsMerge) {
  std::vector<std::u16string> text{u"", u"a", u"ab"}, format{u"", u"\\b a", u"\\i ab"};
  const ArrangeTable table{-1, 2, 0, text.data(), format.data()};
  for (auto strategy : {ArrangeStrategy::Straightforward, ArrangeStrategy::Prefiltered}) {
    RewritingBox box;
    box.rtf = u"{\\rtf1 a\\zz b}";
    run_arrangement(box, table, strategy, nullptr);
    EXPECT_EQ(box.rtf, u"{\\rtf1 \\b \\i ab}");
  }
}

}  // namespace
}  // namespace scrivora
