/*
 * Registers the sign-in command and hands oidc_login the platform's browser launcher as a
 * callback, through which the listener code opens the address without calling the platform's
 * browser function itself.
 */
#include "signin_commands.h"

#include "../base/dispatcher.h"
#include "../platform/browser.h"
#include "signin_listener.h"

namespace corvina::net {

void register_signin_commands(Dispatcher& dispatcher) {
  dispatcher.add("oidc_login", Runs::kRuntimeTask, [](const Args& args, const CallContext&) -> Result<Json> {
    auto url = TRY(args.text("url"));
    auto timeout_secs = TRY(args.whole_number("timeoutSecs"));
    SignInSetup setup;
    setup.open_browser = [](const std::string& address) { return platform::open_in_browser(address); };
    return oidc_login(url, timeout_secs, setup);
  });
}

}  // namespace corvina::net
