// The registry entries of the control: its class, ProgID, toolbox bitmap, both interfaces
// and its type library. Unregistering removes exactly what registering wrote.
#pragma once

#include <string>

#include "platform/ole/registry.h"

namespace kelvane {

// `path`: the absolute path of kelvane.ocx.
void register_server(ole::Registry& registry, const std::string& path);
void unregister_server(ole::Registry& registry);

}  // namespace kelvane
