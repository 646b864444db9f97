// Reading a command's arguments from the call's JSON object, with the page-facing failure texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_request.h"
#include "json.h"
#include "result.h"

namespace corvina {

class Args {
 public:
  Args(std::string_view command, const Json& object) : command_(command), object_(object) {}
  // Args only refers to the arguments; a temporary would be gone before they are read.
  Args(std::string_view command, Json&& object) = delete;

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<bool>> optional_flag(std::string_view key) const;
  Result<std::optional<uint32_t>> optional_count(std::string_view key) const;
  Result<std::optional<std::vector<std::string>>> optional_text_list(std::string_view key) const;
  Result<std::vector<uint8_t>> bytes(std::string_view key) const;
  Result<uint64_t> whole_number(std::string_view key) const;
  Result<ApiRequest> request(std::string_view key) const;

  std::string_view command() const { return command_; }

 private:
  const Json* find(std::string_view key) const;
  Error invalid(std::string_view key, std::string_view reason) const;
  Error missing(std::string_view key) const;

  std::string command_;
  const Json& object_;
};

// How the JSON reader describes a value that does not fit, e.g. `invalid type: null, expected a string`.
std::string describe_mismatch(const Json& value, std::string_view expected);

}  // namespace corvina
