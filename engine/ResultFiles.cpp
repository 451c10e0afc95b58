/*
 * Turns the sums and counts gathered over a run's kept sweeps into final estimates, then writes
 * the run's text results, charts and model-choice criteria. Accumulators in the run data are first
 * divided in place, and everything after that reads the resulting means. Charts whose data are
 * then final are started early under tickets and published later, beside the text files they
 * belong with. Covariate output depends on a nonzero coefficient count, and validation output on
 * the fit flags. The caller's criteria record is completed and its row written only after the
 * result files, so a failed write leaves no row for the run.
 */
#include "ResultFiles.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ChartQueue.h"
#include "EngineExit.h"
#include "EngineOutput.h"
#include "IOUtilities.h"
#include "MatrixUtilities.h"
#include "PlotUtilities.h"
#include "StatUtilities.h"
#include "TextResults.h"

namespace fenk {

namespace {

// Every writer here throws its failure with the message (EngineExit); the run
// ends with status 1 and the command line prints it.

// A small text result, written whole or not at all.
void Text(const std::string &path, const std::function<void(std::ostream &)> &write) {
  WriteWholeFile(path, "FinishRun", write);
}

const char *kPredictedTitle = "Predicted Clustering Probabilities for Samples";

// Fixed notation, 15 decimals, width 17 (blank fill on a fresh stream).
struct Fixed17 {
  double v;
};
// Restores the stream's flags and precision so that later plain numbers keep their own format; the
// width needs no restoring, as it resets after one output. A value such as 0.5 fills the 17
// characters exactly, while a negative or larger one runs wider and is not cut.
std::ostream &operator<<(std::ostream &os, Fixed17 f) {
  const std::ios_base::fmtflags flags = os.flags();
  const std::streamsize prec = os.precision();
  os << std::fixed << std::setprecision(15) << std::setw(17) << f.v;
  os.flags(flags);
  os.precision(prec);
  return os;
}

// Works in place, so a second call on the same matrix would scale it again. Zero counts divided by
// zero draws become NaN; nothing is trapped here.
void Divide(DBL_VCTR_2D &m, double by) {
  for (auto &row : m)
    for (double &v : row) v /= by;
}

// Membership counts over draws: every row divided by the same number of draws.
DBL_VCTR_2D CountsOver(const DBL_VCTR_2D &counts, double draws) {
  // The copy keeps the raw counts in the run data intact, unlike the sums that FinishRun divides
  // directly.
  DBL_VCTR_2D m = counts;
  Divide(m, draws);
  return m;
}

// Level memberships: counts of a level over (draws per individual x its size).
DBL_VCTR_3D LevelsOver(const DBL_VCTR_3D &counts, const INT_VCTR_2D &levelSize, double draws) {
  DBL_VCTR_3D m = counts;
  for (size_t v = 0; v < m.size(); ++v)
    for (size_t g = 0; g < m[v].size(); ++g) {
      // Each individual of a level contributes once per draw, so 10 draws of a level of 4 give 40
      // assignments, and a count of 30 becomes 0.75. A level of size 0 with zero counts yields
      // NaN.
      const double by = draws * static_cast<double>(levelSize[v][g]);
      for (double &x : m[v][g]) x /= by;
    }
  return m;
}

}  // namespace

// Must run once per set of accumulated sums, because it overwrites them in d with their means. A
// nonzero KeptSweep is needed for finite estimates. A failed write leaves by exception, so files
// already written stay and the later steps are skipped.
void FinishRun(CRunData &d, std::ofstream &ofsCriteria, CRunCriteria &rc, ThreadBudget threads) {
  // KB counts the non-reference clusters; cluster K-1 is the reference and has no coefficients, so
  // with K = 1 there are none.
  const int N = d.N, K = d.K, KB = K - 1, B = d.beta_length, Q = static_cast<int>(d.nQualLevels.size());
  const bool withCov = B != 0;
  const bool validIndiv = d.bFIT && d.bSameLoci;
  const std::string &F = d.FOFN;
  const double kept = d.KeptSweep;
  ChartQueue charts(threads);

  // 1. Posterior estimates.
  for (auto &pk : d.spAverage.p)
    for (auto &pl : pk)
      for (double &v : pl) v /= kept;
  Divide(d.cpAverage, kept);
  if (withCov) Divide(d.spAverage.beta, kept);
  Divide(d.spAverage.w, kept);
  // These names are references to the members just divided, so they hold means from here on, not
  // sums.
  const DBL_VCTR_3D &pbar = d.spAverage.p;
  const DBL_VCTR_2D &AP = d.cpAverage;
  const DBL_VCTR_2D &betaBar = d.spAverage.beta;
  const DBL_VCTR_2D &wbar = d.spAverage.w;
  // The data of these charts are final now: started first, when cores are
  // spare, each published at its place below.
  const bool betaChart = withCov && KB > 0;
  const ChartQueue::Ticket bhChart =
      betaChart ? charts.Start(F + "BH.png", PlotBetaHist, d.BH, d.nQualLevels, d.nbQuantVar, d.trendDegree) : 0;
  DBL_VCTR_2D PPM;
  // Ticket 0 is only a placeholder: the publishing step below is guarded by the same condition as
  // the start, so it is never redeemed.
  ChartQueue::Ticket ppmChart = 0;
  if (withCov) {
    PPM = CountsOver(d.nClusterIndiv, d.nPredictiveDraws);
    ppmChart = charts.Start(F + "PPM.png", PlotAP, PPM, "Predicted Assignment Probabilities");
  }
  const ChartQueue::Ticket apChart = charts.Start(F + "AP.png", PlotAP, AP, "Assignment Probabilities");
  const ChartQueue::Ticket lhChart = charts.Start(F + "LH.png", PlotLH, d.LH);

  // 2. Mean coefficients and their history.
  if (withCov) {
    // Without a non-reference cluster the beta file is empty and no chart is drawn.
    SaveToMyFile(betaBar, F + "betaHat.txt");
    if (betaChart) charts.Publish(bhChart);
  }

  // 3. Hard clustering and mixing proportions.
  INT_VCTR_1D hc(N, 0);
  for (int i = 0; i < N; ++i) {
    int best = -1;
    // Starting below zero lets a membership of 0 win, and the strict comparison gives ties to the
    // lowest index: 0.4, 0.4, 0.2 selects cluster 0. A row of NaN never compares greater, leaves
    // best at -1 and falls back to cluster 0.
    double bestVal = -1.0;
    for (int k = 0; k < K; ++k)
      if (AP[i][k] > bestVal) {
        bestVal = AP[i][k];
        best = k;
      }
    hc[i] = best < 0 ? 0 : best;
  }
  DBL_VCTR_1D pi(K, 0.0);
  for (int k = 0; k < K; ++k) {
    double sum = 0;
    for (int i = 0; i < N; ++i) sum += AP[i][k];
    // The proportion is the mean membership over individuals, not the share of hard assignments:
    // memberships 0.9 and 0.3 give 0.6.
    pi[k] = sum / N;
  }

  // 4. Predicted memberships, divided by the draws actually made.
  DBL_VCTR_3D PPMqual;
  if (withCov) {
    // Predictive draws have their own count, separate from the kept sweeps, while the validation
    // counts below are divided by kept. With no draw the run still continues after the warning.
    const double draws = d.nPredictiveDraws;
    if (d.nPredictiveDraws == 0)
      EngineOut() << "Warning: no kept sweep index is a multiple of 10, so no predictive draw was made;"
                   " predicted memberships are undefined"
                << std::endl;
    SaveToMyFileClumppFormat(PPM, F + "PPM.txt", true, kPredictedTitle);
    charts.Publish(ppmChart);
    rc.cor = Correlation(AP, PPM);
    DBL_VCTR_3D PPMqual_valid;
    if (validIndiv && d.NV > 0) {
      const DBL_VCTR_2D PPM_valid = CountsOver(d.nClusterIndiv_valid, kept);
      SaveToMyFileClumppFormat(PPM_valid, F + "PPM_valid.txt", true, kPredictedTitle);
      charts.Draw(F + "PPM_valid.png", PlotAP, PPM_valid, "Predicted Assignment Probabilities");
    }
    if (Q > 0) {
      PPMqual = LevelsOver(d.nClusterQualVar, d.LevelSize, draws);
      if (validIndiv) PPMqual_valid = LevelsOver(d.nClusterQualVar_valid, d.LevelSize_valid, kept);
      for (int v = 0; v < Q; ++v) {
        SaveToMyFileClumppFormat(PPMqual[v], F + "PPMvar" + std::to_string(v + 1) + ".txt", false, "");
        if (validIndiv)
          SaveToMyFileClumppFormat(PPMqual_valid[v], F + "PPM" + std::to_string(v + 1) + "_valid.txt",
                                   false, "");
      }
      DrawChartHere(F + "PPMqual.png", PlotPPMqual, PPMqual);
      if (validIndiv) DrawChartHere(F + "PPMqual_valid.png", PlotPPMqual, PPMqual_valid);
    }
  } else {
    // Without covariates there is no prediction to compare with, so equal memberships of 1/K take
    // its place and rc.cor is set on both branches.
    const DBL_VCTR_2D U(N, DBL_VCTR_1D(K, 1.0 / K));
    rc.cor = Correlation(AP, U);
  }

  // 5.
  EngineOut() << "Correlation between estimated and predicted membership coeff = " << rc.cor << std::endl;
  {
    Text(F + "COR.txt", [&](std::ostream &f) { f << rc.cor; });
  }

  // 6. Text results, estimated memberships.
  {
    // The input holds pointers to locals and to members of d, which must outlive the call. Without
    // covariates PPM and PPMqual are passed as empty matrices, not null pointers.
    CTextResultsInput in;
    in.K = K;
    in.beta_length = B;
    in.AP = &AP;
    in.PPM = &PPM;
    in.PPMqual = &PPMqual;
    in.pbar = &pbar;
    in.alleleV = &d.alleleV;
    in.L = d.L;
    in.pi = &pi;
    in.betaBar = &betaBar;
    in.BH = &d.BH;
    in.TotalSweep = d.TotalSweep;
    in.firstKept = d.BurnIn + d.BurnInStructure;
    in.KeptSweep = d.KeptSweep;
    in.wbar = &wbar;
    WriteTextResults(F + "TR.txt", F + "BetaStock.txt", in);
  }
  SaveToMyFileClumppFormat(AP, F + "AP.txt", false, "");
  charts.Publish(apChart);

  // 7.
  rc.KEst = EstimateK(pi);
  {
    Text(F + "EN.txt", [&](std::ostream &f) { f << rc.KEst << "\n"; });
  }

  // 8.
  charts.Publish(lhChart);
  SaveToMyFile(d.LH, F + "LHstock.txt");
  // Likelihood validation output needs bFIT alone, whereas the predicted validation memberships
  // above also require bSameLoci.
  if (d.bFIT) {
    charts.Draw(F + "LH_valid.png", PlotLH, d.LH_valid);
    SaveToMyFile(d.LH_valid, F + "LHstock_valid.txt");
  }
  if (withCov) SaveToMyFile(d.AIC, F + "AICStock.txt");

  // 9. Means over the kept sweeps.
  const CKeptMeans m = ComputeKeptMeans(d.LH, d.LH_valid, d.AIC, d.RSS, d.TotalSweep, d.KeptSweep, K);
  {
    Text(F + "AL.txt", [&](std::ostream &f) { f << m.dAL; });
  }
  if (K > 1) {
    Text(F + "AIC.txt", [&](std::ostream &f) {
      f << "Cluster \t AIC " << "\n";
      for (int k = 1; k <= KB; ++k) f << k << "\t" << Fixed17{m.dAIC[k - 1]} << "\n";
      // Slot K-1 holds the total, since the reference cluster has no value of its own; clusters
      // are numbered from 1 in the file.
      f << "ALL" << "\t" << Fixed17{m.dAIC[K - 1]} << "\n";
    });
  }
  {
    Text(F + "BF.txt", [&](std::ostream &f) {
      f << "(Likelihood Max)/P(Data)\t" << m.BF << "\n";
      f << "Log-Likelihood Max" << "\t" << m.LHmax << "\n";
    });
  }

  // 10. Deviance criteria.
  const double tmpDIC = DevianceAtMeans(d.X, hc, pbar);
  // Equals the mean deviance -2*dAL plus the penalty 2*(tmpDIC - dAL): with dAL = -100 and tmpDIC
  // = -90 that is 200 + 20 = 220.
  const double DIC = -4 * m.dAL + 2 * tmpDIC;
  // The penalty here is half the variance of the deviance; as the deviance is -2 times the
  // log-likelihood, its variance is 4*varLH and half of that is 2*varLH.
  const double DIC2 = -2 * m.dAL + 2 * m.varLH;
  const double DIC2_tot = -2 * m.dAL_tot + 2 * m.varLH_tot;
  {
    Text(F + "DIC.txt", [&](std::ostream &f) { f << DIC; });
  }

  // 11. Regression DICs.
  DBL_VCTR_1D DICregr(K, 0.0), DICregr2(K, 0.0);
  // With K = 1 there is no regression to assess, so both vectors keep their single zero for the
  // caller's record.
  if (withCov && K > 1) {
    DBL_VCTR_2D Pred;
    Mult_t(Pred, d.Xtild, betaBar);
    std::ostringstream f;  // the whole table, then one checked write
    f << "Cluster \t DIC regression \t DIC2 regression \t dRSS \t RSSestimatedParam \t penalty \t penalty2"
      << "\n";
    bool NegativPenalty = false;
    double penalty = 0, penalty2 = 0;
    for (int k = 0; k < KB; ++k) {
      double RSSestimatedParam = 0;
      for (int i = 0; i < N; ++i) {
        const double e = wbar[i][k] - Pred[i][k];
        RSSestimatedParam += e * e;
      }
      // The penalty is the mean residual sum of squares less the one at the mean parameters. With
      // 12 and 9 it is 3, which makes DICregr 15.
      penalty = m.dRSS[k] - RSSestimatedParam;
      DICregr[k] = m.dRSS[k] + penalty;
      // The last slot gathers the total over clusters; the loop stops before K-1, so no cluster
      // value overwrites it.
      DICregr[K - 1] += DICregr[k];
      penalty2 = 0.5 * m.varRSS[k];
      DICregr2[k] = m.dRSS[k] + penalty2;
      DICregr2[K - 1] += DICregr2[k];
      if (penalty < 0 || penalty2 < 0) NegativPenalty = true;
      f << (k + 1) << "\t" << Fixed17{DICregr[k]} << "\t" << Fixed17{DICregr2[k]} << "\t"
        << Fixed17{m.dRSS[k]} << "\t" << Fixed17{RSSestimatedParam} << "\t" << Fixed17{penalty}
        << "\t" << Fixed17{penalty2} << "\n";
    }
    f << "ALL \t" << Fixed17{DICregr[K - 1]} << "\t" << Fixed17{DICregr2[K - 1]} << "\t"
      << Fixed17{m.dRSS[K - 1]} << "\n";
    Text(F + "DICregr.txt", [&](std::ostream &out) { out << f.str(); });
    if (NegativPenalty)
      Text(F + "DICregrError.txt", [&](std::ostream &e) {
        e << "Error, negative penalty ! penalty1= " << penalty << "penalty2=" << penalty2 << "\n";
      });
  }

  // 12. The caller's record (cor was stored above).
  rc.dAL = m.dAL;
  rc.dAL_valid = m.dAL_valid;
  rc.DIC = DIC;
  rc.DIC2 = DIC2;
  rc.dAIC = m.dAIC;
  rc.DICregr = DICregr;
  rc.DICregr2 = DICregr2;
  rc.DIC2_tot = DIC2_tot;
  rc.BF = m.BF;
  rc.LHmax = m.LHmax;

  // 13.
  WriteCriteriaRow(ofsCriteria, rc, K, d.bFIT, d.configName);
}

}  // namespace fenk
