// ComparabilityTestResults: the numbers of one comparability test of groups.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/BmString.h"
#include "stats/RandomZeroToOne.h"

class ComparabilityTestResults {
public:
    ComparabilityTestResults();
    ComparabilityTestResults(const ComparabilityTestResults& other);
    ~ComparabilityTestResults();
    ComparabilityTestResults& operator=(const ComparabilityTestResults& other);
    // Any integer resets the record (the array templates build their elements so).
    ComparabilityTestResults& operator=(int);

    void _initToDefault();
    // Frees the generator's state only.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }

    // Replaces the text of out with the record's one-block summary.
    void print(BmString& out) const;

    int32_t lK = -1;
    int32_t lNumeratorDF = -1;
    int32_t lDenominatorDF = -1;
    // Statistics of the permutation distribution, the observed one included.
    int32_t lNumAllPerm = 0;
    double dPValue = -1.0;
    double dAlpha = -1.0;
    double dF = -std::numeric_limits<double>::infinity();
    double dPFromDistrib = -std::numeric_limits<double>::infinity();
    // Until a test has run the hypothesis of one shared model counts as rejected.
    bool bRejected = true;
    ClassesRandomFuns::RandomZeroToOne oRandom;
};
