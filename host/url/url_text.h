// Code points as the URL parser reads them, and the percent-encode sets it writes them with.
// Internal to host/url.
#pragma once

#include <string>
#include <string_view>

namespace corvina::net::url_text {

// Past the end of the input, as the parsers read it.
inline constexpr char32_t kEof = 0xFFFFFFFF;

inline bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline char32_t to_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline int hex_value(char32_t c) {
  if (is_digit(c)) return int(c - '0');
  return int(to_lower(c) - 'a' + 10);
}

// UTF-8 to code points; each invalid sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view in);
std::string encode_utf8(std::u32string_view in);

enum class EncodeSet { kC0, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// Appends `c`, percent-encoding its UTF-8 bytes when it is in `set`.
void percent_encode(std::string& out, char32_t c, EncodeSet set);

}  // namespace corvina::net::url_text
