/*
 * Calls the file commands by name through a real dispatcher, with JSON arguments and real files in
 * a scratch tree. The runtime runs tasks and posted functions at once on the calling thread, so
 * the reply is there when the call returns. The fixture registers the commands anew for each test.
 * Failure texts are compared word for word, so a change in wording shows up here.
 */
#include "file_commands.h"

#include <gtest/gtest.h>

#include "../base/dispatcher.h"
#include "../testing/test_tree.h"

namespace corvina::files {
namespace {

using testing::TempTree;

// Every file command runs inside the dispatcher on the calling thread, so no loop is needed.
class InlineRuntime final : public Runtime, public EventSink {
 public:
  void run_task(std::function<void()> task) override { task(); }
  void post_to_main(std::function<void()> fn) override { fn(); }
  void emit(std::string_view, Json) override {}
};

// The runtime is declared before the dispatcher that refers to it, and serves as both its runtime
// and its event sink.
struct FileCommands : ::testing::Test {
  InlineRuntime runtime;
  Dispatcher dispatcher{runtime, runtime};
  FileCommands() { register_commands(dispatcher); }

  Result<Json> call(std::string_view name, Json args) {
    std::optional<Result<Json>> reply;
    // False would mean that the name is not registered.
    EXPECT_TRUE(
        dispatcher.invoke_handler(name, std::move(args), "main", [&](Result<Json> r) { reply.emplace(std::move(r)); }));
    // The callback writes to a local variable, so a reply arriving after the return would have
    // nowhere to go.
    EXPECT_TRUE(reply.has_value()) << name << " did not reply before returning";
    // Without a reply the caller gets a failure instead of an empty optional being read.
    return reply ? std::move(*reply) : fail("no reply");
  }
};

// The names are what callers use, so renaming a command breaks this list on purpose.
TEST_F(FileCommands, AllAreRegistered) {
  for (const char* name :
       {"fs_get_info", "fs_read_file", "read_file_bytes", "read_file_content", "read_text_file_for_chat",
        "fs_write_file", "fs_append_file", "fs_edit_block", "write_text_file", "write_binary_file",
        "write_text_file_with_dirs", "fs_create_directory", "fs_delete_path", "fs_copy", "fs_move", "fs_list_directory",
        "fs_search_files", "fs_search_content"})
    EXPECT_TRUE(dispatcher.has(name)) << name;
}

// Each case has one unusable argument, and the failure must name both its key and the command. In
// the last, maxResults is absent too but optional, so the complaint is about extensions.
TEST_F(FileCommands, ArgumentsAreReadInTableOrder) {
  const std::pair<const char*, Json> cases[] = {
      {"fs_edit_block", Json{{"path", "x"}, {"newText", "y"}}},
      {"fs_copy", Json{{"dst", "x"}}},
      {"fs_search_content", Json{{"root", "x"}, {"query", "q"}, {"extensions", "md"}}},
  };
  EXPECT_EQ(call(cases[0].first, cases[0].second).error().message,
            "invalid args `oldText` for command `fs_edit_block`: command fs_edit_block missing required key oldText");
  EXPECT_EQ(call(cases[1].first, cases[1].second).error().message,
            "invalid args `src` for command `fs_copy`: command fs_copy missing required key src");
  EXPECT_EQ(
      call(cases[2].first, cases[2].second).error().message,
      "invalid args `extensions` for command `fs_search_content`: invalid type: string \"md\", expected a sequence");
}

TEST_F(FileCommands, WriteThenReadThroughTheDispatcher) {
  TempTree tree;
  std::string path = tree.path("notes/today.md");
  // The folder "notes" does not exist yet; this command creates it on the way.
  EXPECT_EQ(call("write_text_file_with_dirs", {{"path", path}, {"contents", "# Today\n"}}).value(), Json(nullptr));
  EXPECT_EQ(call("read_text_file_for_chat", {{"path", path}}).value(), "# Today\n");
  EXPECT_EQ(call("fs_edit_block", {{"path", path}, {"oldText", "Today"}, {"newText", "Tomorrow"}}).value(),
            Json(nullptr));
  EXPECT_EQ(call("fs_read_file", {{"path", path}}).value(), "# Tomorrow\n");
  // The copy answers with the number of bytes: "# Tomorrow\n" is 2 + 8 + 1 = 11.
  EXPECT_EQ(call("fs_copy", {{"src", path}, {"dst", tree.path("copy.md")}}).value(), Json(11));
  // Null counts as not recursive: the folder "notes" and copy.md make 2, where a recursive listing
  // would add today.md as a third.
  EXPECT_EQ(call("fs_list_directory", {{"path", tree.path()}, {"recursive", nullptr}}).value().size(), 2u);
  // One hit in each of the two files, although both the query and the extension differ in case
  // from what is on disk.
  EXPECT_EQ(
      call("fs_search_content", {{"root", tree.path()}, {"query", "tomorrow"}, {"extensions", {"MD"}}}).value().size(),
      2u);
}

TEST_F(FileCommands, ABadByteValueWritesNothing) {
  TempTree tree;
  std::string path = tree.path("b.bin");
  // The first value is acceptable, but the whole list is refused because of the second.
  EXPECT_EQ(call("write_binary_file", {{"path", path}, {"contents", {1, 256}}}).error().message,
            "invalid args `contents` for command `write_binary_file`: invalid value: integer `256`, expected u8");
  EXPECT_FALSE(std::filesystem::exists(path));
  // 0 and 255 are the two ends of the accepted range.
  EXPECT_EQ(call("write_binary_file", {{"path", path}, {"contents", {0, 255}}}).value(), Json(nullptr));
  // Writing takes this extension, reading does not: the allowlist applies to read_file_bytes.
  EXPECT_EQ(call("read_file_bytes", {{"path", path}}).error().message, "File extension 'bin' is not in the allowlist");
}

TEST_F(FileCommands, BytesTravelAsBase64OnRequest) {
  TempTree tree;
  std::string path = tree.path("b.pdf");
  // The length is given because the data starts with a zero byte, at which a plain literal would
  // end.
  const std::string bytes("\x00\x80\xff\n%PDF", 8);
  EXPECT_EQ(call("write_binary_file", {{"path", path}, {"contentsBase64", "AID/CiVQREY="}}).value(), Json(nullptr));
  EXPECT_EQ(tree.read("b.pdf"), bytes);
  EXPECT_EQ(call("read_file_bytes", {{"path", path}, {"base64", true}}).value(), Json("AID/CiVQREY="));
  EXPECT_EQ(call("read_file_bytes", {{"path", path}, {"base64", false}}).value(),
            Json({0, 128, 255, 10, 37, 80, 68, 70}));
  EXPECT_EQ(call("read_file_bytes", {{"path", path}, {"base64", nullptr}}).value().size(), 8u);
  EXPECT_EQ(call("read_file_bytes", {{"path", path}, {"base64", "yes"}}).error().message,
            "invalid args `base64` for command `read_file_bytes`: invalid type: string \"yes\", expected a boolean");

  // In order: text of 7 characters where padded Base64 needs a multiple of 4, a list instead of
  // text, both keys at once, and neither key.
  const std::pair<Json, std::string> refused[] = {
      {Json{{"path", path}, {"contentsBase64", "AID/Cg="}},
       "invalid args `contentsBase64` for command `write_binary_file`: not padded Base64 of the standard alphabet"},
      {Json{{"path", path}, {"contentsBase64", {1}}},
       "invalid args `contentsBase64` for command `write_binary_file`: invalid type: sequence, expected a string"},
      {Json{{"path", path}, {"contents", {1}}, {"contentsBase64", "AQ=="}},
       "invalid args `contentsBase64` for command `write_binary_file`: give either `contents` or `contentsBase64`, not "
       "both"},
      {Json{{"path", path}},
       "invalid args `contents` for command `write_binary_file`: command write_binary_file missing required key "
       "contents"},
  };
  for (const auto& [args, failure] : refused) EXPECT_EQ(call("write_binary_file", args).error().message, failure);
  // The bytes are read before the write begins, so none of the refusals above reaches the file.
  EXPECT_EQ(tree.read("b.pdf"), bytes) << "a refused write leaves the file as it was";
}

TEST_F(FileCommands, PathsHoldingNulAreRefusedNotCut) {
  TempTree tree;
  // The length 5 keeps the NUL and the ".exe" after it in the path.
  std::string path = tree.path("x.txt") + std::string("\0.exe", 5);
  auto written = call("fs_write_file", {{"path", path}, {"contents", "x"}});
  ASSERT_FALSE(written.ok());
  // A path cut at the NUL would have created x.txt, so its absence shows that the whole path was
  // refused.
  EXPECT_FALSE(std::filesystem::exists(tree.path("x.txt")));
}

}  // namespace
}  // namespace corvina::files
