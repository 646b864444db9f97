// Percent-decoding, the one reader of %XX escapes for URLs, request paths and form queries.
#pragma once

#include <string>
#include <string_view>

namespace corvina {

enum class PlusSign { kKept, kSpace };

// Each "%" followed by two hex digits becomes that byte; any other "%" stays as it is. The result may
// be any bytes, valid UTF-8 or not. Form-encoded text (a query sent by a browser) spells a space
// as "+": PlusSign::kSpace reads it so.
std::string percent_decode(std::string_view text, PlusSign plus = PlusSign::kKept);

}  // namespace corvina
