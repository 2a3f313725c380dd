// PermutationResults: the outcome of one permutation test of k0 against k1 bendmarks.
#pragma once

#include <cstdint>
#include <limits>

#include "foundation/BmString.h"

class PermutationResults {
public:
    PermutationResults();
    PermutationResults(const PermutationResults& other);
    ~PermutationResults();

    PermutationResults& operator=(const PermutationResults& other);
    // Any int resets the record to its defaults (the array templates do that).
    PermutationResults& operator=(int);

    void _initToDefault();
    void _delete_Pointer() {}
    void _release_AllocatedStorage() { _delete_Pointer(); }

    // One paragraph with every field except the flag.
    BmString PrintResults() const;

    int32_t lK0 = -1;
    int32_t lK1 = -1;
    int32_t lNumeratorDF = -1;
    int32_t lDenominatorDF = -1;
    int32_t lNumAllPerm = 0;
    double dPValue = -1.0;
    double dAlpha = -1.0;
    double dF = -std::numeric_limits<double>::infinity();
    double dPFromDistrib = -std::numeric_limits<double>::infinity();
    int32_t lFinalSelectedModel = -1;
    bool bNullNotRejected = false;
};
