#include <gtest/gtest.h>

#include <regex>

#include "../testing/local_tls_server.h"
#include "http_bridge.h"

namespace corvina::net {
namespace {

using namespace testing;  // the local TLS servers and the seams that route to them

constexpr const char* kRefusedText = "URL must be a public https address (no localhost, no private IPs)";

// 127.0.0.2 stands for a public address (through the seam); 127.0.0.1 stays private.
struct PublicFetch : ::testing::Test {
  SeamEnvironment env;
  PublicFetch() { setenv("CORVINA_TEST_PUBLIC_ADDRESSES", "127.0.0.2", 1); }
};

TEST_F(PublicFetch, ReturnsAnyStatusWithTheBodyAsUtf8) {
  LocalTlsServer server(
      [](const RawRequest& r, Connection& c) {
        // A lone 0xE5 is a letter in ISO-8859-1 but an incomplete sequence in UTF-8, so decoding
        // as UTF-8 must give U+FFFD whatever the header declares.
        if (r.target == "/latin1")
          c.send(http_response(200, "Content-Type: text/html; charset=iso-8859-1\r\n", "bl\xE5"));
        else if (r.target == "/bom") c.send(http_response(200, "", "\xEF\xBB\xBFok"));
        else if (r.target == "/moved") c.send(http_response(302, "Location: https://other.example/landed\r\n", ""));
        else c.send(http_response(404, "X-Page: missing\r\n", "no page"));
      },
      "127.0.0.2");
  env.route("public.example", "127.0.0.2", server.port());
  env.route("other.example", "127.0.0.2", server.port());

  // The route is registered in lower case, so this also shows that host names match regardless of
  // case.
  auto latin1 = fetch_public_url("https://PUBLIC.example/latin1");
  ASSERT_TRUE(latin1.ok()) << latin1.error().message;
  EXPECT_EQ(latin1->at("body"), "bl\uFFFD") << "the charset is not consulted";
  EXPECT_EQ(fetch_public_url("https://public.example/bom")->at("body"), "\uFEFFok");
  auto missing = fetch_public_url("https://public.example/nothing");
  EXPECT_EQ(missing->at("status"), 404);
  EXPECT_EQ(missing->at("body"), "no page");
  // Sent as `X-Page` but looked up in lower case: the result holds lower-cased header names.
  EXPECT_EQ(missing->at("headers")["x-page"], "missing");
  // The 302 is followed. The server has no branch for /landed, so the second hop ends in its 404.
  EXPECT_EQ(fetch_public_url("https://public.example/moved")->at("status"), 404);
  EXPECT_EQ(server.requests().back().target, "/landed");
  EXPECT_EQ(server.requests().back().method, "GET");
}

TEST_F(PublicFetch, PrivateAddressesAreRefusedOnEveryHop) {
  LocalTlsServer private_server([](const RawRequest&, Connection& c) { c.send(http_response(200, "", "secret")); });
  LocalTlsServer public_server(
      [&](const RawRequest& r, Connection& c) {
        if (r.target == "/to-private-name") c.send(http_response(302, "Location: https://private.example/\r\n", ""));
        else if (r.target == "/to-loopback")
          c.send(
              http_response(302, "Location: https://127.0.0.1:" + std::to_string(private_server.port()) + "/\r\n", ""));
        else if (r.target == "/to-http") c.send(http_response(302, "Location: http://public.example/\r\n", ""));
        else c.send(http_response(200, "", "fine"));
      },
      "127.0.0.2");
  env.route("public.example", "127.0.0.2", public_server.port());
  env.route("private.example", "127.0.0.1", private_server.port());  // a DNS name that resolves to 127.0.0.1

  for (const char* url : {"https://localhost/", "https://127.1/", "https://0x7f.0.0.1/", "https://[::1]/",
                          "http://public.example/", "https://router.local/", "ftp://public.example/"}) {
    auto result = fetch_public_url(url);
    ASSERT_FALSE(result.ok()) << url;
    EXPECT_EQ(result.error().message, kRefusedText) << url;
  }
  auto direct = fetch_public_url("https://private.example/");
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error().message, "Request failed: connection to a non-public address refused for private.example");
  // The first hop succeeds in each case; the redirect target is what must be refused. The loopback
  // target carries the private server's real port, so following it would show up in the connection
  // count.
  for (const char* path : {"/to-private-name", "/to-loopback", "/to-http"}) {
    auto result = fetch_public_url(std::string("https://public.example") + path);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_TRUE(result.error().message.starts_with("Request failed: ")) << result.error().message;
  }
  EXPECT_EQ(private_server.connections(), 0);
  // Proves that the route and the server work, so the failures above come from the checks.
  EXPECT_EQ(fetch_public_url("https://public.example/")->at("body"), "fine");
}

TEST_F(PublicFetch, AProxyFromTheEnvironmentIsNotBypassedByCurlsOwnExceptions) {
  LocalTlsServer private_server([](const RawRequest&, Connection& c) { c.send(http_response(200, "", "secret")); });
  env.route("private.example", "127.0.0.1", private_server.port());
  uint16_t dead_port;
  {
    // Opened only to obtain a port number; closing it at the end of the block leaves a proxy
    // address where nothing of this test listens.
    LocalTlsServer gone([](const RawRequest&, Connection&) {});
    dead_port = gone.port();
  }
  setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(dead_port)).c_str(), 1);
  // Exception lists that curl reads differently from a plain comma-separated list of names.
  for (const char* no_proxy : {"other.example private.example", "other.example\tprivate.example"}) {
    setenv("NO_PROXY", no_proxy, 1);
    auto result = fetch_public_url("https://private.example/");
    EXPECT_FALSE(result.ok()) << no_proxy;
  }
  // Environment variables last for the whole process, so a later test would otherwise pick up the
  // dead proxy.
  unsetenv("NO_PROXY");
  unsetenv("HTTPS_PROXY");
  // The dead proxy makes the fetch fail, but so could other things; only this count shows that no
  // direct connection was made.
  EXPECT_EQ(private_server.connections(), 0);
}

TEST_F(PublicFetch, SizeLimitAcceptsTheLimitAndRefusesMore) {
  LocalTlsServer server(
      [](const RawRequest& r, Connection& c) {
        // 10485760 bytes for /exact and 10485761 for /over, one on each side of the boundary.
        const size_t size = r.target == "/exact" ? kPublicFetchLimitBytes : kPublicFetchLimitBytes + 1;
        c.send(http_response(200, "", std::string(size, 'a')));
      },
      "127.0.0.2");
  env.route("public.example", "127.0.0.2", server.port());
  auto exact = fetch_public_url("https://public.example/exact");
  ASSERT_TRUE(exact.ok()) << exact.error().message;
  EXPECT_EQ(exact->at("body").get<std::string>().size(), kPublicFetchLimitBytes);
  auto over = fetch_public_url("https://public.example/over");
  ASSERT_FALSE(over.ok());
  std::smatch m;
  const std::string text = over.error().message;
  ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(Response too large \((\d+) bytes, limit 10485760\))"))) << text;
  // The reported size only has to exceed the limit, so the test does not depend on how much had
  // been read when the fetch gave up.
  EXPECT_GT(std::stoull(m[1]), kPublicFetchLimitBytes);
}

TEST_F(PublicFetch, TimeLimitCoversTheHeadAndTheBody) {
  // Both paths keep the connection open for about 1500 ms, well past this limit of 700 ms.
  setenv("CORVINA_TEST_FETCH_TIMEOUT_MS", "700", 1);
  LocalTlsServer server(
      [](const RawRequest& r, Connection& c) {
        if (r.target == "/silent") {
          c.pause(std::chrono::milliseconds(1500));
          return;
        }
        // Promises 100 bytes but sends 15, one every 100 ms. Data keeps moving, so a limit on idle
        // time would not end this; only a limit on the total does.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        for (int i = 0; i < 15; ++i) {
          c.send("x");
          c.pause(std::chrono::milliseconds(100));
        }
      },
      "127.0.0.2");
  env.route("public.example", "127.0.0.2", server.port());
  auto silent = fetch_public_url("https://public.example/silent");
  ASSERT_FALSE(silent.ok());
  EXPECT_TRUE(silent.error().message.starts_with("Request failed: ")) << silent.error().message;
  auto trickle = fetch_public_url("https://public.example/trickle");
  ASSERT_FALSE(trickle.ok());
  EXPECT_TRUE(trickle.error().message.starts_with("Read body failed: ")) << trickle.error().message;
}

}  // namespace
}  // namespace corvina::net
