#include "desktop_commands.h"

#include "../dispatcher.h"

namespace corvina::desktop {

void register_commands(Dispatcher& dispatcher) {}

}  // namespace corvina::desktop
