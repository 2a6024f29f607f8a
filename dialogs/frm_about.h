// frmAbout: the about box. Product name, version, rights line, a notice, and a link label
// that opens the developer's home page; closed only through OK. One instance per thread,
// built again from its design on every showing.
#pragma once

#include "platform/ui/forms.h"

namespace scrivora {

class frmAbout {
 public:
  // The calling thread's instance, created on first use and kept.
  static frmAbout& instance();

  // Shows the box modally with no owner; returns once it has closed.
  void Show();

  ui::Form& form() { return form_; }

  frmAbout(const frmAbout&) = delete;
  frmAbout& operator=(const frmAbout&) = delete;

 private:
  frmAbout();

  void Command1_Click();
  void Label4_Click();
  void Label4_MouseMove();
  void Form_MouseMove();

  ui::Form form_;
};

}  // namespace scrivora
