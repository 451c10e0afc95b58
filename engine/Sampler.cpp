#include "Sampler.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gsl/gsl_sf_gamma.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "EngineExit.h"
#include "IOUtilities.h"
#include "LikelihoodSums.h"
#include "MatrixUtilities.h"
#include "PlotUtilities.h"
#include "RNGUtilities.h"
#include "ResultFiles.h"
#include "RunData.h"
#include "SamplerKernels.h"
#include "StatUtilities.h"
#include "SweepParams.h"
#include "VectorUtilities.h"

namespace fenk {

namespace {

const int kProposalLimit = 15000;   // proposals for one individual before the fall-back draw
const int kFallbackLimit = 200000;  // fall-back draws that abandon the run
const double kLogFloor = -707.0;    // logarithm stored for a frequency of 0
const int kProgressInterval = 100;

// Frees the generator on every way out of a run, abandoned or failed.
struct RngHolder {
  gsl_rng *rng = nullptr;
  RngHolder() = default;
  RngHolder(const RngHolder &) = delete;
  RngHolder &operator=(const RngHolder &) = delete;
  ~RngHolder() { FreeRNG(rng); }
};

struct DiscreteTable {
  gsl_ran_discrete_t *t;
  explicit DiscreteTable(gsl_ran_discrete_t *p) : t(p) {}
  DiscreteTable(const DiscreteTable &) = delete;
  DiscreteTable &operator=(const DiscreteTable &) = delete;
  ~DiscreteTable() {
    if (t) gsl_ran_discrete_free(t);
  }
};

class Sampler {
 public:
  Sampler(const RunOptions &opts, bool bFIT, bool bValOnIndiv, const CTrainingConfig &tc, ThreadBudget threads,
          LikelihoodPath path)
      : o(opts), bFIT(bFIT), bValOnIndiv(bValOnIndiv), tc(tc), threads(threads), path(path) {}

  bool Run(std::ofstream &ofsCriteria, CRunCriteria &runCriteria);

 private:
  void CheckSettings();
  void SetUpState();
  bool Sweep(int s);
  bool BurnInMove(int s, int i);
  void BurnInSweepWithoutCovariates();
  bool MainDraw(int i);
  void Accumulate(int s);
  int DrawFromPrior(const double *pred);
  void FillNestedSums();
  void CountAlleles();

  RunOptions o;
  const bool bFIT, bValOnIndiv;
  const CTrainingConfig &tc;
  const ThreadBudget threads;
  const LikelihoodPath path;

  CRunData d;  // settings, data and accumulators that the finishing stage reads
  int BIS = 0;  // structure burn-in sweeps
  double lambda = 0;
  RunInput in;  // the data, as the sweeps read them

  // flat state: frequencies [k][allele], logs [allele][k]
  std::vector<double> p, pSum, logpT;
  std::vector<int> cnt;        // K x in.Jtot allele counts
  std::vector<int> countedZ;   // the memberships cnt counts
  std::vector<double> alpha;   // Dirichlet parameters of one locus
  std::vector<double> lp;      // N x K log-likelihoods of the individuals in the clusters
  std::vector<double> ew;      // one individual's exp(logpr - max)
  std::vector<int> drawing;    // the individuals whose membership is drawn
  struct Move {
    int i, kNew;
    double u;
  };
  std::vector<Move> moves;  // one structure burn-in sweep's proposals that differ
  std::vector<int> nValid;     // K x in.JnewTot
  std::vector<double> lgLambdaPlus;  // lnGamma(n + lambda), n = 0..N*A
  double LHConstPart = 0;

  CSweepParams sp;  // current state; its p lives in the flat p above
  DBL_VCTR_2D initialBeta;
  DBL_VCTR_2D V, V_chol, V_tXtild, Pred, Pred_valid, beta_mean, Mat_tmp;
  int loop_sup_PROPOSAL_MAX = 0;
  int NumOfDigits = 1;
  clock_t s_clock = 0;
  RngHolder gen;
  std::unique_ptr<LikelihoodSums> lhSums;
};

void Sampler::CheckSettings() {
  std::ostringstream m;
  if (o.N < 1) m << "The number of individuals must be at least 1 (N=" << o.N << ")";
  else if (o.A < 1) m << "The ploidy must be at least 1 (A=" << o.A << ")";
  else if (o.L < 1) m << "The number of loci must be at least 1 (L=" << o.L << ")";
  else if (o.K < 1) m << "The number of clusters must be at least 1 (K=" << o.K << ")";
  else if (!(o.lambda > 0) || !std::isfinite(o.lambda))
    m << "The Dirichlet parameter must be positive (D=" << o.lambda << ")";
  else if (o.TotalSweep < 1) m << "The number of sweeps must be at least 1 (S=" << o.TotalSweep << ")";
  else if (o.BurnIn < 0 || o.BurnInStructure < 0)
    m << "Burn-in lengths must not be negative (B=" << o.BurnIn << ", BS=" << o.BurnInStructure << ")";
  else if (o.nbQualVar < 0 || o.nbQuantVar < 0 || o.ER < 0 || o.EC < 0 || o.nd < 0)
    m << "Counts of covariates, extra rows, extra columns and dummy individuals must not be negative";
  else {
    // The kept sweeps are the same with and without covariates: a derived
    // structure burn-in is taken from the burn-in.
    const long kept = static_cast<long>(o.TotalSweep) - o.BurnIn - (o.bBS ? o.BurnInStructure : 0);
    if (kept < 1)
      m << "No sweep is kept: the burn-in sweeps (" << o.BurnIn
        << (o.bBS ? " + " + std::to_string(o.BurnInStructure) : std::string())
        << ") must be fewer than the total sweeps (" << o.TotalSweep << ")";
  }
  if (!m.str().empty()) Fail(m.str() + " - RunSampler. Exiting...");
}

void Sampler::SetUpState() {
  const int N = d.N, L = d.L, K = d.K, KB = K - 1, NV = d.NV, LV = d.LV, B = d.beta_length;
  const int Q = o.nbQualVar;

  // Constant part of the validation likelihood of new loci.
  LHConstPart = 0;
  if (in.bValidation && !d.bSameLoci) {
    double s1 = 0;
    int sJ = 0;
    for (int l = 0; l < LV; ++l) {
      s1 += gsl_sf_lngamma(lambda * d.J[L + l]);
      sJ += d.J[L + l];
    }
    LHConstPart = K * (s1 - gsl_sf_lngamma(lambda) * sJ);
    std::cout << std::endl;
  }

  s_clock = clock();
  const gsl_rng_type *type = nullptr;
  std::string rngMessage;
  if (!SetupRNGType(type, rngMessage)) Fail(rngMessage);
  AllocRNG(gen.rng, type);
  gsl_rng *rng = gen.rng;

  // State and the arrays that the sweeps fill.
  InitVctr1D(sp.z, N, 0);
  InitVctr2D(sp.w, N, KB, 0.0);
  InitVctr2D(sp.beta, KB, B, 0.0);
  p.assign(static_cast<size_t>(K) * in.Jtot, 0.0);
  InitVctr2D(d.nClusterIndiv, N, K, 0.0);
  InitVctr3D(d.nClusterQualVar, Q, d.nQualLevels, K, 0.0);
  InitVctr2D(d.nClusterIndiv_valid, NV, K, 0.0);
  InitVctr3D(d.nClusterQualVar_valid, Q, d.nQualLevels, K, 0.0);
  InitVctr2D(Pred, N, KB, 0.0);
  InitVctr2D(Pred_valid, NV, KB, 0.0);
  InitVctr2D(beta_mean, KB, B, 0.0);
  InitVctr3D(d.BH, KB, B, o.TotalSweep, 0.0);

  // Regression matrices; every cluster's coefficients start from N(0, V).
  if (B != 0) {
    DBL_VCTR_2D XtX;
    Mult_t_left(XtX, d.Xtild, d.Xtild);
    InverseWithChol(V, XtX);
    DBL_VCTR_2D Vcopy = V;
    choldc(V_chol, Vcopy);
    Mult_t(V_tXtild, V, d.Xtild);
    const DBL_VCTR_1D zero(B, 0.0);
    for (int k = 0; k < KB; ++k) MultivariateGauss(zero, V_chol, sp.beta[k], rng);
    if (KB > 0) InitVctr2D(Mat_tmp, B, KB, 0.0);
  }
  initialBeta = sp.beta;

  // Initial memberships.
  for (int i = 0; i < N; ++i) {
    if (o.bbase) {
      if (in.isBase[i] == 1)
        sp.z[i] = K - 1;
      else
        sp.z[i] = K > 1 ? static_cast<int>(gsl_rng_uniform_int(rng, K - 1)) : 0;
    } else {
      sp.z[i] = static_cast<int>(gsl_rng_uniform_int(rng, K));
    }
  }

  // Initial allele frequencies from the prior.
  for (int k = 0; k < K; ++k)
    for (int l = 0; l < L; ++l) {
      std::fill(alpha.begin(), alpha.begin() + d.J[l], lambda);
      gsl_ran_dirichlet(rng, d.J[l], alpha.data(), &p[static_cast<size_t>(k) * in.Jtot + in.offs[l]]);
    }

  cnt.assign(static_cast<size_t>(K) * in.Jtot, 0);
  nValid.assign(static_cast<size_t>(K) * in.JnewTot, 0);
  logpT.assign(static_cast<size_t>(in.Jtot) * K, 0.0);
  pSum.assign(static_cast<size_t>(K) * in.Jtot, 0.0);
  InitVctr2D(d.cpAverage, N, K, 0.0);
  InitVctr1D(d.spAverage.z, N, 0);
  InitVctr2D(d.spAverage.w, N, KB, 0.0);
  InitVctr2D(d.spAverage.beta, KB, B, 0.0);
  lp.assign(static_cast<size_t>(N) * K, 0.0);
  drawing.clear();
  for (int i = 0; i < N; ++i)
    if (!(o.bbase && in.isBase[i] == 1)) drawing.push_back(i);
  ew.assign(K, 0.0);
  if (in.bValidation && !d.bSameLoci) {
    lgLambdaPlus.resize(static_cast<size_t>(N) * d.A + 1);
    for (size_t n = 0; n < lgLambdaPlus.size(); ++n) lgLambdaPlus[n] = gsl_sf_lngamma(n + lambda);
  }

  // Phase lengths.
  int BurnIn = o.BurnIn;
  BIS = o.BurnInStructure;
  if (B != 0) {
    if (!o.bBS) {
      BIS = std::min(static_cast<int>(std::floor(0.05 * BurnIn)), 50);
      BurnIn -= BIS;
    }
    d.KeptSweep = o.TotalSweep - BurnIn - BIS;
  } else {
    std::cout << "No covariates" << std::endl;
    d.KeptSweep = o.TotalSweep - BurnIn - BIS;
    BurnIn = 0;
    BIS = o.TotalSweep;
  }
  d.BurnIn = BurnIn;
  d.BurnInStructure = BIS;

  InitVctr1D(d.LH, o.TotalSweep, 0.0);
  InitVctr1D(d.LH_valid, d.KeptSweep, 0.0);
  InitVctr2D(d.AIC, o.TotalSweep, K, 0.0);
  InitVctr2D(d.RSS, o.TotalSweep, K, 0.0);
  InitVctr2D(d.varBeta, KB, B, 0.0);
  NumOfDigits = static_cast<int>(std::floor(std::log10(static_cast<double>(o.TotalSweep)))) + 1;
}

// Proposal from the probit prior: the reference cluster starts as best with 0.
inline int Sampler::DrawFromPrior(const double *pred) {
  int best = d.K - 1;
  double bestVal = 0.0;
  for (int k = 0; k < d.K - 1; ++k) {
    const double v = pred[k] + gsl_ran_ugaussian(gen.rng);
    if (v > bestVal) {
      bestVal = v;
      best = k;
    }
  }
  return best;
}

bool Sampler::BurnInMove(int s, int i) {
  gsl_rng *rng = gen.rng;
  const int K = d.K, AL = d.A * d.L;
  const int kOld = sp.z[i];
  const int kNew = static_cast<int>(gsl_rng_uniform_int(rng, K));
  if (kNew != kOld) {
    const int *ai = &in.aidx[static_cast<size_t>(i) * AL];
    double dLogRatio;
    LogRatios<1>(&ai, &kNew, &kOld, AL, K, logpT.data(), &dLogRatio, lhSums->Pending());
    const double uni = gsl_rng_uniform(rng);
    if (std::exp(dLogRatio) > uni) sp.z[i] = kNew;
  }
  if (d.beta_length == 0) return true;
  DBL_VCTR_1D &wi = sp.w[i];
  for (int k = 0; k < K - 1; ++k) {
    const double mu = Pred[i][k];
    const double bound = FindBound(wi, k);
    if (k == sp.z[i]) {
      const double v = TruncGauss_Left(mu, 1, bound, rng);
      if (v < bound) {
        std::cout << "sweep " << s << ": spSweep.w[i][k]<lower" << "\n" << "exit " << o.run << std::endl;
        return false;
      }
      if (!std::isfinite(v)) {
        std::cout << "sweep " << s << ": Error in simulating rtrun( " << mu << " ,1, " << bound
                  << " ,Inf ) with cdf inversion method" << "\n" << "Exit " << o.run << std::endl;
        return false;
      }
      wi[k] = v;
    } else {
      const double v = TruncGauss_Right(mu, 1, bound, rng);
      if (v > bound) {
        std::cout << "sweep " << s << ": spSweep.w[i][k]>upper" << "\n" << "exit " << o.run << std::endl;
        return false;
      }
      if (!std::isfinite(v)) {
        std::cout << "sweep " << s << ": Error in simulating rtrun( " << mu << " ,1,-Inf, " << bound
                  << " ) with cdf inversion method" << "\n" << "Exit " << o.run << std::endl;
        return false;
      }
      wi[k] = v;
    }
  }
  return true;
}

// Without covariates a move's draws (the proposal, then a uniform when it
// differs) never depend on a likelihood, and a move changes only its own
// individual: the sweep's draws are taken first, in their order, and the
// ratios computed afterwards, several at a time.
void Sampler::BurnInSweepWithoutCovariates() {
  gsl_rng *rng = gen.rng;
  const int N = d.N, K = d.K, AL = d.A * d.L;
  const bool ref = o.bbase;
  moves.clear();
  for (int i = 0; i < N; ++i) {
    if (ref && in.isBase[i] == 1) continue;
    const int kNew = static_cast<int>(gsl_rng_uniform_int(rng, K));
    if (kNew != sp.z[i]) moves.push_back({i, kNew, gsl_rng_uniform(rng)});
  }
  constexpr int M = 4;
  const size_t n = moves.size();
  const int *ai[M];
  int kNew[M], kOld[M];
  double ratio[M];
  for (size_t first = 0; first < n; first += M) {
    const int m = static_cast<int>(std::min<size_t>(M, n - first));
    for (int j = 0; j < m; ++j) {
      const Move &mv = moves[first + j];
      ai[j] = &in.aidx[static_cast<size_t>(mv.i) * AL];
      kNew[j] = mv.kNew;
      kOld[j] = sp.z[mv.i];
    }
    if (m == M)
      LogRatios<M>(ai, kNew, kOld, AL, K, logpT.data(), ratio, lhSums->Pending());
    else
      for (int j = 0; j < m; ++j)
        LogRatios<1>(&ai[j], &kNew[j], &kOld[j], AL, K, logpT.data(), &ratio[j], lhSums->Pending());
    for (int j = 0; j < m; ++j) {
      const Move &mv = moves[first + j];
      if (std::exp(ratio[j]) > mv.u) sp.z[mv.i] = mv.kNew;
    }
  }
}

bool Sampler::MainDraw(int i) {
  gsl_rng *rng = gen.rng;
  const int K = d.K, KB = K - 1;

  // The acceptance weights from the individual's log-likelihoods in every
  // cluster (summed for the whole sweep beforehand), once for all its
  // proposals.
  const double *lpk = &lp[static_cast<size_t>(i) * K];
  double mx = -std::numeric_limits<double>::infinity();
  for (int k = 0; k < K; ++k)
    if (lpk[k] > mx) mx = lpk[k];
  for (int k = 0; k < K; ++k) ew[k] = std::exp(lpk[k] - mx);

  double *wi = sp.w[i].data();
  const double *pred = KB > 0 ? Pred[i].data() : nullptr;
  int tmp_nb_proposal = 0;
  for (;;) {
    int best = K - 1;
    double bestVal = 0.0;
    for (int k = 0; k < KB; ++k) {
      wi[k] = pred[k] + gsl_ran_ugaussian(rng);
      if (wi[k] > bestVal) {
        bestVal = wi[k];
        best = k;
      }
    }
    const double u = gsl_rng_uniform(rng);
    ++tmp_nb_proposal;
    if (ew[best] > u) {
      sp.z[i] = best;
      return true;
    }
    if (tmp_nb_proposal >= kProposalLimit) break;
  }

  ++loop_sup_PROPOSAL_MAX;
  if (loop_sup_PROPOSAL_MAX >= kFallbackLimit) {
    std::cout << "Too much reject loops (" << kFallbackLimit
              << ") are replaced by the alternative method so we leave " << o.run << "\n"
              << std::endl;
    return false;
  }
  DiscreteTable table(gsl_ran_discrete_preproc(K, ew.data()));
  sp.z[i] = static_cast<int>(gsl_ran_discrete(rng, table.t));
  std::cout << "cluster choosen for individual " << i << " with a sample function : " << sp.z[i] << "\n";
  return true;
}

bool Sampler::Sweep(int s) {
  gsl_rng *rng = gen.rng;
  const int N = d.N, L = d.L, K = d.K, KB = K - 1, AL = d.A * d.L, B = d.beta_length;
  const bool ref = o.bbase;

  // Allele frequencies from the counts of the previous memberships.
  for (int k = 0; k < K; ++k) {
    const int *ck = &cnt[static_cast<size_t>(k) * in.Jtot];
    for (int l = 0; l < L; ++l) {
      const int J = d.J[l], off = in.offs[l];
      for (int a = 0; a < J; ++a) alpha[a] = lambda + ck[off + a];
      gsl_ran_dirichlet(rng, J, alpha.data(), &p[static_cast<size_t>(k) * in.Jtot + off]);
    }
  }
  for (int k = 0; k < K; ++k) {
    const double *pk = &p[static_cast<size_t>(k) * in.Jtot];
    // What gsl_sf_log_e gives (the same libm log; a domain error at or below
    // zero, NaN passed on), without its call and error record per value.
    for (int g = 0; g < in.Jtot; ++g)
      logpT[static_cast<size_t>(g) * K + k] = pk[g] <= 0.0 ? kLogFloor : std::log(pk[g]);
  }

  if (s < BIS && B == 0) {
    BurnInSweepWithoutCovariates();
  } else if (s < BIS) {
    for (int i = 0; i < N; ++i) {
      if (ref && in.isBase[i] == 1) continue;
      if (!BurnInMove(s, i)) return false;
    }
  } else {
    if (B != 0 && KB > 0) Mult_t(Pred, d.Xtild, sp.beta);
    double sumRSS = 0, sumAIC = 0;
    for (int k = 0; k < KB; ++k) {
      double rss = 0;
      for (int i = 0; i < N; ++i) {
        const double e = sp.w[i][k] - Pred[i][k];
        rss += e * e;
      }
      d.RSS[s][k] = rss;
      d.AIC[s][k] = rss + 2.0 * B;
      sumRSS += d.RSS[s][k];
      sumAIC += d.AIC[s][k];
    }
    d.RSS[s][K - 1] = sumRSS;
    d.AIC[s][K - 1] = sumAIC;
    // The log-likelihoods need no draw and change no state: all of them
    // first, several individuals at a time, then the draws in their order.
    SumIndividuals(in.aidx.data(), AL, drawing.data(), drawing.size(), logpT.data(), K, lp.data(),
                   lhSums->Pending());
    for (const int i : drawing)
      if (!MainDraw(i)) return false;
  }

  if (B != 0 && KB > 0) {
    Mult(Mat_tmp, V_tXtild, sp.w);
    Transpose(beta_mean, Mat_tmp);
    for (int k = 0; k < KB; ++k) {
      MultivariateGauss(beta_mean[k], V_chol, sp.beta[k], rng);
      if (!std::isfinite(sp.beta[k][0])) {
        std::cout << "Warning beta[" << k << "][0]=" << sp.beta[k][0] << std::endl;
        if (s > 0) {
          for (int j = 0; j < B; ++j) sp.beta[k][j] = d.BH[k][j][s - 1];
          std::cout << "spSweep.beta replaced by previous beta, for k=" << k << std::endl;
        } else {
          sp.beta[k] = initialBeta[k];
          std::cout << "spSweep.beta replaced by initial beta, for k=" << k << std::endl;
        }
      }
    }
  }

  // The next sweep's allele counts: only the individuals that changed
  // cluster move their alleles (the counts are integers, so this is exact),
  // unless so many changed that counting afresh costs less.
  int changed = 0;
  for (int i = 0; i < N; ++i) changed += countedZ[i] != sp.z[i];
  if (2 * changed > N) {
    CountAlleles();
  } else {
    for (int i = 0; i < N; ++i) {
      const int from = countedZ[i], to = sp.z[i];
      if (from == to) continue;
      const int *ai = &in.aidx[static_cast<size_t>(i) * AL];
      int *cf = &cnt[static_cast<size_t>(from) * in.Jtot];
      int *ct = &cnt[static_cast<size_t>(to) * in.Jtot];
      for (int t = 0; t < AL; ++t) {
        --cf[ai[t]];
        ++ct[ai[t]];
      }
      countedZ[i] = to;
    }
  }
  lhSums->Add(s, sp.z.data(), logpT.data());

  for (int k = 0; k < KB; ++k)
    for (int j = 0; j < B; ++j) d.BH[k][j][s] = sp.beta[k][j];

  const int firstKept = o.TotalSweep - d.KeptSweep;
  if (s == firstKept) std::cout << "End of Burn-in" << std::endl;
  if (s >= firstKept) Accumulate(s);

  if ((s + 1) % kProgressInterval == 0) {
    const char fill = std::cout.fill('0');
    std::cout << std::setw(NumOfDigits) << (s + 1) << " sweeps completed." << std::endl;
    std::cout.fill(fill);
  }
  return true;
}

void Sampler::Accumulate(int s) {
  gsl_rng *rng = gen.rng;
  const int N = d.N, L = d.L, K = d.K, KB = K - 1, B = d.beta_length, A = d.A;
  const int Q = o.nbQualVar, NV = d.NV, LV = d.LV;

  for (size_t t = 0; t < p.size(); ++t) pSum[t] += p[t];
  for (int i = 0; i < N; ++i) d.cpAverage[i][sp.z[i]] += 1;
  if (B != 0)
    for (int k = 0; k < KB; ++k)
      for (int j = 0; j < B; ++j) {
        const double b = sp.beta[k][j];
        d.spAverage.beta[k][j] += b;
        d.varBeta[k][j] += b * b;
      }
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < KB; ++k) d.spAverage.w[i][k] += sp.w[i][k];

  // Predictive draws from the previous sweep's coefficients.
  if (B != 0 && s % 10 == 0) {
    for (int rep = 0; rep < 10; ++rep)
      for (int i = 0; i < N; ++i) {
        const int b = DrawFromPrior(KB > 0 ? Pred[i].data() : nullptr);
        for (int v = 0; v < Q; ++v) d.nClusterQualVar[v][in.XQual[i][v]][b] += 1;
        d.nClusterIndiv[i][b] += 1;
      }
    d.nPredictiveDraws += 10;
  }

  if (!in.bValidation) return;
  double LCurr_valid = 0;
  if (d.bSameLoci) {
    const int AL = A * L;
    if (B != 0 && KB > 0 && NV > 0) Mult_t(Pred_valid, in.Xtild_valid, sp.beta);
    for (int i = 0; i < NV; ++i) {
      int t;
      if (B != 0) {
        t = DrawFromPrior(KB > 0 ? Pred_valid[i].data() : nullptr);
        for (int v = 0; v < Q; ++v) d.nClusterQualVar_valid[v][in.XQual_valid[i][v]][t] += 1;
        d.nClusterIndiv_valid[i][t] += 1;
      } else {
        t = static_cast<int>(gsl_rng_uniform_int(rng, K));
      }
      const int *ai = &in.aidxSame[static_cast<size_t>(i) * AL];
      const double *lt = logpT.data() + t;
      double sum = 0;
      for (int c = 0; c < AL; ++c) sum += lt[static_cast<size_t>(ai[c]) * K];
      LCurr_valid += sum;
    }
  } else {
    std::fill(nValid.begin(), nValid.end(), 0);
    for (int i = 0; i < N; ++i) {
      int *nk = &nValid[static_cast<size_t>(sp.z[i]) * in.JnewTot];
      const int *ai = &in.aidxNew[static_cast<size_t>(i) * A * LV];
      for (int c = 0; c < A; ++c)
        for (int l = 0; l < LV; ++l) ++nk[in.offsNew[l] + ai[c * LV + l]];
    }
    double sum = 0;
    for (int k = 0; k < K; ++k) {
      const int *nk = &nValid[static_cast<size_t>(k) * in.JnewTot];
      for (int l = 0; l < LV; ++l) {
        const int J = d.J[L + l];
        double sa = 0;
        int nSum = 0;
        for (int a = 0; a < J; ++a) {
          const int n = nk[in.offsNew[l] + a];
          sa += lgLambdaPlus[n];
          nSum += n;
        }
        sum += sa - gsl_sf_lngamma(lambda * J + nSum);
      }
    }
    LCurr_valid = LHConstPart + sum;
  }
  d.LH_valid[s - (o.TotalSweep - d.KeptSweep)] = LCurr_valid;
}

// The allele counts of the current memberships, from scratch.
void Sampler::CountAlleles() {
  const int AL = d.A * d.L;
  std::fill(cnt.begin(), cnt.end(), 0);
  for (int i = 0; i < d.N; ++i) {
    int *ci = &cnt[static_cast<size_t>(sp.z[i]) * in.Jtot];
    const int *ai = &in.aidx[static_cast<size_t>(i) * AL];
    for (int t = 0; t < AL; ++t) ++ci[ai[t]];
  }
  countedZ = sp.z;
}

// Nested forms of the flat sums, for the finishing stage.
void Sampler::FillNestedSums() {
  const int K = d.K, L = d.L;
  d.spAverage.p.assign(K, DBL_VCTR_2D());
  for (int k = 0; k < K; ++k) {
    d.spAverage.p[k].resize(L);
    for (int l = 0; l < L; ++l) {
      const double *src = &pSum[static_cast<size_t>(k) * in.Jtot + in.offs[l]];
      d.spAverage.p[k][l].assign(src, src + d.J[l]);
    }
  }
}

bool Sampler::Run(std::ofstream &ofsCriteria, CRunCriteria &runCriteria) {
  CheckSettings();
  d.K = o.K;
  d.FOFN = o.FOFN;
  d.configName = tc.name;
  d.bFIT = bFIT;
  d.TotalSweep = o.TotalSweep;
  d.nbQuantVar = o.nbQuantVar;
  d.trendDegree = o.trendDegree;
  lambda = o.lambda;

  LoadAndSplit(o, bFIT, bValOnIndiv, tc, d, in);
  d.beta_length = (d.Xtild.empty() || d.Xtild[0].empty()) ? 0 : static_cast<int>(d.Xtild[0].size());
  if (d.beta_length == 0) d.Xtild.clear();
  BuildAlleles(d, in);
  alpha.assign(in.maxJ, 0.0);
  CheckMemory(o, d, in);
  SetUpState();

  loop_sup_PROPOSAL_MAX = 0;
  // Counts of the initial memberships for sweep 0; each sweep updates them
  // for the next.
  CountAlleles();
  const int AL = d.A * d.L;
  lhSums.reset(new LikelihoodSums(path, d.N, AL, d.K, in.aidx.data(), logpT.size(), d.LH.data()));
  // With a thread to spare beside the sums' worker, the charts' fonts are
  // opened there while the sweeps run (fontconfig's start-up alone takes tens
  // of milliseconds).
  std::thread fonts;
  if (threads.Less(lhSums->Path() == LikelihoodPath::Worker ? 1 : 0).Extra() >= 1) {
    try {
      fonts = std::thread([] {
        try {
          PreloadChartFonts();
        } catch (const std::exception &) {
          // The first chart opens them instead.
        }
      });
    } catch (const std::system_error &) {
    }
  }
  struct Joined {
    std::thread &t;
    ~Joined() {
      if (t.joinable()) t.join();
    }
  } fontsJoined{fonts};
  for (int s = 0; s < o.TotalSweep; ++s)
    if (!Sweep(s)) return false;
  lhSums->Finish();
  if (fonts.joinable()) fonts.join();
  SetUpChartFonts();
  std::cout << o.run << " completed" << std::endl;

  FillNestedSums();
  FinishRun(d, ofsCriteria, runCriteria, threads);

  FreeRNG(gen.rng);
  const double seconds = static_cast<double>(clock() - s_clock) / 1000000;
  std::cout << std::fixed << std::setprecision(3) << "This run takes " << seconds
            << " seconds to complete on this computer." << std::endl;
  return true;
}

}  // namespace

bool RunSampler(const RunOptions &opts, std::ofstream &ofsCriteria, CRunCriteria &runCriteria,
                bool bFIT, bool bValOnIndiv, const CTrainingConfig &trainingConfig, ThreadBudget threads,
                LikelihoodPath path) {
  gsl_set_error_handler_off();
  Sampler sampler(opts, bFIT, bValOnIndiv, trainingConfig, threads, path);
  return sampler.Run(ofsCriteria, runCriteria);
}

}  // namespace fenk
