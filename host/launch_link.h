// The sign-in link a launch carries: the first argument that begins with "tamrik-kvx://".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvina {

inline constexpr std::string_view kLaunchLinkPrefix = "tamrik-kvx://";

// `args` holds the program path first. Only the prefix is compared, byte for byte; nothing else about
// the argument is looked at.
inline std::optional<std::string> first_launch_link(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (std::string_view(arg).starts_with(kLaunchLinkPrefix)) return arg;
  return std::nullopt;
}

}  // namespace corvina
