// A host's view of the documents: the library found through the registry, placed on a
// form, driven only by name through IDispatch, with the file dialog answered by a script
// file named in SCRIVORA_UI_SCRIPT. Open a file, edit it, save it quietly, read the disk.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "platform/container/form.h"
#include "platform/ole/automation.h"
#include "platform/ole/class_loader.h"
#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"
#include "tests/support/file_bytes.h"

namespace fs = std::filesystem;
using ole::Variant;

namespace {

using scrivora::testing::read_file;

void register_library() {
  void* handle = ::dlopen(KELVANE_OCX, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  using RegisterFn = ole::HRESULT (*)();
  auto do_register = reinterpret_cast<RegisterFn>(::dlsym(handle, "DllRegisterServer"));
  ASSERT_NE(do_register, nullptr);
  EXPECT_EQ(do_register(), ole::S_OK);
  ::dlclose(handle);
}

TEST(DocumentsThroughDispatch, OpenEditAndSaveQuietly) {
  char pattern[] = "/tmp/documents-blackbox-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path notes = dir / "notes.txt";
  std::ofstream(notes, std::ios::binary) << "first draft";
  const fs::path script = dir / "script.json";
  std::ofstream(script) << nlohmann::json{{"file_dialogs", {{{"pick", notes.string()}}}}}.dump();
  ::setenv("SCRIVORA_UI_SCRIPT", script.c_str(), 1);

  register_library();
  {
    container::Form form(u"DocumentsForm");
    const ole::Automation control(form.place(u"Scrivora1", u"kelvane.Scrivora").dispatch());
    ASSERT_TRUE(control);
    const Variant filter = Variant::from_string(u"Text (*.txt)|*.txt");
    control.call(u"ShowOpenFile", {filter, Variant::from_i4(1)});
    EXPECT_EQ(control.get(u"Text").to_string(), u"first draft");
    control.put(u"Text", Variant::from_string(u"second draft"));
    control.call(u"ShowSaveFile", {filter, Variant::from_i4(1), Variant::from_bool(true)});
  }
  EXPECT_EQ(read_file(notes), "second draft");
  ::unsetenv("SCRIVORA_UI_SCRIPT");
  fs::remove_all(dir);
}

}  // namespace
