// BaseBMRegModel_ModelOutput: the result of one segmented-regression fit with a given number of bendmarks.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BMMParameterResults.h"
#include "models/BaseBMRegModel_ModelInfo.h"

// A default output is a model that was never fitted: its residual sum of
// squares is +infinity, so it can never pass for a perfect fit.
class BaseBMRegModel_ModelOutput {
public:
    BaseBMRegModel_ModelOutput();
    BaseBMRegModel_ModelOutput(const BaseBMRegModel_ModelOutput& other);
    ~BaseBMRegModel_ModelOutput();

    BaseBMRegModel_ModelOutput& operator=(const BaseBMRegModel_ModelOutput& other);
    // Any int releases the record and resets it (the array templates do that).
    BaseBMRegModel_ModelOutput& operator=(int);

    void _initToDefault();
    // Releases the input copy, the parameter results and every vector,
    // matrix and array; the scalars stay.
    void _delete_Pointer();
    void _release_AllocatedStorage();
    // Frees the bulky data of a finished fit: the input copy's data, weights
    // and series, and the four stacked vectors. Every result stays.
    void releaseData();
    // As _delete_Pointer, but keeps what a resampled fit is read for:
    // the parameter results, cvTau, cvDistinctX and cvBeta.
    void releaseWorkData();

    int32_t lNumObs = 0;
    BaseBMRegModel_ModelInfo cBaseBMRegModel_ModelInfo;
    int32_t lBMNum = 0;
    int32_t lMBETA = 0;
    bool bTauFound = false;
    double dDegreeFreedom = 0.0;
    double dRSS = std::numeric_limits<double>::infinity();
    ColumnVector cvRSS;
    int32_t lNumParam = 0;
    ColumnVector cvBetaDelta;
    BMMParameterResults cBMMParameterResults;
    Matrix mXWX;
    ColumnVector cvTau;
    Matrix mRSSProfile;
    // One row per bendmark: lower limit, upper limit.
    Matrix mTauCI;
    OneDimensionArray<ColumnVector> capcvPredY;
    OneDimensionArray<ColumnVector> capcvPredYOnTaus;
    OneDimensionArray<ColumnVector> capcvErrors;
    bool bZeroRSS = false;
    ColumnVector cvJumpResults;
    ColumnVector cvJumpSumResults;
    ColumnVector cvCompRatioResults;
    double dMSE = 0.0;
    double dRSquare = 0.0;
    double dAdjRSquare = 0.0;
    double dSSTotal = 0.0;
    double dSSFit = 0.0;
    double dSSError = 0.0;
    double dSSYMinusError = 0.0;
    ColumnVector cvAllObsY;
    ColumnVector cvAllPredY;
    ColumnVector cvAllErrors;
    ColumnVector cvYMinusErrors;
    int32_t lNumObsAll = 0;
    Matrix mAAPCRanges;
    Matrix mAPCTable;
    Matrix mAAPCTable;
    ColumnVector cvDistinctX;
    ColumnVector cvGrid;
    OneDimensionArray<ColumnVector> capcvBetaDelta;
    OneDimensionArray<ColumnVector> capcvBeta;
    OneDimensionArray<ColumnVector> capcvTau;
    ColumnVector cvBeta;
};
