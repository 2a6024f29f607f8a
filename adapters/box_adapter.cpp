// Forwarding from the box seam to the engine and the hosting surface.
#include "adapters/box_adapter.h"

#include <algorithm>

#include "platform/container/child_extender.h"
#include "platform/ole/com_error.h"

namespace adapters {

namespace {

using ole::LONG;
using ole::SHORT;
using ole::VARIANT_BOOL;
using richtext::SelProperty;
using scrivora::SelFormat;

SelProperty property_of(SelFormat f) {
  return static_cast<SelProperty>(static_cast<int>(f));
}

static_assert(static_cast<int>(SelFormat::Underline) == static_cast<int>(SelProperty::Underline));
static_assert(static_cast<int>(SelFormat::TabCount) == static_cast<int>(SelProperty::TabCount));
static_assert(static_cast<int>(SelFormat::Alignment) == static_cast<int>(SelProperty::Alignment));

// Relays the engine's events to the seam's sink.
class EventRelay final : public richtext::Events {
 public:
  scrivora::BoxEvents* sink = nullptr;

  void Change() override {
    if (sink) sink->Change();
  }
  void SelChange() override {
    if (sink) sink->SelChange();
  }
  void Click() override {
    if (sink) sink->Click();
  }
  void DblClick() override {
    if (sink) sink->DblClick();
  }
  void KeyDown(SHORT& KeyCode, SHORT& Shift) override {
    if (sink) sink->KeyDown(KeyCode, Shift);
  }
  void KeyPress(SHORT& KeyAscii) override {
    if (sink) sink->KeyPress(KeyAscii);
  }
  void KeyUp(SHORT& KeyCode, SHORT& Shift) override {
    if (sink) sink->KeyUp(KeyCode, Shift);
  }
  void MouseDown(SHORT& Button, SHORT& Shift, float& X, float& Y) override {
    if (sink) sink->MouseDown(Button, Shift, X, Y);
  }
  void MouseMove(SHORT& Button, SHORT& Shift, float& X, float& Y) override {
    if (sink) sink->MouseMove(Button, Shift, X, Y);
  }
  void MouseUp(SHORT& Button, SHORT& Shift, float& X, float& Y) override {
    if (sink) sink->MouseUp(Button, Shift, X, Y);
  }
  void OLECompleteDrag(LONG& Effect) override {
    if (sink) sink->OLECompleteDrag(Effect);
  }
  void OLEDragDrop(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift, float& X,
                   float& Y) override {
    if (sink) sink->OLEDragDrop(Data, Effect, Button, Shift, X, Y);
  }
  void OLEDragOver(ole::IDispatch*& Data, LONG& Effect, SHORT& Button, SHORT& Shift, float& X,
                   float& Y, SHORT& State) override {
    if (sink) sink->OLEDragOver(Data, Effect, Button, Shift, X, Y, State);
  }
  void OLEGiveFeedback(LONG& Effect, VARIANT_BOOL& DefaultCursors) override {
    if (sink) sink->OLEGiveFeedback(Effect, DefaultCursors);
  }
  void OLESetData(ole::IDispatch*& Data, SHORT& DataFormat) override {
    if (sink) sink->OLESetData(Data, DataFormat);
  }
  void OLEStartDrag(ole::IDispatch*& Data, LONG& AllowedEffects) override {
    if (sink) sink->OLEStartDrag(Data, AllowedEffects);
  }
};

class RichTextBoxAdapter final : public scrivora::Box {
 public:
  RichTextBoxAdapter() {
    engine.set_events(&relay_);
    surface.on_validate([this](VARIANT_BOOL& Cancel) {
      if (relay_.sink) relay_.sink->Validate(Cancel);
    });
  }

  void set_events(scrivora::BoxEvents* sink) override { relay_.sink = sink; }

  std::u16string Text() override { return engine.Text(); }
  void set_Text(std::u16string_view text) override { engine.set_Text(text); }
  std::u16string TextRTF() override { return engine.TextRTF(); }
  LONG paragraph_start(LONG position) override {
    const richtext::Document& doc = engine.document();
    return doc.para_start(doc.para_index(std::clamp<LONG>(position, 0, doc.size())));
  }
  std::shared_ptr<const std::u16string> TextRTF_shared() override {
    return engine.TextRTF_shared();
  }
  void set_TextRTF(std::u16string_view rtf) override { engine.set_TextRTF(rtf); }
  LONG SelStart() override { return engine.SelStart(); }
  void set_SelStart(LONG pos) override { engine.set_SelStart(pos); }
  LONG SelLength() override { return engine.SelLength(); }
  void set_SelLength(LONG len) override { engine.set_SelLength(len); }
  std::u16string SelText() override { return engine.SelText(); }
  void set_SelText(std::u16string_view text) override { engine.set_SelText(text); }
  std::u16string SelRTF() override { return engine.SelRTF(); }
  void set_SelRTF(std::u16string_view rtf) override { engine.set_SelRTF(rtf); }

  ole::Variant Sel(SelFormat which) override { return engine.Sel(property_of(which)); }
  void set_Sel(SelFormat which, const ole::Variant& value) override {
    engine.set_Sel(property_of(which), value);
  }
  ole::Variant SelTabs(SHORT& element) override { return engine.SelTabs(element); }
  void set_SelTabs(SHORT& element, const ole::Variant& value) override {
    engine.set_SelTabs(element, value);
  }

  VARIANT_BOOL AutoVerbMenu() override { return engine.AutoVerbMenu(); }
  void set_AutoVerbMenu(VARIANT_BOOL v) override { engine.set_AutoVerbMenu(v); }
  ole::OLE_COLOR BackColor() override { return engine.BackColor(); }
  void set_BackColor(ole::OLE_COLOR v) override { engine.set_BackColor(v); }
  LONG BorderStyle() override { return engine.BorderStyle(); }
  void set_BorderStyle(LONG v) override { engine.set_BorderStyle(v); }
  float BulletIndent() override { return engine.BulletIndent(); }
  void set_BulletIndent(float v) override { engine.set_BulletIndent(v); }
  VARIANT_BOOL HideSelection() override { return engine.HideSelection(); }
  void set_HideSelection(VARIANT_BOOL v) override { engine.set_HideSelection(v); }
  VARIANT_BOOL Locked() override { return engine.Locked(); }
  void set_Locked(VARIANT_BOOL v) override { engine.set_Locked(v); }
  LONG MaxLength() override { return engine.MaxLength(); }
  void set_MaxLength(LONG v) override { engine.set_MaxLength(v); }
  LONG MousePointer() override { return engine.MousePointer(); }
  void set_MousePointer(LONG v) override { engine.set_MousePointer(v); }
  float RightMargin() override { return engine.RightMargin(); }
  void set_RightMargin(float v) override { engine.set_RightMargin(v); }

  ole::ComPtr<ole::IFontDisp> Font() override { return engine.Font(); }
  void putref_Font(ole::IFontDisp* font) override { engine.putref_Font(font); }
  ole::HWND hWnd() override { return engine.hWnd(); }

  LONG Find(std::u16string_view text, std::optional<LONG> start, std::optional<LONG> end,
            std::optional<LONG> options) override {
    return engine.Find(text, start, end, options);
  }
  LONG GetLineFromChar(LONG& position) override { return engine.GetLineFromChar(position); }
  void LoadFile(std::u16string_view path, LONG file_type) override {
    engine.LoadFile(path, file_type);
  }
  void SaveFile(std::u16string_view path, std::optional<LONG> file_type) override {
    engine.SaveFile(path, file_type);
  }
  void SelPrint(LONG& hdc, const ole::Variant& start_doc) override {
    engine.SelPrint(static_cast<ole::HDC>(hdc), start_doc);
  }

  // ==== Edit-level operations ====
  bool edit_level() override { return true; }
  scrivora::BoxEdits take_edits() override {
    const auto r = engine.take_changed_range();
    return scrivora::BoxEdits{r.any, r.whole, r.start, r.end};
  }
  LONG text_length() override { return engine.document().size(); }
  std::pair<LONG, LONG> paragraph_bounds(LONG start, LONG end) override {
    return engine.paragraph_bounds(start, end);
  }
  scrivora::BoxRange read_range(LONG start, LONG length) override {
    const richtext::Document& doc = engine.document();
    start = std::clamp(start, 0, doc.size());
    length = std::clamp(length, 0, doc.size() - start);
    scrivora::BoxRange out{start, doc.text().substr(static_cast<std::size_t>(start),
                                                    static_cast<std::size_t>(length)),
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
  bool reads_back_exactly(LONG start, LONG end) override {
    return engine.reads_back_exactly(start, end);
  }
  bool keeps_rtf() override {
    return engine.document().kept() || !engine.document().anchors().empty();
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

  float Left() override { return surface.Left(); }
  void set_Left(float v) override { surface.set_Left(v); }
  float Top() override { return surface.Top(); }
  void set_Top(float v) override { surface.set_Top(v); }
  float Width() override { return surface.Width(); }
  void set_Width(float v) override { surface.set_Width(v); }
  float Height() override { return surface.Height(); }
  void set_Height(float v) override { surface.set_Height(v); }
  VARIANT_BOOL Enabled() override { return surface.Enabled(); }
  void set_Enabled(VARIANT_BOOL v) override { surface.set_Enabled(v); }
  std::u16string ToolTipText() override { return surface.ToolTipText(); }
  void set_ToolTipText(std::u16string_view v) override { surface.set_ToolTipText(v); }
  std::u16string Tag() override { return surface.Tag(); }
  void set_Tag(std::u16string_view v) override { surface.set_Tag(v); }

  richtext::RichTextBox engine;
  container::ChildExtender surface;

 private:
  EventRelay relay_;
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
