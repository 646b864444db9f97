/*
 * Runs tasks on detached threads, while work meant for the main thread waits in a mutex-guarded
 * queue until that thread drains it.
 */
#include "stdio_runtime.h"

#include <thread>

namespace corvina {

void StdioRuntime::run_task(std::function<void()> task) { std::thread(std::move(task)).detach(); }

void StdioRuntime::post_to_main(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  ready_.notify_one();
}

void StdioRuntime::run_until(const std::function<bool()>& done) {
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return !queue_.empty() || done(); });
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // The mutex is released by now, so the work can post more.
    next();
  }
}

}  // namespace corvina
