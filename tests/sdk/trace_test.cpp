// SCRIVORA_TRACE: the channels it names, and what each tells a host developer about a call
// that did nothing: the swallowed step, the registry read, the class loaded, the scripted
// answer of a dialog.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ole/automation.h"
#include "platform/ole/trace.h"

namespace {

using ole::TraceChannel;
using ole::Variant;

TEST(Trace, ChannelsFromTheSetting) {
  struct Row {
    const char* spec;
    bool resume, registry, loader, ui;
  } rows[] = {
      {"", false, false, false, false},
      {"resume", true, false, false, false},
      {"registry,loader", false, true, true, false},
      {"ui:resume", true, false, false, true},
      {"all", true, true, true, true},
      {"nonsense", false, false, false, false},
  };
  for (const Row& r : rows) {
    ole::set_trace_channels(r.spec);
    EXPECT_EQ(ole::trace_on(TraceChannel::Resume), r.resume) << r.spec;
    EXPECT_EQ(ole::trace_on(TraceChannel::Registry), r.registry) << r.spec;
    EXPECT_EQ(ole::trace_on(TraceChannel::Loader), r.loader) << r.spec;
    EXPECT_EQ(ole::trace_on(TraceChannel::Ui), r.ui) << r.spec;
  }
  ole::set_trace_channels("");
}

// Without the trace a LoadFile of a missing file, a dialog answered by a script and the
// loading of the control say nothing at all.
TEST(Trace, QuietWorkIsToldOnStandardError) {
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / ("trace-ui-" + std::to_string(getpid()) + ".json");
  std::ofstream(script) << R"({"file_dialogs": [{"cancel": true}]})";
  ::setenv("SCRIVORA_UI_SCRIPT", script.c_str(), 1);

  ole::set_trace_channels("all");
  testing::internal::CaptureStderr();
  {
    const ole::Automation box = ole::Automation::create(u"kelvane.Scrivora");
    box.call(u"LoadFile", {Variant::from_string(u"/nonexistent/notes.rtf"), Variant::from_i4(0)});
    box.call(u"ShowOpenFile", {Variant::from_string(u"All|*.*"), Variant::from_i4(0)});
    ole::set_trace_channels("");
    box.call(u"LoadFile", {Variant::from_string(u"/nonexistent/quiet.rtf"), Variant::from_i4(0)});
  }
  const std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("SCRIVORA_UI_SCRIPT");
  std::filesystem::remove(script);

  for (const char* expected : {"scrivora[registry]: read ", "scrivora[loader]: ProgID kelvane.Scrivora",
                               "scrivora[loader]: class object of {90F8BD2B",
                               "scrivora[resume]: step skipped in", "LoadFile",
                               "scrivora[ui]: ", "scripted answer cancel"})
    EXPECT_NE(err.find(expected), std::string::npos) << expected << "\n" << err;
  EXPECT_EQ(err.find("quiet.rtf"), std::string::npos) << "a channel switched off still wrote";
}

}  // namespace
