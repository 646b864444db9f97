// Starting another program without a shell and without waiting for it.
#pragma once

#include <string>
#include <vector>

#include "../result.h"

namespace corvina::platform {

enum class ProgramLookup { kExactPath, kSearchPath };

// Any thread. Starts `program` with `args` (the program itself is argv[0]), the host's environment and
// working folder, and no descriptor but the standard three. Succeeds once the program is running; the
// failure is the system's description of why it could not start.
Result<void> launch_detached(const std::string& program, const std::vector<std::string>& args, ProgramLookup lookup);

}  // namespace corvina::platform
