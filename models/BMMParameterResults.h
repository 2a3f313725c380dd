// BMMParameterResults: coefficient estimates of one fitted model per group, in both parameterisations.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"

// Every group matrix has 4 columns: estimate, standard error, t statistic,
// p-value. General form: rows 2i-1 and 2i are intercept and slope of segment
// i (2(k+1) rows); standard form: intercept, first slope, then the k slope
// changes (k+2 rows).
class BMMParameterResults {
public:
    BMMParameterResults();
    BMMParameterResults(const BMMParameterResults& other);
    ~BMMParameterResults();

    BMMParameterResults& operator=(const BMMParameterResults& other);
    // Any int releases the record and resets it (the array templates do that).
    BMMParameterResults& operator=(int);

    void _initToDefault();
    // Empties the arrays, matrices and vectors; the four scalars stay.
    void _delete_Pointer();
    void _release_AllocatedStorage();

    BmString PrintResults() const;

    int32_t lBMNum = 0;
    int32_t lNumGroups = 0;
    int32_t lMBETA = 0;
    double dDF = 0.0;
    OneDimensionArray<Matrix> capmGeneralParam;
    Matrix mCovBeta;
    OneDimensionArray<Matrix> capmStandardParam;
    ColumnVector cvBetaChPTParam;
    ColumnVector cvBetaDelta;
};
