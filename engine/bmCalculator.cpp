// bmCalculator: construction, loading of a cohort's working members and the small members of the calculator.
#include "engine/bmCalculator.h"

#include <cmath>
#include <limits>

#include "foundation/BmCallpath.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"


// Builds, fills and empties the state that a calculator's fitting methods work on. A constructor
// runs Init for a blank state and then installs a handler, through which all session settings are
// read, so code that needs a setting fails until one is there. The observations, the by-group data
// and the cohort's working members come in through separate setters that store copies or freshly
// sized objects. The observation count is set apart from the matrices, and RequireObservations
// checks that the two fit together. Errors pass up with the method's name added to their call
// path.
int32_t GetNumObsOfDataCohort(const bmSession* pSession, int32_t iRunCohort)
try {
    if (pSession == nullptr) BmException::Generate("Session does not exist - invalid pointer.", "bmCalculator");
    // Starts as the run cohort and is divided down to the data cohort. The two divisions stack:
    // with the three-way jump type and delay type 2, run cohort 7 gives 7 / 3 = 2, then 2 / 2 = 1.
    int32_t d = iRunCohort;
    switch (pSession->GetInt(bmSession::JUMP_COMP_TYPE)) {
    case bmSession::JUMP_COMPARABILITY_STANDARD: d = d / 3; break;
    case bmSession::JUMP_AND_COMPARABILITY:
    case bmSession::JUMP_AND_STANDARD:
    case bmSession::COMPARABILITY_AND_STANDARD: d = d / 2; break;
    default: break;
    }
    if (pSession->GetInt(bmSession::DELAY_RUN_TYPE) == 2) d = d / 2;
    return pSession->GetNumObservationsThisCohort(d);
} catch (BmException& e) {
    e.AddCallpath("GetNumObsOfDataCohort()", "bmCalculator");
    throw;
}

bmCalculator::bmCalculator(const bmSession* pSession)
try {
    Init();
    Setup(pSession);
} catch (...) {
    BmRethrowWithCallpath("bmCalculator()", "bmCalculator", BmStdConversion::Calculator);
}

// The int only tells this overload apart. A null handler is accepted here and raises an error at
// the first GetSession.
bmCalculator::bmCalculator(int /*iUnused*/, bmCalcHandler* pHandler)
try {
    Init();
    gpCalcHandler = pHandler;
} catch (...) {
    BmRethrowWithCallpath("bmCalculator()", "bmCalculator", BmStdConversion::Calculator);
}

bmCalculator::~bmCalculator() { Free(); }

void bmCalculator::Init()
try {
    gpStatClass = std::make_unique<StatClass>();
    gpCalcHandler = nullptr;
    gpMersenneTwister = std::make_unique<MersenneTwister>();
    gpmX0.reset();
    gpmWgt.reset();
    // A raw pointer to a matrix owned elsewhere, so it is cleared and not deleted.
    gpmVCMWgt = nullptr;
    gpcvGrid.reset();
    gpcvGridIndex.reset();
    gpmXWX0.reset();
    gpmCluster.reset();
    gpmX.reset();
    gpmY.reset();
    gpcvWgt.reset();
    gpmSE.reset();
    gwNObs = 0;
    gbUnitTest = false;
    // These match the member initialisers in the class, so a repeated Init also returns to the
    // full shuffle and two leading design columns.
    glCompPhase = 1;
    gwNBaseParam = 2;
    glMissingCompRatioSE = 0;
} catch (...) {
    BmRethrowWithCallpath("Init()", "bmCalculator", BmStdConversion::Calculator);
}

// Leaves the generator and the StatClass object null, so Init must run before the calculator is
// used again; SetSeed and GetGenerator dereference the generator unchecked. gwNObs keeps its old
// value, but RequireObservations still refuses because the matrices are gone.
void bmCalculator::Free()
{
    gpStatClass.reset();
    gpmX.reset();
    gpmX0.reset();
    gpmXWX0.reset();
    gpmY.reset();
    gpmWgt.reset();
    gpcvWgt.reset();
    gpcvGridIndex.reset();
    gpcvGrid.reset();
    gpmCluster.reset();
    gpmSE.reset();
    gapmGroupX.clear();
    gapmGroupY.clear();
    gapcvGroupWgt.clear();
    gapmGroupSE.clear();
    glNGroups = 0;
    gpcvCompWgt1.reset();
    gpmCompY1.reset();
    gpcvCompWgt2.reset();
    gpmCompY2.reset();
    gpmCompSE1.reset();
    gpmCompSE2.reset();
    gpMersenneTwister.reset();
    // The run's handler belongs to the run; only the one made by Setup is ours.
    gpCalcHandler = nullptr;
    m_pOwnedHandler.reset();
}

void bmCalculator::Setup(const bmSession* pSession)
try {
    if (pSession == nullptr) BmException::Generate("Session does not exist - invalid pointer.", "bmCalculator");
    // A repeated Setup destroys the earlier owned handler here, so gpCalcHandler must be pointed
    // at the new one straight after.
    m_pOwnedHandler = std::make_unique<bmCalcHandler>(pSession);
    gpCalcHandler = m_pOwnedHandler.get();
} catch (...) {
    BmRethrowWithCallpath("Setup()", "bmCalculator", BmStdConversion::Calculator);
}

// Raises an error instead of returning null, which lets the Session helpers below use the result
// unchecked.
const bmSession* bmCalculator::GetSession() const
{
    if (gpCalcHandler == nullptr || gpCalcHandler->GetSession() == nullptr)
        BmException::Generate("Session does not exist - invalid pointer.", "bmCalculator");
    return gpCalcHandler->GetSession();
}

int32_t bmCalculator::SessionInt(int iSlot) const { return GetSession()->GetInt(iSlot); }
bool bmCalculator::SessionBool(int iSlot) const { return GetSession()->GetBool(iSlot); }
double bmCalculator::SessionDouble(int iSlot) const { return GetSession()->GetDouble(iSlot); }

void bmCalculator::RequireObservations(const char* sMethod) const
{
    // Must come before the row checks, which dereference all four pointers.
    if (!gpmX || !gpmY || !gpcvWgt || !gpmSE)
        BmException::Generatef("The observations of the cohort are not loaded (%s needs X, Y, weights and standard errors).",
                               "bmCalculator", sMethod);
    // More rows than gwNObs are allowed, since excluding the last point lowers only the count: 20
    // rows with gwNObs 19 pass, with gwNObs 21 they fail.
    if (gwNObs < 1 || gpmX->Nrows() < gwNObs || gpmY->Nrows() < gwNObs || gpcvWgt->Nrows() < gwNObs ||
        gpmSE->Nrows() < gwNObs)
        BmException::Generatef("Number of observations (value=%d) does not fit the loaded data (X %d, Y %d, weights %d, "
                               "standard errors %d rows).",
                               "bmCalculator", static_cast<int>(gwNObs), static_cast<int>(gpmX->Nrows()),
                               static_cast<int>(gpmY->Nrows()), static_cast<int>(gpcvWgt->Nrows()),
                               static_cast<int>(gpmSE->Nrows()));
}

void bmCalculator::SetMatrices(int32_t n)
try {
    gwNObs = n;
    // With n = 20 the fits see 19 observations, while the loaded matrices keep their last row.
    // With n = 1 the count becomes 0, which RequireObservations refuses.
    if (SessionBool(bmSession::EXCLUDE_LAST_POINT)) gwNObs = n - 1;
} catch (...) {
    BmRethrowWithCallpath("SetMatrices()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::SetClusterMatrix(int32_t n, const Matrix* pCluster, std::vector<BmString> vList)
try {
    // Takes n as given; the excluded last point is not subtracted here as it is in SetMatrices.
    gwNObs = n;
    gpmCluster.reset();
    if (pCluster != nullptr) gpmCluster = std::make_unique<Matrix>(*pCluster);
    gvClusterList = std::move(vList);
} catch (...) {
    BmRethrowWithCallpath("SetClusterMatrix()", "bmCalculator", BmStdConversion::Calculator);
}

// Every range check comes before the first allocation, so a refused cohort leaves the earlier
// working members in place. gwNObs is not set here.
void bmCalculator::LoadCalcMembers(const bmSession* pSession, int32_t iCohort)
try {
    const bmSession* pS = pSession != nullptr ? pSession : GetSession();
    const int32_t g = pS->GetInt(bmSession::GRID_POINTS_BETWEEN);
    const int32_t m = GetNumObsOfDataCohort(pS, iCohort);
    if (g < 0)
        BmException::Generatef("Number of grid points between data points (value=%d) must not be negative.",
                               "bmCalculator", static_cast<int>(g));
    if (m < 1)
        BmException::Generatef("Number of observations (value=%d) of cohort %d must be at least 1.", "bmCalculator",
                               static_cast<int>(m), static_cast<int>(iCohort));
    // Each of the m - 1 gaps adds g inner points and one data point, plus the first point: g = 2
    // and m = 5 give 3 * 4 + 1 = 13. The product is formed in 64 bits because it can exceed 32
    // bits before the check below.
    const int64_t length = (static_cast<int64_t>(g) + 1) * (static_cast<int64_t>(m) - 1) + 1;
    if (length > std::numeric_limits<int32_t>::max())
        BmException::Generatef("Candidate grid length (value=%lld) is out of range, [1, %d].", "bmCalculator",
                               static_cast<long long>(length), static_cast<int>(std::numeric_limits<int32_t>::max()));
    // Members made without a size get their shape later; only the weights and the two grid vectors
    // are sized from this cohort.
    gpmX0 = std::make_unique<Matrix>();
    gpmXWX0 = std::make_unique<SymmetricMatrix>();
    gpmWgt = std::make_unique<Matrix>(m, m);
    gpcvGrid = std::make_unique<ColumnVector>(static_cast<int32_t>(length));
    gpcvGridIndex = std::make_unique<ColumnVector>(static_cast<int32_t>(length));
    gpcvCompWgt1 = std::make_unique<ColumnVector>();
    gpmCompY1 = std::make_unique<Matrix>();
    gpcvCompWgt2 = std::make_unique<ColumnVector>();
    gpmCompY2 = std::make_unique<Matrix>();
    gpmCompSE1 = std::make_unique<Matrix>();
    gpmCompSE2 = std::make_unique<Matrix>();
} catch (...) {
    BmRethrowWithCallpath("LoadCalcMembers()", "bmCalculator", BmStdConversion::Calculator);
}

// Each array must hold at least iGroups pointers. The matrices are copied, so the caller keeps its
// own.
void bmCalculator::SetTwoGroupMatrices(int32_t iGroups, int32_t n, const Matrix* const* apX, const Matrix* const* apY,
                                       const ColumnVector* const* apWgt, const Matrix* const* apSE)
try {
    if (iGroups < 0)
        BmException::Generatef("Number of by-groups (value=%d) must not be negative.", "bmCalculator",
                               static_cast<int>(iGroups));
    gwGroupNObs = n;
    gapmGroupX.clear();
    gapmGroupY.clear();
    gapcvGroupWgt.clear();
    gapmGroupSE.clear();
    // Stays 0 until every group is copied, so a failure midway does not leave a count that
    // promises groups which are absent.
    glNGroups = 0;
    for (int32_t i = 0; i < iGroups; ++i) {
        // Tested before any of the four copies, so a missing part does not leave the group vectors
        // with different lengths.
        if (apX[i] == nullptr || apY[i] == nullptr || apWgt[i] == nullptr || apSE[i] == nullptr)
            BmException::Generatef("The data of by-group %d are missing.", "bmCalculator", static_cast<int>(i));
        gapmGroupX.push_back(std::make_unique<Matrix>(*apX[i]));
        gapmGroupY.push_back(std::make_unique<Matrix>(*apY[i]));
        gapcvGroupWgt.push_back(std::make_unique<ColumnVector>(*apWgt[i]));
        gapmGroupSE.push_back(std::make_unique<Matrix>(*apSE[i]));
    }
    glNGroups = iGroups;
} catch (...) {
    BmRethrowWithCallpath("SetTwoGroupMatrices()", "bmCalculator", BmStdConversion::Calculator);
}

// Leaves gwNObs alone and compares no sizes; the count has to be set separately, and
// RequireObservations finds a mismatch.
void bmCalculator::SetObservations(const Matrix& mX, const Matrix& mY, const ColumnVector& cvWgt, const Matrix& mSE)
try {
    gpmX = std::make_unique<Matrix>(mX);
    gpmY = std::make_unique<Matrix>(mY);
    gpcvWgt = std::make_unique<ColumnVector>(cvWgt);
    gpmSE = std::make_unique<Matrix>(mSE);
} catch (...) {
    BmRethrowWithCallpath("SetObservations()", "bmCalculator", BmStdConversion::Calculator);
}

void bmCalculator::SetUnitTest(bool bEnable, BmString sFolder, BmString sSuffix)
{
    gbUnitTest = bEnable;
    gsUnitTestDir = sFolder;
    gsUnitTestSuffix = sSuffix;
}

// Works on every row of X, including a last point that gwNObs leaves out. The amount taken off is
// not kept, so a caller that must report on the original axis needs it from elsewhere.
void bmCalculator::ShiftXByMinimum()
try {
    if (!gpmX || gpmX->Nrows() == 0) return;
    Matrix& X = *gpmX;
    double dMin = X(1, 2);
    for (int32_t i = 2; i <= X.Nrows(); ++i)
        if (X(i, 2) < dMin) dMin = X(i, 2);
    // Taking off only the whole part keeps fractions: a minimum of 1975.5 becomes 0.5, and -2.5
    // becomes -0.5 because trunc rounds toward zero. A second call then finds a whole part of 0
    // and changes nothing.
    const double m = std::trunc(dMin);
    for (int32_t i = 1; i <= X.Nrows(); ++i) X(i, 2) -= m;
} catch (...) {
    BmRethrowWithCallpath("ShiftXByMinimum()", "bmCalculator", BmStdConversion::Calculator);
}
