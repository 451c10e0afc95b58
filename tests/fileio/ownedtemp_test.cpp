// Temporary files carry their program and process: a killed program used to
// leave ".part<pid>", ".tmpXXXXXX" and ".drawing<pid>" files (up to tens of
// MB) beside its outputs for good. Now the next writer of the same program
// removes those of processes that no longer run, and nothing else.
#include "OwnedTemp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Dir {
  std::string path;
  Dir() {
    char tmpl[] = "/tmp/fenk_ownedXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Dir() { std::system(("rm -rf '" + path + "'").c_str()); }
  bool has(const std::string &name) const { return access((path + "/" + name).c_str(), F_OK) == 0; }
  void touch(const std::string &name) const { std::ofstream(path + "/" + name) << "x"; }
};

// A process that has ended and been reaped: its pid runs nothing.
pid_t deadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A process that runs until the test ends it.
struct LiveChild {
  pid_t pid = fork();
  LiveChild() {
    if (pid == 0) {
      pause();
      _exit(0);
    }
  }
  ~LiveChild() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

TEST(OwnedTemp, NameSaysWhoseItIsAndEndsLikeTheTarget) {
  Dir d;
  const std::string me = fenkio::ProgramName(), pid = std::to_string(getpid());
  EXPECT_EQ(me, "fileio_ownedtemp_test");
  const std::string a = fenkio::OwnedTempName(d.path + "/chart.png");
  const std::string b = fenkio::OwnedTempName(d.path + "/chart.png");
  EXPECT_NE(a, b);
  const std::string head = d.path + "/." + me + "-" + pid + "-";
  for (const std::string &name : {a, b}) {
    EXPECT_EQ(name.compare(0, head.size(), head), 0) << name;
    EXPECT_EQ(name.substr(name.size() - 10), ".chart.png") << name;
  }
  // A bare file name stays in the current folder.
  EXPECT_EQ(fenkio::OwnedTempName("x.txt").compare(0, me.size() + 2, "." + me + "-"), 0);
  // A leaf near the file-name limit keeps its ending and fits.
  const std::string longLeaf = std::string(250, 'a') + ".txt";
  const std::string cut = fenkio::OwnedTempName(d.path + "/" + longLeaf);
  const std::string cutLeaf = cut.substr(cut.rfind('/') + 1);
  EXPECT_LE(cutLeaf.size(), 255u);
  EXPECT_EQ(cutLeaf.substr(cutLeaf.size() - 5), "a.txt");
  std::ofstream(cut) << "fits";
  EXPECT_EQ(access(cut.c_str(), F_OK), 0);
}

TEST(OwnedTemp, FirstWriteInAFolderRemovesOnlyThisProgramsDeadLeftovers) {
  Dir d;
  LiveChild live;
  const std::string me = fenkio::ProgramName();
  const std::string dead = std::to_string(deadPid()), alive = std::to_string(live.pid);
  const std::string self = std::to_string(getpid());
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {"." + me + "-" + dead + "-0.data.txt", true},
      {"." + me + "-" + dead + "-17.chart.png", true},
      // An earlier process that had this pid: this one has written nothing here yet.
      {"." + me + "-" + self + "-3.data.txt", true},
      {"." + me + "-" + alive + "-0.data.txt", false},  // still running
      {"." + me + "-1-0.data.txt", false},              // init runs
      {".fenkgui-" + dead + "-0.data.txt", false},      // another program's
      {"." + me + "x-" + dead + "-0.data.txt", false},  // a longer program name
      {"." + me + "-" + dead + "-0", false},            // no target name
      {"." + me + "-" + dead + ".data.txt", false},     // no counter
      {"." + me + "-0-0.data.txt", false},              // pid 0 is a process group
      {"." + me + "--5-0.data.txt", false},
      {"." + me + "-99999999999-0.data.txt", false},    // no such pid can exist
      {me + "-" + dead + "-0.data.txt", false},         // not hidden: a user's file
      {"data.txt", false},
      {"data.txt.part" + dead, false},
  };
  for (const Case &c : cases) d.touch(c.name);
  // A folder of a stale name is not removed either.
  const std::string folder = "." + me + "-" + dead + "-1.folder";
  ASSERT_EQ(mkdir((d.path + "/" + folder).c_str(), 0700), 0);

  const std::string fresh = fenkio::OwnedTempName(d.path + "/data.txt");
  EXPECT_FALSE(d.has(fresh.substr(fresh.rfind('/') + 1)));
  for (const Case &c : cases) EXPECT_EQ(d.has(c.name), !c.removed) << c.name;
  EXPECT_TRUE(d.has(folder));

  // One scan per folder and process: a leftover appearing later stays (the
  // next process removes it), and so does the temporary just named.
  std::ofstream(fresh) << "x";
  d.touch(cases[0].name);
  fenkio::OwnedTempName(d.path + "/./data.txt");
  EXPECT_TRUE(d.has(cases[0].name));
  EXPECT_EQ(access(fresh.c_str(), F_OK), 0);
}

}  // namespace
