// The two gates in front of the file commands: the system-protected path test and the allowed-file gate.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "../base/result.h"

namespace corvina::files {

// Linux counterparts of the operating system's own folders. "/usr/bin" and "/usr/lib" carry no closing
// slash on purpose, so /usr/binaries and /usr/lib64 are covered too.
inline constexpr std::array<std::string_view, 10> kProtectedPathPrefixes = {
    "/etc/", "/usr/bin", "/bin/", "/sbin/", "/boot/", "/system/", "/usr/lib", "/proc/", "/sys/", "/dev/",
};

inline constexpr std::array<std::string_view, 24> kAllowedFileExtensions = {
    "md",  "rs",  "ts",  "js",  "py",  "sh",  "txt", "csv", "log",  "pdf",  "tsx",  "jsx",
    "yml", "css", "sql", "bat", "ps1", "cfg", "ini", "xml", "json", "toml", "yaml", "html",
};

// The text test alone: the lower-cased text begins with a protected prefix. Nothing is resolved.
bool has_protected_prefix(std::string_view path);

// True when `folder`, taken as a folder, lies in a protected prefix or holds one somewhere below it
// (removing or moving "/usr" would take "/usr/bin" with it).
bool folder_reaches_protected(std::string_view folder);

enum class LastLink {
  kFollow,  // the command acts on what a link at the end of the path leads to (reads, writes)
  kKeep,    // the command acts on the link itself (removing, renaming)
};

// `path` made absolute with "." and ".." and symbolic links resolved as far as the file system has
// them; the part that does not exist yet is resolved by its text. nullopt when the path is empty or
// names a loop of links. Never fails otherwise.
std::optional<std::string> resolve_for_guard(std::string_view path, LastLink last);

// The guard in front of every fs_ command and every write: the text test on the path as passed, and
// the same test on where the path really leads, so ".." or a link cannot reach a protected folder.
bool is_system_protected_path(std::string_view path, LastLink last = LastLink::kFollow);

std::string protected_refusal_text(std::string_view path);

// The extension of a file name's last component: the text after its last ".", empty when there is
// none, when the only "." starts the name, or when it is not valid UTF-8. Not lower-cased.
std::string_view extension_of(std::string_view path);

// The canonical path of an existing file of an allowed type.
Result<std::string> resolve_allowed_file(std::string_view path);

}  // namespace corvina::files
