/*
 * The tests drive http_request, upload_attachment and fetch_public_url from end to end against TLS
 * servers on this machine. A test starts a server with a handler for its answers, routes a host
 * name to the server's port through SeamEnvironment, and only then makes the call. It checks both
 * sides: the Result the caller gets, and the requests or connection count the server recorded. The
 * process environment and the pool of curl handles are shared between tests, so tests that set a
 * variable remove it again.
 */
#include "http_bridge.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "../testing/local_tls_server.h"

namespace corvina::net {
namespace {

using namespace testing;  // the local TLS servers and the seams that route to them

// A missing body and an empty one are different requests: a GET with no body sends no
// Content-Length, while a GET with "" sends Content-Length: 0.
ApiRequest request(std::string url, std::string method = "GET",
                   std::vector<std::pair<std::string, std::string>> headers = {},
                   std::optional<std::string> body = std::nullopt) {
  return ApiRequest{std::move(url), std::move(method), std::move(headers), std::move(body)};
}

// A plain HTTP CONNECT proxy on 127.0.0.1 that tunnels every connection to one upstream port.
class TunnelProxy {
 public:
  // The socket is bound and listening before the thread starts, so a client may connect as soon as
  // the constructor returns, even if accept has not been reached yet.
  explicit TunnelProxy(uint16_t upstream_port) : upstream_port_(upstream_port) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 8) != 0)
      throw std::runtime_error("proxy could not listen");
    // The address was bound with port 0, so the system picked a free port; getsockname reads back
    // which one.
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve_one(); });
  }
  // The shutdown wakes a thread still blocked in accept because no client came. The join comes
  // before the close, so that the descriptor is not closed while the thread may still use it.
  ~TunnelProxy() {
    shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    close(listen_fd_);
  }
  uint16_t port() const { return port_; }
  bool tunnelled() const { return tunnelled_; }

 private:
  // Takes one client, relays until the tunnel ends, then returns; a second connection would be
  // left waiting in the listen backlog.
  void serve_one() {
    int client = accept(listen_fd_, nullptr, nullptr);
    // A negative result is the normal way out when the destructor shuts the socket down before a
    // client has come.
    if (client < 0) return;
    std::string head;
    char buffer[16384];
    // The request head may arrive in several pieces, so it is gathered up to the blank line. Bytes
    // after that line are not passed on; a client holds back its TLS handshake until it has the
    // 200.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return (void)close(client);
      head.append(buffer, size_t(n));
    }
    int upstream = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(upstream_port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The host named in the CONNECT line is not looked at: whatever was asked for, the tunnel goes
    // to upstream_port_ on the loopback address.
    if (!head.starts_with("CONNECT ") || connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(upstream);
      return (void)close(client);
    }
    // Set before the 200 goes out, so it is already true by the time a call through the tunnel can
    // return an answer.
    tunnelled_ = true;
    const std::string established = "HTTP/1.1 200 Connection established\r\nProxy-Agent: test\r\n\r\n";
    (void)!send(client, established.data(), established.size(), MSG_NOSIGNAL);
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    // The relay ends when either side closes, when a send falls short, or after 5 seconds with no
    // traffic. The last keeps the destructor's join from waiting on an idle tunnel.
    while (poll(fds, 2, 5000) > 0) {
      // A positive poll means at least one side has something, so if it is not the client it is
      // the upstream. When both are ready the client goes first and the upstream is picked up on
      // the next turn.
      int from = (fds[0].revents ? 0 : 1);
      ssize_t n = recv(fds[from].fd, buffer, sizeof buffer, 0);
      if (n <= 0 || send(fds[1 - from].fd, buffer, size_t(n), MSG_NOSIGNAL) != n) break;
    }
    close(upstream);
    close(client);
  }

  uint16_t upstream_port_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  // Atomic because the serving thread writes it while the test's thread reads it.
  std::atomic<bool> tunnelled_{false};
  std::thread thread_;
};

// googletest builds a new fixture for each test, so a test starts with a SeamEnvironment of its
// own and must add its routes itself.
struct HttpBridge : ::testing::Test {
  SeamEnvironment env;
};

// Method names are matched without regard to case and sent in upper case. A name outside GET,
// POST, PUT, DELETE and PATCH goes out as GET, but a body given with it is still sent.
TEST_F(HttpBridge, MethodsAndBodiesAsSent) {
  LocalTlsServer server([](const RawRequest&, Connection& c) { c.send(http_response(200, "", "ok")); });
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::string sent_method;
    std::optional<std::string> content_length;
  };
  // The last two columns trace the branches of send_request: HEAD with "b" becomes a GET with
  // Content-Length 1, DELETE without a body has no length, and POST without a body still says 0.
  const Case cases[] = {
      {"put", "a", "PUT", "1"},
      {"Post", "{}", "POST", "2"},
      {"delete", std::nullopt, "DELETE", {}},
      {"patch", "x", "PATCH", "1"},
      {"HEAD", "b", "GET", "1"},
      {"OPTIONS", std::nullopt, "GET", {}},
      {"TRACE", std::nullopt, "GET", {}},
      {"", std::nullopt, "GET", {}},
      {"GET", "", "GET", "0"},
      {"post", std::nullopt, "POST", "0"},
  };
  for (const auto& c : cases) {
    auto result = http_request(request("https://api.tamrik.no/m", c.method, {}, c.body));
    ASSERT_TRUE(result.ok()) << result.error().message;
    const RawRequest sent = server.requests().back();
    EXPECT_EQ(sent.method, c.sent_method) << c.method;
    EXPECT_EQ(sent.body, c.body.value_or("")) << c.method;
    EXPECT_EQ(sent.header("Content-Length"), c.content_length) << c.method;
    // curl adds a form Content-Type of its own to a request with post fields; it is absent here
    // because send_request passes curl the line "Content-Type:", which removes it.
    EXPECT_EQ(sent.header("Content-Type"), std::nullopt) << "the host adds no Content-Type";
  }
}

// An error status such as 404 is still a successful Result: the call fails only when no complete
// answer could be had.
TEST_F(HttpBridge, HeadersGoOutAsGivenAndComeBackByTheMapRule) {
  LocalTlsServer server([](const RawRequest&, Connection& c) {
    c.send(
        http_response(404,
                      "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-Utf8: bl\xC3\xA5\r\nX-Tab:  a\tb \r\n"
                      "X-Del: a\x7F\r\nX-Empty:\r\nX-Repeat: good\r\nX-REPEAT: bad\xFF\r\nContent-Type: text/plain\r\n",
                      "missing"));
  });
  env.route("api.openai.com", "127.0.0.1", server.port());
  auto result =
      http_request(request("https://api.openai.com/v1/x?q=1", "GET",
                           {{"Authorization", "Bearer k"}, {"x-empty", ""}, {"X-Case", "1"}, {"x-case", "2"}}));
  ASSERT_TRUE(result.ok()) << result.error().message;
  const Json& r = result.value();
  // This holds only while the object keeps its keys in the order they were added; sorted keys
  // would put "body" first.
  EXPECT_EQ(r.begin().key(), "status");
  EXPECT_EQ(r["status"], 404);
  EXPECT_EQ(r["body"], "missing");
  const Json& h = r["headers"];
  EXPECT_EQ(h["set-cookie"], "b=2");
  // The two UTF-8 bytes lie above 0x7E, so the whole header is left out instead of being given
  // with a damaged value.
  EXPECT_FALSE(h.contains("x-utf8"));
  EXPECT_FALSE(h.contains("x-del"));
  // Blanks around the value are trimmed, while the tab inside it stays.
  EXPECT_EQ(h["x-tab"], "a\tb");
  EXPECT_EQ(h["x-empty"], "");
  // The byte filter runs before the rule of the last value: "bad\xFF" is dropped, so it does not
  // replace the earlier "good".
  EXPECT_EQ(h["x-repeat"], "good");
  EXPECT_EQ(h["content-type"], "text/plain");

  const RawRequest sent = server.requests().back();
  EXPECT_EQ(sent.target, "/v1/x?q=1");
  EXPECT_EQ(sent.header("Authorization"), "Bearer k");
  // curl reads "x-empty:" as an order to remove the header, so send_request writes "x-empty;" to
  // have it sent with an empty value.
  EXPECT_EQ(sent.header("x-empty"), "");
  // Names that differ only in case are not merged on the way out; both lines reach the server.
  EXPECT_EQ(sent.count_header("x-case"), 2u);
}

TEST_F(HttpBridge, BodiesAreDecodedByCharsetAndByteOrderMark) {
  struct Case {
    std::string content_type;
    std::string bytes;
    std::string text;
  };
  // Strings with zero bytes are given an explicit length, or they would end at the first zero. A
  // cut-off sequence such as E2 82 becomes one U+FFFD, an unknown label falls back to UTF-8, and
  // D83D DE00 is a surrogate pair for one character. For iso-2022-kr the whole body becomes a
  // single U+FFFD.
  const Case cases[] = {
      {"text/html; charset=ISO-8859-1", "bl\xE5 \xE6\xF8", "bl\u00E5 \u00E6\u00F8"},
      {"text/html", "bl\xE5", "bl\uFFFD"},
      {"text/html; charset=iso-8859-1", "\x80\x81", "\u20AC\u0081"},  // the label means windows-1252
      {"text/plain; charset=\"utf-8\"", "\xC3\xA6\xE2\x82", "\u00E6\uFFFD"},
      {"text/plain; charset=no-such-thing", "\xC3\xB8\xFF", "\u00F8\uFFFD"},
      {"text/plain; charset=utf-16", std::string("h\0\xF8\0", 4), "h\u00F8"},
      {"text/plain; charset=UTF-16BE", std::string("\0h\xD8\x3D\xDE\x00", 6), "h\U0001F600"},
      {"text/plain; charset=iso-8859-1", std::string("\xFE\xFF\0h", 4), "h"},  // the mark wins and goes
      {"text/plain; charset=utf-16le", "\xEF\xBB\xBFok", "ok"},
      {"text/plain; charset=koi8-r", "\xC1", "\u0430"},
      {"text/plain; charset=shift_jis", "\x82\xA0", "\u3042"},
      {"text/plain; charset=iso-2022-kr", "abc", "\uFFFD"},
      {"", "\xEF\xBB\xBF\xC3\xA5", "\u00E5"},
  };
  for (const auto& c : cases) {
    // The handler holds a reference to the current row, so each row gets a server that lives only
    // for that turn, and the host name is routed again to its new port.
    LocalTlsServer server([&](const RawRequest&, Connection& conn) {
      // A row with an empty type sends no Content-Type line at all, which is a different case from
      // an empty value.
      std::string extra = c.content_type.empty() ? "" : "Content-Type: " + c.content_type + "\r\n";
      conn.send(http_response(200, extra, c.bytes));
    });
    env.route("api.tamrik.no", "127.0.0.1", server.port());
    auto result = http_request(request("https://api.tamrik.no/text"));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->at("body"), c.text) << c.content_type;
  }
}

TEST_F(HttpBridge, RefusedUrlsReachNoServer) {
  LocalTlsServer server([](const RawRequest&, Connection& c) { c.send(http_response(200, "", "")); });
  // The unapproved names are routed as well, so a request that slipped past the check would arrive
  // here and show in the connection count.
  for (const char* host : {"api.tamrik.no", "evil.example", "other.example"})
    env.route(host, "127.0.0.1", server.port());
  // Host names must match exactly: a trailing dot or an extra label is refused although the rest
  // is approved. In the last entry the text before the @ is user information, and the host is
  // evil.example.
  const char* refused[] = {
      "http://api.tamrik.no/",
      "https://evil.example/",
      "https://api.tamrik.no./",
      "https://x.api.tamrik.no/",
      "https://127.0.0.1/",
      "not a url",
      "",
      "https://api.openai.com@evil.example/",
  };
  for (const char* url : refused) {
    auto result = http_request(request(url));
    ASSERT_FALSE(result.ok()) << url;
    EXPECT_EQ(result.error().message, std::string("Refusing request to unapproved host: ") + url);
  }
  // This URL passes the host check; the line feed in the value makes valid_header_value fail
  // before curl is given anything.
  auto bad_header = http_request(request("https://api.tamrik.no/x", "get", {{"X-A", "line\nInjected: 1"}}));
  ASSERT_FALSE(bad_header.ok());
  EXPECT_TRUE(bad_header.error().message.starts_with("Request failed: "));
  // The message repeats the method as the caller wrote it, "get", not the upper-case form that
  // would be sent.
  EXPECT_TRUE(bad_header.error().message.ends_with(" (url: https://api.tamrik.no/x, method: get)"));
  auto bad_name = http_request(request("https://api.tamrik.no/x", "get", {{"X A", "v"}}));
  EXPECT_FALSE(bad_name.ok());
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpBridge, RedirectsAreFollowedOnlyToApprovedHosts) {
  LocalTlsServer evil([](const RawRequest&, Connection& c) { c.send(http_response(200, "", "stolen")); });
  // One server answers for both approved names, so requests().back() is the request after the
  // redirect, whether or not it changed origin. The final answer echoes method and body to show
  // what was kept.
  LocalTlsServer server([](const RawRequest& r, Connection& c) {
    if (r.target == "/to-evil") c.send(http_response(302, "Location: https://evil.example/x\r\n", ""));
    else if (r.target == "/to-http") c.send(http_response(301, "Location: http://api.tamrik.no/x\r\n", ""));
    else if (r.target == "/see-other") c.send(http_response(303, "Location: /landed\r\n", ""));
    else if (r.target == "/keep") c.send(http_response(307, "Location: https://api.tamrik.no/landed\r\n", ""));
    else if (r.target == "/cross") c.send(http_response(308, "Location: https://api.openai.com/landed\r\n", ""));
    else if (r.target == "/loop") c.send(http_response(302, "Location: /loop\r\n", ""));
    else c.send(http_response(200, "", r.method + " " + r.body));
  });
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  env.route("api.openai.com", "127.0.0.1", server.port());
  env.route("evil.example", "127.0.0.1", evil.port());

  auto post = [&](const char* path) {
    return http_request(request(std::string("https://api.tamrik.no") + path, "POST",
                                {{"Authorization", "Bearer secret"}, {"Content-Type", "text/plain"}}, "payload"));
  };
  auto refused = post("/to-evil");
  ASSERT_FALSE(refused.ok());
  // The text names both the refused target and the URL and method of the first request, so a
  // caller can tell which call led there.
  EXPECT_EQ(
      refused.error().message,
      "Request failed: redirect to a refused address: https://evil.example/x (url: https://api.tamrik.no/to-evil, "
      "method: POST)");
  // The host is approved here but the scheme is not: a redirect may not step down to plain http.
  EXPECT_FALSE(post("/to-http").ok());
  EXPECT_EQ(evil.connections(), 0);

  // The echo is the method, a space and the body, so "GET " means that the 303 turned the POST
  // into a GET and dropped its payload.
  EXPECT_EQ(post("/see-other")->at("body"), "GET ");
  // Headers that describe a body go together with the body.
  EXPECT_EQ(server.requests().back().header("Content-Type"), std::nullopt);
  EXPECT_EQ(post("/keep")->at("body"), "POST payload");
  // The Location is an absolute URL, but scheme, host and port are unchanged, so it counts as the
  // same origin and the credentials stay.
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer secret");
  EXPECT_EQ(post("/cross")->at("body"), "POST payload");
  EXPECT_EQ(server.requests().back().header("Authorization"), std::nullopt) << "credentials stay with their host";

  // Every page header that may hold a secret stays with its origin; only descriptive ones follow.
  const std::vector<std::pair<std::string, std::string>> provider_headers = {
      {"x-api-key", "sk-secret"}, {"X-Goog-Api-Key", "g-secret"},       {"anthropic-version", "2023-06-01"},
      {"Cookie", "s=1"},          {"Content-Type", "application/json"}, {"Accept", "text/event-stream"},
      {"Accept-Language", "nb"}};
  auto send_with_keys = [&](const char* path) {
    return http_request(request(std::string("https://api.tamrik.no") + path, "POST", provider_headers, "{}"));
  };
  ASSERT_TRUE(send_with_keys("/cross").ok());
  const RawRequest crossed = server.requests().back();
  // The version header is no credential, yet it is dropped too: follows_to_another_origin lists
  // what may follow, so a header it does not know stays behind.
  for (const char* gone : {"x-api-key", "x-goog-api-key", "anthropic-version", "cookie"})
    EXPECT_EQ(crossed.header(gone), std::nullopt) << gone << " followed a redirect to another origin";
  EXPECT_EQ(crossed.header("Content-Type"), "application/json");
  EXPECT_EQ(crossed.header("Accept"), "text/event-stream");
  EXPECT_EQ(crossed.header("Accept-Language"), "nb");
  ASSERT_TRUE(send_with_keys("/keep").ok());
  EXPECT_EQ(server.requests().back().header("x-api-key"), "sk-secret") << "the same origin keeps every header";

  // The counter is checked after each hop, so with a limit of n the server sees n + 1 requests
  // before the call fails.
  auto loop = post("/loop");
  ASSERT_FALSE(loop.ok());
  EXPECT_TRUE(loop.error().message.starts_with("Request failed: too many redirects")) << loop.error().message;
}

TEST_F(HttpBridge, AnswersThroughAProxyFromTheEnvironment) {
  LocalTlsServer server(
      [](const RawRequest&, Connection& c) { c.send(http_response(404, "X-Origin: server\r\n", "missing")); });
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  TunnelProxy proxy(server.port());
  setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  // An inherited exclusion list could name the host and make curl go direct, past the proxy.
  for (const char* name : {"NO_PROXY", "no_proxy"}) unsetenv(name);
  auto result = http_request(request("https://api.tamrik.no/x"));
  // Removed before the assertions, because a failed ASSERT leaves the test at once and later tests
  // would inherit the proxy.
  unsetenv("HTTPS_PROXY");
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_TRUE(proxy.tunnelled());
  // The proxy's own answer to CONNECT is not the server's answer.
  EXPECT_EQ(result->at("status"), 404);
  EXPECT_EQ(result->at("body"), "missing");
  EXPECT_EQ(result->at("headers").value("x-origin", ""), "server");
  // Proxy-Agent appears only in the proxy's reply to CONNECT, so its presence would mean that
  // those headers had been mixed with the server's.
  EXPECT_FALSE(result->at("headers").contains("proxy-agent"));
}

TEST_F(HttpBridge, CallsReuseOpenConnectionsAndEveryCheckStillHolds) {
  LocalTlsServer server(
      [](const RawRequest& r, Connection& c) {
        // The request has been recorded by now; closing without an answer is the case in which
        // curl would retry on a kept connection.
        if (r.target == "/drop") return c.cut();
        c.send(r.target == "/close" ? http_response(200, "", "closed") : kept_alive_response(200, "kept"));
      },
      "127.0.0.1", LocalTlsServer::kKeepAlive);
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  for (int i = 0; i < 3; ++i) {
    auto result = http_request(request("https://api.tamrik.no/x"));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->at("body"), "kept");
  }
  EXPECT_EQ(server.connections(), 1) << "calls in a row each opened a connection of their own";

  // Calls side by side each have a connection to themselves, and those are kept for later calls.
  constexpr int kThreads = 4;
  std::vector<std::future<bool>> side_by_side;
  for (int t = 0; t < kThreads; ++t)
    side_by_side.push_back(std::async(std::launch::async, [] {
      bool all_ok = true;
      for (int i = 0; i < 3; ++i) all_ok = all_ok && http_request(request("https://api.tamrik.no/x")).ok();
      return all_ok;
    }));
  // Waiting for every thread here also makes sure that the count below is read after all their
  // calls have ended.
  for (auto& done : side_by_side) EXPECT_TRUE(done.get());
  EXPECT_LE(server.connections(), kThreads);

  // A request that changes something goes out once: not on a kept connection, which curl would
  // silently send it again on when the server closes it before answering.
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH"}) {
    const auto sent_before = server.requests().size();
    EXPECT_FALSE(http_request(request("https://api.tamrik.no/drop", method, {}, "token")).ok()) << method;
    EXPECT_EQ(server.requests().size(), sent_before + 1) << method << " was sent more than once";
  }

  // A connection opened for an approved host is never lent to a fetch that must reach a public address.
  auto fetched = fetch_public_url("https://api.tamrik.no/x");
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error().message, "Request failed: connection to a non-public address refused for api.tamrik.no");

  // A proxy from the environment carries the next call although direct connections are open.
  const int direct = server.connections();
  TunnelProxy proxy(server.port());
  setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  for (const char* name : {"NO_PROXY", "no_proxy"}) unsetenv(name);
  auto proxied = http_request(request("https://api.tamrik.no/close"));
  unsetenv("HTTPS_PROXY");
  ASSERT_TRUE(proxied.ok()) << proxied.error().message;
  EXPECT_EQ(proxied->at("body"), "closed");
  EXPECT_TRUE(proxy.tunnelled());
  // The one extra connection is the proxy's own to the server; no increase would mean that the
  // call had used a kept direct connection.
  EXPECT_EQ(server.connections(), direct + 1);
}

TEST_F(HttpBridge, NoAnswerAndBrokenBodies) {
  // A server is started and destroyed just to learn a port on which nothing listens any more, so
  // that the connect is refused.
  uint16_t closed_port;
  {
    LocalTlsServer gone([](const RawRequest&, Connection&) {});
    closed_port = gone.port();
  }
  env.route("api.tamrik.no", "127.0.0.1", closed_port);
  auto refused = http_request(request("https://api.tamrik.no/", "get"));
  ASSERT_FALSE(refused.ok());
  // The middle of the message is curl's own wording, which can differ between versions, so only
  // the frame around it is fixed.
  EXPECT_TRUE(std::regex_match(refused.error().message,
                               std::regex(R"(Request failed: .+ \(url: https://api\.tamrik\.no/, method: get\))")))
      << refused.error().message;

  // The head promises 100 bytes and 7 come before the cut. As the head was complete, the failure
  // belongs to the body stage and has the other prefix.
  LocalTlsServer cut([](const RawRequest&, Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    c.cut();
  });
  SeamEnvironment fresh;
  fresh.route("api.tamrik.no", "127.0.0.1", cut.port());
  auto broken = http_request(request("https://api.tamrik.no/"));
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().message.starts_with("Read body failed: ")) << broken.error().message;
}

TEST_F(HttpBridge, AnswersAboveTheLimitFailWithTheirSize) {
  LocalTlsServer server([](const RawRequest& r, Connection& c) {
    // The limit itself is still allowed; one byte more is refused.
    const uint64_t size = kResponseLimitBytes + (r.target == "/over" ? 1 : 0);
    c.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(size) +
           "\r\nConnection: close\r\n\r\n");
    const std::string piece(1 << 20, 'a');
    // Each turn sends 1 MiB or what is left. With a limit of 67108864 bytes that is 64 full
    // pieces, and for /over a 65th of a single byte.
    for (uint64_t sent = 0; sent < size; sent += piece.size()) c.send(std::string_view(piece).substr(0, size - sent));
  });
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  auto at_limit = http_request(request("https://api.tamrik.no/at"));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().message;
  EXPECT_EQ(at_limit->at("body").get_ref<const std::string&>().size(), kResponseLimitBytes);
  auto over = http_request(request("https://api.tamrik.no/over"));
  ASSERT_FALSE(over.ok());
  EXPECT_TRUE(std::regex_match(over.error().message, std::regex(R"(Response too large \(\d+ bytes, limit 67108864\))")))
      << over.error().message;
}

TEST_F(HttpBridge, AServerThatGoesSilentFailsAfterTheStallLimit) {
  setenv("CORVINA_TEST_STALL_MS", "300", 1);
  // A guard object removes the variable on each way out of the test, including the early return of
  // a failed ASSERT.
  struct Unset {
    ~Unset() { unsetenv("CORVINA_TEST_STALL_MS"); }
  } unset;
  // The promise and future are declared before the server, whose handler refers to them, so they
  // outlive it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  LocalTlsServer server([&](const RawRequest& r, Connection& c) {
    if (r.target == "/after-head") c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf");
    // Holds the connection open and silent, so that the client's stall limit ends the call and not
    // a close. The 10 seconds are only a bound in case the release does not come.
    released.wait_for(std::chrono::seconds(10));
  });
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  auto before = http_request(request("https://api.tamrik.no/before-head"));
  auto after = http_request(request("https://api.tamrik.no/after-head"));
  auto upload = upload_attachment("https://api.tamrik.no/before-head", "", "f", {1});
  // Released once all three calls have returned and before the first ASSERT, so that a failure
  // does not leave handlers waiting while the server is torn down.
  release.set_value();
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error().message,
            "Request failed: no data moved for 300 ms (url: https://api.tamrik.no/before-head, method: GET)");
  ASSERT_FALSE(after.ok());
  // Four of the ten promised bytes arrived after a complete head, so this is a body failure, and
  // its text carries no URL or method. A limit in whole seconds would read "2 s" rather than "2000
  // ms".
  EXPECT_EQ(after.error().message, "Read body failed: no data moved for 300 ms");
  ASSERT_FALSE(upload.ok());
  EXPECT_EQ(upload.error().message, "Upload failed: no data moved for 300 ms (url: https://api.tamrik.no/before-head)");
}

TEST_F(HttpBridge, UploadSendsOneFilePartByteForByte) {
  LocalTlsServer server([](const RawRequest& r, Connection& c) {
    c.send(http_response(r.target == "/big" ? 413 : 200, "Content-Type: application/json\r\n", "{\"text\":\"t\"}"));
  });
  env.route("tamrik.no", "127.0.0.1", server.port());
  // Every byte value occurs once, zero, CR and LF included, so text handling anywhere on the way
  // would show as a difference.
  std::vector<uint8_t> all_bytes(256);
  for (int i = 0; i < 256; ++i) all_bytes[i] = uint8_t(i);
  struct Case {
    std::string filename;
    std::vector<uint8_t> data;
    std::string disposition;
  };
  // The third name would start a header line of its own if its line ends were sent raw.
  // Backslashes and UTF-8 letters pass unchanged, and an empty file still makes a complete part.
  const Case cases[] = {
      {"report.pdf", {'%', 'P', 'D', 'F'}, "filename=\"report.pdf\""},
      {"a\"b\\c.txt", {}, "filename=\"a%22b\\c.txt\""},
      {"x\r\nContent-Type: text/html\r\n.txt", all_bytes, "filename=\"x%0D%0AContent-Type: text/html%0D%0A.txt\""},
      {"bl\u00E5b\u00E6r.docx", {1, 2}, "filename=\"bl\u00E5b\u00E6r.docx\""},
  };
  for (const auto& c : cases) {
    auto result = upload_attachment("https://tamrik.no/api/ai/attachments", " tok ", c.filename, c.data);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->at("status"), 200);
    EXPECT_EQ(result->at("body"), "{\"text\":\"t\"}");
    const RawRequest sent = server.requests().back();
    EXPECT_EQ(sent.method, "POST");
    // The token is not trimmed: the separating space and the token's own first blank give two
    // spaces.
    EXPECT_EQ(sent.header("Authorization"), "Bearer  tok ");
    auto content_type = sent.header("Content-Type").value_or("");
    ASSERT_TRUE(content_type.starts_with("multipart/form-data; boundary=")) << content_type;
    // The prefix "multipart/form-data; boundary=" is 30 characters long; what follows is the
    // boundary, read from the request because the test cannot know it beforehand.
    const std::string boundary = content_type.substr(30);
    std::string expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; " + c.disposition +
                           "\r\n\r\n" + std::string(c.data.begin(), c.data.end()) + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(sent.body, expected) << c.filename;
  }

  auto no_token = upload_attachment("https://tamrik.no/big", "", "f", {1});
  ASSERT_TRUE(no_token.ok());
  EXPECT_EQ(no_token->at("status"), 413);
  // An empty token means no Authorization header at all, not an empty Bearer value.
  EXPECT_EQ(server.requests().back().header("Authorization"), std::nullopt);

  const int before = server.connections();
  // The URL is approved, so this gets as far as the header check, where the line feed in the token
  // is refused before a connection is made.
  auto bad_token = upload_attachment("https://tamrik.no/x", "a\nb", "f", {1});
  ASSERT_FALSE(bad_token.ok());
  EXPECT_TRUE(
      std::regex_match(bad_token.error().message, std::regex(R"(Upload failed: .+ \(url: https://tamrik\.no/x\))")));
  for (const char* url : {"http://tamrik.no/api/ai/attachments", "https://evil.example/", "tamrik.no"}) {
    auto refused = upload_attachment(url, "t", "f", {1});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, std::string("Refusing request to unapproved host: ") + url);
  }
  // Covers the bad token and the three refused URLs together: none of them opened a connection.
  EXPECT_EQ(server.connections(), before);
}

}  // namespace
}  // namespace corvina::net
