// RecordingDeviceContext: a device context that draws nothing and records every call,
// for tests and headless printing. Text is measured with a fixed average advance of
// half an em per character.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace ui {

struct PageSetup {
  int width_twips = 12240;  // Letter, 8.5 x 11 inches at 1440 twips per inch
  int height_twips = 15840;
  int margin_twips = 1440;  // on every side
};

class RecordingDeviceContext final : public DeviceContext {
 public:
  enum class Call { StartDoc, StartPage, DrawText, EndPage, EndDoc };
  struct Record {
    Call call;
    std::u16string doc_name;  // StartDoc
    TextRun run;              // DrawText
  };

  explicit RecordingDeviceContext(PageSetup page = {}) : page_(page) {}

  int page_width_twips() const override;
  int page_height_twips() const override;
  int measure_twips(const TextRun& run) const override;
  void start_doc(std::u16string_view name) override;
  void start_page() override;
  void draw_text(const TextRun& run) override;
  void end_page() override;
  void end_doc() override;

  const std::vector<Record>& records() const { return records_; }
  // The text drawn on each page, runs joined in drawing order.
  std::vector<std::u16string> page_texts() const;

 private:
  PageSetup page_;
  std::vector<Record> records_;
};

}  // namespace ui
