// Damaged registry and form files: each is refused with an error that names the file
// (and the line or control), nothing is overwritten, and the library's registration and
// the container's form load leave what they found.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/container/form.h"
#include "platform/container/form_file.h"
#include "platform/ole/bstr.h"
#include "platform/ole/class_loader.h"
#include "platform/ole/com_error.h"
#include "platform/ole/registry.h"
#include "tests/reliability/scratch_folder.h"
#include "tests/support/file_bytes.h"

namespace {

using scrivora::testing::read_file;

using namespace ole;
namespace fs = std::filesystem;
using reliability::ScratchFolder;

// Points the process's registry at path for the test's lifetime.
class RegistryAt {
 public:
  // Redirects by way of the environment, so code that runs in this process, a library opened with
  // dlopen included, sees the same path. Two of these may nest, since each puts back the value it
  // found.
  explicit RegistryAt(const fs::path& path) {
    // The value is copied before setenv runs, because the pointer from getenv may not survive a
    // change to the variable.
    if (const char* old = std::getenv("SCRIVORA_REGISTRY")) old_ = old;
    setenv("SCRIVORA_REGISTRY", path.c_str(), 1);
  }
  ~RegistryAt() {
    if (old_.empty())
      unsetenv("SCRIVORA_REGISTRY");
    else
      setenv("SCRIVORA_REGISTRY", old_.c_str(), 1);
  }

 private:
  // Empty stands for "not set before", and the destructor then removes the variable instead of
  // restoring it.
  std::string old_;
};

// Builds a registry text with one key of the given depth and a default value. The first level is
// already in the string, so the loop adds depth - 1 more: 3 gives [k\k\k].
std::string deep_key(std::size_t depth) {
  std::string key = "[k";
  for (std::size_t i = 1; i < depth; ++i) key += "\\k";
  return key + "]\n@=x\n";
}

// The last two rows sit one past what RegistryRefusesToWriteWhatItCouldNotReadBack pins down from
// the writing side: 32 levels pass there and 33 fail, and a name of 256 characters is refused.
const struct {
  const char* name;
  std::string text;
} damaged_registries[] = {
    {"value before any key", "@=orphan\n"},
    {"unterminated key", "[CLSID\\{x}\n@=a\n"},
    {"line without '='", "[Key]\njust words\n"},
    {"bad escape", "[Key]\n@=100%ZZ\n"},
    // Each parent of a key is a key of its own: 200,000 levels would need some 80 GB.
    {"key 200,000 levels deep", deep_key(200000)},
    {"key 33 levels deep", deep_key(33)},
    {"key name of 256 bytes", "[CLSID\\" + std::string(256, 'n') + "]\n"},
};

TEST(DamagedFiles, RegistryIsReportedWithItsPathAndKeptAsItIs) {
  for (const auto& row : damaged_registries) {
    SCOPED_TRACE(row.name);
    ScratchFolder dir;
    const fs::path path = dir.path() / "registry.txt";
    const std::string& text = row.text;
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the load. Binary mode keeps them exact for the later comparison.
    std::ofstream(path, std::ios::binary) << text;
    try {
      Registry::load(path);
      ADD_FAILURE() << "a damaged registry loaded";
    } catch (const ComError& e) {
      EXPECT_EQ(e.code(), REGDB_E_READREGDB);
      EXPECT_NE(to_utf8(e.description()).find(path.string()), std::string::npos)
          << to_utf8(e.description());
    }
    // The change itself is valid, so the exception has to come from the damaged file.
    EXPECT_THROW(Registry::update(path, [](Registry& r) { r.set("Key", "", "new"); }), ComError);
    EXPECT_EQ(read_file(path), text);

    // Through the class loader and the library's own registration.
    RegistryAt here(path);
    CLSID clsid{};
    // A negative HRESULT is a failure; which one is left open here.
    EXPECT_LT(CLSIDFromProgID(u"kelvane.Scrivora", &clsid), 0);
    void* lib = dlopen(KELVANE_OCX, RTLD_NOW | RTLD_LOCAL);
    // An ASSERT leaves the whole test, not just this row, but the destructors still restore the
    // variable.
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* entry : {"DllRegisterServer", "DllUnregisterServer"}) {
      auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(lib, entry));
      ASSERT_NE(fn, nullptr);
      EXPECT_LT(fn(), 0) << entry;
      // Compared after each entry point, so a changed file is pinned on the call that changed it.
      EXPECT_EQ(read_file(path), text) << entry;
    }
    dlclose(lib);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "the registry and its lock file, nothing else";
  }
}

TEST(DamagedFiles, RegistryRefusesToWriteWhatItCouldNotReadBack) {
  Registry r;
  r.set("CLSID\\{x}\\InprocServer32", "", "at the limit is fine");
  std::string deepest = "k";
  // One level to start with and 31 added make 32, the deepest key that is accepted.
  for (int i = 1; i < 32; ++i) deepest += "\\k";
  r.create_key(deepest);
  // What was accepted at the limit must also survive being written and parsed again.
  EXPECT_TRUE(Registry::parse(r.serialize()).has_key(deepest));
  EXPECT_THROW(r.create_key(deepest + "\\k"), ComError);
  EXPECT_THROW(r.set(std::string(256, 'n'), "", "v"), ComError);
}

// Some rows are broken as JSON, others are well-formed JSON with unacceptable content. The long
// number has 302 characters, and the nested brackets balance, so that row is not merely cut short.
const struct {
  const char* name;
  std::string text;
} damaged_forms[] = {
    {"not JSON", "form1"},
    {"truncated", R"({ "format": "scrivora-form", "version": 1, "name": "F", "contr)"},
    {"not a form", R"({ "format": "other", "version": 1, "name": "F", "controls": [] })"},
    {"future version",
     R"({ "format": "scrivora-form", "version": 9, "name": "F", "controls": [] })"},
    {"control not an object",
     R"({ "format": "scrivora-form", "version": 1, "name": "F", "controls": [ 7 ] })"},
    {"number out of range",
     R"({ "format": "scrivora-form", "version": 1, "name": "F", "controls": [ { "name": "S",
         "progid": "kelvane.Scrivora", "width": 1e99999, "height": 10, "properties": {} } ] })"},
    {"number too long", std::string(200, '2') + "0e" + std::string(100, '3')},
    {"unknown value type",
     R"({ "format": "scrivora-form", "version": 1, "name": "F", "controls": [ { "name": "S",
         "progid": "kelvane.Scrivora", "width": 10, "height": 10,
         "properties": { "Text": { "type": "Picture", "value": 1 } } } ] })"},
    {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
};

TEST(DamagedFiles, FormFileIsReportedWithItsPathAndKeptAsItIs) {
  for (const auto& row : damaged_forms) {
    SCOPED_TRACE(row.name);
    ScratchFolder dir;
    const fs::path path = dir.path() / "form.json";
    std::ofstream(path, std::ios::binary) << row.text;
    try {
      container::read_form_file(path);
      ADD_FAILURE() << "a damaged form file was read";
    } catch (const ComError& e) {
      EXPECT_EQ(e.code(), container::FormFileError);
      EXPECT_NE(to_utf8(e.description()).find(path.string()), std::string::npos)
          << to_utf8(e.description());
    }
    // The form that tried to load it keeps its controls and writes nothing.
    container::Form form(u"Form1", [](std::u16string_view) { return ComPtr<IUnknown>(); });
    // The form's factory returns a null pointer, so no real control is involved in this load.
    EXPECT_THROW(form.load(path), ComError);
    EXPECT_TRUE(form.controls().empty());
    EXPECT_EQ(read_file(path), row.text);
    // Only the form file itself may be there; unlike the registry, reading a form leaves no lock
    // file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
