// The operating system's text for an error number, safe to call from any thread (strerror is not).
#pragma once

#include <string>

namespace corvina::platform {

// The system's message alone, e.g. "No such file or directory".
std::string os_message(int code);
// The message followed by " (os error N)", the form every command failure uses.
std::string os_error_text(int code);

}  // namespace corvina::platform
