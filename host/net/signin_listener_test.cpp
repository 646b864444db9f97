/*
 * These tests drive oidc_login over real loopback sockets, with a fake browser in place of the
 * real one. The login binds its port and calls the fake opener, which starts a thread that plays
 * the browser's part; the test then compares the returned JSON or error text. Most tests use the
 * Listener fixture, which picks a port and clears the process-wide cancel flag, so they must not
 * run at the same time within one process. Two further tests look at the callback page and at the
 * loopback server alone.
 */
#include "signin_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "../base/process_state.h"
#include "../platform/loopback_server.h"

namespace corvina::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The zeroed sin_port asks the kernel for an unused port, and getsockname then tells which one it
// chose. The socket is closed before returning so that the listener under test can bind the same
// number.
uint16_t free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Returns a connected descriptor that the caller must close, or -1 when nothing accepts on the
// port; the socket is already closed in that case.
int connect_to(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends `raw` (in the given pieces) and reads the answer until the server closes.
std::string exchange(uint16_t port, std::vector<std::string> pieces) {
  int fd = connect_to(port);
  // This text begins with no HTTP status, so a test that expects an answer fails with a readable
  // message.
  if (fd < 0) return "no connection";
  for (const auto& piece : pieces) {
    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error; without it
    // SIGPIPE would end the test process.
    send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
    // The pause lets the pieces arrive separately, so the server has to put a request together
    // from several reads.
    std::this_thread::sleep_for(20ms);
  }
  std::string answer;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  // The five seconds apply to each wait, not to the whole answer. Silence, a close or an error
  // ends the loop, and whatever has arrived is returned.
  while (poll(&p, 1, 5000) > 0) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

std::string get(uint16_t port, const std::string& target) {
  return exchange(port, {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
}

// The body starts four bytes after the start of the blank-line marker. An answer whose headers
// never end gives an empty string.
std::string body_of(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// Folds both outcomes into one string, so that a test expecting an error prints the JSON it got
// instead of reading an error that is not there.
std::string error_of(const Result<Json>& r) { return r.ok() ? "ok: " + r.value().dump() : r.error().message; }

// A stand-in for the browser: records the URL it was asked to open and then runs `visit` on a
// thread of its own, as a browser would after the launcher returned.
struct FakeBrowser {
  // Guards the two vectors below, since the opener runs on whatever thread called oidc_login.
  std::mutex mutex;
  std::vector<std::string> opened;
  // The destructor joins these. A test that joins one itself must also clear the vector, because
  // joining a thread twice throws.
  std::vector<std::thread> visits;
  // Does nothing by default, which leaves the login to time out. It is copied into the new thread
  // when the URL is opened, so a test may replace it between logins.
  std::function<void()> visit = [] {};

  // The opener keeps a pointer to this object, so the FakeBrowser must outlive each login that
  // uses the setup.
  SignInSetup setup(uint16_t port) {
    return SignInSetup{port, [this](const std::string& url) -> Result<void> {
                         std::lock_guard lock(mutex);
                         opened.push_back(url);
                         visits.emplace_back(visit);
                         return {};
                       }};
  }
  ~FakeBrowser() {
    // Destroying a thread that is still joinable would call std::terminate.
    for (auto& t : visits) t.join();
  }
};

constexpr const char* kAuthorizeUrl = "https://tamrik.no/connect/authorize?client_id=corvina&state=s1";

// Members are destroyed in reverse order, so the browser joins its visits while the port they read
// still exists.
struct Listener : ::testing::Test {
  uint16_t port = free_port();
  FakeBrowser browser;
  void SetUp() override { process_state().sign_in_cancel.store(false); }
};

TEST_F(Listener, UrlChecksComeBeforeAnythingIsOpened) {
  // The expected text is compared as a prefix: "Invalid URL: " fixes the first 13 characters and
  // leaves the parser's own reason open.
  struct Case {
    std::string url;
    std::string expected;
  };
  // The host must match as a whole: a subdomain, a longer suffix, a glued-on prefix, a doubled www
  // and plain addresses all end in this text.
  const std::string authority = "Only tamrik.no is allowed as OIDC authority";
  const std::vector<Case> cases = {
      {"not a url", "Invalid URL: "},
      {"http://tamrik.no/connect/authorize", "Only https URLs are allowed"},
      {"https://evil.tamrik.no/connect/authorize", authority},
      {"https://tamrik.no.evil.example/", authority},
      {"https://xtamrik.no/", authority},
      {"https://www.www.tamrik.no/", authority},
      {"https://127.0.0.1/", authority},
      {"https://[::1]/", authority},
      {"https://tamrik.no/connect/authorize?state=$x", "Refusing to open URL containing unsafe character '$'"},
      {"https://tamrik.no/connect/authorize?name=\"a\"", "Refusing to open URL containing unsafe character '\"'"},
      {"https://tamrik.no/a\\b", "Refusing to open URL containing unsafe character '\\'"},
      {"https://tamrik.no/a`b", "Refusing to open URL containing unsafe character '`'"},
      {"https://tamrik.no/a(b)", "Refusing to open URL containing unsafe character '('"},
  };
  // A cancel waiting from before: a refused URL must leave it set.
  process_state().sign_in_cancel.store(true);
  for (const auto& c : cases) {
    // With a timeout of 0, a URL that slipped through the checks would end at once with the
    // timeout text instead of blocking the test.
    std::string got = error_of(oidc_login(c.url, 0, browser.setup(port)));
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.url << " -> " << got;
  }
  EXPECT_TRUE(browser.opened.empty());
  EXPECT_TRUE(process_state().sign_in_cancel.load());
}

// The timeout text here is the sign of acceptance: the URL passed the checks and the wait began.
// The browser must receive the same bytes, with the host's case, the port and the escapes left as
// they were.
TEST_F(Listener, AcceptedAuthoritiesReachTheBrowserAsReceived) {
  for (std::string url : {"https://tamrik.no/connect/authorize?x=%20y", "HTTPS://WWW.TAMRIK.NO/connect/authorize",
                          "https://TamriK.No:8443/connect/authorize?q=a&b=<>|^"}) {
    EXPECT_EQ(error_of(oidc_login(url, 0, browser.setup(port))), "OIDC callback timed out") << url;
    // Stops the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(browser.opened.empty());
    EXPECT_EQ(browser.opened.back(), url);
  }
}

TEST_F(Listener, OtherPathsGet404AndTheCallbackIsReturnedUndecoded) {
  std::string favicon, root, idle_closed, callback_answer;
  browser.visit = [&] {
    // A browser's spare connection that never sends anything must not hold up the others.
    int idle = connect_to(port);
    favicon = get(port, "/favicon.ico");
    // The first cut falls inside "HTTP/1.1" and the last piece is only the blank line, so the
    // server must collect bytes until the headers are complete.
    root = exchange(port, {"GET / HTT", "P/1.1\r\nHost: x\r\n", "\r\n"});
    // This request has to come last, since the callback ends the login and with it the listener.
    callback_answer = get(port, "/callback?code=a%2Fb%20c&state=s1&iss=https%3A%2F%2Ftamrik.no");
    close(idle);
  };
  auto result = oidc_login(kAuthorizeUrl, 30, browser.setup(port));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->dump(), "{\"url\":\"http://127.0.0.1:" + std::to_string(port) +
                                "/callback?code=a%2Fb%20c&state=s1&iss=https%3A%2F%2Ftamrik.no\"}");
  // oidc_login can return while the browser thread is still reading its answer. The join makes the
  // strings it writes complete before they are checked.
  browser.visits.back().join();
  browser.visits.clear();
  for (const auto& answer : {favicon, root}) {
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 ")) << answer;
    EXPECT_NE(answer.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    EXPECT_EQ(body_of(answer), "Not found");
  }
  EXPECT_TRUE(callback_answer.starts_with("HTTP/1.1 200 ")) << callback_answer;
  EXPECT_NE(callback_answer.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(callback_answer.find("Connection: close\r\n"), std::string::npos);
  // The success page does not depend on the code's value, so a different target with a code and no
  // error gives the same text.
  EXPECT_EQ(body_of(callback_answer), callback_page_for("/callback?code=a&state=s1"));
  // The port is free again at once.
  EXPECT_TRUE(platform::LoopbackServer::bind(port).ok());
}

TEST_F(Listener, AnyTargetBeginningWithCallbackCountsAndTheMethodIsNotLookedAt) {
  for (std::string target : {"/callback", "/callbackx", "/callback/more?error=access_denied"}) {
    // The target is captured by value because the thread may still be reading its answer after
    // this round, and it is joined only when the fixture goes away.
    browser.visit = [this, target] { exchange(port, {"POST " + target + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}); };
    auto result = oidc_login(kAuthorizeUrl, 30, browser.setup(port));
    EXPECT_EQ(error_of(result), "ok: {\"url\":\"http://127.0.0.1:" + std::to_string(port) + target + "\"}");
  }
}

TEST(CallbackPage, SaysSuccessOnlyForACodeWithoutAnError) {
  struct Case {
    const char* target;
    bool success;
  };
  // The name is decoded before it is compared: %64 is "d", so "co%64e" counts as "code". An error
  // outweighs a code, and an empty value or a bare name is no code.
  const Case cases[] = {
      {"/callback?code=abc&state=s", true},
      {"/callback?state=s&co%64e=abc", true},
      {"/callback?error=access_denied&state=s", false},
      {"/callback?code=abc&error=server_error", false},
      {"/callback?code=&state=s", false},
      {"/callback?code", false},
      {"/callback", false},
      {"/callback?xcode=abc", false},
  };
  const std::string success = callback_page_for("/callback?code=1");
  for (const auto& c : cases) {
    std::string page = callback_page_for(c.target);
    EXPECT_EQ(page == success, c.success) << c.target;
    EXPECT_NE(page.find(c.success ? "✅ Login successful" : "❌ Login failed"), std::string::npos) << c.target;
  }
  EXPECT_TRUE(
      success.starts_with("<!doctype html><html><head><meta charset=\"utf-8\"><title>Corvina</title><style>"
                          "body{font-family:-apple-system,Segoe UI,sans-serif;"));
  EXPECT_NE(success.find("<div class=\"card\"><h1>✅ Login successful</h1><p class=\"sub\">You can close this tab and "
                         "return to Corvina.</p><p class=\"sub\">Du kan lukke denne fanen og gå tilbake til Corvina."
                         "</p></div><script>setTimeout(function(){window.close();},2000);</script>"),
            std::string::npos);
  const std::string failed = callback_page_for("/callback?error=x");
  EXPECT_NE(failed.find("Return to Corvina and try again."), std::string::npos);
  EXPECT_NE(failed.find("Gå tilbake til Corvina og prøv igjen."), std::string::npos);
}

TEST_F(Listener, CancelIsNoticedWithin300Milliseconds) {
  std::promise<void> listening;
  browser.visit = [&] { listening.set_value(); };
  // UINT64_MAX seconds is far more than a steady_clock duration can hold. The wait must still last
  // until the cancel and not end early through an overflowing deadline.
  for (uint64_t timeout : {uint64_t{600}, UINT64_MAX}) {
    // A promise can be fulfilled only once, so each round needs a new one; the visit holds it by
    // reference and sees the replacement.
    listening = {};
    auto login =
        std::async(std::launch::async, [&] { return oidc_login(kAuthorizeUrl, timeout, browser.setup(port)); });
    listening.get_future().wait();
    std::this_thread::sleep_for(250ms);  // well inside the wait loop
    auto cancelled_at = Clock::now();
    process_state().sign_in_cancel.exchange(true);
    auto result = login.get();
    EXPECT_LT(Clock::now() - cancelled_at, 300ms);
    EXPECT_EQ(error_of(result), "OIDC callback cancelled by user");
  }
}

TEST_F(Listener, TimesOutAndFreesThePort) {
  auto started = Clock::now();
  EXPECT_EQ(error_of(oidc_login(kAuthorizeUrl, 1, browser.setup(port))), "OIDC callback timed out");
  auto took = Clock::now() - started;
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 3s);
  EXPECT_EQ(browser.opened.size(), 1u);
  // A cancel left from before the call is cleared by it.
  process_state().sign_in_cancel.store(true);
  // Had the old cancel survived, the text would say cancelled by user. Getting as far as the
  // timeout also shows that the first call gave its port back.
  EXPECT_EQ(error_of(oidc_login(kAuthorizeUrl, 0, browser.setup(port))), "OIDC callback timed out");
}

TEST_F(Listener, ASecondSignInWhileOneWaitsFailsToBindAndOpensNoBrowser) {
  std::promise<void> listening;
  browser.visit = [&] { listening.set_value(); };
  auto first = std::async(std::launch::async, [&] { return oidc_login(kAuthorizeUrl, 30, browser.setup(port)); });
  // Without this wait the second sign-in could bind the port first and the roles would be swapped.
  listening.get_future().wait();

  FakeBrowser second_browser;
  // Error 98 is Linux's EADDRINUSE, so this text is tied to the platform.
  EXPECT_EQ(error_of(oidc_login(kAuthorizeUrl, 30, second_browser.setup(port))),
            "Failed to bind 127.0.0.1:" + std::to_string(port) + ": Address already in use (os error 98)");
  EXPECT_TRUE(second_browser.opened.empty());

  get(port, "/callback?code=1");
  // The failed second attempt must leave the first one listening and able to receive its callback.
  EXPECT_EQ(error_of(first.get()), "ok: {\"url\":\"http://127.0.0.1:" + std::to_string(port) + "/callback?code=1\"}");
}

TEST_F(Listener, ABrowserThatCannotStartReleasesThePort) {
  SignInSetup setup{port,
                    [](const std::string&) -> Result<void> { return fail("No such file or directory (os error 2)"); }};
  EXPECT_EQ(error_of(oidc_login(kAuthorizeUrl, 30, setup)),
            "Failed to open browser: No such file or directory (os error 2)");
  // This bind succeeds only if the failure path has already closed the listener.
  EXPECT_TRUE(platform::LoopbackServer::bind(port).ok());
}

TEST(LoopbackServer, QueuesRequestsAndAnswersMalformedOnesWith400) {
  uint16_t port = free_port();
  auto server = platform::LoopbackServer::bind(port);
  ASSERT_TRUE(server.ok());
  std::string bad;
  std::thread clients([&] {
    // The malformed request goes first. The server has to answer it by itself, since the targets
    // collected below may hold only the two good requests.
    bad = exchange(port, {"garbage\r\n\r\n"});
    int a = connect_to(port);
    int b = connect_to(port);
    std::string ra = "GET /first HTTP/1.1\r\n\r\n", rb = "GET /second HTTP/1.1\r\n\r\n";
    send(a, ra.data(), ra.size(), 0);
    // Both clients are connected before either sends; the pause fixes the order in which their
    // requests arrive.
    std::this_thread::sleep_for(50ms);
    send(b, rb.data(), rb.size(), 0);
    std::this_thread::sleep_for(200ms);
    close(a);
    close(b);
  });
  std::vector<std::string> targets;
  auto until = Clock::now() + 5s;
  while (targets.size() < 2 && Clock::now() < until) {
    // An empty optional means that 100 ms passed without a request, so the loop asks again until
    // it has two targets or five seconds are over.
    auto next = (*server)->next_request(100ms);
    ASSERT_TRUE(next.ok());
    if (next->has_value()) targets.push_back((*next)->target());
  }
  // The client thread writes the 400 answer into a shared string, which may be read only after
  // this join.
  clients.join();
  EXPECT_EQ(targets, (std::vector<std::string>{"/first", "/second"}));
  EXPECT_TRUE(bad.starts_with("HTTP/1.1 400 ")) << bad;
}

}  // namespace
}  // namespace corvina::net
