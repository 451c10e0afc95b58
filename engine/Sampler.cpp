#include "Sampler.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gsl/gsl_sf_gamma.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BlockMt19937.h"
#include "Concurrency.h"
#include "EngineExit.h"
#include "EngineOutput.h"
#include "IOUtilities.h"
#include "MatrixUtilities.h"
#include "PlotUtilities.h"
#include "RNGUtilities.h"
#include "ResultFiles.h"
#include "RunData.h"
#include "SamplerKernels.h"
#include "StatUtilities.h"
#include "SweepParams.h"
#include "VectorUtilities.h"
#include "WorkPool.h"

namespace fenk {

namespace {

const int kProposalLimit = 15000;   // proposals for one individual before the fall-back draw
const int kFallbackLimit = 200000;  // fall-back draws that abandon the run
const double kLogFloor = -707.0;    // logarithm stored for a frequency of 0
const int kProgressInterval = 100;

std::atomic<SweepLikelihoodObserver> observer{nullptr};  // see ObserveSweepLikelihoodsForTest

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
          double minSplit)
      : o(opts), bFIT(bFIT), bValOnIndiv(bValOnIndiv), tc(tc), threads(threads), minSplit(minSplit) {}

  bool Run(std::ofstream &ofsCriteria, CRunCriteria &runCriteria);
  // After Run returned false: the lines that say why, for the caller to print.
  std::string WhyAbandoned() const { return why.str(); }

 private:
  void CheckSettings();
  void SetUpState();
  bool Sweep(int s);
  bool BurnInMove(int s, int i);
  void BurnInSweepWithoutCovariates();
  bool MainDraw(int i);
  std::ostream &Abandoning();
  void Accumulate(int s);
  int DrawFromPrior(const double *pred);
  void FillNestedSums();
  void CountAlleles();
  void ComputeLogs();
  void StructureRatios();
  double ValidationOnIndividuals();
  double ValidationOnLoci();

  RunOptions o;
  const bool bFIT, bValOnIndiv;
  const CTrainingConfig &tc;
  const ThreadBudget threads;
  const double minSplit;  // the least work split across threads, in terms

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
  std::vector<int> moveRow, moveNew, moveOld;  // the same, as the ratio kernel reads them
  std::vector<double> ratio;   // their log-ratios; with covariates [i][kNew], see StructureRatios
  std::vector<double> movesRatio;  // with covariates, the ratios in the order of the moves laid out
  bool ratiosAhead = false;    // ratio holds this sweep's ratios of every individual
  std::vector<int> everyone;   // 0 .. N-1
  std::vector<int> changedRows;  // the individuals whose cluster changed since the counts
  std::vector<int> validCluster;  // the cluster drawn for each validation individual
  std::vector<double> validSum, validTerm;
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
  std::unique_ptr<WorkPool> pool;
  std::ostringstream why;  // see WhyAbandoned
};

// Where the lines of an abandoned run are written, its numbers formatted as
// the engine's output would format them there.
std::ostream &Sampler::Abandoning() {
  why.copyfmt(EngineOut());
  return why;
}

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
      if (d.J[L + l] == 0) continue;  // every copy missing: the locus tells nothing
      s1 += gsl_sf_lngamma(lambda * d.J[L + l]);
      sJ += d.J[L + l];
    }
    LHConstPart = K * (s1 - gsl_sf_lngamma(lambda) * sJ);
    EngineOut() << std::endl;
  }

  s_clock = clock();
  const gsl_rng_type *type = nullptr;
  std::string rngMessage;
  if (!SetupRNGType(type, rngMessage)) Fail(rngMessage);
  // GSL's default generator with its numbers made in blocks: the same numbers.
  AllocRNG(gen.rng, WithBlockGenerator(type));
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

  // Initial allele frequencies from the prior. A missing copy's number reads
  // a frequency of 1 (a log of 0) that no draw changes: it adds nothing to a
  // sum, as if the copy were skipped.
  for (int k = 0; k < K; ++k)
    for (int l = 0; l < L; ++l) {
      std::fill(alpha.begin(), alpha.begin() + d.J[l], lambda);
      gsl_ran_dirichlet(rng, d.J[l], alpha.data(), &p[static_cast<size_t>(k) * in.Jtot + in.offs[l]]);
      if (d.X.Missing(l)) p[static_cast<size_t>(k) * in.Jtot + in.offs[l] + d.J[l]] = 1.0;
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
    EngineOut() << "No covariates" << std::endl;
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
  const int K = d.K;
  const int kOld = sp.z[i];
  const int kNew = static_cast<int>(gsl_rng_uniform_int(rng, K));
  if (kNew != kOld) {
    double dLogRatio;
    if (ratiosAhead)
      dLogRatio = ratio[static_cast<size_t>(i) * K + kNew];
    else
      LogRatios(d.X, in.offs.data(), &i, &kNew, &kOld, 1, K, logpT.data(), &dLogRatio);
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
        Abandoning() << "sweep " << s << ": spSweep.w[i][k]<lower" << "\n" << "exit " << o.run << "\n";
        return false;
      }
      if (!std::isfinite(v)) {
        Abandoning() << "sweep " << s << ": Error in simulating rtrun( " << mu << " ,1, " << bound
                     << " ,Inf ) with cdf inversion method" << "\n" << "Exit " << o.run << "\n";
        return false;
      }
      wi[k] = v;
    } else {
      const double v = TruncGauss_Right(mu, 1, bound, rng);
      if (v > bound) {
        Abandoning() << "sweep " << s << ": spSweep.w[i][k]>upper" << "\n" << "exit " << o.run << "\n";
        return false;
      }
      if (!std::isfinite(v)) {
        Abandoning() << "sweep " << s << ": Error in simulating rtrun( " << mu << " ,1,-Inf, " << bound
                     << " ) with cdf inversion method" << "\n" << "Exit " << o.run << "\n";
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
  // Ordered by their pair of clusters: each move has its draws and changes
  // only its own individual, so the order changes no result, and the
  // threads' chunks, whole tiles of moves, then mostly hold one pair each.
  std::stable_sort(moves.begin(), moves.end(), [&](const Move &a, const Move &b) {
    return a.kNew * K + sp.z[a.i] < b.kNew * K + sp.z[b.i];
  });
  const size_t n = moves.size();
  moveRow.resize(n);
  moveNew.resize(n);
  moveOld.resize(n);
  for (size_t j = 0; j < n; ++j) {
    moveRow[j] = moves[j].i;
    moveNew[j] = moves[j].kNew;
    moveOld[j] = sp.z[moves[j].i];
  }
  ratio.resize(n);
  const size_t tiles = (n + kMovesATile - 1) / kMovesATile;
  pool->For(tiles, static_cast<double>(n) * AL, [&](size_t tb, size_t te) {
    const size_t b = tb * kMovesATile, e = std::min(n, te * kMovesATile);
    LogRatios(d.X, in.offs.data(), &moveRow[b], &moveNew[b], &moveOld[b], e - b, K, logpT.data(), &ratio[b]);
  });
  for (size_t j = 0; j < n; ++j)
    if (std::exp(ratio[j]) > moves[j].u) sp.z[moves[j].i] = moves[j].kNew;
}

// With covariates a structure move draws between the ratios, so they cannot
// wait for the draws. Where the sweep is large, every ratio an individual's
// move could need (one for each other cluster; the individual's own cluster
// is its cluster at the start of the sweep, as no other move changes it) is
// computed beforehand across the threads; the same sums as one at a time.
void Sampler::StructureRatios() {
  const int K = d.K, AL = d.A * d.L;
  const size_t n = drawing.size(), m = static_cast<size_t>(K - 1);
  ratiosAhead = K > 1 && pool->Splits(static_cast<double>(n) * AL * (K - 1));
  if (!ratiosAhead) return;
  // The moves, K - 1 an individual, laid out here: the threads allocate nothing.
  moveRow.resize(n * m);
  moveNew.resize(n * m);
  moveOld.resize(n * m);
  for (size_t j = 0; j < n; ++j) {
    const int i = drawing[j];
    size_t at = j * m;
    for (int k = 0; k < K; ++k)
      if (k != sp.z[i]) {
        moveRow[at] = i;
        moveNew[at] = k;
        moveOld[at] = sp.z[i];
        ++at;
      }
  }
  std::vector<double> &out = movesRatio;
  out.resize(n * m);
  pool->For(n, static_cast<double>(n) * AL * (K - 1), [&](size_t b, size_t e) {
    LogRatios(d.X, in.offs.data(), &moveRow[b * m], &moveNew[b * m], &moveOld[b * m], (e - b) * m, K, logpT.data(),
              &out[b * m]);
  });
  ratio.resize(static_cast<size_t>(d.N) * K);
  for (size_t t = 0; t < n * m; ++t) ratio[static_cast<size_t>(moveRow[t]) * K + moveNew[t]] = out[t];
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
    Abandoning() << "Too much reject loops (" << kFallbackLimit
                 << ") are replaced by the alternative method so we leave " << o.run << "\n\n";
    return false;
  }
  DiscreteTable table(gsl_ran_discrete_preproc(K, ew.data()));
  if (table.t == nullptr) throw std::bad_alloc();  // GSL's failure to allocate, its handler off
  sp.z[i] = static_cast<int>(gsl_ran_discrete(rng, table.t));
  EngineOut() << "cluster choosen for individual " << i << " with a sample function : " << sp.z[i] << "\n";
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
  ComputeLogs();

  if (s < BIS && B == 0) {
    BurnInSweepWithoutCovariates();
  } else if (s < BIS) {
    StructureRatios();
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
    pool->For(drawing.size(), static_cast<double>(drawing.size()) * AL * K / 2, [&](size_t b, size_t e) {
      SumIndividuals(d.X, in.offs.data(), &drawing[b], e - b, logpT.data(), K, lp.data());
    });
    for (const int i : drawing)
      if (!MainDraw(i)) return false;
  }

  if (B != 0 && KB > 0) {
    Mult(Mat_tmp, V_tXtild, sp.w);
    Transpose(beta_mean, Mat_tmp);
    for (int k = 0; k < KB; ++k) {
      MultivariateGauss(beta_mean[k], V_chol, sp.beta[k], rng);
      if (!std::isfinite(sp.beta[k][0])) {
        EngineOut() << "Warning beta[" << k << "][0]=" << sp.beta[k][0] << std::endl;
        if (s > 0) {
          for (int j = 0; j < B; ++j) sp.beta[k][j] = d.BH[k][j][s - 1];
          EngineOut() << "spSweep.beta replaced by previous beta, for k=" << k << std::endl;
        } else {
          sp.beta[k] = initialBeta[k];
          EngineOut() << "spSweep.beta replaced by initial beta, for k=" << k << std::endl;
        }
      }
    }
  }

  // The next sweep's allele counts: only the individuals that changed
  // cluster move their alleles (the counts are integers, so this is exact),
  // unless so many changed that counting afresh costs less.
  changedRows.clear();
  for (int i = 0; i < N; ++i)
    if (countedZ[i] != sp.z[i]) changedRows.push_back(i);
  const size_t changed = changedRows.size();
  if (2 * changed > static_cast<size_t>(N)) {
    CountAlleles();
  } else if (changed > 0) {
    pool->For(static_cast<size_t>(L), static_cast<double>(changed) * AL * 2, [&](size_t b, size_t e) {
      fenk::CountAlleles(d.X, in.offs.data(), static_cast<int>(b), static_cast<int>(e), changedRows.data(), changed,
                         sp.z.data(), countedZ.data(), in.Jtot, cnt.data());
    });
    for (const int i : changedRows) countedZ[i] = sp.z[i];
  }
  // The sweep's log-likelihood from the counts of its memberships: the sum
  // over the copies grouped by cluster and allele.
  d.LH[s] = CountedLogLikelihood(cnt.data(), logpT.data(), K, static_cast<size_t>(in.Jtot));
  if (const SweepLikelihoodObserver f = observer.load(std::memory_order_relaxed))
    f({s, &d.X, in.offs.data(), sp.z.data(), cnt.data(), logpT.data(), K, static_cast<size_t>(in.Jtot), d.LH[s]});

  for (int k = 0; k < KB; ++k)
    for (int j = 0; j < B; ++j) d.BH[k][j][s] = sp.beta[k][j];

  const int firstKept = o.TotalSweep - d.KeptSweep;
  if (s == firstKept) EngineOut() << "End of Burn-in" << std::endl;
  if (s >= firstKept) Accumulate(s);

  if ((s + 1) % kProgressInterval == 0) {
    std::ostream &out = EngineOut();
    const char fill = out.fill('0');
    out << std::setw(NumOfDigits) << (s + 1) << " sweeps completed." << std::endl;
    out.fill(fill);
  }
  return true;
}

void Sampler::Accumulate(int s) {
  const int N = d.N, K = d.K, KB = K - 1, B = d.beta_length;
  const int Q = o.nbQualVar;

  pool->For(p.size(), static_cast<double>(p.size()), [&](size_t b, size_t e) {
    for (size_t t = b; t < e; ++t) pSum[t] += p[t];
  });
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
  const double LCurr_valid = d.bSameLoci ? ValidationOnIndividuals() : ValidationOnLoci();
  d.LH_valid[s - (o.TotalSweep - d.KeptSweep)] = LCurr_valid;
}

// The validation individuals' log-likelihood in clusters drawn for them: the
// draws first, in their order, then each individual's sum, added in order.
double Sampler::ValidationOnIndividuals() {
  gsl_rng *rng = gen.rng;
  const int K = d.K, KB = K - 1, B = d.beta_length, Q = o.nbQualVar, NV = d.NV, AL = d.A * d.L;
  if (B != 0 && KB > 0 && NV > 0) Mult_t(Pred_valid, in.Xtild_valid, sp.beta);
  validCluster.resize(static_cast<size_t>(NV));
  for (int i = 0; i < NV; ++i) {
    int t;
    if (B != 0) {
      t = DrawFromPrior(KB > 0 ? Pred_valid[i].data() : nullptr);
      for (int v = 0; v < Q; ++v) d.nClusterQualVar_valid[v][in.XQual_valid[i][v]][t] += 1;
      d.nClusterIndiv_valid[i][t] += 1;
    } else {
      t = static_cast<int>(gsl_rng_uniform_int(rng, K));
    }
    validCluster[i] = t;
  }
  validSum.resize(static_cast<size_t>(NV));
  pool->For(static_cast<size_t>(NV), static_cast<double>(NV) * AL, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i)
      validSum[i] = RowLogLikelihood(in.codesSame, in.offs.data(), static_cast<int>(i), validCluster[i], K,
                                     logpT.data());
  });
  double LCurr_valid = 0;
  for (int i = 0; i < NV; ++i) LCurr_valid += validSum[i];
  return LCurr_valid;
}

// The validation loci's marginal likelihood given the memberships: their
// allele counts in each cluster, each locus's term, then the terms added in
// order (cluster, then locus).
double Sampler::ValidationOnLoci() {
  const int N = d.N, K = d.K, L = d.L, LV = d.LV;
  std::fill(nValid.begin(), nValid.end(), 0);
  pool->For(static_cast<size_t>(LV), static_cast<double>(N) * d.A * LV, [&](size_t b, size_t e) {
    fenk::CountAlleles(in.codesNew, in.offsNew.data(), static_cast<int>(b), static_cast<int>(e), everyone.data(),
                       everyone.size(), sp.z.data(), nullptr, in.JnewTot, nValid.data());
  });
  validTerm.resize(static_cast<size_t>(K) * LV);
  // A term costs a log-gamma and a few additions: some fifty terms' worth.
  pool->For(validTerm.size(), 50.0 * validTerm.size(), [&](size_t b, size_t e) {
    for (size_t q = b; q < e; ++q) {
      const int k = static_cast<int>(q / LV), l = static_cast<int>(q % LV);
      const int *nk = &nValid[static_cast<size_t>(k) * in.JnewTot];
      const int J = d.J[L + l];
      double sa = 0;
      int nSum = 0;
      for (int a = 0; a < J; ++a) {
        const int n = nk[in.offsNew[l] + a];
        sa += lgLambdaPlus[n];
        nSum += n;
      }
      validTerm[q] = J == 0 ? 0.0 : sa - gsl_sf_lngamma(lambda * J + nSum);
    }
  });
  double sum = 0;
  for (const double t : validTerm) sum += t;
  return LHConstPart + sum;
}

// The allele counts of the current memberships, from scratch.
void Sampler::CountAlleles() {
  const int K = d.K, L = d.L;
  pool->For(static_cast<size_t>(L), static_cast<double>(d.N) * d.A * L, [&](size_t b, size_t e) {
    // The counts of these loci only: their alleles are numbered offs[b] ..
    const size_t g0 = static_cast<size_t>(in.offs[b]);
    const size_t g1 = e < static_cast<size_t>(L) ? static_cast<size_t>(in.offs[e]) : static_cast<size_t>(in.Jtot);
    for (int k = 0; k < K; ++k) {
      int *ck = &cnt[static_cast<size_t>(k) * in.Jtot];
      std::fill(ck + g0, ck + g1, 0);
    }
    fenk::CountAlleles(d.X, in.offs.data(), static_cast<int>(b), static_cast<int>(e), everyone.data(),
                       everyone.size(), sp.z.data(), nullptr, in.Jtot, cnt.data());
  });
  countedZ = sp.z;
}

// The log-frequencies, [allele][cluster].
void Sampler::ComputeLogs() {
  const int K = d.K;
  // A log costs some twenty terms.
  pool->For(static_cast<size_t>(in.Jtot), 20.0 * in.Jtot * K, [&](size_t b, size_t e) {
    for (int k = 0; k < K; ++k) {
      const double *pk = &p[static_cast<size_t>(k) * in.Jtot];
      // What gsl_sf_log_e gives (the same libm log; a domain error at or below
      // zero, NaN passed on), without its call and error record per value.
      for (size_t g = b; g < e; ++g) logpT[g * K + k] = pk[g] <= 0.0 ? kLogFloor : std::log(pk[g]);
    }
  });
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
  SetAlleleOffsets(d, in);
  alpha.assign(in.maxJ, 0.0);
  // Under an address-space limit the sweeps start no thread, as the charts do:
  // each thread's stack and memory arena would count against it.
  pool.reset(new WorkPool(AddressSpaceLimited() ? ThreadBudget() : threads, minSplit));
  CheckMemory(o, d, in);
  SetUpState();

  loop_sup_PROPOSAL_MAX = 0;
  everyone.resize(static_cast<size_t>(d.N));
  for (int i = 0; i < d.N; ++i) everyone[i] = i;
  // Counts of the initial memberships for sweep 0; each sweep updates them
  // for the next.
  CountAlleles();
  // With a thread to spare, the charts' fonts are opened there while the
  // sweeps run (fontconfig's start-up alone takes tens of milliseconds).
  if (pool->Threads() >= 1)
    pool->Post([] {
      try {
        PreloadChartFonts();
      } catch (const std::exception &) {
        // The first chart opens them instead.
      }
      return true;
    });
  for (int s = 0; s < o.TotalSweep; ++s)
    if (!Sweep(s)) return false;
  pool->Drain();
  // The charts take the threads from here on.
  pool.reset();
  SetUpChartFonts();
  EngineOut() << o.run << " completed" << std::endl;

  FillNestedSums();
  FinishRun(d, ofsCriteria, runCriteria, threads);

  FreeRNG(gen.rng);
  const double seconds = static_cast<double>(clock() - s_clock) / 1000000;
  EngineOut() << std::fixed << std::setprecision(3) << "This run takes " << seconds
              << " seconds to complete on this computer." << std::endl;
  return true;
}

}  // namespace

void ObserveSweepLikelihoodsForTest(SweepLikelihoodObserver f) { observer.store(f); }

bool RunSampler(const RunOptions &opts, std::ofstream &ofsCriteria, CRunCriteria &runCriteria,
                bool bFIT, bool bValOnIndiv, const CTrainingConfig &trainingConfig, ThreadBudget threads,
                std::string &whyAbandoned, double minSplit) {
  gsl_set_error_handler_off();
  whyAbandoned.clear();
  Sampler sampler(opts, bFIT, bValOnIndiv, trainingConfig, threads, minSplit);
  if (sampler.Run(ofsCriteria, runCriteria)) return true;
  whyAbandoned = sampler.WhyAbandoned();
  return false;
}

}  // namespace fenk
