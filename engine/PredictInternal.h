// The prediction's steps as its command line needs them: besides the message,
// whether a file could not be opened, which stream a message belongs to and
// whether a failure comes from the parameters (the command line then repeats
// its usage). Only the command line (PredictCommand.cpp) calls these; the
// shell and everything else use PredictUtilities.h.
#ifndef FENK_PREDICTINTERNAL_H
#define FENK_PREDICTINTERNAL_H

#include <string>
#include <vector>

#include <gsl/gsl_rng.h>

#include "EngineExit.h"
#include "PredictUtilities.h"

namespace fenk {

// A failure either comes from the prediction's parameters or from a file.
enum class PredictionFailure { None, Parameters, File };

// LoadQualInfoFromData's reading, its failure's message in msg. openFailed
// tells an unopenable file apart from bad content.
bool LoadQualLevels(int N, int nbQualVar, int nbQuantVar, int L, int A, int ER, int EC, bool specialFormat,
                    bool hasReferenceCol, bool isRecAllele, bool hasSpatialCoord, LEVEL_SETS &levelS,
                    const std::string &F, std::string &msg, bool &openFailed);

// Width of the design matrix of new individuals for these level sets; -1 for
// an empty set.
long long NewDesignWidth(const LEVEL_SETS &levelS, int nbQuantVar, bool hasSpatialCoord);

// LoadNewData's reading, its failure's message in msg. toStandardError: the
// message belongs on standard error (matrices the caller did not size).
bool LoadNewDesign(DBL_VCTR_2D &newDataC, DBL_VCTR_2D &newDataXtild, int newER, int newEC, int nbQuantVar,
                   bool hasSpatialCoord, const LEVEL_SETS &levelS, const std::string &newF, std::string &msg,
                   bool &toStandardError);

// The whole of predict, its failure's message in msg. A chart that cannot be
// written leaves its own lines in chartLines, to be printed before msg.
PredictionFailure RunPrediction(bool adm, const std::string &betaFile, DBL_VCTR_2D &Xtild, int K, int trendDegree,
                                const std::string &outFile, bool plot, gsl_rng *rng, std::string &msg,
                                std::vector<MessagePart> &chartLines);

}  // namespace fenk

#endif
