// A Runtime without GTK: the calling thread is the "main thread" and drains a queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "../base/runtime.h"

namespace corvina {

class StdioRuntime final : public Runtime {
 public:
  void run_task(std::function<void()> task) override;
  void post_to_main(std::function<void()> fn) override;

  // Main thread only. Runs posted work until `done()` answers true with nothing queued.
  void run_until(const std::function<bool()>& done);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace corvina
