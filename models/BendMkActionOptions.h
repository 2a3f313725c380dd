// BendMkActionOptions: every setting of one segmented-regression fit, with its printout.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"

// Search methods of lSearchMethod.
enum BendMkSearchMethod : int32_t { kGridSearch = 0, kHudsonMethod = 1, kCubicSpline = 2 };

class BendMkActionOptions {
public:
    BendMkActionOptions();
    BendMkActionOptions(const BendMkActionOptions& other);
    ~BendMkActionOptions();

    BendMkActionOptions& operator=(const BendMkActionOptions& other);
    // Any int resets the record to its defaults.
    BendMkActionOptions& operator=(int);

    void _initToDefault();
    // Empties the texts, vectors and matrices and the BIC code; the levels,
    // counts and model indicators keep their values.
    void _delete_Pointer();
    void _release_AllocatedStorage();

    // One line per option: its label, its value.
    BmString PrintOptions() const;

    int32_t lIndicatorBMAction = 0;
    int32_t lNumClusters = 0;
    int32_t lNumPerm = 0;
    double dAlpha = 0.0;
    double dBMSigLevel = 0.05;
    double dAPCSigLevel = 0.05;
    double dAAPCSigLevel = 0.05;
    double dClstSigLevel = 0.05;
    double dJumpCompSigLevel = 0.05;
    int32_t lIndicatorModelType = 2;
    int32_t lIndicatorLogModel = 1;
    int32_t lJumpModel = 0;
    double dJumpPoint = -1.0;
    int32_t lSearchMethod = kGridSearch;
    bool bUseBIC = false;
    double dSeed = 1.0;
    int32_t lNEnd = 0;
    int32_t lNBetwn = 0;
    int32_t lNMidpt = 0;
    BmString strLogFile;
    int32_t lMaxBMNum = 0;
    int32_t lMinBMNum = 0;
    int32_t lAutoCorrelation = 0;
    double dPhi = 0.0;
    ColumnVector cvTauPredefined;
    bool bUseTauPredefined = false;
    BmString strResamplingMethod{"Simulating"};
    BmString strQuantileType{"ZValue"};
    BmString mystrOmegaType{"ordered"};
    int32_t lTrueNumClusters = -1;
    bool bTestingAfterParallelCal = false;
    // Criterion codes of this record: 1 modified BIC, 2 BIC, 3 BIC3, 4 BIC
    // counting the bendmarks; the best-number search numbers them differently
    // (see BestBMRegModel::searchCodeFromOptionsCode).
    int32_t lBMBICMethod = 0;
    double dShiftX = 0.0;
    Matrix mExtraRows;
    Matrix mBlockDesign;
    bool bUseMADWD = false;
    double dMinPPD = 0.0;
    // Vector width of the location search (2, 4 or 8 lanes; 0 for the widest
    // the processor supports). It changes the speed only, never a result.
    int32_t lSearchLanes = 0;
};
