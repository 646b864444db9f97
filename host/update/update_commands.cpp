#include "update_commands.h"

#include "../base/dispatcher.h"
#include "../platform/paths.h"
#include "update_download.h"

namespace corvina::update {

void register_update_commands(Dispatcher& dispatcher) {
  dispatcher.add("download_update", Runs::kRuntimeTask, [](const Args& args, const CallContext&) -> Result<Json> {
    auto url = TRY(args.text("url"));
    auto expected_sha256 = TRY(args.text("expectedSha256"));
    auto version = TRY(args.text("version"));
    // Refusals come before the update folder is even created.
    TRY_VOID(net::check_update_request(url, version));
    auto folder = platform::private_update_dir();
    if (!folder) return fail("write installer failed: " + folder.error().message);
    TRY_VOID(net::download_update(url, expected_sha256, version, {*folder, net::update_public_key()}));
    return Json(nullptr);
  });
}

}  // namespace corvina::update
