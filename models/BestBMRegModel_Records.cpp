// Record operations of the best-number search: its input and output records and the code translation.
#include "models/BestBMRegModel.h"
#include "models/BestBMRegModel_ModelInfo.h"
#include "models/BestBMRegModel_ModelOutput.h"

#include "foundation/BmCallpath.h"


// ---------------------------------------------------------------------------
// BestBMRegModel_ModelInfo

BestBMRegModel_ModelInfo::BestBMRegModel_ModelInfo()
{
    // Sets only the numbers and the text; the data, matrices, template and generator start from
    // their own default constructors.
    _initToDefault();
}

// Members are default-constructed first and then assigned, so operator= holds the one list of
// copied members. A member added to the class must be added there, or copies lose it.
BestBMRegModel_ModelInfo::BestBMRegModel_ModelInfo(const BestBMRegModel_ModelInfo& other)
{
    *this = other;
}

BestBMRegModel_ModelInfo::~BestBMRegModel_ModelInfo()
{
    _release_AllocatedStorage();
}

void BestBMRegModel_ModelInfo::_initToDefault()
{
    lMaxBMNum = 0;
    lMinBMNum = 0;
    lBMBICMethod = 0;
    strSpecialCalc.Clear();
    lNumPerm = 0;
    dAlpha = 0.05;
}

void BestBMRegModel_ModelInfo::releaseData()
try {
    cBendMkActionData._delete_Pointer();
    mW.ReSize(0, 0);
    mV.ReSize(0, 0);
    mSqrtW.ReSize(0, 0);
    mSqrtV.ReSize(0, 0);
    // The template gets its releaseData here but its _delete_Pointer in the method below; besides
    // the text and the generator, that is the only difference between the two.
    cBaseBMRegModel_ModelInfo.releaseData();
} catch (...) {
    BmRethrowWithCallpath("releaseData()", "BestBMRegModel_ModelInfo", BmStdConversion::Announce);
}

void BestBMRegModel_ModelInfo::_delete_Pointer()
try {
    // The counts, the selection code and dAlpha keep their values, which is why operator=(int) has
    // to call _initToDefault as well.
    cBendMkActionData._delete_Pointer();
    mW.ReSize(0, 0);
    mV.ReSize(0, 0);
    mSqrtW.ReSize(0, 0);
    mSqrtV.ReSize(0, 0);
    strSpecialCalc.Clear();
    cBaseBMRegModel_ModelInfo._delete_Pointer();
    cRandomZeroToOne._delete_Pointer();
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", "BestBMRegModel_ModelInfo", BmStdConversion::Announce);
}

void BestBMRegModel_ModelInfo::_release_AllocatedStorage()
{
    _delete_Pointer();
}

BestBMRegModel_ModelInfo& BestBMRegModel_ModelInfo::operator=(const BestBMRegModel_ModelInfo& other)
try {
    if (this == &other) return *this;
    cBendMkActionData = other.cBendMkActionData;
    mW = other.mW;
    mV = other.mV;
    mSqrtW = other.mSqrtW;
    mSqrtV = other.mSqrtV;
    lMaxBMNum = other.lMaxBMNum;
    lMinBMNum = other.lMinBMNum;
    lBMBICMethod = other.lBMBICMethod;
    strSpecialCalc = other.strSpecialCalc;
    lNumPerm = other.lNumPerm;
    cBaseBMRegModel_ModelInfo = other.cBaseBMRegModel_ModelInfo;
    cRandomZeroToOne = other.cRandomZeroToOne;
    dAlpha = other.dAlpha;
    return *this;
} catch (...) {
    // The handler has no return statement, so it relies on BmRethrowWithCallpath leaving by an
    // exception.
    BmRethrowWithCallpath("operator=()", "BestBMRegModel_ModelInfo", BmStdConversion::Announce);
}

BestBMRegModel_ModelInfo& BestBMRegModel_ModelInfo::operator=(int)
{
    // A reset leaves an unseeded generator and a default template.
    _release_AllocatedStorage();
    // The release above only ran the template's _delete_Pointer; its own reset is needed to bring
    // its settings back to defaults.
    cBaseBMRegModel_ModelInfo = 0;
    cRandomZeroToOne = ClassesRandomFuns::RandomZeroToOne();
    _initToDefault();
    return *this;
}

// ---------------------------------------------------------------------------
// BestBMRegModel_ModelOutput

BestBMRegModel_ModelOutput::BestBMRegModel_ModelOutput()
{
    _initToDefault();
}

BestBMRegModel_ModelOutput::BestBMRegModel_ModelOutput(const BestBMRegModel_ModelOutput& other)
{
    *this = other;
}

BestBMRegModel_ModelOutput::~BestBMRegModel_ModelOutput()
{
    _release_AllocatedStorage();
}

void BestBMRegModel_ModelOutput::_initToDefault()
{
    // 0 is a valid number of bendmarks, so -1 stands for "nothing selected".
    lBestBMNum = -1;
    lFitDone = 0;
    lBestBMNumBIC3 = -1;
}

void BestBMRegModel_ModelOutput::_delete_Pointer()
try {
    // Leaves lBestBMNum, lFitDone and lBestBMNumBIC3 as they are; a full reset needs
    // _initToDefault after it.
    capcModelOutput._release_AllocatedStorage();
    capcPermutationResults._release_AllocatedStorage();
    cvCriterion.ReSize(0);
    cvCriterionBIC3.ReSize(0);
    cRandomZeroToOne._delete_Pointer();
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", "BestBMRegModel_ModelOutput", BmStdConversion::Announce);
}

void BestBMRegModel_ModelOutput::_release_AllocatedStorage()
{
    _delete_Pointer();
}

void BestBMRegModel_ModelOutput::releaseData()
try {
    // The search calls this as its last step, because the permutation tests still read the
    // predicted values and errors of the stored fits. Entries of skipped numbers are default fits
    // and are released like the others.
    for (int32_t i = 0; i < capcModelOutput.GetSize(); ++i) capcModelOutput[i].releaseData();
} catch (...) {
    BmRethrowWithCallpath("releaseData()", "BestBMRegModel_ModelOutput", BmStdConversion::Announce);
}

BestBMRegModel_ModelOutput& BestBMRegModel_ModelOutput::operator=(const BestBMRegModel_ModelOutput& other)
try {
    if (this == &other) return *this;
    capcModelOutput = other.capcModelOutput;
    cvCriterion = other.cvCriterion;
    lBestBMNum = other.lBestBMNum;
    capcPermutationResults = other.capcPermutationResults;
    lFitDone = other.lFitDone;
    cRandomZeroToOne = other.cRandomZeroToOne;
    cvCriterionBIC3 = other.cvCriterionBIC3;
    lBestBMNumBIC3 = other.lBestBMNumBIC3;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "BestBMRegModel_ModelOutput", BmStdConversion::Announce);
}

BestBMRegModel_ModelOutput& BestBMRegModel_ModelOutput::operator=(int)
{
    _release_AllocatedStorage();
    cRandomZeroToOne = ClassesRandomFuns::RandomZeroToOne();
    _initToDefault();
    return *this;
}

// ---------------------------------------------------------------------------
// BestBMRegModel

int32_t BestBMRegModel::searchCodeFromOptionsCode(int32_t optionsCode)
{
    switch (optionsCode) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    // The two numberings part here: options code 3 becomes search code 4 (BIC3), while search code
    // 3 would be MIC. Options codes 3 and 4 give the same search.
    case 3: return 4;
    case 4: return 4;
    // The search has no criterion for -1 and runs no permutation tests for it: it still fits the
    // numbers, but selects one only on an exact fit, unless strSpecialCalc overrides the code.
    default: return -1;
    }
}
