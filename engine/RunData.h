// The data of one run, prepared for its sweeps: the data file read (and split
// into training and validation parts for a validation run) with the alleles
// of every locus numbered as it is read, and an estimate of the memory the
// run will need.
#ifndef FENK_RUNDATA_H
#define FENK_RUNDATA_H

#include <cstddef>
#include <vector>

#include "DataLayout.h"
#include "GenotypeCodes.h"
#include "ResultFiles.h"
#include "RunOptions.h"
#include "TrainingConfig.h"
#include "VectorUtilities.h"

namespace fenk {

// The data of a run in the forms its sweeps read: training and validation
// individuals split, alleles numbered.
struct RunInput {
  bool bValidation = false;

  // data that only the sweeps read
  INT_VCTR_1D isBase, isBase_valid;
  INT_VCTR_2D XQual, XQual_valid;
  DBL_VCTR_2D Xtild_valid;

  // allele numbers of the validation parts (the training individuals' at the
  // training loci are d.X)
  GenotypeCodes codesSame;     // NV x A x L, validation individuals
  GenotypeCodes codesNew;      // N x A x LV, validation loci

  // alleles of all training loci numbered in one range (offs[l] + allele index)
  int Jtot = 0;
  std::vector<int> offs;
  std::vector<int> offsNew;    // offsets of the validation loci in nValid
  int JnewTot = 0;
  int maxJ = 1;                // the most alleles of a training locus

  // The most bytes the data file's reader held at once (its value tables,
  // stores and arrays), about.
  size_t readerBytes = 0;
};

// The data file's layout as the run's options give it (coordinates exactly
// when a trend degree other than -1 is given).
DataLayout RunDataLayout(const RunOptions &o);

// Reads the data file into d (counts, design, levels, the allele numbers d.X
// with the ascending alleles of every locus, d.alleleV and d.J) and in; a
// validation run (bFIT) is split by the configuration's 1-based indices
// (training, in the configuration's order) and their complement
// (validation, in ascending order), each genotype read straight into its
// part: on individuals, validation individuals to in.codesSame; on loci,
// validation loci to in.codesNew, their alleles after the training loci's in
// d.alleleV. A locus is numbered over all the file's individuals. Prints the
// split. Errors throw EngineExit{1} with their message.
void LoadAndSplit(const RunOptions &o, bool bFIT, bool bValOnIndiv, const CTrainingConfig &tc, CRunData &d,
                  RunInput &in);

// Numbers the alleles of all training loci in one range, and those of the
// validation loci in another: in.offs, Jtot, maxJ, offsNew and JnewTot from d.J;
// a locus with missing copies takes one more number, theirs, after its alleles.
void SetAlleleOffsets(const CRunData &d, RunInput &in);

// Refuses (message, EngineExit{1}) a run that needs more memory than the
// machine has at the run's peak: while its data file is read (the reader's
// tables, in.readerBytes) or while it sweeps and writes its results (data,
// state, histories and the finishing stage's copies).
void CheckMemory(const RunOptions &o, const CRunData &d, const RunInput &in);

// What a run holds at its peak follows these counts; CheckMemory takes them
// from the data read, EstimateRunBytes from the data's dimensions alone.
struct RunFootprint {
  double N = 0, NV = 0;            // training and validation individuals
  double K = 0;                    // clusters
  double betaLength = 0;           // regression coefficients per cluster
  double sweeps = 0;               // total sweeps, burn-in included
  double Jtot = 0, JnewTot = 0;    // allele values of the training and validation loci
  double ploidy = 0, loci = 0;     // allele copies per individual, loci of the file
  double nQual = 0;                // qualitative covariates
  double codeBytes = 0;            // the genotypes' allele numbers
  double readerBytes = 0;          // the file reader's peak
};
// Bytes held at the run's peak.
long double RunPeakBytes(const RunFootprint &f);

// The dimensions of a run as known before its data file is read.
struct RunDimensions {
  long long N = 0, ploidy = 0, loci = 0, K = 0, sweeps = 0;
  int nQual = 0, nQuant = 0, trendDegree = -1;
  long long alleles = 0;  // allele values of all loci, where the file was counted; 0: unknown
};
// The bytes a run of these dimensions needs at its peak, by the formula of
// CheckMemory, with what only the file tells assumed where not given: four
// alleles per locus (two for SNPs, more for microsatellites, whose loci are
// few), eight levels per qualitative covariate and one byte per allele copy.
// The program itself (code, libraries, the charts' drawing) and its threads
// are not counted.
size_t EstimateRunBytes(const RunDimensions &dims);

}  // namespace fenk

#endif
