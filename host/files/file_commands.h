#pragma once

namespace corvina {
class Dispatcher;
}

namespace corvina::files {

// Main thread only, at start-up.
void register_commands(Dispatcher& dispatcher);

}  // namespace corvina::files
