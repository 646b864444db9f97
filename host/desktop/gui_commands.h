#pragma once

namespace corvina {
class Dispatcher;
}

namespace corvina::desktop {

// Commands that need the display (GDK). Main thread only, at start-up, after gtk_init.
void register_gui_commands(Dispatcher& dispatcher);

}  // namespace corvina::desktop
