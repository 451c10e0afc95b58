// Nested-vector sizing, dumps and matrix copy.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineExit.h"
#include "engine_exit_support.h"
#include "ManipVector.h"
#include "VectorUtilities.h"

using namespace fenk;

namespace {

// Runs f and returns what it wrote to standard error.
std::string stderrOf(const std::function<void()> &f) {
  // GoogleTest allows one capture of standard error at a time, so f must not start its own.
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// A vector sized to 0 still counts as uninitialized, so the second call may size it and prints no
// notice.
TEST(InitVctr, FirstSizeZeroLeavesEmptyWithoutNoticeThenSizes) {
  DBL_VCTR_2D v;
  EXPECT_EQ(stderrOf([&] { InitVctr2D(v, 0, 4, 1.0); }), "");
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(stderrOf([&] { InitVctr2D(v, 3, 2, 1.0); }), "");
  EXPECT_EQ(v, DBL_VCTR_2D(3, DBL_VCTR_1D(2, 1.0)));
}

TEST(InitVctr, RectangularShapes) {
  INT_VCTR_1D a;
  InitVctr1D(a, 4, 7);
  EXPECT_EQ(a, INT_VCTR_1D(4, 7));
  DBL_VCTR_2D b;
  InitVctr2D(b, 2, 3, 0);  // an int fill value converts to the element type
  EXPECT_EQ(b, DBL_VCTR_2D(2, DBL_VCTR_1D(3, 0.0)));
  INT_VCTR_3D c;
  InitVctr3D(c, 2, 3, 4, -1);
  EXPECT_EQ(c, INT_VCTR_3D(2, INT_VCTR_2D(3, INT_VCTR_1D(4, -1))));
}

TEST(InitVctr, RaggedRowsFromArrayAndVector) {
  const DBL_VCTR_2D expected = {{1.5, 1.5}, {}, {1.5, 1.5, 1.5}};
  // Entry i is the length of row i. A length of 0 keeps the row in place but empty, so the result
  // still has three rows.
  const int sizes[] = {2, 0, 3};
  DBL_VCTR_2D fromArray, fromVector;
  InitVctr2D(fromArray, 3, sizes, 1.5);
  InitVctr2D(fromVector, 3, INT_VCTR_1D{2, 0, 3}, 1.5);
  EXPECT_EQ(fromArray, expected);
  EXPECT_EQ(fromVector, expected);

  INT_VCTR_2D counts;  // the int form the shell uses
  InitVctr2D(counts, 2, INT_VCTR_1D{1, 2}, 0);
  EXPECT_EQ(counts, (INT_VCTR_2D{{0}, {0, 0}}));
}

// The row sizes apply to each block alike: both blocks get a row of three and a row of one.
TEST(InitVctr, BlocksWithRaggedRowsAreEqual) {
  const DBL_VCTR_2D block = {{0.5, 0.5, 0.5}, {0.5}};
  const int sizes[] = {3, 1};
  DBL_VCTR_3D fromArray, fromVector;
  InitVctr3D(fromArray, 2, 2, sizes, 0.5);
  InitVctr3D(fromVector, 2, 2, INT_VCTR_1D{3, 1}, 0.5);
  EXPECT_EQ(fromArray, DBL_VCTR_3D(2, block));
  EXPECT_EQ(fromVector, DBL_VCTR_3D(2, block));
}

// Here the size list comes before the row length, and that position selects the form: entry i is
// the number of rows in block i, and each row has 2 elements. The 0 gives a block without rows.
TEST(InitVctr, BlockSizesGiveBlocksOfTheirOwnSize) {
  DBL_VCTR_3D v;
  InitVctr3D(v, 3, INT_VCTR_1D{1, 0, 2}, 2, 9.0);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], DBL_VCTR_2D(1, DBL_VCTR_1D(2, 9.0)));
  EXPECT_TRUE(v[1].empty());
  EXPECT_EQ(v[2], DBL_VCTR_2D(2, DBL_VCTR_1D(2, 9.0)));
}

// A negative length must count as 0. Converted to an unsigned size it would ask for an enormous
// row.
TEST(InitVctr, NegativeInnerSizesGiveEmptyRows) {
  DBL_VCTR_2D v;
  InitVctr2D(v, 2, -3, 1.0);
  EXPECT_EQ(v, DBL_VCTR_2D(2));
}

// Every form, called on a vector that already holds one element, leaves it as
// it was and names its own form, also when the requested sizes differ.
struct AlreadyInitializedCase {
  const char *name;
  std::function<std::string()> run;  // sizes a non-empty vector, checks it is unchanged
  const char *message;
};

template <class V, class F>
std::function<std::string()> onNonEmpty(V start, F size) {
  // start and size are captured by copy because the returned function outlives the parameters of
  // onNonEmpty.
  return [start, size] {
    // Works on a copy, so that start remains available for the comparison.
    V v = start;
    const std::string err = stderrOf([&] { size(v); });
    EXPECT_EQ(v, start);
    return err;
  };
}

TEST(InitVctr, AlreadyInitializedVectorIsLeftUnchanged) {
  // Captured by reference in some of the cases, so it has to live until the loop below has run
  // them.
  const int sizes[] = {5, 5, 5};
  // Whether a vector counts as initialized depends on its outer size: {{}} holds one empty row and
  // is therefore refused like the others.
  const AlreadyInitializedCase cases[] = {
      {"1D", onNonEmpty(DBL_VCTR_1D{2.0}, [](DBL_VCTR_1D &v) { InitVctr1D(v, 5, 0.0); }),
       "V Already Initialized - InitVctr1D\n"},
      {"2D", onNonEmpty(INT_VCTR_2D{{}}, [](INT_VCTR_2D &v) { InitVctr2D(v, 5, 5, 0); }),
       "V Already Initialized - InitVctr2D\n"},
      {"2D row sizes", onNonEmpty(DBL_VCTR_2D{{1.0}}, [&](DBL_VCTR_2D &v) { InitVctr2D(v, 3, sizes, 0.0); }),
       "V Already Initialized - InitVctr2D\n"},
      {"2D row vector", onNonEmpty(INT_VCTR_2D{{1}}, [](INT_VCTR_2D &v) { InitVctr2D(v, 1, INT_VCTR_1D{4}, 0); }),
       "V Already Initialized - InitVctr2D\n"},
      {"3D", onNonEmpty(DBL_VCTR_3D{{}}, [](DBL_VCTR_3D &v) { InitVctr3D(v, 2, 2, 2, 0.0); }),
       "V Already Initialized - InitVctr3D\n"},
      {"3D row sizes", onNonEmpty(INT_VCTR_3D{{{3}}}, [&](INT_VCTR_3D &v) { InitVctr3D(v, 1, 3, sizes, 0); }),
       "V Already Initialized - InitVctr3D\n"},
      {"3D block sizes",
       onNonEmpty(DBL_VCTR_3D{{{3.0}}}, [](DBL_VCTR_3D &v) { InitVctr3D(v, 1, INT_VCTR_1D{2}, 2, 0.0); }),
       "V Already Initialized - InitVctr3D\n"},
  };
  for (const AlreadyInitializedCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.message);
  }
}

// Runs f and returns what it wrote to standard output and its result.
std::pair<std::string, bool> stdoutOf(const std::function<bool()> &f) {
  testing::internal::CaptureStdout();
  // f has to finish before the capture is read, so its result is kept here until the text is
  // fetched.
  const bool result = f();
  return {testing::internal::GetCapturedStdout(), result};
}

struct PrintCase {
  const char *name;
  std::function<bool()> print;
  const char *output;
  bool result;
};

TEST(PrintVctr, FormatsAndEmptyVectors) {
  const int raw[] = {3, -4};
  const char *const kEmpty = "Uninitialized vector - PrintVctr\n";
  // Doubles show six decimals, and each matrix element is followed by two blanks. A matrix closes
  // with a line holding one blank, and a 3D vector adds another after its last block. The result
  // is false when the vector, its first block or its first row is empty; a later empty block
  // prints the notice, yet the result stays true. A raw array of size 0 prints nothing and counts
  // as success.
  const PrintCase cases[] = {
      {"int array", [&] { return PrintVctr(raw, 2); }, "3\n-4\n", true},
      {"int array of size 0", [&] { return PrintVctr(raw, 0); }, "", true},
      {"int 1D", [] { return PrintVctr(INT_VCTR_1D{1, 2}); }, "1\n2\n", true},
      {"double 1D", [] { return PrintVctr(DBL_VCTR_1D{0.5}); }, "0.500000  \n", true},
      {"double 2x2", [] { return PrintVctr(DBL_VCTR_2D{{1, 2}, {3, 4}}); },
       "1.000000  2.000000  \n3.000000  4.000000  \n \n", true},
      {"int 2D", [] { return PrintVctr(INT_VCTR_2D{{1, 2}}); }, "1  2  \n \n", true},
      {"int 3D", [] { return PrintVctr(INT_VCTR_3D{{{1}}, {{2}}}); }, "1  \n \n2  \n \n \n", true},
      {"double 3D with a later empty block", [] { return PrintVctr(DBL_VCTR_3D{{{1}}, {}}); },
       "1.000000  \n \nUninitialized vector - PrintVctr\n \n", true},
      {"empty int 1D", [] { return PrintVctr(INT_VCTR_1D{}); }, kEmpty, false},
      {"empty double 1D", [] { return PrintVctr(DBL_VCTR_1D{}); }, kEmpty, false},
      {"empty matrix", [] { return PrintVctr(DBL_VCTR_2D{}); }, kEmpty, false},
      {"matrix with empty row 0", [] { return PrintVctr(INT_VCTR_2D{{}, {1}}); }, kEmpty, false},
      {"3D with empty block 0", [] { return PrintVctr(DBL_VCTR_3D{{}}); }, kEmpty, false},
      {"3D with empty row 0", [] { return PrintVctr(INT_VCTR_3D{{{}}}); }, kEmpty, false},
  };
  for (const PrintCase &c : cases) {
    SCOPED_TRACE(c.name);
    const auto [output, result] = stdoutOf(c.print);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(result, c.result);
  }
}

TEST(CopyVctr, IntoEmptyTargetCopiesRaggedSource) {
  // Row lengths 3, 1 and 0 must all survive the copy, which rules out sizing the target by its
  // first row.
  const DBL_VCTR_2D source = {{1, 2, 3}, {4}, {}};
  DBL_VCTR_2D target;
  CopyVctr(source, target);
  EXPECT_EQ(target, source);
  DBL_VCTR_2D fromEmpty;
  CopyVctr(DBL_VCTR_2D{}, fromEmpty);
  EXPECT_TRUE(fromEmpty.empty());
}

TEST(CopyVctr, IntoSizedTargetReplacesEveryRow) {
  // The row counts and the lengths of row 0 agree, and that is enough here: row 1 differs, 3
  // against 1, and is still copied.
  const DBL_VCTR_2D source = {{1, 2}, {3, 4, 5}};
  DBL_VCTR_2D target = {{0, 0}, {0}};  // row 1 takes the length of the source row
  CopyVctr(source, target);
  EXPECT_EQ(target, source);
}

struct CopyMismatchCase {
  const char *name;
  DBL_VCTR_2D source, target;
};

TEST(CopyVctr, MismatchedTargetEndsWithStatusOne) {
  // The first case differs in the number of rows, the second in their length. An empty source is
  // refused when the target has a row, although it may be copied into an empty target.
  const CopyMismatchCase cases[] = {
      {"3x3 into 2x3", DBL_VCTR_2D(3, DBL_VCTR_1D(3, 1.0)), DBL_VCTR_2D(2, DBL_VCTR_1D(3, 0.0))},
      {"2x3 into 2x2", DBL_VCTR_2D(2, DBL_VCTR_1D(3, 1.0)), DBL_VCTR_2D(2, DBL_VCTR_1D(2, 0.0))},
      {"empty into 1x1", DBL_VCTR_2D{}, DBL_VCTR_2D{{0.0}}},
  };
  for (const CopyMismatchCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so that the case keeps the original contents for the last check, which shows that
    // nothing was written before the program ended.
    DBL_VCTR_2D target = c.target;
    const Ending e = EndingOf([&] { CopyVctr(c.source, target); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.printed, "");
    EXPECT_EQ(e.out, "CopyVctr : error, dimensions don't match. Exiting...\n");
    EXPECT_EQ(target, c.target);
  }
}

}  // namespace
