#pragma once

namespace corvina {
class Dispatcher;
}

namespace corvina::net {

// The sign-in loopback listener (`oidc_login`). Main thread only, at start-up.
void register_signin_commands(Dispatcher& dispatcher);

}  // namespace corvina::net
