// Downloading a newer installer: fetched only from the maker's https hosts, checked against the
// expected SHA-256 digest and the maker's minisign signature, and only then stored under its final
// name with the pending-update marker that names it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "../base/result.h"

namespace corvina::net {

inline constexpr const char* kPendingUpdateMarker = "corvina-kvx-pending-update.json";

struct UpdateDownloadSetup {
  std::filesystem::path folder;   // the private update folder
  std::string public_key_base64;  // the update-signing key, as the configuration holds it
};

// The refusals that come before anything is fetched or written: a version that holds a character
// a Windows file name may not hold, and an address that is not https on one of the maker's hosts.
Result<void> check_update_request(const std::string& url, const std::string& version);

// Fetches `url`, and its signature at `url` + ".minisig", into `setup.folder`: on success the folder
// holds "Corvina-KVX-Update-<version>.exe" (executable), its ".minisig" beside it, and the marker.
// On any failure nothing under those names has been written or replaced.
Result<void> download_update(const std::string& url, const std::string& expected_sha256, const std::string& version,
                             const UpdateDownloadSetup& setup);

// The installer's file name for `version`, or nothing when the version holds a character that a
// Windows file name may not hold.
std::optional<std::string> installer_file_name(std::string_view version);

// The key that signs installers, as the configuration holds it; test builds take the throw-away key
// their fake installers are signed with from CORVINA_TEST_UPDATE_PUBKEY when it is set.
std::string update_public_key();

// "404 Not Found": the status and its standard reason phrase, or "<unknown status code>".
std::string status_with_reason(uint16_t status);

}  // namespace corvina::net
