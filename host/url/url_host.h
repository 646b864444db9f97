// The host part of a URL: IPv4 and IPv6 addresses, domains (to their ASCII form through IDNA) and
// the opaque hosts of other schemes. Internal to host/url; url.h has the public readers.
#pragma once

#include <string>
#include <string_view>

#include "../base/result.h"
#include "url.h"

namespace corvina::net {

struct Host {
  HostKind kind;
  std::string text;  // serialised
};

// Parses the host text between the authority's "@" and its port; `not_special` for the schemes
// whose hosts stay opaque.
Result<Host> parse_host(std::u32string_view in, bool not_special);

}  // namespace corvina::net
