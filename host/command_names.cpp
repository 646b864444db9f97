// corvina-command-names: prints, as a JSON array, the name of every host command the program registers.
// The build writes it to host-commands.json, which the page's command map is checked against.
#include <iostream>

#include "base/dispatcher.h"
#include "program_commands.h"
#include "testing/stdio_runtime.h"

namespace {

class NoEvents final : public corvina::EventSink {
 public:
  void emit(std::string_view, corvina::Json) override {}
};

}  // namespace

int main() {
  corvina::StdioRuntime runtime;
  NoEvents events;
  corvina::Dispatcher dispatcher(runtime, events);
  corvina::register_program_commands(dispatcher, nullptr);
  std::cout << corvina::Json(dispatcher.names()).dump() << '\n';
  return 0;
}
