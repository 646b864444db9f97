// Parsing JSON text from outside the process (a page, a file, the second-launch socket, standard
// input) with a nesting limit. The parser itself keeps no recursion, but copying, comparing, writing
// and destroying a document recurse once per level, so unbounded nesting could end the process.
#pragma once

#include <cstddef>
#include <string_view>

#include "json.h"
#include "result.h"

namespace corvina {

// Far deeper than any document the program reads or the pages send, and shallow enough that every
// recursive walk of the document stays well inside a thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The document, or a failure: "JSON nested deeper than 512 levels" or "invalid JSON: <why>".
// Text that is not UTF-8 is invalid.
Result<Json> parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// The same for the plain (unordered) form, which input files that need no key order use.
Result<nlohmann::json> parse_plain_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace corvina
