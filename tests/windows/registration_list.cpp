// Writes the registry entries that registering kelvane.ocx from PATH makes, as the shared
// registration code gives them, in the registry file format of platform/ole:
//   registration_list PATH FILE
// scripts/test-windows compares them with what regsvr32 leaves in the system's registry.
#include <fstream>
#include <iostream>

#include "interface/registration.h"
#include "platform/ole/registry.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: registration_list PATH FILE\n";
    return 2;
  }
  ole::Registry registry;
  kelvane::register_server(registry, argv[1]);
  std::ofstream out(argv[2], std::ios::binary);
  out << registry.serialize();
  out.close();
  if (!out) {
    std::cerr << "registration_list: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
