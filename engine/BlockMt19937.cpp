#include "BlockMt19937.h"

#include <cstdint>

namespace fenk {

namespace {

// Matsumoto and Nishimura's MT19937: 624 words of state, a twist of all of
// them at once, then the tempering of each word as it is handed out.
constexpr int kWords = 624, kShift = 397;

struct State {
  std::uint32_t mt[kWords];
  std::uint32_t out[kWords];  // the tempered words of the last twist
  int next;                   // the next of them to hand out
};

void Twist(State &s) {
  std::uint32_t *mt = s.mt;
  auto mix = [](std::uint32_t hi, std::uint32_t lo, std::uint32_t far) {
    const std::uint32_t y = (hi & 0x80000000u) | (lo & 0x7fffffffu);
    return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
  };
  int i = 0;
  for (; i < kWords - kShift; ++i) mt[i] = mix(mt[i], mt[i + 1], mt[i + kShift]);
  for (; i < kWords - 1; ++i) mt[i] = mix(mt[i], mt[i + 1], mt[i + kShift - kWords]);
  mt[kWords - 1] = mix(mt[kWords - 1], mt[0], mt[kShift - 1]);
  for (int j = 0; j < kWords; ++j) {
    std::uint32_t y = mt[j];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    s.out[j] = y;
  }
  s.next = 0;
}

// GSL's seeding of mt19937: a seed of 0 is its default, 4357; the words
// follow from the first by Knuth's multiplier.
void Set(void *state, unsigned long seed) {
  State &s = *static_cast<State *>(state);
  if (seed == 0) seed = 4357;
  s.mt[0] = static_cast<std::uint32_t>(seed);
  for (int i = 1; i < kWords; ++i)
    s.mt[i] = 1812433253u * (s.mt[i - 1] ^ (s.mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  s.next = kWords;
}

unsigned long Get(void *state) {
  State &s = *static_cast<State *>(state);
  if (s.next == kWords) Twist(s);
  return s.out[s.next++];
}

double GetDouble(void *state) { return static_cast<double>(Get(state)) / 4294967296.0; }

const gsl_rng_type kType = {"mt19937", 0xffffffffUL, 0, sizeof(State), &Set, &Get, &GetDouble};

}  // namespace

const gsl_rng_type *BlockMt19937() { return &kType; }

const gsl_rng_type *WithBlockGenerator(const gsl_rng_type *type) {
  return type == gsl_rng_mt19937 ? &kType : type;
}

}  // namespace fenk
