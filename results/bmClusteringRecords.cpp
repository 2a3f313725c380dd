// Plain records of the clustering: lifecycle operations and deep copies.
#include "results/bmClusteringRecords.h"

#include <limits>

// ---------------------------------------------------------------- MultipleGroupBMResults

MultipleGroupBMResults::MultipleGroupBMResults() { _initToDefault(); }

MultipleGroupBMResults::MultipleGroupBMResults(const MultipleGroupBMResults& other) { *this = other; }

MultipleGroupBMResults::~MultipleGroupBMResults() { _release_AllocatedStorage(); }

MultipleGroupBMResults& MultipleGroupBMResults::operator=(const MultipleGroupBMResults& other)
{
    if (this == &other) return *this;
    lMinK = other.lMinK;
    lMaxK = other.lMaxK;
    lCommonK = other.lCommonK;
    arrBestModelOutput = other.arrBestModelOutput;
    cvSSE = other.cvSSE;
    oRandom = other.oRandom;
    return *this;
}

// _delete_Pointer empties the containers but leaves the three K values, so both calls are needed
// for a full reset.
MultipleGroupBMResults& MultipleGroupBMResults::operator=(int)
{
    _delete_Pointer();
    _initToDefault();
    return *this;
}

void MultipleGroupBMResults::_initToDefault()
{
    lMinK = 0;
    lMaxK = 0;
    lCommonK = -1;
}

void MultipleGroupBMResults::_delete_Pointer()
{
    arrBestModelOutput._release_AllocatedStorage();
    cvSSE.CleanUp();
    oRandom._delete_Pointer();
}

void MultipleGroupBMResults::releaseData()
{
    for (int32_t i = 0; i < arrBestModelOutput.GetSize(); ++i) arrBestModelOutput[i].releaseData();
}

// Expects capcModelOutput to be sorted by lBMNum without gaps, since its ends give the range of K
// and the selected fit is found by offset: with fits 1 to 5 and lBestBMNum 3, the index is 3 - 1 =
// 2.
void MultipleGroupBMResults::setFromSingleOutput(const BestBMRegModel_ModelOutput& output)
{
    const int32_t n = output.capcModelOutput.GetSize();
    lCommonK = output.lBestBMNum;
    lMinK = n > 0 ? output.capcModelOutput[0].lBMNum : 0;
    lMaxK = n > 0 ? output.capcModelOutput[n - 1].lBMNum : 0;
    // Entry 0 stands for all groups together and entry 1 for the first group. With one group these
    // are the same, hence two copies and two equal SSE values.
    arrBestModelOutput.initialize(2);
    arrBestModelOutput[0] = output;
    arrBestModelOutput[1] = output;
    const double dSSE = output.capcModelOutput[lCommonK - lMinK].dRSS;
    cvSSE.ReSize(2);
    // ColumnVector counts from 1, so cvSSE(1) goes with arrBestModelOutput[0] and cvSSE(2) with
    // arrBestModelOutput[1].
    cvSSE(1) = dSSE;
    cvSSE(2) = dSSE;
}

// ---------------------------------------------------------------- PartitionInfo

PartitionInfo::PartitionInfo() { _initToDefault(); }

// dTotalSSE has no in-class initialiser, so it gets its value here, before the assignment runs.
PartitionInfo::PartitionInfo(const PartitionInfo& other) : dTotalSSE(other.dTotalSSE) { *this = other; }

PartitionInfo::~PartitionInfo() { _release_AllocatedStorage(); }

PartitionInfo& PartitionInfo::operator=(const PartitionInfo& other)
{
    if (this == &other) return *this;
    vvlClusterGroups = other.vvlClusterGroups;
    vClusterResults = other.vClusterResults;
    cvClusterSSE = other.cvClusterSSE;
    dTotalSSE = other.dTotalSSE;
    return *this;
}

PartitionInfo& PartitionInfo::operator=(int)
{
    set_ALLData_Default();
    return *this;
}

void PartitionInfo::_initToDefault() { dTotalSSE = std::numeric_limits<double>::infinity(); }

// Leaves dTotalSSE as it was; set_ALLData_Default calls _initToDefault afterwards to restore
// infinity.
void PartitionInfo::_delete_Pointer()
{
    vvlClusterGroups._release_AllocatedStorage();
    vClusterResults._release_AllocatedStorage();
    cvClusterSSE.CleanUp();
}

void PartitionInfo::set_ALLData_Default()
{
    _release_AllocatedStorage();
    _initToDefault();
}

// Passes the call down through each cluster's result to its stored fits; the groups and the SSE
// values stay.
void PartitionInfo::releaseData()
{
    for (int32_t i = 0; i < vClusterResults.GetSize(); ++i) vClusterResults[i].releaseData();
}

// ---------------------------------------------------------------- MDWDInfo

MDWDInfo::MDWDInfo() { _initToDefault(); }

MDWDInfo::MDWDInfo(const MDWDInfo& other) { *this = other; }

MDWDInfo::~MDWDInfo() { _release_AllocatedStorage(); }

MDWDInfo& MDWDInfo::operator=(const MDWDInfo& other)
{
    if (this == &other) return *this;
    cvEta = other.cvEta;
    mMDWD1 = other.mMDWD1;
    mMDWD2 = other.mMDWD2;
    mMDWD3 = other.mMDWD3;
    mMDWD4 = other.mMDWD4;
    vvvlClusterGroups = other.vvvlClusterGroups;
    return *this;
}

// The release has to come first: _delete_Pointer empties cvEta, and _initToDefault then gives it
// its single 0.0 again. In the other order the record would end with an empty cvEta.
MDWDInfo& MDWDInfo::operator=(int)
{
    _delete_Pointer();
    _initToDefault();
    return *this;
}

// A default record has a cvEta of length 1, not 0. The matrices and groups are not touched here.
void MDWDInfo::_initToDefault()
{
    cvEta.ReSize(1);
    cvEta(1) = 0.0;
}

void MDWDInfo::_delete_Pointer()
{
    cvEta.CleanUp();
    mMDWD1.ReSize(0, 0);
    mMDWD2.ReSize(0, 0);
    mMDWD3.ReSize(0, 0);
    mMDWD4.ReSize(0, 0);
    vvvlClusterGroups._release_AllocatedStorage();
}
