#include "RunData.h"

#include <unistd.h>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "EngineExit.h"
#include "IOUtilities.h"

namespace fenk {

void LoadAndSplit(const RunOptions &o, bool bFIT, bool bValOnIndiv, const CTrainingConfig &tc, CRunData &d,
                  RunInput &in) {
  int N = o.N, L = o.L;
  const int A = o.A, Q = o.nbQualVar;
  const int totalN = o.N, totalL = o.L;
  std::vector<int> train, valid;  // 0-based, training in the configuration's order

  // Counts far beyond the file (a mistyped -N or -L) end here with the
  // reader's message, before anything is sized from them.
  {
    std::string error;
    if (!CheckDataFileCounts(o.bbase, totalN, o.nd, A, totalL, Q, o.ER, o.EC, o.FIFN, o.specialFormat,
                             o.nbQuantVar, o.nb_var_regr, o.isRecAllele, o.trendDegree, &error))
      Fail(error);
  }

  if (bFIT) {
    const int total = bValOnIndiv ? totalN : totalL;
    const int size = tc.size();
    if (size < 1) Fail("Training configuration " + tc.name + " holds no index - RunSampler. Exiting...");
    std::vector<char> seen(total, 0);
    for (int v : tc.index) {
      if (v < 1 || v > total) {
        std::ostringstream m;
        m << "Training configuration " << tc.name << ": index " << v << " is outside 1.." << total
          << " - RunSampler. Exiting...";
        Fail(m.str());
      }
      if (seen[v - 1]) {
        std::ostringstream m;
        m << "Training configuration " << tc.name << ": index " << v
          << " is given twice - RunSampler. Exiting...";
        Fail(m.str());
      }
      seen[v - 1] = 1;
      train.push_back(v - 1);
    }
    for (int j = 0; j < total; ++j)
      if (!seen[j]) valid.push_back(j);
    if (bValOnIndiv) {
      d.NV = N - size;
      N = size;
      d.LV = 0;
      std::cout << "Training Config Code: " << tc.name
                << "   Nb of Individuals,   in the Training Set:" << N
                << "   in the Validation Set:" << d.NV << std::endl;
    } else {
      d.LV = L - size;
      L = size;
      d.NV = N;
      std::cout << "Training Configuration Code: " << tc.name
                << "   Nb of Loci,   in the Training Set:" << L
                << "   in the Validation Set:" << d.LV << std::endl;
    }
  }
  d.N = N;
  d.L = L;
  d.A = A;

  // Read the whole file; a validation run splits it afterwards.
  INT_VCTR_1D isBaseAll, recAllele;
  INT_VCTR_2D XQualAll, LevelSizeAll;
  INT_VCTR_3D XAll;
  DBL_VCTR_2D C, XtildAll;
  InitVctr1D(d.nQualLevels, Q, 0);
  InitVctr1D(isBaseAll, totalN, 0);
  InitVctr2D(XQualAll, totalN, Q, 0);
  InitVctr3D(XAll, totalN, A, totalL, 0);
  if (o.isRecAllele) InitVctr1D(recAllele, totalL, 0);
  InitVctr2D(C, totalN + o.nd, 2, 0.0);
  // A file that cannot be read ends the run: LoadData throws its message.
  LoadData(o.bbase, isBaseAll, C, XtildAll, XQualAll, LevelSizeAll, d.nQualLevels, XAll, recAllele, o.ER, o.EC,
           o.FIFN, o.specialFormat, o.nbQuantVar, o.nb_var_regr, o.isRecAllele, o.trendDegree);

  if (!bFIT) {
    d.X.swap(XAll);
    in.isBase.swap(isBaseAll);
    in.XQual.swap(XQualAll);
    d.Xtild.swap(XtildAll);
    d.LevelSize.swap(LevelSizeAll);
    in.bValidation = false;
    d.bSameLoci = true;
    return;
  }

  in.bValidation = true;
  if (bValOnIndiv) {
    d.bSameLoci = true;
    auto pick = [&](const std::vector<int> &rows, INT_VCTR_3D &Xo, INT_VCTR_1D &baseo,
                    INT_VCTR_2D &qualo, DBL_VCTR_2D &xto, INT_VCTR_2D &levelo) {
      for (int r : rows) {
        Xo.push_back(XAll[r]);
        baseo.push_back(isBaseAll[r]);
        qualo.push_back(XQualAll[r]);
        if (!XtildAll.empty()) xto.push_back(XtildAll[r]);
      }
      InitVctr2D(levelo, Q, d.nQualLevels, 0);
      for (size_t t = 0; t < rows.size(); ++t)
        for (int v = 0; v < Q; ++v) ++levelo[v][qualo[t][v]];
    };
    pick(train, d.X, in.isBase, in.XQual, d.Xtild, d.LevelSize);
    pick(valid, in.XsameLoci, in.isBase_valid, in.XQual_valid, in.Xtild_valid, d.LevelSize_valid);
    // A level that only validation individuals carry has an empty column in
    // the training design matrix and no training individual to learn it from.
    for (int v = 0; v < Q; ++v)
      for (int g = 0; g < d.nQualLevels[v]; ++g)
        if (d.LevelSize[v][g] == 0) {
          std::ostringstream m;
          m << "Qualitative covariate " << (v + 1) << ": its level " << (g + 1)
            << " (in ascending order of the codes) is carried by " << d.LevelSize_valid[v][g]
            << " validation individual(s) and by no training individual of configuration "
            << tc.name << " - RunSampler. Exiting...";
          Fail(m.str());
        }
  } else {
    d.bSameLoci = false;
    InitVctr3D(d.X, N, A, L, 0);
    InitVctr3D(in.XnewLoci, N, A, d.LV, 0);
    for (int i = 0; i < N; ++i)
      for (int c = 0; c < A; ++c) {
        for (int l = 0; l < L; ++l) d.X[i][c][l] = XAll[i][c][train[l]];
        for (int l = 0; l < d.LV; ++l) in.XnewLoci[i][c][l] = XAll[i][c][valid[l]];
      }
    in.isBase.swap(isBaseAll);
    in.XQual.swap(XQualAll);
    d.Xtild.swap(XtildAll);
    d.LevelSize.swap(LevelSizeAll);
    in.Xtild_valid = d.Xtild;
    in.isBase_valid = in.isBase;
    in.XQual_valid = in.XQual;
    d.LevelSize_valid = d.LevelSize;
  }
}

void BuildAlleles(CRunData &d, RunInput &in) {
  const int N = d.N, A = d.A, L = d.L, LV = d.LV, NV = static_cast<int>(in.XsameLoci.size());
  const int LN = L + LV;
  d.alleleV.assign(LN, INT_VCTR_1D());
  d.J.assign(LN, 0);
  for (int l = 0; l < L; ++l) {
    INT_VCTR_1D &v = d.alleleV[l];
    v.reserve(static_cast<size_t>(N + NV) * A);
    for (int i = 0; i < N; ++i)
      for (int c = 0; c < A; ++c) v.push_back(d.X[i][c][l]);
    for (int j = 0; j < NV; ++j)
      for (int c = 0; c < A; ++c) v.push_back(in.XsameLoci[j][c][l]);
  }
  for (int l = 0; l < LV; ++l) {
    INT_VCTR_1D &v = d.alleleV[L + l];
    for (int i = 0; i < N; ++i)
      for (int c = 0; c < A; ++c) v.push_back(in.XnewLoci[i][c][l]);
  }
  for (int l = 0; l < LN; ++l) {
    INT_VCTR_1D &v = d.alleleV[l];
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    v.shrink_to_fit();
    d.J[l] = static_cast<int>(v.size());
  }

  // Allele numbers, found once so that no sweep searches.
  in.offs.assign(L, 0);
  in.Jtot = 0;
  int maxJ = 1;
  for (int l = 0; l < L; ++l) {
    in.offs[l] = in.Jtot;
    in.Jtot += d.J[l];
    maxJ = std::max(maxJ, d.J[l]);
  }
  auto number = [&](int l, int value) {
    const INT_VCTR_1D &v = d.alleleV[l];
    return static_cast<int>(std::lower_bound(v.begin(), v.end(), value) - v.begin());
  };
  in.aidx.resize(static_cast<size_t>(N) * A * L);
  for (int i = 0; i < N; ++i)
    for (int c = 0; c < A; ++c)
      for (int l = 0; l < L; ++l)
        in.aidx[(static_cast<size_t>(i) * A + c) * L + l] = in.offs[l] + number(l, d.X[i][c][l]);
  in.aidxSame.resize(static_cast<size_t>(NV) * A * L);
  for (int j = 0; j < NV; ++j)
    for (int c = 0; c < A; ++c)
      for (int l = 0; l < L; ++l)
        in.aidxSame[(static_cast<size_t>(j) * A + c) * L + l] = in.offs[l] + number(l, in.XsameLoci[j][c][l]);
  in.offsNew.assign(LV, 0);
  in.JnewTot = 0;
  for (int l = 0; l < LV; ++l) {
    in.offsNew[l] = in.JnewTot;
    in.JnewTot += d.J[L + l];
  }
  in.aidxNew.resize(static_cast<size_t>(N) * A * LV);
  for (int i = 0; i < N; ++i)
    for (int c = 0; c < A; ++c)
      for (int l = 0; l < LV; ++l)
        in.aidxNew[(static_cast<size_t>(i) * A + c) * LV + l] = number(L + l, in.XnewLoci[i][c][l]);
  in.maxJ = maxJ;
}

// The run's arrays, the per-sweep histories and the finishing stage's copies
// of them (charts, text results) as nested vectors: a run whose -S, -K or
// design asks for more than the machine has would otherwise be killed hours
// into its sweeps, or fail part-way through its result files.
void CheckMemory(const RunOptions &o, const CRunData &d, const RunInput &in) {
  using R = long double;  // exact far beyond any machine's memory
  const R vec = sizeof(std::vector<double>) + 16;  // a nested row: its header and the allocator's
  const R N = d.N, NV = d.NV, A = d.A, L = d.L, LV = d.LV, K = d.K, KB = d.K - 1, B = d.beta_length;
  const R S = o.TotalSweep, J = in.Jtot, Jnew = in.JnewTot;
  auto rows = [&](R count, R width, R item) { return count * (vec + width * item); };

  R bytes = 0;
  // histories over all sweeps; the coefficient chart copies every trace
  bytes += 2 * rows(KB * B, S, sizeof(double));
  bytes += 2 * S * sizeof(double) + 2 * rows(S, K, sizeof(double));  // LH, LH_valid, AIC, RSS
  bytes += 3 * S * sizeof(double);                                     // the likelihood chart's copies
  // data and their flat forms
  bytes += rows((N + NV) * A, L + LV, sizeof(int)) + (N + NV) * A * (L + LV) * sizeof(int);
  bytes += 2 * rows(N + NV, B, sizeof(double)) + rows(B, N, sizeof(double));  // design, V * Xtild'
  // state, sums and predictions
  bytes += 6 * rows(N + NV, K, sizeof(double));
  bytes += K * (J + Jnew) * (3 * sizeof(double) + 2 * sizeof(int));
  bytes += 4 * rows(B + KB, B + KB, sizeof(double));

  const R page = sysconf(_SC_PAGESIZE), pages = sysconf(_SC_PHYS_PAGES);
  if (page <= 0 || pages <= 0) return;  // unknown: nothing to compare with
  const R physical = page * pages;
  if (bytes <= physical) return;
  const R GB = 1024.0L * 1024 * 1024;
  std::ostringstream m;
  m << std::fixed << std::setprecision(1) << "This run needs about " << static_cast<double>(bytes / GB)
    << " GB of memory (its histories over " << o.TotalSweep << " sweeps included), more than the "
    << static_cast<double>(physical / GB) << " GB of this machine - RunSampler. Exiting...";
  Fail(m.str());
}

}  // namespace fenk
