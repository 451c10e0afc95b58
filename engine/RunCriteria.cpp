#include "RunCriteria.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <limits>

#include "SamplerKernels.h"

namespace fenk {

CKeptMeans ComputeKeptMeans(const DBL_VCTR_1D &LH, const DBL_VCTR_1D &LH_valid,
                            const DBL_VCTR_2D &AIC, const DBL_VCTR_2D &RSS,
                            int TotalSweep, int KeptSweep, int K) {
  CKeptMeans m;
  const int NoS = KeptSweep > 0 ? KeptSweep : 1;
  const int first = std::max(0, TotalSweep - NoS);
  const int last = std::min<int>(TotalSweep, static_cast<int>(LH.size()));

  m.LHmax = -std::numeric_limits<double>::infinity();
  for (int t = first; t < last; ++t)
    if (LH[t] > m.LHmax) m.LHmax = LH[t];

  double sLH = 0, sLH2 = 0, sV = 0, sTot2 = 0, sBF = 0;
  for (int t = first, j = 0; t < last; ++t, ++j) {
    // With no kept sweep there is no validation value to pair with.
    const double v = j < static_cast<int>(LH_valid.size()) ? LH_valid[j] : 0.0;
    sLH += LH[t];
    sLH2 += LH[t] * LH[t];
    sV += v;
    sTot2 += (LH[t] + v) * (LH[t] + v);
    sBF += 1.0 / std::exp(LH[t] - m.LHmax);
  }
  m.dAL = sLH / NoS;
  m.varLH = sLH2 / NoS - m.dAL * m.dAL;
  m.dAL_valid = sV / NoS;
  m.dAL_tot = m.dAL + m.dAL_valid;
  m.varLH_tot = sTot2 / NoS - m.dAL_tot * m.dAL_tot;
  m.BF = sBF / NoS;

  const int nk = std::max(K, 0);
  m.dAIC.assign(nk, 0.0);
  m.dRSS.assign(nk, 0.0);
  m.varRSS.assign(nk, 0.0);
  for (int k = 0; k < nk; ++k) {
    double sA = 0, sR = 0, sR2 = 0;
    for (int t = first; t < last; ++t) {
      if (t < static_cast<int>(AIC.size()) && k < static_cast<int>(AIC[t].size())) sA += AIC[t][k];
      if (t < static_cast<int>(RSS.size()) && k < static_cast<int>(RSS[t].size())) {
        sR += RSS[t][k];
        sR2 += RSS[t][k] * RSS[t][k];
      }
    }
    m.dAIC[k] = sA / NoS;
    m.dRSS[k] = sR / NoS;
    m.varRSS[k] = sR2 / NoS - m.dRSS[k] * m.dRSS[k];
  }
  return m;
}

int EstimateK(const DBL_VCTR_1D &pi) {
  const int K = static_cast<int>(pi.size());
  const double threshold = 1.0 / (8.0 * K);
  int small = 0;
  for (double v : pi)
    if (v < threshold) ++small;
  return K - small;
}

double DevianceAtMeans(const GenotypeCodes &X, const INT_VCTR_1D &hc, const DBL_VCTR_3D &pbar) {
  // One log per cluster and allele, not per term: std::log of the same
  // frequency gives the same bits. The logs are laid out [cluster][allele]
  // with each locus's alleles from start[l], and summed over every
  // individual's terms in order as a sweep's log-likelihood is.
  const int L = X.Loci();
  std::vector<int> start(static_cast<size_t>(L) + 1, 0);
  // A locus with missing copies has a last entry of log 0 for them (the
  // vector's zeros): they add nothing.
  for (int l = 0; l < L; ++l)
    start[l + 1] = start[l] + (pbar.empty() ? 0 : static_cast<int>(pbar[0][l].size())) + (X.Missing(l) ? 1 : 0);
  const size_t alleles = static_cast<size_t>(start[L]);
  std::vector<double> logp(pbar.size() * alleles);
  for (size_t k = 0; k < pbar.size(); ++k)
    for (int l = 0; l < L; ++l)
      for (size_t j = 0; j < pbar[k][l].size(); ++j) logp[k * alleles + start[l] + j] = std::log(pbar[k][l][j]);

  double sum = 0;
  const int *z = hc.data();
  const double *logs = logp.data();
  SweepLikelihoods(X, start.data(), 0, X.Rows(), 1, &z, &logs, alleles, 1, &sum);
  return sum;
}

void WriteCriteriaRow(std::ostream &os, const CRunCriteria &rc, int K, bool bFIT,
                      const std::string &configName) {
  // The row is in the default number format whatever the stream was set to.
  const std::ios_base::fmtflags flags = os.flags();
  const std::streamsize prec = os.precision();
  os.unsetf(std::ios_base::floatfield);
  os.precision(6);
  os << rc.KEst << "\t" << rc.dAL << "\t" << rc.dAL_valid << "\t" << rc.DIC << "\t" << rc.DIC2
     << "\t" << rc.cor << "\t";
  if (K > 1)
    os << rc.dAIC[K - 1] << "\t" << rc.DICregr[K - 1] << "\t" << rc.DICregr2[K - 1];
  else
    os << "NA\tNA\tNA";
  os << "\t" << rc.DIC2_tot << "\t" << rc.BF << "\t" << rc.LHmax;
  for (int k = 1; k < K; ++k) os << "\t" << rc.DICregr[k - 1];
  for (int k = 1; k < K; ++k) os << "\t" << rc.dAIC[k - 1];
  if (bFIT)
    os << "\t" << configName;
  else
    os << "\t AllData";
  os << "\n";
  os.flush();
  os.flags(flags);
  os.precision(prec);
}

}  // namespace fenk
