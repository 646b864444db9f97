// A fast JSON writer for the host's answers to pages, which can run to megabytes (SQL rows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

namespace corvina {

enum class JsonText {
  kUtf8,       // non-ASCII characters written as they are
  kAsciiOnly,  // non-ASCII characters written as \u escapes (UTF-16, surrogate pairs beyond the BMP)
};

// Appends `value` as compact JSON text. Text that is not valid UTF-8 is written with U+FFFD in place of
// each bad sequence; numbers that JSON cannot hold (NaN, infinities) are written as null.
void append_json(std::string& out, const Json& value, JsonText form);

// Appends `text` as a JSON string, by the same rules as append_json.
void append_json_string(std::string& out, std::string_view text, JsonText form);

// A value already written as JSON text, carried inside a document and copied into the output as it is.
// Large answers (rows of a database) are written straight from their source: as a document they
// would cost an allocation per value and a second pass to write them. The text must be valid JSON in
// the ASCII-only form, which is valid in either form.
Json written_json(const std::string& text);
// The text of such a value, or null for any other value.
const std::vector<uint8_t>* written_json_text(const Json& value);

std::string to_json_text(const Json& value, JsonText form);

}  // namespace corvina
