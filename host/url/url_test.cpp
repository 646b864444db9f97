#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "../net/approved_hosts.h"
#include "url.h"

namespace corvina::net {
namespace {

TEST(ApprovedHosts, AreTheSevenHostsOfTheMakersOrigins) {
  // Vector equality also compares order and length, so adding, dropping or moving a host fails
  // here.
  EXPECT_EQ(approved_hosts(),
            (std::vector<std::string>{"tamrik.no", "www.tamrik.no", "api.tamrik.no", "api.openai.com", "api.mistral.ai",
                                      "api.anthropic.com", "generativelanguage.googleapis.com"}));
}

// A row passes only with https and a host equal to a listed one after parsing. Case, port and
// userinfo don't matter, but a trailing dot or an extra label makes a different host.
TEST(ApprovedHosts, TestsTheParsedHostOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://api.tamrik.no/v1/chat", true},
      {"HTTPS://API.TAMRIK.NO/x", true},
      {"https://api.openai.com:8443/v1", true},
      {"https://user:pw@api.anthropic.com/", true},
      {"https://generativelanguage.googleapis.com", true},
      {"https://tamrik.no/api/ai/attachments", true},
      {"https://api.tamrik.no./", false},
      {"https://x.api.tamrik.no/", false},
      {"https://tamrik.no.evil.example/", false},
      {"http://api.tamrik.no/", false},
      {"wss://api.tamrik.no/", false},
      {"https://104.18.0.1/", false},
      {"https://[::1]/", false},
      // The backslash ends the authority: the host is api.openai.com, and curl is handed that form.
      {"https://API.openai.com\\@evil.example/", true},
      {"https://api.openai.com@evil.example/", false},
      {"https://evil.example@api.openai.com/", true},
      // A decoded NUL in a non-ASCII domain once cut the domain short at the IDNA step.
      {"https://\xEF\xBD\x81pi.tamrik.no%00.evil.com/", false},
      {"not a url", false},
      {"", false},
      {"api.tamrik.no", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_approved_api_host(url), expected) << url;
}

TEST(PublicUrl, RefusesLocalNamesAndPrivateRanges) {
  const std::pair<const char*, bool> cases[] = {
      {"https://localhost/", false},
      {"https://127.0.0.1/", false},
      {"https://10.1.2.3/", false},
      {"https://172.31.0.1/", false},
      {"https://192.168.0.10/", false},
      {"https://169.254.1.1/", false},
      {"https://224.0.0.1/", false},
      {"https://0.0.0.0/", false},
      {"https://255.255.255.255/", false},
      {"https://172.32.0.1/", true},
      {"https://100.64.0.1/", true},
      {"https://0x7f.1/", false},
      {"https://2130706433/", false},
      {"https://127.1/", false},
      {"https://[::1]/", false},
      {"https://[0:0:0:0:0:0:0:1]/", false},
      {"https://[::]/", false},
      {"https://[ff02::1]/", false},
      {"https://[2001:db8::1]/", true},
      {"https://printer.local/", false},
      {"https://db.corp.internal/", false},
      {"https://local/", true},
      {"https://internal.example/", true},
      {"http://example.com/", false},
      {"HTTPS://EXAMPLE.COM/", true},
      {"https://localhost.example/", true},
      {"https://LOCALHOST/", false},
      {"https://[::ffff:127.0.0.1]/", true},  // text rule only; the connected address is checked later
      {"nonsense", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_public_https_url(url), expected) << url;
}

TEST(PublicAddress, RefusesEverySpecialRangeOfTheConnectedAddress) {
  const std::pair<const char*, bool> cases[] = {
      {"8.8.8.8", true},
      {"127.0.0.1", false},
      {"127.9.9.9", false},
      {"10.0.0.1", false},
      {"192.168.1.1", false},
      {"172.16.0.1", false},
      {"169.254.169.254", false},
      {"0.0.0.0", false},
      {"0.1.2.3", false},
      {"100.64.0.1", false},
      {"224.0.0.1", false},
      {"255.255.255.255", false},
      {"2606:4700::1", true},
      {"::1", false},
      {"::", false},
      {"fe80::1", false},
      {"fc00::1", false},
      {"fd12::1", false},
      {"ff02::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:8.8.8.8", false},
      {"::127.0.0.1", false},
      {"64:ff9b::a00:1", false},
      {"64:ff9b::808:808", true},
  };
  for (const auto& [text, expected] : cases) {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    // inet_pton returns 0 for text that isn't dotted IPv4, which sends the IPv6 rows to the other
    // branch.
    if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
      v4.sin_family = AF_INET;
      EXPECT_EQ(is_public_address(&v4, sizeof v4), expected) << text;
    } else {
      // Stops the test on a mistyped row; otherwise v6 would stay all zero, which is "::", and a
      // row expecting false could pass for the wrong reason.
      ASSERT_EQ(inet_pton(AF_INET6, text, &v6.sin6_addr), 1) << text;
      v6.sin6_family = AF_INET6;
      EXPECT_EQ(is_public_address(&v6, sizeof v6), expected) << text;
    }
  }
}

}  // namespace
}  // namespace corvina::net
