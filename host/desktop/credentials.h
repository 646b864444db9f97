// store_credential, get_credential and delete_credential: one secret per key in the user's
// credential store, under the service `corvina`.
#pragma once

namespace corvina {
class Dispatcher;
}

namespace corvina::desktop {

// Main thread only, at start-up.
void register_credential_commands(Dispatcher& dispatcher);

}  // namespace corvina::desktop
