// Every host command of the program, registered in one place: start-up calls it, and the build lists
// the names from it (corvina-command-names) for the check against the page's command map.
#pragma once

namespace corvina {
class Dispatcher;
namespace shell {
class DesktopShell;
}

// Main thread only, at start-up. `shell` is null only where the commands are listed, never called.
void register_program_commands(Dispatcher& dispatcher, shell::DesktopShell* shell);
}  // namespace corvina
