// Worker threads for runtime tasks that the program can wait for at exit. Each thread holds the
// tracker's count by shared ownership, so a task that ends after the program stopped waiting
// touches nothing that has been destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace corvina {

class TaskTracker {
 public:
  TaskTracker();

  // Any thread. Runs `task` on a thread of its own (a stream or a sign-in can hold one for minutes).
  void start(std::function<void()> task);
  // Any thread. The number of tasks still running.
  int running() const;
  // Any thread. Waits until no task runs or `limit` has passed; true when none runs.
  bool wait_idle(std::chrono::milliseconds limit) const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<State> state_;
};

// How long the program waits at exit for its runtime tasks, after asking every one of them to end.
inline constexpr std::chrono::milliseconds kExitTaskWait{3000};

}  // namespace corvina
