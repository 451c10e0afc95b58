// Dense matrix routines of the sampler: products, transpose, inverses, Cholesky
// factor, and the bound of a latent probit value.
//
// What: Mult (A·B, and A·b for a vector b), Mult_t (A·Bᵀ), Mult_t_left (Aᵀ·B),
// Transpose, choldc (lower Cholesky factor), InverseWithChol (inverse of a
// symmetric positive-definite matrix through GSL's Cholesky solve), Inverse
// (Gauss-Jordan without row exchange) and FindBound.
// Contract: the result comes first and is a different object from the operands.
// An empty result is sized by the routine (filled with 0); a sized one must have
// exactly the result's dimensions (every row) and is overwritten without
// allocating. Operands are non-empty and rectangular. On a dimension error the
// routine prints its message ("... Exiting...") on standard output and throws
// EngineExit{1}; the product routines first print the misfit sizes as
// "<size> vs <size>". choldc and InverseWithChol refuse a matrix that is not
// positive definite in floating point (a pivot that is 0 or less, infinite or
// NaN, a GSL error status, or a non-finite entry of the result: constant or
// collinear covariates, fewer individuals than coefficients, extreme values)
// with "Choldc Failed! Exiting..." and the line "exit", then EngineExit{1}, so
// nothing downstream samples on infinities. Rounding decides an exactly
// singular XᵀX: in random trials about half of them keep every pivot slightly
// positive and pass, with huge but finite entries. No relative tolerance can
// tell them apart from a valid, badly scaled design: their pivots reach 3e-14 of
// their diagonal entries, those of an uncentred degree-3 trend over one degree
// of longitude and latitude fall to the same 3e-14. Only a rank test on the
// design matrix itself (whose condition number is the square root) could.
// Notes: each entry of a product is accumulated from 0 over the summation index
// in increasing order, so results do not depend on the loop order chosen for the
// cache. Products cost rows × columns × inner size; choldc and the inverses
// O(n³). choldc reads only the upper triangle (with the diagonal) of its input
// and leaves zeros above the diagonal of its result.
#ifndef FENK_MATRIXUTILITIES_H
#define FENK_MATRIXUTILITIES_H

#include "VectorUtilities.h"

namespace fenk {

void Mult(DBL_VCTR_2D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_2D &B);
void Mult(DBL_VCTR_1D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_1D &B);
void Mult_t(DBL_VCTR_2D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_2D &B);
void Mult_t_left(DBL_VCTR_2D &Res, const DBL_VCTR_2D &A, const DBL_VCTR_2D &B);
void Transpose(DBL_VCTR_2D &res, const DBL_VCTR_2D &A);

void choldc(DBL_VCTR_2D &matrix, const DBL_VCTR_2D &mat);
void InverseWithChol(DBL_VCTR_2D &res, const DBL_VCTR_2D &A);
void Inverse(DBL_VCTR_2D &res, const DBL_VCTR_2D &A);

// The largest of 0 and Wi[j] for every j other than k (k: the individual's own
// cluster, or the cluster whose latent value is drawn).
double FindBound(const DBL_VCTR_1D &Wi, int k);

}  // namespace fenk

#endif
