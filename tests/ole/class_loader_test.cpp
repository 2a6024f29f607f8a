// The class loader end to end: a server known only through a registry file, created by
// ProgID, driven through IDispatch by name, then unloaded once nothing holds it.
#include "platform/ole/class_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ole/com_error.h"
#include "platform/ole/com_ptr.h"
#include "platform/ole/guid.h"
#include "platform/ole/registry.h"
#include "platform/ole/variant.h"

namespace ole {
namespace {

namespace fs = std::filesystem;

// Runs the loader against a private registry file that SetUp writes and names through
// SCRIVORA_REGISTRY. One test follows the whole life of a server: ProgID to CLSID, creation,
// calls, release, unload. The other walks through entries that are each broken in a different way
// and checks the code that comes back. Whether the library is mapped is asked of the dynamic
// linker as well as of the loader's own count. The tests rely on the server being unmapped at the
// start, so TearDown unloads idle libraries before it removes the file.
constexpr const char* ServerPath = SCRIVORA_TEST_SERVER_PATH;
constexpr const char* CalculatorClsid = "{5C1D6A0E-7B3F-4E21-9A55-0D6C2B8F4A11}";
constexpr const char* StrangerClsid = "{00000000-1111-2222-3333-444444444444}";
constexpr const char* MissingLibClsid = "{00000000-1111-2222-3333-555555555555}";
constexpr const char* NoEntryClsid = "{00000000-1111-2222-3333-666666666666}";
constexpr const char* CutPathClsid = "{00000000-1111-2222-3333-777777777777}";

CLSID clsid(const char* text) {
  // The parse result is dereferenced unchecked, so the text must be a well-formed braced GUID.
  return *parse_guid(std::string_view(text));
}

// Which shared object holds a symbol of this process (the runtime itself, here).
std::string library_of(const void* symbol) {
  Dl_info info{};
  ::dladdr(symbol, &info);
  return info.dli_fname ? info.dli_fname : "";
}

bool server_mapped() {
  // RTLD_NOLOAD gives a handle only if the library is already resident. A successful probe still
  // adds a reference, and without the dlclose the probe itself would keep the server mapped.
  void* h = ::dlopen(ServerPath, RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

class ClassLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("SCRIVORA_REGISTRY");
    // Copied because setenv may invalidate the pointer from getenv. The flag beside it tells an
    // unset variable from an empty one.
    saved_ = saved ? saved : "";
    had_saved_ = saved != nullptr;
    // The process id keeps test processes running at the same time out of each other's file.
    path_ = fs::temp_directory_path() / ("scrivora-loader-" + std::to_string(::getpid()) + ".txt");
    ::setenv("SCRIVORA_REGISTRY", path_.c_str(), 1);
    Registry::update(path_, [](Registry& r) {
      const std::string key = std::string("CLSID\\") + CalculatorClsid;
      r.set(key + "\\InprocServer32", "", ServerPath);
      r.set(key + "\\InprocServer32", "ThreadingModel", "Apartment");
      r.set(key + "\\ProgID", "", "ScrivoraTest.Calculator.1");
      r.set("ScrivoraTest.Calculator.1\\CLSID", "", CalculatorClsid);
      // The name without a version has no CLSID of its own. Lookup takes two hops: CurVer leads to
      // ScrivoraTest.Calculator.1, whose CLSID key holds the GUID.
      r.set("ScrivoraTest.Calculator\\CurVer", "", "ScrivoraTest.Calculator.1");
      // Points at the real server under a class it does not serve, so loading works and the
      // request for the class fails.
      r.set(std::string("CLSID\\") + StrangerClsid + "\\InprocServer32", "", ServerPath);
      r.set(std::string("CLSID\\") + MissingLibClsid + "\\InprocServer32", "",
            "/nonexistent/libnothing.so");
      // A module that exists and can be loaded but lacks the class entry point, which separates
      // this failure from a missing file.
      r.set(std::string("CLSID\\") + NoEntryClsid + "\\InprocServer32", "",
            library_of(reinterpret_cast<const void*>(&SysAllocString)));
      // The explicit length 7 keeps the leading NUL; without it the suffix would be an empty
      // string and the path would be the valid one.
      r.set(std::string("CLSID\\") + CutPathClsid + "\\InprocServer32", "",
            std::string(ServerPath) + std::string("\0.other", 7));
      r.set("Broken.ProgID\\CLSID", "", "not a guid");
    });
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    fs::remove(path_);
    fs::remove(path_.string() + ".lock");
    if (had_saved_)
      ::setenv("SCRIVORA_REGISTRY", saved_.c_str(), 1);
    else
      ::unsetenv("SCRIVORA_REGISTRY");
  }

  fs::path path_;
  std::string saved_;
  bool had_saved_ = false;
};

DISPID id_of(IDispatch* d, const char16_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // A failed expectation does not stop the test, so the caller may go on with DISPID_UNKNOWN.
  EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, names, 1, LCID_ENGLISH_US, &id), S_OK) << to_utf8(name);
  return id;
}

TEST_F(ClassLoader, CreatesByProgIdCallsByNameAndUnloads) {
  ASSERT_FALSE(server_mapped()) << "the test must not link the server";
  CLSID id;
  ASSERT_EQ(CLSIDFromProgID(u"ScrivoraTest.Calculator", &id), S_OK) << "through CurVer";
  EXPECT_EQ(id, clsid(CalculatorClsid));

  ComPtr<IDispatch> calc;
  ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, calc.put_void()),
            S_OK);
  EXPECT_TRUE(server_mapped());
  EXPECT_EQ(loaded_server_count(), 1u);

  // Add("40", 2): arguments in reverse order, text coerced by the server.
  Variant args[2] = {Variant::from_i4(2), Variant::from_string(u"40")};
  // The callee walks two VARIANTs from the address of the first, so the Variant wrapper must have
  // exactly the size of a VARIANT.
  DISPPARAMS params{args[0].get(), nullptr, 2, 0};
  Variant result;
  ASSERT_EQ(calc->Invoke(id_of(calc.get(), u"add"), GUID_NULL, LCID_ENGLISH_US, DISPATCH_METHOD,
                         &params, result.put(), nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.to_i4(), 42);

  Variant name = Variant::from_string(u"abacus");
  // In a property put the new value travels as a named argument, and its name is this reserved id;
  // hence one argument and one named argument below.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS put_params{name.get(), &put, 1, 1};
  DISPID name_id = id_of(calc.get(), u"NAME");
  ASSERT_EQ(calc->Invoke(name_id, GUID_NULL, LCID_ENGLISH_US, DISPATCH_PROPERTYPUT, &put_params,
                         nullptr, nullptr, nullptr),
            S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(calc->Invoke(name_id, GUID_NULL, LCID_ENGLISH_US, DISPATCH_PROPERTYGET, &none,
                         result.put(), nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.to_string(), u"abacus");

  LPOLESTR progid = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(id, &progid), S_OK);
  // The reverse lookup reads the ProgID key of the class and so gives the versioned name, not the
  // one used for creation.
  EXPECT_EQ(std::u16string_view(progid), u"ScrivoraTest.Calculator.1");
  CoTaskMemFree(progid);

  // The order matters: the first call must leave the library alone while calc lives, and the
  // second may unload it because calc was reset in between.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(server_mapped()) << "an object is still alive";
  calc.reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(loaded_server_count(), 0u);
  EXPECT_FALSE(server_mapped());
}

TEST_F(ClassLoader, FailuresHaveTheirCodes) {
  struct Case {
    const char* name;
    const char* clsid;
    DWORD context;
    HRESULT expected;
  };
  const Case cases[] = {
      {"not registered", "{99999999-1111-2222-3333-444444444444}", CLSCTX_INPROC_SERVER,
       REGDB_E_CLASSNOTREG},
      {"library missing", MissingLibClsid, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
      // The path used to be cut at the NUL, so the library it names up to there was loaded.
      {"library path holding a NUL", CutPathClsid, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
      {"no entry point", NoEntryClsid, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"class not served", StrangerClsid, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE},
      {"out-of-process only", CalculatorClsid, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null start value makes the null check below prove that the failed call cleared the
    // output.
    IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(CoCreateInstance(clsid(c.clsid), nullptr, c.context, IID_IUnknown,
                               reinterpret_cast<void**>(&out)),
              c.expected);
    EXPECT_EQ(out, nullptr);
  }
  try {
    create_dispatch(u"No.Such.ProgID");
    ADD_FAILURE() << "created an unregistered class";
  } catch (const ComError& e) {
    EXPECT_EQ(e.code(), CO_E_CLASSSTRING);
  }
  CLSID id;
  EXPECT_EQ(CLSIDFromProgID(u"No.Such.ProgID", &id), CO_E_CLASSSTRING);
  // This ProgID exists but its CLSID value does not parse; the result is the same code as for an
  // unknown name.
  EXPECT_EQ(CLSIDFromProgID(u"Broken.ProgID", &id), CO_E_CLASSSTRING);
  LPOLESTR progid = nullptr;
  EXPECT_EQ(ProgIDFromCLSID(clsid(StrangerClsid), &progid), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progid, nullptr);

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next lookup. That lookup must notice the damage, which it would not if it used the entries
  // read earlier, and must not report the class as merely unregistered.
  std::ofstream(path_, std::ios::trunc) << "garbage line\n";
  EXPECT_EQ(CLSIDFromProgID(u"ScrivoraTest.Calculator", &id), REGDB_E_READREGDB);
  IUnknown* out = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid(CalculatorClsid), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&out)),
            REGDB_E_READREGDB);
}

}  // namespace
}  // namespace ole
