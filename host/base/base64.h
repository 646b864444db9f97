// Base64 (RFC 4648, standard alphabet, with padding) for bulk bytes crossing the bridge: a list of
// byte numbers in JSON costs up to four characters and a JSON value per byte, Base64 four characters
// per three bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvina {

std::string base64_encode(std::string_view bytes);
// Nothing when `text` is not padded Base64 of the standard alphabet (no white space, no line breaks).
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace corvina
