// PermutationResults: defaults, copy and the printout of one permutation test.
#include "models/PermutationResults.h"

#include "foundation/BmCallpath.h"

// Holds one test's outcome as plain numbers and turns it into text. Construction and reset go
// through _initToDefault, copying goes through the copy assignment, so a new field must be added
// to both, and to PrintResults if it is to be shown.
PermutationResults::PermutationResults()
{
    _initToDefault();
}

PermutationResults::PermutationResults(const PermutationResults& other)
{
    *this = other;
}

PermutationResults::~PermutationResults()
{
    _release_AllocatedStorage();
}

void PermutationResults::_initToDefault()
{
    // The -1 and minus infinity defaults lie outside what a test can yield (no p-value is -1, no F
    // is negative), so an unfilled record stands out in the printout.
    lK0 = -1;
    lK1 = -1;
    lNumeratorDF = -1;
    lDenominatorDF = -1;
    lNumAllPerm = 0;
    dPValue = -1.0;
    dAlpha = -1.0;
    dF = -std::numeric_limits<double>::infinity();
    dPFromDistrib = -std::numeric_limits<double>::infinity();
    lFinalSelectedModel = -1;
    bNullNotRejected = false;
}

// Plain member copies own no storage, so assigning a record to itself changes nothing.
PermutationResults& PermutationResults::operator=(const PermutationResults& other)
{
    lK0 = other.lK0;
    lK1 = other.lK1;
    lNumeratorDF = other.lNumeratorDF;
    lDenominatorDF = other.lDenominatorDF;
    lNumAllPerm = other.lNumAllPerm;
    dPValue = other.dPValue;
    dAlpha = other.dAlpha;
    dF = other.dF;
    dPFromDistrib = other.dPFromDistrib;
    lFinalSelectedModel = other.lFinalSelectedModel;
    bNullNotRejected = other.bNullNotRejected;
    return *this;
}

// The int's value is ignored: assigning 0 or 5 gives the same defaults.
PermutationResults& PermutationResults::operator=(int)
{
    _release_AllocatedStorage();
    _initToDefault();
    return *this;
}

// The function-level try also covers building the text, so a failure there leaves through the
// handler with this method's name.
BmString PermutationResults::PrintResults() const
try {
    BmString text("\n--- Results of Permutation Test for this BendMark Model ---");
    text << "\n   ----- lK0 = " << lK0;
    text << ", lK1 =" << lK1;
    text << ", lNumeratorDF =" << lNumeratorDF;
    text << ", lDenominatorDF =" << lDenominatorDF;
    text << ", lNumAllPerm =" << lNumAllPerm;
    text << ", dPValue =" << dPValue;
    text << ", dAlpha =" << dAlpha;
    text << ", dF =" << dF;
    text << ", dPFromDistrib =" << dPFromDistrib;
    text << ", lFinalSelectedModel =" << lFinalSelectedModel;
    text << "\n";
    return text;
} catch (...) {
    BmRethrowWithCallpath("PrintResults()", "PermutationResults", BmStdConversion::Announce);
}
