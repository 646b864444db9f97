/*
 * Fills one dispatcher with the windowless commands by passing it to each area's own registration
 * function in turn; net contributes two groups.
 */
#include "commands.h"

#include "desktop/desktop_commands.h"
#include "base/dispatcher.h"
#include "files/file_commands.h"
#include "net/net_commands.h"
#include "update/update_commands.h"

namespace corvina {

void register_host_commands(Dispatcher& dispatcher) {
  register_dispatcher_commands(dispatcher);
  files::register_commands(dispatcher);
  desktop::register_commands(dispatcher);
  net::register_commands(dispatcher);
  net::register_signin_and_update_commands(dispatcher);
}

}  // namespace corvina
