// The editor's event log: each event the control raises, with its arguments by name,
// names taken from the control's type information (its default source interface).
#pragma once

#include <QPlainTextEdit>
#include <map>
#include <span>
#include <vector>

#include "platform/ole/abi.h"

namespace scrivpad {

class EventLog final : public QPlainTextEdit {
 public:
  explicit EventLog(QWidget* parent = nullptr);

  // Reads the event names of `control` (through IProvideClassInfo).
  void attach(ole::IUnknown* control);
  // Mouse moves and drag-overs come by the hundred; they are left out unless asked for.
  void set_show_moves(bool show) { show_moves_ = show; }
  void record(ole::DISPID id, std::span<const ole::VARIANT> args);

  // "KeyPress(KeyAscii=97)"
  QString describe(ole::DISPID id, std::span<const ole::VARIANT> args) const;

 private:
  std::map<ole::DISPID, std::vector<QString>> names_;  // event name, then parameter names
  bool show_moves_ = false;
  int count_ = 0;
};

}  // namespace scrivpad
