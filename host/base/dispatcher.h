// The host's command dispatcher: exact name matching, argument reading, and where each command runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "args.h"
#include "json.h"
#include "result.h"
#include "runtime.h"

namespace corvina {

enum class Runs {
  kMainThread,   // inside the dispatcher, before it returns
  kRuntimeTask,  // on a worker thread of its own; the reply is posted back to the main thread
};

struct CallContext {
  std::string window_label;  // from the framework's own registry, never from the message
  EventSink* events = nullptr;
  Runtime* runtime = nullptr;
};

using Reply = std::function<void(Result<Json>)>;
using CommandBody = std::function<Result<Json>(const Args&, const CallContext&)>;

class Dispatcher {
 public:
  explicit Dispatcher(Runtime& runtime, EventSink& events);

  // Main thread only, before the first call.
  void add(std::string name, Runs runs, CommandBody body);

  bool has(std::string_view name) const;

  // Main thread only. Answers false when `name` is no host command (the framework then rejects the
  // call with not_found_text); otherwise `reply` is called exactly once, on the main thread.
  bool invoke_handler(std::string_view name, Json args, std::string window_label, Reply reply);

  static std::string not_found_text(std::string_view name);

 private:
  struct Command {
    Runs runs;
    CommandBody body;
  };

  Runtime& runtime_;
  EventSink& events_;
  std::unordered_map<std::string, std::shared_ptr<const Command>> commands_;
};

// Registers the commands the dispatcher owns itself: the two flag commands and the deep-link take.
void register_dispatcher_commands(Dispatcher& dispatcher);

}  // namespace corvina
