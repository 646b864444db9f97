// The Runtime of the GTK program: worker threads for tasks, the GLib main loop for the rest.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "../base/runtime.h"

namespace corvina::framework {

class GtkRuntime final : public Runtime {
 public:
  void run_task(std::function<void()> task) override;
  void post_to_main(std::function<void()> fn) override;

 private:
  static int drain(void* self);

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace corvina::framework
