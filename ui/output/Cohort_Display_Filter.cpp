// Cohort_Display_Filter: comparison, by-variable summary and the node tests of the cohort tree.
#include "ui/output/Cohort_Display_Filter.h"

#include "foundation/BmException.h"

#include <algorithm>
#include <cctype>

namespace {

// Decides which nodes of the cohort tree are visible and words the summary of the by-variable
// choice. A node is judged by two independent tests: one on its status and model number, the other
// on its label parts. Both the summary and the label test read the two by-variable lists as runs
// of equal names, so the pairs of one name must stay together. The methods only read the filter's
// members, so they can be called in any order.
std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because tolower has undefined behaviour for negative
    // values, which a plain char above 127 can become.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool Cohort_Display_Filter::IsValueDifferent(const Cohort_Display_Filter& o) const
{
    // A member added to the class must be added here too, or a change to it goes unnoticed. The
    // optional lists compare by presence first, so an absent list differs from a present but empty
    // one.
    return bViewValidCohorts != o.bViewValidCohorts || bViewInvalidCohorts != o.bViewInvalidCohorts ||
           bViewExcludedCohorts != o.bViewExcludedCohorts || bViewInvalidModels != o.bViewInvalidModels ||
           bEnableInvalidCohorts != o.bEnableInvalidCohorts || bEnableExcludedCohorts != o.bEnableExcludedCohorts ||
           bEnableInvalidModels != o.bEnableInvalidModels || iValidCohortsToView != o.iValidCohortsToView ||
           iSpecificModelBendmarkIndex != o.iSpecificModelBendmarkIndex ||
           bViewSpecificByVars != o.bViewSpecificByVars ||
           bViewMultipleCohortsSimultaneouslyEnabled != o.bViewMultipleCohortsSimultaneouslyEnabled ||
           bViewMultipleCohortsSimultaneously != o.bViewMultipleCohortsSimultaneously ||
           sFilterText != o.sFilterText || lstSpecificByVarNames != o.lstSpecificByVarNames ||
           lstSpecificByVarValues != o.lstSpecificByVarValues;
}

std::string Cohort_Display_Filter::GetSelectedByVarNames(bool bUsingSpecificByVars, bool bComparison) const
{
    if (!bUsingSpecificByVars || !lstSpecificByVarNames || !lstSpecificByVarValues || lstSpecificByVarNames->empty())
        return "All Cohorts Selected";
    // Values chosen per by-variable, in the order the names first appear.
    std::vector<long long> vCounts;
    std::string sLast;
    for (size_t i = 0; i < lstSpecificByVarNames->size(); ++i) {
        const std::string& n = (*lstSpecificByVarNames)[i];
        // A change of name opens a new count, so names A, A, B, B, B, B give the counts 2 and 4.
        if (i == 0 || n != sLast) vCounts.push_back(0);
        ++vCounts.back();
        sLast = n;
    }
    // A comparison run takes unordered pairs of the last by-variable's values: 4 values give 4 * 3
    // / 2 = 6 pairs, and a single value gives 0. With counts 2 and 4 the product is then 12
    // instead of 8. The early return for an empty list guarantees that back() exists.
    if (bComparison) vCounts.back() = vCounts.back() * (vCounts.back() - 1) / 2;
    long long nProduct = 1;
    for (long long c : vCounts) nProduct *= c;
    return std::to_string(nProduct) + " Cohorts Selected";
}

bool Cohort_Display_Filter::ShowDisplayFilterCohortBM(int iFinalSelectedBendmarks, int iBendmarks, bool bInvalidCohort,
                                                      bool bExcludedCohort, bool bInvalidModel) const
{
    if (bExcludedCohort) return bViewExcludedCohorts;
    if (bInvalidCohort) return bViewInvalidCohorts;
    if (bInvalidModel) return bViewInvalidModels;
    if (!bViewValidCohorts) return false;
    switch (iValidCohortsToView) {
    case AllModels:
        return true;
    case FinalSelectedModel:
        return iBendmarks == iFinalSelectedBendmarks;
    case SpecificModel:
        // The stored number is matched against the node's own bendmark count, not against its
        // position among the models.
        return iBendmarks == iSpecificModelBendmarkIndex;
    default:
        return false;
    }
}

bool Cohort_Display_Filter::ShowDisplayFilterCohortByVar(const std::vector<std::string>& vLabelParts, bool bTestText,
                                                         bool bTestByVars) const
try {
    if (bTestText && !sFilterText.empty()) {
        const std::string sWanted = Lower(sFilterText);
        const bool bFound = std::any_of(vLabelParts.begin(), vLabelParts.end(), [&](const std::string& p) {
            return Lower(p).find(sWanted) != std::string::npos;
        });
        if (!bFound) return false;
    }
    if (bTestByVars && bViewSpecificByVars && lstSpecificByVarNames && lstSpecificByVarValues) {
        const std::vector<std::string>& vNames = *lstSpecificByVarNames;
        const std::vector<std::string>& vValues = *lstSpecificByVarValues;
        // The loop below indexes the values by the positions of the names, so unequal lengths must
        // be caught first.
        if (vNames.size() != vValues.size())
            BmException::Generatef("The by-variable filter holds %d names but %d values; both lists must be as long.",
                                   "Cohort_Display_Filter", static_cast<int>(vNames.size()),
                                   static_cast<int>(vValues.size()));
        int iGroup = -1, nMatches = 0;
        for (size_t i = 0; i < vNames.size(); ++i) {
            // The run number doubles as the label position, so the by-variables must be listed in
            // the order of the label parts.
            if (i == 0 || vNames[i] != vNames[i - 1]) ++iGroup;
            // Unlike the text test, this match is exact and case-sensitive. A run beyond the last
            // label part can't match, which hides the node.
            if (static_cast<size_t>(iGroup) < vLabelParts.size() && vLabelParts[static_cast<size_t>(iGroup)] == vValues[i])
                ++nMatches;
        }
        // One match per run is required. Names A, A, B with values 1, 2, x accept the label parts
        // 2, x: two matches for two runs. Empty lists leave 0 == -1 + 1, so the node is shown.
        return nMatches == iGroup + 1;
    }
    return true;
} catch (BmException& e) {
    e.AddCallpath("ShowDisplayFilterCohortByVar()", "frmOutput");
    throw;
}
