// Runs the desktop commands through a real dispatcher in tests, without a window.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "../dispatcher.h"
#include "../driver/stdio_runtime.h"

namespace corvina::desktop {

class TestDispatcher {
 public:
  explicit TestDispatcher(void (*register_commands)(Dispatcher&)) { register_commands(dispatcher_); }

  // Calls `name` and runs the main queue until it has replied.
  Result<Json> call(std::string_view name, Json args = Json::object()) {
    std::optional<Result<Json>> out;
    bool known = dispatcher_.invoke_handler(name, std::move(args), "main",
                                            [&](Result<Json> reply) { out.emplace(std::move(reply)); });
    if (!known) return fail(Dispatcher::not_found_text(name));
    runtime_.run_until([&] { return out.has_value(); });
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

}  // namespace corvina::desktop
