// Forwarding from the box seam to the engine and the hosting surface: every member is a row
// of platform/richtext/box_members.h, forwarded to the part its row names.
#include "adapters/box_adapter.h"

#include "platform/container/child_extender.h"
#include "platform/ole/com_error.h"
#include "platform/ui/window_content.h"

namespace adapters {

namespace {

using ole::VARIANT_BOOL;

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
  SCRIVORA_BOX_PROPERTIES(SCRIVORA_ADAPT_PROPERTY)
  SCRIVORA_BOX_METHODS(SCRIVORA_ADAPT_METHOD)
#undef SCRIVORA_ADAPT_PROPERTY
#undef SCRIVORA_ADAPT_METHOD

  std::shared_ptr<const std::u16string> TextRTF_shared() override {
    return engine.TextRTF_shared();
  }

  richtext::RichTextBox engine;
  container::ChildExtender surface;

 private:
  scrivora::BoxEvents* sink_ = nullptr;
};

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
