#pragma once

namespace corvina {
class Dispatcher;
}

namespace corvina::desktop {

// Main thread only, at start-up.
void register_commands(Dispatcher& dispatcher);

}  // namespace corvina::desktop
