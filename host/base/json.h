#pragma once

#include <nlohmann/json.hpp>

namespace corvina {
// Key order matters in every record the host returns, so the host uses the ordered form throughout.
using Json = nlohmann::ordered_json;
}  // namespace corvina
