#include "install_locale.h"

#include "../base/dispatcher.h"
#include "../platform/paths.h"
#include "utf8.h"
#include "whole_file.h"

namespace corvina::desktop {

std::optional<std::string> read_install_locale(const std::filesystem::path& folder) {
  auto text = read_whole_file(folder / "install-locale.cfg");
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  // Lower-casing ASCII alone is enough: no character outside ASCII lower-cases to "n", "b" or "e"
  // (the Kelvin sign becomes "k"), so a text holding one can never become "nb" or "en".
  std::string locale(trim_white_space(*text));
  for (char& c : locale) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (locale == "nb" || locale == "en") return locale;
  return std::nullopt;
}

void register_install_locale_command(Dispatcher& dispatcher) {
  dispatcher.add("get_install_locale", Runs::kMainThread, [](const Args&, const CallContext&) -> Result<Json> {
    auto locale = read_install_locale(platform::executable_dir());
    return locale ? Json(*locale) : Json(nullptr);
  });
}

}  // namespace corvina::desktop
