/*
 * Tests the version order, the clean-up of markers, the checks before a launch and both ways to
 * apply an update, with real files in temporary folders. A shell script plays the installer and
 * writes its arguments to a record file, so that file shows whether it ran. PendingUpdateTest
 * fills in an UpdateFolder by hand, while StartupHookTest sets environment variables so that
 * default_update_folder finds the test's folder and key. Launches are detached: tests that expect
 * the record poll for it, and those that expect none wait 200 ms before looking.
 */
#include "pending_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "../base/dispatcher.h"
#include "../config/app_config.h"
#include "../testing/minisign_test_signer.h"
#include "../testing/test_dispatcher.h"
#include "update_download.h"

namespace corvina::update {
namespace {
namespace fs = std::filesystem;
using net::testing::bytes_of;
using net::testing::TestSigner;

// The stream is closed before chmod, and a program still open for writing could not be executed.
// chmod sets the exact mode whatever the umask is; the default 0600 keeps the file free of the
// group and other write bits that check_installer refuses.
void write_file(const fs::path& path, std::string_view content, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary) << content;
  chmod(path.c_str(), mode);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so it needs a string of our own that it may
    // change.
    std::string tmpl = (fs::temp_directory_path() / "corvina-update-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(CompareVersions, PartByPartAsWholeNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // "v1.60" loses because "v1" counts as 0, and "1.60.0-beta" wins at 60 against 53 before its
  // last part matters. In the last row the white space stands inside the part, where it is not
  // trimmed, so "5 4" counts as 0. Literals are split after a hex escape because the digits that
  // follow would otherwise be read as part of it.
  const Case cases[] = {
      {"1.53.127", "1.53.127", 0},
      {"1.53.127.0", "1.53.127", 0},
      {"1.54", "1.53.127", 1},
      {"1.53.128", "1.53.127", 1},
      {"2", "1.53.127", 1},
      {"1.53.126.9", "1.53.127", -1},
      {"1.60.0-beta", "1.53.127", 1},
      {" 1 . 54 . 0 ", "1.53.127", 1},
      {"v1.60", "1.53.127", -1},
      {"+1.+54", "1.53.127", 1},
      {"", "0", 0},
      {"..", "0.0.0", 0},
      {"1.+", "1.0", 0},
      {"18446744073709551616", "0", 0},
      {"18446744073709551615", "1", 1},
      {"1.2\xC3\xA9", "1.0", 0},
      // Any white space of Unicode around a part: no-break space, ideographic space, next line.
      {"1.\xC2\xA0"
       "54\xE3\x80\x80",
       "1.53.127", 1},
      {"\xC2\x85"
       "2",
       "1.53.127", 1},
      {"1.5\xC2\xA0"
       "4",
       "1.53.127", -1},
  };
  for (const auto& c : cases) {
    auto order = compare_versions(c.a, c.b);
    // Turns the ordering into a plain number that the table can hold and a failed expectation can
    // print.
    int got = order < 0 ? -1 : order > 0 ? 1 : 0;
    EXPECT_EQ(got, c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

// default_update_folder takes the running version from CORVINA_APP_VERSION. If that drifted from
// the configured version, updates would be measured against a version the configuration does not
// state. The folder named here is not touched.
TEST(CompareVersions, RunningVersionIsTheConfiguredOne) {
  UpdateFolder where{"/nonexistent", CORVINA_APP_VERSION, ""};
  config::EmbeddedFiles files(config::EmbeddedTable{});
  auto context = config::build_app_context(files);
  ASSERT_TRUE(context.ok());
  EXPECT_EQ(where.running_version, context->config.version);
}

struct PendingUpdateTest : ::testing::Test {
  TempDir dir;
  // Lies outside the update folder, for files that must not be deleted or started and for the
  // record. StartupHookTest swaps the roles: there this is the runtime folder and `dir` takes the
  // record.
  TempDir elsewhere;
  TestSigner signer;
  UpdateFolder where;
  fs::path marker;
  fs::path installer;

  void SetUp() override {
    where = UpdateFolder{dir.path, "1.53.127", signer.public_key_base64()};
    marker = dir.path / net::kPendingUpdateMarker;
    installer = dir.path / "Corvina-KVX-Update-2.0.0.exe";
  }

  // A fake installer that records its arguments, signed with the test key.
  void write_signed_installer(const fs::path& path, const fs::path& record) {
    // The arguments go to a ".tmp" file that is then renamed. A rename within one folder is
    // atomic, so a test that sees the record can read it whole at once.
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp' && mv '" + record.string() +
                         ".tmp' '" + record.string() + "'\n";
    write_file(path, script, 0700);
    // The signature covers exactly these script bytes, so a later change to the file makes it
    // fail.
    write_file(path.string() + ".minisig", signer.sign(bytes_of(script), true));
  }
};

TEST_F(PendingUpdateTest, MarkerTable) {
  struct Case {
    const char* name;
    std::string marker;     // the marker's bytes; "-" for no marker
    bool installer_exists;  // the installer the marker names is on disk
    bool due;
    bool marker_kept;
    // Counts only when installer_exists is true, since a file that was not there cannot be kept.
    bool installer_kept;
  };
  auto marker_for = [&](std::string_view version) {
    return Json{{"installer", installer.string()}, {"version", version}}.dump();
  };
  // The byte 0xFF does not occur in UTF-8, so read_text answers nothing, and both the marker and
  // the installer must stay.
  std::string utf16 = "\xFF\xFE{\0}\0";
  utf16.resize(6);
  // The rows end in four ways. A due update keeps both files. A marker that names an installer but
  // is stale or has no usable version takes the installer with it. Broken JSON, or a marker
  // without an installer path, loses only the marker. A marker that is not UTF-8 changes nothing.
  const Case cases[] = {
      {"same version", marker_for("1.53.127"), true, false, false, false},
      {"same version with a fourth part", marker_for("1.53.127.0"), true, false, false, false},
      {"newer minor", marker_for("1.54"), true, true, true, true},
      {"newer patch", marker_for("1.53.128"), true, true, true, true},
      {"newer major", marker_for("2"), true, true, true, true},
      {"older", marker_for("1.53.126.9"), true, false, false, false},
      {"pre-release suffix counts as 0", marker_for("1.60.0-beta"), true, true, true, true},
      {"spaces around parts", marker_for(" 1 . 54 . 0 "), true, true, true, true},
      {"leading v", marker_for("v1.60"), true, false, false, false},
      {"version is a number", Json{{"installer", installer.string()}, {"version", 1.6}}.dump(), true, false, false,
       false},
      {"version missing", Json{{"installer", installer.string()}}.dump(), true, false, false, false},
      {"keys in another order, extra keys", Json{{"x", 1}, {"version", "2"}, {"installer", installer.string()}}.dump(),
       true, true, true, true},
      {"broken JSON", "{", true, false, false, true},
      {"JSON but not an object", "[\"2\"]", true, false, false, true},
      {"installer not a string", Json{{"installer", 5}, {"version", "2"}}.dump(), true, false, false, true},
      {"installer empty", Json{{"installer", ""}, {"version", "2"}}.dump(), true, false, false, true},
      {"newer but the installer is gone", marker_for("2"), false, false, false, false},
      {"UTF-16 marker", utf16, true, false, true, true},
      {"not UTF-8", "\xC3\x28", true, false, true, true},
      {"no marker", "-", true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before may have left or deleted either file, so both are set up anew. Removing a
    // file that does not exist is no error.
    fs::remove(marker);
    if (c.marker != "-") write_file(marker, c.marker);
    // Unsigned content is enough: read_pending_update looks only at whether the entry exists, and
    // signatures are checked at launch.
    if (c.installer_exists) write_file(installer, "installer");
    else fs::remove(installer);

    auto due = read_pending_update(where);
    EXPECT_EQ(due.has_value(), c.due);
    if (due) {
      EXPECT_EQ(due->installer, installer.string());
    }
    EXPECT_EQ(fs::exists(marker), c.marker_kept);
    EXPECT_EQ(fs::exists(installer), c.installer_kept && c.installer_exists);
  }
}

TEST_F(PendingUpdateTest, StaleMarkerNeverDeletesFilesOutsideTheFolder) {
  fs::path outside = elsewhere.path / "precious.txt";
  write_file(outside, "keep me");
  // The second path has the form /tmp/A/../B/precious.txt. It begins with the update folder, so
  // comparing beginnings would accept it, but its normal form is /tmp/B/precious.txt and
  // inside_folder refuses it.
  for (std::string path : {outside.string(), (dir.path / ".." / elsewhere.path.filename() / "precious.txt").string()}) {
    // Version 1.0 is older than 1.53.127, so the marker is stale and the code that deletes
    // installers does run.
    write_file(marker, Json{{"installer", path}, {"version", "1.0"}}.dump());
    EXPECT_FALSE(read_pending_update(where).has_value());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fs::exists(outside));
  }
}

TEST_F(PendingUpdateTest, LaunchesOnlyAPrivateSignedInstaller) {
  fs::path record = elsewhere.path / "args";
  write_signed_installer(installer, record);
  ASSERT_TRUE(launch_installer(where, installer.string()).ok());
  // launch_installer returns without waiting for the script, so this polls for up to 200 * 10 ms =
  // 2 seconds.
  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(record), "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n");
}

TEST_F(PendingUpdateTest, RefusesInstallersThatAreNotOursOrNotSigned) {
  fs::path record = elsewhere.path / "args";
  struct Case {
    const char* name;
    // Each one sets up its files just before its launch, because the rows share the installer's
    // path and would overwrite one another.
    std::function<std::string()> prepare;  // answers the installer path to launch
  };
  TestSigner other;
  const Case cases[] = {
      {"outside the folder",
       [&] {
         // Signed with the accepted key and executable, so its place is the only reason to refuse
         // it.
         fs::path p = elsewhere.path / "installer.exe";
         write_signed_installer(p, record);
         return p.string();
       }},
      {"writable by others",
       [&] {
         write_signed_installer(installer, record);
         // The script and its signature stay valid; only the write bits for group and others are
         // new.
         chmod(installer.c_str(), 0777);
         return installer.string();
       }},
      {"no signature",
       [&] {
         write_signed_installer(installer, record);
         fs::remove(installer.string() + ".minisig");
         return installer.string();
       }},
      {"signed by another key",
       [&] {
         write_signed_installer(installer, record);
         // A genuine signature of the same bytes, made with a key that `where` does not hold.
         write_file(installer.string() + ".minisig", other.sign(bytes_of(read_file(installer)), true));
         return installer.string();
       }},
      {"changed after signing",
       [&] {
         write_signed_installer(installer, record);
         // Appending keeps the owner and the mode, so the earlier checks pass and the signature
         // has to catch the change.
         std::ofstream(installer, std::ios::app) << "echo extra\n";
         return installer.string();
       }},
      {"a symbolic link",
       [&] {
         // The target and the copied signature would both pass, and the link lies in the right
         // folder, so the refusal must come from opening without following links. Overwriting is
         // needed because earlier rows leave a signature file behind, and copy_file would throw on
         // it.
         fs::path target = dir.path / "real.exe";
         write_signed_installer(target, record);
         fs::remove(installer);
         fs::create_symlink(target, installer);
         fs::copy_file(target.string() + ".minisig", installer.string() + ".minisig",
                       fs::copy_options::overwrite_existing);
         return installer.string();
       }},
      {"relative path", [&] { return std::string("Corvina-KVX-Update-2.0.0.exe"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(installer);
    std::string path = c.prepare();
    auto launched = launch_installer(where, path);
    ASSERT_FALSE(launched.ok());
    // The rows fail for different reasons, so only the beginning they share is compared.
    EXPECT_TRUE(launched.error().message.starts_with("failed to launch installer: ")) << launched.error().message;
  }
  // Gives a script that was started by mistake time to write its record; without the wait the next
  // check could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(PendingUpdateTest, ReportsTheSystemsReasonWhenTheInstallerCannotStart) {
  std::string content = "not a program";
  // Private, owned by this user and signed, so check_installer accepts it and the error has to
  // come from starting it. This holds for root as well, who also needs at least one execute bit to
  // run a file.
  write_file(installer, content, 0600);  // not executable
  write_file(installer.string() + ".minisig", signer.sign(bytes_of(content), true));
  auto launched = launch_installer(where, installer.string());
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error().message, "failed to launch installer: Permission denied (os error 13)");
}

// The start-up hook reads the marker from the user's private runtime folder only.
struct StartupHookTest : PendingUpdateTest {
  // Empty when the variable was not set, and TearDown then removes it instead of setting it to an
  // empty value.
  std::string saved_runtime;
  void SetUp() override {
    PendingUpdateTest::SetUp();
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_runtime = v;
    // The environment belongs to the whole process, so what is set here must be undone in TearDown
    // or later tests would see this folder and key.
    setenv("XDG_RUNTIME_DIR", elsewhere.path.c_str(), 1);
    // Makes the start-up path accept installers signed with the test key, as it takes its key from
    // update_public_key and not from `where`.
    setenv("CORVINA_TEST_UPDATE_PUBKEY", signer.public_key_base64().c_str(), 1);
  }
  void TearDown() override {
    if (saved_runtime.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
    unsetenv("CORVINA_TEST_UPDATE_PUBKEY");
  }
};

TEST_F(StartupHookTest, StartsADueInstallerAndRemovesTheMarker) {
  // Must be the name that the private update folder has below XDG_RUNTIME_DIR, or the marker would
  // not be found.
  fs::path folder = elsewhere.path / "no.tamrik.corvina";
  fs::create_directory(folder);
  // Sets the mode outright, because create_directory leaves it to the umask and a folder open to
  // others is refused.
  chmod(folder.c_str(), 0700);
  fs::path record = dir.path / "args";
  fs::path setup = folder / "Corvina-KVX-Update-9.0.0.exe";
  write_signed_installer(setup, record);
  write_file(folder / net::kPendingUpdateMarker, Json{{"installer", setup.string()}, {"version", "9.0.0"}}.dump());
  EXPECT_TRUE(apply_at_startup());
  EXPECT_FALSE(fs::exists(folder / net::kPendingUpdateMarker));
  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(record));
}

TEST_F(StartupHookTest, ApplyNowCommand) {
  TestDispatcher host(register_update_apply_command);
  auto call = [&] { return host.call("apply_pending_update_now"); };
  fs::path folder = elsewhere.path / "no.tamrik.corvina";
  fs::create_directory(folder);
  chmod(folder.c_str(), 0700);
  // The folder is in order but holds no marker yet.
  EXPECT_EQ(call().error().message, "no pending update");

  fs::path record = dir.path / "args";
  fs::path setup = folder / "Corvina-KVX-Update-9.0.0.exe";
  write_signed_installer(setup, record);
  write_file(folder / net::kPendingUpdateMarker, Json{{"installer", setup.string()}, {"version", "9.0.0"}}.dump());
  auto applied = call();
  ASSERT_TRUE(applied.ok()) << applied.error().message;
  EXPECT_EQ(*applied, Json(nullptr));
  EXPECT_FALSE(fs::exists(folder / net::kPendingUpdateMarker));
  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(record));

  // A launch failure reaches the page; the marker is gone all the same.
  std::ofstream(setup, std::ios::app) << "# changed\n";
  // The successful call above used up the marker, so the refused launch needs a new one.
  write_file(folder / net::kPendingUpdateMarker, Json{{"installer", setup.string()}, {"version", "9.0.0"}}.dump());
  auto refused = call();
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().message.starts_with("failed to launch installer: ")) << refused.error().message;
  EXPECT_FALSE(fs::exists(folder / net::kPendingUpdateMarker));
  // The refused installer is still on disk, but without a marker it is not tried a second time.
  EXPECT_EQ(call().error().message, "no pending update");
}

TEST_F(StartupHookTest, AMarkerPlantedInAFolderWeDoNotOwnIsNeverExecuted) {
  fs::path folder = elsewhere.path / "no.tamrik.corvina";
  fs::create_directory(folder);
  fs::path record = dir.path / "args";
  fs::path setup = folder / "Corvina-KVX-Update-9.0.0.exe";
  // The installer is properly signed and the marker names a newer version, so only the state of
  // the folder can prevent the start.
  write_signed_installer(setup, record);
  write_file(folder / net::kPendingUpdateMarker, Json{{"installer", setup.string()}, {"version", "9.0.0"}}.dump());

  // Open to everyone, and (when we may) owned by someone else.
  chmod(folder.c_str(), 0777);
  // Giving a folder to another user needs root; without it only the open mode is tested.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  }
  EXPECT_FALSE(apply_at_startup());
  if (geteuid() == 0) {
    // With the mode put right, the foreign owner is the only reason left to refuse the folder.
    chmod(folder.c_str(), 0700);
    EXPECT_FALSE(apply_at_startup());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record));
  // The folder is refused before the marker is read, so the marker is neither used up nor cleaned
  // away.
  EXPECT_TRUE(fs::exists(folder / net::kPendingUpdateMarker));
}

}  // namespace
}  // namespace corvina::update
