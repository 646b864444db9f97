/*
 * Hands one dispatcher to four registration functions in turn, so a single call makes the
 * credential, bookmark, install-locale and external-URL commands available.
 */
#include "desktop_commands.h"

#include "../base/dispatcher.h"
#include "bookmarks.h"
#include "credentials.h"
#include "external_url.h"
#include "install_locale.h"

namespace corvina::desktop {

void register_commands(Dispatcher& dispatcher) {
  register_credential_commands(dispatcher);
  register_bookmark_commands(dispatcher);
  register_install_locale_command(dispatcher);
  register_external_url_command(dispatcher);
}

}  // namespace corvina::desktop
