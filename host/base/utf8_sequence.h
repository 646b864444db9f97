// UTF-8 by the Unicode standard's rules, shared by every reader of outside text: each ill-formed
// maximal subpart stands for one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace corvina {

enum class Utf8Sequence { kValid, kInvalid, kIncomplete };

// What the bytes at the start of `s` (not empty) are: a well-formed sequence of the returned length,
// an ill-formed maximal subpart of that length, or a well-formed start cut off by the end of `s`
// after the returned length.
inline std::pair<Utf8Sequence, std::size_t> utf8_sequence(std::string_view s) {
  unsigned char lead = s[0];
  if (lead < 0x80) return {Utf8Sequence::kValid, 1};
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte; later ones are always 80..BF
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;  // no overlong forms
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {Utf8Sequence::kInvalid, 1};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (k >= s.size()) return {Utf8Sequence::kIncomplete, k};
    unsigned char c = s[k];
    if (c < lo || c > hi) return {Utf8Sequence::kInvalid, k};
    lo = 0x80;
    hi = 0xBF;
  }
  return {Utf8Sequence::kValid, need + 1};
}

// The code point of one well-formed sequence.
inline char32_t utf8_code_point(std::string_view sequence) {
  static constexpr unsigned char kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<unsigned char>(sequence[0]) & kLeadBits[sequence.size() - 1];
  for (std::size_t k = 1; k < sequence.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return c;
}

inline bool utf8_well_formed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto [kind, length] = utf8_sequence(text.substr(i));
    if (kind != Utf8Sequence::kValid) return false;
    i += length;
  }
  return true;
}

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace corvina
