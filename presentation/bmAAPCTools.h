// MADWD screening tests and warnings, AAPC range labels and the AAPC range lists of the output display options.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "results/bmResultValues.h"

#include <string>
#include <vector>

class bmCalcHandler;
class bmCalcData;
class bmSession;
class bmTable;

// Free helpers shared by the output tables and the export writers. They live in a namespace
// of their own: the session has a member of the same name as GetAAPCRanges.
namespace bmAAPCTools {

// True exactly when the session screens models by MADWD, the cohort result is given, usable
// and carries MADWD results, and the model of that index did not pass; an error while
// reading the model also answers true.
bool IsMADWDModelFailedWithModelIndex(bmCalcHandler* pHandler, const bmCalcData* pCalcData, int iModelIndex);
// The model of that number of bendmarks (index = bendmarks - session minimum, 0 when negative).
bool IsMADWDModelFailedWithBmIndex(bmCalcHandler* pHandler, const bmCalcData* pCalcData, int iNumBendmarks);

BmString GetMADWDWarningMessage(const bmCalcHandler* pHandler, int iNumBendmarks);
BmString GetMADWDCohortWarningMessage(const bmCalcHandler* pHandler);
BmString GetMADWDDelayModelWarningMessage(const bmCalcHandler* pHandler, int iNumBendmarks, bool bDelayInvalid);

// One label per AAPC range of the session that the model gets, in the order the AAPCs are
// computed: "Full Range", "Last n Obs." (n counted in observations of the model, so every
// AAPC row has its own label), then each start-end pair at the given precision.
void CreateAAPCRangeLabels(const bmSession* pSession, const bmTable& model, BmVector<BmString>* pLabels, int iByGroup,
                           int iNumBendmarks, int iPrecision);

// The ranges (and their labels) chosen in the output display options for model iModelIndex
// of by-group iByGroup.
void GetAAPCRanges(bmCalcHandler* pHandler, BmVector<bmRange>* pRanges, BmVector<BmString>* pLabels, int iByGroup,
                   int iModelIndex);

// Entry "a-b": appends the label "a-b" and the range [a, b] when both ends are observation times.
void GetAAPCCustomRanges(const char* sEntry, const std::vector<double>& vX, BmVector<BmString>* pLabels,
                         BmVector<bmRange>* pRanges);
// Entry n: appends "Last n Obs." and the range from the n-th last to the last observation
// when 0 < n <= number of observations.
void GetAAPCEndRange(const char* sEntry, const std::vector<double>& vX, BmVector<BmString>* pLabels,
                     BmVector<bmRange>* pRanges);
// True when a and b each equal some element exactly.
bool FindInVector(const std::vector<double>& vX, double a, double b);

// Why the output holds no AAPC for a range of the session: the interval methods "Resampling T"
// and "Resampling Z" compute none during the run; under the empirical quantile a range that
// the run did not have (the batch save replaces the session's ranges) has none either. Empty
// for the methods whose AAPCs are computed when they are shown.
std::string MissingAAPCReason(const bmSession* pSession);

// Comparators of the sorted X list of the Data tab.
inline bool LT(double a, double b) { return a < b; }
inline bool EQ(double a, double b) { return a == b; }

}  // namespace bmAAPCTools
