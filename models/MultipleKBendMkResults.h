// MultipleKBendMkResults and OneGroupBMModel: results of one data set fitted with every number of bendmarks.
#pragma once

#include <cstdint>

#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"
#include "foundation/TwoDimensionArray.h"
#include "models/BMMParameterResults.h"
#include "models/BasicBendMkResults.h"
#include "models/BendMkActionData.h"
#include "models/BendMkActionOptions.h"
#include "models/PermutationResults.h"

// Element i of capResults has k = lKMin + i; capcapResults and
// capcapPermResults hold the same per group.
class MultipleKBendMkResults {
public:
    MultipleKBendMkResults();
    MultipleKBendMkResults(const MultipleKBendMkResults& other);
    ~MultipleKBendMkResults();

    MultipleKBendMkResults& operator=(const MultipleKBendMkResults& other);
    // Any int releases the record and resets it (the array templates do that).
    MultipleKBendMkResults& operator=(int);

    // lKMin 0, lKHat -1, lBestFit -1, strSelectionMethod "NA"; arrays untouched.
    void _initToDefault();
    // Releases the six arrays and empties strSelectionMethod; the integers stay.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }

    // The evaluation printout; lFlag goes on to the model printouts.
    void PrintResults(BmString& strText, int32_t lFlag) const;
    // MeanAbsSegmentDifference of the best-fitting combined models of the two records.
    double MeanAbsBestFitDifference(const MultipleKBendMkResults& other) const;

    int32_t lKMin = 0;
    OneDimensionArray<BasicBendMkResults> capResults;
    OneDimensionArray<OneDimensionArray<BasicBendMkResults>> capcapResults;
    int32_t lKHat = -1;
    int32_t lBestFit = -1;
    OneDimensionArray<int32_t> caplBestFit;
    OneDimensionArray<PermutationResults> capPermResults;
    OneDimensionArray<OneDimensionArray<PermutationResults>> capcapPermResults;
    BmString strSelectionMethod{"NA"};
    OneDimensionArray<OneDimensionArray<BmString>> capcapstrNotes;
};

// One evaluation case: its data and options, one multiple-k result per group,
// the parameter results of every group (row) and k (column k - minimum).
class OneGroupBMModel {
public:
    OneGroupBMModel();
    OneGroupBMModel(const OneGroupBMModel& other);
    ~OneGroupBMModel();

    OneGroupBMModel& operator=(const OneGroupBMModel& other);

    void _initToDefault();
    // Data and options back to their defaults; the arrays released.
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }

    void PrintResults(BmString& strText, int32_t lFlag) const;

    BendMkActionData actionData;
    BendMkActionOptions actionOptions;
    OneDimensionArray<MultipleKBendMkResults> capMultipleK;
    TwoDimensionArray<BMMParameterResults> paramResults;
    int32_t lSimulationID = -1;
};
