// MultipleGroupComparabilityTest_ModelInfo: defaults, releases and deep copies.
#include "compare/MultipleGroupComparabilityTest_ModelInfo.h"

MultipleGroupComparabilityTest_ModelInfo::MultipleGroupComparabilityTest_ModelInfo() { _initToDefault(); }

MultipleGroupComparabilityTest_ModelInfo::MultipleGroupComparabilityTest_ModelInfo(
    const MultipleGroupComparabilityTest_ModelInfo& other)
{
    *this = other;
}

MultipleGroupComparabilityTest_ModelInfo::~MultipleGroupComparabilityTest_ModelInfo()
{
    _release_AllocatedStorage();
}

MultipleGroupComparabilityTest_ModelInfo& MultipleGroupComparabilityTest_ModelInfo::operator=(
    const MultipleGroupComparabilityTest_ModelInfo& other)
{
    if (this == &other) return *this;
    oActionData = other.oActionData;
    mWeight1 = other.mWeight1;
    mWeight2 = other.mWeight2;
    mWeight3 = other.mWeight3;
    mWeight4 = other.mWeight4;
    arrWeight1 = other.arrWeight1;
    arrWeight2 = other.arrWeight2;
    arrWeight3 = other.arrWeight3;
    arrWeight4 = other.arrWeight4;
    oBestModelInfo = other.oBestModelInfo;
    dAlphaLevel = other.dAlphaLevel;
    return *this;
}

// The number itself is ignored: assigning any int empties the object. Both calls are needed, since
// the release leaves dAlphaLevel alone and _initToDefault sets nothing else.
MultipleGroupComparabilityTest_ModelInfo& MultipleGroupComparabilityTest_ModelInfo::operator=(int)
{
    _delete_Pointer();
    _initToDefault();
    return *this;
}

void MultipleGroupComparabilityTest_ModelInfo::_initToDefault() { dAlphaLevel = 0.05; }

void MultipleGroupComparabilityTest_ModelInfo::_delete_Pointer()
{
    oActionData._delete_Pointer();
    mWeight1.ReSize(0, 0);
    mWeight2.ReSize(0, 0);
    mWeight3.ReSize(0, 0);
    mWeight4.ReSize(0, 0);
    arrWeight1._release_AllocatedStorage();
    arrWeight2._release_AllocatedStorage();
    arrWeight3._release_AllocatedStorage();
    arrWeight4._release_AllocatedStorage();
    oBestModelInfo._delete_Pointer();
}

// dAlphaLevel survives as well, so the level of the test can still be read after the bulky input
// is gone.
void MultipleGroupComparabilityTest_ModelInfo::releaseData()
{
    oActionData._delete_Pointer();
    mWeight1.ReSize(0, 0);
    mWeight2.ReSize(0, 0);
    mWeight3.ReSize(0, 0);
    mWeight4.ReSize(0, 0);
    arrWeight1._release_AllocatedStorage();
    arrWeight2._release_AllocatedStorage();
    arrWeight3._release_AllocatedStorage();
    arrWeight4._release_AllocatedStorage();
    oBestModelInfo.releaseData();
}
