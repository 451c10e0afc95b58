#include "RNGUtilities.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "EngineExit.h"

namespace fenk {

namespace {

// Runs allocated by this process so far; the n-th AllocRNG uses n (from 0).
std::atomic<unsigned long> runCounter{0};

// Seeds live in [1, 2^31 - 1]: the range that every GSL generator takes whole.
const unsigned long kSeedMask = 0x7FFFFFFFUL;

// SplitMix64's finaliser: a bijection of 64-bit words whose every output bit
// depends on every input bit, so nearby times and process ids spread apart.
std::uint64_t mix64(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The odd multiplier makes counter -> counter * kStep a bijection modulo 2^31,
// so successive runs of one process in one second get distinct seeds.
const unsigned long kStep = 0x9E3779B9UL;

unsigned long seedFor(unsigned long counter) {
  if (const char *fixed = std::getenv("GSL_RNG_SEED")) return std::strtoul(fixed, nullptr, 0) + counter;
  return ClockSeed(static_cast<std::uint64_t>(std::time(nullptr)), static_cast<std::uint64_t>(getpid()), counter);
}

}  // namespace

unsigned long ClockSeed(std::uint64_t seconds, std::uint64_t processId, unsigned long counter) {
  const std::uint64_t base = mix64(seconds ^ (processId << 32));
  unsigned long seed = (static_cast<unsigned long>(base) + counter * kStep) & kSeedMask;
  return seed == 0 ? 1 : seed;
}

namespace {

bool knownGeneratorName(const char *name) {
  for (const gsl_rng_type **t = gsl_rng_types_setup(); *t != nullptr; ++t)
    if (std::strcmp((*t)->name, name) == 0) return true;
  return false;
}

}  // namespace

bool SetupRNGType(const gsl_rng_type *&type, std::string &message) {
  // gsl_rng_env_setup hands an unknown name to GSL's error handler (which aborts
  // by default) and leaves gsl_rng_default null: check the name first.
  if (const char *name = std::getenv("GSL_RNG_TYPE")) {
    if (!knownGeneratorName(name)) {
      message = std::string("Unknown generator type \"") + name +
                "\" in GSL_RNG_TYPE (GSL's generator names, e.g. mt19937, ranlxs2, taus). Exiting...";
      return false;
    }
  }
  gsl_rng_env_setup();
  if (gsl_rng_default == nullptr) {
    message = "No default generator type after gsl_rng_env_setup. Exiting...";
    return false;
  }
  type = gsl_rng_default;
  return true;
}

void AllocRNG(gsl_rng *&rng, const gsl_rng_type *type) {
  gsl_rng *fresh = type != nullptr ? gsl_rng_alloc(type) : nullptr;
  if (fresh == nullptr) {
    Fail("AllocRNG : cannot allocate the generator. Exiting...");
  }
  gsl_rng_set(fresh, seedFor(runCounter++));
  rng = fresh;
}

void FreeRNG(gsl_rng *&rng) {
  if (rng == nullptr) return;
  gsl_rng_free(rng);
  rng = nullptr;
}

void ResetRNGRunCounter() { runCounter = 0; }

}  // namespace fenk
