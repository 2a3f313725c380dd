// BasicBendMkResults: everything known about one fitted bendmark model with a fixed number of bendmarks.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"
#include "models/BMMParameterResults.h"
#include "models/BendMkActionData.h"
#include "models/BendMkActionOptions.h"

// Working storage of the evaluation harness's AAPC runs; nothing else reads it
// and a copy of the record leaves it behind.
struct BasicBendMkEvalVectors {
    ColumnVector cvHead[4];
    OneDimensionArray<ColumnVector> capcvArrays[6];
    ColumnVector cvTail[4];
};

// A plain record with value semantics. Layouts: mLimitsCI is 2 x k (row 1
// the upper limits, row 2 the lower ones); mSSEProfile is G x k, cell (i, j)
// for bendmark j at grid point i. It holds 1e50 exactly where no admissible
// placement puts bendmark j there. The other cells are what the bendmark
// limits read: against their threshold T = dSSE + k MSE F (F the
// 1 - dBMSigLevel quantile of F(k, df)), for each bendmark, from either end
// up to its first cell at most T, a cell is at most T exactly where the
// smallest error sum of its placements is, then holding an error sum at most
// T of one of them (not always the smallest), and holds a value above T
// otherwise (+infinity where no placement was fitted). The cells between a
// bendmark's first and last cell at most T hold an error sum met there or
// +infinity. A small pruned search and the exhaustive one fill every cell
// with its smallest error sum. The APC and AAPC tables have 10 columns. A default record has dSSE and dBIC +infinity: a
// model that was never fitted must never look like an exact fit.
class BasicBendMkResults {
public:
    BasicBendMkResults();
    BasicBendMkResults(const BasicBendMkResults& other);
    ~BasicBendMkResults();

    BasicBendMkResults& operator=(const BasicBendMkResults& other);
    // Any int releases the record and resets it (the array templates do that).
    BasicBendMkResults& operator=(int);

    // Scalars and every vector and matrix from cvBetaDelta to mSpecialWorkB
    // back to their defaults; the per-group arrays, the parameter results, the
    // labels, the data, the options and the evaluation storage stay.
    void _initToDefault();
    // Releases every owned vector, matrix, array and embedded record; the
    // scalars keep their values.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }
    // Drops the data of a result that is kept (the harness does).
    void releaseActionData();

    // The 9-value AAPC summary over range(1)..range(2) from the parameter
    // results, segment slopes taken as uncorrelated: slope S, SE, df, AAPC,
    // lower, upper, not-zero flag, z = S / SE, two-sided normal p-value. The t
    // quantile (parameter results' dDF) serves a range inside one segment, the
    // normal quantile any other. Without parameter results: 9 zeros. A range
    // inside one segment with dDF <= 0 has no t quantile: its limits and flag
    // are then not a number.
    void calcAAPC(const ColumnVector& range, ColumnVector& result) const;

    // True at the first i with B(i) <= a and b <= B(i+1); both ends inclusive.
    static bool isRangeInOneSegment(const ColumnVector& cvBoundaries, double a, double b);

    // The two evaluation routines live in models/BasicBendMkResults_print.cpp.
    // The evaluation printout of the model (values "%-lf", flags true/false);
    // with lFlag 1 the predicted values are written as exp(value).
    void PrintResults(BmString& strText, int32_t lFlag) const;
    // The mean over the observation points x(1..n-1) of the absolute
    // difference of the two models' APC-table segment values.
    double MeanAbsSegmentDifference(const BasicBendMkResults& other) const;

    int32_t lBMNum = 0;
    int32_t lMBETA = 0;
    ColumnVector cvBetaDelta;
    ColumnVector cvTau;
    OneDimensionArray<ColumnVector> capcvPredY;
    OneDimensionArray<ColumnVector> capcvErrors;
    double dSSE = std::numeric_limits<double>::infinity();
    bool bPerfectFit = false;
    Matrix mXWX;
    Matrix mAuxXWX;
    ColumnVector cvJumpGammaInfo;
    ColumnVector cvJumpInterceptInfo;
    ColumnVector cvJumpCompRatio;
    Matrix mSSEProfile;
    Matrix mLimitsCI;
    double dBIC = std::numeric_limits<double>::infinity();
    double dDegreeFreedom = 0.0;
    int32_t lNumParams = 0;
    double dMSE = 0.0;
    double dPhi = 0.0;
    BMMParameterResults paramResults;
    double dAlpha = 0.0;
    double dBMSigLevel = 0.05;
    double dAPCSigLevel = 0.05;
    double dAAPCSigLevel = 0.05;
    double dSpecialAAPCSigLevel = 0.05;
    ColumnVector cvObsX;
    ColumnVector cvGrid;
    Matrix mAAPCRanges;
    Matrix mAPCTable;
    Matrix mAAPCTable;
    Matrix mSpecialAAPCs;
    Matrix mSpecialWorkA;
    Matrix mSpecialWorkB;
    OneDimensionArray<BmString> capstrIntervalInfo;
    BendMkActionData actionData;
    BendMkActionOptions actionOptions;
    int32_t lNumAAPCMethods = 10;
    BasicBendMkEvalVectors capcvEvalVectors;
};

// Moves the X data and the fitted model along the X axis by dShift: the
// limits, the bendmarks, the intercepts (beta(g) - dShift * beta(m)) and, in a
// jump model, the jump point; the model is then the same line over the moved X.
void shiftXValues(OneDimensionArray<ColumnVector>& capcvX, BasicBendMkResults& results, double dShift);
