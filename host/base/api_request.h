#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvina {

// The request record the page hands to the outbound commands under the key `req`.
struct ApiRequest {
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

}  // namespace corvina
