// A fast JSON writer for the host's answers to pages, which can run to megabytes (SQL rows).
#pragma once

#include <string>

#include "json.h"

namespace corvina {

enum class JsonText {
  kUtf8,       // non-ASCII characters written as they are
  kAsciiOnly,  // non-ASCII characters written as \u escapes (UTF-16, surrogate pairs beyond the BMP)
};

// Appends `value` as compact JSON text. Text that is not valid UTF-8 is written with U+FFFD in place of
// each bad sequence; numbers that JSON cannot hold (NaN, infinities) are written as null.
void append_json(std::string& out, const Json& value, JsonText form);

std::string to_json_text(const Json& value, JsonText form);

}  // namespace corvina
