// Generator type from the environment, seeding and release, and the
// sampler's mt19937 with its numbers made in blocks against GSL's.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "BlockMt19937.h"
#include "EngineExit.h"
#include "engine_exit_support.h"
#include "RNGUtilities.h"

using namespace fenk;

namespace {

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char *name_;
  std::optional<std::string> old_;
};

std::vector<unsigned long> firstDraws(gsl_rng *rng) {
  std::vector<unsigned long> draws(8);
  for (unsigned long &d : draws) d = gsl_rng_get(rng);
  return draws;
}

std::vector<unsigned long> drawsOfSeed(const gsl_rng_type *type, unsigned long seed) {
  gsl_rng *rng = gsl_rng_alloc(type);
  gsl_rng_set(rng, seed);
  std::vector<unsigned long> draws = firstDraws(rng);
  gsl_rng_free(rng);
  return draws;
}

// Allocates a generator through AllocRNG and returns its first draws.
std::vector<unsigned long> drawsOfAllocRNG(const gsl_rng_type *type) {
  gsl_rng *rng = nullptr;
  AllocRNG(rng, type);
  std::vector<unsigned long> draws = firstDraws(rng);
  FreeRNG(rng);
  return draws;
}

TEST(AllocRNG, RunsStartedInTheSameSecondDiffer) {
  ScopedEnv noSeed("GSL_RNG_SEED", std::nullopt);
  for (const gsl_rng_type *type : {gsl_rng_mt19937, gsl_rng_ranlxs2, gsl_rng_taus}) {
    SCOPED_TRACE(type->name);
    std::vector<std::vector<unsigned long>> runs;
    for (int run = 0; run < 5; ++run) runs.push_back(drawsOfAllocRNG(type));
    for (std::size_t i = 0; i < runs.size(); ++i)
      for (std::size_t j = i + 1; j < runs.size(); ++j) EXPECT_NE(runs[i], runs[j]) << i << " and " << j;
  }
}

TEST(AllocRNG, GslRngSeedPlusRunCounterReproducesARun) {
  ScopedEnv seed("GSL_RNG_SEED", "12345");
  ResetRNGRunCounter();
  const std::vector<unsigned long> first = drawsOfAllocRNG(gsl_rng_mt19937);
  const std::vector<unsigned long> second = drawsOfAllocRNG(gsl_rng_mt19937);
  EXPECT_EQ(first, drawsOfSeed(gsl_rng_mt19937, 12345));  // run 0 of a process
  EXPECT_EQ(second, drawsOfSeed(gsl_rng_mt19937, 12346));  // run 1
  ResetRNGRunCounter();  // a new process replays both runs
  EXPECT_EQ(drawsOfAllocRNG(gsl_rng_mt19937), first);
  EXPECT_EQ(drawsOfAllocRNG(gsl_rng_mt19937), second);
}

TEST(AllocRNG, GslRngSeedIsReadAsGslReadsIt) {
  ScopedEnv seed("GSL_RNG_SEED", "0x10");
  ResetRNGRunCounter();
  EXPECT_EQ(drawsOfAllocRNG(gsl_rng_taus), drawsOfSeed(gsl_rng_taus, 16));
}

TEST(AllocRNG, WithoutATypeEndsTheRun) {
  gsl_rng *rng = nullptr;
  const Ending e = EndingOf([&] { AllocRNG(rng, nullptr); });
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.printed, "");
  EXPECT_EQ(e.out, "AllocRNG : cannot allocate the generator. Exiting...\n");
  EXPECT_EQ(rng, nullptr);
}

TEST(FreeRNG, TwiceFreesOnceAndLeavesNull) {
  gsl_rng *rng = nullptr;
  AllocRNG(rng, gsl_rng_mt19937);
  ASSERT_NE(rng, nullptr);
  FreeRNG(rng);
  EXPECT_EQ(rng, nullptr);
  FreeRNG(rng);
  EXPECT_EQ(rng, nullptr);
}

// Every kind of draw a run makes, from one generator, in one order.
std::vector<double> SweepsDraws(gsl_rng *r) {
  std::vector<double> out;
  for (int i = 0; i < 1500; ++i) {
    const double alpha[] = {0.05 + i % 7, 1.0 + i, 2.5};
    double p[3];
    gsl_ran_dirichlet(r, 1 + i % 3, alpha, p);
    out.insert(out.end(), p, p + 1 + i % 3);
    out.push_back(gsl_ran_gamma(r, 0.3 + i % 5, 1.0));
    out.push_back(gsl_rng_uniform(r));
    out.push_back(gsl_rng_uniform_pos(r));
    out.push_back(static_cast<double>(gsl_rng_uniform_int(r, 9)));
    out.push_back(gsl_ran_ugaussian(r));
    out.push_back(gsl_ran_gaussian_ziggurat(r, 1.0));
  }
  return out;
}

// The sampler's mt19937 with its numbers made in blocks is GSL's, number for
// number and draw for draw, from any seed (0 is GSL's default seed) and across
// its blocks' ends; any other type is left as it is.
TEST(BlockMt19937, GivesGslsNumbersAndDraws) {
  gsl_rng *gsl = gsl_rng_alloc(gsl_rng_mt19937), *block = gsl_rng_alloc(BlockMt19937());
  EXPECT_STREQ(gsl_rng_name(block), "mt19937");
  EXPECT_EQ(gsl_rng_min(block), gsl_rng_min(gsl));
  EXPECT_EQ(gsl_rng_max(block), gsl_rng_max(gsl));
  for (const unsigned long seed : {0UL, 1UL, 4357UL, 12345UL, 2147483647UL}) {
    SCOPED_TRACE(seed);
    gsl_rng_set(gsl, seed);
    gsl_rng_set(block, seed);
    std::vector<unsigned long> a(2000), b(2000);
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = gsl_rng_get(gsl);
      b[i] = gsl_rng_get(block);
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(SweepsDraws(gsl), SweepsDraws(block));
  }
  gsl_rng_free(gsl);
  gsl_rng_free(block);
  EXPECT_EQ(WithBlockGenerator(gsl_rng_mt19937), BlockMt19937());
  for (const gsl_rng_type *other : {gsl_rng_taus, gsl_rng_ranlxs2, gsl_rng_mt19937_1999})
    EXPECT_EQ(WithBlockGenerator(other), other);
}

struct TypeCase {
  std::optional<std::string> env;  // GSL_RNG_TYPE, nullopt: not set
  bool accepted;
  const gsl_rng_type *type;  // when accepted
};

TEST(SetupRNGType, ChecksTheGeneratorTypeOfTheEnvironment) {
  const TypeCase cases[] = {
      {std::nullopt, true, gsl_rng_mt19937},
      {"mt19937", true, gsl_rng_mt19937},
      {"taus", true, gsl_rng_taus},
      {"ranlxs2", true, gsl_rng_ranlxs2},
      {std::nullopt, true, gsl_rng_mt19937},
      {"nosuchgenerator", false, nullptr},
      {"MT19937", false, nullptr},  // GSL compares names exactly
      {"", false, nullptr},
      {"mt19937 ", false, nullptr},
      {std::nullopt, true, gsl_rng_mt19937},  // back to GSL's default after another type
  };
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(c.env ? "GSL_RNG_TYPE=\"" + *c.env + "\"" : std::string("GSL_RNG_TYPE unset"));
    ScopedEnv type("GSL_RNG_TYPE", c.env);
    ScopedEnv noSeed("GSL_RNG_SEED", std::nullopt);
    const gsl_rng_type *chosen = nullptr;
    std::string message;
    testing::internal::CaptureStderr();  // GSL echoes a type it accepts
    const bool accepted = SetupRNGType(chosen, message);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(chosen, c.type);
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(chosen, nullptr);
      EXPECT_NE(message.find("\"" + *c.env + "\" in GSL_RNG_TYPE"), std::string::npos) << message;
      EXPECT_NE(gsl_rng_default, nullptr);  // GSL's defaults were left alone
    }
  }
}

}  // namespace
