// The window system behind modal forms: the headless backend (forms_headless.h) by
// default, the Qt backend when a toolkit is running. A backend shows a loaded form
// modally and returns once the form has been unloaded (by one of its own handlers, or by
// closing it, which unloads it without running any handler).
#pragma once

namespace ui {

class Form;

class FormBackend {
 public:
  virtual ~FormBackend() = default;
  virtual void run_modal(Form& form) = 0;
};

// The backend in use; the headless one unless another was installed.
FormBackend& form_backend();
// Installs a backend (null restores the headless one). The caller keeps ownership.
void set_form_backend(FormBackend* backend);

}  // namespace ui
