/*
 * Works out folders from the environment and /proc, keeping no state between calls. An XDG
 * variable counts only when its value is absolute; otherwise the path is built under HOME or a
 * temporary folder. Only the update folder is created here, and its path is returned only once its
 * type, owner and mode have been checked.
 */
#include "paths.h"
#include "os_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace corvina::platform {
namespace fs = std::filesystem;
namespace {

fs::path home_dir() {
  const char* home = std::getenv("HOME");
  return home && *home ? fs::path(home) : fs::path("/");
}

fs::path xdg_dir(const char* variable, const char* fallback_under_home) {
  const char* value = std::getenv(variable);
  // The XDG rules ignore relative values.
  if (value && value[0] == '/') return fs::path(value);
  return home_dir() / fallback_under_home;
}

}  // namespace

// Without a usable HOME this answers nothing, where xdg_dir would fall back to "/". The
// application's own subfolder is not appended.
std::optional<fs::path> user_config_home() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config_home && config_home[0] == '/') return fs::path(config_home);
  if (home && home[0] != '\0') return fs::path(home) / ".config";
  return std::nullopt;
}

fs::path config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config") / kAppIdentifier; }

fs::path data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share") / kAppIdentifier; }

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

Result<fs::path> private_update_dir() {
  fs::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    dir = fs::path(runtime) / kAppIdentifier;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && tmp[0] == '/' ? fs::path(tmp) : fs::path("/tmp");
    // The temporary folder is shared between users, so the user id keeps their folders apart: uid
    // 1000 gets "no.tamrik.corvina-1000".
    dir = base / (std::string(kAppIdentifier) + "-" + std::to_string(getuid()));
  }
  // An existing folder is accepted here because the checks below judge it.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("cannot create the update folder " + dir.string() + ": " + os_message(errno));
  // lstat: a symbolic link planted under our name is not our folder.
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return fail("cannot read the update folder " + dir.string());
  // Any group or other permission bit disqualifies the folder: 0700 & 077 is 0 and passes, 0750 &
  // 077 is 050 and fails.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return fail("the update folder " + dir.string() + " is not a private folder of this user");
  return dir;
}

}  // namespace corvina::platform
