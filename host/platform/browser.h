// The one browser launcher: hands an address to the desktop's handler (xdg-open), without a shell.
// Each caller checks the address by its own rule first.
#pragma once

#include <string>

#include "../base/result.h"

namespace corvina::platform {

// Any thread. Succeeds once the handler is running; a failure's message is the system's.
Result<void> open_in_browser(const std::string& address);

}  // namespace corvina::platform
