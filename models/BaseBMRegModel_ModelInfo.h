// BaseBMRegModel_ModelInfo: the input of one segmented-regression fit with a given number of bendmarks.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BaseBMRegModel_FittingData.h"
#include "models/BendMkActionData.h"

class BaseBMRegModel_ModelInfo {
public:
    BaseBMRegModel_ModelInfo();
    BaseBMRegModel_ModelInfo(const BaseBMRegModel_ModelInfo& other);
    ~BaseBMRegModel_ModelInfo();

    BaseBMRegModel_ModelInfo& operator=(const BaseBMRegModel_ModelInfo& other);
    BaseBMRegModel_ModelInfo& operator=(int);

    // The scalar defaults; empties cvTauPredefined.
    void _initToDefault();
    // Releases the data, the series, the matrices, the fitting data and the
    // predefined locations; the scalars stay.
    void _delete_Pointer();
    void _release_AllocatedStorage();
    // As _delete_Pointer, but the predefined locations stay.
    void releaseData();
    // The settings of other: every scalar and the predefined locations, none of
    // the data, the weights or the fitting data.
    void assignSettings(const BaseBMRegModel_ModelInfo& other);

    BendMkActionData cBendMkActionData;
    // Element 0 is not used: the observed series takes its place.
    OneDimensionArray<ColumnVector> capcvObsPermutedY;
    Matrix mW;
    Matrix mV;
    Matrix mSqrtW;
    Matrix mSqrtV;
    BaseBMRegModel_FittingData cBaseBMRegModel_FittingData;
    double dShiftXOutSide = 0.0;
    int32_t lIndicatorModelType = 2;
    int32_t lBMNum = 0;
    int32_t lFittingMethods = 0;
    int32_t lSearchMethod = 0;
    int32_t lJumpModel = 0;
    double dJumpPoint = -1.0;
    int32_t lNEnd = 2;
    int32_t lNBetwn = 2;
    int32_t lNMidpt = 0;
    int32_t lIndicatorLogModel = 0;
    ColumnVector cvTauPredefined;
    bool bUseTauPredefined = false;
    double dAlpha = 0.05;
    double dBMSigLevel = 0.05;
    double dAPCSigLevel = 0.05;
    double dAAPCSigLevel = 0.05;
    double dClstSigLevel = 0.05;
    // The MADWD screening settings of the run: the fit does not read them, it
    // hands them through to its output so that whoever reads the fitted model
    // knows the screening it was made under.
    bool bUseMADWD = false;
    double dMinPPD = 0.0;
    // When true the fit leaves X where the caller put it instead of moving the
    // smallest X to 0; a caller that needs its own X scale sets it per input.
    bool noXShift = false;
};
