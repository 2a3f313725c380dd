// MultipleGroupCluestering_ModelInfo: the input of a clustering search over the groups of a cohort.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"
#include "models/BendMkActionData.h"
#include "models/BestBMRegModel_ModelInfo.h"

class MultipleGroupCluestering_ModelInfo {
public:
    MultipleGroupCluestering_ModelInfo();
    MultipleGroupCluestering_ModelInfo(const MultipleGroupCluestering_ModelInfo& other);
    ~MultipleGroupCluestering_ModelInfo();
    MultipleGroupCluestering_ModelInfo& operator=(const MultipleGroupCluestering_ModelInfo& other);
    MultipleGroupCluestering_ModelInfo& operator=(int);

    void _initToDefault();
    // Frees the data, matrices and arrays and empties both texts and cvEta; the numbers stay.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }
    // As _delete_Pointer, but the texts, numbers and cvEta stay and the settings only drop
    // their data.
    void releaseData();

    BendMkActionData groupData;
    // Left empty by the clustering run: each candidate builds its own weights.
    Matrix mWeight1;
    Matrix mWeight2;
    Matrix mWeight3;
    Matrix mWeight4;
    OneDimensionArray<Matrix> vmWeight1;
    OneDimensionArray<Matrix> vmWeight2;
    OneDimensionArray<Matrix> vmWeight3;
    OneDimensionArray<Matrix> vmWeight4;
    // 0 none, 1 estimated, 2 specified.
    int32_t lAutoCorrType = 0;
    double dPhi = 0.0;
    BestBMRegModel_ModelInfo bestModelInfo;
    BmString strCriterion{"JPerm-CBIC"};
    // "ordered" (any letter case) or anything else for unordered.
    BmString strOrder{"ordered"};
    int32_t lMaxNumClusters = 1;
    // Entry 1 is the MADWD threshold.
    ColumnVector cvEta;
    double dCompAlpha = 0.05;
    double dAlpha2 = 0.05;
};
