/*
 * Runs the reading commands on temporary files and compares whole results and exact failure texts,
 * so a change of wording fails here as well. The first tests cover the facts get_info reports, the
 * next the size limits, and the rest text decoding, messages, the differing gates and pipes. Tests
 * that put several commands through the same steps call them through the Reader function pointer
 * type.
 */
#include "read_commands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../testing/test_tree.h"

namespace corvina::files {
namespace {

using testing::TempTree;

// Sets access and modification time alike. The nanoseconds count forward from the seconds, also
// for times before 1970.
void set_modified(const std::string& path, time_t seconds, long nanoseconds = 0) {
  struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(GetInfo, MissingPathIsNoFailure) {
  TempTree tree;
  // The kernel cannot walk through "missing", so the path does not exist, and the answer must
  // repeat it unshortened. Comparing the dumped text also fixes the order of the keys.
  std::string path = tree.path("missing/../nothing");
  auto info = get_info(path);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->dump(),
            R"({"path":")" + path +
                R"(","exists":false,"is_dir":false,"is_file":false,"size":0,"modified":null,"readonly":false})");
}

TEST(GetInfo, FilesFoldersLinksAndTimes) {
  TempTree tree;
  std::string file = tree.write("f.txt", "12345");
  std::string folder = tree.folder("d");
  std::string old = tree.write("old.txt", "");
  std::string epoch = tree.write("epoch.txt", "");
  std::string locked = tree.write("locked.txt", "x");
  std::string link = tree.link("link", folder);
  // Just short of the next second, so rounding up would show as 1700000001 where "@1700000000" is
  // expected.
  set_modified(file, 1'700'000'000, 999'999'999);
  set_modified(old, -1, 500'000'000);  // half a second before 1970
  // Zero is the first time that is not null: it must give "@0".
  set_modified(epoch, 0);
  // 0444 clears the three write bits that the readonly field looks at.
  chmod(locked.c_str(), 0444);

  struct Case {
    std::string path;
    bool is_dir;
    std::optional<Json> size;  // nullopt: whatever the file system reports
    std::optional<Json> modified;
    bool readonly;
  };
  // The last two rows must agree in is_dir, although one path is a link, because get_info follows
  // it.
  const Case cases[] = {
      {file, false, 5, "@1700000000", false},
      {old, false, 0, Json(nullptr), false},
      {epoch, false, 0, "@0", false},
      {locked, false, 1, std::nullopt, true},
      {folder, true, std::nullopt, std::nullopt, false},
      {link, true, std::nullopt, std::nullopt, false},  // the facts of what the link leads to
  };
  for (const auto& c : cases) {
    auto info = get_info(c.path);
    ASSERT_TRUE(info.ok()) << c.path;
    EXPECT_EQ((*info)["path"], c.path);
    EXPECT_EQ((*info)["exists"], true);
    EXPECT_EQ((*info)["is_dir"], c.is_dir) << c.path;
    EXPECT_EQ((*info)["is_file"], !c.is_dir) << c.path;
    if (c.size) {
      EXPECT_EQ((*info)["size"], *c.size) << c.path;
    }
    if (c.modified) {
      EXPECT_EQ((*info)["modified"], *c.modified) << c.path;
    }
    EXPECT_EQ((*info)["readonly"], c.readonly) << c.path;
  }
}

// An existing and a missing file get the same refusal, as the protected test runs before any stat.
TEST(GetInfo, ProtectedPathFailsWithoutLooking) {
  EXPECT_EQ(get_info("/etc/hosts").error().message, "Path is in the system-protected list: /etc/hosts");
  EXPECT_EQ(get_info("/etc/no-such-file").error().message, "Path is in the system-protected list: /etc/no-such-file");
}

using Reader = Result<Json> (*)(std::string_view);

// size() on a JSON string is 1, so strings are measured by their bytes and arrays by their
// elements.
std::size_t length_of(const Json& result) {
  return result.is_string() ? result.get_ref<const std::string&>().size() : result.size();
}

TEST(ReadLimits, AtTheLimitIsReadOneByteMoreIsRefused) {
  TempTree tree;
  struct Case {
    const char* command;
    Reader read;
    const char* extension;
    uint64_t limit;
  };
  // The limits are written out as numbers instead of using the header's constants, so changing a
  // constant makes this test fail.
  const Case cases[] = {
      {"fs_read_file", read_file, "txt", 20'971'520},
      {"read_file_bytes", read_file_bytes, "pdf", 20'971'520},
      {"read_text_file_for_chat", read_text_file_for_chat, "txt", 5'242'880},
  };
  for (const auto& c : cases) {
    std::string at = tree.sized(std::string(c.command) + "-at." + c.extension, c.limit);
    // The command's name is part of the file name, which keeps the rows apart and lets the chat
    // reader's oversized file be used again after the loop.
    std::string over = tree.sized(std::string(c.command) + "-over." + c.extension, c.limit + 1);
    auto read = c.read(at);
    ASSERT_TRUE(read.ok()) << c.command << ": " << read.error().message;
    EXPECT_EQ(length_of(*read), c.limit) << c.command;
    auto refused = c.read(over);
    ASSERT_FALSE(refused.ok()) << c.command;
    EXPECT_EQ(refused.error().message,
              "File too large (" + std::to_string(c.limit + 1) + " bytes, limit " + std::to_string(c.limit) + ")");
  }
  // read_file_content has no limit.
  auto content = read_file_content(tree.path("read_text_file_for_chat-over.txt"));
  ASSERT_TRUE(content.ok());
  // 5,242,881 is one byte above the chat limit, the size that read_text_file_for_chat has just
  // refused.
  EXPECT_EQ(length_of(*content), 5'242'881u);
}

// The same bad byte goes through four commands. read_file says "Failed to read" and the other text
// readers "Failed to read file", while read_file_bytes does not check the encoding and returns 255
// for it.
TEST(ReadText, InvalidUtf8IsRefusedWithTheCommandsText) {
  TempTree tree;
  std::string txt = tree.write("bad.txt", "ok\xFF");
  std::string pdf = tree.write("bad.pdf", "ok\xFF");
  EXPECT_EQ(read_file(txt).error().message, "Failed to read " + txt + ": stream did not contain valid UTF-8");
  EXPECT_EQ(read_text_file_for_chat(txt).error().message,
            "Failed to read file " + txt + ": stream did not contain valid UTF-8");
  EXPECT_EQ(read_file_content(txt).error().message,
            "Failed to read file " + txt + ": stream did not contain valid UTF-8");
  EXPECT_EQ(read_file_bytes(pdf).value(), Json({'o', 'k', 255}));
}

TEST(ReadText, ContentsComeBackExactly) {
  TempTree tree;
  // A byte order mark, a CRLF, a bare LF and a three-byte character would each reveal a reader
  // that strips or converts something.
  const std::string text = "\xEF\xBB\xBFline one\r\nline two\n\xE2\x82\xAC";
  std::string path = tree.write("exact.md", text);
  for (Reader read : {read_file, read_text_file_for_chat, read_file_content}) EXPECT_EQ(read(path).value(), text);
  // An empty file must give an empty array, not null.
  EXPECT_EQ(read_file_bytes(tree.write("empty.pdf", "")).value(), Json::array());
}

TEST(ReadText, FailureTextsNameThePathAsPassed) {
  TempTree tree;
  tree.folder("data.json");
  // The detour through "sub" makes the passed path differ from the canonical one, so a message
  // naming the wrong one is noticed. "sub" has to exist before the reads, or the path would not
  // resolve.
  std::string folder = tree.path("sub/../data.json");
  tree.folder("sub");
  std::string missing = tree.path("missing.txt");
  EXPECT_EQ(read_file(missing).error().message, "Cannot stat " + missing + ": No such file or directory (os error 2)");
  // The folder's name ends in .json, so it gets through the extension gate and the failure comes
  // from the read itself.
  EXPECT_EQ(read_file_content(folder).error().message,
            "Failed to read file " + folder + ": Is a directory (os error 21)");
  EXPECT_EQ(read_text_file_for_chat(folder).error().message,
            "Failed to read file " + folder + ": Is a directory (os error 21)");
  EXPECT_EQ(read_file(folder).error().message, "Failed to read " + folder + ": Is a directory (os error 21)");
  EXPECT_EQ(read_file("/etc/hostname").error().message, "Path is in the system-protected list: /etc/hostname");
  EXPECT_EQ(read_file(tree.path("sub/../../../../../../../../../../etc/hostname")).error().message,
            "Path is in the system-protected list: " + tree.path("sub/../../../../../../../../../../etc/hostname"));
}

// The gated commands check the extension alone, so a .py file under /usr/lib is readable through
// them while read_file refuses the same path.
TEST(ReadText, GatedReadsApplyNoProtectedTest) {
  std::string inside;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib")) {
    auto candidate = entry.path() / "os.py";
    if (entry.path().filename().string().starts_with("python3") && std::filesystem::is_regular_file(candidate)) {
      inside = candidate.string();
      break;
    }
  }
  // The test needs a file that the system provides, so it is skipped where no Python library is
  // installed.
  if (inside.empty()) GTEST_SKIP() << "no Python library under /usr/lib";
  EXPECT_TRUE(read_text_file_for_chat(inside).ok());
  EXPECT_EQ(read_file(inside).error().message, "Path is in the system-protected list: " + inside);
}

// Opening a pipe normally waits for a writer, which would hang this test. The expected empty text
// means the open returned at once and the read found the end; a pipe's reported size does not trip
// the limit either.
TEST(ReadText, APipeWithoutWriterDoesNotStallTheWindow) {
  TempTree tree;
  std::string pipe = tree.path("pipe.txt");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(read_file(pipe).value(), "");
  EXPECT_EQ(read_file_content(pipe).value(), "");
}

}  // namespace
}  // namespace corvina::files
