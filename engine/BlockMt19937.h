// GSL's default generator, mt19937, with its numbers made a block at a time:
// the same seeding and the same numbers in the same order as GSL's own (so
// every draw made from it is GSL's, bit for bit), at a lower cost a number
// than GSL's one-at-a-time generator, which a sweep's many gamma draws of the
// allele frequencies (a few numbers each) feel. The sampler takes it in place
// of gsl_rng_mt19937 only; any other generator type keeps GSL's own.
// Checked against GSL's mt19937 on raw numbers and on every kind of draw the
// sampler makes (bench/draws_bench.sh at scale, a sample in the tests).
#ifndef FENK_BLOCKMT19937_H
#define FENK_BLOCKMT19937_H

#include <gsl/gsl_rng.h>

namespace fenk {

// The generator type; its name is GSL's ("mt19937").
const gsl_rng_type *BlockMt19937();

// The type a run allocates for `type`: the block form for GSL's mt19937,
// `type` itself otherwise.
const gsl_rng_type *WithBlockGenerator(const gsl_rng_type *type);

}  // namespace fenk

#endif
