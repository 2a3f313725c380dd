// BestBMRegModel_ModelOutput: the per-number fits and the selection of the best-number search.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BaseBMRegModel_ModelOutput.h"
#include "models/PermutationResults.h"
#include "stats/RandomZeroToOne.h"

class BestBMRegModel_ModelOutput {
public:
    BestBMRegModel_ModelOutput();
    BestBMRegModel_ModelOutput(const BestBMRegModel_ModelOutput& other);
    ~BestBMRegModel_ModelOutput();

    BestBMRegModel_ModelOutput& operator=(const BestBMRegModel_ModelOutput& other);
    BestBMRegModel_ModelOutput& operator=(int);

    void _initToDefault();
    void _delete_Pointer();
    void _release_AllocatedStorage();
    // Frees the bulky data of every stored per-number fit, keeping its results.
    void releaseData();

    // The fit of number k at index k - lMinBMNum.
    OneDimensionArray<BaseBMRegModel_ModelOutput> capcModelOutput;
    // Entry k - lMinBMNum + 1.
    ColumnVector cvCriterion;
    int32_t lBestBMNum = -1;
    OneDimensionArray<PermutationResults> capcPermutationResults;
    int32_t lFitDone = 0;
    ClassesRandomFuns::RandomZeroToOne cRandomZeroToOne;
    ColumnVector cvCriterionBIC3;
    int32_t lBestBMNumBIC3 = -1;
};
