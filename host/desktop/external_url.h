// open_external_url: an http(s) address opened in the user's default browser.
#pragma once

#include <string_view>

#include "../base/result.h"

namespace corvina {
class Dispatcher;
}

namespace corvina::desktop {

// The checks before anything is started, with the page-facing failure texts: the text must parse
// as a URL, have the scheme http or https, and hold no refused character.
Result<void> check_external_url(std::string_view url);

// Main thread only, at start-up.
void register_external_url_command(Dispatcher& dispatcher);

}  // namespace corvina::desktop
