// frmSetFont: the window design, its load and its click handlers. The load and the
// handlers of the lists and check boxes run under the resume-next rule; Accept and Cancel
// only assign a reference and close the window.
#include "dialogs/frm_set_font.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "control/resume_next.h"
#include "dialogs/font_dispatch.h"
#include "dialogs/mod_link.h"
#include "platform/font/font.h"
#include "platform/ole/bstr.h"
#include "platform/ole/per_thread.h"
#include "platform/ole/variant.h"
#include "platform/ui/ui.h"

namespace scrivora {
namespace {

using ui::ControlKind;

// Shared by the window's font and the preview font made in Form_Load, so that both start with the
// same character set.
inline constexpr ole::SHORT WindowCharset = 204;

// Form_Load builds the preview font from the same name, size and character set; change the two
// together.
ui::FontSpec window_font() {
  ui::FontSpec font;
  font.name = u"Tahoma";
  font.size_points = 8.25;
  font.charset = WindowCharset;
  return font;
}

// Each setting is a bit of its own, so that a row can combine them: Sorted | Input is 4 + 16 = 20,
// and the constructor takes it apart again with &.
enum Setting : unsigned {
  Plain = 0,
  Transparent = 1,
  ReadOnly = 2,
  Sorted = 4,
  Centred = 8,
  Input = 16
};

// An empty container puts the control on the form itself; otherwise it names the frame that left
// and top are measured from. EffectUnderline at 240, 300 inside Frame1 at 120, 2160 therefore
// stands at 360, 2460 on the form.
struct ControlRow {
  const char* name;
  ControlKind kind;
  const char16_t* caption;
  int left, top, width, height;
  const char* container;
  unsigned settings;
};

// In tab order; positions inside a frame are relative to it.
inline constexpr ControlRow Design[] = {
    {"Label1", ControlKind::Label, u"Font:", 120, 120, 1335, 255, "", Transparent},
    {"Label2", ControlKind::Label, u"Font style:", 2520, 120, 1215, 255, "", Transparent},
    {"Label3", ControlKind::Label, u"Font size:", 4080, 120, 735, 255, "", Plain},
    {"tbFontName", ControlKind::TextBox, u"", 120, 360, 2295, 285, "", ReadOnly | Input},
    {"tbFontStyle", ControlKind::TextBox, u"", 2520, 360, 1455, 285, "", ReadOnly | Input},
    {"tbFontSize", ControlKind::TextBox, u"", 4080, 360, 735, 285, "", ReadOnly | Input},
    {"FontNameList", ControlKind::ListBox, u"", 120, 645, 2295, 1425, "", Sorted | Input},
    {"FontStyleList", ControlKind::ListBox, u"", 2520, 645, 1455, 1425, "", Input},
    {"FontSizeList", ControlKind::ListBox, u"", 4080, 645, 735, 1425, "", Input},
    {"Frame1", ControlKind::Frame, u"Effects:", 120, 2160, 2295, 975, "", Plain},
    {"EffectUnderline", ControlKind::CheckBox, u"Underline", 240, 300, 1815, 255, "Frame1", Plain},
    {"EffectStrikeThru", ControlKind::CheckBox, u"Strikeout", 240, 540, 1815, 255, "Frame1", Plain},
    {"Frame2", ControlKind::Frame, u"Preview:", 2520, 2160, 2295, 975, "", Plain},
    {"Preview", ControlKind::Label, u"Tahoma", 240, 420, 1815, 255, "Frame2", Centred},
    {"cbAccept", ControlKind::CommandButton, u"Accept", 5040, 120, 1215, 345, "", Plain},
    {"cbCancel", ControlKind::CommandButton, u"Cancel", 5040, 480, 1215, 345, "", Plain},
};

// text is what the list and the text box show; lower_case is the key that FontStyleList_Click
// compares with, and must be text in small letters or the entry will never match.
struct StyleEntry {
  const char16_t* text;
  const char16_t* lower_case;
  bool bold;
  bool italic;
};

// The rows cover the four combinations of bold and italic once each, so Form_Load finds exactly
// one style for any font.
inline constexpr StyleEntry Styles[] = {
    {u"Regular", u"regular", false, false},
    {u"Bold", u"bold", true, false},
    {u"Italic", u"italic", false, true},
    {u"Bold Italic", u"bold italic", true, true},
};

// Kept in numeric order here because FontSizeList is not marked Sorted; sorting as text would put
// "10" ahead of "8".
inline constexpr const char16_t* Sizes[] = {u"8",  u"9",  u"10", u"11", u"12", u"14", u"16", u"18",
                                            u"20", u"22", u"24", u"26", u"28", u"32", u"36", u"40"};

// Changes only the letters A to Z, which is enough for the entries of Styles; other characters
// pass through as they are.
std::u16string lower_case(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// The leading number of a text, as a list entry is read as a number (0 when none).
double number_of(std::u16string_view text) {
  // std::from_chars works on char, hence the conversion. It also ignores the locale, so the
  // decimal sign is a point everywhere.
  const std::string s = ole::to_utf8(text);
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  while (begin != end && *begin == ' ') ++begin;
  double value = 0;
  // Parsing stops at the first character that cannot belong to the number, so "12 pt" gives 12.
  // Empty text, text with no leading number and a value out of range all end in 0.
  if (std::from_chars(begin, end, value).ec != std::errc()) return 0;
  return value;
}

// A number as text without blanks: "20", "9.75".
std::u16string text_of(double value) {
  // The shortest form of a double takes at most 24 characters, so 32 are enough and the error code
  // need not be looked at. std::to_chars writes no terminating zero, which is why the length comes
  // from result.ptr.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ole::from_utf8(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// Automation's True is -1, not 1, so the test is against zero.
bool is_true(const ole::Variant& v) {
  return v.to_bool() != 0;
}

}  // namespace

frmSetFont& frmSetFont::instance() {
  return ole::per_thread<frmSetFont>([] { return new frmSetFont(); });
}

frmSetFont::frmSetFont() {
  form_.caption = u"Set Font";
  form_.border_style = ui::BorderStyle::FixedDialog;
  form_.control_box = false;
  form_.min_button = false;
  form_.max_button = false;
  form_.show_in_taskbar = false;
  form_.start_position = ui::StartPosition::CenterScreen;
  form_.client_width = 6375;
  form_.client_height = 3525;
  form_.font = window_font();

  // Ties a control's name to a member function. The type is local to the constructor, which may
  // name the private handlers.
  struct Handler {
    const char* name;
    void (frmSetFont::*click)();
  };
  const Handler handlers[] = {
      {"FontNameList", &frmSetFont::FontNameList_Click},
      {"FontStyleList", &frmSetFont::FontStyleList_Click},
      {"FontSizeList", &frmSetFont::FontSizeList_Click},
      {"EffectUnderline", &frmSetFont::EffectUnderline_Click},
      {"EffectStrikeThru", &frmSetFont::EffectStrikeThru_Click},
      {"cbAccept", &frmSetFont::cbAccept_Click},
      {"cbCancel", &frmSetFont::cbCancel_Click},
  };

  // The order of Design is the tab order: the sixteen rows get 0 to 15, so moving a row also moves
  // its place when tabbing.
  int tab_index = 0;
  for (const ControlRow& row : Design) {
    ui::Control c;
    c.name = row.name;
    c.kind = row.kind;
    c.caption = row.caption;
    c.left = row.left;
    c.top = row.top;
    c.width = row.width;
    c.height = row.height;
    c.container = row.container;
    c.tab_index = tab_index++;
    // Masking leaves a non-zero value only when the row has the bit: tbFontName has 2 + 16 = 18,
    // and 18 & ReadOnly is 2, so it is locked.
    c.transparent = row.settings & Transparent;
    c.locked = row.settings & ReadOnly;
    c.sorted = row.settings & Sorted;
    if (row.settings & Centred) c.alignment = ui::Alignment::Center;
    // Rows without Input keep the colours a new control starts with.
    if (row.settings & Input) {
      c.back_color = ui::WindowBackground;
      c.fore_color = ui::WindowText;
    }
    // click is captured by value because handlers is a local array that is gone once the
    // constructor returns, long before a click. A control without an entry gets no click handler.
    for (const Handler& h : handlers)
      if (c.name == h.name) c.on_click = [this, click = h.click] { (this->*click)(); };
    form_.design(std::move(c));
  }
  form_.on_load = [this] { Form_Load(); };
}

// Form_Load runs as part of this call, through on_load. The reset comes only after the modal run
// has ended, since the handlers work on preview_font_ until then; after Accept, LinkFont holds its
// own reference and keeps the font object alive.
void frmSetFont::Show() {
  form_.show_modal();
  // The preview label went with the window; its font lives on only where it was handed.
  preview_font_.reset();
}

// Copies the font object's state to the label, which does not follow the object by itself; each
// handler that changes preview_font_ must therefore end with this call. The font is described
// before the label's old one is replaced, so a failure there leaves the label as it was.
void frmSetFont::show_preview_font() {
  resume_next([&] {
    const font::FontDesc desc = font::describe(preview_font_.get());
    ui::FontSpec& shown = form_.control("Preview").font.emplace();
    shown.name = desc.name;
    // A CY counts ten-thousandths: 82500 becomes 8.25 points.
    shown.size_points = static_cast<double>(desc.size.int64) / 10000.0;
    shown.charset = desc.charset;
    shown.bold = desc.bold;
    shown.italic = desc.italic;
    shown.underline = desc.underline;
    shown.strikethrough = desc.strikethrough;
  });
}

// Fills the window from the font in LinkFont, which ShowSetFont sets beforehand. The preview font
// must be made first, because the later steps write to it. With no font in LinkFont each read
// throws inside its own resume_next, so the text boxes stay empty and the preview keeps Tahoma.
void frmSetFont::Form_Load() {
  ole::IFontDisp* link = modLink::LinkFont().get();
  // The preview label's font starts as the window's own, in a font object of its own.
  resume_next([&] {
    // A separate object keeps the user's trials away from the font in LinkFont, so Cancel has
    // nothing to undo.
    font::FontDesc desc;
    desc.name = u"Tahoma";
    desc.size = ole::CY{82500};
    desc.charset = WindowCharset;
    preview_font_ = font::make_font(desc);
  });

  resume_next([&] {
    ui::Control& list = form_.control("FontNameList");
    // Names are added in the order they come; the list's Sorted setting does the ordering.
    for (const std::u16string& name : ui::screen_fonts())
      if (!name.empty()) list.add_item(name);
  });
  resume_next([&] {
    ui::Control& list = form_.control("FontStyleList");
    for (const StyleEntry& style : Styles) list.add_item(style.text);
  });
  resume_next([&] {
    ui::Control& list = form_.control("FontSizeList");
    for (const char16_t* size : Sizes) list.add_item(size);
  });

  resume_next([&] {
    form_.control("tbFontName").caption =
        get_font_property(link, ole::DISPID_FONT_NAME).to_string();
  });
  // Both flags are read before the search, so if either read fails the style box is left alone
  // rather than showing half an answer.
  resume_next([&] {
    const bool bold = is_true(get_font_property(link, ole::DISPID_FONT_BOLD));
    const bool italic = is_true(get_font_property(link, ole::DISPID_FONT_ITALIC));
    for (const StyleEntry& style : Styles)
      if (style.bold == bold && style.italic == italic)
        form_.control("tbFontStyle").caption = style.text;
  });
  resume_next([&] {
    // The whole-number part: 8.25 points show as "8".
    const ole::CY size = get_font_property(link, ole::DISPID_FONT_SIZE).to_cy();
    // Integer division drops the fraction from the text box only. The preview font gets the
    // undivided size further down, so a font of 8.25 points is still 8.25 after Accept if no size
    // was clicked.
    form_.control("tbFontSize").caption = ole::from_utf8(std::to_string(size.int64 / 10000));
  });

  resume_next([&] {
    form_.control("EffectUnderline").value =
        is_true(get_font_property(link, ole::DISPID_FONT_UNDER)) ? 1 : 0;
  });
  // Called by hand to carry the check box's loaded value over to the preview font, as a click
  // would.
  EffectUnderline_Click();
  resume_next([&] {
    form_.control("EffectStrikeThru").value =
        is_true(get_font_property(link, ole::DISPID_FONT_STRIKE)) ? 1 : 0;
  });
  EffectStrikeThru_Click();

  resume_next([&] {
    form_.control("Preview").caption = get_font_property(link, ole::DISPID_FONT_NAME).to_string();
  });
  // The properties are copied one at a time, each under its own resume_next, so a value the font
  // refuses does not hold back the others. Each Variant is passed on as it was read, with no
  // conversion in between.
  resume_next([&] {
    put_font_property(preview_font_.get(), ole::DISPID_FONT_NAME,
                      get_font_property(link, ole::DISPID_FONT_NAME));
  });
  resume_next([&] {
    put_font_property(preview_font_.get(), ole::DISPID_FONT_BOLD,
                      get_font_property(link, ole::DISPID_FONT_BOLD));
  });
  resume_next([&] {
    put_font_property(preview_font_.get(), ole::DISPID_FONT_ITALIC,
                      get_font_property(link, ole::DISPID_FONT_ITALIC));
  });
  resume_next([&] {
    put_font_property(preview_font_.get(), ole::DISPID_FONT_SIZE,
                      get_font_property(link, ole::DISPID_FONT_SIZE));
  });
  // The effect handlers above already redrew the preview, but before name, style and size were
  // copied; this call shows the complete font.
  show_preview_font();
}

// The name is read once and then used three times: for the text box, for the preview's caption,
// which shows the font's name as its sample, and for the font itself.
void frmSetFont::FontNameList_Click() {
  std::u16string name;
  resume_next([&] { name = form_.control("FontNameList").selected_text(); });
  resume_next([&] { form_.control("tbFontName").caption = name; });
  resume_next([&] { form_.control("Preview").caption = name; });
  resume_next([&] {
    put_font_property(preview_font_.get(), ole::DISPID_FONT_NAME, ole::Variant::from_string(name));
  });
  show_preview_font();
}

// Finds the chosen entry in Styles by its lower-case key. Text that matches no row, such as an
// empty selection, changes neither the text box nor the font.
void frmSetFont::FontStyleList_Click() {
  std::u16string entry;
  resume_next([&] { entry = lower_case(form_.control("FontStyleList").selected_text()); });
  for (const StyleEntry& style : Styles) {
    if (entry != style.lower_case) continue;
    resume_next([&] { form_.control("tbFontStyle").caption = style.text; });
    // Both flags are written for each style, also the false ones, so going from "Bold Italic" to
    // "Bold" clears italic.
    resume_next([&] {
      put_font_property(preview_font_.get(), ole::DISPID_FONT_BOLD,
                        ole::Variant::from_bool(style.bold));
    });
    resume_next([&] {
      put_font_property(preview_font_.get(), ole::DISPID_FONT_ITALIC,
                        ole::Variant::from_bool(style.italic));
    });
  }
  show_preview_font();
}

// Turns the entry into a number and back: "12" becomes 12.0, shows as "12" and reaches the font as
// the currency value 120000.
void frmSetFont::FontSizeList_Click() {
  double size = 0;
  resume_next([&] { size = number_of(form_.control("FontSizeList").selected_text()); });
  resume_next([&] { form_.control("tbFontSize").caption = text_of(size); });
  resume_next([&] {
    // Rounded instead of cut, so a product that lands a hair below a whole number does not lose a
    // ten-thousandth.
    const ole::CY cy{static_cast<std::int64_t>(std::llround(size * 10000.0))};
    put_font_property(preview_font_.get(), ole::DISPID_FONT_SIZE, ole::Variant::from_cy(cy));
  });
  show_preview_font();
}

void frmSetFont::EffectUnderline_Click() {
  resume_next([&] {
    // Only 1 means checked; any other value switches the effect off. Form_Load sets the box to 1
    // or 0 to match.
    const bool on = form_.control("EffectUnderline").value == 1;
    put_font_property(preview_font_.get(), ole::DISPID_FONT_UNDER, ole::Variant::from_bool(on));
  });
  show_preview_font();
}

void frmSetFont::EffectStrikeThru_Click() {
  resume_next([&] {
    const bool on = form_.control("EffectStrikeThru").value == 1;
    put_font_property(preview_font_.get(), ole::DISPID_FONT_STRIKE, ole::Variant::from_bool(on));
  });
  show_preview_font();
}

void frmSetFont::cbAccept_Click() {
  // Hands over a reference, not a copy of the font. It has to happen while the window is still
  // open, since Show drops preview_font_ afterwards; ShowSetFont then gives the box whatever
  // LinkFont holds.
  modLink::LinkFont() = preview_font_;
  form_.unload();
}

// LinkFont still holds the font that ShowSetFont put there, so the box is given its own font back.
void frmSetFont::cbCancel_Click() {
  form_.unload();
}

}  // namespace scrivora
