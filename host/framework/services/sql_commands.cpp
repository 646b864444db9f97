#include <deque>
#include <memory>
#include <mutex>

#include "../application.h"
#include "builtin_services.h"
#include "sql_service.h"

namespace corvina::services {
namespace {

// SQL calls run off the main thread (a statement may wait up to the busy time-out for a lock), one
// after another in the order the pages sent them: a page may send BEGIN, its statements and COMMIT
// without waiting for each answer. A worker runs while there is work and ends when the queue is empty.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
 public:
  explicit SerialQueue(Runtime& runtime) : runtime_(runtime) {}

  // Main thread only.
  void push(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (running_) return;
    running_ = true;
    runtime_.run_task([self = shared_from_this()] { self->drain(); });
  }

 private:
  void drain() {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) {
          running_ = false;
          return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  Runtime& runtime_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
};

Result<std::string> text_arg(const Json& args, const char* key, std::string_view command) {
  Args reader(command, args);
  return reader.text(key);
}

}  // namespace

void register_sql(framework::Application& app, std::shared_ptr<SqlService> sql) {
  using Body = std::function<Result<Json>(SqlService&, const Json&, std::string_view)>;
  auto queue = std::make_shared<SerialQueue>(app.runtime());
  auto add = [&app, sql, queue](std::string name, Body body) {
    app.add_builtin(name, [&app, sql, queue, body, name](const Json& args, const std::string&, Reply reply) {
      queue->push([&app, sql, body, name, args, reply = std::move(reply)]() mutable {
        Result<Json> outcome = body(*sql, args.is_object() ? args : Json::object(), name);
        app.runtime().post_to_main([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
          reply(std::move(outcome));
        });
      });
    });
  };
  add("plugin:sql|load", [](SqlService& sql, const Json& args, std::string_view name) -> Result<Json> {
    return Json(TRY(sql.load(TRY(text_arg(args, "db", name)))));
  });
  add("plugin:sql|execute", [](SqlService& sql, const Json& args, std::string_view name) -> Result<Json> {
    std::string db = TRY(text_arg(args, "db", name));
    std::string query = TRY(text_arg(args, "query", name));
    return sql.execute(db, query, args.value("values", Json(nullptr)));
  });
  add("plugin:sql|select", [](SqlService& sql, const Json& args, std::string_view name) -> Result<Json> {
    std::string db = TRY(text_arg(args, "db", name));
    std::string query = TRY(text_arg(args, "query", name));
    return sql.select(db, query, args.value("values", Json(nullptr)));
  });
  add("plugin:sql|close", [](SqlService& sql, const Json& args, std::string_view) -> Result<Json> {
    std::optional<std::string> db;
    if (args.contains("db") && args["db"].is_string()) db = args["db"].get<std::string>();
    return Json(TRY(sql.close(db)));
  });
}

}  // namespace corvina::services
