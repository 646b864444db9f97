/*
 * Checks both path gates against a real temporary tree, because resolution asks the file system
 * about links. The protected tests go from plain text matching to resolved paths and whole
 * folders; the allowed-file tests cover how an extension is cut out and then the gate with its
 * exact failure texts. Most tests are tables of cases, and the failing path is usually printed
 * with the expectation.
 */
#include "path_guard.h"

#include <gtest/gtest.h>

#include "../testing/test_tree.h"

namespace corvina::files {
namespace {

using testing::TempTree;

// The boundary lies in the closing slash: "/etc" and "/bin" pass because their entries end in one,
// while "/usr/bin" matches an entry without it. Relative text never matches here, since nothing is
// resolved.
TEST(ProtectedPath, TextTest) {
  for (const char* path :
       {"/etc/hosts", "/ETC/passwd", "/usr/bin", "/usr/binaries", "/usr/bin/env", "/bin/sh", "/sbin/x", "/boot/x",
        "/system/x", "/usr/lib/x", "/usr/lib64/libc.so", "/proc/1/mem", "/sys/power/state", "/dev/sda", "/DEV/zero"})
    EXPECT_TRUE(has_protected_prefix(path)) << path;
  for (const char* path : {"/etc", "/usr/local/bin", "/usr", "/proc", "", "/et", "/bin", "/tmp/x", "etc/hosts",
                           "./etc/hosts", "/home/etc/x", "c:\\windows\\x"})
    EXPECT_FALSE(has_protected_prefix(path)) << path;
}

TEST(ProtectedPath, PathsThatLeadIntoProtectedFoldersAreRefusedToo) {
  TempTree tree;
  tree.folder("a/b");
  tree.link("etc-link", "/etc");
  tree.link("passwd-link", "/etc/passwd");
  tree.link("dangling", "/etc/corvina-no-such-file");
  tree.link("hop", tree.path("etc-link"));
  // Surplus ".." steps stay at the root, so the link reaches /etc/x without the test knowing how
  // deep the temporary folder lies.
  tree.link("relative", "../../../../../../../../etc/x");
  struct Case {
    std::string path;
    LastLink last;
    bool refused;
  };
  // The same link can give two answers: passwd-link is refused when followed but passes when kept,
  // because then its own place in the tree is judged. With hop/passwd the link is not the last
  // component, so kKeep does not spare it. Plain etc-link resolves to "/etc", which lacks the
  // slash of the "/etc/" entry.
  const Case cases[] = {
      {tree.path("a/b/../../../../../../../../../../etc/passwd"), LastLink::kFollow, true},
      {tree.path("a/b/missing/../../../../../../../../../../../etc/x"), LastLink::kFollow, true},
      {tree.path("etc-link/passwd"), LastLink::kFollow, true},
      {tree.path("hop/passwd"), LastLink::kKeep, true},
      {tree.path("passwd-link"), LastLink::kFollow, true},
      {tree.path("passwd-link"), LastLink::kKeep, false},  // removing a link leaves its target alone
      {tree.path("dangling"), LastLink::kFollow, true},    // a write would create the target
      {tree.path("relative"), LastLink::kFollow, true},
      {tree.path("etc-link/"), LastLink::kKeep, false},  // "/etc" itself, like the text "/etc"
      {tree.path("etc-link/x"), LastLink::kKeep, true},
      {tree.path("a/b/../b/new.txt"), LastLink::kFollow, false},
      {tree.path("etc-link"), LastLink::kFollow, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_system_protected_path(c.path, c.last), c.refused) << c.path;
}

TEST(ProtectedPath, ResolvesLikeTheFileSystem) {
  TempTree tree;
  tree.folder("real");
  // The ".." applies to where "real" was reached, so "up" leads back to the tree's root.
  tree.link("up", "real/..");
  // The expected value is built from the resolved root, because the temporary folder may itself
  // lie behind a link.
  auto root = resolve_for_guard(tree.path(), LastLink::kFollow);
  ASSERT_TRUE(root);
  // "x" does not exist, yet "x/.." cancels out by text, leaving real/y.
  EXPECT_EQ(resolve_for_guard(tree.path("up/real/./x/../y"), LastLink::kFollow), *root + "/real/y");
  EXPECT_EQ(resolve_for_guard("/", LastLink::kFollow), "/");
  EXPECT_EQ(resolve_for_guard("/..", LastLink::kFollow), "/");
  EXPECT_EQ(resolve_for_guard("", LastLink::kFollow), std::nullopt);
  // A link to itself puts its own path back in the queue each time, so the link counter has to end
  // the walk.
  tree.link("loop", tree.path("loop"));
  EXPECT_EQ(resolve_for_guard(tree.path("loop"), LastLink::kFollow), std::nullopt);
}

// Covers both directions: "/usr/lib64" lies inside a protected prefix, while "/usr" and the root
// hold one below them. "/usr/local" does neither.
TEST(ProtectedPath, FolderThatHoldsAProtectedFolder) {
  for (const char* path : {"/", "/usr", "/usr/", "/etc", "/usr/lib64", "//"})
    EXPECT_TRUE(folder_reaches_protected(path)) << path;
  for (const char* path : {"/tmp", "/usr/local", "/home/u", "/us", "relative"})
    EXPECT_FALSE(folder_reaches_protected(path)) << path;
}

TEST(AllowedFile, ExtensionOfLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b.txt", "txt"}, {"/a/b.tar.gz", "gz"}, {"/a/noext", ""},  {"/a/.gitignore", ""},
      {"/a.d/file", ""},   {"x.MD", "MD"},        {"trailing.", ""}, {"/a/b.\xFF", ""},
  };
  for (const auto& [path, extension] : cases) EXPECT_EQ(extension_of(path), extension) << path;
}

TEST(AllowedFile, TheGate) {
  TempTree tree;
  // Walks the list itself, so an extension added to it is tested without a change here.
  for (std::string_view extension : kAllowedFileExtensions) {
    std::string path = tree.write("ok." + std::string(extension), "x");
    EXPECT_TRUE(resolve_allowed_file(path).ok()) << path;
  }
  tree.write("target.exe", "x");
  // A folder with an allowed extension passes, since the gate looks at the name and not at the
  // type.
  tree.folder("folder.json");
  struct Case {
    std::string path;
    std::string failure;  // empty: passes
  };
  // Building the table also creates the files, as tree.write and tree.link run while it is
  // initialised; target.exe is written beforehand for the link. Missing and empty paths fail while
  // being resolved, before their extension is looked at.
  const Case cases[] = {
      {tree.write("upper.MD", "x"), ""},
      {tree.write("upper.PDF", "x"), ""},
      {tree.path("folder.json"), ""},
      {tree.write("a.tar.gz", "x"), "File extension 'gz' is not in the allowlist"},
      {tree.write("noext", "x"), "File extension '' is not in the allowlist"},
      {tree.write(".gitignore", "x"), "File extension '' is not in the allowlist"},
      {tree.link("looks.txt", tree.path("target.exe")), "File extension 'exe' is not in the allowlist"},
      {tree.path("missing.exe"),
       "Cannot resolve path " + tree.path("missing.exe") + ": No such file or directory (os error 2)"},
      {"", "Cannot resolve path : No such file or directory (os error 2)"},
  };
  // Near relatives of allowed extensions, such as "htm" beside "html", show that the whole
  // extension must match.
  for (const char* refused : {"htm", "jpeg", "docx", "markdown"}) {
    std::string path = tree.write(std::string("no.") + refused, "x");
    EXPECT_EQ(resolve_allowed_file(path).error().message,
              "File extension '" + std::string(refused) + "' is not in the allowlist");
  }
  for (const auto& c : cases) {
    auto resolved = resolve_allowed_file(c.path);
    if (c.failure.empty()) {
      ASSERT_TRUE(resolved.ok()) << c.path << ": " << resolved.error().message;
      EXPECT_EQ(resolved.value(), std::filesystem::canonical(c.path).string());
    } else {
      ASSERT_FALSE(resolved.ok()) << c.path;
      EXPECT_EQ(resolved.error().message, c.failure);
    }
  }
}

}  // namespace
}  // namespace corvina::files
