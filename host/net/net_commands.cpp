#include "net_commands.h"

#include "../dispatcher.h"

namespace corvina::net {

void register_commands(Dispatcher& dispatcher) {}

}  // namespace corvina::net
