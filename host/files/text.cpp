#include "text.h"

#include <unicode/ucasemap.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "../base/utf8_sequence.h"

namespace corvina::files {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t load_word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Length of the well-formed sequence at `p` (at most `left` bytes), or, when ill-formed, minus the
// length of its maximal subpart (at least one byte), as the Unicode standard's U+FFFD practice counts it.
int sequence_length(const unsigned char* p, std::size_t left) {
  auto [kind, length] = utf8_sequence(std::string_view(reinterpret_cast<const char*>(p), left));
  return kind == Utf8Sequence::kValid ? static_cast<int>(length) : -static_cast<int>(length);
}

const UCaseMap* root_case_map() {
  struct Close {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
  };
  static std::unique_ptr<UCaseMap, Close> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, Close>(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  }();
  return map.get();
}

uint64_t ascii_lower_word(uint64_t word) {
  // Per byte (all below 0x80): high bit set where 'A' <= byte <= 'Z'; then add 0x20 there.
  uint64_t at_least_a = word + 0x3f3f3f3f3f3f3f3full;  // 0x80 - 'A'
  uint64_t above_z = word + 0x2525252525252525ull;     // 0x7f - 'Z'
  uint64_t upper = at_least_a & ~above_z & kHighBits;
  return word | (upper >> 2);
}

}  // namespace

Utf8Check check_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  bool ascii = true;
  while (i < n) {
    if (i + 16 <= n) {
      uint64_t a = load_word(bytes.data() + i);
      uint64_t b = load_word(bytes.data() + i + 8);
      if (((a | b) & kHighBits) == 0) {
        i += 16;
        continue;
      }
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    ascii = false;
    int len = sequence_length(p + i, n - i);
    if (len < 0) return {false, false};
    i += static_cast<std::size_t>(len);
  }
  return {true, ascii};
}

std::string lossy_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    int len = sequence_length(p + i, bytes.size() - i);
    if (len > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(len)));
      i += static_cast<std::size_t>(len);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-len);
    }
  }
  return out;
}

void ascii_lower_into(std::string_view text, std::string& out) {
  out.resize(text.size());
  const char* in = text.data();
  char* dst = out.data();
  std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word = load_word(in + i);
    if ((word & kHighBits) == 0) word = ascii_lower_word(word);
    else {
      for (std::size_t k = 0; k < 8; ++k) {
        char c = in[i + k];
        dst[i + k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      }
      continue;
    }
    std::memcpy(dst + i, &word, sizeof word);
  }
  for (; i < n; ++i) {
    char c = in[i];
    dst[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
}

void lower_into(std::string_view text, std::string& out) {
  if (check_utf8(text).ascii) {
    ascii_lower_into(text, out);
    return;
  }
  const UCaseMap* map = root_case_map();
  out.resize(text.size() + text.size() / 2 + 16);
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                          static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // Lower-casing cannot fail on valid text; should the library refuse, match against the text as it is.
    if (U_FAILURE(status)) out.assign(text);
    else out.resize(static_cast<std::size_t>(length));
    return;
  }
}

std::string lower(std::string_view text) {
  std::string out;
  lower_into(text, out);
  return out;
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every scalar value starts with a byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

}  // namespace corvina::files
