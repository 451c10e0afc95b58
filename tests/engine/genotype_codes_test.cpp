// The compact genotype store and the allele numbering done while the data
// file is read: the store's layout, then every number, allele list and int
// form of a run's set-up against a plain reference (each locus's values of
// the file sorted, a value's number its rank) over a table of files: both
// layouts, dummies, negative codes, loci of 256, 257 and 300 alleles beside
// one-byte loci, and the three splits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "DataLayout.h"
#include "EngineOutput.h"
#include "GenotypeCodes.h"
#include "GenotypeCodesBuilder.h"
#include "IOUtilities.h"
#include "RunData.h"
#include "temp_dir_support.h"

using namespace fenk;

namespace {

std::string tempDir() { return SuiteTempDir("fenk_genotype_codes_"); }

TEST(GenotypeCodes, LociLieInRunsOfOneWidthAndKeepTheirNumbers) {
  const std::vector<std::vector<bool>> widths = {
      {false, false, false}, {true}, {true, false, false, true, true, false}, {false, true, true}};
  std::mt19937 gen(11);
  for (const std::vector<bool> &wide : widths) {
    SCOPED_TRACE(::testing::PrintToString(wide));
    const int rows = 3, copies = 2, L = static_cast<int>(wide.size());
    GenotypeCodes g;
    g.Reset(rows, copies, wide);
    size_t bytes = 0;
    for (bool w : wide) bytes += w ? 2 : 1;
    EXPECT_EQ(g.CopyBytes(), bytes);
    EXPECT_EQ(g.Bytes(), rows * copies * bytes);
    EXPECT_EQ(g.AnyWide(), std::count(wide.begin(), wide.end(), true) > 0);

    // Runs cover the loci in order, each of one width, byte after byte.
    int next = 0;
    size_t at = 0;
    for (const GenotypeCodes::Run &r : g.Runs()) {
      EXPECT_EQ(r.first, next);
      EXPECT_EQ(r.byteOffset, at);
      for (int l = r.first; l < r.end; ++l) EXPECT_EQ(wide[static_cast<size_t>(l)], r.wide);
      if (&r != &g.Runs().front()) {
        EXPECT_NE(r.wide, (&r - 1)->wide);
      }
      at += static_cast<size_t>(r.end - r.first) * (r.wide ? 2 : 1);
      next = r.end;
    }
    EXPECT_EQ(next, L);

    std::vector<int> set(static_cast<size_t>(rows * copies * L));
    for (int i = 0; i < rows; ++i)
      for (int c = 0; c < copies; ++c)
        for (int l = 0; l < L; ++l) {
          const int top = wide[static_cast<size_t>(l)] ? 65535 : 255;
          int &v = set[static_cast<size_t>((i * copies + c) * L + l)];
          v = (i + c + l) % 3 == 0 ? top : std::uniform_int_distribution<int>(0, top)(gen);
          g.Set(i, c, l, v);
        }
    for (int i = 0; i < rows; ++i)
      for (int c = 0; c < copies; ++c) {
        const uint8_t *copy = g.Row(i) + static_cast<size_t>(c) * g.CopyBytes();
        for (const GenotypeCodes::Run &r : g.Runs())
          for (int l = r.first; l < r.end; ++l) {
            const int v = set[static_cast<size_t>((i * copies + c) * L + l)];
            EXPECT_EQ(g.Code(i, c, l), v);
            const size_t k = static_cast<size_t>(l - r.first);
            EXPECT_EQ(r.wide ? LoadCode<true>(copy + r.byteOffset, k) : LoadCode<false>(copy + r.byteOffset, k), v);
          }
      }
  }
  GenotypeCodes g;
  g.Reset(2, 2, 4);
  g.Clear();
  EXPECT_TRUE(g.Empty());
  EXPECT_EQ(g.Bytes(), 0u);
}

// ---------------------------------------------------------------------------
// Set-up of a run against the sorted reference

enum class Split { None, Individuals, Loci };

struct FileCase {
  const char *name;
  int A;
  bool oneRow;  // one row per individual
  int dummies;
  Split split;
  bool wide;  // with the loci of 257 and 300 alleles
  // Values renamed so that each locus shows its alleles in ascending order
  // (numbers that need no renaming), all but locus 3, whose last two swap.
  bool ascending = false;
};

// The alleles of the table's loci: SNP-like, with missing codes, negative
// codes, a microsatellite beyond the inline slots, 300 alleles, exactly 256
// (the last fits a byte), 257, and a single value; without the wide ones,
// every locus stays one byte.
std::vector<std::vector<int>> LocusAlleles(bool wide) {
  std::vector<std::vector<int>> a = {{0, 1}, {1, 2, -9}, {-9, -3, -100, -1, 7, 0}};
  std::vector<int> micro, big300, big256, big257;
  for (int k = 0; k < 20; ++k) micro.push_back(100 + 2 * k);
  for (int k = 0; k < 300; ++k) big300.push_back(7 * k - 1000);
  for (int k = 0; k < 256; ++k) big256.push_back(k % 2 ? k : -k - 1);
  for (int k = 0; k < 257; ++k) big257.push_back(3 * k - 300);
  if (wide) a.insert(a.end(), {micro, big300, big256, big257, {42}});
  else a.insert(a.end(), {micro, big256, {42}});
  return a;
}

const int kN = 160;
const int kDummyValue = 99999;  // at no individual: a dummy's value numbered would show

// Writes the file and returns its genotypes [individual][copy][locus]: every
// locus shows each of its alleles at least once, in a shuffled order.
std::vector<std::vector<std::vector<int>>> WriteFile(const std::string &path, const FileCase &fc) {
  const std::vector<std::vector<int>> alleles = LocusAlleles(fc.wide);
  const int L = static_cast<int>(alleles.size()), A = fc.A;
  std::mt19937 gen(5);
  std::vector<std::vector<std::vector<int>>> g(kN, std::vector<std::vector<int>>(A, std::vector<int>(L)));
  for (int l = 0; l < L; ++l) {
    std::vector<int> values = alleles[static_cast<size_t>(l)];
    std::uniform_int_distribution<size_t> any(0, values.size() - 1);
    while (values.size() < static_cast<size_t>(kN * A)) values.push_back(values[any(gen)]);
    std::shuffle(values.begin(), values.end(), gen);
    if (fc.ascending) {
      std::vector<int> firstSeen;
      for (int v : values)
        if (std::find(firstSeen.begin(), firstSeen.end(), v) == firstSeen.end()) firstSeen.push_back(v);
      std::vector<int> renamed = firstSeen;
      std::sort(renamed.begin(), renamed.end());
      if (l == 3) std::swap(renamed[renamed.size() - 2], renamed.back());
      for (int &v : values)
        v = renamed[static_cast<size_t>(std::find(firstSeen.begin(), firstSeen.end(), v) - firstSeen.begin())];
    }
    for (int i = 0; i < kN; ++i)
      for (int c = 0; c < A; ++c) g[i][c][l] = values[static_cast<size_t>(i * A + c)];
  }
  std::ofstream f(path);
  for (int i = 0; i < kN + fc.dummies; ++i) {
    auto value = [&](int c, int l) { return i < kN ? g[i][c][l] : kDummyValue; };
    if (fc.oneRow) {
      for (int l = 0; l < L; ++l)
        for (int c = 0; c < A; ++c) f << value(c, l) << ' ';
      f << '\n';
    } else {
      for (int c = 0; c < A; ++c) {
        for (int l = 0; l < L; ++l) f << value(c, l) << ' ';
        f << '\n';
      }
    }
  }
  return g;
}

class RunSetUp : public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override { SetEngineOutput(&sink_, &sink_); }
  void TearDown() override { SetEngineOutput(nullptr, nullptr); }
  std::ostringstream sink_;
};

TEST_P(RunSetUp, NumbersAreTheRanksOfTheSortedValuesInEveryPart) {
  const FileCase fc = GetParam();
  const std::string path = tempDir() + "/" + fc.name + ".txt";
  const auto file = WriteFile(path, fc);
  const int A = fc.A, L = static_cast<int>(LocusAlleles(fc.wide).size());

  RunOptions o;
  o.N = kN;
  o.A = A;
  o.L = L;
  o.nd = fc.dummies;
  o.specialFormat = fc.oneRow;
  o.FIFN = path;
  // Training indices in a shuffled order; the validation part is ascending.
  CTrainingConfig tc;
  tc.name = "cfg";
  std::vector<int> train, valid;
  if (fc.split == Split::Individuals) {
    std::vector<int> all(kN);
    for (int i = 0; i < kN; ++i) all[i] = i;
    std::mt19937 gen(9);
    std::shuffle(all.begin(), all.end(), gen);
    train.assign(all.begin(), all.begin() + 100);
  } else if (fc.split == Split::Loci) {
    // With wide loci the 257-allele one trains, the 300 and 256 ones validate.
    train = fc.wide ? std::vector<int>{6, 1, 7, 3, 0} : std::vector<int>{4, 1, 5, 0};
  }
  for (int v : train) tc.index.push_back(v + 1);
  const int total = fc.split == Split::Individuals ? kN : L;
  if (fc.split != Split::None)
    for (int v = 0; v < total; ++v)
      if (std::find(train.begin(), train.end(), v) == train.end()) valid.push_back(v);

  CRunData d;
  RunInput in;
  LoadAndSplit(o, fc.split != Split::None, fc.split == Split::Individuals, tc, d, in);
  SetAlleleOffsets(d, in);

  // The reference: each file locus's values over every individual, sorted.
  std::vector<std::vector<int>> sorted(static_cast<size_t>(L));
  for (int l = 0; l < L; ++l) {
    std::vector<int> &s = sorted[static_cast<size_t>(l)];
    for (int i = 0; i < kN; ++i)
      for (int c = 0; c < A; ++c) s.push_back(file[i][c][l]);
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
  }
  auto number = [&](int l, int value) {
    const std::vector<int> &s = sorted[static_cast<size_t>(l)];
    return static_cast<int>(std::lower_bound(s.begin(), s.end(), value) - s.begin());
  };

  // Rows and loci of each part, as file indices.
  std::vector<int> rows(kN), loci(L);
  for (int i = 0; i < kN; ++i) rows[i] = i;
  for (int l = 0; l < L; ++l) loci[l] = l;
  std::vector<int> validRows, validLoci;
  if (fc.split == Split::Individuals) {
    rows = train;
    validRows = valid;
  } else if (fc.split == Split::Loci) {
    loci = train;
    validLoci = valid;
  }

  std::vector<int> runLoci = loci;
  runLoci.insert(runLoci.end(), validLoci.begin(), validLoci.end());
  ASSERT_EQ(d.alleleV.size(), runLoci.size());
  ASSERT_EQ(d.J.size(), runLoci.size());
  for (size_t l = 0; l < runLoci.size(); ++l) {
    EXPECT_EQ(d.alleleV[l], sorted[static_cast<size_t>(runLoci[l])]) << "locus " << l;
    EXPECT_EQ(d.J[l], static_cast<int>(d.alleleV[l].size()));
  }

  // Each store against the reference, and the offsets of the training loci.
  std::vector<int> offs(1, 0);
  for (int l : loci) offs.push_back(offs.back() + static_cast<int>(sorted[static_cast<size_t>(l)].size()));
  struct Part {
    const char *name;
    const GenotypeCodes &codes;
    const std::vector<int> &rows, &loci;
  };
  const Part parts[] = {{"training", d.X, rows, loci},
                        {"validation individuals", in.codesSame, validRows, loci},
                        {"validation loci", in.codesNew, rows, validLoci}};
  for (const Part &p : parts) {
    SCOPED_TRACE(p.name);
    const int R = static_cast<int>(p.rows.size()), C = static_cast<int>(p.loci.size());
    if (R == 0 || C == 0) {
      EXPECT_TRUE(p.codes.Empty());
      continue;
    }
    ASSERT_EQ(p.codes.Rows(), R);
    ASSERT_EQ(p.codes.Copies(), A);
    ASSERT_EQ(p.codes.Loci(), C);
    for (int l = 0; l < C; ++l)
      EXPECT_EQ(p.codes.Wide(l), sorted[static_cast<size_t>(p.loci[l])].size() > 256) << "locus " << l;
    int wrong = 0;
    for (int i = 0; i < R; ++i)
      for (int c = 0; c < A; ++c)
        for (int l = 0; l < C; ++l) {
          const int fl = p.loci[l];
          const int n = number(fl, file[p.rows[i]][c][fl]);
          if (p.codes.Code(i, c, l) != n) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(in.offs, std::vector<int>(offs.begin(), offs.end() - 1));
  EXPECT_EQ(in.Jtot, offs.back());
  EXPECT_EQ(in.maxJ, *std::max_element(d.J.begin(), d.J.begin() + static_cast<long>(loci.size())));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RunSetUp,
    ::testing::Values(FileCase{"PloidyRows", 2, false, 0, Split::None, true},
                      FileCase{"OneRowWithDummies", 2, true, 3, Split::None, true},
                      FileCase{"OneByteOneRowWithDummies", 2, true, 3, Split::None, false},
                      FileCase{"OneByteAscendingButLocus3", 2, false, 0, Split::None, false, true},
                      FileCase{"IndividualsSplitWithDummies", 2, false, 2, Split::Individuals, true},
                      FileCase{"IndividualsSplitOneRowTriploid", 3, true, 0, Split::Individuals, true},
                      FileCase{"OneByteIndividualsSplit", 2, false, 1, Split::Individuals, false},
                      FileCase{"LociSplitWithDummy", 2, false, 1, Split::Loci, true},
                      FileCase{"LociSplitOneRow", 2, true, 0, Split::Loci, true},
                      FileCase{"OneByteLociSplit", 2, false, 0, Split::Loci, false}),
    [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

// With LeaveOut, the value is no allele: each locus holding it numbers its
// alleles 0 .. J-1 as without it and its missing copies J, in every store of
// that locus (individuals of either part, whoever held the value), and marks
// the locus Missing. Loci by row: the value first seen, last, among more
// values than the inline slots, only in the validation individuals, every
// copy, never, and beside 256 alleles (two bytes then).
TEST(GenotypeCodesBuilder, ALeftOutValueIsNumberedAfterTheAlleles) {
  using Place = GenotypeCodesBuilder::Place;
  const int kMissing = -9;
  // Values of locus l, individual i (4 individuals: 0, 2 training, 1, 3 validation), one copy.
  const std::vector<std::vector<int>> values = {
      {-9, 7, 3, 7},
      {4, 2, 8, -9},
      {1, 2, 3, 4},  // with 6 and -9 at the second copy: beyond the inline slots
      {5, -9, 6, -9},
      {-9, -9, -9, -9},
      {3, 1, 1, 3},
  };
  const std::vector<std::vector<int>> second = {
      {7, 3, 3, 7}, {2, 2, 8, 4}, {6, -9, 5, 0}, {6, 5, 5, 6}, {-9, -9, -9, -9}, {1, 3, 3, 1}};
  std::vector<Place> rows = {{GenotypeCodesBuilder::kTraining, 0}, {GenotypeCodesBuilder::kValidation, 0},
                             {GenotypeCodesBuilder::kTraining, 1}, {GenotypeCodesBuilder::kValidation, 1}};
  std::vector<Place> loci;
  for (int l = 0; l < 6; ++l) loci.push_back({GenotypeCodesBuilder::kTraining, l});
  loci.push_back({GenotypeCodesBuilder::kValidation, 0});  // 256 alleles and the missing value
  GenotypeCodesBuilder b(2, rows, loci);
  b.LeaveOut(kMissing);
  for (int i = 0; i < 4; ++i)
    for (int l = 0; l < 6; ++l) {
      ASSERT_TRUE(b.Put(i, 0, l, values[l][i]));
      ASSERT_TRUE(b.Put(i, 1, l, second[l][i]));
    }
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 2; ++c) {
      const int v = i == 1 && c == 0 ? kMissing : (i * 2 + c) * 37 % 256 + 1000;
      ASSERT_TRUE(b.Put(i, c, 6, v));
    }
  for (int v = 0; v < 256; ++v) ASSERT_TRUE(b.Put(3, 1, 6, 1000 + v));  // every allele once, last put wins
  std::string why;
  ASSERT_TRUE(b.Finish(why)) << why;

  const auto &alleles = b.Alleles(GenotypeCodesBuilder::kTraining);
  const std::vector<std::vector<int>> want = {{3, 7}, {2, 4, 8}, {0, 1, 2, 3, 4, 5, 6}, {5, 6}, {}, {1, 3}};
  for (int l = 0; l < 6; ++l) EXPECT_EQ(alleles[l], want[l]) << "locus " << l;
  const std::vector<int> &wide = b.Alleles(GenotypeCodesBuilder::kValidation)[0];
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide.front(), 1000);

  const GenotypeCodes train = b.Take(GenotypeCodesBuilder::kTraining, GenotypeCodesBuilder::kTraining),
                      valid = b.Take(GenotypeCodesBuilder::kValidation, GenotypeCodesBuilder::kTraining),
                      newLoci = b.Take(GenotypeCodesBuilder::kTraining, GenotypeCodesBuilder::kValidation);
  for (int l = 0; l < 6; ++l) {
    SCOPED_TRACE("locus " + std::to_string(l));
    EXPECT_EQ(train.Missing(l), l != 5);
    EXPECT_EQ(valid.Missing(l), l != 5);
    const int J = static_cast<int>(want[l].size());
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 2; ++c) {
        const int v = c == 0 ? values[l][i] : second[l][i];
        const GenotypeCodes &g = i % 2 == 0 ? train : valid;
        const int code = g.Code(i / 2, c, l);
        if (v == kMissing) {
          EXPECT_EQ(code, J) << "individual " << i << " copy " << c;
        } else {
          EXPECT_EQ(code, std::find(want[l].begin(), want[l].end(), v) - want[l].begin()) << "individual " << i;
        }
      }
  }
  // 256 alleles and the missing copies' number: two bytes, in both stores of the locus.
  const GenotypeCodes newBoth = b.Take(GenotypeCodesBuilder::kValidation, GenotypeCodesBuilder::kValidation);
  for (const GenotypeCodes *g : {&newLoci, &newBoth}) {
    EXPECT_TRUE(g->Missing(0));
    EXPECT_TRUE(g->Wide(0));
  }
  EXPECT_EQ(newLoci.Code(0, 0, 0), 0);  // 1000, the smallest allele
  EXPECT_EQ(newBoth.Code(0, 0, 0), 256);
  EXPECT_EQ(newBoth.Code(1, 1, 0), 255);  // 1255, the last value put there
}

// Two bytes number at most 65536 alleles: one more is refused with the
// reader's message, not stored modulo 65536. The refusal used to come only
// once the whole file was read, the value tables growing all the while: now
// it comes at the 65,537th distinct value, before the malformed line after it.
TEST(GenotypeCodesBuilder, ALocusBeyondTwoBytesIsRefusedAtOnce) {
  const struct {
    int alleles;
    bool badTail;  // one more individual, whose value is no number
    bool read;
  } cases[] = {{65536, false, true}, {65537, false, false}, {65537, true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.alleles) + (c.badTail ? " and a bad line" : ""));
    const std::string path = tempDir() + "/many" + std::to_string(c.alleles) + (c.badTail ? "bad" : "") + ".txt";
    const int N = c.alleles + (c.badTail ? 1 : 0);
    {
      std::ofstream f(path);
      // The second locus holds each of its values twice: a repeat is no new allele.
      for (int i = 0; i < c.alleles; ++i)
        f << (c.alleles - 1 - i) * 3 - 70000 << ' ' << (c.alleles - 1 - i / 2) * 3 - 70000 << '\n';
      if (c.badTail) f << "x x\n";
    }
    DataLayout k;
    k.individuals = N;
    k.ploidy = 1;
    k.loci = 2;
    GenotypeCodesBuilder codes(N, 1, 2);
    DataArrays out;
    std::string error;
    ASSERT_EQ(LoadData(k, TrendTerms{}, path, out, codes, &error), c.read) << error;
    if (!c.read) {
      EXPECT_EQ(error, "Data file " + path + ": locus 1 holds more than 65536 alleles - LoadData");
      continue;
    }
    const GenotypeCodes g = codes.Take(GenotypeCodesBuilder::kTraining, GenotypeCodesBuilder::kTraining);
    ASSERT_TRUE(g.Wide(0));
    // Values descend down the file: the first individual holds the last rank.
    EXPECT_EQ(g.Code(0, 0, 0), 65535);
    EXPECT_EQ(g.Code(c.alleles - 1, 0, 0), 0);
    EXPECT_EQ(codes.Alleles(GenotypeCodesBuilder::kTraining)[0].front(), -70000);
    EXPECT_EQ(codes.Alleles(GenotypeCodesBuilder::kTraining)[1].size(), 32768u);
  }
}

}  // namespace
