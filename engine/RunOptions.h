// The settings of one engine run, read from the command line.
#ifndef FENK_RUNOPTIONS_H
#define FENK_RUNOPTIONS_H

#include <string>

namespace fenk {

struct RunOptions {
  std::string F;           // data file name (-F)
  int N = 0;               // individuals (-N)
  int A = 0;               // ploidy: rows (or values) per individual and locus (-A)
  int L = 0;               // loci (-L)
  int K = 0;               // clusters (-K)
  double lambda = 0;       // Dirichlet allele-frequency prior parameter (-D)
  int TotalSweep = 0;      // total sweeps (-S)
  int BurnIn = 0;          // burn-in sweeps (-B)
  int BurnInStructure = 0; // structure burn-in sweeps (-BS)
  bool bBS = false;        // -BS given
  int trendDegree = -1;    // trend degree, -1: no coordinates in the file (-T)
  int nbQuantVar = 0;      // quantitative covariates (-X)
  int nbQualVar = 0;       // qualitative covariates (-XL)
  int ER = 0;              // extra rows at the top of the data file (-r)
  int EC = 0;              // extra columns at the start of each row (-c)
  int nd = 0;              // dummy individuals after the N individuals (-d)
  int nb_var_regr = 2;     // spatial dimension of the trend terms (-n)
  std::string FoI;         // input folder (-i)
  std::string FoO;         // output folder (-o)
  std::string run;         // run label (-orun or the caller's)
  bool bbase = false;      // reference column (-ref)
  bool isRecAllele = false;    // row of recessive alleles (-rcy/-rcn)
  bool specialFormat = false;  // one row per individual (-spy/-spn)
  bool bMissing = false;       // -M given: copies holding missingValue are missing data
  int missingValue = 0;        // the data file's code of a missing allele copy (-M)

  std::string FIFN;  // data file path
  std::string FOFN;  // result file prefix
};

}  // namespace fenk

#endif
