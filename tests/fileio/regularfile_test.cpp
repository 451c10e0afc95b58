// Inputs are opened only when they are regular files: a FIFO without a writer
// used to block the reader forever, /dev/zero fed it without end.
#include "RegularFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Dir {
  std::string path;
  Dir() {
    char tmpl[] = "/tmp/fenk_regularXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Dir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(RegularFile, OnlyRegularFilesOpenAndNothingBlocks) {
  Dir d;
  const std::string file = d.path + "/data.txt", link = d.path + "/link", fifo = d.path + "/fifo";
  std::ofstream(file) << "1 2 3\n";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path, why;  // why: a part of the reason, empty when it opens
  } cases[] = {
      {file, ""},
      {link, ""},
      {fifo, "pipe"},
      {"/dev/zero", "device"},
      {d.path, "folder"},
      {d.path + "/missing", "No such file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(fenkio::IsRegularFile(c.path, &why), c.why.empty());
    EXPECT_NE(why.find(c.why), std::string::npos) << why;

    std::ifstream in;
    EXPECT_EQ(fenkio::OpenRegular(in, c.path), c.why.empty());
    if (c.why.empty()) {
      int x = 0, sum = 0;
      while (in >> x) sum += x;
      EXPECT_EQ(sum, 6);
    } else {
      EXPECT_FALSE(in.is_open());
      EXPECT_TRUE(in.fail());
    }
  }
}

}  // namespace
