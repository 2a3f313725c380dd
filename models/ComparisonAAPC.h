// ComparisonAAPC: whether two fitted bendmark models have the same AAPC over a range.
#pragma once

#include "foundation/BmMatrix.h"
#include "models/BasicBendMkResults.h"

// Set dAlpha and cvRanges (start and end for model 1, then for model 2),
// call compareAAPC, then read mResults (4 x 9): row 1 the ranges, rows 2 and
// 3 the AAPC summaries of the models (each at its own dAAPCSigLevel), row 4
// the difference d = AAPC1 - AAPC2, S1 - S2, SE_d by the delta method with
// the models independent, +infinity, the normal limits at dAlpha, the
// not-zero flag, z = d / SE_d and its two-sided p-value.
class ComparisonAAPC {
public:
    ComparisonAAPC();
    ComparisonAAPC(const ComparisonAAPC& other);
    ~ComparisonAAPC();

    ComparisonAAPC& operator=(const ComparisonAAPC& other);

    void _initToDefault();
    // Empties cvRanges and mResults; dAlpha stays.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }

    // cvRanges must hold exactly 4 values and dAlpha lie in (0, 1): anything
    // else is refused, since no normal quantile exists outside that range.
    void compareAAPC(const BasicBendMkResults& model1, const BasicBendMkResults& model2);
    // Both difference limits below 0 or both above 0 (false when either is not
    // a number); mResults must have been filled.
    bool IsAAPCSignificant() const;

    double dAlpha = 0.0;
    ColumnVector cvRanges;
    Matrix mResults;
};
