#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "../application.h"
#include "builtin_services.h"
#include "sql_service.h"

namespace corvina::services {
namespace {

// SQL calls run off the main thread (a statement may wait up to the busy time-out for a lock), one
// after another in the order the pages sent them: a page may send BEGIN, its statements and COMMIT
// without waiting for each answer. A worker runs while there is work and ends when the queue is empty.
// Its answers go back to the main thread in batches, since waking the main loop once per answer costs
// more than a short statement.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
 public:
  // Runs on the worker; answers what to do on the main thread.
  using Job = std::function<std::function<void()>()>;

  explicit SerialQueue(Runtime& runtime) : runtime_(runtime) {}

  // Main thread only.
  void push(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (running_) return;
    running_ = true;
    runtime_.run_task([self = shared_from_this()] { self->drain(); });
  }

 private:
  static constexpr size_t kMaxBatch = 256;
  static constexpr auto kMaxHold = std::chrono::milliseconds(2);

  void drain() {
    std::vector<std::function<void()>> answers;
    auto held_since = std::chrono::steady_clock::now();
    for (;;) {
      Job job;
      {
        std::lock_guard lock(mutex_);
        // An answer waits for company only briefly: a slow statement behind it must not hold it back.
        bool due = answers.size() >= kMaxBatch || std::chrono::steady_clock::now() - held_since >= kMaxHold;
        if (jobs_.empty() || due) {
          post(std::move(answers));
          answers = {};
          if (jobs_.empty()) {
            running_ = false;
            return;
          }
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (answers.empty()) held_since = std::chrono::steady_clock::now();
      answers.push_back(job());
    }
  }

  void post(std::vector<std::function<void()>> answers) {
    if (answers.empty()) return;
    runtime_.post_to_main([answers = std::move(answers)] {
      for (const auto& answer : answers) answer();
    });
  }

  Runtime& runtime_;
  std::mutex mutex_;
  std::deque<Job> jobs_;
  bool running_ = false;
};

const Json& values_of(const Args& args) {
  static const Json kNone;
  const Json* values = args.value("values");
  return values ? *values : kNone;
}

}  // namespace

void register_sql(framework::Application& app, std::shared_ptr<SqlService> sql) {
  using Body = std::function<Result<Json>(SqlService&, const Args&)>;
  auto queue = std::make_shared<SerialQueue>(app.runtime());
  struct Command {
    std::shared_ptr<SqlService> sql;
    std::string name;
    Body body;
  };
  auto add = [&app, sql, queue](std::string name, Body body) {
    auto command = std::make_shared<const Command>(Command{sql, name, std::move(body)});
    app.add_builtin(name, [queue, command](Json args, const std::string&, Reply reply) {
      queue->push([command, args = std::move(args), reply = std::move(reply)]() mutable -> std::function<void()> {
        auto outcome = std::make_shared<Result<Json>>(command->body(*command->sql, Args(command->name, args)));
        return [reply = std::move(reply), outcome] { reply(std::move(*outcome)); };
      });
    });
  };
  add("plugin:sql|load",
      [](SqlService& sql, const Args& args) -> Result<Json> { return Json(TRY(sql.load(TRY(args.text("db"))))); });
  add("plugin:sql|execute", [](SqlService& sql, const Args& args) -> Result<Json> {
    std::string db = TRY(args.text("db"));
    // A list of statements goes in one call: a start-up that waits on each answer in turn would
    // otherwise pay one round trip to the page per statement.
    if (const Json* statements = args.value("statements"))
      return sql.execute_each(db, *statements, args.lenient_flag("stopAtFailure").value_or(false));
    std::string query = TRY(args.text("query"));
    return sql.execute(db, query, values_of(args));
  });
  add("plugin:sql|select", [](SqlService& sql, const Args& args) -> Result<Json> {
    std::string db = TRY(args.text("db"));
    std::string query = TRY(args.text("query"));
    // Only a true flag asks for the compact form; anything else keeps the records.
    return sql.select(db, query, values_of(args), args.lenient_flag("compact").value_or(false));
  });
  add("plugin:sql|close",
      [](SqlService& sql, const Args& args) -> Result<Json> { return Json(TRY(sql.close(args.lenient_text("db")))); });
}

}  // namespace corvina::services
