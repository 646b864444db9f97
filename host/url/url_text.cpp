/*
 * Converts between UTF-8 and the code points the URL parser works on, and escapes single code
 * points on output. Decoding replaces bad input instead of failing, so callers have no error to
 * handle.
 */
#include "url_text.h"

#include "../base/utf8_sequence.h"

namespace corvina::net::url_text {

std::u32string decode_utf8(std::string_view in) {
  std::u32string out;
  // One code point takes at least one byte, so the byte count is enough room.
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    auto [kind, length] = utf8_sequence(in.substr(i));
    out += kind == Utf8Sequence::kValid ? utf8_code_point(in.substr(i, length)) : char32_t(0xFFFD);
    i += length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view in) {
  std::string out;
  for (char32_t c : in) append_utf8(out, c);
  return out;
}

namespace {

bool in_set(char32_t c, EncodeSet set) {
  // Controls and non-ASCII are escaped in every set, so the unescaped path only narrows printable
  // ASCII to char.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0: return false;
    case EncodeSet::kFragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery: return in_set(c, EncodeSet::kQuery) || c == '\'';
    case EncodeSet::kPath: return in_set(c, EncodeSet::kQuery) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return in_set(c, EncodeSet::kPath) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

}  // namespace

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  // '%' is in no set, so existing escapes pass through unchanged. U+00E9 becomes bytes C3 A9,
  // written "%C3%A9".
  if (!in_set(c, set)) {
    out += char(c);
    return;
  }
  static const char* kHex = "0123456789ABCDEF";
  std::string bytes;
  append_utf8(bytes, c);
  for (unsigned char b : bytes) {
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

}  // namespace corvina::net::url_text
