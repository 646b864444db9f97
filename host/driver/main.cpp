// corvina-cli: feeds JSON calls to the host's dispatcher without a window, for tests and scripts.
//
// Input, one per line:  {"id": 1, "cmd": "fs_read_file", "args": {"path": "/tmp/x"}, "window": "main"}
// Output, one per line: {"id": 1, "ok": <result>} or {"id": 1, "err": "<failure text>"}
//                       {"event": "chat-stream-chunk", "payload": ...}
// The driver ends when its input ends and every call has replied.
#include <atomic>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

#include "../base/dispatcher.h"
#include "../base/json_parse.h"
#include "../base/process_state.h"
#include "../commands.h"
#include "../testing/stdio_runtime.h"

namespace {

using corvina::Json;

void print_line(const Json& line) {
  // Replacement on invalid UTF-8: a file name from disk must never end the driver.
  std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

class StdoutEvents final : public corvina::EventSink {
 public:
  explicit StdoutEvents(corvina::Runtime& runtime) : runtime_(runtime) {}
  void emit(std::string_view event, Json payload) override {
    runtime_.post_to_main([event = std::string(event), payload = std::move(payload)] {
      print_line(Json{{"event", event}, {"payload", payload}});
    });
  }

 private:
  corvina::Runtime& runtime_;
};

}  // namespace

int main(int argc, char** argv) {
  corvina::StdioRuntime runtime;
  StdoutEvents events(runtime);
  corvina::Dispatcher dispatcher(runtime, events);
  corvina::register_host_commands(dispatcher);

  std::atomic<int> pending{0};
  std::atomic<bool> input_done{false};

  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      pending.fetch_add(1);
      runtime.post_to_main([&, line] {
        auto parsed = corvina::parse_json(line);
        if (!parsed.ok() || !parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
          std::string why = parsed.ok() ? "" : ": " + parsed.error().message;
          print_line(Json{{"id", nullptr}, {"err", "malformed call line" + why}});
          pending.fetch_sub(1);
          return;
        }
        Json& call = *parsed;
        Json id = call.value("id", Json(nullptr));
        std::string name = call["cmd"].get<std::string>();
        std::string window =
            call.contains("window") && call["window"].is_string() ? call["window"].get<std::string>() : "main";
        auto reply = [&, id](corvina::Result<Json> outcome) {
          if (outcome.ok()) print_line(Json{{"id", id}, {"ok", outcome.value()}});
          else print_line(Json{{"id", id}, {"err", outcome.error().message}});
          pending.fetch_sub(1);
        };
        Json args = call.contains("args") ? call["args"] : Json::object();
        if (!dispatcher.invoke_handler(name, std::move(args), window, reply))
          reply(corvina::fail(corvina::Dispatcher::not_found_text(name)));
      });
    }
    input_done.store(true);
    runtime.post_to_main([] {});
  });

  runtime.run_until([&] { return input_done.load() && pending.load() == 0; });
  reader.join();
  // Every call has replied; the task threads may still be unwinding and must not outlive the
  // runtime they post to.
  corvina::ask_tasks_to_end();
  if (!runtime.tasks().wait_idle(corvina::kExitTaskWait)) {
    std::cout << std::flush;
    _exit(0);
  }
  return 0;
}
