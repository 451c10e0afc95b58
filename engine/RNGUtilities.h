// The generator of a run: choice of its type, allocation with a fresh seed, release.
//
// What: SetupRNGType lets GSL read its environment and hands back the generator
// type to use; AllocRNG allocates and seeds a generator of a given type; FreeRNG
// releases it.
// Contract:
// - SetupRNGType: when GSL_RNG_TYPE names no GSL generator (an empty value
//   included) it returns false with a message for the user and leaves GSL's
//   defaults alone; otherwise it calls gsl_rng_env_setup and returns true with
//   type = gsl_rng_default (mt19937 unless GSL_RNG_TYPE chooses another).
// - AllocRNG: stores a new generator of the given type in rng (a generator that
//   rng held before is not freed) and seeds it. Without GSL_RNG_SEED the seed
//   mixes the calendar time in seconds, the process id and the process's run
//   counter, so two runs started in the same second differ. With GSL_RNG_SEED
//   (read as GSL reads it: strtoul, base 0) the seed is that value plus the run
//   counter, so the n-th run of a process (counting from 0) can be replayed
//   exactly. The counter grows by one on every AllocRNG. A null type or a failed
//   allocation prints "AllocRNG : cannot allocate the generator. Exiting..." and
//   throws EngineExit{1}.
// - FreeRNG: frees the generator in rng, if any, and sets rng to null.
// Notes: seeds are kept below 2^31 (and never 0) because several GSL generators
// use only the low 31 or 32 bits of a seed, or replace 0 by a fixed default;
// within one process and one second the seeds of successive runs are distinct.
#ifndef FENK_RNGUTILITIES_H
#define FENK_RNGUTILITIES_H

#include <gsl/gsl_rng.h>

#include <cstdint>
#include <string>

namespace fenk {

bool SetupRNGType(const gsl_rng_type *&type, std::string &message);

void AllocRNG(gsl_rng *&rng, const gsl_rng_type *type);
void FreeRNG(gsl_rng *&rng);

// The seed of a run without GSL_RNG_SEED: the calendar time in seconds mixed
// with the process id, plus the run counter times an odd step, in [1, 2^31 - 1].
unsigned long ClockSeed(std::uint64_t seconds, std::uint64_t processId, unsigned long counter);

// Sets the run counter back to 0, as in a new process. For tests.
void ResetRNGRunCounter();

}  // namespace fenk

#endif
