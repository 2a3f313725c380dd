// BestBMRegModel: the working object of the search for the best number of bendmarks.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BestBMRegModel_ModelInfo.h"
#include "models/BestBMRegModel_ModelOutput.h"

// Holds the working tables of the permutation tests between numbers of
// bendmarks. A copy is an empty working object: nothing a caller reads
// lives here.
class BestBMRegModel {
public:
    BestBMRegModel() { _initToDefault(); }
    BestBMRegModel(const BestBMRegModel&) {}
    ~BestBMRegModel() { _release_AllocatedStorage(); }

    BestBMRegModel& operator=(const BestBMRegModel&) { return *this; }

    void _initToDefault() {}
    void _delete_Pointer() {}
    void _release_AllocatedStorage() { _delete_Pointer(); }

    // The options record (BendMkActionOptions::lBMBICMethod: 1 modified BIC,
    // 2 BIC, 3 BIC3, 4 BIC counting the bendmarks, anything else none) and
    // the search (BestBMRegModel_ModelInfo::lBMBICMethod) number their
    // criteria apart. This gives the search code that computes the criterion
    // the options ask for: 0 (no criterion: permutation tests) stays 0, 1 and
    // 2 stay, 3 and 4 both become the search's BIC3 (4), whose penalty counts
    // the bendmark locations among the parameters; any other code becomes -1,
    // which selects nothing.
    static int32_t searchCodeFromOptionsCode(int32_t optionsCode);

    // SSE table of the last test: rows k0 and k1, one column per data set,
    // column 1 for the observed data.
    Matrix mPermSSE;
    OneDimensionArray<Matrix> capmPermSSE;
    // Data sets of the last test, element 0 the observed data.
    OneDimensionArray<ColumnVector> capcvPermY;
    OneDimensionArray<OneDimensionArray<ColumnVector>> capcapcvPermY;
    OneDimensionArray<ColumnVector> capcvTransformedErrors;
    OneDimensionArray<ColumnVector> capcvPredY;
};
