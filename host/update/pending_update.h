// The downloaded update that waits to be installed: its marker, the version rule that decides whether it
// is still due, and the start of its installer.
#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "../base/result.h"

namespace corvina {
class Dispatcher;
}

namespace corvina::update {

struct PendingUpdate {
  std::string version;
  std::string installer;
};

// Dotted versions compared part by part as whole numbers; a missing part, or one that is not a whole
// number, counts as 0.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

// Where the marker and the installer live, the version running, and the key that signs installers.
struct UpdateFolder {
  std::filesystem::path folder;
  std::string running_version;
  std::string public_key_base64;
};

// The private update folder of this user, the configured version and the update-signing key.
// Fails when the folder is not a private folder of ours (then nothing in it is trusted).
Result<UpdateFolder> default_update_folder();

// Any thread. Answers the due update, if any. Deletes a marker that is broken or stale, and the
// installer a stale marker names when it lies inside the folder. Never fails.
std::optional<PendingUpdate> read_pending_update(const UpdateFolder& where);

// Any thread. Starts `installer` with "/VERYSILENT" "/SUPPRESSMSGBOXES" "/NORESTART" and does not wait.
// Only an installer that lies in the update folder, is a regular file of this user that no one else may
// write, and whose signature (the path plus ".minisig") verifies is started.
Result<void> launch_installer(const UpdateFolder& where, const std::string& installer);

// Main thread, before any window. Starts a due installer; answers true when it started, and then the
// caller ends the process with code 0.
bool apply_at_startup();

// Registers `apply_pending_update_now`. Main thread only, at start-up.
void register_update_apply_command(Dispatcher& dispatcher);

}  // namespace corvina::update
