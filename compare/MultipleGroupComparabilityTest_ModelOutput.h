// MultipleGroupComparabilityTest_ModelOutput: the fits, the numbers and the generator state of one test.
#pragma once

#include "compare/ComparabilityTestResults.h"
#include "results/bmClusteringRecords.h"
#include "stats/RandomZeroToOne.h"

class MultipleGroupComparabilityTest_ModelOutput {
public:
    MultipleGroupComparabilityTest_ModelOutput();
    MultipleGroupComparabilityTest_ModelOutput(const MultipleGroupComparabilityTest_ModelOutput& other);
    ~MultipleGroupComparabilityTest_ModelOutput();
    MultipleGroupComparabilityTest_ModelOutput& operator=(const MultipleGroupComparabilityTest_ModelOutput& other);
    MultipleGroupComparabilityTest_ModelOutput& operator=(int);

    void _initToDefault() {}
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }
    // Frees the bulky data of the stored fits; selections and SSEs stay.
    void releaseData();

    // On input it may hold fits to be reused.
    MultipleGroupBMResults oGroupResults;
    ComparabilityTestResults oTestResults;
    // State at the end of the test; the caller continues its stream from it.
    ClassesRandomFuns::RandomZeroToOne oRandom;
};
