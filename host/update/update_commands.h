#pragma once

namespace corvina {
class Dispatcher;
}

namespace corvina::net {

// The sign-in loopback listener (`oidc_login`) and the update download (`download_update`).
// Main thread only, at start-up.
void register_signin_and_update_commands(Dispatcher& dispatcher);

}  // namespace corvina::net
