// FakeCommonDialog: a recording stand-in for the common dialog seam. Every member call is
// logged in `calls` ("CancelError=0", "DialogTitle=Save As...", "Filter=...", "Flags=4",
// "ShowOpen", "ShowSave", "FileName.get"); each showing takes the next queued answer
// (a path, or an empty string for a cancel; nothing queued cancels).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "documents/common_dialog.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"

namespace scrivora::testing {

class FakeCommonDialog final : public CommonDialog {
 public:
  std::deque<std::u16string> answers;
  std::vector<std::string> calls;
  bool fail_file_name = false;  // FileName reads throw

  int showings() const {
    int n = 0;
    for (const auto& c : calls) n += c == "ShowOpen" || c == "ShowSave";
    return n;
  }

  void set_CancelError(ole::VARIANT_BOOL v) override {
    calls.push_back("CancelError=" + std::to_string(v));
  }
  void set_DialogTitle(std::u16string_view title) override {
    calls.push_back("DialogTitle=" + ole::to_utf8(title));
  }
  void set_Filter(std::u16string_view filter) override {
    calls.push_back("Filter=" + ole::to_utf8(filter));
  }
  void set_Flags(ole::LONG flags) override { calls.push_back("Flags=" + std::to_string(flags)); }
  void ShowOpen() override { show("ShowOpen"); }
  void ShowSave() override { show("ShowSave"); }
  std::u16string FileName() override {
    calls.push_back("FileName.get");
    if (fail_file_name) throw ole::ComError(ole::E_FAIL);
    return file_name_;
  }

 private:
  void show(const char* name) {
    calls.push_back(name);
    file_name_.clear();
    if (!answers.empty()) {
      file_name_ = answers.front();
      answers.pop_front();
    }
  }
  std::u16string file_name_;
};

}  // namespace scrivora::testing
