// A real dialog built from a form description (ui::Form): one widget per control at its
// twips position (15 twips to the pixel), the form's fonts, colours, cursors, tab order
// and default/cancel flags. User actions update the form's live controls first and then
// run the control's handler; after each handler the widgets show the controls again, and
// the dialog ends as soon as a handler has unloaded the form.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/forms.h"

namespace qtui {

class FormDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int TwipsPerPixel = 15;

  // `form` must be loaded; it stays the caller's.
  explicit FormDialog(ui::Form& form, QWidget* parent = nullptr);

  // Shows the dialog modally; returns once the form has been unloaded or the window closed.
  void run();

  // The widget of a control by its name (also each widget's objectName), or null.
  QWidget* widget(std::string_view name) const;

  static int to_pixels(int twips) { return (twips + TwipsPerPixel / 2) / TwipsPerPixel; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  struct Entry {
    std::string name;
    ui::ControlKind kind;
    QWidget* widget;
    std::vector<std::u16string> items;  // what a list widget shows now
  };

  void build();
  QWidget* create(const ui::Control& control, QWidget* parent);
  void connect_signals(Entry& entry);
  void apply_window_design();
  void apply_tab_order();
  void refresh();
  void refresh_entry(Entry& entry, const ui::Control& control);
  // Runs `action` (which calls a form handler), then follows what it did to the form.
  template <class F>
  void handle(F&& action);
  void finish();
  const Entry* entry_of(const QObject* object) const;
  void press(const std::string& name);

  ui::Form& form_;
  std::vector<Entry> entries_;
  bool finished_ = false;
  bool in_refresh_ = false;
};

}  // namespace qtui
