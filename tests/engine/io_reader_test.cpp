// Data-file reader: layouts and options against small fixtures, the effect
// coding, the design-matrix columns, the bad-file errors and the coordinate
// translation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "DataLayout.h"
#include "IOUtilities.h"
#include "engine_exit_support.h"
#include "load_decoded_support.h"
#include "temp_dir_support.h"

using namespace fenk;

namespace {

// Ends in a slash, so that a fixture's file name can be appended directly.
const std::string kFixtures = std::string(FENK_SOURCE_DIR) + "/tests/engine/fixtures/";

std::string tempDir() { return SuiteTempDir("fenk_io_reader_"); }

// Binary mode keeps the bytes as given, so "\r\n" in a test's content reaches the reader unchanged
// on every platform. The stream closes when the function returns, which flushes the content before
// the caller opens the path. Writing the same name again replaces the earlier file.
std::string writeTemp(const std::string &name, const std::string &content) {
  std::string path = tempDir() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

// What LoadData fills, genotypes decoded, with the counts of the file's layout.
struct Arrays : DecodedData {
  // Individuals, dummy individuals, copies per individual (ploidy), loci and qualitative
  // covariates, in the order in which the tests pass them; layoutOf copies them into the
  // DataLayout.
  long long N, D, A, L, Q;
  // In N(N) the outer name is the member and the inner one the parameter. Declaring this
  // constructor removes the default one, so a test cannot forget the counts, and it lets a case
  // table build an Arrays from five braced numbers.
  Arrays(long long N, long long D, long long A, long long L, long long Q) : N(N), D(D), A(A), L(L), Q(Q) {}
};

// The options that vary between tests beside the counts; the defaults describe a file that holds
// nothing but genotypes, one row per copy. The bad-file tables fill this struct by position, so
// reordering the fields or inserting one would silently change the meaning of those cases.
struct Layout {
  bool ref = false;
  int ER = 0;
  int EC = 0;
  bool spy = false;
  int quant = 0;
  // How many coordinates enter the trend: 2 takes x and y, 1 takes y alone, 0 none.
  int nbvr = 2;
  bool rec = false;
  // Trend degree: -1 means that the file has no coordinates, 0 that they are read without making
  // any trend column, and 1 to 3 are real degrees.
  int T = -1;
};

// T serves here just to tell whether coordinate columns exist. The degree itself and nbvr travel
// separately, in the TrendTerms that load builds.
DataLayout layoutOf(const Arrays &a, const Layout &l) {
  DataLayout k;
  k.individuals = a.N;
  k.dummies = a.D;
  k.ploidy = a.A;
  k.loci = a.L;
  k.qualitative = a.Q;
  k.quantitative = l.quant;
  k.extraRows = l.ER;
  k.extraColumns = l.EC;
  k.oneRowPerIndividual = l.spy;
  k.referenceColumn = l.ref;
  k.recessiveRow = l.rec;
  k.coordinates = l.T != -1;
  return k;
}

// Passes the result of LoadDecoded through. With a message pointer a failure gives false and fills
// the message; with a null pointer it is thrown instead, which a test below checks.
bool load(Arrays &a, const std::string &path, const Layout &l, std::string *msg) {
  return LoadDecoded(layoutOf(a, l), TrendTerms{l.T, l.nbvr}, path, a, msg);
}

// Indexed by individual, copy and locus. A file with one row per copy lists the numbers in this
// order; with one row per individual the copies of a locus stand together, so the first individual
// reads 10 12 11 10.
const INT_VCTR_3D kGenotypes = {{{10, 11}, {12, 10}}, {{11, 11}, {10, 13}}, {{12, 13}, {12, 11}}};

// Trend terms of the three individuals written out by hand.
const DBL_VCTR_2D kTrend2 = {{1, 2, 1, 4, 2, 1, 8, 2, 4},
                             {3, -1, 9, 1, -3, 27, -1, -9, 3},
                             {0.5, 4, 0.25, 16, 2, 0.125, 64, 1, 8}};
// Powers of y alone: the third individual has y = 4, hence 4, 16, 64. The table above holds x, y,
// x², y², xy, x³, y³, x²y, xy². Both are ordered by rising degree, so a lower degree is a prefix
// of the row: 2, 5 or 9 columns with both coordinates, 1, 2 or 3 with y alone.
const DBL_VCTR_2D kTrend1 = {{2, 4, 8}, {-1, 1, -1}, {4, 16, 64}};
// Intercept, effect-coded codes 5, 2, 9 (levels 2 < 5 < 9), quantitative value.
const DBL_VCTR_2D kBase = {{1, 1, 0, 0.5}, {1, -1, -1, -1.25}, {1, 0, 1, 2}};

TEST(LoadData, PlainLayoutsGiveTheGenotypesAndNoDesignMatrix) {
  struct Case {
    const char *file;
    bool spy;
  } cases[] = {{"io_plain_default.txt", false}, {"io_plain_spy.txt", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Arrays a(3, 0, 2, 2, 0);
    Layout l;
    l.spy = c.spy;
    std::string msg;
    ASSERT_TRUE(load(a, kFixtures + c.file, l, &msg)) << msg;
    EXPECT_EQ(a.X, kGenotypes);
    // Without covariates or trend the matrix stays empty; it does not shrink to a lone intercept
    // column.
    EXPECT_TRUE(a.Xtild.empty());
    // C gets a row of zeros for each individual even when the file has no coordinates.
    EXPECT_EQ(a.C, DBL_VCTR_2D(3, DBL_VCTR_1D(2, 0.0)));
    EXPECT_EQ(a.isBase, INT_VCTR_1D(3, 0));
    EXPECT_TRUE(a.LevelSize.empty());
  }
}

TEST(LoadData, TrendDegreeZeroReadsCoordinatesButAddsNoColumn) {
  Arrays a(3, 0, 2, 2, 0);
  Layout l;
  l.T = 0;
  std::string msg;
  ASSERT_TRUE(load(a, kFixtures + "io_coords_default.txt", l, &msg)) << msg;
  EXPECT_EQ(a.X, kGenotypes);
  // Degree 0 behaves like no trend for the matrix, so no intercept appears either, although the
  // coordinates are stored.
  EXPECT_TRUE(a.Xtild.empty());
  EXPECT_EQ(a.C, (DBL_VCTR_2D{{1, 2}, {3, -1}, {0.5, 4}}));
}

TEST(LoadData, TrendDegreeOneWithoutOtherCovariates) {
  Arrays a(3, 0, 2, 2, 0);
  Layout l;
  l.T = 1;
  std::string msg;
  ASSERT_TRUE(load(a, kFixtures + "io_coords_default.txt", l, &msg)) << msg;
  // A trend is enough to bring in the intercept: each row is 1, x, y.
  EXPECT_EQ(a.Xtild, (DBL_VCTR_2D{{1, 1, 2}, {1, 3, -1}, {1, 0.5, 4}}));
}

// Full layout: two header rows, a recessive row, two extra columns, a reference
// column, one qualitative (codes 5, 2, 9) and one quantitative covariate,
// coordinates and one dummy individual; both layouts, every trend.
TEST(LoadData, FullLayoutsForEveryTrend) {
  struct Case {
    const char *file;
    bool spy;
    int T;
    int nbvr;
    int trendCols;    // trend columns expected
    bool oneCoord;    // terms of y only
    bool reservedOnes;  // columns reserved but left at 1
  } cases[] = {
      {"io_full_nocoord_default.txt", false, -1, 2, 0, false, false},
      {"io_full_default.txt", false, 0, 2, 0, false, false},
      {"io_full_default.txt", false, 1, 2, 2, false, false},
      {"io_full_default.txt", false, 2, 2, 5, false, false},
      {"io_full_default.txt", false, 3, 2, 9, false, false},
      {"io_full_spy.txt", true, 0, 2, 0, false, false},
      {"io_full_spy.txt", true, 1, 2, 2, false, false},
      {"io_full_spy.txt", true, 2, 2, 5, false, false},
      {"io_full_spy.txt", true, 3, 2, 9, false, false},
      {"io_full_default.txt", false, 1, 1, 1, true, false},
      {"io_full_default.txt", false, 3, 1, 3, true, false},
      {"io_full_spy.txt", true, 2, 1, 2, true, false},
      {"io_full_default.txt", false, 3, 0, 0, false, false},
      {"io_full_spy.txt", true, 1, 0, 0, false, false},
      {"io_full_default.txt", false, 1, 7, 2, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " T=" + std::to_string(c.T) + " nb_var_regr=" + std::to_string(c.nbvr));
    // Three individuals, one dummy, ploidy 2, two loci, one qualitative covariate.
    Arrays a(3, 1, 2, 2, 1);
    Layout l;
    l.ref = true;
    l.ER = 2;
    l.EC = 2;
    l.spy = c.spy;
    l.quant = 1;
    l.nbvr = c.nbvr;
    l.rec = true;
    l.T = c.T;
    std::string msg;
    ASSERT_TRUE(load(a, kFixtures + c.file, l, &msg)) << msg;

    // One recessive allele per locus, taken from its own row.
    EXPECT_EQ(a.recAllele, (INT_VCTR_1D{7, 8}));
    EXPECT_EQ(a.isBase, (INT_VCTR_1D{0, 1, 0}));  // the second row of individual 1 wins
    EXPECT_EQ(a.X, kGenotypes);
    // Codes are replaced by their rank among the sorted levels 2 < 5 < 9, so 5, 2, 9 become 1, 0,
    // 2.
    EXPECT_EQ(a.XQual, (INT_VCTR_2D{{1}, {0}, {2}}));
    EXPECT_EQ(a.nQualLevels, (INT_VCTR_1D{3}));
    // Individuals per level. The sizes add up to 3, not 4, because the dummy's code is not
    // counted.
    EXPECT_EQ(a.LevelSize, (INT_VCTR_2D{{1, 1, 1}}));
    // C has four rows in both branches, the three individuals and then the dummy; without
    // coordinates they are zeros.
    if (c.T == -1)
      EXPECT_EQ(a.C, DBL_VCTR_2D(4, DBL_VCTR_1D(2, 0.0)));
    else
      EXPECT_EQ(a.C, (DBL_VCTR_2D{{1, 2}, {3, -1}, {0.5, 4}, {7, 8}}));  // the dummy too

    // The trend columns follow the intercept, the effect-coded block and the quantitative value.
    // With T = 2 and nbvr = 1 the first row is 1, 1, 0, 0.5 and then y and y², that is 2, 4.
    DBL_VCTR_2D expected = kBase;
    // A reserved column must hold 1 in every row: nbvr = 7 at degree 1 still gets the two columns
    // of the two-coordinate case, but no term is written into them.
    for (size_t i = 0; i < 3; ++i)
      for (int t = 0; t < c.trendCols; ++t)
        expected[i].push_back(c.reservedOnes ? 1.0 : (c.oneCoord ? kTrend1[i][t] : kTrend2[i][t]));
    // Exact comparison works because all the values, such as 0.125 and -1.25, are exact in binary.
    EXPECT_EQ(a.Xtild, expected);
    // The dummy enters nothing but C.
    EXPECT_EQ(a.isBase.size(), 3u);
    EXPECT_EQ(a.XQual.size(), 3u);
    EXPECT_EQ(a.X.size(), 3u);
  }
}

TEST(LoadData, NumbersAcrossLineBreaksWindowsEndingsAndBlankLines) {
  // After the one header row come twelve numbers whose order alone matters, not the lines they
  // stand on. The last one has no newline after it, so the end of the file must end it.
  const std::string path =
      writeTemp("scattered.txt", "head\r\n\r\n10\r\n11 12\t10\r\n\r\n  11 11 10\n13 12 13 12 11");
  Arrays a(3, 0, 2, 2, 0);
  Layout l;
  l.ER = 1;
  std::string msg;
  ASSERT_TRUE(load(a, path, l, &msg)) << msg;
  EXPECT_EQ(a.X, kGenotypes);
}

TEST(LoadData, HeaderRowsAreSkippedWholeWhateverTheirLength) {
  std::string content = std::string(20000, 'h') + "\n";
  // This header row starts with readable integers. Skipping by tokens, or stopping at a fixed
  // buffer length, would leave digits behind to be taken for genotypes.
  content += "1 2 3 " + std::string(100000, '9') + "\n";
  // The rest is the plain fixture unchanged, so the expected genotypes are the same.
  std::ifstream plain(kFixtures + "io_plain_default.txt");
  content += std::string(std::istreambuf_iterator<char>(plain), std::istreambuf_iterator<char>());
  const std::string path = writeTemp("longheader.txt", content);
  Arrays a(3, 0, 2, 2, 0);
  Layout l;
  l.ER = 2;
  std::string msg;
  ASSERT_TRUE(load(a, path, l, &msg)) << msg;
  EXPECT_EQ(a.X, kGenotypes);
}

TEST(LoadData, TwoQualitativeCovariatesGetTheirBlocksInFileOrder) {
  // Covariate 1 codes {1, 2}: one column. Covariate 2 codes {3, 1, 2}: two
  // columns. Covariate 3 has a single level: no column.
  const std::string path = writeTemp("twoqual.txt",
                                     "2 3 4 0.5 10\n"
                                     "1 1 4 1.5 11\n"
                                     "1 2 4 2.5 12\n"
                                     "2 2 4 3.5 13\n");
  Arrays a(4, 0, 1, 1, 3);
  Layout l;
  l.quant = 1;
  std::string msg;
  ASSERT_TRUE(load(a, path, l, &msg)) << msg;
  EXPECT_EQ(a.nQualLevels, (INT_VCTR_1D{2, 3, 1}));
  // Sizes are listed by ascending code: covariate 2 has codes 3, 1, 2, 2, so level 1 occurs once,
  // level 2 twice and level 3 once.
  EXPECT_EQ(a.LevelSize, (INT_VCTR_2D{{2, 2}, {1, 2, 1}, {4}}));
  EXPECT_EQ(a.XQual, (INT_VCTR_2D{{1, 2, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  // The lowest level puts -1 in every column of its block, and level k > 0 puts 1 in column k - 1
  // and 0 elsewhere. The first row has codes 2, 3, 4: intercept 1, then 1, then 0 1, nothing for
  // the single level, then 0.5.
  EXPECT_EQ(a.Xtild, (DBL_VCTR_2D{{1, 1, 0, 1, 0.5}, {1, -1, -1, -1, 1.5}, {1, -1, 1, 0, 2.5}, {1, 1, 1, 0, 3.5}}));
  EXPECT_EQ(a.X, (INT_VCTR_3D{{{10}}, {{11}}, {{12}}, {{13}}}));
}

// Individuals, copies and loci are numbered from 1 in the messages. In coord.txt the layout takes
// 10 and 11 as x and y, so 12 and 10 become the two copies of locus 1 and the first number not
// found is copy 1 of locus 2.
TEST(LoadData, BadFilesNameTheFileTheLineAndTheFailure) {
  // Layout fields: ref, ER, EC, spy, quant, nb_var_regr, rec, T.
  struct Case {
    const char *name;
    const char *content;
    Layout layout;
    int N, D, A, L;
    const char *expected;  // after "Data file <path>"
  } cases[] = {
      {"early.txt", "10 11\n12 10\n11 11\n10 13\n12 13\n12\n", Layout{}, 3, 0, 2, 2,
       " ends early (after line 6): missing genotype of individual 3, copy 2, locus 2 - LoadData"},
      {"empty.txt", "", Layout{}, 3, 0, 2, 2,
       " ends early (after line 0): missing genotype of individual 1, copy 1, locus 1 - LoadData"},
      {"letter.txt", "10 11\n12 10\n11 11\nx 13\n12 13\n12 11\n", Layout{}, 3, 0, 2, 2,
       ", line 4: \"x\" is not an integer (genotype of individual 2, copy 2, locus 1) - LoadData"},
      {"real.txt", "10 11\n12 10\n11 1.5\n10 13\n12 13\n12 11\n", Layout{}, 3, 0, 2, 2,
       ", line 3: \"1.5\" is not an integer (genotype of individual 2, copy 1, locus 2) - LoadData"},
      {"huge.txt", "10 11\n12 10\n11 11\n10 13\n12 99999999999\n12 11\n", Layout{}, 3, 0, 2, 2,
       ", line 5: \"99999999999\" is out of the integer range (genotype of individual 3, copy 1, locus 2) - "
       "LoadData"},
      {"quant.txt", "1,5 10 11\n1,5 12 10\n", Layout{false, 0, 0, false, 1}, 1, 0, 2, 2,
       ", line 1: \"1,5\" is not a number (quantitative covariate of individual 1, copy 1, covariate 1) - "
       "LoadData"},
      {"nan.txt", "nan 10 11\nnan 12 10\n", Layout{false, 0, 0, false, 1}, 1, 0, 2, 2,
       ", line 1: \"nan\" is not a number (quantitative covariate of individual 1, copy 1, covariate 1) - "
       "LoadData"},
      {"ref.txt", "e yes 10 11 12 10\n", Layout{true, 0, 1, true}, 1, 0, 2, 2,
       ", line 1: \"yes\" is not an integer (reference flag of individual 1) - LoadData"},
      {"coord.txt", "10 11 12 10\n", Layout{false, 0, 0, true, 0, 2, false, 1}, 1, 0, 2, 2,
       " ends early (after line 1): missing genotype of individual 1, copy 1, locus 2 - LoadData"},
      {"ycoord.txt", "1 y 10 11\n", Layout{false, 0, 0, false, 0, 2, false, 1}, 1, 0, 2, 2,
       ", line 1: \"y\" is not a number (y coordinate of individual 1, copy 1) - LoadData"},
      {"rows.txt", "h1\nh2\n", Layout{false, 3}, 3, 0, 2, 2,
       " ends early (after line 2): missing extra row 3 of 3 - LoadData"},
      {"rec.txt", "7\n", Layout{false, 0, 0, false, 0, 2, true}, 3, 0, 2, 2,
       " ends early (after line 1): missing recessive allele, locus 2 - LoadData"},
      {"dummy.txt", "10 12 11 10\n11 10 11 13\n12 12 13 11\n10 10 10\n", Layout{false, 0, 0, true}, 3, 1, 2, 2,
       " ends early (after line 4): missing genotype of dummy individual 1, copy 2, locus 2 - LoadData"},
      {"dummyletter.txt", "10 12 11 10\n11 10 11 13\n12 12 13 11\n10 10 ? 10\n", Layout{false, 0, 0, true}, 3, 1,
       2, 2, ", line 4: \"?\" is not an integer (genotype of dummy individual 1, copy 1, locus 2) - LoadData"},
      {"extracol.txt", "a b 10 11\na\n", Layout{false, 0, 2}, 1, 0, 2, 2,
       " ends early (after line 2): missing extra column of individual 1, copy 2, column 2 - LoadData"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeTemp(c.name, c.content);
    Arrays a(c.N, c.D, c.A, c.L, 0);
    std::string msg;
    EXPECT_FALSE(load(a, path, c.layout, &msg));
    // The whole text is compared, so a change of wording, position or line count shows up here.
    // The line is the one where the bad token stands, or the last one read when the file ends
    // early.
    EXPECT_EQ(msg, "Data file " + path + c.expected);
  }
}

TEST(LoadData, DummyTokensAreReadAndDropped) {
  // One individual (ploidy 1, one locus) with reference, qualitative and
  // quantitative columns, then two dummies whose values must go nowhere but C.
  const std::string path = writeTemp("dummies.txt",
                                     "1 4 0.5 1 2 10\n"
                                     "0 9 7.5 3 4 99\n"
                                     "1 8 8.5 5 6 98\n");
  // One individual, two dummies, ploidy 1. The columns are reference flag, qualitative code,
  // quantitative value, x, y, genotype.
  Arrays a(1, 2, 1, 1, 1);
  Layout l;
  l.ref = true;
  l.quant = 1;
  l.T = 1;
  std::string msg;
  ASSERT_TRUE(load(a, path, l, &msg)) << msg;
  EXPECT_EQ(a.isBase, (INT_VCTR_1D{1}));
  // Code 4 is the single level and gets rank 0. Had the dummies' codes 9 and 8 been counted, there
  // would be three levels and two more matrix columns.
  EXPECT_EQ(a.XQual, (INT_VCTR_2D{{0}}));
  EXPECT_EQ(a.X, (INT_VCTR_3D{{{10}}}));
  // The individual comes first, then the dummies in file order.
  EXPECT_EQ(a.C, (DBL_VCTR_2D{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(a.Xtild, (DBL_VCTR_2D{{1, 0.5, 1, 2}}));  // a single level gets no column
}

TEST(LoadData, UnopenableFileAndLayoutsThatCannotBeRead) {
  Layout l;
  std::string msg;
  {
    Arrays a(3, 0, 2, 2, 0);
    EXPECT_FALSE(load(a, "/nonexistent/dir/data.txt", l, &msg));
    EXPECT_EQ(msg, "Cannot open file /nonexistent/dir/data.txt - LoadData");
  }
  struct Case {
    Arrays counts;
    Layout layout;
    const char *expected;
  } cases[] = {
      {{-1, 0, 2, 2, 0}, Layout{}, "Negative or empty counts of the data file - LoadData"},
      {{3, 0, 0, 2, 0}, Layout{}, "Negative or empty counts of the data file - LoadData"},
      {{3, 0, 2, 0, 0}, Layout{}, "Negative or empty counts of the data file - LoadData"},
      {{3, 0, 2, 2, 0}, Layout{false, -1}, "Negative or empty counts of the data file - LoadData"},
      {{3, 0, 2, 2, 0}, Layout{false, 0, 0, false, 0, 2, false, 4},
       "The trend degree must be in {-1,0,1,2,3} - LoadData"},
  };
  // Not const, because load fills the Arrays it is given.
  for (Case &c : cases) {
    // The fixture itself is readable, so the failure must come from the counts or the trend
    // degree.
    EXPECT_FALSE(load(c.counts, kFixtures + "io_plain_default.txt", c.layout, &msg));
    EXPECT_EQ(msg, c.expected);
  }
  // The trend terms come from the coordinates: a layout without them has none.
  Arrays a(3, 0, 2, 2, 0);
  // load derives the coordinates flag from T and so cannot ask for a trend without them. Here the
  // layout is built with T = -1 and degree 1 is passed separately.
  DataLayout k = layoutOf(a, l);
  EXPECT_FALSE(LoadDecoded(k, TrendTerms{1, 2}, kFixtures + "io_plain_default.txt", a, &msg));
  EXPECT_EQ(msg, "A trend needs the coordinates of the data file - LoadData");
}

// The reader printed its failures itself, so the shell, which runs it in
// process, could not show them: it now throws the message with its stream and
// only the command line prints it.
TEST(LoadData, WithoutMessageArgumentTheMessageIsThrownWithItsStream) {
  Arrays a(3, 0, 2, 2, 0);
  const Layout l;
  // The null message pointer selects throwing. Nothing may be printed on the way: the text, with a
  // newline added, is carried by the failure as meant for standard output.
  Ending e = EndingOf([&] { load(a, "/nonexistent/x.txt", l, nullptr); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.printed, "");
  EXPECT_EQ(e.out, "Cannot open file /nonexistent/x.txt - LoadData\n");
  EXPECT_EQ(e.err, "");

  // Zero loci fail the check of the counts, a second failure path beside the unopenable file.
  Arrays none(3, 0, 2, 0, 0);
  e = EndingOf([&] { load(none, kFixtures + "io_plain_default.txt", l, nullptr); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.printed, "");
  EXPECT_EQ(e.out, "Negative or empty counts of the data file - LoadData\n");
  EXPECT_EQ(e.err, "");

  // With the argument, nothing is printed nor thrown.
  std::string msg;
  // Each capture lasts until its GetCaptured call, which also restores the stream, so both must be
  // fetched before the test ends.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load(none, kFixtures + "io_plain_default.txt", l, &msg));
  EXPECT_EQ(testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(msg, "Negative or empty counts of the data file - LoadData");
}

// An integer needs digits with at most one sign and must fit in an int: 1e3 is refused although
// its value is whole, and 2147483648 is readable just as a real. For reals, infinities, nan and an
// overflowing 1e999 are refused, as is a token with anything left over, such as 1,5 or 1e.
TEST(DataTokenReader, NumberForms) {
  struct Case {
    const char *token;
    bool isInt;
    int intValue;
    bool isReal;
    double realValue;
  } cases[] = {
      {"12", true, 12, true, 12},        {"-7", true, -7, true, -7},         {"+3", true, 3, true, 3},
      {"0012", true, 12, true, 12},      {"1.5", false, 0, true, 1.5},       {"+.5", false, 0, true, 0.5},
      {"-2.5e-3", false, 0, true, -0.0025}, {"1e3", false, 0, true, 1000},  {"1e", false, 0, false, 0},
      {"abc", false, 0, false, 0},       {"1,5", false, 0, false, 0},        {"inf", false, 0, false, 0},
      {"nan", false, 0, false, 0},       {"1e999", false, 0, false, 0},      {"--1", false, 0, false, 0},
      {"+", false, 0, false, 0},         {"2147483647", true, 2147483647, true, 2147483647.0},
      {"2147483648", false, 0, true, 2147483648.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.token);
    // Two readers, because a read consumes the token and a failure sticks to its reader.
    std::istringstream in1(c.token), in2(c.token);
    DataTokenReader r1(in1, "f"), r2(in2, "f");
    // A value that no case contains, to show that a failed readInt leaves its output untouched.
    int i = -99;
    double d = -99;
    EXPECT_EQ(r1.readInt(i, DataTokenReader::Where{"v"}), c.isInt) << r1.error();
    EXPECT_EQ(i, c.isInt ? c.intValue : -99);
    EXPECT_EQ(r2.readDouble(d, DataTokenReader::Where{"v"}), c.isReal) << r2.error();
    // In the refused rows realValue is a filler and is not compared.
    if (c.isReal) {
      EXPECT_DOUBLE_EQ(d, c.realValue);
    }
  }
}

TEST(DataTokenReader, LineSkipsDropTheRestOfALineAndFailuresStick) {
  std::istringstream in("1 2 3\nskipped line\n4\n");
  DataTokenReader r(in, "f");
  int v = 0;
  ASSERT_TRUE(r.readInt(v, DataTokenReader::Where{"v"}));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(r.skipLines(1, "row"));  // drops "2 3" and the next line
  ASSERT_TRUE(r.readInt(v, DataTokenReader::Where{"v"}));
  EXPECT_EQ(v, 4);
  // The count is that of the line holding the last token read; the newline after 4 does not raise
  // it.
  EXPECT_EQ(r.lineNumber(), 3);
  // Indices are given from 0 and reported from 1, so 0 and 4 become row 1 and item 5. The -1
  // leaves its part out of the message.
  EXPECT_FALSE(r.readInt(v, DataTokenReader::Where{"w", "row", 0, -1, "item", 4}));
  EXPECT_EQ(r.error(), "f ends early (after line 3): missing w of row 1, item 5");
  // Skipping zero tokens needs no input, yet it fails too, and the first message is kept.
  EXPECT_FALSE(r.skipTokens(0, DataTokenReader::Where{"x"}));  // a failure sticks
  EXPECT_EQ(r.error(), "f ends early (after line 3): missing w of row 1, item 5");
}

// Long runs of tokens are skipped 16 bytes at a time within a line: every
// count lands on the token a plain split gives, whatever the widths and
// blanks, across line ends, and an early end names the missing column.
TEST(DataTokenReader, SkippingLongRunsLandsOnTheRightToken) {
  std::string text;
  std::vector<std::string> tokens;
  for (int line = 0; line < 3; ++line) {
    for (int t = 0; t < 90; ++t) {
      // Widths run from one to eight characters. The number differs for each token, so landing on
      // a wrong one cannot go unnoticed. t = 5 gives a plain 5, t = 1 gives 1xx; one token in five
      // has no x.
      const std::string tok = std::to_string(line * 1000 + t) + std::string(size_t(t * 7 % 5), 'x');
      tokens.push_back(tok);
      text += tok;
      // Multiples of 6 are followed by three blanks, other multiples of 13 by a carriage return
      // and a space, the rest by one space. A carriage return within a line must therefore count
      // as a blank.
      text += (t * 11 % 6 == 0) ? " \t " : (t % 13 == 0 ? "\r " : " ");
    }
    text += "\n";
  }
  for (size_t skip = 0; skip < tokens.size(); ++skip)
    for (size_t first : {size_t(0), size_t(1), size_t(3)}) {
      // With 270 tokens, first 3 and skip 267 would already point past the last one; running out
      // of tokens is checked after the loop.
      if (first + skip >= tokens.size()) continue;
      SCOPED_TRACE("first " + std::to_string(first) + ", skip " + std::to_string(skip));
      std::istringstream in(text);
      DataTokenReader r(in, "f");
      // The first skip moves the start of the second one away from the beginning of the line. It
      // also shows that skipping zero tokens succeeds on a fresh reader.
      ASSERT_TRUE(r.skipTokens(static_cast<long long>(first), DataTokenReader::Where{"a"}));
      ASSERT_TRUE(r.skipTokens(static_cast<long long>(skip), DataTokenReader::Where{"b"}));
      int v = 0;
      const std::string &want = tokens[first + skip];
      // Plain numbers are checked by value; they have no leading zeros, so printing them gives the
      // token back.
      if (want.find('x') == std::string::npos) {
        ASSERT_TRUE(r.readInt(v, DataTokenReader::Where{"v"})) << r.error();
        EXPECT_EQ(std::to_string(v), want);
      } else {
        // A token with an x cannot be read as an integer, but the message quotes it, which tells
        // where the skip landed.
        EXPECT_FALSE(r.readInt(v, DataTokenReader::Where{"v"}));
        EXPECT_NE(r.error().find("\"" + want + "\""), std::string::npos) << r.error();
      }
    }
  std::istringstream in(text);
  DataTokenReader r(in, "f");
  // Asks for 275 of 270 tokens. The message must name column 271, the first one not found, rather
  // than the last one asked for.
  EXPECT_FALSE(r.skipTokens(static_cast<long long>(tokens.size()) + 5, DataTokenReader::Where{"genotype", "row", 0}));
  EXPECT_EQ(r.error(), "f ends early (after line 3): missing genotype of row 1, column " +
                           std::to_string(tokens.size() + 1));
}

// The coded columns go between the first column of U, the intercept, and its other columns: code 5
// turns 1, 0.5, 7 into 1, 1, 0, 0.5, 7. XQual is overwritten in place with the ranks.
TEST(TransformQualData, EffectCodingOfCodesFiveTwoNine) {
  INT_VCTR_2D XQual = {{5}, {2}, {9}, {2}};
  DBL_VCTR_2D U = {{1, 0.5, 7}, {1, 1.5, 8}, {1, 2.5, 9}, {1, 3.5, 10}};
  DBL_VCTR_2D Xtild;
  // Sized beforehand, one entry per covariate, whereas Xtild and LevelSize are handed over empty.
  INT_VCTR_1D nQualLevels(1, 0);
  INT_VCTR_2D LevelSize;
  EXPECT_TRUE(TransformQualData(XQual, U, Xtild, nQualLevels, LevelSize));
  EXPECT_EQ(XQual, (INT_VCTR_2D{{1}, {0}, {2}, {0}}));
  EXPECT_EQ(nQualLevels, (INT_VCTR_1D{3}));
  EXPECT_EQ(LevelSize, (INT_VCTR_2D{{2, 1, 1}}));
  EXPECT_EQ(Xtild, (DBL_VCTR_2D{{1, 1, 0, 0.5, 7}, {1, -1, -1, 1.5, 8}, {1, 0, 1, 2.5, 9}, {1, -1, -1, 3.5, 10}}));
}

// With both coordinates the count is (T+1)(T+2)/2 - 1, so degree 3 gives 4*5/2 - 1 = 9; with one
// it is T. More than two coordinates count as two, and degrees -1 and 0 give no term.
TEST(TrendTermCount, Table) {
  struct Case {
    int T, nbvr, W;
  } cases[] = {{-1, 2, 0}, {0, 2, 0}, {1, 2, 2}, {2, 2, 5}, {3, 2, 9}, {-1, 1, 0}, {0, 1, 0},
               {1, 1, 1}, {3, 1, 3}, {2, 0, 0}, {3, 0, 0}, {1, 5, 2}};
  for (const Case &c : cases) EXPECT_EQ(TrendTermCount(c.T, c.nbvr), c.W) << c.T << " " << c.nbvr;
}

// Each column is moved on its own, and the results here equal value - minimum + 2 * range. In the
// third case x has minimum -2 and range 4, so -2, 0, 2 become 8, 10, 12. Empty input, rows of
// three values and rows of unequal length are refused.
TEST(TranslateCoordinates, Table) {
  struct Case {
    DBL_VCTR_2D in;
    bool ok;
    DBL_VCTR_2D out;
  } cases[] = {
      {{{1, 10}, {3, 10}}, true, {{4, 0}, {6, 0}}},     // x range 2: 1 -> 4, 3 -> 6; equal y -> 0
      {{{5, 7}}, true, {{0, 0}}},                      // a single row
      {{{-2, 0}, {0, 4}, {2, 2}}, true, {{8, 8}, {10, 12}, {12, 10}}},
      {{}, false, {}},
      {{{1, 2, 3}}, false, {{1, 2, 3}}},
      {{{1, 2}, {3}}, false, {{1, 2}, {3}}},
  };
  for (Case &c : cases) {
    // Works on a copy because the call changes its argument; for refused input the comparison
    // below shows that the values were left as they were.
    DBL_VCTR_2D C = c.in;
    EXPECT_EQ(TranslateCoordinates(C), c.ok);
    EXPECT_EQ(C, c.out);
  }
}

}  // namespace
