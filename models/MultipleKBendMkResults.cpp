// MultipleKBendMkResults and OneGroupBMModel: record operations, printouts and the best-fit comparison.
#include "models/MultipleKBendMkResults.h"

#include <exception>
#include <string>

#include "foundation/BmCallpath.h"


namespace {

const char* const kMultipleK = "MultipleKBendMkResults";
const char* const kOneGroup = "OneGroupBMModel";

// The label followed by blanks up to the width; a longer label is cut to it.
BmString padded(const char* label, size_t width)
{
    std::string text(label);
    // resize both pads and cuts, which keeps the colons of the printout in one column: a
    // 40-character label gets 11 blanks at width 51.
    text.resize(width, ' ');
    return BmString(text);
}

}  // namespace

MultipleKBendMkResults::MultipleKBendMkResults()
{
    _initToDefault();
}

MultipleKBendMkResults::MultipleKBendMkResults(const MultipleKBendMkResults& other)
{
    _initToDefault();
    *this = other;
}

MultipleKBendMkResults::~MultipleKBendMkResults()
{
    _release_AllocatedStorage();
}

// -1 marks the k hat and the best fit as not chosen; 0 could not, since it is a possible number of
// bendmarks.
void MultipleKBendMkResults::_initToDefault()
{
    lKMin = 0;
    lKHat = -1;
    lBestFit = -1;
    strSelectionMethod = "NA";
}

// lKMin, lKHat and lBestFit keep their values here, and the selection method becomes empty, not
// "NA"; _initToDefault is what restores the defaults.
void MultipleKBendMkResults::_delete_Pointer()
try {
    capResults._delete_Pointer();
    capcapResults._delete_Pointer();
    caplBestFit._delete_Pointer();
    capPermResults._delete_Pointer();
    capcapPermResults._delete_Pointer();
    capcapstrNotes._delete_Pointer();
    strSelectionMethod = "";
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", kMultipleK, BmStdConversion::Announce);
}

MultipleKBendMkResults& MultipleKBendMkResults::operator=(const MultipleKBendMkResults& other)
try {
    if (this == &other) return *this;
    lKMin = other.lKMin;
    capResults = other.capResults;
    capcapResults = other.capcapResults;
    lKHat = other.lKHat;
    lBestFit = other.lBestFit;
    caplBestFit = other.caplBestFit;
    capPermResults = other.capPermResults;
    capcapPermResults = other.capcapPermResults;
    strSelectionMethod = other.strSelectionMethod;
    capcapstrNotes = other.capcapstrNotes;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", kMultipleK, BmStdConversion::Announce);
}

MultipleKBendMkResults& MultipleKBendMkResults::operator=(int)
try {
    // Clearing comes first: in the other order _delete_Pointer would wipe the "NA" that
    // _initToDefault sets. The int argument is ignored.
    _delete_Pointer();
    _initToDefault();
    return *this;
} catch (BmException& e) {
    e.AddCallpath("operator=(int)", kMultipleK);
    throw;
}

// Builds the text apart and assigns strText at the very end, so earlier content is replaced, not
// appended to, and an exception while building leaves it untouched.
void MultipleKBendMkResults::PrintResults(BmString& strText, int32_t lFlag) const
try {
    const int32_t n = capResults.GetSize().GetDimension();
    // G and H steer the loops over the arrays per group as well: capcapResults and
    // capcapPermResults need G rows, and each permutation row needs H entries, to match.
    const int32_t G = caplBestFit.GetSize().GetDimension();
    const int32_t H = capPermResults.GetSize().GetDimension();
    BmString text("\n--- Results of BendMark Model with multiple k (from k_mix to k_max) ---");
    // The upper end is derived from the array, not from a stored maximum: lKMin = 0 with 4 models
    // prints (0,3).
    text << "(" << lKMin << "," << (lKMin + n - 1) << ")";
    text << "\n" << padded("   -----The method of determining best number of BM", 51) << "   :   " << strSelectionMethod;
    text << "\n" << padded("   -----The k hat of the combined group", 51) << "   :   " << lKHat;
    text << "\n" << padded("   -----The best fit number for the combined group", 51) << "   :   " << lBestFit;
    text << "\n" << padded("   -----The total number of groups", 51) << "   :   " << G;

    BmString combined("\n   -----Results for the combined group --- \n   -------- : ");
    for (int32_t i = 0; i < n; ++i) {
        BmString one;
        capResults[i].PrintResults(one, lFlag);
        combined << "\n   -------- for k=" << capResults[i].lBMNum << one << capResults[i].paramResults.PrintResults();
    }
    BmString permutation("\n   -----Results for the permutation test of the combined group --- \n   -------- : ");
    for (int32_t h = 1; h <= H; ++h)
        permutation << "\n   -------- for hypothesis count =" << h << capPermResults[h - 1].PrintResults();
    BmString groups("\n   -----Results for the individual groups --- \n   -------- : ");
    for (int32_t g = 1; g <= G; ++g) {
        groups << "\n   -------- The best fit number for this group (count " << g << ") is :" << caplBestFit[g - 1];
        const OneDimensionArray<BasicBendMkResults>& models = capcapResults[g - 1];
        // Uses this group's own model count, which may differ from n; the heading takes k from the
        // model's record, not from the loop counter.
        for (int32_t i = 0; i < models.GetSize().GetDimension(); ++i) {
            BmString one;
            models[i].PrintResults(one, lFlag);
            groups << "\n   -------- for k=" << models[i].lBMNum << one << models[i].paramResults.PrintResults();
        }
        groups << "\n   ------------ The permutation result for this group (count " << g << ")  :";
        for (int32_t h = 1; h <= H; ++h)
            groups << "\n   --------------- for hypothesis count =" << h << capcapPermResults[g - 1][h - 1].PrintResults();
    }
    // The three sections were collected in separate strings; their order in the printout is
    // decided here.
    text << combined << permutation << groups << "\n";
    strText = text;
} catch (...) {
    BmRethrowWithCallpath("PrintResults()", kMultipleK, BmStdConversion::Announce);
}

double MultipleKBendMkResults::MeanAbsBestFitDifference(const MultipleKBendMkResults& other) const
try {
    // lBestFit is a number of bendmarks, not an array position: lKMin = 1 and lBestFit = 3 read
    // capResults[2]. Each record subtracts its own lKMin, so the two may start at different k.
    // Both need a best fit already chosen, since the default -1 has no model.
    return capResults[lBestFit - lKMin].MeanAbsSegmentDifference(other.capResults[other.lBestFit - other.lKMin]);
} catch (...) {
    BmRethrowWithCallpath("MeanAbsBestFitDifference()", kMultipleK, BmStdConversion::Announce);
}

OneGroupBMModel::OneGroupBMModel()
{
    _initToDefault();
}

OneGroupBMModel::OneGroupBMModel(const OneGroupBMModel& other)
{
    _initToDefault();
    *this = other;
}

OneGroupBMModel::~OneGroupBMModel()
{
    _release_AllocatedStorage();
}

// lSimulationID is the one member set here; the others rely on their own constructors.
void OneGroupBMModel::_initToDefault()
{
    lSimulationID = -1;
}

// Data and options are emptied and then put back to their defaults, while the two result members
// are just emptied. lSimulationID is not reset here.
void OneGroupBMModel::_delete_Pointer()
try {
    actionData._delete_Pointer();
    actionData._initToDefault();
    actionOptions._delete_Pointer();
    actionOptions._initToDefault();
    capMultipleK._delete_Pointer();
    paramResults._delete_Pointer();
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", kOneGroup, BmStdConversion::Announce);
}

OneGroupBMModel& OneGroupBMModel::operator=(const OneGroupBMModel& other)
try {
    if (this == &other) return *this;
    actionData = other.actionData;
    actionOptions = other.actionOptions;
    capMultipleK = other.capMultipleK;
    paramResults = other.paramResults;
    lSimulationID = other.lSimulationID;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", kOneGroup, BmStdConversion::Announce);
}

// Groups are counted by capcvX, so capMultipleK, capstrGroupIDs and paramResults need an entry for
// each of them. strText is assigned last, after the whole text has been built.
void OneGroupBMModel::PrintResults(BmString& strText, int32_t lFlag) const
try {
    const int32_t G = actionData.capcvX.GetSize().GetDimension();
    const int32_t kmin = actionOptions.lMinBMNum;
    const int32_t kmax = actionOptions.lMaxBMNum;
    BmString text("\n--- Results of One Group BendMark Model with multiple k (from ");
    text << kmin << " to " << kmax << ") ---" << " Simulation ID =" << lSimulationID;
    text << "\n" << padded("   -----The total number of groups", 35) << "   :   " << G << "\n ";
    for (int32_t g = 0; g < G; ++g) {
        BmString one;
        capMultipleK[g].PrintResults(one, lFlag);
        text << "\n   -------- for group ID=" << actionData.capstrGroupIDs[g] << one << "\n\n";
        // Both ends are included and columns count from kmin: with kmin = 1 and kmax = 3, k = 2
        // reads column 1. With kmin above kmax no parameter results are printed.
        for (int32_t k = kmin; k <= kmax; ++k) {
            const int32_t column = k - kmin;
            // The table hands out rows unchecked by column: check it here.
            if (column >= paramResults.GetNumColumns())
                BmException::Generatef("Parameter results for %d bendmarks are missing (the table has %d columns).",
                                       kOneGroup, static_cast<int>(k), static_cast<int>(paramResults.GetNumColumns()));
            text << "\n   -------------- NumBM = " << k << " --- " << paramResults[g][column].PrintResults() << "\n\n";
        }
    }
    text << "   -----Data info. -------" << actionData.PrintDataInformation(lFlag) << "\n";
    strText = text;
} catch (...) {
    BmRethrowWithCallpath("PrintResults()", kOneGroup, BmStdConversion::Announce);
}
