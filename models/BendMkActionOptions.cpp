// BendMkActionOptions: defaults, release, deep copy and the option printout.
#include "models/BendMkActionOptions.h"


#include "foundation/BmCallpath.h"


// Keeps the full set of options for one fit: it sets defaults, copies, clears and prints them.
// Defaults, assignment and printout are separate lists of the same fields, so a new option has to
// be added to each list where it matters. The copy constructor relies on the assignment operator,
// and a reset is a release followed by the defaults. The printout turns the codes for search
// method and model type into words and leaves out the extra matrices and the lane count.
BendMkActionOptions::BendMkActionOptions()
{
    _initToDefault();
}

BendMkActionOptions::BendMkActionOptions(const BendMkActionOptions& other)
{
    *this = other;
}

BendMkActionOptions::~BendMkActionOptions()
{
    _release_AllocatedStorage();
}

// Repeats the initial values given in the class definition. The two must agree, or a reset record
// would differ from a freshly copied-into or declared one in the fields that drifted apart. It
// sets every field, so it works on a record in any state.
void BendMkActionOptions::_initToDefault()
{
    lIndicatorBMAction = 0;
    lNumClusters = 0;
    lNumPerm = 0;
    dAlpha = 0.0;
    dBMSigLevel = 0.05;
    dAPCSigLevel = 0.05;
    dAAPCSigLevel = 0.05;
    dClstSigLevel = 0.05;
    dJumpCompSigLevel = 0.05;
    // With these defaults the printout reads "Parallel" for the model type, "log(y)=x+e" for the
    // log model and "Grid Search" for the search method.
    lIndicatorModelType = 2;
    lIndicatorLogModel = 1;
    lJumpModel = 0;
    dJumpPoint = -1.0;
    lSearchMethod = kGridSearch;
    bUseBIC = false;
    dSeed = 1.0;
    lNEnd = 0;
    lNBetwn = 0;
    lNMidpt = 0;
    strLogFile.Clear();
    lMaxBMNum = 0;
    lMinBMNum = 0;
    lAutoCorrelation = 0;
    dPhi = 0.0;
    // The vector and its flag are reset together, so no default record claims predefined locations
    // while holding none.
    cvTauPredefined.ReSize(0);
    bUseTauPredefined = false;
    strResamplingMethod = "Simulating";
    strQuantileType = "ZValue";
    mystrOmegaType = "ordered";
    lTrueNumClusters = -1;
    bTestingAfterParallelCal = false;
    lBMBICMethod = 0;
    dShiftX = 0.0;
    mExtraRows.ReSize(0, 0);
    mBlockDesign.ReSize(0, 0);
    bUseMADWD = false;
    dMinPPD = 0.0;
    lSearchLanes = 0;
}

// Not a reset: the three texts end up empty rather than at "Simulating", "ZValue" and "ordered",
// and bUseTauPredefined keeps its value although the vector is emptied. Call _initToDefault
// afterwards if the record is to be used again.
void BendMkActionOptions::_delete_Pointer()
try {
    strLogFile.Clear();
    bTestingAfterParallelCal = false;
    lBMBICMethod = 0;
    dShiftX = 0.0;
    mExtraRows.ReSize(0, 0);
    mBlockDesign.ReSize(0, 0);
    cvTauPredefined.ReSize(0);
    strResamplingMethod.Clear();
    strQuantileType.Clear();
    mystrOmegaType.Clear();
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", "BendMkActionOptions", BmStdConversion::Announce);
}

void BendMkActionOptions::_release_AllocatedStorage()
{
    _delete_Pointer();
}

BendMkActionOptions& BendMkActionOptions::operator=(const BendMkActionOptions& other)
try {
    if (this == &other) return *this;
    // Copied field by field. A field missing from this list would keep the target's old value on
    // assignment and its class default in a copy-constructed record, without any error.
    lIndicatorBMAction = other.lIndicatorBMAction;
    lNumClusters = other.lNumClusters;
    lNumPerm = other.lNumPerm;
    dAlpha = other.dAlpha;
    dBMSigLevel = other.dBMSigLevel;
    dAPCSigLevel = other.dAPCSigLevel;
    dAAPCSigLevel = other.dAAPCSigLevel;
    dClstSigLevel = other.dClstSigLevel;
    dJumpCompSigLevel = other.dJumpCompSigLevel;
    lIndicatorModelType = other.lIndicatorModelType;
    lIndicatorLogModel = other.lIndicatorLogModel;
    lJumpModel = other.lJumpModel;
    dJumpPoint = other.dJumpPoint;
    lSearchMethod = other.lSearchMethod;
    bUseBIC = other.bUseBIC;
    dSeed = other.dSeed;
    lNEnd = other.lNEnd;
    lNBetwn = other.lNBetwn;
    lNMidpt = other.lNMidpt;
    strLogFile = other.strLogFile;
    lMaxBMNum = other.lMaxBMNum;
    lMinBMNum = other.lMinBMNum;
    lAutoCorrelation = other.lAutoCorrelation;
    dPhi = other.dPhi;
    cvTauPredefined = other.cvTauPredefined;
    bUseTauPredefined = other.bUseTauPredefined;
    strResamplingMethod = other.strResamplingMethod;
    strQuantileType = other.strQuantileType;
    mystrOmegaType = other.mystrOmegaType;
    lTrueNumClusters = other.lTrueNumClusters;
    bTestingAfterParallelCal = other.bTestingAfterParallelCal;
    lBMBICMethod = other.lBMBICMethod;
    dShiftX = other.dShiftX;
    mExtraRows = other.mExtraRows;
    mBlockDesign = other.mBlockDesign;
    bUseMADWD = other.bUseMADWD;
    dMinPPD = other.dMinPPD;
    // The lane count travels with the copy although the printout doesn't show it.
    lSearchLanes = other.lSearchLanes;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "BendMkActionOptions", BmStdConversion::Announce);
}

BendMkActionOptions& BendMkActionOptions::operator=(int)
{
    // The int is ignored. The defaults must come second, since the release empties texts that have
    // non-empty defaults.
    _release_AllocatedStorage();
    _initToDefault();
    return *this;
}

namespace {

const char* searchMethodText(int32_t method)
{
    // The codes are those of BendMkSearchMethod; the field is a plain int32_t, so values outside 0
    // to 2 can occur and print as "Unknown" instead of failing.
    switch (method) {
    case kGridSearch: return "Grid Search";
    case kHudsonMethod: return "Hudson Method";
    case kCubicSpline: return "Cubic Spline";
    default: return "Unknown";
    }
}

// Codes start at 1 here, unlike the search methods, so 0 prints as "Unknown".
const char* modelTypeText(int32_t type)
{
    switch (type) {
    case 1: return "Identical";
    case 2: return "Parallel";
    default: return "Unknown";
    }
}

}  // namespace

BmString BendMkActionOptions::PrintOptions() const
try {
    // The text starts with a line break, so it can be appended to a log without running into the
    // line before it.
    BmString text("\n");
    text << "lIndicatorBMAction : --- " << lIndicatorBMAction << "\n";
    text << "Number of Clusters : --- " << lNumClusters << "\n";
    text << "Max Number of BMs  : --- " << lMaxBMNum << "\n";
    text << "Min Number of BMs  : --- " << lMinBMNum << "\n";
    text << "Permutation Number : --- " << lNumPerm << "\n";
    text << "Sig. Level (alpha) : --- " << dAlpha << "\n";
    text << "dBMSigLevel        : --- " << dBMSigLevel << "\n";
    text << "dAPCSigLevel       : --- " << dAPCSigLevel << "\n";
    text << "dAAPCSigLevel      : --- " << dAAPCSigLevel << "\n";
    text << "dClstSigLevel      : --- " << dClstSigLevel << "\n";
    text << "dJumpCompSigLevel  : --- " << dJumpCompSigLevel << "\n";
    text << "Search Method      : --- " << searchMethodText(lSearchMethod) << "\n";
    text << "BIC Option         : --- " << (bUseBIC ? "Yes" : "No") << "\n";
    text << "Model Type         : --- " << modelTypeText(lIndicatorModelType) << "\n";
    // Only the value 1 counts as the log model; 0, 2 or any other value prints "y=x+e".
    text << "Log model?         : --- " << (lIndicatorLogModel == 1 ? "log(y)=x+e" : "y=x+e") << "\n";
    text << "lJumpModel         : --- " << lJumpModel << "\n";
    text << "dJumpPoint         : --- " << dJumpPoint << "\n";
    text << "Random Seed        : --- " << dSeed << "\n";
    text << "lNEnd              : --- " << lNEnd << "\n";
    text << "lNBetwn            : --- " << lNBetwn << "\n";
    text << "lNMidpt            : --- " << lNMidpt << "\n";
    text << "Logfile name & path: --- " << strLogFile << "\n";
    // Phi is printed whatever the autocorrelation code is, so a value left set under another code
    // stays visible.
    text << "AutoCorrelation    : --- " << lAutoCorrelation << " , Phi = " << dPhi << "\n";
    // The count, the values and the use flag are printed separately, so a filled vector with the
    // flag off can be told from an empty one.
    text << "cvTauPredefined    : --- Number of taus = " << cvTauPredefined.Nrows() << "\n";
    text << "                   : --- ";
    // Indices start at 1, and each entry ends with a comma: two locations 3 and 7 give "Tau(1)=3,
    // Tau(2)=7, ". An empty vector leaves only the line's prefix.
    for (int32_t i = 1; i <= cvTauPredefined.Nrows(); ++i) text << "Tau(" << i << ")=" << cvTauPredefined(i) << ", ";
    text << "\n";
    text << "bUseTauPredefined  : --- " << bUseTauPredefined << "\n";
    text << "\n";
    text << "strResamplingMethod: --- " << strResamplingMethod << "\n";
    text << "strQuantileType: --- " << strQuantileType << "\n";
    text << "mystrOmegaType: --- " << mystrOmegaType << "\n";
    text << "lTrueNumClusters   : --- " << lTrueNumClusters << "\n";
    text << "bTestingAfterParallelCal   : --- " << bTestingAfterParallelCal << "\n";
    // Printed as the bare code in this record's own numbering, which differs from that of the
    // best-number search: 3 here means BIC3, while the search uses 4 for it.
    text << "lBMBICMethod       : --- " << lBMBICMethod << "\n";
    text << "dShiftX            : --- " << dShiftX << "\n";
    text << "\n";
    text << "MADWD            : --- " << bUseMADWD << "\n";
    text << "Min PPD            : --- " << dMinPPD << "\n";
    text << "\n";
    return text;
} catch (...) {
    BmRethrowWithCallpath("PrintOptions()", "BendMkActionOptions", BmStdConversion::Announce);
}
