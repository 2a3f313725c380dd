// bmPrintOptions: the record of one print's choices and the rules that refuse one.
#include "report/bmPrintOptions.h"

#include "foundation/BmConvert.h"
#include "session/bmSession.h"
#include "session/bmTools.h"

#include <cstdint>

// Keeps one print's choices and checks them before printing. The dialog rules take the texts as
// typed and return a warning, where an empty string means that the choice is allowed; graph sides
// go through ParseGraphSide, which turns bad input into 0. The flags are independent of each
// other, and Init puts every field back to its default by assigning a fresh record.
void bmPrintOptions::Init()
{
    *this = bmPrintOptions();
}

void bmPrintOptions::SetUseHighResolutionGraphs(int iWidth, int iHeight)
{
    m_bHighResolution = true;
    m_iWidth = iWidth;
    m_iHeight = iHeight;
}

bool bmPrintOptions::PrintsAnyCohortSection() const
{
    return m_bGraph || m_bData || m_bModelEstimates || m_bTrends || m_bPermTests || m_bComparisons;
}

int bmPrintOptions::ParseGraphSide(const std::string& sText)
{
    int32_t v = 0;
    try {
        BmConvertValue(&v, BmString(sText).Deblank().GetCString(), false);
    } catch (BmException&) {
        // Zero can mean refused because it is outside the range anyway: "10000" gives 10000, while
        // "0" and "10001" give 0.
        return 0;
    }
    return v >= 1 && v <= MAX_GRAPH_SIDE ? v : 0;
}

std::string bmPrintOptions::CheckDialogChoice(bool bAnySection, bool bHighResolution, const std::string& sWidth,
                                              const std::string& sHeight)
{
    if (!bAnySection) return "You must select to print information from at least one tab.";
    // The sizes count only when high resolution is chosen. The message spells out the limit, so it
    // must change together with MAX_GRAPH_SIDE.
    if (bHighResolution && (ParseGraphSide(sWidth) == 0 || ParseGraphSide(sHeight) == 0))
        return "High Resolution Graphs must have a width and height greater than zero and less than or equal to "
               "10000.";
    return "";
}

std::string bmPrintOptions::CheckAllCohortsCount(int nCohortResults)
{
    // Exactly 100 results are still allowed; 101 are refused.
    if (nCohortResults <= MAX_PRINT_ALL_COHORTS) return "";
    return "When printing information from all cohorts, the total number of cohorts cannot exceed " +
           std::to_string(MAX_PRINT_ALL_COHORTS) + ".  Your current output contains " +
           std::to_string(nCohortResults) + " cohorts.";
}

bool bmPrintOptions::HasStandardErrors(const bmSession& session, double dComputingVersion)
try {
    const int32_t iErrors = session.GetInt(bmSession::HETER_ERRORS);
    if (iErrors != bmSession::HETER_STD_ERRORS && iErrors != bmSession::HETER_INPUT_VARIANCE) return false;
    const double dVersion = dComputingVersion;
    // The versions compare to three decimals, as everywhere else in the program.
    return CompareVersionNumbers(dVersion, OUTPUT_SE_INTRODUCED) != 1;
} catch (BmException& e) {
    e.AddCallpath("HasStandardErrors()", "bmPrintOptions");
    throw;
}
