// frmSetFont: the font dialog. The user picks a screen font, a style, a size and the two
// effects, watching a preview; Accept points modLink::LinkFont() at the preview's font
// object, Cancel leaves it. One instance per thread, loaded afresh on every showing.
#pragma once

#include "platform/ole/abi.h"
#include "platform/ole/com_ptr.h"
#include "platform/ui/forms.h"

namespace scrivora {

class frmSetFont {
 public:
  // The calling thread's instance, created on first use and kept.
  static frmSetFont& instance();

  // Loads the window and shows it modally with no owner; returns once it has closed.
  void Show();

  ui::Form& form() { return form_; }
  // The preview label's font object while the window is loaded.
  ole::IFontDisp* preview_font() const { return preview_font_.get(); }

  frmSetFont(const frmSetFont&) = delete;
  frmSetFont& operator=(const frmSetFont&) = delete;

 private:
  frmSetFont();

  void Form_Load();
  void FontNameList_Click();
  void FontStyleList_Click();
  void FontSizeList_Click();
  void EffectUnderline_Click();
  void EffectStrikeThru_Click();
  void cbAccept_Click();
  void cbCancel_Click();

  // Shows the preview font's current attributes on the Preview label.
  void show_preview_font();

  ui::Form form_;
  ole::ComPtr<ole::IFontDisp> preview_font_;
};

}  // namespace scrivora
