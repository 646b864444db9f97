/*
 * Opens an http or https address through xdg-open; the command runs check_external_url first and
 * returns at the first failure, so a refused address starts no process.
 */
#include "external_url.h"

#include "../base/dispatcher.h"
#include "../url/url.h"
#include "../platform/spawn.h"
#include "../url/url_characters.h"

namespace corvina::desktop {

Result<void> check_external_url(std::string_view url) {
  auto parsed = net::parse_url(url);
  if (!parsed) return fail("Invalid URL: " + parsed.error().message);
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return fail("Only http(s) URLs are allowed, got '" + parsed->scheme + "'");
  // On the text as received: the launcher gets that text, not the parser's normal form.
  return check_url_characters(url);
}

void register_external_url_command(Dispatcher& dispatcher) {
  dispatcher.add("open_external_url", Runs::kMainThread, [](const Args& args, const CallContext&) -> Result<Json> {
    auto url = TRY(args.text("url"));
    TRY_VOID(check_external_url(url));
    auto started = platform::spawn_detached("xdg-open", {url});
    if (!started) return fail("Failed to open browser: " + started.error().message);
    return Json(nullptr);
  });
}

}  // namespace corvina::desktop
