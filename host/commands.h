#pragma once

namespace corvina {
class Dispatcher;

// Registers every host command that needs no window. Main thread only, at start-up.
void register_host_commands(Dispatcher& dispatcher);
}  // namespace corvina
