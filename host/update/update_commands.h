#pragma once

namespace corvina {
class Dispatcher;
}

namespace corvina::update {

// The update download (`download_update`). Main thread only, at start-up.
void register_update_commands(Dispatcher& dispatcher);

}  // namespace corvina::update
