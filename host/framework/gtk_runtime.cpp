#include "gtk_runtime.h"

#include <glib.h>

#include <thread>

namespace corvina::framework {

void GtkRuntime::run_task(std::function<void()> task) { tasks_.start(std::move(task)); }

void GtkRuntime::post_to_main(std::function<void()> fn) {
  bool schedule;
  {
    std::lock_guard lock(mutex_);
    schedule = queue_.empty();
    queue_.push_back(std::move(fn));
  }
  // One idle source drains everything queued, so work posted from any thread keeps its order.
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &GtkRuntime::drain, this, nullptr);
}

int GtkRuntime::drain(void* self) {
  auto* runtime = static_cast<GtkRuntime*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(runtime->mutex_);
    batch.swap(runtime->queue_);
  }
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

}  // namespace corvina::framework
