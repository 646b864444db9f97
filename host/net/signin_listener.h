// The host's half of the browser sign-in: check the authorisation URL, listen once on the loopback
// address for the browser's redirect, open the browser, and hand back the redirect URL.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "../base/json.h"
#include "../base/result.h"

namespace corvina::net {

inline constexpr uint16_t kSignInPort = 19847;

struct SignInSetup {
  // The command always uses kSignInPort; tests pick free ports so they can run side by side.
  uint16_t port = kSignInPort;
  // Opens `url` in the user's browser without waiting; the failure text is the system's.
  std::function<Result<void>(const std::string& url)> open_browser;
};

// Runs one sign-in to its end: answers {"url": redirect base + callback target} or the failure text.
// Blocks the calling thread (a runtime task of its own) until the listener has delivered its value.
Result<Json> oidc_login(const std::string& url, uint64_t timeout_secs, const SignInSetup& setup);

// The page shown in the browser for a callback target: the success page only when the callback
// carries a `code` and no `error`, otherwise the page saying that the sign-in failed.
std::string callback_page_for(std::string_view target);

}  // namespace corvina::net
