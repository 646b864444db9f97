/*
 * Defines a registration function that leaves the dispatcher untouched.
 */
#include "update_commands.h"

#include "../dispatcher.h"

namespace corvina::net {

void register_signin_and_update_commands(Dispatcher& dispatcher) {}

}  // namespace corvina::net
