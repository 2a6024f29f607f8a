// The common dialog as a real file dialog: the control's ShowSaveFile shows a Qt file
// dialog with the caller's filter and the title, and saves to the path chosen in it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/scrivpad/automation.h"
#include "apps/scrivpad/control_host.h"
#include "platform/qt/qt_backend.h"
#include "tests/qt/qt_app.h"

namespace {

TEST(QtFileDialog, ShowSaveFileSavesWhereTheUserChose) {
  qttest::app();
  qtui::QtBackend backend;
  backend.install();
  scrivpad::ControlHost host;
  scrivpad::Automation control(
      host.form().place(u"Scrivora1", scrivpad::ScrivoraProgId).dispatch());
  control.put(u"Text", ole::Variant::from_string(u"saved text"));
  QTemporaryDir dir;
  const QString target = dir.filePath("out.txt");
  QStringList filters;
  QString title;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    title = dialog->windowTitle();
    dialog->selectFile(target);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  control.call(u"ShowSaveFile", {ole::Variant::from_string(u"Text (*.txt)|*.txt|All|*.*"),
                                 ole::Variant::from_i4(1), ole::Variant::from_bool(true)});
  EXPECT_EQ(filters,
            (QStringList{QStringLiteral("Text (*.txt) (*.txt)"), QStringLiteral("All (*.*)")}));
  EXPECT_FALSE(title.isEmpty());
  std::ifstream in(target.toStdString(), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "saved text");
}

}  // namespace
