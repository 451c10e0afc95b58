#include "SamplerKernels.h"

namespace fenk {

namespace {

// out[k] = sum over t of logpT[ai[t] * K + k], each sum in increasing t.
// A fixed K keeps the K running sums in registers.
template <int KK>
void SumFixedK(const int *ai, int n, const double *logpT, double *out) {
  double acc[KK];
#pragma GCC unroll 16
  for (int k = 0; k < KK; ++k) acc[k] = 0.0;
  for (int t = 0; t < n; ++t) {
    const double *row = logpT + static_cast<size_t>(ai[t]) * KK;
#pragma GCC unroll 16
    for (int k = 0; k < KK; ++k) acc[k] += row[k];
  }
#pragma GCC unroll 16
  for (int k = 0; k < KK; ++k) out[k] = acc[k];
}

// SumFixedK for R individuals at once: R * KK running sums that do not wait
// on one another, each still summed in increasing t. With a cursor, R of its
// terms ride along each step.
template <int KK, int R, bool withCursor>
void SumFixedKRows(const int *const *ai, int n, const double *logpT, double *const *out,
                   LikelihoodCursor *cur) {
  double acc[R][KK];
  for (int r = 0; r < R; ++r)
    for (int k = 0; k < KK; ++k) acc[r][k] = 0.0;
  LikelihoodCursor c;
  if constexpr (withCursor) c = *cur;
  for (int t = 0; t < n; ++t) {
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
      const double *row = logpT + static_cast<size_t>(ai[r][t]) * KK;
#pragma GCC unroll 16
      for (int k = 0; k < KK; ++k) acc[r][k] += row[k];
    }
    if constexpr (withCursor) {
#pragma GCC unroll 4
      for (int r = 0; r < R; ++r) c.Step();
    }
  }
  for (int r = 0; r < R; ++r)
    for (int k = 0; k < KK; ++k) out[r][k] = acc[r][k];
  if constexpr (withCursor) *cur = c;
}

// The individuals ids[0..count) in every cluster: out[i * KK + k] for
// individual i, several individuals at a time.
template <int KK>
void SumIndividualsFixedK(const int *aidx, int AL, const int *ids, size_t count,
                          const double *logpT, double *out, LikelihoodCursor *cur) {
  constexpr int R = KK <= 4 ? 4 : (KK <= 8 ? 2 : 1);
  const int *ai[R];
  double *o[R];
  const size_t termsPerCall = static_cast<size_t>(R) * static_cast<size_t>(AL);
  size_t j = 0;
  for (; j + R <= count; j += R) {
    for (int r = 0; r < R; ++r) {
      ai[r] = aidx + static_cast<size_t>(ids[j + r]) * AL;
      o[r] = out + static_cast<size_t>(ids[j + r]) * KK;
    }
    if (cur && cur->end - cur->j >= termsPerCall)
      SumFixedKRows<KK, R, true>(ai, AL, logpT, o, cur);
    else
      SumFixedKRows<KK, R, false>(ai, AL, logpT, o, nullptr);
  }
  for (; j < count; ++j)
    SumFixedK<KK>(aidx + static_cast<size_t>(ids[j]) * AL, AL, logpT,
                  out + static_cast<size_t>(ids[j]) * KK);
}

}  // namespace

// cur, when given, is advanced along (not necessarily to its end).
void SumIndividuals(const int *aidx, int AL, const int *ids, size_t count, const double *logpT,
                    int K, double *out, LikelihoodCursor *cur) {
  switch (K) {
    case 1: return SumIndividualsFixedK<1>(aidx, AL, ids, count, logpT, out, cur);
    case 2: return SumIndividualsFixedK<2>(aidx, AL, ids, count, logpT, out, cur);
    case 3: return SumIndividualsFixedK<3>(aidx, AL, ids, count, logpT, out, cur);
    case 4: return SumIndividualsFixedK<4>(aidx, AL, ids, count, logpT, out, cur);
    case 5: return SumIndividualsFixedK<5>(aidx, AL, ids, count, logpT, out, cur);
    case 6: return SumIndividualsFixedK<6>(aidx, AL, ids, count, logpT, out, cur);
    case 7: return SumIndividualsFixedK<7>(aidx, AL, ids, count, logpT, out, cur);
    case 8: return SumIndividualsFixedK<8>(aidx, AL, ids, count, logpT, out, cur);
    default: break;
  }
  for (size_t j = 0; j < count; ++j)
    SumLogLikelihoods(aidx + static_cast<size_t>(ids[j]) * AL, AL, logpT, K,
                      out + static_cast<size_t>(ids[j]) * K);
}

void SumLogLikelihoods(const int *ai, int n, const double *logpT, int K, double *out) {
  switch (K) {
    case 1: return SumFixedK<1>(ai, n, logpT, out);
    case 2: return SumFixedK<2>(ai, n, logpT, out);
    case 3: return SumFixedK<3>(ai, n, logpT, out);
    case 4: return SumFixedK<4>(ai, n, logpT, out);
    case 5: return SumFixedK<5>(ai, n, logpT, out);
    case 6: return SumFixedK<6>(ai, n, logpT, out);
    case 7: return SumFixedK<7>(ai, n, logpT, out);
    case 8: return SumFixedK<8>(ai, n, logpT, out);
    case 9: return SumFixedK<9>(ai, n, logpT, out);
    case 10: return SumFixedK<10>(ai, n, logpT, out);
    default: break;
  }
  for (int k = 0; k < K; ++k) out[k] = 0.0;
  for (int t = 0; t < n; ++t) {
    const double *row = logpT + static_cast<size_t>(ai[t]) * K;
    for (int k = 0; k < K; ++k) out[k] += row[k];
  }
}

}  // namespace fenk
