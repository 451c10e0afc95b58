// Locus resampling: the five ways of choosing loci and the resampled file.
#include <gtest/gtest.h>
#include <gsl/gsl_rng.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "LocusResampling.h"
#include "tools_test_support.h"

namespace fs = std::filesystem;
using namespace fenktools;
using tools_test::TempDir;
using tools_test::readFile;
using tools_test::writeFile;
using Loci = std::vector<long long>;

namespace {
using Rng = std::unique_ptr<gsl_rng, decltype(&gsl_rng_free)>;
Rng seeded(unsigned long seed) {
  Rng r(gsl_rng_alloc(gsl_rng_ranlxs2), &gsl_rng_free);
  gsl_rng_set(r.get(), seed);
  return r;
}
}  // namespace

TEST(ChooseLoci, DeterministicMethods) {
  const struct {
    LocusMethod method;
    long long L, S;
    Loci items, expected;
  } cases[] = {
      {LocusMethod::First, 10, 3, {}, {0, 1, 2}},
      {LocusMethod::Middle, 10, 3, {}, {3, 4, 5}},
      {LocusMethod::Middle, 10, 4, {}, {3, 4, 5, 6}},
      {LocusMethod::Middle, 11, 4, {}, {3, 4, 5, 6}},
      {LocusMethod::Middle, 11, 3, {}, {4, 5, 6}},
      {LocusMethod::Last, 10, 3, {}, {7, 8, 9}},
      {LocusMethod::First, 3, 3, {}, {0, 1, 2}},
      {LocusMethod::Middle, 3, 3, {}, {0, 1, 2}},
      {LocusMethod::Last, 3, 3, {}, {0, 1, 2}},
      {LocusMethod::Last, 3, 0, {}, {}},
      // Items are locus numbers from 1 ("002" and "010" in the list); those
      // outside 1..L are ignored, repeats and order do not matter.
      {LocusMethod::Chosen, 10, 0, {10, 2}, {1, 9}},
      {LocusMethod::Chosen, 10, 0, {0, 11, -5, 3, 3, 1}, {0, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.method) << " L=" << c.L << " S=" << c.S);
    Loci kept;
    std::string error;
    ASSERT_TRUE(ChooseLoci(c.method, c.L, c.S, c.items, nullptr, kept, error)) << error;
    EXPECT_EQ(kept, c.expected);
  }
}

TEST(ChooseLoci, RefusesMoreLociThanTheFileHoldsBeforeDrawing) {
  auto rng = seeded(7);
  auto twin = seeded(7);
  for (LocusMethod m : {LocusMethod::Random, LocusMethod::First, LocusMethod::Middle, LocusMethod::Last}) {
    Loci kept{42};
    std::string error;
    EXPECT_FALSE(ChooseLoci(m, 5, 6, {}, rng.get(), kept, error));
    EXPECT_NE(error.find("6 of 5"), std::string::npos) << error;
    EXPECT_TRUE(kept.empty());
    EXPECT_FALSE(ChooseLoci(m, 5, -1, {}, rng.get(), kept, error));
  }
  // Nothing was drawn from the generator.
  EXPECT_EQ(gsl_rng_get(rng.get()), gsl_rng_get(twin.get()));
  Loci kept;
  std::string error;
  EXPECT_FALSE(ChooseLoci(LocusMethod::Random, 5, 2, {}, nullptr, kept, error));
}

// The random choice is selection sampling: candidate l is taken when
// (L - l) * U < S - taken, one uniform per candidate until S are taken.
// Restated here on a twin generator, so a change of draws or order shows.
TEST(ChooseLoci, RandomChoiceIsSeededSelectionSampling) {
  const unsigned long seeds[] = {1, 20261217, 4294967295ul};
  const struct {
    long long L, S;
  } sizes[] = {{20, 5}, {100000, 1000}, {7, 7}, {7, 1}};
  for (unsigned long seed : seeds)
    for (const auto &sz : sizes) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " L=" << sz.L << " S=" << sz.S);
      auto rng = seeded(seed);
      auto twin = seeded(seed);
      Loci kept, expected;
      std::string error;
      ASSERT_TRUE(ChooseLoci(LocusMethod::Random, sz.L, sz.S, {}, rng.get(), kept, error)) << error;
      for (long long l = 0, taken = 0; l < sz.L && taken < sz.S; ++l)
        if ((sz.L - l) * gsl_rng_uniform(twin.get()) < sz.S - taken) {
          expected.push_back(l);
          ++taken;
        }
      EXPECT_EQ(kept, expected);
      // Both generators stand at the same point afterwards.
      EXPECT_EQ(gsl_rng_get(rng.get()), gsl_rng_get(twin.get()));
      // The same seed again gives the same loci.
      auto again = seeded(seed);
      Loci second;
      ASSERT_TRUE(ChooseLoci(LocusMethod::Random, sz.L, sz.S, {}, again.get(), second, error));
      EXPECT_EQ(second, kept);
    }
}

TEST(ResampleLoci, HeaderAsItStandsSameLociInEveryRow) {
  TempDir dir;
  const std::string in = dir.file("data.txt"), out = dir.file("out.txt");
  // R = 2 (the second a row of locus names with its own spacing), C = 1,
  // coordinates, L = 5, two individuals of ploidy 2; tabs and runs of blanks.
  writeFile(in,
            "header   line\tone\n"
            "  L1 L2 L3 L4 L5\n"
            "ind1\t1.5 2.5\t11 12  13 14 15\n"
            "ind1 1.5 2.5 21 22 23 24 25\n"
            "ind2 3 4 -9 -9 x9 34 35\n"
            "ind2 3 4 41 42 43 44 45\n");
  ResampleLayout layout{2, 4, 1, true, 5};
  ASSERT_TRUE(ResampleLoci(in, out, layout, {1, 2, 4}));
  EXPECT_EQ(readFile(out),
            "header   line\tone\n"
            "  L1 L2 L3 L4 L5\n"
            "ind1 1.5 2.5 12 13 15 \n"
            "ind1 1.5 2.5 22 23 25 \n"
            "ind2 3 4 -9 x9 35 \n"
            "ind2 3 4 42 43 45 \n");
  // Without coordinates the two columns are loci.
  ASSERT_TRUE(ResampleLoci(in, out, {2, 4, 1, false, 7}, {0, 6}));
  EXPECT_EQ(readFile(out), "header   line\tone\n  L1 L2 L3 L4 L5\nind1 1.5 15 \nind1 1.5 25 \nind2 3 35 \nind2 3 45 \n");
  // A layout that does not match the file writes nothing.
  fs::remove(out);
  const CopyResult wrong = ResampleLoci(in, out, {2, 4, 1, true, 4}, {0});
  EXPECT_EQ(wrong.status, CopyStatus::Format);
  EXPECT_NE(wrong.message.find("line 3: 8 fields, expected 7"), std::string::npos) << wrong.message;
  EXPECT_EQ(ResampleLoci(in, out, layout, {5}).status, CopyStatus::Format);
  EXPECT_FALSE(fs::exists(out));
}
