// Prediction for new data from registered runs, through the engine's own
// prediction routines, so that the shell writes what `fenk -predict` writes.
//
// What: reads the level sets of the project's qualitative covariates, builds
// the design matrix of the new individuals once, then predicts run by run.
// Contract: nothing here shows a box or ends the process; each step returns
// false with the engine's message. A run's failure writes nothing for it.
// Notes: the design matrix holds all nine trend terms; each run uses the
// leading columns of its own trend degree, so runs of different degrees
// share one matrix. Cost: one read of each data file, then O(N * B * K)
// per run plus its draws.
#ifndef FENK_PREDICTION_H
#define FENK_PREDICTION_H

#include <QString>
#include <gsl/gsl_rng.h>

#include "PredictUtilities.h"
#include "project.h"

// Output base of a run's prediction (no extension): the run directory, the
// project's data file name, "PPM_" and the code.
QString predictionOutputBase(const Project &project, const Run &run, const QString &code);

// The level sets of the project's qualitative covariates, read from its data
// file; none are read without such covariates. False with the reader's
// message, also when the file yields another number of sets.
bool loadPredictionLevels(const Project &project, fenk::LEVEL_SETS &levels, QString &message);

// The design matrix (n rows) of the new data file with r extra rows and c
// extra columns, in the project's column order. False with the message.
bool loadPredictionDesign(const Project &project, const fenk::LEVEL_SETS &levels, const QString &newData,
                          int n, int r, int c, fenk::DBL_VCTR_2D &design, QString &message);

// Predicts one run with covariates into predictionOutputBase(...) + ".txt"
// (and ".png" with plot), drawing from rng. An earlier chart of this code
// that a prediction without plot would leave beside the new table is
// removed. False with the message; the run's earlier outputs of this code
// are then removed too, so none passes for this prediction.
bool predictRun(const Project &project, const Run &run, fenk::DBL_VCTR_2D &design, const QString &code,
                bool plot, gsl_rng *&rng, QString &message);

#endif
