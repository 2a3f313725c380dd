// MultipleGroupComparabilityTest_ModelInfo: the input of one comparability test of groups.
#pragma once

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BendMkActionData.h"
#include "models/BestBMRegModel_ModelInfo.h"

// Fit 0 is all groups together, fit i group i alone; the per-fit weight arrays have G + 1
// entries in the order W, Sigma, Whalf, Sigmahalf, and mWeight1..4 hold entry 0 of them.
class MultipleGroupComparabilityTest_ModelInfo {
public:
    MultipleGroupComparabilityTest_ModelInfo();
    MultipleGroupComparabilityTest_ModelInfo(const MultipleGroupComparabilityTest_ModelInfo& other);
    ~MultipleGroupComparabilityTest_ModelInfo();
    MultipleGroupComparabilityTest_ModelInfo& operator=(const MultipleGroupComparabilityTest_ModelInfo& other);
    MultipleGroupComparabilityTest_ModelInfo& operator=(int);

    void _initToDefault();
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }
    // As _delete_Pointer, but the settings template keeps its text and generator.
    void releaseData();

    BendMkActionData oActionData;
    Matrix mWeight1;
    Matrix mWeight2;
    Matrix mWeight3;
    Matrix mWeight4;
    OneDimensionArray<Matrix> arrWeight1;
    OneDimensionArray<Matrix> arrWeight2;
    OneDimensionArray<Matrix> arrWeight3;
    OneDimensionArray<Matrix> arrWeight4;
    BestBMRegModel_ModelInfo oBestModelInfo;
    double dAlphaLevel = 0.05;
};
