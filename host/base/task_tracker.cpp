/*
 * Runs each task on a detached thread and counts those still running, so that a caller can wait
 * for the count to reach zero.
 */
#include "task_tracker.h"

#include <thread>

namespace corvina {

TaskTracker::TaskTracker() : state_(std::make_shared<State>()) {}

void TaskTracker::start(std::function<void()> task) {
  {
    // Counted before the thread exists, so a wait_idle() that follows start() cannot miss the
    // task.
    std::lock_guard lock(state_->mutex);
    ++state_->running;
  }
  std::thread([state = state_, task = std::move(task)]() mutable {
    {
      // Whatever the task captured is released before the task counts as ended.
      auto body = std::move(task);
      body();
    }
    std::lock_guard lock(state->mutex);
    if (--state->running == 0) state->idle.notify_all();
  }).detach();
}

int TaskTracker::running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

bool TaskTracker::wait_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // Returns the condition's value when time runs out, so false means that tasks are still running.
  return state_->idle.wait_for(lock, limit, [&] { return state_->running == 0; });
}

}  // namespace corvina
