// Starting another program without a shell.
#pragma once

#include <string>
#include <vector>

#include "../result.h"

namespace corvina::platform {

// Starts `program` (looked up on PATH) with `arguments`, exactly as given, and does not wait for it;
// the child is reaped in the background. Standard input and output are /dev/null, so a child
// cannot read or write the driver's protocol streams, and no other descriptor but standard error
// is passed on. A failure's message is the system's message
// followed by " (os error N)". Any thread.
Result<void> spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace corvina::platform
