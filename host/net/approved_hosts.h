// Which outbound URLs the host may send to: the seven approved https hosts of the page's own
// requests, and the public-address rules of the public page fetch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "../url/url.h"

namespace corvina::net {

// The seven approved host names, from the maker's origins in host/config/hosts.json.
const std::vector<std::string>& approved_hosts();

// An https URL whose host, as the parser serialises it, is one of the approved hosts.
bool is_approved_https_url(const Url& url);
// The same test on a URL text; a text that does not parse gives false.
bool is_approved_api_host(std::string_view url_text);

// The public page fetch's text test: https, a host, not a local name, private IPv4 range or
// special IPv6 address. Resolves nothing; the connected address is checked separately.
bool is_public_https_url(const Url& url);
bool is_public_https_url(std::string_view url_text);

// The connected-address test: false for private, loopback, link-local, unique-local, multicast,
// reserved and IPv4-mapped addresses. `address` is a sockaddr_in or sockaddr_in6.
bool is_public_address(const void* sockaddr, size_t length);

}  // namespace corvina::net
