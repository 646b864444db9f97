/*
 * Turns text into a Url, resolved against a base when one is given, and writes a Url back out as
 * text. parse_url decodes and trims the input, then walks it one code point at a time through the
 * State machine. The scheme, relative and file states decide what is taken from the base; the
 * authority, host and port states fill in the connection part, with parse_host settling the form
 * of the host; the path, query and fragment states encode the rest. Because the parts are stored
 * in encoded form, path() and href() only join them with delimiters.
 */
#include "url.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "url_host.h"
#include "url_text.h"

namespace corvina::net {

using namespace url_text;

namespace {

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// For these schemes the parser reads a backslash as a slash and has parse_host treat the host as a
// domain or IPv4 address; other schemes get an opaque host.
bool special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// --- path helpers -------------------------------------------------------------------------------

bool ieq(std::string_view a, std::string_view b) {
  // The loop indexes b by the length of a, so unequal lengths must leave here.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return true;
}

// Dot segments count in escaped form and in either case: "%2E" is "." and ".%2e" is "..".
// Otherwise an escaped ".." would stay in the path as an ordinary segment.
bool single_dot(std::string_view s) { return s == "." || ieq(s, "%2e"); }
bool double_dot(std::string_view s) { return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e"); }
bool windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool normalized_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }
// A drive letter counts only when the input ends after it or a delimiter follows: "C|" and "C:/x"
// match, "C:x" does not.
bool starts_with_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
  if (s.size() == 2) return true;
  char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// A relative reference keeps the base's credentials, host and port.
void take_authority(Url& url, const Url& base) {
  url.username = base.username;
  url.password = base.password;
  url.host_kind = base.host_kind;
  url.host = base.host;
  url.port = base.port;
}

void shorten_path(Url& url) {
  auto& path = url.path_segments;
  if (url.scheme == "file" && path.size() == 1 && normalized_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

// States of the walk in parse_url. One iteration handles one character in one state. A --p beside
// a state change cancels the loop's ++p, so the new state reads the same character again; an extra
// ++p skips one.
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

}  // namespace

bool Url::is_special() const { return special_scheme(scheme); }

std::optional<uint16_t> Url::effective_port() const { return port ? port : default_port(scheme); }

// Each segment brings its own leading slash, so the segments "a" and "" give "/a/", and an empty
// list gives an empty string.
std::string Url::path() const {
  if (opaque_path) return opaque;
  std::string out;
  for (const auto& segment : path_segments) out += "/" + segment;
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (has_host()) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path_segments.size() > 1 && path_segments[0].empty()) {
    out += "/.";
  }
  out += path();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::bare_host() const {
  // The IPv6 form is stored with its brackets, so cutting the first and last character leaves the
  // text that parse_ipv6_text takes.
  if (host_kind == HostKind::kIPv6) return host.substr(1, host.size() - 2);
  return host;
}

Result<Url> parse_url(std::string_view raw, const Url* base) {
  std::u32string input = decode_utf8(raw);
  // Leading and trailing C0 controls and spaces go, then every tab and newline.
  size_t first = 0, last = input.size();
  while (first < last && input[first] <= 0x20) ++first;
  while (last > first && input[last - 1] <= 0x20) --last;
  input = input.substr(first, last - first);
  std::erase_if(input, [](char32_t c) { return c == '\t' || c == '\n' || c == '\r'; });

  Url url;
  State state = State::kSchemeStart;
  std::u32string buffer;
  // These outlive a single '@'. In "a:b@c:d@h" the first colon ends the username for good, so
  // everything later up to the last '@' goes to the password.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  std::string path_buffer;  // the percent-encoded segment being built in the path state

  // Signed, because p drops to -1 when the walk is sent back to the first character.
  const ptrdiff_t n = ptrdiff_t(input.size());
  // The pointer may step back onto the end so that a state change sees it once more.
  for (ptrdiff_t p = 0; p <= n; ++p) {
    const char32_t c = p < n ? input[p] : kEof;
    auto remaining_starts = [&](char32_t x) { return p + 1 < n && input[p + 1] == x; };
    // Reflects the scheme as it was when this character was reached. kScheme and kRelative set the
    // scheme themselves, so they must ask url.is_special() afresh.
    const bool special = url.is_special();
    switch (state) {
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer += to_lower(c);
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (c != kEof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer += to_lower(c);
        } else if (c == ':') {
          url.scheme = encode_utf8(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (url.is_special() && base && base->scheme == url.scheme) {
            // With a base of the same special scheme, "http:x" is a relative reference; only two
            // slashes after the colon make it absolute.
            state = State::kSpecialRelativeOrAuthority;
          } else if (url.is_special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts('/')) {
            state = State::kPathOrAuthority;
            // Skips the slash just seen ahead, so kPathOrAuthority looks at the character after
            // it: a second slash starts an authority, anything else a path.
            ++p;
          } else {
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          // The start only looked like a scheme, as in "img/a.png". The buffer holds a lower-cased
          // copy, so it is dropped and the input is read again from its first character.
          buffer.clear();
          state = State::kNoScheme;
          p = -1;
        }
        break;

      case State::kNoScheme:
        // A relative reference needs a base, and a base with an opaque path has no segments to
        // resolve against. Only a fragment can be added to it: "#f" on "mailto:x" gives
        // "mailto:x#f".
        if (!base || (base->opaque_path && c != '#')) return fail("invalid URL");
        if (base->opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.opaque_path = true;
          url.opaque = base->opaque;
          url.query = base->query;
          url.fragment = "";
          state = State::kFragment;
        } else if (base->scheme != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        // base is not null here: kNoScheme fails without one, and kSpecialRelativeOrAuthority is
        // entered only with one.
        url.scheme = base->scheme;
        if (c == '/' || (url.is_special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          // An empty reference ends with these copies: the base's path and query stay, but its
          // fragment is not taken over.
          take_authority(url, *base);
          url.path_segments = base->path_segments;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          take_authority(url, *base);
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        if (c == '/' && remaining_starts('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kSpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // The earlier '@' was not the end of the credentials after all, so it goes back in
          // escaped form: "u@v@h" has the username "u%40v" and the host h.
          if (at_sign_seen) buffer = U"%40" + buffer;
          at_sign_seen = true;
          for (char32_t b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(password_token_seen ? url.password : url.username, b, EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail("missing host");
          p -= ptrdiff_t(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer += c;
        }
        break;

      case State::kHost:
        // A colon inside brackets belongs to an IPv6 address; in "[::1]:80" only the last one
        // starts the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("missing host");
          Host host = TRY(parse_host(buffer, !special));
          url.host_kind = host.kind;
          url.host = host.text;
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return fail("missing host");
          if (buffer.empty()) {
            url.host_kind = HostKind::kEmpty;
            url.host.clear();
          } else {
            Host host = TRY(parse_host(buffer, !special));
            url.host_kind = host.kind;
            url.host = host.text;
          }
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += c;
        }
        break;

      case State::kPort:
        if (is_digit(c)) {
          buffer += c;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            uint32_t value = 0;
            for (char32_t d : buffer) {
              value = value * 10 + (d - '0');
              // Checked after each digit, so value never passes 655359 and cannot wrap, however
              // many digits follow. Leading zeros are harmless: "0080" is 80.
              if (value > 65535) return fail("port out of range");
            }
            if (default_port(url.scheme) == value) url.port.reset();
            else url.port = uint16_t(value);
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return fail("invalid port");
        }
        break;

      case State::kFile:
        url.scheme = "file";
        url.host_kind = HostKind::kEmpty;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->scheme == "file") {
          url.host_kind = base->host_kind;
          url.host = base->host;
          url.path_segments = base->path_segments;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.reset();
            // A reference with its own drive letter replaces the whole base path; any other
            // replaces just the last segment.
            if (!starts_with_drive_letter(std::u32string_view(input).substr(p))) shorten_path(url);
            else url.path_segments.clear();
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host_kind = base->host_kind;
            url.host = base->host;
            if (!starts_with_drive_letter(std::u32string_view(input).substr(p)) && !base->path_segments.empty() &&
                normalized_drive_letter(base->path_segments[0]))
              url.path_segments.push_back(base->path_segments[0]);
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (windows_drive_letter(encode_utf8(buffer))) {
            // The buffer is kept: it becomes the path's first segment.
            path_buffer = encode_utf8(buffer);
            buffer.clear();
            state = State::kPath;
          } else if (buffer.empty()) {
            url.host_kind = HostKind::kEmpty;
            url.host.clear();
            state = State::kPathStart;
          } else {
            Host host = TRY(parse_host(buffer, false));
            url.host_kind = host.kind;
            url.host = host.text;
            if (url.host == "localhost") {
              url.host_kind = HostKind::kEmpty;
              url.host.clear();
            }
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer += c;
        }
        break;

      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          // A dot segment at the end leaves an empty segment, which keeps the trailing slash:
          // "/a/b/.." gives "/a/" and "/a/." gives "/a/". Before a slash it adds nothing, so
          // "/a/./b" gives "/a/b".
          if (double_dot(path_buffer)) {
            shorten_path(url);
            if (!slash) url.path_segments.push_back("");
          } else if (single_dot(path_buffer) && !slash) {
            url.path_segments.push_back("");
          } else if (!single_dot(path_buffer)) {
            // Only the first segment of a file path can be a drive; "C|" is stored as "C:" so that
            // shorten_path recognises it.
            if (url.scheme == "file" && url.path_segments.empty() && windows_drive_letter(path_buffer))
              path_buffer[1] = ':';
            url.path_segments.push_back(path_buffer);
          }
          path_buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          }
        } else {
          percent_encode(path_buffer, c, EncodeSet::kPath);
        }
        break;

      case State::kOpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          percent_encode(url.opaque, c, EncodeSet::kC0);
        }
        break;

      case State::kQuery:
        if (c == '#' || c == kEof) {
          for (char32_t b : buffer)
            percent_encode(*url.query, b, special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          }
        } else {
          buffer += c;
        }
        break;

      case State::kFragment:
        // Each transition to this state sets url.fragment first, as those to kQuery set url.query,
        // so the dereference is valid. A new transition must do the same.
        if (c != kEof) percent_encode(*url.fragment, c, EncodeSet::kFragment);
        break;
    }
  }
  return url;
}

}  // namespace corvina::net
