// Characters never handed to a browser launcher inside a URL: each could end a quoted argument or
// start a command in some launcher along the way. Shared by every command that opens a browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "../base/result.h"

namespace corvina::desktop {

inline constexpr std::string_view kRefusedUrlCharacters = "\n\r\"$'();\\`";

// The first refused character of `url` as received. All ten are ASCII, so a byte walk over UTF-8
// meets them exactly where a character walk would.
inline std::optional<char> first_refused_url_character(std::string_view url) {
  auto at = url.find_first_of(kRefusedUrlCharacters);
  if (at == std::string_view::npos) return std::nullopt;
  return url[at];
}

inline bool has_refused_url_character(std::string_view url) { return first_refused_url_character(url).has_value(); }

// Fails with the page-facing text that names the first refused character.
inline Result<void> check_url_characters(std::string_view url) {
  if (auto refused = first_refused_url_character(url))
    return fail(std::string("Refusing to open URL containing unsafe character '") + *refused + "'");
  return {};
}

}  // namespace corvina::desktop
