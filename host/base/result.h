// Value-or-error result used across the host. std::expected needs C++23 on this compiler.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace corvina {

struct Error {
  std::string message;
};

// Holds either the value (index 0) or the error (index 1). Both constructors are implicit, so a
// function can return a plain value or fail("...") directly.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Check ok() first: std::get throws std::bad_variant_access when the Result holds the error, and
  // error() does the same when it holds a value.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // Refers into this Result, so the value must be moved out before the Result is destroyed.
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }
  // Only the message can be moved away; the index stays 1, so ok() remains false.
  Error&& take_error() { return std::get<1>(std::move(state_)); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, Error> state_;
};

struct Unit {};

// std::variant cannot hold void, so a flag marks failure here, and a default-constructed Result is
// a success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Unlike the general form, this does not throw on success but gives an Error with an empty
  // message.
  const Error& error() const { return error_; }
  Error&& take_error() { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

// Returns an Error, not a Result, so the same call converts to a Result of whatever type the
// function returns.
inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace corvina

// Early return of the error of a Result; evaluates to the value otherwise.
#define TRY(expr)                                           \
  ({                                                        \
    auto _try_result = (expr);                              \
    if (!_try_result.ok()) return _try_result.take_error(); \
    std::move(_try_result).value();                         \
  })

// Early return of the error of a Result<void>.
#define TRY_VOID(expr)                                      \
  do {                                                      \
    auto _try_result = (expr);                              \
    if (!_try_result.ok()) return _try_result.take_error(); \
  } while (0)
