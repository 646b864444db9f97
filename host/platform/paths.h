// Per-user folders of the application, with the Linux counterparts of the Windows locations.
#pragma once

#include <filesystem>
#include <string>

#include "../base/result.h"

namespace corvina::platform {

inline constexpr const char* kAppIdentifier = "no.tamrik.corvina";

// $XDG_CONFIG_HOME/no.tamrik.corvina (the database lives here).
std::filesystem::path config_dir();
// $XDG_DATA_HOME/no.tamrik.corvina (the web view's data, local storage among it).
std::filesystem::path data_dir();
// The folder holding the running executable.
std::filesystem::path executable_dir();
// The private per-user folder for update files: created with mode 0700 and checked to be ours.
Result<std::filesystem::path> private_update_dir();

}  // namespace corvina::platform
