// BMMParameterResults: record operations and the estimates printout.
#include "models/BMMParameterResults.h"

#include "models/detail/EmptyMatrix.h"
#include "foundation/BmCallpath.h"


// Manages the life of a record of fitted coefficients and prints it as text. Construction and
// reset go through _initToDefault, and release goes through _delete_Pointer; the first sets the
// scalars and the second empties the group arrays, so a full reset needs both. Printing trusts
// lBMNum to match the row counts of the group matrices.
BMMParameterResults::BMMParameterResults()
{
    _initToDefault();
}

BMMParameterResults::BMMParameterResults(const BMMParameterResults& other)
{
    *this = other;
}

BMMParameterResults::~BMMParameterResults()
{
    _release_AllocatedStorage();
}

// Does not touch the two group arrays. That is enough in the constructor, where they are newly
// made, but on a used record the storage must be released first.
void BMMParameterResults::_initToDefault()
{
    lBMNum = 0;
    lNumGroups = 0;
    lMBETA = 0;
    dDF = 0.0;
    bm_models_detail::emptyMatrix(mCovBeta);
    bm_models_detail::emptyVector(cvBetaChPTParam);
    bm_models_detail::emptyVector(cvBetaDelta);
}

void BMMParameterResults::_delete_Pointer()
try {
    // Each matrix is emptied while the array still holds it; once the array is released its
    // elements can no longer be reached.
    for (int32_t i = 0; i < capmGeneralParam.GetSize(); ++i) bm_models_detail::emptyMatrix(capmGeneralParam[i]);
    capmGeneralParam._release_AllocatedStorage();
    for (int32_t i = 0; i < capmStandardParam.GetSize(); ++i) bm_models_detail::emptyMatrix(capmStandardParam[i]);
    capmStandardParam._release_AllocatedStorage();
    bm_models_detail::emptyMatrix(mCovBeta);
    bm_models_detail::emptyVector(cvBetaChPTParam);
    bm_models_detail::emptyVector(cvBetaDelta);
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", "BMMParameterResults", BmStdConversion::Announce);
}

void BMMParameterResults::_release_AllocatedStorage()
{
    _delete_Pointer();
}

BMMParameterResults& BMMParameterResults::operator=(const BMMParameterResults& other)
try {
    if (this == &other) return *this;
    // The copy constructor relies on this list too, so a field added to the class must be added
    // here or copies will lose it.
    lBMNum = other.lBMNum;
    lNumGroups = other.lNumGroups;
    lMBETA = other.lMBETA;
    dDF = other.dDF;
    capmGeneralParam = other.capmGeneralParam;
    capmStandardParam = other.capmStandardParam;
    mCovBeta = other.mCovBeta;
    cvBetaChPTParam = other.cvBetaChPTParam;
    cvBetaDelta = other.cvBetaDelta;
    return *this;
} catch (...) {
    // The function returns a reference and nothing follows this call, so the call has to leave by
    // throwing.
    BmRethrowWithCallpath("operator=()", "BMMParameterResults", BmStdConversion::Announce);
}

BMMParameterResults& BMMParameterResults::operator=(int)
{
    // Release comes first and empties the group arrays; the next call resets the scalars that
    // release leaves alone.
    _release_AllocatedStorage();
    _initToDefault();
    return *this;
}

namespace {

// Matrix rows and columns count from 1.
void appendEstimateTail(BmString& text, const Matrix& m, int32_t row)
{
    text << m(row, 1) << "; SE=" << m(row, 2) << "; t-stat=" << m(row, 3) << "; P-value=" << m(row, 4) << "\n";
}

}  // namespace

BmString BMMParameterResults::PrintResults() const
try {
    BmString text;
    text << "\n" << "Basic numbers : --- " << "\n";
    text << "--- Number of BMs     : --- " << lBMNum << "\n";
    text << "--- Number of groups  : --- " << lNumGroups << "\n";
    text << "--- lMBETA            : --- " << lMBETA << "\n";
    text << "--- Degree of freedom : --- " << dDF << "\n";

    text << "Results for general change point parameterization : --- " << "\n";
    // Counts groups by the array, not by lNumGroups, so an emptied record prints the headings
    // without any group. Arrays count from 0, hence g - 1.
    for (int32_t g = 1; g <= capmGeneralParam.GetSize(); ++g) {
        const Matrix& m = capmGeneralParam[g - 1];
        text << " --- Group " << g << " : -- \n";
        // With lBMNum 1 there are two segments: i = 1 reads rows 1 and 2, i = 2 reads rows 3 and
        // 4.
        for (int32_t i = 1; i <= lBMNum + 1; ++i) {
            text << " ------ beta_{0," << i << "}=";
            appendEstimateTail(text, m, 2 * i - 1);
            text << " ------ beta_{1," << i << "}=";
            appendEstimateTail(text, m, 2 * i);
        }
    }

    text << "Results for standard parameterization : --- " << "\n";
    for (int32_t g = 1; g <= capmStandardParam.GetSize(); ++g) {
        const Matrix& m = capmStandardParam[g - 1];
        text << " --- Group " << g << " : -- \n";
        text << " ------ barBeta_{" << g << ",0}=";
        appendEstimateTail(text, m, 1);
        text << " ------ barBeta_{1}=";
        appendEstimateTail(text, m, 2);
        // Slope changes follow the intercept and first slope: with lBMNum 2, they are rows 3 and
        // 4; with 0 the loop prints none.
        for (int32_t j = 1; j <= lBMNum; ++j) {
            text << " ------ delta_{" << j << "}=";
            appendEstimateTail(text, m, 2 + j);
        }
    }
    text << "\n";
    return text;
} catch (...) {
    BmRethrowWithCallpath("PrintResults()", "BMMParameterResults", BmStdConversion::Announce);
}
