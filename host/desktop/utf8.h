// Strict UTF-8 reading for texts that come from outside (stored secrets, files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvina::desktop {

// Decodes the code point at `at` and advances `at` past it; nullopt on an invalid sequence
// (overlong forms, surrogates and values above U+10FFFF are invalid).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at);

bool is_valid_utf8(std::string_view text);

// The length of valid UTF-8 `text` in UTF-16 code units: two for each character outside the BMP.
std::size_t utf16_length(std::string_view text);

// Unicode White_Space, the set a trim removes.
bool is_white_space(char32_t c);

// `text` without white space at either end; `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace corvina::desktop
