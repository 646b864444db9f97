// store_credential, get_credential and delete_credential: one secret per key in the user's
// credential store, under the service `corvina`.
#pragma once

#include <functional>

namespace corvina {
class Dispatcher;
}

namespace corvina::desktop {

// Main thread only, at start-up.
void register_credential_commands(Dispatcher& dispatcher);

// Reads every entry of the commands from the store in one search that neither blocks nor unlocks, so
// that the windows' reads at start-up answer from memory; a locked entry is left to the normal read,
// which may prompt. `done` (if any) runs on the main loop once the search has ended, successfully or
// not. Main thread only.
void prefetch_credentials(std::function<void()> done = {});

}  // namespace corvina::desktop
