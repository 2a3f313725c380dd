// Plain records of the clustering kept with a cohort's result: candidate-cluster fits, partitions, MADWD summary.
#pragma once

#include "foundation/BmMatrix.h"
#include "foundation/OneDimensionArray.h"
#include "models/BestBMRegModel_ModelOutput.h"
#include "stats/RandomZeroToOne.h"

#include <cstdint>

// The best-model fits of all groups together (fit 0) and of each group (fits 1..G).
class MultipleGroupBMResults {
public:
    MultipleGroupBMResults();
    MultipleGroupBMResults(const MultipleGroupBMResults& other);
    ~MultipleGroupBMResults();
    MultipleGroupBMResults& operator=(const MultipleGroupBMResults& other);
    // Any integer resets the record (the array templates build their elements so).
    MultipleGroupBMResults& operator=(int);

    void _initToDefault();
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }
    // Frees the bulky data of every stored fit; the entries, their selections and the
    // SSE vector stay.
    void releaseData();
    // One group: both fits are copies of the given output.
    void setFromSingleOutput(const BestBMRegModel_ModelOutput& output);

    int32_t lMinK = 0;
    int32_t lMaxK = 0;
    OneDimensionArray<BestBMRegModel_ModelOutput> arrBestModelOutput;
    int32_t lCommonK = -1;
    ColumnVector cvSSE;
    ClassesRandomFuns::RandomZeroToOne oRandom;
};

// One partition of the groups into K clusters.
class PartitionInfo {
public:
    PartitionInfo();
    PartitionInfo(const PartitionInfo& other);
    ~PartitionInfo();
    PartitionInfo& operator=(const PartitionInfo& other);
    // Whatever the integer: set_ALLData_Default.
    PartitionInfo& operator=(int);

    void _initToDefault();
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }
    void set_ALLData_Default();
    void releaseData();

    OneDimensionArray<OneDimensionArray<int32_t>> vvlClusterGroups;
    OneDimensionArray<MultipleGroupBMResults> vClusterResults;
    ColumnVector cvClusterSSE;
    // +infinity: never evaluated.
    double dTotalSSE;
};

// The MADWD summary of a clustering run.
class MDWDInfo {
public:
    MDWDInfo();
    MDWDInfo(const MDWDInfo& other);
    ~MDWDInfo();
    MDWDInfo& operator=(const MDWDInfo& other);
    MDWDInfo& operator=(int);

    void _initToDefault();
    void _delete_Pointer();
    void _release_AllocatedStorage() { _delete_Pointer(); }
    void releaseData() {}

    ColumnVector cvEta;
    Matrix mMDWD1;
    Matrix mMDWD2;
    Matrix mMDWD3;
    Matrix mMDWD4;
    OneDimensionArray<OneDimensionArray<OneDimensionArray<int32_t>>> vvvlClusterGroups;
};
