/*
 * Registers the host, GUI, update and shell commands on one dispatcher; only the shell commands
 * are also given the desktop shell.
 */
#include "program_commands.h"

#include "commands.h"
#include "desktop/gui_commands.h"
#include "desktop_shell.h"
#include "update/pending_update.h"

namespace corvina {

void register_program_commands(Dispatcher& dispatcher, shell::DesktopShell* shell) {
  register_host_commands(dispatcher);
  desktop::register_gui_commands(dispatcher);
  update::register_update_apply_command(dispatcher);
  shell::register_shell_commands(dispatcher, shell);
}

}  // namespace corvina
