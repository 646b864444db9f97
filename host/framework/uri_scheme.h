#pragma once

#include "../config/app_config.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace corvina::framework {

// Serves the embedded web files under `scheme`, with the page policy on HTML answers.
void register_embedded_scheme(WebKitWebContext* context, const char* scheme, const config::AppContext& app);

}  // namespace corvina::framework
