// BestBMRegModel_ModelInfo: the input of the search for the best number of bendmarks.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "models/BaseBMRegModel_ModelInfo.h"
#include "models/BendMkActionData.h"
#include "stats/RandomZeroToOne.h"

class BestBMRegModel_ModelInfo {
public:
    BestBMRegModel_ModelInfo();
    BestBMRegModel_ModelInfo(const BestBMRegModel_ModelInfo& other);
    ~BestBMRegModel_ModelInfo();

    BestBMRegModel_ModelInfo& operator=(const BestBMRegModel_ModelInfo& other);
    BestBMRegModel_ModelInfo& operator=(int);

    // The counts, the code, the text and dAlpha; data, matrices, template and
    // generator are left as they are.
    void _initToDefault();
    void _delete_Pointer();
    void _release_AllocatedStorage();
    // Drops the data and the matrices between uses; the settings, the text
    // and the generator stay.
    void releaseData();

    BendMkActionData cBendMkActionData;
    Matrix mW;
    Matrix mV;
    Matrix mSqrtW;
    Matrix mSqrtV;
    int32_t lMaxBMNum = 0;
    int32_t lMinBMNum = 0;
    // Selection code of the search (0 permutation tests, 1 MBIC, 2 BIC, 3 MIC,
    // 4 BIC3, 5 BIC with BIC3 beside it, 6..9 weighted BICs). An options
    // record numbers its criteria differently: translate its code with
    // BestBMRegModel::searchCodeFromOptionsCode.
    int32_t lBMBICMethod = 0;
    BmString strSpecialCalc;
    int32_t lNumPerm = 0;
    BaseBMRegModel_ModelInfo cBaseBMRegModel_ModelInfo;
    ClassesRandomFuns::RandomZeroToOne cRandomZeroToOne;
    double dAlpha = 0.05;
};
