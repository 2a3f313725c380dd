// Small value records of the session: age-group definitions, excluded last points and the observation summary.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"

#include <cstdint>

// One age-group definition: a single age group of the adjustment variable, or a run
// of adjacent ones merged. Its users read and write the fields directly.
struct bmAdjustVarFormat {
    BmString sLabel;
    BmString sStartLabel;
    BmString sEndLabel;
    // Set by the group-compression dialog; -1 until then.
    int32_t iFirstGroup = -1;
    int32_t iLastGroup = -1;
    // 0-based indices of the member age groups, ascending.
    BmVector<int> vGroupIndices;
    BmVector<BmString> vGroupLabels;
    // -1.0 until the compression computed them.
    double dMinCount = -1.0;
    double dMaxCount = -1.0;
    double dAvgCount = -1.0;
    bool bCombined = false;
    bool bUserDefined = false;
};

// The data point of one cohort that is left out of the fit (session bool slot 68);
// all three are numbers kept as text.
struct LastYValue {
    BmString sIndepValue;
    BmString sDepValue;
    BmString sStdError;
};

// One group of an observation summary: the cohorts that have the same number of
// observations.
struct NumOfObs {
    int32_t iNumObs = 0;
    int32_t iNumCohorts = 0;
    BmVector<int> vCohortIndices;
    int32_t iMaxBendmarks = 0;
};
