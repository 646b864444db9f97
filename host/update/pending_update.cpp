/*
 * Decides from a marker file in the update folder whether a downloaded installer is due, checks
 * that installer and starts it. read_pending_update parses the marker, compares its version with
 * the running one and clears away what is broken or out of date; launch_installer runs
 * check_installer and then spawns the file detached. Start-up and the apply_pending_update_now
 * command take the same path: find the folder, read the marker, delete it, launch. Because the
 * marker goes first, an installer that is refused or cannot start is tried once per marker and not
 * again at each start.
 */
#include "pending_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "../base/dispatcher.h"
#include "../base/json.h"
#include "../base/json_parse.h"
#include "../base/unicode_white_space.h"
#include "../base/utf8_sequence.h"
#include "../platform/paths.h"
#include "../platform/spawn.h"
#include "../platform/unique_fd.h"
#include "minisign.h"
#include "update_download.h"

namespace corvina::update {
namespace fs = std::filesystem;
namespace {

const std::vector<std::string> kInstallerArguments = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"};
constexpr const char* kSignatureSuffix = ".minisig";

// A version may come with any Unicode white space around a part.
constexpr bool is_white_space(char32_t c) { return is_unicode_white_space(c); }

// Steps through whole UTF-8 sequences, because white space such as U+00A0 takes more than one
// byte. `begin` at text.size() means nothing found yet, and `end` moves past each sequence that is
// not white space: " 54 " gives begin 1 and end 3. All-white text leaves begin above end and
// answers empty. Malformed bytes count as content, so version_part later turns that part into 0.
std::string_view trim_white_space(std::string_view text) {
  size_t begin = text.size(), end = 0;
  for (size_t i = 0; i < text.size();) {
    auto [kind, length] = utf8_sequence(text.substr(i));
    bool space = kind == Utf8Sequence::kValid && is_white_space(utf8_code_point(text.substr(i, length)));
    if (!space) {
      if (begin == text.size()) begin = i;
      end = i + length;
    }
    i += length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

// One non-digit makes the whole part 0: "0-beta" and "v1" both give 0, and the digits in them are
// not used. A single leading '+' is allowed.
uint64_t version_part(std::string_view part) {
  part = trim_white_space(part);
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return 0;
  uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. At 1844674407370955161 a next digit 5 still fits and
    // gives UINT64_MAX, while a 6 lowers the limit to 1844674407370955160 and the part counts as
    // 0.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// Answers at least one part: "" gives {0} and ".." gives {0, 0, 0}.
std::vector<uint64_t> version_parts(std::string_view text) {
  std::vector<uint64_t> parts;
  for (;;) {
    size_t dot = text.find('.');
    parts.push_back(version_part(text.substr(0, dot)));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// Answers nothing for a file that cannot be opened or read and for one that is not UTF-8, without
// telling these apart. An empty file gives an empty string, since copying nothing sets a fail bit
// on `out` and not on `in`.
std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = std::move(out).str();
  if (!utf8_well_formed(text)) return std::nullopt;
  return text;
}

// Only files directly inside the update folder are ours to delete or start: a marker must never
// point us at anything else on the machine.
bool inside_folder(const fs::path& folder, const std::string& path) {
  fs::path p(path);
  if (!p.is_absolute()) return false;
  // A path with "." or ".." differs from its normal form and is refused even if it would end up
  // inside. This compares text only and does not resolve links.
  fs::path normal = p.lexically_normal();
  return normal == p && normal.has_filename() && normal.parent_path() == folder.lexically_normal();
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

void remove_installer(const UpdateFolder& where, const std::string& installer) {
  if (installer.empty() || !inside_folder(where.folder, installer)) return;
  remove_quietly(installer);
  remove_quietly(installer + kSignatureSuffix);
}

// lstat looks at the entry itself, so a link counts as present even when its target is missing;
// check_installer refuses it later.
bool exists_entry(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

Result<void> check_installer(const UpdateFolder& where, const std::string& installer) {
  if (!inside_folder(where.folder, installer)) return fail("the installer is not in the private update folder");
  // O_NOFOLLOW: a link planted under the installer's name is not the installer.
  platform::UniqueFd fd(open(installer.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return fail("cannot open the installer");
  struct stat st {};
  bool stat_ok = fstat(fd.get(), &st) == 0;
  fd = platform::UniqueFd();
  if (!stat_ok || !S_ISREG(st.st_mode)) return fail("the installer is not a regular file");
  if (st.st_uid != getuid()) return fail("the installer is not owned by this user");
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return fail("the installer is writable by other users");
  // A signature file that is missing, unreadable or not UTF-8 ends in the same message.
  auto signature = read_text(installer + kSignatureSuffix);
  if (!signature) return fail("the installer has no signature");
  auto verified = net::verify_minisign_file(installer, *signature, where.public_key_base64);
  if (!verified.ok()) return fail("the installer's signature does not verify: " + verified.error().message);
  return {};
}

}  // namespace

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  std::vector<uint64_t> left = version_parts(a), right = version_parts(b);
  size_t n = std::max(left.size(), right.size());
  for (size_t i = 0; i < n; ++i) {
    uint64_t l = i < left.size() ? left[i] : 0, r = i < right.size() ? right[i] : 0;
    if (l != r) return l <=> r;
  }
  return std::strong_ordering::equal;
}

Result<UpdateFolder> default_update_folder() {
  fs::path folder = TRY(platform::private_update_dir());
  return UpdateFolder{folder, CORVINA_APP_VERSION, net::update_public_key()};
}

std::optional<PendingUpdate> read_pending_update(const UpdateFolder& where) {
  fs::path marker = where.folder / net::kPendingUpdateMarker;
  auto text = read_text(marker);
  // A marker that cannot be read as UTF-8 text stays on disk, unlike one that is read but does not
  // parse.
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed.ok()) {
    remove_quietly(marker);
    return std::nullopt;
  }
  const Json& json = *parsed;
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    if (!json.is_object() || !json.contains(key) || !json[key].is_string()) return std::nullopt;
    return json[key].get<std::string>();
  };
  // A version that is missing or not a string becomes empty, so the marker is dropped below
  // together with the installer it names.
  std::string version = text_of("version").value_or("");
  std::optional<std::string> installer = text_of("installer");
  if (!installer) {
    remove_quietly(marker);
    return std::nullopt;
  }
  if (version.empty() || installer->empty()) {
    remove_installer(where, *installer);
    remove_quietly(marker);
    return std::nullopt;
  }
  // Only a strictly newer version is due. When the installer is gone the marker goes too, and
  // remove_installer still clears a signature left beside it.
  if (compare_versions(version, where.running_version) > 0 && exists_entry(*installer))
    return PendingUpdate{version, *installer};
  remove_installer(where, *installer);
  remove_quietly(marker);
  return std::nullopt;
}

Result<void> launch_installer(const UpdateFolder& where, const std::string& installer) {
  auto checked = check_installer(where, installer);
  if (!checked.ok()) return fail("failed to launch installer: " + checked.error().message);
  auto started = platform::spawn_detached(installer, kInstallerArguments, platform::ProgramLookup::kExactPath);
  if (!started.ok()) return fail("failed to launch installer: " + started.error().message);
  return {};
}

bool apply_at_startup() {
  auto where = default_update_folder();
  if (!where.ok()) return false;
  auto due = read_pending_update(*where);
  if (!due) return false;
  remove_quietly(where->folder / net::kPendingUpdateMarker);
  // A refused or failed launch answers false and its reason is dropped here; the command below
  // passes the reason on.
  return launch_installer(*where, due->installer).ok();
}

void register_update_apply_command(Dispatcher& dispatcher) {
  dispatcher.add("apply_pending_update_now", Runs::kMainThread, [](const Args&, const CallContext&) -> Result<Json> {
    auto where = default_update_folder();
    // A folder that cannot be used and a folder without a due update give the caller the same
    // text.
    if (!where.ok()) return fail("no pending update");
    auto due = read_pending_update(*where);
    if (!due) return fail("no pending update");
    remove_quietly(where->folder / net::kPendingUpdateMarker);
    TRY_VOID(launch_installer(*where, due->installer));
    return Json(nullptr);
  });
}

}  // namespace corvina::update
