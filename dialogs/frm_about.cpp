// frmAbout: the window design and its four handlers (OK, the link's click, the hover
// colour over the link and over the bare form).
#include "dialogs/frm_about.h"

#include <memory>

#include "control/resume_next.h"
#include "dialogs/about_pictures.h"
#include "dialogs/home_page.h"
#include "platform/ole/per_thread.h"

namespace scrivora {
namespace {

using ui::ControlKind;

// An OLE_COLOR holds its bytes as blue, green, red from high to low, so 0x800000 is blue at half
// strength; read as web-style RGB it would be a dark red.
inline constexpr ole::OLE_COLOR LinkColour = 0x800000;   // dark blue
inline constexpr ole::OLE_COLOR HoverColour = 0xFF0000;  // pure blue

inline constexpr char16_t RightsLine[] = u"Copyright \u00A9 2026 the Scrivora authors";

// Ten lines, CR LF between them as a multi-line text box holds them.
inline constexpr char16_t Notice[] =
    u"Scrivora is the property of its authors and is\r\n"
    u"protected by copyright law.\r\n"
    u"You may use this control in your own programs\r\n"
    u"and hand it on with them, unchanged.\r\n"
    u"You may not sell the control on its own or\r\n"
    u"present it as your own work.\r\n"
    u"The control is provided as it is, without\r\n"
    u"warranty of any kind, express or implied.\r\n"
    u"The authors are not liable for any damage\r\n"
    u"or loss that comes from its use.";

// Used twice with different results: the form takes the plain font, and the link label asks for
// underline = true.
ui::FontSpec window_font(bool underline = false) {
  ui::FontSpec font;
  font.name = u"Tahoma";
  font.size_points = 8.25;
  font.charset = 204;
  font.underline = underline;
  return font;
}

// One row of the window design. Positions and sizes use the same units as the form's client size:
// Command1 ends at 3360 + 1215 = 4575, which leaves a margin of 120 inside the width of 4695.
struct ControlRow {
  const char* name;
  ControlKind kind;
  int left, top, width, height;
  const char16_t* caption;
  int tab_index;  // -1: no place in the tab order
};

// The rows do not follow the tab order, so tab_index is given in each one. The constructor finds
// special cases by name, so a renamed row loses its picture, colours or handler unless the test
// there changes too.
inline constexpr ControlRow Design[] = {
    {"Image1", ControlKind::Picture, 120, 120, 480, 480, u"", -1},
    {"Label1", ControlKind::Label, 720, 120, 3735, 255, u"Scrivora", 0},
    {"Label3", ControlKind::Label, 720, 360, 3735, 255, u"ActiveX Control Version: 1.00.0007", 2},
    {"Label2", ControlKind::Label, 720, 720, 3735, 255, RightsLine, 1},
    {"Label5", ControlKind::Label, 720, 1200, 3735, 255, u"For more information visit", 4},
    {"Label4", ControlKind::Label, 720, 1440, 3735, 255, u"Developer Home Page", 3},
    {"Text1", ControlKind::TextBox, 720, 1920, 3855, 1095, Notice, 6},
    {"Command1", ControlKind::CommandButton, 3360, 3120, 1215, 345, u"OK", 5},
};

}  // namespace

frmAbout& frmAbout::instance() {
  // The lambda may call the private constructor because it is written inside a member function.
  return ole::per_thread<frmAbout>([] { return new frmAbout(); });
}

frmAbout::frmAbout() {
  form_.caption = u"Scrivora";
  form_.border_style = ui::BorderStyle::FixedSingle;
  form_.control_box = false;
  form_.min_button = false;
  form_.max_button = false;
  form_.start_position = ui::StartPosition::CenterScreen;
  form_.client_width = 4695;
  form_.client_height = 3585;
  form_.font = window_font();
  form_.icon = about_window_icon();
  // The handlers stored in the form capture this, so the object must stay where it is; the deleted
  // copy operations in the class see to that.
  form_.on_mouse_move = [this] { Form_MouseMove(); };

  for (const ControlRow& row : Design) {
    ui::Control c;
    c.name = row.name;
    c.kind = row.kind;
    c.left = row.left;
    c.top = row.top;
    c.width = row.width;
    c.height = row.height;
    c.caption = row.caption;
    c.tab_index = row.tab_index;
    if (c.name == "Image1") c.picture = about_picture();
    if (c.name == "Label4") {
      c.fore_color = LinkColour;
      c.font = window_font(true);
      c.mouse_pointer = ui::MousePointer::Custom;
      c.mouse_icon = hand_cursor();
      c.on_click = [this] { Label4_Click(); };
      c.on_mouse_move = [this] { Label4_MouseMove(); };
    }
    if (c.name == "Text1") {
      c.multi_line = true;
      c.scroll_bars = ui::ScrollBars::Vertical;
      c.locked = true;
      c.back_color = ui::ButtonFace;
      c.fore_color = ui::WindowText;
    }
    if (c.name == "Command1") c.on_click = [this] { Command1_Click(); };
    form_.design(std::move(c));
  }
}

// Blocks until Command1_Click unloads the form, which ends the modal run.
void frmAbout::Show() {
  form_.show_modal();
}

void frmAbout::Command1_Click() {
  form_.unload();
}

void frmAbout::Label4_Click() {
  // Whether anything opened is not reported; the box stays open.
  resume_next([] { open_home_page(); });
}

// The hover effect needs two handlers: this one colours the link while the pointer is over it, and
// Form_MouseMove puts LinkColour back once the pointer moves over the bare form.
void frmAbout::Label4_MouseMove() {
  resume_next([&] { form_.control("Label4").fore_color = HoverColour; });
}

void frmAbout::Form_MouseMove() {
  resume_next([&] { form_.control("Label4").fore_color = LinkColour; });
}

}  // namespace scrivora
