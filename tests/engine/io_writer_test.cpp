// Vector, matrix, membership, beta-history, data-table and state-file writers:
// exact text, failures by result, and no partial file after a failed write.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "IOUtilities.h"
#include "engine_exit_support.h"
#include "program_support.h"
#include "temp_dir_support.h"

using namespace fenk;

namespace {

// Calls each text writer with small hand-made values and compares the file, byte for byte, with a
// literal text, so a changed separator, digit count or blank line fails a test. Failures are
// provoked two ways: with a message string, where the routine returns false and fills it, and
// without one, where EndingOf catches the ending and gives its status and texts. The state file is
// also read back, and refused loads must leave the caller's arrays untouched. Tests write under
// tempDir() with file names of their own.
std::string tempDir() { return SuiteTempDir("fenk_io_writer_"); }

// Asks only whether the path is there, so an empty file counts as existing.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Skipping names that start with a dot drops "." and ".."; a directory that cannot be opened gives
// an empty list. The order is whatever readdir returns, so a comparison with more than one
// expected name would need sorting first.
std::vector<std::string> listDir(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Vectors put one value on a line; matrices put a tab after each value, the last one included, so
// every row ends in tab and newline. Numbers have six significant digits: 123456789 becomes
// 1.23457e+08 and 1.0 / 3 becomes 0.333333. Empty input succeeds and leaves an empty file.
TEST(SaveToMyFile, VectorAndMatrixLayouts) {
  const std::string dir = tempDir();
  struct Case {
    std::string name;
    // SaveToMyFile is overloaded, so each case wraps its call in a lambda; the typed argument
    // picks the overload and the table needs only one signature.
    std::function<bool(const std::string &)> write;
    std::string text;
  } cases[] = {
      {"dvec.txt", [](const std::string &p) { return SaveToMyFile(DBL_VCTR_1D{0.1, 2, 1e-7}, p); },
       "0.1\n2\n1e-07\n"},
      {"dvecfmt.txt", [](const std::string &p) { return SaveToMyFile(DBL_VCTR_1D{123456789.0, -0.000123, 1.0 / 3}, p); },
       "1.23457e+08\n-0.000123\n0.333333\n"},
      {"ivec.txt", [](const std::string &p) { return SaveToMyFile(INT_VCTR_1D{3, -1, 0}, p); }, "3\n-1\n0\n"},
      {"empty.txt", [](const std::string &p) { return SaveToMyFile(DBL_VCTR_1D{}, p); }, ""},
      {"dmat.txt", [](const std::string &p) { return SaveToMyFile(DBL_VCTR_2D{{1, 2.5, -3}, {0.25, 1e6, 7}}, p); },
       "1\t2.5\t-3\t\n0.25\t1e+06\t7\t\n"},
      {"imat.txt", [](const std::string &p) { return SaveToMyFile(INT_VCTR_2D{{1, 2}, {3, 4}, {5, 6}}, p); },
       "1\t2\t\n3\t4\t\n5\t6\t\n"},
      {"emptymat.txt", [](const std::string &p) { return SaveToMyFile(DBL_VCTR_2D{}, p); }, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    EXPECT_TRUE(c.write(path));
    EXPECT_EQ(program_test::readFile(path), c.text);
  }
}

// The old text is longer than the new, so a writer that overwrote in place would leave its tail
// behind "1\n".
TEST(SaveToMyFile, ReplacesAnExistingFile) {
  const std::string path = tempDir() + "/replace.txt";
  { std::ofstream(path) << "old content that is longer than the new one\n"; }
  EXPECT_TRUE(SaveToMyFile(DBL_VCTR_1D{1}, path));
  EXPECT_EQ(program_test::readFile(path), "1\n");
}

// Every row is written with as many values as the first row holds.
TEST(SaveToMyFile, RowsTakeTheLengthOfTheFirstRow) {
  const std::string path = tempDir() + "/longer.txt";
  ASSERT_TRUE(SaveToMyFile(DBL_VCTR_2D{{1, 2}, {3, 4, 5}}, path));
  EXPECT_EQ(program_test::readFile(path), "1\t2\t\n3\t4\t\n");
  // The membership writer cuts the same way: the 9 in the second row is dropped, and no error is
  // given.
  const std::string memb = tempDir() + "/longer_memb.txt";
  ASSERT_TRUE(SaveToMyFileClumppFormat(DBL_VCTR_2D{{0.5, 0.5}, {0.25, 0.75, 9}}, memb, false, ""));
  EXPECT_EQ(program_test::readFile(memb),
            "000001:\t0.500000000000000 0.500000000000000 \t1\n"
            "000002:\t0.250000000000000 0.750000000000000 \t1\n\n\n\n");
}

// A row shorter than the first has no value for some column, so it is an error, while a longer row
// is merely cut. The refusal leaves no file behind, not even one with the good first row.
TEST(SaveToMyFile, RaggedMatrixIsRefused) {
  const std::string path = tempDir() + "/ragged.txt";
  std::string msg;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SaveToMyFile(DBL_VCTR_2D{{1, 2}, {3}}, path, &msg));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(msg, "Matrix rows differ in length - SaveToMyFile");
  EXPECT_FALSE(exists(path));
}

TEST(Writers, UnopenableFileGivesTheRoutinesMessage) {
  // The parent directory does not exist, so opening fails for any user, which a test based on
  // permissions could not promise when run as root.
  const std::string path = "/nonexistent/dir/out.txt";
  struct Case {
    // The name expected at the end of the message, which is not always the function's own:
    // SaveToMyFileClumppFormat reports itself as SaveToMyFileClusterFormat.
    std::string routine;
    std::function<bool(std::string *)> write;
  };
  std::vector<Case> cases = {
      {"SaveToMyFile", [&](std::string *m) { return SaveToMyFile(DBL_VCTR_1D{1}, path, m); }},
      {"SaveToMyFile", [&](std::string *m) { return SaveToMyFile(INT_VCTR_1D{1}, path, m); }},
      {"SaveToMyFile", [&](std::string *m) { return SaveToMyFile(DBL_VCTR_2D{{1}}, path, m); }},
      {"SaveToMyFile", [&](std::string *m) { return SaveToMyFile(INT_VCTR_2D{{1}}, path, m); }},
      {"SaveToMyFileClusterFormat",
       [&](std::string *m) { return SaveToMyFileClumppFormat(DBL_VCTR_2D{{1}}, path, true, "T", m); }},
      {"SaveBetaToMyFile", [&](std::string *m) { return SaveBetaToMyFile(DBL_VCTR_3D{{{1}}}, path, m); }},
      {"SaveData",
       [&](std::string *m) { return SaveData(false, INT_VCTR_1D{}, DBL_VCTR_2D{{1, 2}}, INT_VCTR_3D{{{1}}}, path, m); }},
  };
  cases.push_back({"SaveCF", [&](std::string *m) { return SaveCF(INT_VCTR_1D{0}, DBL_VCTR_3D{{{1}}}, path, m); }});
  // LoadCF writes into its arguments, so each call gets its own z and p. They are sized for one
  // individual, cluster, locus and allele, because an unsized p has a different message.
  cases.push_back({"LoadCF", [&](std::string *m) {
                     INT_VCTR_1D z{0};
                     DBL_VCTR_3D p{{{1}}};
                     return LoadCF(z, p, path, m);
                   }});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.routine);
    const std::string expected = "Cannot open file " + path + " - " + c.routine;
    // Taken by the caller: nothing printed.
    std::string msg;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.write(&msg));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(msg, expected);
    // Not taken: thrown as a line on standard output, still not printed here.
    const Ending e = EndingOf([&] { c.write(nullptr); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.printed, "");
    EXPECT_EQ(e.out, expected + "\n");
    EXPECT_EQ(e.err, "");
  }
}

// A write that fails half way (file size limit) leaves neither the target nor
// a temporary file behind, and an earlier complete file stays as it was.
TEST(Writers, FailedWriteLeavesNoPartialFile) {
  // A directory of its own, so that the listing at the end can show only what this test's writers
  // left.
  const std::string dir = tempDir() + "/limit";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // Written before the limit is lowered; it is the earlier file that the failed membership write
  // must not damage.
  const std::string kept = dir + "/kept.txt";
  ASSERT_TRUE(SaveToMyFile(DBL_VCTR_1D{1, 2}, kept));

  // Each value takes 9 bytes with its tab, so the matrix alone needs about 182,000 bytes, far past
  // the 4,096 allowed below. The files open normally and fail only while being written.
  DBL_VCTR_2D big(2000, DBL_VCTR_1D(10, 0.123456));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the file size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write call returns an error that the writer can report.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. A process without privileges cannot raise its hard limit
  // again, so lowering that one would make the restore below fail.
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string m1, m2, m3;
  testing::internal::CaptureStdout();
  // Results are only stored here and checked after the limit is lifted, because it applies to
  // every file the process writes, a redirected test report included.
  const bool okNew = SaveToMyFile(big, dir + "/new.txt", &m1);
  const bool okKept = SaveToMyFileClumppFormat(big, kept, true, "T", &m2);
  const bool okBeta = SaveBetaToMyFile(DBL_VCTR_3D(3, big), dir + "/beta.txt", &m3);
  const std::string out = testing::internal::GetCapturedStdout();
  // The limit goes back up before the signal handler is restored, so no write can meet the low
  // limit with the default action in place.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(okNew);
  EXPECT_FALSE(okKept);
  EXPECT_FALSE(okBeta);
  EXPECT_EQ(m1, "Cannot write file " + dir + "/new.txt - SaveToMyFile");
  EXPECT_EQ(m2, "Cannot write file " + kept + " - SaveToMyFileClusterFormat");
  EXPECT_EQ(m3, "Cannot write file " + dir + "/beta.txt - SaveBetaToMyFile");
  EXPECT_EQ(out, "");  // neither the failures nor "Beta saved"
  EXPECT_EQ(listDir(dir), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(program_test::readFile(kept), "1\n2\n");
}

// Individuals and clusters are numbered from 1, the former padded to six digits. Memberships have
// 15 decimals and a space after each, then come a tab and a constant 1. Three blank lines close
// the table.
TEST(SaveToMyFileClumppFormat, WithTitleAndHeader) {
  const std::string path = tempDir() + "/memb.txt";
  ASSERT_TRUE(SaveToMyFileClumppFormat(DBL_VCTR_2D{{0.25, 0.75}, {1, 0}, {0.5, 0.5}}, path, true, "T"));
  EXPECT_EQ(program_test::readFile(path),
            "T\n"
            "Sample\t***Cluster  01***\t***Cluster  02***\t\n"
            "000001:\t0.250000000000000 0.750000000000000 \t1\n"
            "000002:\t1.000000000000000 0.000000000000000 \t1\n"
            "000003:\t0.500000000000000 0.500000000000000 \t1\n"
            "\n\n\n");
}

// With the header flag false, the title is dropped along with the column line. The notation is
// fixed, so 1e-20 shows as zeros instead of an exponent.
TEST(SaveToMyFileClumppFormat, WithoutHeaderStartsWithTheFirstIndividual) {
  const std::string path = tempDir() + "/memb2.txt";
  ASSERT_TRUE(SaveToMyFileClumppFormat(DBL_VCTR_2D{{0.125}, {1e-20}}, path, false, "ignored"));
  EXPECT_EQ(program_test::readFile(path),
            "000001:\t0.125000000000000 \t1\n"
            "000002:\t0.000000000000000 \t1\n"
            "\n\n\n");
}

// Fields are at least 17 characters wide, the length of 0.250000000000000. So nan gets 14 zeros in
// front, while -0.500000000000000, with 18 characters, is written in full.
TEST(SaveToMyFileClumppFormat, ShortTextsAreFilledWithZerosAndLongOnesKeptWhole) {
  const std::string path = tempDir() + "/memb3.txt";
  ASSERT_TRUE(SaveToMyFileClumppFormat(DBL_VCTR_2D{{-0.5, 12.5, std::nan("")}, {1e200, 0.1, 1.0 / 3}}, path, false, ""));
  // In fixed notation 1e200 has some two hundred digits before the point, so a stream with the
  // same settings produces the expected text.
  std::ostringstream big;
  big << std::fixed << std::setprecision(15) << 1e200;
  EXPECT_EQ(program_test::readFile(path), "000001:\t-0.500000000000000 12.500000000000000 00000000000000nan \t1\n"
                            "000002:\t" + big.str() + " 0.100000000000000 0.333333333333333 \t1\n\n\n\n");
}

// The stream version writes the column line by default and no title. Cluster numbers are padded to
// two digits, so 9 gives 09 and 10 needs no zero.
TEST(WriteInOfstreamClummpFormat, ClusterTenKeepsItsTwoDigits) {
  std::ostringstream out;
  EXPECT_TRUE(WriteInOfstreamClummpFormat(DBL_VCTR_2D(1, DBL_VCTR_1D(10, 0.1)), out));
  std::string expected = "Sample\t";
  for (int k = 1; k <= 9; ++k) expected += "***Cluster  0" + std::to_string(k) + "***\t";
  expected += "***Cluster  10***\t\n000001:\t";
  for (int k = 0; k < 10; ++k) expected += "0.100000000000000 ";
  expected += "\t1\n\n\n\n";
  EXPECT_EQ(out.str(), expected);
}

// One million rows are needed to reach the first number wider than the six-digit field. Only the
// end of the text is compared, where 999999 is followed by 1000000.
TEST(WriteInOfstreamClummpFormat, SevenDigitIndividualNumbersAreWrittenWhole) {
  std::ostringstream out;
  EXPECT_TRUE(WriteInOfstreamClummpFormat(DBL_VCTR_2D(1000000, DBL_VCTR_1D(1, 1.0)), out));
  const std::string s = out.str();
  const std::string tail = "\n999999:\t1.000000000000000 \t1\n1000000:\t1.000000000000000 \t1\n\n\n\n";
  // Must stop the test on a short text: the unsigned subtraction below would wrap round and substr
  // would throw.
  ASSERT_GE(s.size(), tail.size());
  EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

// Stream settings outlast the call, so whatever a caller prints next is affected: 0.25 comes out
// with 15 decimals and 7 in a width of 5 becomes 00007. Text already in the stream stays in front.
TEST(WriteInOfstreamClummpFormat, LeavesTheStreamFixedWithPrecision15AndZeroFill) {
  std::ostringstream out;
  out << "report\n";
  EXPECT_TRUE(WriteInOfstreamClummpFormat(DBL_VCTR_2D{{0.5, 0.5}}, out));
  out << 0.25 << "|" << std::setw(5) << 7 << "\n";
  EXPECT_EQ(out.str(),
            "report\n"
            "Sample\t***Cluster  01***\t***Cluster  02***\t\n"
            "000001:\t0.500000000000000 0.500000000000000 \t1\n"
            "\n\n\n"
            "0.250000000000000|00007\n");
}

TEST(SaveBetaToMyFile, HeaderThenOneLinePerSweep) {
  // BH[cluster][coefficient][sweep]: 2 clusters, 3 coefficients, 4 sweeps.
  DBL_VCTR_3D BH(2, DBL_VCTR_2D(3, DBL_VCTR_1D(4, 0)));
  // Each value spells its own indices, so a swapped loop shows at once: cluster 1, coefficient 2,
  // sweep 3 gives 100 + 20 + 3 + 0.5 = 123.5, the last number of the file.
  for (int k = 0; k < 2; ++k)
    for (int b = 0; b < 3; ++b)
      for (int s = 0; s < 4; ++s) BH[k][b][s] = 100 * k + 10 * b + s + 0.5;
  const std::string path = tempDir() + "/BetaStock.txt";
  testing::internal::CaptureStdout();
  ASSERT_TRUE(SaveBetaToMyFile(BH, path));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Beta saved in " + path + "\n");
  // The first line holds the number of sweeps, then the number of coefficients once per cluster.
  // Each sweep's line lists all of cluster 0's coefficients before cluster 1's.
  EXPECT_EQ(program_test::readFile(path),
            "4\t3\t3\t\n"
            "0.5\t10.5\t20.5\t100.5\t110.5\t120.5\t\n"
            "1.5\t11.5\t21.5\t101.5\t111.5\t121.5\t\n"
            "2.5\t12.5\t22.5\t102.5\t112.5\t122.5\t\n"
            "3.5\t13.5\t23.5\t103.5\t113.5\t123.5\t\n");
}

// Each individual takes one line per chromosome copy, with isBase and the covariates repeated and
// that copy's alleles at the end.
TEST(SaveData, TableOfCovariatesAndGenotypes) {
  const std::string path = tempDir() + "/data.txt";
  // Two individuals of ploidy 2 at 2 loci; Xtild holds a third row beyond X.
  INT_VCTR_3D X = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};
  // The leading column of ones is not written. The third row has no genotypes in X, so its two
  // lines carry zeros there.
  DBL_VCTR_2D Xtild = {{1, 0.5, -1}, {1, 1.5, 1}, {1, 2.5, 0}};
  ASSERT_TRUE(SaveData(true, INT_VCTR_1D{1, 0, 0}, Xtild, X, path));
  EXPECT_EQ(program_test::readFile(path),
            "1\t0.5\t-1\t1\t2\t\n"
            "1\t0.5\t-1\t3\t4\t\n"
            "0\t1.5\t1\t5\t6\t\n"
            "0\t1.5\t1\t7\t8\t\n"
            "0\t2.5\t0\t0\t0\t\n"
            "0\t2.5\t0\t0\t0\t\n");

  // Each case spoils one argument and keeps the rest usable. Xtild may have more rows than X, as
  // above, but not fewer: the last case has one row for two individuals.
  struct Case {
    bool bbase;
    INT_VCTR_1D isBase;
    DBL_VCTR_2D Xtild;
    INT_VCTR_3D X;
    const char *message;
  } cases[] = {
      {false, {}, {}, X, "No covariates in Xtild -> Data not saved - saveData"},
      {false, {}, Xtild, {}, "Uninitialized X - SaveData"},
      {true, {}, Xtild, X, "Uninitialized isBase with bbase = true - SaveData"},
      {false, {}, {{1, 2}}, X, "Mismatched Xtild and X - SaveData"},
  };
  for (const Case &c : cases) {
    std::string msg;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveData(c.bbase, c.isBase, c.Xtild, c.X, tempDir() + "/nodata.txt", &msg));
    EXPECT_EQ(testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(msg, c.message);
    const Ending e = EndingOf([&] { SaveData(c.bbase, c.isBase, c.Xtild, c.X, tempDir() + "/nodata.txt"); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.printed, "");
    // Only the missing design matrix is told on standard output.
    const bool onStdout = c.Xtild.empty();
    EXPECT_EQ(onStdout ? e.out : e.err, std::string(c.message) + "\n");
    EXPECT_EQ(onStdout ? e.err : e.out, "");
    EXPECT_FALSE(exists(tempDir() + "/nodata.txt"));
  }
}

// The file is one line of numbers: K, L, the allele count of each locus, N, then the frequencies
// by cluster and locus, then the memberships. Here "2 2 2 3 3" reads as K = 2, L = 2, 2 and 3
// alleles, N = 3.
TEST(SaveCF, RoundTripRestoresMembershipsAndFrequencies) {
  // K = 2 clusters, L = 2 loci with 2 and 3 alleles, N = 3 individuals.
  const INT_VCTR_1D z = {1, 0, 1};
  const DBL_VCTR_3D p = {{{0.25, 0.75}, {0.1, 0.2, 0.7}}, {{0.5, 0.5}, {1.0 / 3, 1.0 / 3, 1.0 / 3}}};
  const std::string path = tempDir() + "/state.txt";
  ASSERT_TRUE(SaveCF(z, p, path));
  EXPECT_EQ(program_test::readFile(path),
            "2 2 2 3 3 0.25 0.75 0.1 0.2 0.7 0.5 0.5 0.333333 0.333333 0.333333 1 0 1 ");

  // LoadCF does not size its arguments; they must already have the shape that the file describes.
  INT_VCTR_1D z2(3, 0);
  DBL_VCTR_3D p2 = {{{0, 0}, {0, 0, 0}}, {{0, 0}, {0, 0, 0}}};
  ASSERT_TRUE(LoadCF(z2, p2, path));
  EXPECT_EQ(z2, z);
  // The text keeps six significant digits, so 1.0 / 3 returns as 0.333333, about 3.3e-7 off. Exact
  // equality would fail.
  for (int k = 0; k < 2; ++k)
    for (size_t l = 0; l < 2; ++l)
      for (size_t m = 0; m < p[k][l].size(); ++m) EXPECT_NEAR(p2[k][l][m], p[k][l][m], 1e-6);

  // Other sizes conflict and leave the arrays as they were.
  INT_VCTR_1D z3(4, 9);
  // The frequencies have the right shape, so the conflict comes from z3 alone: four individuals
  // against the file's three.
  DBL_VCTR_3D p3 = p2;
  Ending e = EndingOf([&] { LoadCF(z3, p3, path); });
  EXPECT_EQ(e.printed, "");
  EXPECT_EQ(e.err, "CF file conflicts with command-line options - LoadCF\n");
  EXPECT_EQ(z3, INT_VCTR_1D(4, 9));

  // Unsized arguments.
  INT_VCTR_1D none;
  DBL_VCTR_3D unsized;
  e = EndingOf([&] { SaveCF(none, p, path); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "Uninitialized z - SaveCF\n");
  e = EndingOf([&] { LoadCF(z2, unsized, path); });
  EXPECT_EQ(e.err, "Uninitialized p - LoadCF\n");
  std::string msg;
  EXPECT_FALSE(LoadCF(z2, unsized, path, &msg));
  EXPECT_EQ(msg, "Uninitialized p - LoadCF");
}

// The header promises two individuals but only one membership follows. The frequencies before it
// are complete, yet p must keep its zeros: a load changes both arrays or neither.
TEST(LoadCF, TruncatedStateFileIsRefused) {
  const std::string path = tempDir() + "/short_state.txt";
  { std::ofstream(path) << "1 1 2 2 0.5 0.5 0 "; }
  INT_VCTR_1D z(2, 7);
  DBL_VCTR_3D p = {{{0, 0}}};
  std::string err;
  EXPECT_FALSE(LoadCF(z, p, path, &err));
  EXPECT_NE(err.find("ends early"), std::string::npos) << err;
  EXPECT_EQ(z, INT_VCTR_1D(2, 7));
  EXPECT_EQ(p, (DBL_VCTR_3D{{{0, 0}}}));
}

// Memberships outside 0..K-1 were accepted, and the sampler indexes the
// frequencies of a cluster with them: an out-of-bounds read from a bad file.
TEST(LoadCF, MembershipOutsideTheClustersIsRefused) {
  const std::string path = tempDir() + "/member_state.txt";
  // With K = 2, the value 2 is the first one too large and -1 the first too small. 2147483647
  // still fits a 32-bit int, so it has to be caught by the range check and not by a failed
  // conversion.
  const struct {
    const char *membership;
    bool accepted;
  } cases[] = {{"0", true}, {"1", true}, {"2", false}, {"-1", false}, {"2147483647", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.membership);
    { std::ofstream(path) << "2 1 2 2 0.5 0.5 0.25 0.75 1 " << c.membership << " "; }
    INT_VCTR_1D z(2, 7);
    DBL_VCTR_3D p = {{{0, 0}}, {{0, 0}}};
    const Ending e = EndingOf([&] { LoadCF(z, p, path); });
    EXPECT_EQ(e.printed, "");
    const std::string &err = e.err;
    if (c.accepted) {
      EXPECT_EQ(e.status, 0);
      EXPECT_EQ(err, "");
      EXPECT_EQ(z, (INT_VCTR_1D{1, std::atoi(c.membership)}));
    } else {
      // The message counts individuals from 1, so the bad second entry of z is individual 2, while
      // clusters are counted from 0.
      EXPECT_EQ(err, "State file " + path + ": membership " + c.membership +
                         " of individual 2 is not a cluster 0..1 - LoadCF\n");
      EXPECT_EQ(z, INT_VCTR_1D(2, 7));
      EXPECT_EQ(p, (DBL_VCTR_3D{{{0, 0}}, {{0, 0}}}));
    }
  }
}

}  // namespace
