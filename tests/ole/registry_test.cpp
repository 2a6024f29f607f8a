// GUID text form and the file-backed registry: round trip, damaged files, concurrent writers.
#include "platform/ole/registry.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ole/bstr.h"
#include "platform/ole/class_loader.h"
#include "platform/ole/com_error.h"
#include "platform/ole/guid.h"

namespace ole {
namespace {

namespace fs = std::filesystem;

// Exercises the GUID text form first, then the registry as a file. Most registry tests follow one
// path: update loads the file, lets a callback change the keys in memory and saves, and a separate
// load or a raw byte read shows what reached the disk. The failure tests check the error and also
// that the old bytes are still there. The last two tests steer the choice of files through
// environment variables, which are shared by the whole process.
TEST(Guid, PrintsAndParsesTheBracedForm) {
  const GUID g{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(guid_to_string(g), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
  EXPECT_EQ(parse_guid(std::string_view("{0123abcd-4567-89ef-0123-456789abcdef}")), g);
  EXPECT_EQ(parse_guid(guid_to_u16string(IID_IDispatch)), IID_IDispatch);
  // One defect per entry: no braces, a digit short, a plus sign for a dash, a G among the hex
  // digits, then nothing at all and empty braces.
  for (const char* bad :
       {"0123ABCD-4567-89EF-0123-456789ABCDEF", "{0123ABCD-4567-89EF-0123-456789ABCDE}",
        "{0123ABCD-4567-89EF-0123+456789ABCDEF}", "{0123ABCG-4567-89EF-0123-456789ABCDEF}", "",
        "{}"}) {
    EXPECT_FALSE(parse_guid(std::string_view(bad))) << bad;
  }
  // The text is 38 characters, 36 plus two braces, and the terminator makes 39. A buffer of 38 is
  // therefore refused with 0, and the successful call counts the terminator in its result.
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
  ASSERT_EQ(StringFromGUID2(g, buf, 39), 39);
  CLSID back;
  ASSERT_EQ(CLSIDFromString(buf, &back), S_OK);
  EXPECT_EQ(back, g);
  EXPECT_EQ(CLSIDFromString(u"kelvane.Scrivora", &back), CO_E_CLASSSTRING);
}

class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("scrivora-registry-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(folder_);
    // The folder "sub" is not created here, so the first update of a test that does not make it
    // has to create the parents itself.
    path_ = folder_ / "sub" / "registry.txt";
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string read(const fs::path& p) {
    // Binary mode, so that comparisons see the exact bytes of the file.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path folder_;
  fs::path path_;
};

TEST_F(RegistryFile, RoundTripKeepsKeysValuesAndAwkwardText) {
  const std::string clsid = "CLSID\\{0123ABCD-4567-89EF-0123-456789ABCDEF}";
  Registry::update(path_, [&](Registry& r) {
    r.set(clsid, "", "kelvane.Scrivora control");
    r.set(clsid + "\\InprocServer32", "", "/opt/lib/kelvane.ocx");
    r.set(clsid + "\\InprocServer32", "ThreadingModel", "Apartment");
    // A key without values must survive the save, although it has no value line to carry it.
    r.create_key(clsid + "\\Control");
    r.set("kelvane.Scrivora\\CLSID", "", "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    // Name and value are full of characters the file format uses itself: the equals sign,
    // brackets, percent, a line break and blanks at both ends. They come back unchanged only if
    // saving escapes them.
    r.set("Odd", "a=b", " 100% [x] \n line two\t ");
    // The file writes the default value as @, so a value really named "@" has to be stored
    // differently or it would collide with the default set next.
    r.set("Odd", "@", "not the default");
    // The literal is split because the e would otherwise be read as another hex digit of the
    // escape before it.
    r.set("Odd", "",
          "Gr\xC3\xBC\xC3\x9F"
          "e");
    r.set("TypeLib\\{1}\\3.0\\0\\linux64", "", "/opt/lib/kelvane.ocx");
  });
  Registry r = Registry::load(path_);
  EXPECT_EQ(r.get(clsid + "\\InprocServer32"), "/opt/lib/kelvane.ocx");
  EXPECT_EQ(
      r.get("clsid\\{0123abcd-4567-89ef-0123-456789abcdef}\\inprocserver32", "threadingmodel"),
      "Apartment")
      << "keys and names ignore case";
  EXPECT_TRUE(r.has_key(clsid + "\\Control"));
  EXPECT_TRUE(r.has_key("TypeLib\\{1}\\3.0")) << "parents exist";
  EXPECT_EQ(r.get("Odd", "a=b"), " 100% [x] \n line two\t ");
  EXPECT_EQ(r.get("Odd", "@"), "not the default");
  EXPECT_EQ(r.get("Odd"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(r.get("Odd", "missing"), std::nullopt);
  // Direct children only, and sorted: Control comes first although InprocServer32 was created
  // before it.
  EXPECT_EQ(r.subkeys(clsid), (std::vector<std::string>{"Control", "InprocServer32"}));
  EXPECT_EQ(Registry::parse(r.serialize()).serialize(), r.serialize());

  // Deletes the class with its subkeys; the parent CLSID and the separate ProgID key must stay.
  Registry::update(path_, [&](Registry& reg) { EXPECT_TRUE(reg.delete_tree(clsid)); });
  Registry after = Registry::load(path_);
  EXPECT_FALSE(after.has_key(clsid));
  EXPECT_FALSE(after.has_key(clsid + "\\InprocServer32"));
  EXPECT_TRUE(after.has_key("CLSID"));
  EXPECT_EQ(after.get("kelvane.Scrivora\\CLSID"), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp")) << "no temporary file is left";
}

TEST_F(RegistryFile, SavingFollowsALinkAndKeepsPermissions) {
  fs::create_directories(folder_);
  const fs::path real = folder_ / "real.txt";
  Registry::update(real, [](Registry& r) { r.set("A", "", "1"); });
  // Narrowed to owner access so that a save which builds a new file with default permissions would
  // be noticed.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = folder_ / "link.txt";
  fs::create_symlink(real, link);
  // Writing through the link must change the target. Replacing the link's own name would leave a
  // regular file there and real.txt without B.
  Registry::update(link, [](Registry& r) { r.set("B", "", "2"); });
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Registry::load(real).get("B"), "2");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RegistryFile, DamagedFileIsReportedAndNeverOverwritten) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[Good]\n@=1\nno equals sign here\n", ":3:"},
      {"name=value before any key\n", ":1:"},
      {"# fine\n[Key]\nv=%4\n", ":3:"},
      {"[Unclosed\n", ":1:"},
      {"[A\\\\B]\n", ":1:"},
  };
  for (const auto& [text, line] : cases) {
    SCOPED_TRACE(text);
    fs::create_directories(path_.parent_path());
    { std::ofstream(path_, std::ios::binary) << text; }
    try {
      Registry::load(path_);
      ADD_FAILURE() << "loaded a damaged file";
    } catch (const ComError& e) {
      EXPECT_EQ(e.code(), REGDB_E_READREGDB);
      std::string message = to_utf8(e.description());
      EXPECT_NE(message.find(path_.string() + line), std::string::npos) << message;
    }
    // Update has to load before it saves, so the damage stops it before a byte is written.
    EXPECT_THROW(Registry::update(path_, [](Registry& r) { r.set("New", "", "x"); }), ComError);
    EXPECT_EQ(read(path_), text);
  }
}

// A registry file name with a NUL in it used to be cut there: another file was read or
// replaced. Now nothing is read, written or created.
TEST_F(RegistryFile, NameWithANulReachesNoFile) {
  fs::create_directories(path_.parent_path());
  { std::ofstream(path_, std::ios::binary) << "[Kept]\n@=1\n"; }
  // The explicit length keeps the NUL and the text after it. Up to the NUL the name equals path_,
  // the file that must not be touched.
  const fs::path cut = path_.string() + std::string("\0.other", 7);
  // Loading reports a read error and the two saving calls a write error, even though update would
  // also need to read. The save_to row loads from the good path, so the error can come only from
  // the save.
  const struct {
    const char* name;
    std::function<void()> call;
    HRESULT error;
  } rows[] = {
      {"load", [&] { Registry::load(cut); }, REGDB_E_READREGDB},
      {"update", [&] { Registry::update(cut, [](Registry& r) { r.set("New", "", "x"); }); },
       REGDB_E_WRITEREGDB},
      {"save_to", [&] { Registry::load(path_).save_to(cut); }, REGDB_E_WRITEREGDB},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.call();
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.code(), row.error);
      // The message shows the NUL as a backslash and a 0, so the name is not cut short in the text
      // either.
      EXPECT_NE(to_utf8(e.description()).find("registry.txt\\0.other: bad file name"),
                std::string::npos)
          << to_utf8(e.description());
    }
  }
  EXPECT_EQ(read(path_), "[Kept]\n@=1\n");
  // A single entry means that no lock file or temporary file was created beside the registry.
  EXPECT_EQ(std::distance(fs::directory_iterator(path_.parent_path()), fs::directory_iterator()),
            1);
}

// Saving the registry past the process's file-size limit used to kill the process with
// SIGXFSZ. In a child with a small limit the save fails, the old file stays and no
// temporary file is left; the child reports through its exit status.
TEST_F(RegistryFile, FileSizeLimitFailsTheSaveWithoutKillingTheProcess) {
  fs::create_directories(path_.parent_path());
  { std::ofstream(path_, std::ios::binary) << "[Kept]\n@=1\n"; }
  // The limit applies to a whole process, so it is set in a child and the test runner keeps its
  // own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{4096, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Exit status 1 means the save raised no error, 2 that it raised a different one, and 0 that
    // it failed as expected. The value of 100,000 characters is far above the 4096 bytes allowed.
    int code = 1;
    try {
      Registry::update(path_, [](Registry& r) { r.set("Big", "", std::string(100'000, 'x')); });
    } catch (const ComError& e) {
      code = e.code() == REGDB_E_WRITEREGDB ? 0 : 2;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has meaning only after a normal exit, so this check must come before it is
  // read.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(path_), "[Kept]\n@=1\n");
  // The lock file may stay behind; anything else beside the registry would be a leftover of the
  // failed save.
  for (const auto& entry : fs::directory_iterator(path_.parent_path()))
    EXPECT_TRUE(entry.path() == path_ || entry.path().extension() == ".lock") << entry.path();
}

TEST_F(RegistryFile, ConcurrentWritersLoseNothing) {
  constexpr int Writers = 6;
  constexpr int EachWrites = 15;
  std::vector<std::thread> threads;
  for (int w = 0; w < Writers; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < EachWrites; ++i)
        Registry::update(path_, [&](Registry& r) {
          r.set("Writer" + std::to_string(w), "v" + std::to_string(i), std::to_string(i));
        });
    });
  }
  for (auto& t : threads) t.join();
  Registry r = Registry::load(path_);
  for (int w = 0; w < Writers; ++w)
    EXPECT_EQ(r.values("Writer" + std::to_string(w)).size(), std::size_t(EachWrites));
}

TEST(RegistryPath, SettingAndDefaults) {
  const char* saved = std::getenv("SCRIVORA_REGISTRY");
  // Copied before the variables are changed, since the pointer from getenv may not survive setenv.
  std::string keep = saved ? saved : "";
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  std::string keep_config = saved_config ? saved_config : "";
  ::setenv("SCRIVORA_REGISTRY", "/tmp/elsewhere.txt", 1);
  EXPECT_EQ(Registry::default_path(), fs::path("/tmp/elsewhere.txt"));
  ::unsetenv("SCRIVORA_REGISTRY");
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  // With no explicit setting, the path is built below the user's configuration directory.
  EXPECT_EQ(Registry::default_path(), fs::path("/tmp/cfg/scrivora/registry.txt"));
  // The variable is unset at this point, so nothing needs doing if it was not set before.
  if (saved) ::setenv("SCRIVORA_REGISTRY", keep.c_str(), 1);
  if (saved_config)
    ::setenv("XDG_CONFIG_HOME", keep_config.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

// Lookups read the user's file over the system's: the user's values of a key win, a key
// only the system file has is still found, and a bare parent key in the user's file does
// not hide the system's values.
TEST(RegistryMerge, UserKeysOverTheSystemFile) {
  const fs::path dir = fs::temp_directory_path() / ("registry-merge-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path user = dir / "user.txt", system = dir / "system.txt";
  Registry sys;
  sys.set("CLSID\\{A}\\InprocServer32", "", "/usr/lib/system.so");
  sys.set("CLSID\\{A}\\InprocServer32", "ThreadingModel", "Apartment");
  sys.set("CLSID\\{B}", "", "only in the system");
  sys.set("Only.System\\CLSID", "", "{00000000-1111-2222-3333-444444444444}");
  sys.save_to(system);
  Registry mine;
  mine.set("CLSID\\{A}\\InprocServer32", "", "/home/me/mine.so");
  // Creates the key without a value, so that the lookup of {B} has to fall through to the system's
  // text.
  mine.create_key("CLSID\\{B}");
  mine.save_to(user);
  const std::string keep_user = std::getenv("SCRIVORA_REGISTRY") ? std::getenv("SCRIVORA_REGISTRY") : "";
  ::setenv("SCRIVORA_REGISTRY", user.c_str(), 1);
  ::setenv("SCRIVORA_SYSTEM_REGISTRY", system.c_str(), 1);

  // Merging goes key by key, not value by value. The user's InprocServer32 has a value and
  // replaces the system's key entirely, so ThreadingModel is not found.
  const Registry merged = Registry::load_merged();
  struct Row {
    const char* key;
    const char* name;
    std::optional<std::string> value;
  } rows[] = {
      {"CLSID\\{A}\\InprocServer32", "", "/home/me/mine.so"},
      {"CLSID\\{A}\\InprocServer32", "ThreadingModel", std::nullopt},  // the user's key, whole
      {"clsid\\{b}", "", "only in the system"},
  };
  for (const Row& r : rows) EXPECT_EQ(merged.get(r.key, r.name), r.value) << r.key << " " << r.name;
  CLSID clsid{};
  // The ProgID exists only in the system file, so success shows that class lookups use the merged
  // view too.
  EXPECT_EQ(CLSIDFromProgID(u"Only.System", &clsid), S_OK);
  EXPECT_EQ(guid_to_string(clsid), "{00000000-1111-2222-3333-444444444444}");

  ::unsetenv("SCRIVORA_SYSTEM_REGISTRY");
  EXPECT_EQ(Registry::system_path(), fs::path("/etc/scrivora/registry.txt"));
  ::setenv("SCRIVORA_REGISTRY", keep_user.c_str(), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ole
