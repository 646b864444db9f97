#include "utf8.h"

#include "../base/utf8_sequence.h"

namespace corvina::desktop {

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  auto [kind, length] = utf8_sequence(text.substr(at));
  if (kind != Utf8Sequence::kValid) return std::nullopt;
  char32_t c = utf8_code_point(text.substr(at, length));
  at += length;
  return c;
}

bool is_valid_utf8(std::string_view text) { return utf8_well_formed(text); }

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char b : text) {
    if ((b & 0xC0) != 0x80) ++units;  // every character starts with one non-continuation byte
    if ((b & 0xF8) == 0xF0) ++units;  // a four-byte form is a surrogate pair
  }
  return units;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    auto c = next_code_point(text, next);
    if (!c || !is_white_space(*c)) break;
    begin = next;
  }
  // Scanning forward keeps the decoding simple; the end is after the last non-space character.
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    auto c = next_code_point(text, at);
    if (!c) return text.substr(begin);
    if (!is_white_space(*c)) end = at;
  }
  return text.substr(begin, end - begin);
}

}  // namespace corvina::desktop
