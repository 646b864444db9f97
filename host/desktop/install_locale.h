// get_install_locale: the interface language the installer chose, from install-locale.cfg beside
// the executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvina {
class Dispatcher;
}

namespace corvina::desktop {

// "nb" or "en" from `folder`/install-locale.cfg; nullopt for any other content or any problem.
std::optional<std::string> read_install_locale(const std::filesystem::path& folder);

// Main thread only, at start-up.
void register_install_locale_command(Dispatcher& dispatcher);

}  // namespace corvina::desktop
