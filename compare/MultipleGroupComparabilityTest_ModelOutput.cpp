// MultipleGroupComparabilityTest_ModelOutput: releases and deep copies.
#include "compare/MultipleGroupComparabilityTest_ModelOutput.h"

// Copies and releases the fits, the numbers and the generator state of a test. The copy
// constructor works through assignment and the destructor through _delete_Pointer, so a new member
// has to be added to both. The lighter releaseData reaches into the group results alone.
MultipleGroupComparabilityTest_ModelOutput::MultipleGroupComparabilityTest_ModelOutput() { _initToDefault(); }

MultipleGroupComparabilityTest_ModelOutput::MultipleGroupComparabilityTest_ModelOutput(
    const MultipleGroupComparabilityTest_ModelOutput& other)
{
    *this = other;
}

MultipleGroupComparabilityTest_ModelOutput::~MultipleGroupComparabilityTest_ModelOutput()
{
    _release_AllocatedStorage();
}

MultipleGroupComparabilityTest_ModelOutput& MultipleGroupComparabilityTest_ModelOutput::operator=(
    const MultipleGroupComparabilityTest_ModelOutput& other)
{
    if (this == &other) return *this;
    oGroupResults = other.oGroupResults;
    oTestResults = other.oTestResults;
    oRandom = other.oRandom;
    return *this;
}

// The number is ignored. The two result members are also assigned 0 after the release, while
// oRandom gets the release alone.
MultipleGroupComparabilityTest_ModelOutput& MultipleGroupComparabilityTest_ModelOutput::operator=(int)
{
    _delete_Pointer();
    oGroupResults = 0;
    oTestResults = 0;
    return *this;
}

void MultipleGroupComparabilityTest_ModelOutput::_delete_Pointer()
{
    oGroupResults._delete_Pointer();
    oTestResults._delete_Pointer();
    oRandom._delete_Pointer();
}

// The test results and oRandom are left as they are, so a caller can still continue the random
// stream afterwards.
void MultipleGroupComparabilityTest_ModelOutput::releaseData() { oGroupResults.releaseData(); }
