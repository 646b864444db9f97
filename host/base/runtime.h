// What the dispatcher and the commands need of the program's threads and event delivery.
// The GTK framework and the command-line driver each provide one implementation.
#pragma once

#include <functional>
#include <string_view>

#include "json.h"

namespace corvina {

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Any thread. Runs `task` on a worker thread of its own: a stream or a sign-in can hold a
  // thread for minutes, so tasks never wait for each other.
  virtual void run_task(std::function<void()> task) = 0;

  // Any thread. Runs `fn` on the main thread; calls posted from one thread run in posting order.
  virtual void post_to_main(std::function<void()> fn) = 0;
};

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Any thread. Delivers an application-wide event to every page, in order with the replies and
  // events posted before it from the same thread.
  virtual void emit(std::string_view event, Json payload) = 0;
};

}  // namespace corvina
