// A WHATWG URL parser of our own. Every outbound URL is checked on the parsed form and handed to
// curl as href(), so the host that was checked is the host that is connected to.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../base/result.h"

namespace corvina::net {

enum class HostKind {
  kNone,    // no host at all (mailto:x, a path-only URL)
  kEmpty,   // an empty host (file:///x)
  kDomain,  // a domain in its ASCII (punycode) form, lower case
  kIPv4,    // dotted decimal
  kIPv6,    // compressed, lower case, in brackets
  kOpaque,  // the host of a non-special scheme, percent-encoded
};

struct Url {
  std::string scheme;  // lower case, without the colon
  std::string username;
  std::string password;
  HostKind host_kind = HostKind::kNone;
  std::string host;              // serialised; empty when host_kind is kNone or kEmpty
  std::optional<uint16_t> port;  // absent when none was given or it is the scheme's default
  bool opaque_path = false;
  std::vector<std::string> path_segments;  // when !opaque_path
  std::string opaque;                      // when opaque_path
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool has_host() const { return host_kind != HostKind::kNone; }
  bool is_special() const;
  // The port that a connection goes to: the given one or the scheme's default.
  std::optional<uint16_t> effective_port() const;
  std::string path() const;  // serialised path
  std::string href() const;
  // The host without the brackets of an IPv6 address.
  std::string bare_host() const;
};

// Parses `input` as an absolute URL, or relative to `base` when one is given. The failure text is
// only for diagnostics; callers decide the page-facing text.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The 32-bit value of a dotted-decimal IPv4 address as the parser serialises it.
std::optional<uint32_t> parse_ipv4_dotted(std::string_view text);
// The eight 16-bit pieces of an IPv6 address (without brackets).
std::optional<std::array<uint16_t, 8>> parse_ipv6_text(std::string_view text);

}  // namespace corvina::net
