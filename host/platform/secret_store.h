// The user's credential store (the Secret Service on Linux). One secret per (service, account).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../base/result.h"

namespace corvina::platform {

// A failure's message is the store's description of it: "Couldn't access platform secure storage: "
// or "Platform secure storage failure: ", followed by the system's message. No message ever holds a
// secret. Each call blocks until the store has answered. Main thread only.

// Creates the entry or replaces the secret of an existing one.
Result<void> store_secret(std::string_view service, std::string_view account, std::string_view secret);
// The stored bytes, or nullopt when there is no entry.
Result<std::optional<std::string>> find_secret(std::string_view service, std::string_view account);
// Removing an entry that does not exist is a success.
Result<void> delete_secret(std::string_view service, std::string_view account);

// Connects to the store and opens its session without blocking: on the main loop, once it runs, while
// the window's page is still loading, so the page's first reads do not pay for it. `done` (if any) runs
// on the main loop when that has ended, successfully or not. Reads made before then connect themselves.
void warm_secret_store(std::function<void()> done = {});

// One entry of a service as a search found it.
struct ServiceEntry {
  std::string account;
  // Nothing when the entry is locked or its secret could not be loaded.
  std::optional<std::string> secret;
};

// Every entry of `service`, read without blocking and without unlocking anything (so no password
// prompt): `done` runs on the main loop with the entries, or with the failure. The caller owns the
// secrets' copies and wipes them. Main thread only.
void find_service_secrets(std::string_view service, std::function<void(Result<std::vector<ServiceEntry>>)> done);

}  // namespace corvina::platform
