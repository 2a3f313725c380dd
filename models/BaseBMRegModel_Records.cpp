// Record operations of the one-model fitting records: fitting data, model input and model output.
#include "models/BaseBMRegModel_FittingData.h"
#include "models/BaseBMRegModel_ModelInfo.h"
#include "models/BaseBMRegModel_ModelOutput.h"

#include "models/detail/EmptyMatrix.h"
#include "foundation/BmCallpath.h"


// ---------------------------------------------------------------------------
// BaseBMRegModel_FittingData

BaseBMRegModel_FittingData::BaseBMRegModel_FittingData()
{
    _initToDefault();
}

// Members are default-constructed first and then filled by operator=, so the list of copied
// members lives in one place. A member added to the record has to be added to that operator, or
// copies silently keep its default.
BaseBMRegModel_FittingData::BaseBMRegModel_FittingData(const BaseBMRegModel_FittingData& other)
{
    *this = other;
}

BaseBMRegModel_FittingData::~BaseBMRegModel_FittingData()
{
    _release_AllocatedStorage();
}

// Touches the scalar and leaves the matrices as they are. A full reset therefore needs the storage
// released as well, which is what operator=(int) does.
void BaseBMRegModel_FittingData::_initToDefault()
{
    lMBETA = 0;
}

// lMBETA keeps its value here, so a released record still carries the old count next to empty
// matrices until it is refilled or reset.
void BaseBMRegModel_FittingData::_delete_Pointer()
try {
    bm_models_detail::emptyVector(cvGrid);
    bm_models_detail::emptyVector(cvGridIndex);
    bm_models_detail::emptyVector(cvDistinctX);
    bm_models_detail::emptyMatrix(mW);
    bm_models_detail::emptyMatrix(mV);
    bm_models_detail::emptyMatrix(mSqrtW);
    bm_models_detail::emptyMatrix(mSqrtV);
    bm_models_detail::emptyVector(cvAllX);
    bm_models_detail::emptyVector(cvAllY);
    bm_models_detail::emptyMatrix(mX0);
    bm_models_detail::emptyMatrix(mX0W);
    bm_models_detail::emptyMatrix(mX0WX0);
    capcvY._release_AllocatedStorage();
    capdYWY._release_AllocatedStorage();
    bm_models_detail::emptyMatrix(mX0WY);
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", "BaseBMRegModel_FittingData", BmStdConversion::Announce);
}

void BaseBMRegModel_FittingData::_release_AllocatedStorage()
{
    _delete_Pointer();
}

// Members are copied one after another without a temporary. If a copy throws part-way, the record
// is left with some members from other and some of its own, so a caller that catches the exception
// should reset or reassign it.
BaseBMRegModel_FittingData& BaseBMRegModel_FittingData::operator=(const BaseBMRegModel_FittingData& other)
try {
    if (this == &other) return *this;
    cvGrid = other.cvGrid;
    cvGridIndex = other.cvGridIndex;
    cvDistinctX = other.cvDistinctX;
    mW = other.mW;
    mV = other.mV;
    mSqrtW = other.mSqrtW;
    mSqrtV = other.mSqrtV;
    lMBETA = other.lMBETA;
    cvAllX = other.cvAllX;
    cvAllY = other.cvAllY;
    mX0 = other.mX0;
    mX0W = other.mX0W;
    mX0WX0 = other.mX0WX0;
    capcvY = other.capcvY;
    capdYWY = other.capdYWY;
    mX0WY = other.mX0WY;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "BaseBMRegModel_FittingData", BmStdConversion::Announce);
}

// The argument is unnamed and unread: assigning 0 or 5 gives the same reset. Releasing the storage
// and restoring the scalar together bring the record back to its newly constructed state, which
// refitWithChangedObservation() uses to drop prepared matrices before a new fit.
BaseBMRegModel_FittingData& BaseBMRegModel_FittingData::operator=(int)
{
    _release_AllocatedStorage();
    _initToDefault();
    return *this;
}

// ---------------------------------------------------------------------------
// BaseBMRegModel_ModelInfo

BaseBMRegModel_ModelInfo::BaseBMRegModel_ModelInfo()
{
    _initToDefault();
}

BaseBMRegModel_ModelInfo::BaseBMRegModel_ModelInfo(const BaseBMRegModel_ModelInfo& other)
{
    *this = other;
}

BaseBMRegModel_ModelInfo::~BaseBMRegModel_ModelInfo()
{
    _release_AllocatedStorage();
}

// The constructor runs this after the in-class initialisers, so the values here win. The two lists
// have to be changed together, or the header will state a default that a constructed record does
// not have. The data, the weights and the fitting data are left alone.
void BaseBMRegModel_ModelInfo::_initToDefault()
{
    dShiftXOutSide = 0.0;
    lIndicatorModelType = 2;
    lBMNum = 0;
    lFittingMethods = 0;
    lSearchMethod = 0;
    lJumpModel = 0;
    dJumpPoint = -1.0;
    lNEnd = 2;
    lNBetwn = 2;
    lNMidpt = 0;
    lIndicatorLogModel = 0;
    // The one vector emptied along with the scalars, because it counts as a setting:
    // assignSettings() copies it together with bUseTauPredefined, and resetting the flag without
    // the vector would split that pair.
    bm_models_detail::emptyVector(cvTauPredefined);
    bUseTauPredefined = false;
    dAlpha = 0.05;
    dBMSigLevel = 0.05;
    dAPCSigLevel = 0.05;
    dAAPCSigLevel = 0.05;
    dClstSigLevel = 0.05;
    bUseMADWD = false;
    dMinPPD = 0.0;
    noXShift = false;
}

// Keeps cvTauPredefined and the scalars, so the settings of a finished fit can still be read or
// passed to assignSettings() after the data are gone. The lMBETA of the fitting data also
// survives, since its _delete_Pointer() leaves the scalar.
void BaseBMRegModel_ModelInfo::releaseData()
try {
    cBendMkActionData._delete_Pointer();
    capcvObsPermutedY._release_AllocatedStorage();
    bm_models_detail::emptyMatrix(mW);
    bm_models_detail::emptyMatrix(mV);
    bm_models_detail::emptyMatrix(mSqrtW);
    bm_models_detail::emptyMatrix(mSqrtV);
    cBaseBMRegModel_FittingData._delete_Pointer();
} catch (...) {
    BmRethrowWithCallpath("releaseData()", "BaseBMRegModel_ModelInfo", BmStdConversion::Announce);
}

// Builds on releaseData(), so a new data or weight member needs releasing there and is then
// covered here too. bUseTauPredefined is not cleared: it can still be true while the vector it
// refers to is empty, until the settings are reset or assigned again.
void BaseBMRegModel_ModelInfo::_delete_Pointer()
try {
    releaseData();
    bm_models_detail::emptyVector(cvTauPredefined);
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", "BaseBMRegModel_ModelInfo", BmStdConversion::Announce);
}

void BaseBMRegModel_ModelInfo::_release_AllocatedStorage()
{
    _delete_Pointer();
}

// Copies the data, weights and fitting data itself and leaves the rest to assignSettings(). A new
// setting therefore belongs in assignSettings(), a new data member here; one left out of both
// would keep its old value after an assignment.
BaseBMRegModel_ModelInfo& BaseBMRegModel_ModelInfo::operator=(const BaseBMRegModel_ModelInfo& other)
try {
    if (this == &other) return *this;
    cBendMkActionData = other.cBendMkActionData;
    capcvObsPermutedY = other.capcvObsPermutedY;
    mW = other.mW;
    mV = other.mV;
    mSqrtW = other.mSqrtW;
    mSqrtV = other.mSqrtV;
    cBaseBMRegModel_FittingData = other.cBaseBMRegModel_FittingData;
    assignSettings(other);
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "BaseBMRegModel_ModelInfo", BmStdConversion::Announce);
}

// Leaves the data, weights and fitting data of this record in place, so a caller can give one
// input the settings of another without copying series. lBMNum and noXShift come across too: a
// caller that wants its own number of bendmarks or X handling must set them after this call. The
// self-check is repeated here because the method can also be called directly.
void BaseBMRegModel_ModelInfo::assignSettings(const BaseBMRegModel_ModelInfo& other)
{
    if (this == &other) return;
    dShiftXOutSide = other.dShiftXOutSide;
    lIndicatorModelType = other.lIndicatorModelType;
    lBMNum = other.lBMNum;
    lFittingMethods = other.lFittingMethods;
    lSearchMethod = other.lSearchMethod;
    lJumpModel = other.lJumpModel;
    dJumpPoint = other.dJumpPoint;
    lNEnd = other.lNEnd;
    lNBetwn = other.lNBetwn;
    lNMidpt = other.lNMidpt;
    lIndicatorLogModel = other.lIndicatorLogModel;
    cvTauPredefined = other.cvTauPredefined;
    bUseTauPredefined = other.bUseTauPredefined;
    dAlpha = other.dAlpha;
    dBMSigLevel = other.dBMSigLevel;
    dAPCSigLevel = other.dAPCSigLevel;
    dAAPCSigLevel = other.dAAPCSigLevel;
    dClstSigLevel = other.dClstSigLevel;
    bUseMADWD = other.bUseMADWD;
    dMinPPD = other.dMinPPD;
    noXShift = other.noXShift;
}

BaseBMRegModel_ModelInfo& BaseBMRegModel_ModelInfo::operator=(int)
{
    // A reset reaches the embedded records' scalars too.
    _release_AllocatedStorage();
    // Releasing the storage left lMBETA standing, so it is restored separately. The matrices are
    // already empty at this point, which is why the defaults alone are enough.
    cBaseBMRegModel_FittingData._initToDefault();
    _initToDefault();
    return *this;
}

// ---------------------------------------------------------------------------
// BaseBMRegModel_ModelOutput

BaseBMRegModel_ModelOutput::BaseBMRegModel_ModelOutput()
{
    _initToDefault();
}

BaseBMRegModel_ModelOutput::BaseBMRegModel_ModelOutput(const BaseBMRegModel_ModelOutput& other)
{
    *this = other;
}

BaseBMRegModel_ModelOutput::~BaseBMRegModel_ModelOutput()
{
    _release_AllocatedStorage();
}

// Restores scalars and nothing else: the input copy, the vectors and the matrices keep their
// contents. Calling it alone on a fitted output would pair an infinite dRSS with old estimates, so
// operator=(int) releases the storage first.
void BaseBMRegModel_ModelOutput::_initToDefault()
{
    lNumObs = 0;
    lBMNum = 0;
    lMBETA = 0;
    bTauFound = false;
    dDegreeFreedom = 0.0;
    dRSS = std::numeric_limits<double>::infinity();
    lNumParam = 0;
    bZeroRSS = false;
    dMSE = 0.0;
    dRSquare = 0.0;
    dAdjRSquare = 0.0;
    dSSTotal = 0.0;
    dSSFit = 0.0;
    dSSError = 0.0;
    dSSYMinusError = 0.0;
    lNumObsAll = 0;
}

// The innermost of the two full release steps: _delete_Pointer() calls it and then drops the
// members kept here. A new result member must be released in one of the two, depending on whether
// a resampled fit is still read for it. Scalars such as dRSS and dMSE survive both.
void BaseBMRegModel_ModelOutput::releaseWorkData()
try {
    // Uses _delete_Pointer() rather than releaseData(), so the predefined locations of the input
    // copy go as well; its scalar settings stay.
    cBaseBMRegModel_ModelInfo._delete_Pointer();
    bm_models_detail::emptyVector(cvRSS);
    bm_models_detail::emptyVector(cvBetaDelta);
    bm_models_detail::emptyMatrix(mXWX);
    bm_models_detail::emptyMatrix(mRSSProfile);
    bm_models_detail::emptyMatrix(mTauCI);
    capcvPredY._release_AllocatedStorage();
    capcvPredYOnTaus._release_AllocatedStorage();
    capcvErrors._release_AllocatedStorage();
    bm_models_detail::emptyVector(cvJumpResults);
    bm_models_detail::emptyVector(cvJumpSumResults);
    bm_models_detail::emptyVector(cvCompRatioResults);
    bm_models_detail::emptyVector(cvAllObsY);
    bm_models_detail::emptyVector(cvAllPredY);
    bm_models_detail::emptyVector(cvAllErrors);
    bm_models_detail::emptyVector(cvYMinusErrors);
    bm_models_detail::emptyMatrix(mAAPCRanges);
    bm_models_detail::emptyMatrix(mAPCTable);
    bm_models_detail::emptyMatrix(mAAPCTable);
    bm_models_detail::emptyVector(cvGrid);
    capcvBetaDelta._release_AllocatedStorage();
    capcvBeta._release_AllocatedStorage();
    capcvTau._release_AllocatedStorage();
} catch (...) {
    BmRethrowWithCallpath("releaseWorkData()", "BaseBMRegModel_ModelOutput", BmStdConversion::Announce);
}

void BaseBMRegModel_ModelOutput::_delete_Pointer()
try {
    releaseWorkData();
    cBMMParameterResults._delete_Pointer();
    bm_models_detail::emptyVector(cvTau);
    bm_models_detail::emptyVector(cvDistinctX);
    bm_models_detail::emptyVector(cvBeta);
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", "BaseBMRegModel_ModelOutput", BmStdConversion::Announce);
}

void BaseBMRegModel_ModelOutput::_release_AllocatedStorage()
{
    _delete_Pointer();
}

// The lightest release: the per-series arrays capcvPredY and capcvErrors, the estimates and the
// tables remain, and so do the predefined locations of the input copy. lNumObsAll also stays and
// then no longer matches the length of the emptied stacked vectors.
void BaseBMRegModel_ModelOutput::releaseData()
try {
    cBaseBMRegModel_ModelInfo.releaseData();
    bm_models_detail::emptyVector(cvAllObsY);
    bm_models_detail::emptyVector(cvAllPredY);
    bm_models_detail::emptyVector(cvAllErrors);
    bm_models_detail::emptyVector(cvYMinusErrors);
} catch (...) {
    BmRethrowWithCallpath("releaseData()", "BaseBMRegModel_ModelOutput", BmStdConversion::Announce);
}

BaseBMRegModel_ModelOutput& BaseBMRegModel_ModelOutput::operator=(const BaseBMRegModel_ModelOutput& other)
try {
    if (this == &other) return *this;
    lNumObs = other.lNumObs;
    // Takes the whole input with its data and weights, unless releaseData() has already emptied
    // them in other. Calling that first keeps stored copies of an output small.
    cBaseBMRegModel_ModelInfo = other.cBaseBMRegModel_ModelInfo;
    lBMNum = other.lBMNum;
    lMBETA = other.lMBETA;
    bTauFound = other.bTauFound;
    dDegreeFreedom = other.dDegreeFreedom;
    dRSS = other.dRSS;
    cvRSS = other.cvRSS;
    lNumParam = other.lNumParam;
    cvBetaDelta = other.cvBetaDelta;
    cBMMParameterResults = other.cBMMParameterResults;
    mXWX = other.mXWX;
    cvTau = other.cvTau;
    mRSSProfile = other.mRSSProfile;
    mTauCI = other.mTauCI;
    capcvPredY = other.capcvPredY;
    capcvPredYOnTaus = other.capcvPredYOnTaus;
    capcvErrors = other.capcvErrors;
    bZeroRSS = other.bZeroRSS;
    cvJumpResults = other.cvJumpResults;
    cvJumpSumResults = other.cvJumpSumResults;
    cvCompRatioResults = other.cvCompRatioResults;
    dMSE = other.dMSE;
    dRSquare = other.dRSquare;
    dAdjRSquare = other.dAdjRSquare;
    dSSTotal = other.dSSTotal;
    dSSFit = other.dSSFit;
    dSSError = other.dSSError;
    dSSYMinusError = other.dSSYMinusError;
    cvAllObsY = other.cvAllObsY;
    cvAllPredY = other.cvAllPredY;
    cvAllErrors = other.cvAllErrors;
    cvYMinusErrors = other.cvYMinusErrors;
    lNumObsAll = other.lNumObsAll;
    mAAPCRanges = other.mAAPCRanges;
    mAPCTable = other.mAPCTable;
    mAAPCTable = other.mAAPCTable;
    cvDistinctX = other.cvDistinctX;
    cvGrid = other.cvGrid;
    capcvBetaDelta = other.capcvBetaDelta;
    capcvBeta = other.capcvBeta;
    capcvTau = other.capcvTau;
    cvBeta = other.cvBeta;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "BaseBMRegModel_ModelOutput", BmStdConversion::Announce);
}

BaseBMRegModel_ModelOutput& BaseBMRegModel_ModelOutput::operator=(int)
{
    // A reset reaches the embedded records' scalars too.
    _release_AllocatedStorage();
    // Resets the settings of the input copy, including its lBMNum. Its storage was released just
    // before, so the release inside this assignment finds nothing left to free.
    cBaseBMRegModel_ModelInfo = 0;
    // _delete_Pointer() has already released the storage of these results, so restoring the
    // defaults completes their reset.
    cBMMParameterResults._initToDefault();
    _initToDefault();
    return *this;
}
