// ComparabilityTestResults: defaults, copies and the text summary.
#include "compare/ComparabilityTestResults.h"

// Sets, copies, resets and prints the record of one comparability test. The default constructor
// goes through _initToDefault, the copy constructor through assignment. A reset needs two steps,
// because _delete_Pointer touches only the generator and _initToDefault only the numbers and the
// flag.
ComparabilityTestResults::ComparabilityTestResults() { _initToDefault(); }

ComparabilityTestResults::ComparabilityTestResults(const ComparabilityTestResults& other) { *this = other; }

ComparabilityTestResults::~ComparabilityTestResults() { _release_AllocatedStorage(); }

ComparabilityTestResults& ComparabilityTestResults::operator=(const ComparabilityTestResults& other)
{
    if (this == &other) return *this;
    // The list is kept by hand: a field added to the class must be added here too, or an assigned
    // record silently keeps its old value.
    lK = other.lK;
    lNumeratorDF = other.lNumeratorDF;
    lDenominatorDF = other.lDenominatorDF;
    lNumAllPerm = other.lNumAllPerm;
    dPValue = other.dPValue;
    dAlpha = other.dAlpha;
    dF = other.dF;
    dPFromDistrib = other.dPFromDistrib;
    bRejected = other.bRejected;
    oRandom = other.oRandom;
    return *this;
}

ComparabilityTestResults& ComparabilityTestResults::operator=(int)
{
    // The integer is never read, so assigning 0 or 5 gives the same record.
    _delete_Pointer();
    _initToDefault();
    return *this;
}

void ComparabilityTestResults::_initToDefault()
{
    lK = -1;
    lNumeratorDF = -1;
    lDenominatorDF = -1;
    lNumAllPerm = 0;
    dPValue = -1.0;
    dAlpha = -1.0;
    dF = -std::numeric_limits<double>::infinity();
    dPFromDistrib = -std::numeric_limits<double>::infinity();
    bRejected = true;
}

void ComparabilityTestResults::_delete_Pointer() { oRandom._delete_Pointer(); }

void ComparabilityTestResults::print(BmString& out) const
{
    // This plain assignment drops the old text; the lines after it append.
    out = "\n--- Results of Comparability Test ---";
    out << "\n   ----- lK = " << static_cast<int>(lK) << ", lNumeratorDF =" << static_cast<int>(lNumeratorDF)
        << ", lDenominatorDF =" << static_cast<int>(lDenominatorDF) << ", lNumAllPerm ="
        << static_cast<int>(lNumAllPerm) << ", dPValue =" << dPValue << ", dAlpha =" << dAlpha << ", dF =" << dF
        << ", dPFromDistrib =" << dPFromDistrib << ", bRejected =" << bRejected << "\n";
}
