// UTF-8 handling for file contents and file names: checking, lossy display, lower-casing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvina::files {

struct Utf8Check {
  bool valid = false;
  bool ascii = false;  // every byte below 0x80 (implies valid)
};

Utf8Check check_utf8(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) { return check_utf8(bytes).valid; }

// `bytes` as text, each maximal ill-formed subsequence replaced by U+FFFD. File names on Linux are
// bytes; the page only ever receives valid text.
std::string lossy_text(std::string_view bytes);

// Unicode default lower-casing (full mappings, final sigma) of valid UTF-8 `text`, into `out`.
void lower_into(std::string_view text, std::string& out);
std::string lower(std::string_view text);

// Lower-cases ASCII letters only; enough wherever the other side is plain ASCII.
void ascii_lower_into(std::string_view text, std::string& out);

// The first `count` Unicode scalar values of valid UTF-8 `text`.
std::string_view first_scalars(std::string_view text, std::size_t count);

}  // namespace corvina::files
