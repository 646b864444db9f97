/*
 * Both tests hold a task back with a promise to fix the order of events: one checks when a task
 * stops counting as running, the other that it can finish after its tracker is destroyed.
 */
#include "task_tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace corvina {
namespace {

using namespace std::chrono_literals;

TEST(TaskTracker, CountsTasksUntilTheyAndWhatTheyHoldAreGone) {
  TaskTracker tracker;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  // The move leaves the closure as the sole owner of the int, so watch expires exactly when the
  // closure is destroyed.
  tracker.start([released, held = std::move(held)] { released.wait(); });
  tracker.start([] {});
  EXPECT_FALSE(tracker.wait_idle(50ms)) << "one task still waits";
  EXPECT_GE(tracker.running(), 1);
  release.set_value();
  EXPECT_TRUE(tracker.wait_idle(5s));
  EXPECT_EQ(tracker.running(), 0);
  EXPECT_TRUE(watch.expired()) << "a task's captures are released before it counts as ended";
}

TEST(TaskTracker, ATaskMayOutliveTheTracker) {
  std::atomic<bool> finished{false};
  std::promise<void> release;
  {
    TaskTracker tracker;
    tracker.start([&, released = release.get_future().share()] {
      released.wait();
      finished = true;
    });
  }
  release.set_value();
  // Polls for at most 500 x 10 ms, about 5 s, since no tracker is left to wait on.
  for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace corvina
