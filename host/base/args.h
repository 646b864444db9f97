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
  // The bytes under `list_key` (a list of numbers) or under `base64_key` (one Base64 text); giving
  // both is refused, giving neither is a missing `list_key`.
  Result<std::vector<uint8_t>> bytes_or_base64(std::string_view list_key, std::string_view base64_key) const;
  Result<uint64_t> whole_number(std::string_view key) const;
  // A whole number that fits 32 signed bits (a process exit code).
  Result<int32_t> integer32(std::string_view key) const;
  Result<ApiRequest> request(std::string_view key) const;

  // Lenient readers, for the built-in services: a value of another type counts as not given.
  std::optional<std::string> lenient_text(std::string_view key) const;
  std::optional<bool> lenient_flag(std::string_view key) const;
  // A whole number.
  std::optional<int64_t> lenient_integer(std::string_view key) const;
  // Any number from `min` to `max`, whole or not (cut toward zero).
  std::optional<int> ranged_int(std::string_view key, int min, int max) const;
  // The texts of a list, other items skipped; nothing when the value is no list.
  std::optional<std::vector<std::string>> lenient_text_items(std::string_view key) const;
  // The value as sent, for a reader of its own (Args over a nested object) or to pass on; null if absent.
  const Json* value(std::string_view key) const { return find(key); }
  // The value when it is an object, else null.
  const Json* lenient_object(std::string_view key) const;
  // The value when it is a list, else null.
  const Json* lenient_list(std::string_view key) const;

  std::string_view command() const { return command_; }
  // The arguments as sent, for a service that reads a nested shape of its own.
  const Json& whole() const { return object_; }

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
