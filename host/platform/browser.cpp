/*
 * Passes the address to xdg-open as a single argument, unsplit.
 */
#include "browser.h"

#include "spawn.h"

namespace corvina::platform {

Result<void> open_in_browser(const std::string& address) { return spawn_detached("xdg-open", {address}); }

}  // namespace corvina::platform
