// Runs commands through a real dispatcher in tests, without a window: the main queue is a
// StdioRuntime that the calls run until their reply has come.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "../base/dispatcher.h"
#include "stdio_runtime.h"

namespace corvina {

class TestDispatcher {
 public:
  TestDispatcher() = default;
  explicit TestDispatcher(void (*register_commands)(Dispatcher&)) { register_commands(dispatcher_); }

  Dispatcher& dispatcher() { return dispatcher_; }

  // Calls `name` from the main window and runs the main queue until it has replied; nothing when no
  // command has that name.
  std::optional<Result<Json>> call_if_known(std::string_view name, Json args = Json::object()) {
    std::optional<Result<Json>> out;
    bool known = dispatcher_.invoke_handler(name, std::move(args), "main",
                                            [&](Result<Json> reply) { out.emplace(std::move(reply)); });
    if (!known) return std::nullopt;
    runtime_.run_until([&] { return out.has_value(); });
    return out;
  }

  // Calls `name`; an unknown name fails with the dispatcher's text for it.
  Result<Json> call(std::string_view name, Json args = Json::object()) {
    auto out = call_if_known(name, std::move(args));
    if (!out) return fail(Dispatcher::not_found_text(name));
    return std::move(*out);
  }

 private:
  class NullEvents final : public EventSink {
   public:
    void emit(std::string_view, Json) override {}
  };
  StdioRuntime runtime_;
  NullEvents events_;
  Dispatcher dispatcher_{runtime_, events_};
};

// The reply as text for comparisons: the value's JSON or "error: " and the failure text.
inline std::string outcome(const Result<Json>& reply) {
  return reply ? reply.value().dump() : "error: " + reply.error().message;
}

}  // namespace corvina
