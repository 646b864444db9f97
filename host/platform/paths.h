// Per-user folders of the application, with the Linux counterparts of the Windows locations.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "../base/result.h"

namespace corvina::platform {

inline constexpr const char* kAppIdentifier = "no.tamrik.corvina";

// $XDG_CONFIG_HOME/no.tamrik.corvina (the database lives here).
std::filesystem::path config_dir();
// $XDG_DATA_HOME/no.tamrik.corvina (the web view's data, local storage among it).
std::filesystem::path data_dir();
// The user's configuration folder by the XDG rules ($XDG_CONFIG_HOME when absolute, else ~/.config);
// nothing when neither variable names one.
std::optional<std::filesystem::path> user_config_home();
// The folder holding the running executable.
std::filesystem::path executable_dir();
// The private per-user folder for update files: created with mode 0700 and checked to be ours.
Result<std::filesystem::path> private_update_dir();

}  // namespace corvina::platform
