// Forms, data first: a window description (caption, border, buttons, size in twips, font,
// icon) with its controls (label, text box, list, check box, frame, button, picture) and
// their handlers. A form's controls exist only while it is loaded: loading builds them
// from the design, unloading destroys them with their contents and keeps the form object.
// Showing is modal and goes to the current FormBackend (forms_backend.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/abi.h"

namespace ui {

using ole::OLE_COLOR;

inline constexpr OLE_COLOR ButtonFace = 0x8000000F;
inline constexpr OLE_COLOR ButtonText = 0x80000012;
inline constexpr OLE_COLOR WindowBackground = 0x80000005;
inline constexpr OLE_COLOR WindowText = 0x80000008;

struct FontSpec {
  std::u16string name = u"Tahoma";
  double size_points = 8.25;
  ole::SHORT charset = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// A small picture kept as data: one character per pixel. Icons use the hexadecimal digits
// 0-F as indexes into the 16-colour palette and '.' for transparent; cursors use 'X' (black), 'o'
// (white) and '.' (transparent). `hot_x`, `hot_y` is a cursor's hot spot.
struct Image {
  std::string id;
  int width = 0;
  int height = 0;
  int colours = 16;
  std::vector<std::string> rows;
  int hot_x = 0;
  int hot_y = 0;
};

enum class ControlKind { Label, TextBox, ListBox, CheckBox, Frame, CommandButton, Picture };
enum class BorderStyle { None, FixedSingle, Sizable, FixedDialog };
enum class StartPosition { Manual, CenterOwner, CenterScreen };
enum class Alignment { Left, Right, Center };
enum class ScrollBars { None, Horizontal, Vertical, Both };
enum class MousePointer { Default, Hand, Custom };

struct Control {
  std::string name;
  ControlKind kind = ControlKind::Label;
  // Twips; a control inside a frame is placed relative to the frame.
  int left = 0, top = 0, width = 0, height = 0;
  std::string container;         // the frame holding it, empty for the form itself
  std::u16string caption;        // caption, or the text of a text box
  std::optional<FontSpec> font;  // none: the form's font
  OLE_COLOR fore_color = ButtonText;
  OLE_COLOR back_color = ButtonFace;
  MousePointer mouse_pointer = MousePointer::Default;
  std::shared_ptr<const Image> mouse_icon;  // with MousePointer::Custom
  std::shared_ptr<const Image> picture;     // a Picture's image
  int tab_index = 0;
  bool locked = false;  // a text box that can be scrolled and selected but not edited
  bool multi_line = false;
  ScrollBars scroll_bars = ScrollBars::None;
  bool transparent = false;  // label drawn without its own background
  Alignment alignment = Alignment::Left;
  bool sorted = false;  // a list that keeps its entries in alphabetical order
  bool default_button = false;
  bool cancel_button = false;
  std::vector<std::u16string> items;
  int list_index = -1;  // selected entry, -1 for none
  int value = 0;        // check box: 0 off, 1 on
  int scroll_top = 0;   // first visible line of a text box

  std::function<void()> on_click;
  std::function<void()> on_mouse_move;

  // Labels, frames and pictures never take the focus.
  bool takes_focus() const;
  // Adds a list entry, at its alphabetical place in a sorted list.
  void add_item(std::u16string_view item);
  // The selected entry, or empty when none is selected.
  std::u16string selected_text() const;
};

class Form {
 public:
  // ---- Window design ----
  std::u16string caption;
  BorderStyle border_style = BorderStyle::Sizable;
  bool control_box = true;
  bool min_button = true;
  bool max_button = true;
  bool show_in_taskbar = true;
  StartPosition start_position = StartPosition::Manual;
  int client_width = 0;  // twips
  int client_height = 0;
  FontSpec font;
  std::shared_ptr<const Image> icon;

  std::function<void()> on_load;
  std::function<void()> on_mouse_move;  // over the form's own surface

  // Adds a control to the design; it exists while the form is loaded.
  void design(Control control);

  bool loaded() const { return loaded_; }
  // Builds the controls from the design (empty of anything the load adds), gives the focus
  // to the first control in tab order that takes it, then runs the load handler.
  void load();
  // Destroys the controls and their contents; the design and the object stay.
  void unload();
  // Loads the form when needed and shows it modally with no owner; returns once it has
  // been unloaded. Throws ole::ComError while the form is being shown already.
  void show_modal();
  bool showing() const { return showing_; }

  // The live controls, in design order (empty while not loaded).
  std::vector<Control>& controls() { return controls_; }
  const std::vector<Control>& controls() const { return controls_; }
  // A live control by name; throws ole::ComError when the form is not loaded or has none.
  Control& control(std::string_view name);
  Control* find(std::string_view name);
  const Control* find(std::string_view name) const;

  // The events, as the window system delivers them. Each runs a copy of the handler, so a
  // handler may unload the form that holds it. Unknown names do nothing.
  void click(std::string_view name);
  void mouse_move(std::string_view name);
  void mouse_move_over_form();

  // Focus, in tab order among the controls that take it.
  const std::string& focused() const { return focused_; }
  void set_focus(std::string_view name);
  void focus_next();
  // The controls that take the focus, by tab index.
  std::vector<const Control*> focus_order() const;

 private:
  std::vector<Control> design_;
  std::vector<Control> controls_;
  std::string focused_;
  bool loaded_ = false;
  bool showing_ = false;
};

}  // namespace ui
