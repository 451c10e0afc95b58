#include "RunData.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "EngineExit.h"
#include "EngineOutput.h"
#include "GenotypeCodesBuilder.h"
#include "IOUtilities.h"

namespace fenk {

namespace {

// A nested row's header and its allocation's overhead.
const size_t kRowOverhead = sizeof(std::vector<double>) + 16;

// The bytes of nested rows.
template <class T>
size_t RowsBytes(const std::vector<std::vector<T>> &rows) {
  size_t bytes = 0;
  for (const std::vector<T> &r : rows) bytes += kRowOverhead + r.capacity() * sizeof(T);
  return bytes;
}

}  // namespace

DataLayout RunDataLayout(const RunOptions &o) {
  DataLayout k;
  k.individuals = o.N;
  k.dummies = o.nd;
  k.ploidy = o.A;
  k.loci = o.L;
  k.qualitative = o.nbQualVar;
  k.quantitative = o.nbQuantVar;
  k.extraRows = o.ER;
  k.extraColumns = o.EC;
  k.oneRowPerIndividual = o.specialFormat;
  k.referenceColumn = o.bbase;
  k.recessiveRow = o.isRecAllele;
  k.coordinates = o.trendDegree != -1;
  return k;
}

void LoadAndSplit(const RunOptions &o, bool bFIT, bool bValOnIndiv, const CTrainingConfig &tc, CRunData &d,
                  RunInput &in) {
  int N = o.N, L = o.L;
  const int A = o.A, Q = o.nbQualVar;
  const int totalN = o.N, totalL = o.L;
  std::vector<int> train, valid;  // 0-based, training in the configuration's order

  // Counts far beyond the file (a mistyped -N or -L) end here with the
  // reader's message, before anything is sized from them.
  const DataLayout layout = RunDataLayout(o);
  {
    std::string error;
    if (!CheckDataFileCounts(layout, o.FIFN, &error)) Fail(error);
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
      EngineOut() << "Training Config Code: " << tc.name
                  << "   Nb of Individuals,   in the Training Set:" << N
                  << "   in the Validation Set:" << d.NV << std::endl;
    } else {
      d.LV = L - size;
      L = size;
      d.NV = N;
      EngineOut() << "Training Configuration Code: " << tc.name
                  << "   Nb of Loci,   in the Training Set:" << L
                  << "   in the Validation Set:" << d.LV << std::endl;
    }
  }
  d.N = N;
  d.L = L;
  d.A = A;

  // Each genotype is read straight into its part: the place of every file
  // individual and locus (training in the configuration's order, validation
  // ascending).
  using Place = GenotypeCodesBuilder::Place;
  std::vector<Place> rowPlace(static_cast<size_t>(totalN)), locusPlace(static_cast<size_t>(totalL));
  for (int i = 0; i < totalN; ++i) rowPlace[static_cast<size_t>(i)].index = i;
  for (int l = 0; l < totalL; ++l) locusPlace[static_cast<size_t>(l)].index = l;
  if (bFIT) {
    std::vector<Place> &place = bValOnIndiv ? rowPlace : locusPlace;
    for (size_t k = 0; k < train.size(); ++k)
      place[static_cast<size_t>(train[k])] = {GenotypeCodesBuilder::kTraining, static_cast<int>(k)};
    for (size_t k = 0; k < valid.size(); ++k)
      place[static_cast<size_t>(valid[k])] = {GenotypeCodesBuilder::kValidation, static_cast<int>(k)};
  }

  // A file that cannot be read ends the run: LoadData throws its message.
  DataArrays all;
  {
    GenotypeCodesBuilder codes(A, rowPlace, locusPlace);
    if (o.bMissing) codes.LeaveOut(o.missingValue);
    LoadData(layout, TrendTerms{o.trendDegree, o.nb_var_regr}, o.FIFN, all, codes);
    d.X = codes.Take(GenotypeCodesBuilder::kTraining, GenotypeCodesBuilder::kTraining);
    in.codesSame = codes.Take(GenotypeCodesBuilder::kValidation, GenotypeCodesBuilder::kTraining);
    in.codesNew = codes.Take(GenotypeCodesBuilder::kTraining, GenotypeCodesBuilder::kValidation);
    d.alleleV.swap(codes.Alleles(GenotypeCodesBuilder::kTraining));
    for (std::vector<int> &v : codes.Alleles(GenotypeCodesBuilder::kValidation)) d.alleleV.push_back(std::move(v));
    d.J.resize(d.alleleV.size());
    for (size_t l = 0; l < d.alleleV.size(); ++l) d.J[l] = static_cast<int>(d.alleleV[l].size());
    // The reader's peak: the builder's, and the arrays read (the design
    // matrix twice: coded from its uncoded form).
    in.readerBytes = codes.PeakBytes() + RowsBytes(all.C) + RowsBytes(all.XQual) + 2 * RowsBytes(all.Xtild) +
                     (all.isBase.capacity() + all.recAllele.capacity()) * sizeof(int);
  }
  d.nQualLevels.swap(all.nQualLevels);

  if (!bFIT) {
    in.isBase.swap(all.isBase);
    in.XQual.swap(all.XQual);
    d.Xtild.swap(all.Xtild);
    d.LevelSize.swap(all.LevelSize);
    in.bValidation = false;
    d.bSameLoci = true;
    return;
  }

  in.bValidation = true;
  if (bValOnIndiv) {
    d.bSameLoci = true;
    auto pick = [&](const std::vector<int> &rows, INT_VCTR_1D &baseo, INT_VCTR_2D &qualo, DBL_VCTR_2D &xto,
                    INT_VCTR_2D &levelo) {
      for (int r : rows) {
        baseo.push_back(all.isBase[r]);
        qualo.push_back(all.XQual[r]);
        if (!all.Xtild.empty()) xto.push_back(all.Xtild[r]);
      }
      InitVctr2D(levelo, Q, d.nQualLevels, 0);
      for (size_t t = 0; t < rows.size(); ++t)
        for (int v = 0; v < Q; ++v) ++levelo[v][qualo[t][v]];
    };
    pick(train, in.isBase, in.XQual, d.Xtild, d.LevelSize);
    pick(valid, in.isBase_valid, in.XQual_valid, in.Xtild_valid, d.LevelSize_valid);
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
    in.isBase.swap(all.isBase);
    in.XQual.swap(all.XQual);
    d.Xtild.swap(all.Xtild);
    d.LevelSize.swap(all.LevelSize);
    in.Xtild_valid = d.Xtild;
    in.isBase_valid = in.isBase;
    in.XQual_valid = in.XQual;
    d.LevelSize_valid = d.LevelSize;
  }
}

void SetAlleleOffsets(const CRunData &d, RunInput &in) {
  const int L = d.L, LV = d.LV;
  in.offs.assign(L, 0);
  in.Jtot = 0;
  int maxJ = 1;
  // A locus with missing copies has one more number, theirs, after its alleles.
  for (int l = 0; l < L; ++l) {
    in.offs[l] = in.Jtot;
    in.Jtot += d.J[l] + (d.X.Missing(l) ? 1 : 0);
    maxJ = std::max(maxJ, d.J[l]);
  }
  in.offsNew.assign(LV, 0);
  in.JnewTot = 0;
  for (int l = 0; l < LV; ++l) {
    in.offsNew[l] = in.JnewTot;
    in.JnewTot += d.J[L + l] + (in.codesNew.Missing(l) ? 1 : 0);
  }
  in.maxJ = maxJ;
}

// The run's arrays, the per-sweep histories and the finishing stage's copies
// of them (charts, text results) as nested vectors: a run whose -S, -K or
// design asks for more than the machine has would otherwise be killed hours
// into its sweeps, or fail part-way through its result files.
long double RunPeakBytes(const RunFootprint &f) {
  using R = long double;  // exact far beyond any machine's memory
  const R vec = kRowOverhead;
  const R N = f.N, NV = f.NV, K = f.K, KB = f.K - 1, B = f.betaLength;
  const R S = f.sweeps, J = f.Jtot, Jnew = f.JnewTot, A = f.ploidy;
  const R loci = f.loci, Q = f.nQual;
  auto rows = [&](R count, R width, R item) { return count * (vec + width * item); };

  R bytes = 0;
  // histories over all sweeps; the coefficient chart copies every trace
  bytes += 2 * rows(KB * B, S, sizeof(double));
  bytes += 2 * S * sizeof(double) + 2 * rows(S, K, sizeof(double));  // LH, LH_valid, AIC, RSS
  bytes += 3 * S * sizeof(double);                                     // the likelihood chart's copies
  // the genotypes' allele numbers
  bytes += static_cast<R>(f.codeBytes);
  bytes += 2 * rows(N + NV, B, sizeof(double)) + rows(B, N, sizeof(double));  // design, V * Xtild'
  // state, sums and predictions
  bytes += 6 * rows(N + NV, K, sizeof(double));
  bytes += K * (J + Jnew) * (3 * sizeof(double) + 2 * sizeof(int));
  bytes += 4 * rows(B + KB, B + KB, sizeof(double));
  // the alleles' values and offsets, the covariates' levels
  bytes += rows(loci, 0, 0) + (J + Jnew) * sizeof(int) + 3 * loci * sizeof(int);
  bytes += 2 * rows(N + NV, Q, sizeof(int)) + 2 * (N + NV) * sizeof(int);
  // the sweeps' scratch: moves and ratios, lists of individuals, log-gammas
  bytes += N * KB * (3 * sizeof(int) + sizeof(double)) + N * K * sizeof(double) + 6 * N * sizeof(int);
  bytes += (N * A + 1) * sizeof(double);
  // The file's reader held its tables before all this.
  return std::max(bytes, static_cast<R>(f.readerBytes));
}

size_t EstimateRunBytes(const RunDimensions &dims) {
  const int kAllelesPerLocus = 4, kLevelsPerQual = 8;
  RunFootprint f;
  f.N = static_cast<double>(dims.N);
  f.K = static_cast<double>(dims.K);
  const int trend = dims.trendDegree > 0 ? TrendTermCount(dims.trendDegree, 2) : 0;
  f.betaLength = 1.0 + dims.nQuant + static_cast<double>(dims.nQual) * kLevelsPerQual + trend;
  f.sweeps = static_cast<double>(dims.sweeps);
  f.Jtot = dims.alleles > 0 ? static_cast<double>(dims.alleles) : static_cast<double>(dims.loci) * kAllelesPerLocus;
  f.ploidy = static_cast<double>(dims.ploidy);
  f.loci = static_cast<double>(dims.loci);
  f.nQual = dims.nQual;
  f.codeBytes = f.N * f.ploidy * f.loci;
  // The reader builds the codes beside its tables of values, a few words
  // per allele value (the run then holds the codes and more).
  f.readerBytes = f.codeBytes + 4 * sizeof(double) * f.Jtot;
  const long double bytes = RunPeakBytes(f);
  return bytes >= static_cast<long double>(SIZE_MAX) ? SIZE_MAX : static_cast<size_t>(bytes);
}

void CheckMemory(const RunOptions &o, const CRunData &d, const RunInput &in) {
  using R = long double;
  RunFootprint f;
  f.N = d.N;
  f.NV = d.NV;
  f.K = d.K;
  f.betaLength = d.beta_length;
  f.sweeps = o.TotalSweep;
  f.Jtot = in.Jtot;
  f.JnewTot = in.JnewTot;
  f.ploidy = d.A;
  f.loci = static_cast<double>(d.L) + d.LV;
  f.nQual = o.nbQualVar;
  f.codeBytes = static_cast<double>(d.X.Bytes()) + static_cast<double>(in.codesSame.Bytes()) +
                static_cast<double>(in.codesNew.Bytes());
  f.readerBytes = static_cast<double>(in.readerBytes);
  const R bytes = RunPeakBytes(f);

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
