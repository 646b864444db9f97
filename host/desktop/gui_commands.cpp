#include "gui_commands.h"

#include "../dispatcher.h"

namespace corvina::desktop {

void register_gui_commands(Dispatcher& dispatcher) {}

}  // namespace corvina::desktop
