/*
 * Writes a finished run's results as text, section by section into one stream: memberships, allele
 * frequencies and mixing proportions, then, with covariates, the coefficients with their
 * significance and intervals and the latent values. The sections share that stream's number
 * format, so a change of precision or fill in one carries over to those after it. Midway through
 * the covariate part the coefficient history goes to its own file, while the main one is still
 * being written.
 */
#include "TextResults.h"

#include <fstream>
#include <iomanip>
#include <iostream>

#include "IOUtilities.h"
#include "StatUtilities.h"

namespace fenk {

namespace {

// The coefficient history without clusters: the header and one empty line per
// sweep, since the writer of the history reads its sizes from cluster 0.
void SaveEmptyBetaHistory(int TotalSweep, int beta_length, const std::string &path) {
  // A failure throws its message and ends the run.
  WriteWholeFile(path, "SaveBetaToMyFile", [&](std::ostream &f) {
    // With 3 sweeps and 2 coefficients the header reads 3, 1, 2, each followed by a tab, and three
    // empty lines follow.
    f << TotalSweep << "\t" << 1 << "\t" << beta_length << "\t" << "\n";
    for (int s = 0; s < TotalSweep; ++s) f << "\n";
  });
  std::cout << "Beta saved in " << path << std::endl;
}

}  // namespace

namespace {

// The body of TR.txt; with covariates it writes the coefficient history at
// its place among the sections.
void WriteTextResultsBody(std::ostream &f, const std::string &betaStockPath, const CTextResultsInput &in) {
  const int K = in.K;

  f << "Estimated Clustering Probabilities for Samples" << "\n";
  WriteInOfstreamClummpFormat(*in.AP, f);
  // The membership block leaves the stream so; set it explicitly all the same.
  f << std::fixed << std::setprecision(15) << std::setfill('0');

  if (in.beta_length != 0) {
    f << "Predicted Clustering Probabilities for Samples" << "\n";
    WriteInOfstreamClummpFormat(*in.PPM, f);
    f << std::fixed << std::setprecision(15) << std::setfill('0');
    for (size_t v = 0; v < in.PPMqual->size(); ++v) {
      // A hex escape takes in every hex digit after it, so text put straight after \xB0 must not
      // start with 0-9 or a-f.
      f << "Predicted Clustering Probabilities Averaged over Individuals from the Same Class "
           "of the Qualitative Variable n\xC2\xB0"
        << (v + 1) << "\n";
      WriteInOfstreamClummpFormat((*in.PPMqual)[v], f);
      f << std::fixed << std::setprecision(15) << std::setfill('0');
    }
  }

  f << "Estimated Allele Frequencies" << "\n";
  for (int k = 0; k < K; ++k) {
    // The zero fill turns cluster index 0 into "01"; loci and alleles are padded to three digits
    // in the same way.
    f << "Cluster " << std::setw(2) << (k + 1) << "\n";
    for (int l = 0; l < in.L; ++l) {
      f << "Locus " << std::setw(3) << (l + 1) << "\n";
      // The allele list sets how many lines are written, so pbar[k][l] must hold at least as many
      // entries, in the same order.
      const INT_VCTR_1D &av = (*in.alleleV)[l];
      for (size_t j = 0; j < av.size(); ++j)
        f << "Allele " << std::setw(3) << av[j] << "\t" << std::setw(17) << (*in.pbar)[k][l][j]
          << "\n";
      f << "\n";
    }
    f << "\n";
  }
  f << "\n";

  f << "Estimated Mixing Proportions" << "\n";
  for (int k = 0; k < K; ++k) f << std::setw(17) << (*in.pi)[k] << "\n";
  f << "\n\n\n";

  // PPM, PPMqual, betaBar, BH and wbar are read only with covariates and may stay null without
  // them.
  if (in.beta_length == 0) return;

  // With K = 1 there is no BH[0] to take sizes from, and the coefficient loops below write only
  // their headings.
  if (K > 1) {
    SaveBetaToMyFile(*in.BH, betaStockPath);
  } else {
    SaveEmptyBetaHistory(in.TotalSweep, in.beta_length, betaStockPath);
  }

  f << "Estimated Beta and Significance Level:" << "\n";
  for (int k = 1; k < K; ++k) {
    f << k << ":" << "\t";
    for (int c = 0; c < in.beta_length; ++c) {
      // Skips the sweeps before firstKept; firstKept + KeptSweep must not exceed the length of
      // this history.
      const double *kept = (*in.BH)[k - 1][c].data() + in.firstKept;
      f << std::setw(17) << (*in.betaBar)[k - 1][c] << " " << Significance(kept, in.KeptSweep)
        << "\t";
    }
    f << "\n";
  }
  f << "\n" << "100% '****' 99.9 % '***' 99% '**' 95% '*' 90% '-' 0% " << "\n" << "\n\n\n";

  f << "95 % Bayesian Confidence Interval for Estimated Beta:" << "\n";
  for (int k = 1; k < K; ++k) {
    f << k << ":" << "\t";
    for (int c = 0; c < in.beta_length; ++c) {
      const double *kept = (*in.BH)[k - 1][c].data() + in.firstKept;
      // CI formats its numbers in a stream of its own, so the 15 fixed decimals set here don't
      // reach them.
      f << std::setw(17) << CI(kept, in.KeptSweep, 0.025, 0.975) << "\t";
    }
    f << "\n";
  }
  f << "\n\n\n";

  f << "Estimated Latent Variable W:" << "\n";
  const DBL_VCTR_2D &w = *in.wbar;
  for (size_t i = 0; i < w.size(); ++i) {
    f << i << ":" << "\t";
    for (int k = 0; k + 1 < K; ++k) f << std::setw(17) << w[i][k] << "\t";
    f << "\n";
  }
}

}  // namespace

void WriteTextResults(const std::string &trPath, const std::string &betaStockPath,
                      const CTextResultsInput &in) {
  WriteWholeFile(trPath, "WriteTextResults", [&](std::ostream &f) { WriteTextResultsBody(f, betaStockPath, in); });
}

}  // namespace fenk
