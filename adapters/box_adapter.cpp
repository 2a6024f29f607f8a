// Forwarding from the box seam to the engine and the hosting surface: every member is a row
// of platform/richtext/box_members.h, forwarded to the part its row names.
#include "adapters/box_adapter.h"

#include <algorithm>

#include "platform/container/child_extender.h"
#include "platform/ole/com_error.h"
#include "platform/ui/window_content.h"

namespace adapters {

namespace {

using ole::VARIANT_BOOL;

#define SCRIVORA_ADAPT_PROPERTY(kind, Name, part, ...) \
  SCRIVORA_BOX_GET(kind) Name() override {             \
    return part.Name();                                \
  }                                                    \
  void set_##Name(SCRIVORA_BOX_SET(kind) v) override { \
    part.set_##Name(v);                                \
  }
#define SCRIVORA_ADAPT_METHOD(result, Name, params, args, part) \
  result Name params override {                                 \
    return part.Name args;                                      \
  }

class RichTextBoxAdapter final : public scrivora::Box {
 public:
  // The box's window shows the engine with this surface: a host's view finds both there.
  RichTextBoxAdapter() {
    surface.on_validate([this](VARIANT_BOOL& Cancel) {
      if (sink_) sink_->Validate(Cancel);
    });
    ui::set_window_content(engine.hWnd(), ui::WindowContent{&engine, &surface});
  }
  ~RichTextBoxAdapter() override { ui::clear_window_content(engine.hWnd()); }
  RichTextBoxAdapter(const RichTextBoxAdapter&) = delete;
  RichTextBoxAdapter& operator=(const RichTextBoxAdapter&) = delete;

  // The engine raises its events straight to the seam's sink, which is one of its own.
  void set_events(scrivora::BoxEvents* sink) override {
    sink_ = sink;
    engine.set_events(sink);
  }

  SCRIVORA_BOX_PROPERTIES(SCRIVORA_ADAPT_PROPERTY)
  SCRIVORA_BOX_METHODS(SCRIVORA_ADAPT_METHOD)

  // The members with an answer from the others (SCRIVORA_BOX_OPTIONAL), answered by the
  // engine from what it keeps.
  std::shared_ptr<const std::u16string> TextRTF_shared() override {
    return engine.TextRTF_shared();
  }
  ole::LONG paragraph_start(ole::LONG position) override {
    const richtext::Document& doc = engine.document();
    return doc.para_start(doc.para_index(std::clamp<ole::LONG>(position, 0, doc.size())));
  }

  // ==== Edit-level operations ====
  // Their rows are SCRIVORA_BOX_EDIT_OPERATIONS; each converts between the seam's types and
  // the engine's.
  bool edit_level() override { return true; }
  scrivora::BoxEdits take_edits() override {
    const auto r = engine.take_changed_range();
    return scrivora::BoxEdits{r.any, r.whole, r.start, r.end};
  }
  ole::LONG text_length() override { return engine.document().size(); }
  scrivora::BoxBounds paragraph_bounds(ole::LONG start, ole::LONG end) override {
    return engine.paragraph_bounds(start, end);
  }
  scrivora::BoxRange read_range(ole::LONG start, ole::LONG length) override {
    const richtext::Document& doc = engine.document();
    start = std::clamp(start, 0, doc.size());
    length = std::clamp(length, 0, doc.size() - start);
    scrivora::BoxRange out{
        start,
        doc.text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)),
        {},
        engine.base_font().size};
    for (std::size_t i = doc.run_index(start);
         i < doc.runs().size() && (doc.runs()[i].start < start + length || out.runs.empty()); ++i) {
      const richtext::Run& r = doc.runs()[i];
      const richtext::CharFormat& f = r.format;
      out.runs.push_back(scrivora::BoxCharRun{
          r.start, f.font_name.str(), f.size, f.bold, f.italic, f.underline, f.strikethrough,
          f.protect, f.color ? static_cast<std::int64_t>(*f.color) : -1, f.offset, f.charset});
    }
    return out;
  }
  bool reads_back_exactly(ole::LONG start, ole::LONG end) override {
    return engine.reads_back_exactly(start, end);
  }
  bool keeps_rtf() override {
    return engine.keeps_rtf_between_runs();
  }
  void write_changes(const std::vector<scrivora::BoxLetters>& letters,
                     const std::vector<scrivora::BoxSwitchSpan>& spans) override {
    std::vector<richtext::RichTextBox::LetterEdit> l;
    l.reserve(letters.size());
    for (const auto& x : letters) l.push_back({x.start, x.text});
    std::vector<richtext::RichTextBox::SwitchSpan> s;
    s.reserve(spans.size());
    for (const auto& x : spans)
      s.push_back({x.start, x.length, x.bold, x.italic, x.underline, x.strikethrough, x.color,
                   static_cast<richtext::Rgb>(x.rgb)});
    engine.write_changes(l, s);
  }
  // ==== end of the edit-level operations ====

  richtext::RichTextBox engine;
  container::ChildExtender surface;

 private:
  scrivora::BoxEvents* sink_ = nullptr;
};
#undef SCRIVORA_ADAPT_PROPERTY
#undef SCRIVORA_ADAPT_METHOD

RichTextBoxAdapter& adapter_of(scrivora::Box& box) {
  auto* a = dynamic_cast<RichTextBoxAdapter*>(&box);
  if (!a) throw ole::ComError(ole::E_INVALIDARG, u"Not a rich text box");
  return *a;
}

}  // namespace

std::unique_ptr<scrivora::Box> make_rich_text_box() {
  return std::make_unique<RichTextBoxAdapter>();
}

richtext::RichTextBox& engine_of(scrivora::Box& box) {
  return adapter_of(box).engine;
}
container::ChildExtender& extender_of(scrivora::Box& box) {
  return adapter_of(box).surface;
}

}  // namespace adapters
