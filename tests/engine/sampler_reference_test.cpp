// The optimised sampler against a plain transcription of the sampling
// algorithm (nested arrays, every individual's log-likelihoods in every sweep,
// allele counts rebuilt at the start of each sweep, alleles found by a linear
// search): with the same seed both must make the same draws in the same order
// and the same floating sums, so that the criteria agree exactly and the result
// files byte for byte. With missing copies (fenk -M) the transcription
// skips them wherever it counts or sums alleles. A sweep's log-likelihood,
// summed from the clusters' allele counts, is also checked against the sum
// over every copy in higher precision.
#include "sampler_test_support.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_randist.h>
#include <gsl/gsl_sf_gamma.h>
#include <gsl/gsl_sf_log.h>

#include <cfloat>
#include <set>
#include <tuple>

#include "IOUtilities.h"
#include "MatrixUtilities.h"
#include "RunData.h"
#include "StatUtilities.h"
#include "SweepParams.h"
#include "load_decoded_support.h"

using namespace fenk;

using namespace sampler_test;

namespace {

// Both likelihood series are filled sweep by sweep: LH and LHwide have one entry for each of the T
// sweeps, LH_valid one for each kept sweep. When the run is abandoned, Reference returns early
// with completed still false and the estimates and criteria unset, so a caller must look at
// completed before reading them.
struct RefOut {
  bool completed = false;
  CRunCriteria rc;
  DBL_VCTR_1D LH, LH_valid;
  DBL_VCTR_1D LHwide;  // each sweep's log-likelihood summed over the copies in long double
  DBL_VCTR_2D AP, PPM, AIC, betaBar;
  DBL_VCTR_3D BH;
  std::vector<std::string> lines;  // the loop's lines
};

// The reference run. Data are read and split as the sampler does (training in
// the configuration's order, validation individuals or loci in ascending order).
RefOut Reference(const RunOptions &o, bool bFIT, bool bValOnIndiv, const CTrainingConfig &tc,
                 unsigned long seed) {
  RefOut out;
  // Only the first K - 1 clusters have latent values and coefficients. The last cluster is the
  // baseline, taken when no latent value is above zero, which is why loops over w and beta stop at
  // KB.
  const int A = o.A, K = o.K, KB = K - 1, Q = o.nbQualVar, T = o.TotalSweep;
  const double lambda = o.lambda;
  auto say = [&](const std::string &line) { out.lines.push_back(line); };

  DecodedData all;
  EXPECT_TRUE(LoadDecoded(RunDataLayout(o), TrendTerms{o.trendDegree, o.nb_var_regr}, o.FIFN, all));
  const INT_VCTR_3D &XAll = all.X;
  const INT_VCTR_1D &isBaseAll = all.isBase, &nQualLevels = all.nQualLevels;
  const INT_VCTR_2D &XQualAll = all.XQual;
  const DBL_VCTR_2D &XtildAll = all.Xtild;

  int N = o.N, L = o.L, NV = 0, LV = 0;
  INT_VCTR_3D X, XsameLoci, XnewLoci;
  INT_VCTR_1D isBase;
  INT_VCTR_2D XQual, XQual_valid;
  DBL_VCTR_2D Xtild, Xtild_valid;
  bool bValidation = false, bSameLoci = true;
  std::vector<int> train, valid;
  if (bFIT) {
    const int total = bValOnIndiv ? o.N : o.L;
    // The indices in tc.index count from 1 and everything else here counts from 0. Marking the
    // training entries in seen yields the remaining ones in ascending order, whatever order the
    // configuration lists them in.
    std::vector<char> seen(total, 0);
    for (int v : tc.index) {
      train.push_back(v - 1);
      seen[v - 1] = 1;
    }
    for (int j = 0; j < total; ++j)
      if (!seen[j]) valid.push_back(j);
  }
  if (!bFIT) {
    X = XAll;
    isBase = isBaseAll;
    XQual = XQualAll;
    Xtild = XtildAll;
  } else if (bValOnIndiv) {
    bValidation = true;
    N = static_cast<int>(train.size());
    NV = o.N - N;
    // The training order fixes which individual consumes which random draw, so the rows of X,
    // isBase, XQual and Xtild have to be appended in this one loop and stay aligned.
    for (int r : train) {
      X.push_back(XAll[r]);
      isBase.push_back(isBaseAll[r]);
      XQual.push_back(XQualAll[r]);
      if (!XtildAll.empty()) Xtild.push_back(XtildAll[r]);
    }
    for (int r : valid) {
      XsameLoci.push_back(XAll[r]);
      XQual_valid.push_back(XQualAll[r]);
      if (!XtildAll.empty()) Xtild_valid.push_back(XtildAll[r]);
    }
  } else {
    bValidation = true;
    bSameLoci = false;
    L = static_cast<int>(train.size());
    LV = o.L - L;
    // The individuals are the same on both sides of a split by loci, so the covariates are taken
    // over whole and only the locus index of X is divided.
    NV = N;
    InitVctr3D(X, N, A, L, 0);
    InitVctr3D(XnewLoci, N, A, LV, 0);
    for (int i = 0; i < N; ++i)
      for (int c = 0; c < A; ++c) {
        for (int l = 0; l < L; ++l) X[i][c][l] = XAll[i][c][train[l]];
        for (int l = 0; l < LV; ++l) XnewLoci[i][c][l] = XAll[i][c][valid[l]];
      }
    isBase = isBaseAll;
    XQual = XQualAll;
    Xtild = XtildAll;
  }
  // B is the number of covariate columns, and B == 0 is the test used below for a run without
  // covariates. Xtild must therefore stay empty in such a run.
  const int B = Xtild.empty() ? 0 : static_cast<int>(Xtild[0].size());
  // Unlike NV, which equals N when loci are held out, this count is zero unless individuals are
  // held out.
  const int NVs = static_cast<int>(XsameLoci.size());

  // Whether a copy takes part in the model: a missing one (-M) does not.
  auto has = [&](int value) { return !o.bMissing || value != o.missingValue; };

  // Alleles of every locus, ascending.
  INT_VCTR_2D alleleV(L + LV);
  // Entries 0 to L - 1 belong to the modelled loci and L onwards to the held-out ones. Alleles
  // seen only in validation individuals are included too, so that they have a frequency when those
  // individuals are scored. A locus missing in every copy gets J = 0.
  INT_VCTR_1D J(L + LV);
  for (int l = 0; l < L + LV; ++l) {
    std::set<int> s;
    auto insert = [&](int v) {
      if (has(v)) s.insert(v);
    };
    if (l < L) {
      for (int i = 0; i < N; ++i)
        for (int c = 0; c < A; ++c) insert(X[i][c][l]);
      for (int j = 0; j < NVs; ++j)
        for (int c = 0; c < A; ++c) insert(XsameLoci[j][c][l]);
    } else {
      for (int i = 0; i < N; ++i)
        for (int c = 0; c < A; ++c) insert(XnewLoci[i][c][l - L]);
    }
    alleleV[l].assign(s.begin(), s.end());
    J[l] = static_cast<int>(s.size());
  }
  auto a = [&](int l, int value) {
    for (int j = 0; j < J[l]; ++j)
      if (alleleV[l][j] == value) return j;
    // Every value looked up was put into alleleV from the same data, so reaching this point means
    // the table and the data disagree. The test is marked as failed and index 0 lets the run go
    // on.
    ADD_FAILURE() << "no allele";
    return 0;
  };

  double LHConstPart = 0;
  if (bValidation && !bSameLoci) {
    // This is the part of the Dirichlet-multinomial log-likelihood of the held-out loci that does
    // not depend on memberships: per cluster and locus, lngamma(lambda J) - J lngamma(lambda).
    // With lambda = 1, K = 2 and one locus of 3 alleles it is 2 ln 2, about 1.386. Loci with J = 0
    // are left out because lngamma has a pole at 0.
    double s1 = 0, sJ = 0;
    for (int l = 0; l < LV; ++l) {
      if (J[L + l] == 0) continue;
      s1 += gsl_sf_lngamma(lambda * J[L + l]);
      sJ += J[L + l];
    }
    LHConstPart = K * (s1 - gsl_sf_lngamma(lambda) * sJ);
  }

  // GSL takes its default seed from this environment variable, so it must be set before the
  // generator type is set up and the generator allocated. It is removed afterwards so that the
  // seed does not linger in the process. From here on, each draw and its position in the sequence
  // matter.
  setenv("GSL_RNG_SEED", std::to_string(seed).c_str(), 1);
  ResetRNGRunCounter();
  const gsl_rng_type *type = nullptr;
  std::string msg;
  EXPECT_TRUE(SetupRNGType(type, msg));
  gsl_rng *rng = nullptr;
  AllocRNG(rng, type);
  unsetenv("GSL_RNG_SEED");

  DBL_VCTR_2D DirParams;
  InitVctr2D(DirParams, L, J, lambda);
  CSweepParams sp, avg;
  InitVctr1D(sp.z, N, 0);
  InitVctr3D(sp.p, K, L, J, 0.0);
  InitVctr2D(sp.w, N, KB, 0.0);
  InitVctr2D(sp.beta, KB, B, 0.0);
  DBL_VCTR_2D logpr, Pred, Pred_valid, beta_mean, nClusterIndiv, nClusterIndiv_valid;
  DBL_VCTR_1D maxlogPr;
  DBL_VCTR_3D nClusterQualVar, nClusterQualVar_valid;
  InitVctr2D(logpr, N, K, 0.0);
  InitVctr1D(maxlogPr, N, -std::numeric_limits<double>::infinity());
  InitVctr3D(nClusterQualVar, Q, nQualLevels, K, 0.0);
  InitVctr3D(nClusterQualVar_valid, Q, nQualLevels, K, 0.0);
  InitVctr2D(nClusterIndiv, N, K, 0.0);
  InitVctr2D(nClusterIndiv_valid, NV, K, 0.0);
  InitVctr2D(Pred, N, KB, 0.0);
  InitVctr2D(Pred_valid, NVs, KB, 0.0);
  InitVctr2D(beta_mean, KB, B, 0.0);
  InitVctr3D(out.BH, KB, B, T, 0.0);

  DBL_VCTR_2D V, V_chol, V_tXtild;
  // With unit error variance and a flat prior, a cluster's coefficients given its latent values w
  // are normal with mean V X'w and covariance V, V being the inverse of X'X. None of this changes
  // between sweeps, so V, its Cholesky factor and V X' are computed once. The starting
  // coefficients are drawn around zero with the same covariance.
  if (B != 0) {
    DBL_VCTR_2D XtX, Vc;
    Mult_t_left(XtX, Xtild, Xtild);
    InverseWithChol(V, XtX);
    Vc = V;
    choldc(V_chol, Vc);
    Mult_t(V_tXtild, V, Xtild);
    DBL_VCTR_1D zero(B, 0.0);
    for (int k = 0; k < KB; ++k) MultivariateGauss(zero, V_chol, sp.beta[k], rng);
  }
  // Sweep 0 has no earlier coefficients in out.BH to fall back on if its draw is not finite, so
  // the starting values are kept for that case.
  const DBL_VCTR_2D initialBeta = sp.beta;
  for (int i = 0; i < N; ++i) {
    // Reference individuals sit in the last cluster from the start and the others are spread over
    // the first K - 1, so K must be at least 2 here. With K = 2 the outcome is certain to be 0,
    // yet the call still advances the generator.
    if (o.bbase)
      sp.z[i] = isBase[i] == 1 ? K - 1 : static_cast<int>(gsl_rng_uniform_int(rng, K - 1));
    else
      sp.z[i] = static_cast<int>(gsl_rng_uniform_int(rng, K));
  }
  // These frequencies are drawn again in sweep 0 before anything reads them. The draws still have
  // to be made, because they move the generator to the position where the sweeps begin.
  for (int k = 0; k < K; ++k)
    for (int l = 0; l < L; ++l) gsl_ran_dirichlet(rng, J[l], DirParams[l].data(), sp.p[k][l].data());

  INT_VCTR_3D n, nValid;
  INT_VCTR_2D nValidSum;
  DBL_VCTR_3D logp;
  DBL_VCTR_2D cpAverage;
  InitVctr3D(n, K, L, J, 0);
  INT_VCTR_1D Jnew(J.begin() + L, J.end());
  InitVctr3D(nValid, K, LV, Jnew, 0);
  InitVctr2D(nValidSum, K, LV, 0);
  InitVctr3D(logp, K, L, J, 0.0);
  InitVctr2D(cpAverage, N, K, 0.0);
  InitVctr3D(avg.p, K, L, J, 0.0);
  InitVctr2D(avg.w, N, KB, 0.0);
  InitVctr2D(avg.beta, KB, B, 0.0);

  int BurnIn = o.BurnIn, BIS = o.BurnInStructure, Kept;
  // Without -BS the structure burn-in is cut out of the ordinary one: T = 240 and BurnIn = 100
  // give BIS = 5, BurnIn = 95 and 140 kept sweeps. With -BS it comes on top: T = 150, BurnIn = 30
  // and BIS = 40 keep 80.
  if (B != 0) {
    if (!o.bBS) {
      BIS = std::min(static_cast<int>(std::floor(0.05 * BurnIn)), 50);
      BurnIn -= BIS;
    }
    Kept = T - BurnIn - BIS;
  } else {
    say("No covariates");
    // Kept has to be computed before the next two assignments, which would make it zero. Setting
    // BIS to T sends every sweep through the Metropolis branch, the only one that works without
    // latent values.
    Kept = T - BurnIn - BIS;
    BurnIn = 0;
    BIS = T;
  }
  InitVctr1D(out.LH, T, 0.0);
  InitVctr1D(out.LHwide, T, 0.0);
  InitVctr1D(out.LH_valid, Kept, 0.0);
  DBL_VCTR_2D RSS;
  InitVctr2D(out.AIC, T, K, 0.0);
  InitVctr2D(RSS, T, K, 0.0);
  // Width to which sweep numbers are padded with zeros: T = 1000 gives 4, so the first progress
  // line says 0100, while T = 230 gives 3 and prints 100.
  const int digits = static_cast<int>(std::log10(static_cast<double>(T))) + 1;
  int predictiveSweeps = 0;
  // Counts, over the whole run and not per sweep, how often an individual used up its proposals
  // without an acceptance.
  int loop_sup = 0;

  // Draws a cluster from the multinomial probit prior alone, ignoring the alleles. The largest
  // latent value wins if it is positive, otherwise the last cluster does: with K = 4, values -0.3,
  // 1.2 and 0.4 give cluster 1, and three negative values give cluster 3. It uses K - 1 normal
  // draws each time.
  auto drawPrior = [&](const DBL_VCTR_1D &pred) {
    int best = K - 1;
    double bestVal = 0;
    for (int k = 0; k < KB; ++k) {
      const double v = pred[k] + gsl_ran_ugaussian(rng);
      if (v > bestVal) {
        bestVal = v;
        best = k;
      }
    }
    return best;
  };

  for (int s = 0; s < T; ++s) {
    for (int k = 0; k < K; ++k)
      for (int l = 0; l < L; ++l) std::fill(n[k][l].begin(), n[k][l].end(), 0);
    for (int i = 0; i < N; ++i)
      for (int c = 0; c < A; ++c)
        for (int l = 0; l < L; ++l)
          if (has(X[i][c][l])) ++n[sp.z[i]][l][a(l, X[i][c][l])];
    for (int k = 0; k < K; ++k)
      for (int l = 0; l < L; ++l) {
        // The Dirichlet prior is conjugate to the allele counts, so the counts are simply added to
        // lambda: lambda = 1 with counts 3, 0 and 2 gives parameters 4, 1 and 3.
        for (int j = 0; j < J[l]; ++j) DirParams[l][j] = lambda + n[k][l][j];
        gsl_ran_dirichlet(rng, J[l], DirParams[l].data(), sp.p[k][l].data());
      }
    for (int k = 0; k < K; ++k)
      for (int l = 0; l < L; ++l)
        for (int j = 0; j < J[l]; ++j) {
          gsl_sf_result r;
          // A frequency can underflow to 0, for which GSL reports a domain error. The fixed
          // replacement keeps the sums below finite.
          logp[k][l][j] = gsl_sf_log_e(sp.p[k][l][j], &r) == GSL_SUCCESS ? r.val : -707.0;
        }
    for (int i = 0; i < N; ++i) {
      // The largest of an individual's log-likelihoods is kept as the scale for its acceptance
      // probabilities and sampling weights, which then lie between 0 and 1 instead of
      // underflowing.
      maxlogPr[i] = -std::numeric_limits<double>::infinity();
      for (int k = 0; k < K; ++k) {
        logpr[i][k] = 0;
        for (int c = 0; c < A; ++c)
          for (int l = 0; l < L; ++l)
            if (has(X[i][c][l])) logpr[i][k] += logp[k][l][a(l, X[i][c][l])];
        if (logpr[i][k] > maxlogPr[i]) maxlogPr[i] = logpr[i][k];
      }
    }

    // During the structure burn-in, memberships move by Metropolis steps with a uniform proposal
    // and the covariates play no part: Pred keeps its initial zeros until the other branch first
    // computes it.
    if (s < BIS) {
      for (int i = 0; i < N; ++i) {
        // Reference individuals keep their cluster and consume no draws in either branch, and
        // their row of w stays at zero.
        if (o.bbase && isBase[i] == 1) continue;
        const int kOld = sp.z[i];
        const int kNew = static_cast<int>(gsl_rng_uniform_int(rng, K));
        if (kNew != kOld) {
          // The difference is built up term by term, not taken as logpr[i][kNew] - logpr[i][kOld],
          // because the two can differ in the last bits. The uniform number is drawn even when
          // acceptance is certain, but not when the proposal is the current cluster.
          double d = 0;
          for (int c = 0; c < A; ++c)
            for (int l = 0; l < L; ++l) {
              if (!has(X[i][c][l])) continue;
              const int j = a(l, X[i][c][l]);
              d += logp[kNew][l][j] - logp[kOld][l][j];
            }
          const double uni = gsl_rng_uniform(rng);
          if (std::exp(d) > uni) sp.z[i] = kNew;
        }
        if (B == 0) continue;
        for (int k = 0; k < KB; ++k) {
          // The row of w is updated in place, so each bound already reflects the columns redrawn
          // before it. The value for the individual's own cluster has to lie at or above its bound
          // and the others at or below theirs, which keeps w consistent with z. A draw that breaks
          // this ends the run.
          const double bound = FindBound(sp.w[i], k);
          const double v = k == sp.z[i] ? TruncGauss_Left(Pred[i][k], 1, bound, rng)
                                        : TruncGauss_Right(Pred[i][k], 1, bound, rng);
          if (!std::isfinite(v) || (k == sp.z[i] ? v < bound : v > bound)) {
            say("abandoned");
            FreeRNG(rng);
            return out;
          }
          sp.w[i][k] = v;
        }
      }
    } else {
      // Pred comes from the coefficients left by the previous sweep and is not refreshed after
      // beta is redrawn below. The residual sums have to be taken before the loop over individuals
      // overwrites w.
      if (B != 0 && KB > 0) Mult_t(Pred, Xtild, sp.beta);
      for (int k = 0; k < KB; ++k) {
        double rss = 0;
        for (int i = 0; i < N; ++i) rss += (sp.w[i][k] - Pred[i][k]) * (sp.w[i][k] - Pred[i][k]);
        RSS[s][k] = rss;
        // Each column is penalised by 2 for each of its B coefficients, and the last column holds
        // the total. With B = 2 and residual sums 40 and 50 the row is 44, 54, 98. Rows of the
        // structure burn-in stay zero.
        out.AIC[s][k] = rss + 2 * B;
        RSS[s][K - 1] += RSS[s][k];
        out.AIC[s][K - 1] += out.AIC[s][k];
      }
      for (int i = 0; i < N; ++i) {
        if (o.bbase && isBase[i] == 1) continue;
        // Rejection sampling of w and z together: latent values come from the prior, they
        // determine the cluster, and the proposal is accepted with that cluster's likelihood
        // relative to the best one. The best cluster is thus accepted whenever it is proposed.
        // Each proposal overwrites w[i], so the accepted values are the ones that remain.
        int tmp_nb_proposal = 0;
        bool accepted = false;
        while (!accepted && tmp_nb_proposal < 15000) {
          int best = K - 1;
          double bestVal = 0;
          for (int k = 0; k < KB; ++k) {
            sp.w[i][k] = Pred[i][k] + gsl_ran_ugaussian(rng);
            if (sp.w[i][k] > bestVal) {
              bestVal = sp.w[i][k];
              best = k;
            }
          }
          const double u = gsl_rng_uniform(rng);
          ++tmp_nb_proposal;
          if (std::exp(logpr[i][best] - maxlogPr[i]) > u) {
            sp.z[i] = best;
            accepted = true;
          }
        }
        if (accepted) continue;
        if (++loop_sup == 200000) {
          say("abandoned");
          FreeRNG(rng);
          return out;
        }
        // With the proposals used up, the cluster is drawn from the likelihoods alone, while w[i]
        // keeps the last rejected proposal. Scaling by the maximum gives the best cluster weight
        // 1, so the weights cannot all underflow to zero.
        DBL_VCTR_1D w(K);
        for (int k = 0; k < K; ++k) w[k] = std::exp(logpr[i][k] - maxlogPr[i]);
        gsl_ran_discrete_t *t = gsl_ran_discrete_preproc(K, w.data());
        sp.z[i] = static_cast<int>(gsl_ran_discrete(rng, t));
        gsl_ran_discrete_free(t);
        say("cluster choosen for individual " + std::to_string(i) + " with a sample function : " +
            std::to_string(sp.z[i]));
      }
    }

    if (B != 0 && KB > 0) {
      DBL_VCTR_2D Mat_tmp;
      // The product has one row per covariate and one column per cluster, whereas beta has one row
      // per cluster, hence the transposition.
      Mult(Mat_tmp, V_tXtild, sp.w);
      Transpose(beta_mean, Mat_tmp);
      for (int k = 0; k < KB; ++k) {
        MultivariateGauss(beta_mean[k], V_chol, sp.beta[k], rng);
        if (!std::isfinite(sp.beta[k][0])) {
          // A draw that is not finite is replaced by the previous sweep's coefficients, so that it
          // does not spread into Pred and every later sweep.
          for (int j = 0; j < B; ++j) sp.beta[k][j] = s > 0 ? out.BH[k][j][s - 1] : initialBeta[k][j];
          say("replaced");
        }
      }
    }

    // The sweep's log-likelihood as the sampler sums it: the counts of this
    // sweep's memberships (counted afresh), each count times its log, added
    // cluster after cluster, allele after allele, with Neumaier's
    // compensation. Beside it, independently, the sum over every copy in
    // long double with compensation, which it must approach.
    INT_VCTR_3D nNow;
    // The counts in n cannot be reused here: they were taken at the start of the sweep, before z
    // was redrawn.
    InitVctr3D(nNow, K, L, J, 0);
    long double wide = 0, wideComp = 0;
    for (int i = 0; i < N; ++i)
      for (int c = 0; c < A; ++c)
        for (int l = 0; l < L; ++l)
          if (has(X[i][c][l])) {
            const int j = a(l, X[i][c][l]);
            ++nNow[sp.z[i]][l][j];
            const long double x = logp[sp.z[i]][l][j], t = wide + x;
            wideComp += std::fabs(wide) >= std::fabs(x) ? (wide - t) + x : (x - t) + wide;
            wide = t;
          }
    out.LHwide[s] = static_cast<double>(wide + wideComp);
    double lh = 0, lhComp = 0;
    for (int k = 0; k < K; ++k)
      for (int l = 0; l < L; ++l)
        for (int j = 0; j < J[l]; ++j) {
          if (nNow[k][l][j] == 0) continue;
          const double x = nNow[k][l][j] * logp[k][l][j], t = lh + x;
          // The low-order part is recovered from whichever operand is smaller. With lh = 1 and x =
          // 1e100, t is 1e100 and the 1 is lost from the sum, but (x - t) + lh puts it into
          // lhComp, which is added once after the loop.
          lhComp += std::fabs(lh) >= std::fabs(x) ? (lh - t) + x : (x - t) + lh;
          lh = t;
        }
    out.LH[s] = lh + lhComp;
    for (int k = 0; k < KB; ++k)
      for (int j = 0; j < B; ++j) out.BH[k][j][s] = sp.beta[k][j];
    if (s == T - Kept) say("End of Burn-in");

    if (s >= T - Kept) {
      for (int k = 0; k < K; ++k)
        for (int l = 0; l < L; ++l)
          for (int j = 0; j < J[l]; ++j) avg.p[k][l][j] += sp.p[k][l][j];
      for (int i = 0; i < N; ++i) cpAverage[i][sp.z[i]] += 1;
      if (B != 0)
        for (int k = 0; k < KB; ++k)
          for (int j = 0; j < B; ++j) avg.beta[k][j] += sp.beta[k][j];
      for (int i = 0; i < N; ++i)
        for (int k = 0; k < KB; ++k) avg.w[i][k] += sp.w[i][k];
      if (B != 0 && s % 10 == 0) {
        // Every tenth sweep, each individual is assigned ten times from the prior to estimate the
        // predicted memberships. With T = 240 and 140 kept sweeps, sweeps 100, 110 up to 230
        // qualify, so the totals are later divided by 10 * 14 = 140.
        ++predictiveSweeps;
        for (int rep = 0; rep < 10; ++rep)
          for (int i = 0; i < N; ++i) {
            const int b = drawPrior(Pred[i]);
            for (int v = 0; v < Q; ++v) nClusterQualVar[v][XQual[i][v]][b] += 1;
            nClusterIndiv[i][b] += 1;
          }
      }
      double LCurr_valid = 0;
      if (bValidation && bSameLoci) {
        // Held-out individuals are predicted with this sweep's new coefficients, whereas Pred
        // above still belongs to the previous ones.
        if (B != 0 && KB > 0) Mult_t(Pred_valid, Xtild_valid, sp.beta);
        for (int i = 0; i < NVs; ++i) {
          // The cluster is drawn without looking at the individual's alleles, from the covariates
          // or else uniformly, so the likelihood that follows measures prediction. Each individual
          // is summed separately before it joins the total, because another grouping would round
          // differently.
          int t;
          if (B != 0) {
            t = drawPrior(Pred_valid[i]);
            for (int v = 0; v < Q; ++v) nClusterQualVar_valid[v][XQual_valid[i][v]][t] += 1;
            nClusterIndiv_valid[i][t] += 1;
          } else {
            t = static_cast<int>(gsl_rng_uniform_int(rng, K));
          }
          double sum = 0;
          for (int c = 0; c < A; ++c)
            for (int l = 0; l < L; ++l)
              if (has(XsameLoci[i][c][l])) sum += logp[t][l][a(l, XsameLoci[i][c][l])];
          LCurr_valid += sum;
        }
      } else if (bValidation) {
        for (int k = 0; k < K; ++k)
          for (int l = 0; l < LV; ++l) {
            std::fill(nValid[k][l].begin(), nValid[k][l].end(), 0);
            nValidSum[k][l] = 0;
          }
        for (int i = 0; i < N; ++i)
          for (int c = 0; c < A; ++c)
            for (int l = 0; l < LV; ++l)
              if (has(XnewLoci[i][c][l])) ++nValid[sp.z[i]][l][a(L + l, XnewLoci[i][c][l])];
        double sum = 0;
        for (int k = 0; k < K; ++k)
          for (int l = 0; l < LV; ++l) {
            if (J[L + l] == 0) continue;  // no copy: no term
            // The allele frequencies of held-out loci are integrated out, leaving a term that
            // depends on the counts under the current memberships. With lambda = 1 and counts 2
            // and 1, it is lngamma(3) + lngamma(2) - lngamma(5) = -ln 12, about -2.485, and the
            // constant part for two alleles is 0.
            double sa = 0;
            for (int j = 0; j < J[L + l]; ++j) {
              sa += gsl_sf_lngamma(nValid[k][l][j] + lambda);
              nValidSum[k][l] += nValid[k][l][j];
            }
            sum += sa - gsl_sf_lngamma(lambda * J[L + l] + nValidSum[k][l]);
          }
        LCurr_valid = LHConstPart + sum;
      }
      if (bValidation) out.LH_valid[s - (T - Kept)] = LCurr_valid;
    }
    if ((s + 1) % 100 == 0) {
      std::ostringstream p;
      p << std::setw(digits) << std::setfill('0') << (s + 1) << " sweeps completed.";
      say(p.str());
    }
  }
  say(o.run + " completed");
  FreeRNG(rng);
  out.completed = true;

  // Estimates and criteria.
  const double kept = Kept;
  for (auto &pk : avg.p)
    for (auto &pl : pk)
      for (double &v : pl) v /= kept;
  out.AP = cpAverage;
  for (auto &r : out.AP)
    for (double &v : r) v /= kept;
  out.betaBar = avg.beta;
  for (auto &r : out.betaBar)
    for (double &v : r) v /= kept;
  DBL_VCTR_2D wbar = avg.w;
  for (auto &r : wbar)
    for (double &v : r) v /= kept;
  INT_VCTR_1D hc(N);
  DBL_VCTR_1D pi(K, 0.0);
  for (int i = 0; i < N; ++i) {
    // Starting below any possible share guarantees that hc[i] is assigned. The strict comparison
    // gives a tie to the lowest cluster number.
    double best = -1.0;
    for (int k = 0; k < K; ++k)
      if (out.AP[i][k] > best) {
        best = out.AP[i][k];
        hc[i] = k;
      }
  }
  for (int k = 0; k < K; ++k) {
    for (int i = 0; i < N; ++i) pi[k] += out.AP[i][k];
    pi[k] /= N;
  }
  CRunCriteria &rc = out.rc;
  if (B != 0) {
    out.PPM = nClusterIndiv;
    for (auto &r : out.PPM)
      for (double &v : r) v /= 10.0 * predictiveSweeps;
    rc.cor = Correlation(out.AP, out.PPM);
  } else {
    rc.cor = Correlation(out.AP, DBL_VCTR_2D(N, DBL_VCTR_1D(K, 1.0 / K)));
  }
  rc.KEst = K;
  // A cluster counts as occupied if its mean share reaches 1 / (8 K). With K = 3 and 45
  // individuals the threshold is 1/24, or 1.875 individuals.
  for (double v : pi)
    if (v < 1.0 / (8 * K)) --rc.KEst;

  const int NoS = Kept;
  double LHmax = -std::numeric_limits<double>::infinity();
  for (int t = T - NoS; t < T; ++t)
    if (out.LH[t] > LHmax) LHmax = out.LH[t];
  double sL = 0, sL2 = 0, sV = 0, sT2 = 0, sBF = 0;
  DBL_VCTR_1D sA(K, 0.0), sR(K, 0.0), sR2(K, 0.0);
  for (int t = T - NoS, j = 0; t < T; ++t, ++j) {
    sL += out.LH[t];
    sL2 += out.LH[t] * out.LH[t];
    sV += out.LH_valid[j];
    sT2 += (out.LH[t] + out.LH_valid[j]) * (out.LH[t] + out.LH_valid[j]);
    // Terms of a harmonic mean of the likelihoods, taken relative to the largest because the
    // exponential of a log-likelihood such as -1000 underflows to zero. Values of -1000 and -1001
    // give 1 and 2.718, so BF is 1.859.
    sBF += 1 / std::exp(out.LH[t] - LHmax);
  }
  for (int k = 0; k < K; ++k)
    for (int t = T - NoS; t < T; ++t) {
      sA[k] += out.AIC[t][k];
      sR[k] += RSS[t][k];
      sR2[k] += RSS[t][k] * RSS[t][k];
    }
  // The variances are mean square minus squared mean, divided by NoS and not NoS - 1. Rearranging
  // the formula would change the last bits and break the exact comparison.
  const double dAL = sL / NoS, varLH = sL2 / NoS - dAL * dAL;
  const double dAL_valid = sV / NoS, dAL_tot = dAL + dAL_valid;
  const double varLH_tot = sT2 / NoS - dAL_tot * dAL_tot;
  DBL_VCTR_1D dRSS(K), varRSS(K);
  rc.dAIC.assign(K, 0.0);
  for (int k = 0; k < K; ++k) {
    rc.dAIC[k] = sA[k] / NoS;
    dRSS[k] = sR[k] / NoS;
    varRSS[k] = sR2[k] / NoS - dRSS[k] * dRSS[k];
  }
  // Log-likelihood at the point estimate: every individual in its most frequent cluster, with the
  // allele frequencies averaged over the kept sweeps.
  double tmpDIC = 0;
  for (int i = 0; i < N; ++i)
    for (int c = 0; c < A; ++c)
      for (int l = 0; l < L; ++l)
        if (has(X[i][c][l])) tmpDIC += std::log(avg.p[hc[i]][l][a(l, X[i][c][l])]);
  rc.dAL = dAL;
  rc.dAL_valid = dAL_valid;
  // Mean deviance plus the effective number of parameters, the latter being mean deviance minus
  // deviance at the estimate. With dAL = -1000 and tmpDIC = -980 these are 2000 and 40, so DIC =
  // 2040. DIC2 takes half the variance of the deviance as the penalty, which is 2 varLH.
  rc.DIC = -4 * dAL + 2 * tmpDIC;
  rc.DIC2 = -2 * dAL + 2 * varLH;
  rc.DIC2_tot = -2 * dAL_tot + 2 * varLH_tot;
  rc.BF = sBF / NoS;
  rc.LHmax = LHmax;
  rc.DICregr.assign(K, 0.0);
  rc.DICregr2.assign(K, 0.0);
  if (B != 0 && K > 1) {
    DBL_VCTR_2D P;
    Mult_t(P, Xtild, out.betaBar);
    for (int k = 0; k < KB; ++k) {
      // The same two criteria for the regression, with the residual sum of squares as deviance and
      // the averaged w and beta as the estimate. The last entry adds up the clusters, and all
      // entries stay zero without covariates or with a single cluster.
      double rssEst = 0;
      for (int i = 0; i < N; ++i) rssEst += (wbar[i][k] - P[i][k]) * (wbar[i][k] - P[i][k]);
      rc.DICregr[k] = dRSS[k] + (dRSS[k] - rssEst);
      rc.DICregr[K - 1] += rc.DICregr[k];
      rc.DICregr2[k] = dRSS[k] + 0.5 * varRSS[k];
      rc.DICregr2[K - 1] += rc.DICregr2[k];
    }
  }
  return out;
}

// Exact equality, NaN equal to NaN.
void ExpectSame(double a, double b, const char *what) {
  // EXPECT_EQ alone would fail here, since NaN never compares equal to itself.
  if (std::isnan(a) && std::isnan(b)) return;
  EXPECT_EQ(a, b) << what;
}

void ExpectSame(const DBL_VCTR_1D &a, const DBL_VCTR_1D &b, const char *what) {
  // A fatal assertion leaves only this function. It prevents reading past the end of b, and the
  // calling test carries on with its next comparison.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) ExpectSame(a[i], b[i], what);
}

// The loop's own lines in what the sampler printed.
std::vector<std::string> LoopLines(const std::string &out) {
  // Everything else the sampler prints is dropped and the order is kept, so the result can be
  // compared directly with the lines collected by Reference. The length check keeps substr from
  // starting before the line.
  std::vector<std::string> keep;
  for (const std::string &line : Lines(out))
    if (line == "No covariates" || line == "End of Burn-in" || line.find(" sweeps completed.") != std::string::npos ||
        line.find("cluster choosen") == 0 || (line.size() >= 10 && line.substr(line.size() - 10) == " completed"))
      keep.push_back(line);
  return keep;
}

// K is the number of clusters fitted and is independent of setup.K, the number of populations
// simulated: NoCovariatesManyClusters fits 12 clusters to 3 populations.
struct RefCase {
  const char *name;
  SimSetup setup;
  int K, sweeps, burnIn, structure;  // structure < 0: -BS not given
  int validation;                    // 0 none, 1 on individuals, 2 on loci
  unsigned long seed;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// bytes of the structure.
void PrintTo(const RefCase &c, std::ostream *os) { *os << c.name; }

SimSetup Setup(int N, int L, int nQual, int nQuant, bool coords, bool ref = false, int K = 3) {
  SimSetup s;
  s.N = N;
  s.L = L;
  s.nQual = nQual;
  s.nQuant = nQuant;
  s.coords = coords;
  s.ref = ref;
  s.K = K;
  s.purity = 0.7;
  return s;
}

// 15% of the copies missing, coded 0 (below every allele), and two loci missing whole.
SimSetup Missing(SimSetup s) {
  s.missing = 0.15;
  s.missingCode = 0;
  s.wholeLociMissing = true;
  return s;
}

// How a case's sweeps use threads: none beside the sampler, or three with
// every piece of work split however small (so that these small data take the
// split paths and the sums in slices). The same results on each.
struct Threads {
  const char *name;
  int extra;
  double minSplit;
};
const Threads kNoThread{"NoThread", 0, kMinSplitTerms};
const Threads kSplitEverything{"SplitEverything", 3, 1.0};

class SamplerReference : public ::testing::TestWithParam<std::tuple<RefCase, Threads>> {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveDir(dir); }
  std::string dir;
};

// Both runs get the same data file, options, configuration and seed. Printed lines are compared
// first, then the criteria, then the files. An early difference in the draws tends to show up in
// all of them, so the first failure is the one to look at.
TEST_P(SamplerReference, SameDrawsSameSums) {
  const RefCase c = std::get<0>(GetParam());
  WriteSim(dir + "/data.txt", c.setup);
  SamplerRun r;
  r.threads = ThreadBudget(std::get<1>(GetParam()).extra);
  r.minSplit = std::get<1>(GetParam()).minSplit;
  r.dir = dir;
  r.data = "data.txt";
  r.opts = BaseOptions(dir, "data.txt", c.setup, c.K, c.sweeps, c.burnIn);
  if (c.structure >= 0) {
    r.opts.bBS = true;
    r.opts.BurnInStructure = c.structure;
  }
  CTrainingConfig config;
  config.name = "cfg";
  // The indices run over whatever is being split, loci or individuals. For a total of 6 the
  // training list is 5, 4, 2, 1, which leaves 3 and 6 for validation.
  const int total = c.validation == 2 ? c.setup.L : c.setup.N;
  for (int v = total; v >= 1; --v)  // every third index dropped, the rest in descending order
    if (v % 3 != 0) config.index.push_back(v);
  const bool bFIT = c.validation != 0, onIndiv = c.validation == 1;

  // Anything the shared loading and setup routines print during the reference run is diverted, and
  // the old buffer is put back before the sampler itself runs.
  std::ostringstream sink;
  std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
  const RefOut ref = Reference(r.opts, bFIT, onIndiv, config, c.seed);
  std::cout.rdbuf(old);
  Execute(r, bFIT, onIndiv, config, c.seed);

  ASSERT_EQ(r.completed, ref.completed) << r.out;
  EXPECT_EQ(LoopLines(r.out), ref.lines);
  if (!ref.completed) return;

  // Each sweep's sum from the counts is as close to the copies' sum in long
  // double as the products' roundings allow: all its terms have one sign.
  for (size_t s = 0; s < ref.LH.size(); ++s)
    EXPECT_LE(std::fabs(ref.LH[s] - ref.LHwide[s]), 4 * DBL_EPSILON * std::fabs(ref.LHwide[s])) << "sweep " << s;
  const CRunCriteria &a = r.rc, &b = ref.rc;
  EXPECT_EQ(a.KEst, b.KEst);
  ExpectSame(a.dAL, b.dAL, "dAL");
  ExpectSame(a.dAL_valid, b.dAL_valid, "dAL_valid");
  ExpectSame(a.DIC, b.DIC, "DIC");
  ExpectSame(a.DIC2, b.DIC2, "DIC2");
  ExpectSame(a.DIC2_tot, b.DIC2_tot, "DIC2_tot");
  ExpectSame(a.BF, b.BF, "BF");
  ExpectSame(a.LHmax, b.LHmax, "LHmax");
  ExpectSame(a.cor, b.cor, "cor");
  ExpectSame(a.dAIC, b.dAIC, "dAIC");
  ExpectSame(a.DICregr, b.DICregr, "DICregr");
  ExpectSame(a.DICregr2, b.DICregr2, "DICregr2");

  // The files written from the same arrays by the same writers.
  const std::string refDir = dir + "/ref";
  ASSERT_EQ(mkdir(refDir.c_str(), 0755), 0);
  old = std::cout.rdbuf(sink.rdbuf());
  ASSERT_TRUE(SaveToMyFile(ref.LH, refDir + "/LHstock.txt"));
  ASSERT_TRUE(SaveToMyFileClumppFormat(ref.AP, refDir + "/AP.txt", false, ""));
  if (bFIT) {
    ASSERT_TRUE(SaveToMyFile(ref.LH_valid, refDir + "/LHstock_valid.txt"));
  }
  // Corresponds to B != 0 in Reference. Without covariates PPM is never filled there, so the
  // regression files are written only in this case.
  const bool withCov = c.setup.nQual + c.setup.nQuant > 0 || c.setup.coords;
  if (withCov) {
    ASSERT_TRUE(SaveToMyFile(ref.betaBar, refDir + "/betaHat.txt"));
    ASSERT_TRUE(SaveToMyFile(ref.AIC, refDir + "/AICStock.txt"));
    ASSERT_TRUE(SaveToMyFileClumppFormat(ref.PPM, refDir + "/PPM.txt", true,
                                         "Predicted Clustering Probabilities for Samples"));
    if (c.K > 1) {
      ASSERT_TRUE(SaveBetaToMyFile(ref.BH, refDir + "/BetaStock.txt"));
    }
  }
  std::cout.rdbuf(old);
  // The files just written decide what is compared: a result file of the sampler with no
  // counterpart here is not checked.
  for (const std::string &f : ListDir(refDir)) {
    const std::string mine = ReadFile(r.file(f)), theirs = ReadFile(refDir + "/" + f);
    EXPECT_FALSE(mine.empty() && !theirs.empty()) << f;
    EXPECT_EQ(mine, theirs) << f;
  }
  RemoveDir(refDir);
}

// Each of the 15 cases runs with both thread settings, making 30 tests that must all agree with
// the same single-threaded transcription.
INSTANTIATE_TEST_SUITE_P(
    Runs, SamplerReference,
    ::testing::Combine(::testing::Values(
        RefCase{"NoCovariates", Setup(40, 12, 0, 0, false), 3, 230, 60, -1, 0, 101},
        RefCase{"NoCovariatesManyClusters", Setup(40, 8, 0, 0, false), 12, 120, 20, -1, 0, 102},
        RefCase{"CovariatesDerivedStructureBurnIn", Setup(45, 10, 1, 1, true), 3, 240, 100, -1, 0, 103},
        RefCase{"CovariatesLongStructureBurnIn", Setup(36, 10, 2, 1, false), 4, 150, 30, 40, 0, 104},
        RefCase{"ReferenceIndividuals", Setup(40, 10, 0, 1, true, true, 2), 2, 160, 40, 10, 0, 105},
        RefCase{"SingleClusterWithCovariates", Setup(20, 6, 1, 1, false, false, 1), 1, 130, 30, 5, 0, 106},
        // 1000 sweeps: progress lines 0100 .. 1000.
        RefCase{"SingleClusterWithoutCovariates", Setup(20, 6, 0, 0, false, false, 1), 1, 1000, 10, -1, 0, 107},
        RefCase{"ValidationOnIndividualsWithCovariates", Setup(45, 10, 0, 2, false), 3, 140, 40, -1, 1, 108},
        RefCase{"ValidationOnIndividualsWithoutCovariates", Setup(30, 8, 0, 0, false), 2, 90, 30, -1, 1, 109},
        RefCase{"ValidationOnLoci", Setup(30, 12, 0, 1, false), 3, 120, 40, -1, 2, 110},
        RefCase{"ValidationOnLociWithoutCovariates", Setup(30, 12, 0, 0, false), 2, 60, 20, -1, 2, 111},
        // Missing copies, and two loci missing whole (the last a validation
        // locus in the loci case): skipped by the transcription.
        RefCase{"MissingCopies", Missing(Setup(40, 12, 0, 0, false)), 3, 150, 50, -1, 0, 112},
        RefCase{"MissingCopiesWithCovariates", Missing(Setup(45, 10, 1, 1, true)), 3, 160, 60, -1, 0, 113},
        RefCase{"MissingCopiesValidationOnIndividuals", Missing(Setup(36, 10, 0, 1, false)), 3, 120, 40, -1, 1, 114},
        RefCase{"MissingCopiesValidationOnLoci", Missing(Setup(30, 12, 0, 0, false)), 2, 80, 20, -1, 2, 115}),
        ::testing::Values(kNoThread, kSplitEverything)),
    [](const ::testing::TestParamInfo<std::tuple<RefCase, Threads>> &info) {
      // Test names must be unique and made of letters, digits and underscores, so the names in
      // RefCase and Threads have to follow that too. An example is MissingCopies_SplitEverything.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
