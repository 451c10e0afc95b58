// The sampler's tuned sums against plain loops: with the same terms in the
// same order, each result must be the plain loop's to the last bit, for every
// number of clusters (the fixed-K specialisations and the general case), for
// counts of individuals that do and do not fill the unrolled groups, and with
// a sweep's likelihood cursor carried along or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "SamplerKernels.h"

using namespace fenk;

namespace {

const unsigned kSeed = 20240611;  // printed with every failure

// Random flat arrays of a sweep: N individuals of AL allele numbers each,
// log-frequencies [allele][cluster] of varied magnitudes (so that another
// order of the additions would round differently), memberships.
struct Sweep {
  int N, AL, K, Jtot;
  std::vector<int> aidx, z;
  std::vector<double> logpT;

  Sweep(int N_, int AL_, int K_, unsigned seed) : N(N_), AL(AL_), K(K_), Jtot(3 * AL_ + 1) {
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> allele(0, Jtot - 1), cluster(0, K - 1);
    std::uniform_real_distribution<double> mag(-12.0, 0.0);
    aidx.resize(static_cast<size_t>(N) * AL);
    for (int &a : aidx) a = allele(g);
    z.resize(N);
    for (int &k : z) k = cluster(g);
    logpT.resize(static_cast<size_t>(Jtot) * K);
    for (double &v : logpT) v = mag(g) * std::pow(10.0, mag(g) / 4);
  }

  // The sweep's total, as the plain transcription sums it.
  double PlainTotal() const {
    double lh = 0;
    for (int i = 0; i < N; ++i)
      for (int t = 0; t < AL; ++t) lh += logpT[static_cast<size_t>(aidx[static_cast<size_t>(i) * AL + t]) * K + z[i]];
    return lh;
  }

  LikelihoodCursor Cursor() const {
    LikelihoodCursor c;
    c.aidx = aidx.data();
    c.z = z.data();
    c.logpT = logpT.data();
    c.K = K;
    c.AL = AL;
    c.end = static_cast<size_t>(N) * AL;
    return c;
  }
};

// One individual's log-likelihood in cluster k, as a plain loop.
double PlainSum(const Sweep &s, int i, int k) {
  double sum = 0;
  for (int t = 0; t < s.AL; ++t) sum += s.logpT[static_cast<size_t>(s.aidx[static_cast<size_t>(i) * s.AL + t]) * s.K + k];
  return sum;
}

// Every K up to 10 is specialised somewhere; 11 and 13 take the general loop.
const int kClusters[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};

std::string Label(int K, int N, int AL) {
  char b[96];
  std::snprintf(b, sizeof b, "K=%d N=%d AL=%d seed=%u", K, N, AL, kSeed);
  return b;
}

// Rest() walks whole individuals in a loop of its own: taken up from the
// start, at an individual's first term or in the middle of one, it must still
// add every term once, in order.
TEST(SamplerKernels, CursorSumsTheSweepInOrder) {
  for (const int K : kClusters)
    for (const int AL : {1, 7, 40})
      for (const int stepped : {0, 1, AL, AL + 3}) {
        const Sweep s(9, AL, K, kSeed + K + AL);
        LikelihoodCursor c = s.Cursor();
        for (int t = 0; t < stepped; ++t) c.Step();
        c.Rest();
        EXPECT_EQ(c.lh, s.PlainTotal()) << Label(K, 9, AL) << " stepped=" << stepped;
        EXPECT_EQ(c.j, c.end);
        EXPECT_EQ(c.i, s.N - 1);
      }
}

TEST(SamplerKernels, SumLogLikelihoodsIsThePlainLoop) {
  for (const int K : kClusters)
    for (const int AL : {0, 1, 5, 64}) {
      const Sweep s(3, AL, K, kSeed + 100 * K + AL);
      for (int i = 0; i < s.N; ++i) {
        std::vector<double> out(K, -1.0);
        SumLogLikelihoods(s.aidx.data() + static_cast<size_t>(i) * AL, AL, s.logpT.data(), K, out.data());
        for (int k = 0; k < K; ++k) EXPECT_EQ(out[k], PlainSum(s, i, k)) << Label(K, s.N, AL) << " i=" << i << " k=" << k;
      }
    }
}

// Individuals are taken four, two or one at a time depending on K; counts of
// 0, 1, 5 and 11 leave every kind of remainder, and the ids skip and reorder
// individuals as reference individuals do. A cursor given along must be
// advanced only by terms of its own sweep, so that its rest completes the
// plain total.
TEST(SamplerKernels, SumIndividualsIsThePlainLoopWithAndWithoutCursor) {
  for (const int K : kClusters)
    for (const int count : {0, 1, 5, 11})
      for (const bool withCursor : {false, true}) {
        const int N = 17, AL = 6;
        const Sweep s(N, AL, K, kSeed + 7 * K + count);
        const Sweep carried(N, AL, K, kSeed + 1000 + K);  // the previous sweep's sum
        std::vector<int> ids;
        for (int i = N - 1; i >= 0 && static_cast<int>(ids.size()) < count; i -= 1 + (i % 3 == 0)) ids.push_back(i);
        ASSERT_EQ(static_cast<int>(ids.size()), count);
        std::vector<double> out(static_cast<size_t>(N) * K, -1.0);
        LikelihoodCursor c = carried.Cursor();
        SumIndividuals(s.aidx.data(), AL, ids.data(), ids.size(), s.logpT.data(), K, out.data(),
                       withCursor ? &c : nullptr);
        const std::string label = Label(K, count, AL) + (withCursor ? " with cursor" : "");
        for (int i = 0; i < N; ++i) {
          const bool drawn = std::find(ids.begin(), ids.end(), i) != ids.end();
          for (int k = 0; k < K; ++k)
            EXPECT_EQ(out[static_cast<size_t>(i) * K + k], drawn ? PlainSum(s, i, k) : -1.0)
                << label << " i=" << i << " k=" << k;
        }
        if (!withCursor) {
          EXPECT_EQ(c.j, 0u) << label;
        }
        c.Rest();
        EXPECT_EQ(c.lh, carried.PlainTotal()) << label;
      }
}

// The Metropolis ratio of moving individual ai from kOld to kNew.
double PlainRatio(const Sweep &s, int i, int kNew, int kOld) {
  const double *lt = s.logpT.data();
  double sum = 0;
  for (int t = 0; t < s.AL; ++t) {
    const size_t g = static_cast<size_t>(s.aidx[static_cast<size_t>(i) * s.AL + t]) * s.K;
    sum += lt[g + kNew] - lt[g + kOld];
  }
  return sum;
}

template <int M>
void CheckLogRatios(int K, int AL, int carriedN, bool withCursor) {
  const Sweep s(M, AL, K, kSeed + 31 * K + M);
  const Sweep carried(carriedN, AL, K, kSeed + 2000 + K);
  std::mt19937 g(kSeed + K);
  std::uniform_int_distribution<int> cluster(0, K - 1);
  const int *ai[M];
  int kNew[M], kOld[M];
  double out[M];
  for (int m = 0; m < M; ++m) {
    ai[m] = s.aidx.data() + static_cast<size_t>(m) * AL;
    kNew[m] = cluster(g);
    kOld[m] = cluster(g);
  }
  LikelihoodCursor c = carried.Cursor();
  LogRatios<M>(ai, kNew, kOld, AL, K, s.logpT.data(), out, withCursor ? &c : nullptr);
  const std::string label = Label(K, M, AL) + " carried N=" + std::to_string(carriedN);
  for (int m = 0; m < M; ++m) EXPECT_EQ(out[m], PlainRatio(s, m, kNew[m], kOld[m])) << label << " m=" << m;
  c.Rest();
  EXPECT_EQ(c.lh, carried.PlainTotal()) << label;
}

// One move or four at once; a cursor with enough terms left rides along, one
// with too few is left for later. Either way the ratios and the carried total
// are the plain loops'.
TEST(SamplerKernels, LogRatiosAreThePlainLoopWithAndWithoutCursor) {
  for (const int K : kClusters)
    for (const int AL : {1, 9})
      for (const int carriedN : {1, 6})
        for (const bool withCursor : {false, true}) {
          CheckLogRatios<1>(K, AL, carriedN, withCursor);
          CheckLogRatios<4>(K, AL, carriedN, withCursor);
        }
}

}  // namespace
