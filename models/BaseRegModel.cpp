// BaseRegModel records: defaults, release and deep copies of the plain regression input and result.
#include "models/BaseRegModel.h"

#include <exception>

#include "foundation/BmCallpath.h"


// Gives the regression input and result records their defaults, release and copying. The copy
// constructors set the defaults and then use operator=, and the destructors release through
// _delete_Pointer. _initToDefault touches only scalars and _delete_Pointer only storage, so a full
// reset needs both. A new field has to be added to operator= and to whichever of the two covers
// its kind.
BaseRegModel_ModelInfo::BaseRegModel_ModelInfo()
{
    _initToDefault();
}

BaseRegModel_ModelInfo::BaseRegModel_ModelInfo(const BaseRegModel_ModelInfo& other)
{
    _initToDefault();
    *this = other;
}

BaseRegModel_ModelInfo::~BaseRegModel_ModelInfo()
{
    _release_AllocatedStorage();
}

void BaseRegModel_ModelInfo::_initToDefault()
{
    lNumObs = 0;
}

// lNumObs keeps its old value, so after this call it no longer tells how many values cvY holds.
void BaseRegModel_ModelInfo::_delete_Pointer()
{
    cvY.CleanUp();
    mX.CleanUp();
    mW.CleanUp();
    mV.CleanUp();
    capcvY._delete_Pointer();
    mSqrtW.CleanUp();
    mSqrtV.CleanUp();
}

// Copies member by member without rollback: if one copy throws, the members before it already hold
// the new values, and lNumObs, copied last, still holds the old one.
BaseRegModel_ModelInfo& BaseRegModel_ModelInfo::operator=(const BaseRegModel_ModelInfo& other)
try {
    if (this == &other) return *this;
    cvY = other.cvY;
    mX = other.mX;
    mW = other.mW;
    mV = other.mV;
    capcvY = other.capcvY;
    mSqrtW = other.mSqrtW;
    mSqrtV = other.mSqrtV;
    lNumObs = other.lNumObs;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "BaseRegModel_ModelInfo", BmStdConversion::Announce);
}

BaseRegModel_ModelOutput::BaseRegModel_ModelOutput()
{
    _initToDefault();
}

BaseRegModel_ModelOutput::BaseRegModel_ModelOutput(const BaseRegModel_ModelOutput& other)
{
    _initToDefault();
    *this = other;
}

BaseRegModel_ModelOutput::~BaseRegModel_ModelOutput()
{
    _release_AllocatedStorage();
}

void BaseRegModel_ModelOutput::_initToDefault()
{
    // The first counter gets its value too: a default record holds no
    // indeterminate number.
    lNumObs = 0;
    lNumParam = 0;
    lRank = 0;
    dSSE = 0.0;
    // Any finite BIC is smaller than infinity, so a record without a fit cannot win a search for
    // the smallest BIC.
    dBIC = std::numeric_limits<double>::infinity();
    dBICWeight = -1.0;
}

void BaseRegModel_ModelOutput::_delete_Pointer()
{
    cvBeta.CleanUp();
    mCovBeta.CleanUp();
    cvPredY.CleanUp();
    cvErrors.CleanUp();
    mXWX.CleanUp();
}

BaseRegModel_ModelOutput& BaseRegModel_ModelOutput::operator=(const BaseRegModel_ModelOutput& other)
try {
    if (this == &other) return *this;
    lNumObs = other.lNumObs;
    lNumParam = other.lNumParam;
    lRank = other.lRank;
    dSSE = other.dSSE;
    cvBeta = other.cvBeta;
    mCovBeta = other.mCovBeta;
    cvPredY = other.cvPredY;
    cvErrors = other.cvErrors;
    dBIC = other.dBIC;
    dBICWeight = other.dBICWeight;
    mXWX = other.mXWX;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "BaseRegModel_ModelOutput", BmStdConversion::Announce);
}
