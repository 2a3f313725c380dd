// MultipleGroupCluestering_ModelInfo: defaults, releases and deep copies.
#include "compare/MultipleGroupCluestering_ModelInfo.h"

// Manages the lifetime of a clustering search's input: defaults, member-by-member copies and two
// depths of release. Both releases share freeWeights for the group data and the weights, then
// differ in how much of the settings they drop. A reset by integer releases first and then
// restores defaults, since neither step covers all members alone.
MultipleGroupCluestering_ModelInfo::MultipleGroupCluestering_ModelInfo() { _initToDefault(); }

MultipleGroupCluestering_ModelInfo::MultipleGroupCluestering_ModelInfo(const MultipleGroupCluestering_ModelInfo& other)
{
    *this = other;
}

MultipleGroupCluestering_ModelInfo::~MultipleGroupCluestering_ModelInfo() { _release_AllocatedStorage(); }

MultipleGroupCluestering_ModelInfo& MultipleGroupCluestering_ModelInfo::operator=(
    const MultipleGroupCluestering_ModelInfo& other)
{
    if (this == &other) return *this;
    groupData = other.groupData;
    mWeight1 = other.mWeight1;
    mWeight2 = other.mWeight2;
    mWeight3 = other.mWeight3;
    mWeight4 = other.mWeight4;
    vmWeight1 = other.vmWeight1;
    vmWeight2 = other.vmWeight2;
    vmWeight3 = other.vmWeight3;
    vmWeight4 = other.vmWeight4;
    lAutoCorrType = other.lAutoCorrType;
    dPhi = other.dPhi;
    bestModelInfo = other.bestModelInfo;
    strCriterion = other.strCriterion;
    strOrder = other.strOrder;
    lMaxNumClusters = other.lMaxNumClusters;
    cvEta = other.cvEta;
    dCompAlpha = other.dCompAlpha;
    dAlpha2 = other.dAlpha2;
    return *this;
}

MultipleGroupCluestering_ModelInfo& MultipleGroupCluestering_ModelInfo::operator=(int)
{
    _delete_Pointer();
    _initToDefault();
    return *this;
}

void MultipleGroupCluestering_ModelInfo::_initToDefault()
{
    // Group data, weights and bestModelInfo are not touched here, so calling this on a filled
    // record keeps its old data.
    lAutoCorrType = 0;
    dPhi = 0.0;
    strCriterion = "JPerm-CBIC";
    strOrder = "ordered";
    lMaxNumClusters = 1;
    cvEta.ReSize(1);
    // Entry 1 exists only after the resize. A threshold of 0 switches the MADWD lowering off: a
    // choice of K = 4 stays 4.
    cvEta(1) = 0.0;
    dCompAlpha = 0.05;
    dAlpha2 = 0.05;
}

namespace {

void freeWeights(MultipleGroupCluestering_ModelInfo& r)
{
    r.groupData._delete_Pointer();
    r.mWeight1.ReSize(0, 0);
    r.mWeight2.ReSize(0, 0);
    r.mWeight3.ReSize(0, 0);
    r.mWeight4.ReSize(0, 0);
    r.vmWeight1._release_AllocatedStorage();
    r.vmWeight2._release_AllocatedStorage();
    r.vmWeight3._release_AllocatedStorage();
    r.vmWeight4._release_AllocatedStorage();
}

}  // namespace

void MultipleGroupCluestering_ModelInfo::_delete_Pointer()
{
    freeWeights(*this);
    bestModelInfo._delete_Pointer();
    strCriterion = "";
    strOrder = "";
    // Entry 1 is gone after this, so cvEta must be sized again, as _initToDefault does, before the
    // record serves another search.
    cvEta.CleanUp();
}

void MultipleGroupCluestering_ModelInfo::releaseData()
{
    // cvEta and both texts are left alone, so the search settings can still be read afterwards.
    freeWeights(*this);
    bestModelInfo.releaseData();
}
