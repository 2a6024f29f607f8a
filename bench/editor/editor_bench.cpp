// Our editor under the timing of editor_timing.h: the Scrivora control on a Qt window
// (ScrivoraWidget, the box's view over the control's box), set up as scrivpad sets it up:
// the keywords added through AddArrangableWord (bold, in scrivpad's keyword colour) with
// ArrangeWords on and the three arrangement switches on (unless --switches off), the
// document opened with LoadFile, and after every key the status bar's GetCursorLine and
// GetCursorColumn.
//
//   QT_QPA_PLATFORM=offscreen editor_bench FILE.rtf [--words FILE] [--samples N] [--switches off]
//
// The control comes from the kelvane.ocx built with the benchmark, registered into a
// registry of the run's own unless SCRIVORA_REGISTRY names one.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "apps/scrivpad/registration.h"
#include "apps/scrivpad/type_info_names.h"
#include "bench/editor/editor_timing.h"
#include "platform/ole/automation.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/qt/scrivora_widget.h"

namespace {

constexpr ole::LONG KeywordColour = 0x7F0000;  // #00007F, as the shipped word lists
constexpr ole::LONG FileRtf = 0;

std::u16string to_u16(const QString& s) {
  return {reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())};
}

class Ours final : public editorbench::Editor {
 public:
  void create(const editorbench::Options& options) override {
    widget_ = std::make_unique<scrivora::ScrivoraWidget>();
    control_ = widget_->control();
    if (options.words.empty()) return;
    for (const QString& word : options.words)
      control_.call(u"AddArrangableWord",
                    {ole::Variant::from_string(to_u16(word)), ole::Variant::from_bool(true),
                     ole::Variant::from_i4(KeywordColour), ole::Variant::from_bool(false),
                     ole::Variant::from_bool(false), ole::Variant::from_bool(false)});
    if (auto switches = scrivpad::interface_by_name(widget_->object().get(), u"_ScrivoraArrange")) {
      const ole::Automation arrange(std::move(switches));
      for (const char16_t* name : {u"ArrangeWholeWords", u"ArrangeWordOnly", u"ArrangeKeepCase"})
        arrange.put(name, ole::Variant::from_bool(options.arrange_switches));
    }
    control_.put(u"ArrangeWords", ole::Variant::from_bool(true));
  }
  void open(const QString& path) override {
    control_.call(u"LoadFile",
                  {ole::Variant::from_string(to_u16(path)), ole::Variant::from_i4(FileRtf)});
  }
  QWidget* widget() override { return widget_.get(); }
  QWidget* keys() override { return widget_->focusProxy(); }
  QWidget* viewport() override {
    auto* area = qobject_cast<QAbstractScrollArea*>(widget_->focusProxy());
    return area ? area->viewport() : widget_->focusProxy();
  }
  long long characters() override { return control_.get(u"Text").to_string().size(); }
  void put_caret(double fraction) override {
    control_.put(u"SelStart",
                 ole::Variant::from_i4(ole::LONG(double(characters()) * fraction)));
  }
  long long caret() override { return control_.get(u"SelStart").to_i4(); }
  void read_status() override {
    volatile ole::LONG line = control_.call(u"GetCursorLine").to_i4();
    volatile ole::LONG column = control_.call(u"GetCursorColumn").to_i4();
    (void)line;
    (void)column;
  }

 private:
  std::unique_ptr<scrivora::ScrivoraWidget> widget_;
  ole::Automation control_;
};

}  // namespace

int main(int argc, char** argv) {
  editorbench::Application app(argc, argv);
  QTemporaryDir registry_dir;
  if (qEnvironmentVariableIsEmpty("SCRIVORA_REGISTRY")) {
    qputenv("SCRIVORA_REGISTRY", registry_dir.filePath(QStringLiteral("registry.txt")).toLocal8Bit());
    qputenv("SCRIVORA_SYSTEM_REGISTRY",
            registry_dir.filePath(QStringLiteral("no-system-registry.txt")).toLocal8Bit());
  }
  try {
    scrivpad::ensure_registered(KELVANE_OCX);
    Ours ours;
    return editorbench::run("ours", ours, argc, argv);
  } catch (const ole::ComError& e) {
    std::fprintf(stderr, "editor_bench: %s\n", ole::to_utf8(e.description()).c_str());
    return 1;
  }
}
