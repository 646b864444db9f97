/*
 * Binds the file command names to the functions that do the work. Each handler reads its arguments
 * by key, stops with a failure at the first one it cannot read, and only then calls the function,
 * so a bad argument never leads to a partial action. All of them run on the main thread, so a long
 * search holds up that thread until it returns. Two helpers cover the common argument shapes; the
 * other commands are written out.
 */
#include "file_commands.h"

#include "../base/dispatcher.h"
#include "read_commands.h"
#include "walk_commands.h"
#include "write_commands.h"

namespace corvina::files {
namespace {

using PathCommand = Result<Json> (*)(std::string_view);
using TwoTextCommand = Result<Json> (*)(std::string_view, std::string_view);

// For commands whose one argument is "path". The function gets a view of a local string, so it
// must not keep the view after returning.
void add_path_command(Dispatcher& dispatcher, const char* name, PathCommand command) {
  dispatcher.add(name, Runs::kMainThread, [command](const Args& args, const CallContext&) -> Result<Json> {
    std::string path = TRY(args.text("path"));
    return command(path);
  });
}

void add_two_text_command(Dispatcher& dispatcher, const char* name, const char* first, const char* second,
                          TwoTextCommand command) {
  dispatcher.add(name, Runs::kMainThread,
                 [command, first, second](const Args& args, const CallContext&) -> Result<Json> {
                   // Read in the order given: with both keys missing, the failure names the first.
                   std::string a = TRY(args.text(first));
                   std::string b = TRY(args.text(second));
                   return command(a, b);
                 });
}

}  // namespace

void register_commands(Dispatcher& dispatcher) {
  add_path_command(dispatcher, "fs_get_info", get_info);
  add_path_command(dispatcher, "fs_read_file", read_file);
  add_path_command(dispatcher, "read_file_bytes", read_file_bytes);
  add_path_command(dispatcher, "read_file_content", read_file_content);
  add_path_command(dispatcher, "read_text_file_for_chat", read_text_file_for_chat);

  // write_file serves this name, while write_text_file and write_binary_file go to
  // write_file_checked; the similar names are not interchangeable.
  add_two_text_command(dispatcher, "fs_write_file", "path", "contents", write_file);
  add_two_text_command(dispatcher, "fs_append_file", "path", "contents", append_file);
  dispatcher.add("fs_edit_block", Runs::kMainThread, [](const Args& args, const CallContext&) -> Result<Json> {
    std::string path = TRY(args.text("path"));
    std::string old_text = TRY(args.text("oldText"));
    std::string new_text = TRY(args.text("newText"));
    return edit_block(path, old_text, new_text);
  });
  add_two_text_command(dispatcher, "write_text_file", "path", "contents", write_file_checked);
  dispatcher.add("write_binary_file", Runs::kMainThread, [](const Args& args, const CallContext&) -> Result<Json> {
    std::string path = TRY(args.text("path"));
    // Each value must fit a byte; 256 fails here, before the file is touched.
    std::vector<uint8_t> contents = TRY(args.bytes("contents"));
    // The view carries its length, so zero bytes inside the contents do not end it early.
    return write_file_checked(path, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
  });
  add_two_text_command(dispatcher, "write_text_file_with_dirs", "path", "contents", write_text_file_with_dirs);
  add_path_command(dispatcher, "fs_create_directory", create_directory);
  add_path_command(dispatcher, "fs_delete_path", delete_path);
  // The keys are "src" and "dst" here, and their order decides which path is read from.
  add_two_text_command(dispatcher, "fs_copy", "src", "dst", copy);
  add_two_text_command(dispatcher, "fs_move", "src", "dst", move);

  dispatcher.add("fs_list_directory", Runs::kMainThread, [](const Args& args, const CallContext&) -> Result<Json> {
    std::string path = TRY(args.text("path"));
    // The optional values are passed on as read, so what an absent one means is decided in
    // list_directory.
    auto recursive = TRY(args.optional_flag("recursive"));
    auto max_depth = TRY(args.optional_count("maxDepth"));
    return list_directory(path, recursive, max_depth);
  });
  dispatcher.add("fs_search_files", Runs::kMainThread, [](const Args& args, const CallContext&) -> Result<Json> {
    std::string root = TRY(args.text("root"));
    std::string pattern = TRY(args.text("pattern"));
    auto max_results = TRY(args.optional_count("maxResults"));
    return search_files(root, pattern, max_results);
  });
  dispatcher.add("fs_search_content", Runs::kMainThread, [](const Args& args, const CallContext&) -> Result<Json> {
    std::string root = TRY(args.text("root"));
    std::string query = TRY(args.text("query"));
    auto max_results = TRY(args.optional_count("maxResults"));
    // The list is read last, so a wrong type here is reported only when root, query and maxResults
    // were acceptable.
    auto extensions = TRY(args.optional_text_list("extensions"));
    return search_content(root, query, max_results, extensions);
  });
}

}  // namespace corvina::files
