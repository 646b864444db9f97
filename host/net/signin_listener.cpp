/*
 * Runs one browser sign-in: checks the address, binds a loopback HTTP server, opens the browser
 * and waits for it to be sent back to the callback path. The server and a promise move to a
 * detached thread that polls in short slices, while the calling thread blocks on the matching
 * future. What comes back is the full callback URL or an error. Binding comes before opening the
 * browser, so that even a quick redirect finds the port listening.
 */
#include "signin_listener.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "../base/percent.h"
#include "../base/process_state.h"
#include "../platform/loopback_server.h"
#include "../url/url.h"
#include "../url/url_characters.h"
#include "maker_hosts.h"

namespace corvina::net {
namespace {

using Clock = std::chrono::steady_clock;
using Channel = std::promise<Result<std::string>>;

// The longest single wait for a request, and so roughly how long a cancel or shutdown can go
// unnoticed.
constexpr auto kWaitSlice = std::chrono::milliseconds(200);
// Matched as a prefix, because the target also carries the query, as in `/callback?code=abc`.
constexpr std::string_view kCallbackPath = "/callback";
// Longer waits count as unlimited: the deadline would not fit the clock.
constexpr uint64_t kLongestTimeoutSecs = 100ull * 365 * 24 * 3600;

// The origin must contain `://` and end with the host. Without the separator, npos + 3 wraps round
// to 2 and two characters would be cut off.
std::string_view authority_domain() {
  std::string_view origin = config::kMakerWebOrigin;
  origin.remove_prefix(origin.find("://") + 3);
  return origin;
}

// The texts go into the HTML unescaped, so pass fixed wording only, never parts of a request.
std::string page(std::string_view heading, std::string_view english, std::string_view norwegian) {
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Corvina</title><style>"
      "body{font-family:-apple-system,Segoe UI,sans-serif;background:#0d1117;color:#e6edf3;display:flex;"
      "align-items:center;justify-content:center;height:100vh;margin:0}.card{text-align:center;padding:2.5rem;"
      "max-width:420px}h1{color:#00b4d8;margin:0 0 .5rem;font-size:1.5rem}.sub{color:#7d8590;margin:0.5rem 0}"
      "</style></head><body><div class=\"card\"><h1>";
  html.append(heading).append("</h1><p class=\"sub\">").append(english).append("</p><p class=\"sub\">");
  html.append(norwegian).append(
      "</p></div><script>setTimeout(function(){window.close();},2000);</script></body></html>");
  return html;
}

void oidc_callback_listener(std::unique_ptr<platform::LoopbackServer> server, uint64_t timeout_secs, Channel channel,
                            std::string redirect_base) {
  // Empty means no time limit. A timeout of 0 has already expired at the first check.
  std::optional<Clock::time_point> deadline;
  if (timeout_secs <= kLongestTimeoutSecs) deadline = Clock::now() + std::chrono::seconds(timeout_secs);
  // The port is released before the value is sent, so the caller may start the next sign-in at once.
  auto finish = [&](Result<std::string> value) {
    server.reset();
    channel.set_value(std::move(value));
  };
  while (true) {
    if (process_state().sign_in_cancel.load() || process_state().ending.load())
      return finish(fail("OIDC callback cancelled by user"));
    std::chrono::milliseconds wait = kWaitSlice;
    if (deadline) {
      // Rounded up: with 0.4 ms left, rounding down would give 0 and report a timeout too early.
      auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (remaining <= std::chrono::milliseconds::zero()) return finish(fail("OIDC callback timed out"));
      wait = std::min(wait, remaining);
    }
    auto next = server->next_request(wait);
    if (!next) return finish(fail("Listener error: " + next.error().message));
    if (!next->has_value()) continue;
    platform::LoopbackRequest& request = **next;
    const std::string& target = request.target();
    if (target.starts_with(kCallbackPath)) {
      // `finish` destroys the server and wakes the caller before the page is written, so a slow
      // browser does not hold up the result. `request` and `target` stay usable because they
      // belong to `next`.
      finish(redirect_base + target);
      (void)request.respond(200, "OK", "text/html; charset=utf-8", callback_page_for(target));
      return;
    }
    (void)request.respond(404, "Not Found", "text/plain; charset=UTF-8", "Not found");
  }
}

}  // namespace

// Decides only what the browser shows; the caller gets the URL either way. `?code=abc` succeeds,
// while `?code=` and `?code=abc&error=x` fail.
std::string callback_page_for(std::string_view target) {
  bool has_code = false;
  bool has_error = false;
  size_t question = target.find('?');
  std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    // The extra 1 drops the `&`. The last pair has none: for `b=2`, 3 + 1 is capped at 3.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    size_t equals = pair.find('=');
    std::string name = percent_decode(pair.substr(0, equals), PlusSign::kSpace);
    std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    if (name == "code" && !value.empty()) has_code = true;
    if (name == "error") has_error = true;
  }
  if (has_code && !has_error)
    return page("✅ Login successful", "You can close this tab and return to Corvina.",
                "Du kan lukke denne fanen og gå tilbake til Corvina.");
  return page("❌ Login failed", "The sign-in did not succeed. Return to Corvina and try again.",
              "Innloggingen lyktes ikke. Gå tilbake til Corvina og prøv igjen.");
}

Result<Json> oidc_login(const std::string& url, uint64_t timeout_secs, const SignInSetup& setup) {
  auto parsed = parse_url(url);
  if (!parsed) return fail("Invalid URL: " + parsed.error().message);
  if (parsed->scheme != "https") return fail("Only https URLs are allowed");
  const std::string domain(authority_domain());
  if (parsed->host_kind != HostKind::kDomain || (parsed->host != domain && parsed->host != "www." + domain))
    return fail("Only " + domain + " is allowed as OIDC authority");
  // On the text as received: the browser launcher gets that text, not the parser's normal form.
  TRY_VOID(desktop::check_url_characters(url));

  // A cancel left over from an earlier sign-in would end this one at its first check.
  process_state().sign_in_cancel.exchange(false);

  const std::string address = "127.0.0.1:" + std::to_string(setup.port);
  auto server = platform::LoopbackServer::bind(setup.port);
  if (!server) return fail("Failed to bind " + address + ": " + server.error().message);

  auto opened = setup.open_browser(url);
  if (!opened) return fail("Failed to open browser: " + opened.error().message);  // the server closes here

  Channel channel;
  // Must be taken before the promise moves into the thread.
  std::future<Result<std::string>> answer = channel.get_future();
  try {
    // The thread may outlive this call, since it still writes the page after answering, so nothing
    // is captured by reference.
    std::thread([server = std::move(*server), timeout_secs, channel = std::move(channel),
                 base = "http://" + address]() mutable {
      // An exception ending the thread drops the channel unanswered; the command then reports it.
      try {
        oidc_callback_listener(std::move(server), timeout_secs, std::move(channel), std::move(base));
      } catch (...) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    return fail(std::string("Failed to start the sign-in listener: ") + e.what());
  }

  try {
    Result<std::string> value = answer.get();
    if (!value) return value.take_error();
    return Json{{"url", std::move(value).value()}};
  } catch (const std::future_error&) {
    return fail("Listener thread died before sending callback");
  }
}

}  // namespace corvina::net
