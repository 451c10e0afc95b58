// Where a write lands: links followed one by one, also a dangling last one,
// relative targets read from the link's own folder, the existing folders
// made canonical; loops refused. Each case compared with the path a user
// would type to reach the same place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ToolPaths.h"
#include "tools_test_support.h"

using namespace fenktools;
using namespace tools_test;
namespace fs = std::filesystem;

namespace {
void link(const std::string &target, const std::string &at) { fs::create_symlink(target, at); }
}  // namespace

TEST(WriteTarget, FollowsLinksAsTheSystemWould) {
  TempDir dir;
  // Through the canonical folder: the temporary folder itself may be a link.
  const std::string D = fs::canonical(dir.path).string();
  fs::create_directories(D + "/project/run1");
  fs::create_directories(D + "/out/deep");
  writeFile(D + "/project/data.txt", "data\n");
  link(D + "/project/run1/new.txt", D + "/out/dangling");
  link(D + "/project/run1/TR.txt", D + "/out/missing-result");
  link(D + "/out/dangling", D + "/out/chain");            // a link to a link
  link("../project/run1/rel.txt", D + "/out/relative");   // read from out/
  link(D + "/out/deep", D + "/out/deeplink");
  // Relative to the folder the link lies in (out/deep), not to the way it
  // was named (out/deeplink/..): "../../project" from out/deep.
  link("../../project/run1/x.txt", D + "/out/deep/up");
  link(D + "/elsewhere.txt", D + "/out/outside");
  link(D + "/project/data.txt", D + "/out/existing");
  link(D + "/out/loop-b", D + "/out/loop-a");
  link(D + "/out/loop-a", D + "/out/loop-b");

  const struct {
    const char *typed;
    std::string lands;  // "" for a refused path
  } cases[] = {
      {"out/dangling", D + "/project/run1/new.txt"},
      {"out/missing-result", D + "/project/run1/TR.txt"},
      {"out/chain", D + "/project/run1/new.txt"},
      {"out/relative", D + "/project/run1/rel.txt"},
      {"out/deeplink/up", D + "/project/run1/x.txt"},
      {"out/outside", D + "/elsewhere.txt"},
      {"out/existing", D + "/project/data.txt"},
      {"out/../project/./run1/plain.txt", D + "/project/run1/plain.txt"},
      {"out/deeplink/new.txt", D + "/out/deep/new.txt"},
      {"out/none/x.txt", D + "/out/none/x.txt"},
      {"out/loop-a", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    std::string resolved;
    const bool ok = ResolveWriteTarget(D + "/" + c.typed, resolved);
    EXPECT_EQ(ok, !c.lands.empty()) << resolved;
    if (!ok) continue;
    EXPECT_EQ(resolved, c.lands);
    // The same file as the place typed directly, existing or not.
    EXPECT_TRUE(SameFile(D + "/" + c.typed, c.lands));
  }
  // A chain longer than the system follows is refused like a loop.
  std::string previous = D + "/project/run1/far.txt";
  for (int k = 0; k <= kMaxLinks; ++k) {
    const std::string at = D + "/out/chain" + std::to_string(k);
    link(previous, at);
    previous = at;
  }
  std::string resolved;
  EXPECT_FALSE(ResolveWriteTarget(previous, resolved));
  EXPECT_TRUE(ResolveWriteTarget(D + "/out/chain" + std::to_string(kMaxLinks - 1), resolved));
  EXPECT_EQ(resolved, D + "/project/run1/far.txt");
  EXPECT_FALSE(ResolveWriteTarget("", resolved));
  // Nothing was created on the way.
  EXPECT_FALSE(fs::exists(D + "/project/run1/new.txt"));
  EXPECT_FALSE(fs::exists(D + "/out/none"));
}

TEST(WriteTarget, FailuresNameTheFileAndTheReason) {
  EXPECT_EQ(WriteFailure("/d/out.txt", ENOSPC), "Cannot write file /d/out.txt: No space left on device.");
  EXPECT_EQ(OpenFailure("/d/out.txt", ENOENT), "Cannot open file /d/out.txt: No such file or directory.");
  EXPECT_EQ(WriteFailure("/d/out.txt", 0), "Cannot write file /d/out.txt.");
}
