/*
 * Registers two dispatcher commands as runtime tasks whose handlers read their arguments one by
 * one, end at the first that fails, and pass the values on to oidc_login and download_update.
 */
#include "update_commands.h"

#include "../base/dispatcher.h"
#include "../platform/paths.h"
#include "../platform/spawn.h"
#include "../net/signin_listener.h"
#include "update_download.h"

namespace corvina::net {

void register_signin_and_update_commands(Dispatcher& dispatcher) {
  dispatcher.add("oidc_login", Runs::kRuntimeTask, [](const Args& args, const CallContext&) -> Result<Json> {
    auto url = TRY(args.text("url"));
    auto timeout_secs = TRY(args.whole_number("timeoutSecs"));
    SignInSetup setup;
    setup.open_browser = [](const std::string& address) { return platform::spawn_detached("xdg-open", {address}); };
    return oidc_login(url, timeout_secs, setup);
  });

  dispatcher.add("download_update", Runs::kRuntimeTask, [](const Args& args, const CallContext&) -> Result<Json> {
    auto url = TRY(args.text("url"));
    auto expected_sha256 = TRY(args.text("expectedSha256"));
    auto version = TRY(args.text("version"));
    // Refusals come before the update folder is even created.
    TRY_VOID(check_update_request(url, version));
    auto folder = platform::private_update_dir();
    // The prefix is the one download_update uses for its own write errors, so a caller sees the
    // same wording wherever storing the installer fails.
    if (!folder) return fail("write installer failed: " + folder.error().message);
    TRY_VOID(download_update(url, expected_sha256, version, {*folder, update_public_key()}));
    // Success carries no data: the caller gets JSON null.
    return Json(nullptr);
  });
}

}  // namespace corvina::net
