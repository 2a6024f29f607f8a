// ScrivoraWidget: the Scrivora control on a Qt window, for hosts (libscrivora-qt.so,
// <scrivora/qt_widget.h>). It creates kelvane.Scrivora through the registry's class loader,
// hosts it in a container of its own (sized with the widget, in twips), draws and edits its
// document with the Qt view, relays its events as Qt signals and hands out its IDispatch.
// The first widget installs the Qt backend for the control's dialogs, unless the host
// installed a window-system backend of its own.
//
// Event handlers run inside the control's calls, on the UI thread; connect directly.
// A handler that changes a by-reference argument (a KeyAscii set to 0, a Cancel set to
// true) answers the control.
#pragma once

#include <QString>
#include <QVariantList>
#include <QWidget>
#include <memory>
#include <span>
#include <string_view>

#include "platform/ole/automation.h"
#include "platform/ole/com_ptr.h"

namespace scrivora {

class __attribute__((visibility("default"))) ScrivoraWidget : public QWidget {
  Q_OBJECT

 public:
  // Throws ole::ComError when the control cannot be created (not registered, say).
  explicit ScrivoraWidget(QWidget* parent = nullptr);
  ~ScrivoraWidget() override;

  // The control's automation interface, and the same for calls by name.
  ole::ComPtr<ole::IDispatch> dispatch() const;
  ole::Automation control() const;
  // The control object itself (for its connection points and persistence).
  ole::ComPtr<ole::IUnknown> object() const;

 signals:
  // Every event, by its name from the type information, with its arguments in
  // declaration order; by-reference arguments changed in `args` go back to the control.
  void controlEvent(const QString& name, QVariantList& args);
  void change();
  void selChange();
  void keyPress(int& keyAscii);
  void validate(bool& cancel);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Parts;
  void relay(std::u16string_view name, std::span<ole::VARIANT> args);
  std::unique_ptr<Parts> parts_;
};

}  // namespace scrivora
