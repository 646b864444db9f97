#include "file_commands.h"

#include "../dispatcher.h"

namespace corvina::files {

void register_commands(Dispatcher& dispatcher) {}

}  // namespace corvina::files
