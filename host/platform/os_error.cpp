#include "os_error.h"

#include <cstring>

namespace corvina::platform {

std::string os_message(int code) {
  char buffer[256];
  // The GNU strerror_r: answers either the buffer or a static text.
  return strerror_r(code, buffer, sizeof buffer);
}

std::string os_error_text(int code) { return os_message(code) + " (os error " + std::to_string(code) + ")"; }

}  // namespace corvina::platform
