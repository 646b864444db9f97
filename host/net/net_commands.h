#pragma once

namespace corvina {
class Dispatcher;
}

namespace corvina::net {

// Main thread only, at start-up.
void register_commands(Dispatcher& dispatcher);

}  // namespace corvina::net
