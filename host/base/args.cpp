/*
 * Turns the JSON arguments of one command into typed C++ values. Every getter starts from the same
 * key lookup and then follows one of two policies. Strict getters return a Result whose error
 * names the command, the key and the mismatch, while lenient ones answer nullopt or a null pointer
 * for an absent or unsuitable value and report nothing. Strict optional getters treat an absent
 * key and a JSON null alike, but still fail on a wrong type. Integer checks run before narrowing,
 * so a value that does not fit is refused instead of wrapped.
 */
#include "args.h"

#include <limits>

#include "base64.h"

namespace corvina {
namespace {

// Scalars are shown with their value, strings quoted and escaped by dump(). Arrays and objects are
// only named, so a large argument does not flood the error message.
std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// Goes by the stored JSON type, so 3.0 is a float and does not count as an integer.
bool is_integer(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// Reads an unsigned whole number no larger than `max`; `expected` names the type in the failure.
Result<uint64_t> read_unsigned(const Json& v, uint64_t max, std::string_view expected) {
  if (!is_integer(v)) return fail("invalid type: " + describe_value(v) + ", expected " + std::string(expected));
  // Must come before the unsigned read: -1 would convert to 18446744073709551615 and pass a 64-bit
  // limit.
  if (v.is_number_integer() && v.get<int64_t>() < 0)
    return fail("invalid value: " + describe_value(v) + ", expected " + std::string(expected));
  uint64_t n = v.get<uint64_t>();
  if (n > max) return fail("invalid value: " + describe_value(v) + ", expected " + std::string(expected));
  return n;
}

}  // namespace

std::string describe_mismatch(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

// Arguments that are not an object behave as if every key were absent. A JSON null is found and
// returned as a value, so callers that accept null test for it themselves. The pointer refers into
// object_ and lasts only as long as that entry does.
const Json* Args::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(std::string(key));
  return it == object_.end() ? nullptr : &*it;
}

Error Args::invalid(std::string_view key, std::string_view reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason));
}

Error Args::missing(std::string_view key) const {
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

Result<std::string> Args::text(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_string()) return invalid(key, describe_mismatch(*v, "a string"));
  return v->get<std::string>();
}

// Three outcomes: an error for a wrong type, a successful empty optional for absent or null, and a
// successful true or false. Callers must check the Result before looking at the optional.
Result<std::optional<bool>> Args::optional_flag(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return invalid(key, describe_mismatch(*v, "a boolean"));
  return std::optional<bool>{v->get<bool>()};
}

Result<std::optional<uint32_t>> Args::optional_count(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<uint32_t>{};
  auto n = read_unsigned(*v, std::numeric_limits<uint32_t>::max(), "u32");
  if (!n) return invalid(key, n.error().message);
  return std::optional<uint32_t>{static_cast<uint32_t>(*n)};
}

// One item that is not a string fails the whole list. An empty array gives a present, empty
// vector, which differs from an absent key.
Result<std::optional<std::vector<std::string>>> Args::optional_text_list(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::vector<std::string>>{};
  if (!v->is_array()) return invalid(key, describe_mismatch(*v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    if (!item.is_string()) return invalid(key, describe_mismatch(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return std::optional<std::vector<std::string>>{std::move(out)};
}

// Items must be integers from 0 to 255; 256 fails with "invalid value: integer `256`, expected
// u8", and no partial result is returned.
Result<std::vector<uint8_t>> Args::bytes(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_array()) return invalid(key, describe_mismatch(*v, "a sequence"));
  std::vector<uint8_t> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    auto n = read_unsigned(item, 255, "u8");
    if (!n) return invalid(key, n.error().message);
    out.push_back(static_cast<uint8_t>(*n));
  }
  return out;
}

// A null Base64 key counts as absent and falls back to the list, which is then required. Once
// Base64 text is given, the mere presence of the list key is a conflict, even if its value is
// null.
Result<std::vector<uint8_t>> Args::bytes_or_base64(std::string_view list_key, std::string_view base64_key) const {
  const Json* encoded = find(base64_key);
  if (!encoded || encoded->is_null()) return bytes(list_key);
  if (find(list_key))
    return invalid(base64_key,
                   "give either `" + std::string(list_key) + "` or `" + std::string(base64_key) + "`, not both");
  if (!encoded->is_string()) return invalid(base64_key, describe_mismatch(*encoded, "a string"));
  auto decoded = base64_decode(encoded->get_ref<const std::string&>());
  if (!decoded) return invalid(base64_key, "not padded Base64 of the standard alphabet");
  return std::move(*decoded);
}

Result<uint64_t> Args::whole_number(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  auto n = read_unsigned(*v, std::numeric_limits<uint64_t>::max(), "u64");
  if (!n) return invalid(key, n.error().message);
  return *n;
}

Result<int32_t> Args::integer32(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!is_integer(*v)) return invalid(key, describe_mismatch(*v, "i32"));
  // Unsigned values are compared as unsigned first: 18446744073709551615 read as int64_t would
  // become -1 and seem to fit. 2147483647 passes, 2147483648 does not.
  bool fits = v->is_number_unsigned() ? v->get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()}
                                      : v->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                            v->get<int64_t>() <= std::numeric_limits<int32_t>::max();
  if (!fits) return invalid(key, "invalid value: " + describe_value(*v) + ", expected i32");
  return static_cast<int32_t>(v->get<int64_t>());
}

// Stops at the first bad field and reports it under the outer key. `url`, `method` and `headers`
// are required, though `headers` may be an empty object.
Result<ApiRequest> Args::request(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_object()) return invalid(key, describe_mismatch(*v, "struct ApiRequest"));
  ApiRequest req;
  for (const char* field : {"url", "method"}) {
    auto it = v->find(field);
    if (it == v->end()) return invalid(key, std::string("missing field `") + field + "`");
    if (!it->is_string()) return invalid(key, describe_mismatch(*it, "a string"));
    (std::string_view(field) == "url" ? req.url : req.method) = it->get<std::string>();
  }
  auto headers = v->find("headers");
  if (headers == v->end()) return invalid(key, "missing field `headers`");
  if (!headers->is_object()) return invalid(key, describe_mismatch(*headers, "a map"));
  for (const auto& [name, value] : headers->items()) {
    if (!value.is_string()) return invalid(key, describe_mismatch(value, "a string"));
    req.headers.emplace_back(name, value.get<std::string>());
  }
  auto body = v->find("body");
  // An absent or null body leaves req.body empty, whereas "" is kept as a present, zero-length
  // body.
  if (body != v->end() && !body->is_null()) {
    if (!body->is_string()) return invalid(key, describe_mismatch(*body, "a string"));
    req.body = body->get<std::string>();
  }
  return req;
}

std::optional<std::string> Args::lenient_text(std::string_view key) const {
  const Json* v = find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> Args::lenient_flag(std::string_view key) const {
  const Json* v = find(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<int64_t> Args::lenient_integer(std::string_view key) const {
  const Json* v = find(key);
  if (!v || !is_integer(*v)) return std::nullopt;
  return v->get<int64_t>();
}

// Accepts floats too and drops the fraction after the range test: with limits 1 to 5, 2.9 gives 2
// but 5.5 gives nullopt. Testing first also keeps the cast within int, and the negated condition
// rejects NaN.
std::optional<int> Args::ranged_int(std::string_view key, int min, int max) const {
  const Json* v = find(key);
  if (!v || !v->is_number()) return std::nullopt;
  double value = v->get<double>();
  if (!(value >= min && value <= max)) return std::nullopt;
  return static_cast<int>(value);
}

// The returned pointer is borrowed from the arguments, not a copy, so it must not outlive them.
const Json* Args::lenient_object(std::string_view key) const {
  const Json* v = find(key);
  return v && v->is_object() ? v : nullptr;
}

const Json* Args::lenient_list(std::string_view key) const {
  const Json* v = find(key);
  return v && v->is_array() ? v : nullptr;
}

// Skips items that are not strings, so ["a", 1, "b"] gives a and b. An array without any strings
// gives an empty list; nullopt means there was no array.
std::optional<std::vector<std::string>> Args::lenient_text_items(std::string_view key) const {
  const Json* v = find(key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *v)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace corvina
