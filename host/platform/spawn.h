// Starting another program without a shell and without waiting for it.
#pragma once

#include <string>
#include <vector>

#include "../base/result.h"

namespace corvina::platform {

enum class ProgramLookup { kExactPath, kSearchPath };

// Any thread. Starts `program` (looked up on PATH, or taken as the exact path) with `arguments`, exactly
// as given, the host's environment and working folder, and does not wait for it; the child is reaped in
// the background. Standard input and output are /dev/null, so a child cannot read or write the driver's
// protocol streams, and no other descriptor but standard error is passed on. Succeeds once the program
// is running; a failure's message is the system's message followed by " (os error N)".
Result<void> spawn_detached(const std::string& program, const std::vector<std::string>& arguments,
                            ProgramLookup lookup = ProgramLookup::kSearchPath);

}  // namespace corvina::platform
