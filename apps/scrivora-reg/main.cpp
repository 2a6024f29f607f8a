// scrivora-reg: `register FILE` and `unregister FILE` load an in-process server library
// and call its DllRegisterServer / DllUnregisterServer (the registry is the one of
// SCRIVORA_REGISTRY or the per-user default; with --system, the system registry read by
// every user); `list FILE` prints the file's type library without loading the file.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "apps/scrivora-reg/listing.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/registry.h"
#include "platform/ole/typelib.h"
#include "platform/ole/typelib_resource.h"

namespace {

// Runs one command per process and reports the outcome as the exit status: 0 for success, 1 for a
// failed operation, 2 for a wrong command line. main reduces the arguments to a command and a
// file, then hands register and unregister to call_export, which loads the library, runs the named
// export and unloads it. The list command instead reads the resource bytes, deserializes them and
// prints the listing. Results go to standard output, errors to standard error.
constexpr const char* Usage =
    "usage: scrivora-reg register|unregister [--system] FILE\n"
    "       scrivora-reg list FILE\n"
    "       scrivora-reg --help | --version\n";

int usage() {
  std::cerr << Usage;
  return 2;
}

int help() {
  std::cout << Usage
            << "Registers an in-process server library in the Scrivora registry, removes it,\n"
               "or lists its type library without loading it.\n"
               "\n"
               "  register FILE    load FILE and call its DllRegisterServer\n"
               "  unregister FILE  load FILE and call its DllUnregisterServer\n"
               "  list FILE        print the type library of FILE\n"
               "  --system         register or unregister for all users (the system registry)\n"
               "\n"
               "The registry is the file named by SCRIVORA_REGISTRY, or the per-user default;\n"
               "lookups read it over the system registry (SCRIVORA_SYSTEM_REGISTRY, or\n"
               "/etc/scrivora/registry.txt).\n";
  return 0;
}

// The cast makes a negative HRESULT print as its 32-bit pattern: -2147467259 gives 0x80004005.
std::string hr_text(ole::HRESULT h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(h));
  return buf;
}

int call_export(const std::string& path, const char* name) {
  // dlopen looks up a name without a slash in the library search path, so a bare file name must
  // become an absolute path to mean the file in the current directory.
  const std::string absolute = std::filesystem::absolute(path).string();
  // RTLD_NOW resolves function symbols here, so a missing one is reported as a load failure and
  // not in the middle of registration.
  void* lib = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::cerr << "scrivora-reg: cannot load " << path << ": " << dlerror() << '\n';
    return 1;
  }
  auto fn = reinterpret_cast<ole::HRESULT (*)()>(dlsym(lib, name));
  if (!fn) {
    std::cerr << "scrivora-reg: " << path << " has no " << name << '\n';
    dlclose(lib);
    return 1;
  }
  // The result is a plain number and stays readable after dlclose, but fn must not be called once
  // the library is closed.
  const ole::HRESULT h = fn();
  dlclose(lib);
  if (ole::FAILED(h)) {
    std::cerr << "scrivora-reg: " << name << " failed with " << hr_text(h) << '\n';
    return 1;
  }
  std::cout << name << " succeeded for " << absolute << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return help();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "scrivora-reg (Scrivora) " SCRIVORA_VERSION "\n";
    return 0;
  }
  // The variable has to be set before call_export runs the server's code in this same process. The
  // option is recognised only between the command and the file.
  if (argc == 4 && std::strcmp(argv[2], "--system") == 0) {
    // The server writes to the registry its process names; here that is the system one.
    ::setenv("SCRIVORA_REGISTRY", ole::Registry::system_path().c_str(), 1);
    // Removes the option so the code below sees the short form: "register --system a.ocx"
    // continues as "register a.ocx" with argc 3.
    argv[2] = argv[3];
    --argc;
  }
  if (argc != 3) return usage();
  const std::string command = argv[1];
  const std::string file = argv[2];
  if (command == "register") return call_export(file, "DllRegisterServer");
  if (command == "unregister") return call_export(file, "DllUnregisterServer");
  if (command != "list") return usage();
  try {
    const auto bytes = ole::find_resource(file, "TYPELIB", 1);
    if (!bytes) {
      std::cerr << "scrivora-reg: " << file << " has no type library\n";
      return 1;
    }
    std::cout << scrivora_reg::list_library(ole::deserialize(*bytes));
    return 0;
  } catch (const ole::ComError& e) {
    std::cerr << "scrivora-reg: " << ole::to_utf8(e.description()) << '\n';
    return 1;
  }
}
