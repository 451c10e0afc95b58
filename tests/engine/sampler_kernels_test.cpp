// The sampler's tuned sums over the compact genotypes against plain loops
// over the same alleles as int numbers: with the same terms in the same
// order, each result must be the plain loop's to the last bit, for every
// number of clusters (the fixed-K specialisations and the general case), for
// counts that do and do not fill the unrolled groups, and for rows that mix
// one-byte loci with two-byte loci (more than 256 alleles).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "GenotypeCodes.h"
#include "SamplerKernels.h"

using namespace fenk;

namespace {

const unsigned kSeed = 20240611;  // printed with every failure

// Random genotypes of N individuals, A copies, L loci (every third locus has
// 300 alleles when `wide`, the others 1 to 4), their codes and their global
// numbers offs[l] + code; log-frequencies [allele][cluster] of varied
// magnitudes (so that another order of the additions would round
// differently); memberships.
struct Sweep {
  int N, A, L, K, Jtot = 0;
  std::vector<int> J, offs, aidx, z;
  GenotypeCodes codes;
  std::vector<double> logpT;

  Sweep(int N_, int A_, int L_, int K_, bool wide, unsigned seed) : N(N_), A(A_), L(L_), K(K_) {
    std::mt19937 g(seed);
    std::vector<bool> w(L);
    for (int l = 0; l < L; ++l) {
      w[l] = wide && l % 3 == 1;
      J.push_back(w[l] ? 300 : 1 + static_cast<int>(g() % 4));
      offs.push_back(Jtot);
      Jtot += J.back();
    }
    codes.Reset(N, A, w);
    aidx.resize(static_cast<size_t>(N) * A * L);
    for (int i = 0; i < N; ++i)
      for (int c = 0; c < A; ++c)
        for (int l = 0; l < L; ++l) {
          const int code = static_cast<int>(g() % J[l]);
          codes.Set(i, c, l, code);
          aidx[(static_cast<size_t>(i) * A + c) * L + l] = offs[l] + code;
        }
    std::uniform_real_distribution<double> mag(-12.0, 0.0);
    z.resize(N);
    for (int &k : z) k = static_cast<int>(g() % K);
    logpT.resize(static_cast<size_t>(Jtot) * K);
    for (double &v : logpT) v = mag(g) * std::pow(10.0, mag(g) / 4);
  }
  int AL() const { return A * L; }
  int Allele(int i, int t) const { return aidx[static_cast<size_t>(i) * AL() + t]; }

  // One individual's log-likelihood in cluster k, as a plain loop.
  double Plain(int i, int k) const {
    double sum = 0;
    for (int t = 0; t < AL(); ++t) sum += logpT[static_cast<size_t>(Allele(i, t)) * K + k];
    return sum;
  }
  // The sweep's total, as the plain transcription sums it.
  double PlainTotal() const {
    double lh = 0;
    for (int i = 0; i < N; ++i)
      for (int t = 0; t < AL(); ++t) lh += logpT[static_cast<size_t>(Allele(i, t)) * K + z[i]];
    return lh;
  }
};

// Every K up to 10 is specialised; 11 and 13 take the general loop.
const int kClusters[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};

std::string Label(int K, bool wide, int n) {
  char b[96];
  std::snprintf(b, sizeof b, "K=%d wide=%d n=%d seed=%u", K, wide ? 1 : 0, n, kSeed);
  return b;
}

TEST(SamplerKernels, CodesReadBackAsSet) {
  const Sweep s(5, 2, 10, 3, true, kSeed);
  EXPECT_TRUE(s.codes.AnyWide());
  EXPECT_EQ(s.codes.CopyBytes(), 13u);  // 3 two-byte loci among 10
  for (int i = 0; i < s.N; ++i)
    for (int c = 0; c < s.A; ++c)
      for (int l = 0; l < s.L; ++l)
        EXPECT_EQ(s.offs[l] + s.codes.Code(i, c, l), s.Allele(i, c * s.L + l));
}

// Individuals are taken four, two or one at a time depending on K; counts of
// 0, 1, 5 and 11 leave every kind of remainder, and the ids skip and reorder
// individuals as reference individuals do.
TEST(SamplerKernels, SumIndividualsIsThePlainLoop) {
  for (const int K : kClusters)
    for (const bool wide : {false, true})
      for (const int count : {0, 1, 5, 11}) {
        const int N = 17;
        const Sweep s(N, 2, 7, K, wide, kSeed + 7 * K + count);
        std::vector<int> ids;
        for (int i = N - 1; i >= 0 && static_cast<int>(ids.size()) < count; i -= 1 + (i % 3 == 0)) ids.push_back(i);
        ASSERT_EQ(static_cast<int>(ids.size()), count);
        std::vector<double> out(static_cast<size_t>(N) * K, -1.0);
        SumIndividuals(s.codes, s.offs.data(), ids.data(), ids.size(), s.logpT.data(), K, out.data());
        for (int i = 0; i < N; ++i) {
          const bool drawn = std::find(ids.begin(), ids.end(), i) != ids.end();
          for (int k = 0; k < K; ++k)
            EXPECT_EQ(out[static_cast<size_t>(i) * K + k], drawn ? s.Plain(i, k) : -1.0)
                << Label(K, wide, count) << " i=" << i << " k=" << k;
        }
      }
}

// Moves are taken four at a time, then one at a time; each keeps its own
// order of additions.
TEST(SamplerKernels, LogRatiosAreThePlainLoop) {
  for (const int K : {2, 3, 7, 12})
    for (const bool wide : {false, true})
      for (const int m : {0, 1, 4, 9}) {
        const Sweep s(11, 3, 5, K, wide, kSeed + 31 * K + m);
        std::vector<int> rows, kNew, kOld;
        for (int j = 0; j < m; ++j) {
          rows.push_back((j * 7) % s.N);
          kOld.push_back(s.z[rows.back()]);
          kNew.push_back((kOld.back() + 1 + j) % K);
        }
        std::vector<double> out(m + 1, -1.0);
        LogRatios(s.codes, s.offs.data(), rows.data(), kNew.data(), kOld.data(), m, K, s.logpT.data(), out.data());
        for (int j = 0; j < m; ++j) {
          double plain = 0;
          for (int t = 0; t < s.AL(); ++t) {
            const size_t g = static_cast<size_t>(s.Allele(rows[j], t)) * K;
            plain += s.logpT[g + kNew[j]] - s.logpT[g + kOld[j]];
          }
          EXPECT_EQ(out[j], plain) << Label(K, wide, m) << " move " << j;
        }
        EXPECT_EQ(out[m], -1.0);
      }
}

// B sweeps at once, their rows taken in two pieces split anywhere: each sum
// is its sweep's plain total.
TEST(SamplerKernels, SweepLikelihoodsAreEachSweepsPlainTotal) {
  for (const bool wide : {false, true})
    for (int B = 1; B <= kMaxSweepsAtOnce; ++B)
      for (const int split : {0, 1, 6, 13}) {
        const int N = 13, K = 3 + B % 4;
        std::vector<Sweep> sweeps;
        for (int b = 0; b < B; ++b) sweeps.emplace_back(N, 2, 6, K, wide, kSeed + 13 * B);  // the same genotypes
        const int *z[kMaxSweepsAtOnce];
        const double *lp[kMaxSweepsAtOnce];
        std::mt19937 g(kSeed + B);
        for (int b = 0; b < B; ++b) {
          for (int &k : sweeps[b].z) k = static_cast<int>(g() % K);
          for (double &v : sweeps[b].logpT) v *= 1.0 + b;
          z[b] = sweeps[b].z.data();
          lp[b] = sweeps[b].logpT.data();
        }
        const Sweep &s = sweeps[0];
        // Read as the sampler holds the logs ([allele][cluster]) and transposed.
        std::vector<std::vector<double>> transposed(B);
        const double *lt[kMaxSweepsAtOnce];
        for (int b = 0; b < B; ++b) {
          transposed[b].resize(sweeps[b].logpT.size());
          for (int g = 0; g < s.Jtot; ++g)
            for (int k = 0; k < K; ++k)
              transposed[b][static_cast<size_t>(k) * s.Jtot + g] = sweeps[b].logpT[static_cast<size_t>(g) * K + k];
          lt[b] = transposed[b].data();
        }
        std::vector<double> lh(B, 0.0), lhT(B, 0.0);
        SweepLikelihoods(s.codes, s.offs.data(), 0, split, B, z, lp, 1, K, lh.data());
        SweepLikelihoods(s.codes, s.offs.data(), split, N, B, z, lp, 1, K, lh.data());
        SweepLikelihoods(s.codes, s.offs.data(), 0, split, B, z, lt, s.Jtot, 1, lhT.data());
        SweepLikelihoods(s.codes, s.offs.data(), split, N, B, z, lt, s.Jtot, 1, lhT.data());
        for (int b = 0; b < B; ++b) {
          EXPECT_EQ(lh[b], sweeps[b].PlainTotal()) << Label(K, wide, B) << " sweep " << b;
          EXPECT_EQ(lhT[b], sweeps[b].PlainTotal()) << Label(K, wide, B) << " sweep " << b << " transposed";
        }
        EXPECT_EQ(RowLogLikelihood(s.codes, s.offs.data(), 4, 1, K, s.logpT.data()), s.Plain(4, 1));
      }
}

// Counts by any split of the loci, from scratch and moved between clusters.
TEST(SamplerKernels, AlleleCountsOfAnySplitOfTheLoci) {
  for (const bool wide : {false, true}) {
    const int K = 4;
    const Sweep s(9, 2, 8, K, wide, kSeed + 5);
    std::vector<int> from(s.N), ids;
    for (int i = 0; i < s.N; ++i) {
      from[i] = (s.z[i] + 1 + i) % K;
      ids.push_back(i);
    }
    std::vector<int> plain(static_cast<size_t>(K) * s.Jtot, 0), moved(plain);
    for (int i = 0; i < s.N; ++i)
      for (int t = 0; t < s.AL(); ++t) {
        ++plain[static_cast<size_t>(s.z[i]) * s.Jtot + s.Allele(i, t)];
        ++moved[static_cast<size_t>(s.z[i]) * s.Jtot + s.Allele(i, t)];
        --moved[static_cast<size_t>(from[i]) * s.Jtot + s.Allele(i, t)];
      }
    for (const int cut : {0, 3, 8}) {
      std::vector<int> cnt(plain.size(), 0), delta(plain.size(), 0);
      CountAlleles(s.codes, s.offs.data(), 0, cut, ids.data(), ids.size(), s.z.data(), nullptr, s.Jtot, cnt.data());
      CountAlleles(s.codes, s.offs.data(), cut, s.L, ids.data(), ids.size(), s.z.data(), nullptr, s.Jtot, cnt.data());
      EXPECT_EQ(cnt, plain) << "wide=" << wide << " cut=" << cut;
      CountAlleles(s.codes, s.offs.data(), cut, s.L, ids.data(), ids.size(), s.z.data(), from.data(), s.Jtot,
                   delta.data());
      CountAlleles(s.codes, s.offs.data(), 0, cut, ids.data(), ids.size(), s.z.data(), from.data(), s.Jtot,
                   delta.data());
      EXPECT_EQ(delta, moved) << "wide=" << wide << " cut=" << cut;
    }
  }
}

}  // namespace
