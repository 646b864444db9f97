// A picture of the primary screen.
#pragma once

#include <cstdint>
#include <vector>

#include "../base/result.h"

namespace corvina::platform {

// The primary screen as PNG bytes. Needs an open display (after gtk_init or gdk_init). A failure's
// message is the system's description. Main thread only.
Result<std::vector<uint8_t>> capture_primary_screen_png();

}  // namespace corvina::platform
