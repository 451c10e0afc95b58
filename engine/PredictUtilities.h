// Prediction mode: cluster memberships of new individuals from the regression
// coefficients of an earlier run.
//
// What: `fenk -predict` reads a run's beta file and a new data file of
// covariate values (with qualitative covariates also the run's data file, for
// the levels of those covariates), builds the design matrix of the new
// individuals in the run's column order, draws memberships from the run's
// model and writes a membership file and a bar chart. Its command line is
// PredictCommand.h, part of fenk's; the shell calls the routines below.
// Contract: nothing here prints a failure or ends the process; every reader
// and `predict` report a failure by a false result with a message naming the
// file in *message, or, when message is null, throw it as EngineExit (status
// 1) for the command line to print. fenk turns a failure into status 1. A
// short or malformed input file, a qualitative code the training data lack, or
// a number of clusters that leaves no coefficient is refused before any
// output file is written.
// Notes: design-matrix columns are 1 (intercept), the effect-coded qualitative
// blocks (|levels| - 1 columns per covariate), the quantitative covariates,
// then with coordinates always all nine trend terms x, y, x^2, y^2, xy, x^3,
// y^3, x^2y, xy^2; a run of trend degree T uses only the first
// B = width - 9 + W of them, W = (T+1)(T+2)/2 - 1 trend terms (B = width
// without coordinates).
// Prediction costs O(N * B * K) plus the draws.
#ifndef FENK_PREDICTUTILITIES_H
#define FENK_PREDICTUTILITIES_H

#include <set>
#include <string>
#include <vector>

#include <gsl/gsl_rng.h>

#include "VectorUtilities.h"

namespace fenk {

// Level sets of the qualitative covariates: set q holds the distinct codes of
// covariate q in the training data file, ascending. Code c has level index =
// its position in the set.
typedef std::vector<std::set<int>> LEVEL_SETS;

// Passes without admixture: each adds one probit draw per individual.
constexpr int kPredictionPasses = 10;

// Number of coefficients per cluster of a run of trend degree `trendDegree`
// (-1..3) for a new design matrix `width` columns wide; 0 when the degree is
// out of range or the width cannot hold the run's columns.
int PredictionCoefficientCount(int width, int trendDegree);

// Appends nbQualVar sets to levelS and fills them from the run's data file F
// (N individuals of ploidy A at L loci, ER extra rows, EC extra columns; the
// flags give its layout). Dummy rows are not read. False, with the message,
// when the file cannot be opened, ends early or holds a code that is not an
// integer, or when the counts cannot describe a file (N or A below 1, a
// negative count); the sets of a refused file are not all appended.
bool LoadQualInfoFromData(int N, int nbQualVar, int nbQuantVar, int L, int A, int ER, int EC,
                          const bool &specialFormat, const bool &hasReferenceCol, const bool &isRecAllele,
                          const bool &hasSpatialCoord, LEVEL_SETS &levelS, const std::string &F,
                          std::string *message = nullptr);

// Fills the design matrix newDataXtild (one row per new individual, sized by
// the caller with zeros, width 1 + sum(|levelS[q]| - 1) + nbQuantVar + 9 with
// coordinates) and the coordinates newDataC (at least as many rows, 2 columns)
// from the new data file newF. False, with the message, when a matrix is
// empty or misshapen, the file cannot be opened, ends early, holds a
// non-number, or holds a qualitative code that levelS lacks.
bool LoadNewData(DBL_VCTR_2D &newDataC, DBL_VCTR_2D &newDataXtild, int newER, int newEC, const int &nbQuantVar,
                 const bool &hasSpatialCoord, const LEVEL_SETS &levelS, const std::string &newF,
                 std::string *message = nullptr);

// Predicts the memberships of the rows of Xtild from the beta file of a run
// with K clusters and trend degree trendDegree, with (adm) or without the
// admixture model, and writes outFile + ".txt" (membership file) and, with
// plotPredBarplot, outFile + ".png". Refuses K < 2 without admixture and
// K < 1 with it. Writes nothing when it returns false, but for a chart that
// cannot be written: the membership file, written whole before it, stays.
bool predict(bool adm, const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int trendDegree,
             const std::string &outFile, bool plotPredBarplot, gsl_rng *&rng, std::string *message = nullptr);

// Probit model without admixture: kPredictionPasses passes; in each, every
// individual (row order) draws K-1 standard normals added to its linear
// predictors and joins the cluster of the largest value above 0 (else the
// reference cluster K-1). nClusterIndiv (N x K, zeros) receives the share of
// passes per cluster. B = coefficients per cluster.
bool predictNoAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B, DBL_VCTR_2D &nClusterIndiv,
                  gsl_rng *&rng, std::string *message = nullptr);

// Admixture model: each individual's row is one Dirichlet draw with
// parameters exp(linear predictor of cluster k), k = 0..K-1.
bool predictAdm(const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int B, DBL_VCTR_2D &nClusterIndiv,
                gsl_rng *&rng, std::string *message = nullptr);

// Reads the beta file into beta (B rows x Kc columns, sized by the caller):
// Kc groups of B reals, group k being cluster k; line breaks do not matter and
// values beyond Kc*B are ignored. False with the message when beta is unsized,
// the file cannot be opened, ends early or holds a non-number.
bool LoadBeta(DBL_VCTR_2D &beta, const std::string &File, std::string &message);

// Res = (first rows-of-B columns of A) x B. Res empty is sized; otherwise it
// must be rows-of-A x columns-of-B. False with the message on unsized or
// mismatched matrices (thrown when message is null, as the readers').
bool TroncateAndMult(DBL_VCTR_2D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_2D &B, std::string *message = nullptr);

}  // namespace fenk

#endif
