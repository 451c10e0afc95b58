// Row copier: the table rule, the field-count check, the whole-or-nothing
// output, and the number format of the tools' outputs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RowCopier.h"
#include "tools_test_support.h"

namespace fs = std::filesystem;
using namespace fenktools;
using tools_test::TempDir;
using tools_test::readFile;
using tools_test::writeFile;

namespace {

// Copies every field: the plainest writer.
void copyAll(long long, const RowFields &fields, std::string &out) {
  // Each field comes out with one blank after it, so a copied row ends in a blank before its
  // newline, as in "id 1 2 \n".
  for (auto f : fields) AppendField(out, f);
  out.push_back('\n');
}
// Counts what lies directly in the folder, without descending. The tests compare it with the files
// they expect, so a leftover temporary file shows as one too many.
size_t entries(const fs::path &dir) { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
}  // namespace

TEST(RowCopier, HeaderAsItStandsRowsRespacedNonRowsDropped) {
  TempDir dir;
  const std::string in = dir.file("in.txt"), out = dir.file("out.txt");
  // A blank line and a punctuation-only line are not rows anywhere; the header
  // keeps its own spacing; tabs, runs of blanks and CRLF become one blank.
  writeFile(in, "head  er\t1\n\n-- ..\nid\t1  2\r\n  id2 3\t\t4\n");
  std::vector<long long> seen;
  // The layout {1, 2, 3} stands for one header line, then two rows of three fields.
  const CopyResult r = CopyRows(in, out, {1, 2, 3}, [&](long long row, const RowFields &f, std::string &o) {
    seen.push_back(row);
    copyAll(row, f, o);
  });
  ASSERT_TRUE(r) << r.message;
  EXPECT_EQ(readFile(out), "head  er\t1\nid 1 2 \nid2 3 4 \n");
  EXPECT_EQ(seen, (std::vector<long long>{0, 1}));
  EXPECT_EQ(entries(dir.path), 2u);  // no temporary file left
}

TEST(RowCopier, RefusalsLeaveInputAndOldOutputUntouched) {
  struct Case {
    const char *name;
    std::string input;
    RowLayout layout;
    CopyStatus status;
    const char *messagePart;
  };
  const Case cases[] = {
      {"short file", "h\na 1\n", {1, 2, 2}, CopyStatus::Format, "ends early"},
      {"field count", "h\na 1\nb 2 3\n", {1, 2, 2}, CopyStatus::Format, "line 3: 3 fields, expected 2"},
      {"rows left over", "h\na 1\nb 2\nc 3\n", {1, 2, 2}, CopyStatus::Format, "line 4: more rows"},
      {"empty file", "", {0, 1, 1}, CopyStatus::Format, "ends early"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string in = dir.file("in.txt"), out = dir.file("out.txt");
    writeFile(in, c.input);
    // An earlier result is in place before the copy. Two of the cases fail only after good rows,
    // so output written straight to this path would show up here.
    writeFile(out, "old result\n");
    const CopyResult r = CopyRows(in, out, c.layout, copyAll);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << r.message;
    EXPECT_EQ(readFile(in), c.input);
    EXPECT_EQ(readFile(out), "old result\n");
    EXPECT_EQ(entries(dir.path), 2u);
  }
}

TEST(RowCopier, NeverWritesOverItsInput) {
  TempDir dir;
  const std::string in = dir.file("in.txt");
  writeFile(in, "a 1\n");
  // The folder has to exist, or the system could not resolve "sub/../in.txt" to the input.
  fs::create_directories(dir.path / "sub");
  fs::create_symlink(in, dir.file("link.txt"));
  // Four spellings of one file; comparing the path texts would catch only the first.
  for (const std::string &out : {in, dir.file("sub/../in.txt"), dir.file("link.txt"), dir.file("./in.txt")}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(CopyRows(in, out, {0, 1, 2}, copyAll).status, CopyStatus::SameFile);
    EXPECT_EQ(readFile(in), "a 1\n");
  }
  EXPECT_EQ(CopyRows(dir.file("missing.txt"), dir.file("o.txt"), {0, 1, 2}, copyAll).status, CopyStatus::InputOpen);
  EXPECT_EQ(CopyRows(in, dir.file("nodir/o.txt"), {0, 1, 2}, copyAll).status, CopyStatus::OutputOpen);
  EXPECT_FALSE(fs::exists(dir.file("o.txt")));
  EXPECT_EQ(CopyRows(in, "", {0, 1, 2}, copyAll).status, CopyStatus::OutputOpen);
}

// A write that fails part way (here a file size limit, standing in for a full
// disk) must leave no output that looks complete.
TEST(RowCopier, FailedWriteLeavesNoOutput) {
  TempDir dir;
  const std::string in = dir.file("in.txt"), out = dir.file("out.txt");
  std::string big;
  // Ten fields a row and about 1.3 MB in all, far above the 100000-byte limit set below. The input
  // is written first, since that limit would stop it too.
  for (int i = 0; i < 50000; ++i) big += "row" + std::to_string(i) + " 1 2 3 4 5 6 7 8 9\n";
  writeFile(in, big);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
  // error that the copier can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit goes down: an unprivileged process may raise it again up to the unchanged
  // hard limit.
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const CopyResult r = CopyRows(in, out, {0, 50000, 10}, copyAll);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.status, CopyStatus::Write) << r.message;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(entries(dir.path), 1u);
}

TEST(RowCopier, NumbersAsATextStreamWritesThem) {
  // A stream keeps six significant digits by default: 1234567.0 becomes 1.23457e+06, 100000.0
  // stays 100000, and 999999.5 rounds up to 1e+06.
  for (double v : {0.0, -0.0, 12.345678, 1234567.0, 1.23456e-7, 100000.0, 999999.5, -3.5, 6372.795, 1e300}) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << v << ' ';
    std::string s;
    AppendNumber(s, v);
    EXPECT_EQ(s, os.str()) << v;
  }
}

TEST(RowCopier, TableRuleMatchesTheShell) {
  struct Case {
    const char *line;
    bool row;
    size_t fields;
  };
  // A single digit, letter or underscore makes the whole line a row, and its punctuation-only
  // fields then count too: "- . 0" has three fields thanks to its 0.
  const Case cases[] = {{"", false, 0},         {" \t ", false, 0},       {"-9 -9", true, 2},
                        {"..., ;", false, 0},    {"_", true, 1},           {"a\tb  c", true, 3},
                        {"\xc3\xa9t\xc3\xa9", true, 1}, {"- . 0", true, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsTableRow(c.line), c.row);
    RowFields f;
    SplitFields(c.line, f);
    // The field count is compared for rows only; the 0 given for the other lines is not checked.
    if (c.row) {
      EXPECT_EQ(f.size(), c.fields);
    }
  }
}
