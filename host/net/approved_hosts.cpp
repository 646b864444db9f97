/*
 * Decides where outbound requests may go, by two separate rules: a fixed list of exact host names,
 * and a test for public destinations. The list is built once from the configured origins and
 * compared with parsed URLs. The public rule has two steps, one on the URL's text and one on a
 * socket address, and both use is_public_ipv4. The address step refuses more ranges than the text
 * step, and it can judge what a host name resolved to.
 */
#include "approved_hosts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "maker_hosts.h"
#include "test_seams.h"

namespace corvina::net {
namespace {

std::string host_of_origin(std::string_view origin) {
  auto url = parse_url(origin);
  return url.ok() ? url->host : std::string();
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_public_ipv4(uint32_t a, bool connected) {
  const uint32_t first = a >> 24, second = (a >> 16) & 255;
  if (first == 10 || first == 127) return false;
  if (first == 169 && second == 254) return false;
  if (first == 192 && second == 168) return false;
  if (first == 172 && second >= 16 && second <= 31) return false;
  if (a == 0 || a == 0xFFFFFFFF) return false;
  if (first >= 224 && first <= 239) return false;
  if (connected) {
    // Beyond the text rules: "this network" (0.0.0.0 reaches the local machine on Linux), the shared
    // address space of carrier NAT, and the reserved block above multicast.
    if (first == 0) return false;
    if (first == 100 && (second & 0xC0) == 64) return false;
    if (first >= 240) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& approved_hosts() {
  // Built on the first call; C++ makes that initialisation happen once even when several threads
  // arrive together.
  static const std::vector<std::string> hosts = [] {
    std::vector<std::string> list = {host_of_origin(config::kMakerWebOrigin),
                                     host_of_origin(config::kMakerWebAltOrigin),
                                     host_of_origin(config::kMakerApiOrigin)};
    for (auto origin : config::kProviderOrigins) list.push_back(host_of_origin(origin));
    return list;
  }();
  return hosts;
}

// The host must equal a list entry in full, so a subdomain of an approved host does not match. IP
// address hosts are turned down before the list is searched.
bool is_approved_https_url(const Url& url) {
  if (url.scheme != "https" || url.host_kind != HostKind::kDomain) return false;
  const auto& hosts = approved_hosts();
  return std::find(hosts.begin(), hosts.end(), url.host) != hosts.end();
}

bool is_approved_api_host(std::string_view url_text) {
  auto url = parse_url(url_text);
  return url.ok() && is_approved_https_url(*url);
}

bool is_public_https_url(const Url& url) {
  if (url.scheme != "https" || !url.has_host() || url.host.empty()) return false;
  const std::string host = url.host;  // already lower case as the parser serialises it
  if (host == "localhost" || host == "127.0.0.1" || host == "0.0.0.0" || host == "[::1]") return false;
  // The parser has already classed the host as IPv4, so the result is used without a test for
  // empty.
  if (url.host_kind == HostKind::kIPv4) return is_public_ipv4(*parse_ipv4_dotted(host), false);
  if (url.host_kind == HostKind::kIPv6) {
    auto pieces = *parse_ipv6_text(url.bare_host());
    bool unspecified = std::all_of(pieces.begin(), pieces.end(), [](uint16_t p) { return p == 0; });
    bool loopback =
        std::all_of(pieces.begin(), pieces.begin() + 7, [](uint16_t p) { return p == 0; }) && pieces[7] == 1;
    // The last term is multicast, ff00::/8. Link-local and unique-local addresses such as fe80::1
    // pass here and are refused by is_public_address.
    return !(unspecified || loopback || (pieces[0] >> 8) == 0xFF);
  }
  return !(ends_with(host, ".local") || ends_with(host, ".internal"));
}

bool is_public_https_url(std::string_view url_text) {
  auto url = parse_url(url_text);
  return url.ok() && is_public_https_url(*url);
}

bool is_public_address(const void* address, size_t length) {
  const auto* sa = static_cast<const sockaddr*>(address);
  char text[INET6_ADDRSTRLEN] = {};
  // Stays false for any other address family and for a length too short for its family.
  bool is_public = false;
  if (sa->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const auto* in = static_cast<const sockaddr_in*>(address);
    is_public = is_public_ipv4(ntohl(in->sin_addr.s_addr), true);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  } else if (sa->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    const auto* in6 = static_cast<const sockaddr_in6*>(address);
    const uint8_t* b = in6->sin6_addr.s6_addr;
    static const uint8_t kZero[12] = {};
    const bool mapped = std::memcmp(b, kZero, 10) == 0 && b[10] == 0xFF && b[11] == 0xFF;
    const bool compatible = std::memcmp(b, kZero, 12) == 0;  // ::, ::1 and the old ::a.b.c.d form
    const bool link_local = b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
    const bool site_local = b[0] == 0xFE && (b[1] & 0xC0) == 0xC0;
    const bool unique_local = (b[0] & 0xFE) == 0xFC;
    const bool multicast = b[0] == 0xFF;
    // The well-known NAT64 prefix carries an IPv4 address that the gateway then connects to.
    static const uint8_t kNat64[12] = {0x00, 0x64, 0xFF, 0x9B};
    const bool nat64 = std::memcmp(b, kNat64, 12) == 0;
    const uint32_t embedded = uint32_t(b[12]) << 24 | uint32_t(b[13]) << 16 | uint32_t(b[14]) << 8 | b[15];
    is_public = !(mapped || compatible || link_local || site_local || unique_local || multicast) &&
                !(nat64 && !is_public_ipv4(embedded, true));
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
  }
#ifdef CORVINA_TEST_SEAMS
  if (!is_public && test_seams_public_address(text)) return true;
#endif
  return is_public;
}

}  // namespace corvina::net
