// ForAllBendMkAction: the record, grid combinations, the generalized inverse, shuffles and the matrix helpers.
#include "models/ForAllBendMkAction.h"

#include <cmath>
#include <exception>

#include "models/BaseBMRegModel.h"
#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"
#include "stats/GeneralCombination.h"
#include "stats/MatrixOperation.h"
#include "stats/RandomRelated.h"
#include "stats/WeightMatrices.h"


namespace {

// Manages the stored state of the action object and gives its callers one entry point to shared
// numerical routines. Most of the static operations check their sizes where needed, hand the work
// to a stats or regression helper and add their own name to the call path of an exception. The
// real work done here is the shifted copy of the design, the handling of leftover values in a
// group shuffle and the conversion of a log-scale summary to a ratio. None of these static
// operations touches the members, so they can be called in any order.
const char* const kClass = "ForAllBendMkAction";

}  // namespace

ForAllBendMkAction::ForAllBendMkAction()
{
    _initToDefault();
}

ForAllBendMkAction::ForAllBendMkAction(const ForAllBendMkAction& other)
{
    _initToDefault();
    *this = other;
}

ForAllBendMkAction::~ForAllBendMkAction()
{
    _release_AllocatedStorage();
}

void ForAllBendMkAction::_initToDefault()
{
    // Only the two scalars are set, because the other members start out through their own default
    // constructors. On an object already in use this call alone therefore leaves old data and
    // results in place.
    lSelectedIndex = -1;
    bDebugPrint = false;
}

void ForAllBendMkAction::_delete_Pointer()
try {
    mWorkMatrix.CleanUp();
    // Data and options are released first and then reset, so the object can be filled again as if
    // new. The result containers below are only released.
    actionData._delete_Pointer();
    actionData._initToDefault();
    actionOptions._delete_Pointer();
    actionOptions._initToDefault();
    capResults._delete_Pointer();
    capPermResults._delete_Pointer();
    // The inner vectors are emptied while the outer array still gives access to them; after its
    // own release there would be no sizes left to loop over.
    for (int32_t i = 0; i < capcapcvVectors.GetSize().GetDimension(); ++i)
        for (int32_t j = 0; j < capcapcvVectors[i].GetSize().GetDimension(); ++j) capcapcvVectors[i][j].CleanUp();
    capcapcvVectors._delete_Pointer();
    capcapResults._delete_Pointer();
    caplValues._delete_Pointer();
    capcapPermResults._delete_Pointer();
    paramResults._delete_Pointer();
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", kClass, BmStdConversion::Announce);
}

ForAllBendMkAction& ForAllBendMkAction::operator=(const ForAllBendMkAction& other)
try {
    // Self-assignment returns before any member is touched. Every data member is copied below, so
    // a member added to the class needs a line here and, if it holds storage, one in
    // _delete_Pointer.
    if (this == &other) return *this;
    mWorkMatrix = other.mWorkMatrix;
    actionData = other.actionData;
    actionOptions = other.actionOptions;
    capResults = other.capResults;
    lSelectedIndex = other.lSelectedIndex;
    capPermResults = other.capPermResults;
    capcapcvVectors = other.capcapcvVectors;
    capcapResults = other.capcapResults;
    caplValues = other.caplValues;
    capcapPermResults = other.capcapPermResults;
    bDebugPrint = other.bDebugPrint;
    paramResults = other.paramResults;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", kClass, BmStdConversion::Announce);
}

bool ForAllBendMkAction::generalizedInverse(int16_t n, const SymmetricMatrix& A, Matrix& Z, int16_t& rank)
try {
    // The order n is redundant with A and serves only as a check, so a caller whose idea of the
    // size has drifted gets an exception instead of an inverse of the wrong order.
    if (n != A.Nrows())
        BmException::Generatef("Matrix size (value=%d) does not match the order %d of the generalized inverse.", kClass,
                               static_cast<int>(A.Nrows()), static_cast<int>(n));
    return MatrixOperation::generalizedInverse(A, Z, rank);
} catch (...) {
    BmRethrowWithCallpath("generalizedInverse()", kClass, BmStdConversion::Announce);
}

void ForAllBendMkAction::permuteVector(ClassesRandomFuns::RandomZeroToOne& generator, ColumnVector& v)
try {
    // The draws advance the caller's generator, so adding or reordering shuffles changes the ones
    // that follow. For five values, i = 1 and u = 0.5, the swap partner is trunc(0.5 * 5 + 1) = 3.
    RandomRelated::shuffle(generator, v);
} catch (...) {
    BmRethrowWithCallpath("permuteVector()", kClass, BmStdConversion::Announce);
}

// The spacing rule lives entirely in cvGridIndex: if cvGridIndex(1) is 3, a bendmark on grid point
// 1 forces the next one to point 3 or later. All three combination calls must be given the same
// vector during one enumeration.
bool ForAllBendMkAction::firstGridCombination(ColumnVector& c, const ColumnVector& cvGridIndex)
try {
    return GeneralCombination::firstGridCombination(c, cvGridIndex);
} catch (...) {
    BmRethrowWithCallpath("firstGridCombination()", kClass, BmStdConversion::Announce);
}

bool ForAllBendMkAction::nextGridCombination(ColumnVector& c, const ColumnVector& cvGridIndex)
try {
    return GeneralCombination::nextGridCombination(c, cvGridIndex);
} catch (...) {
    BmRethrowWithCallpath("nextGridCombination()", kClass, BmStdConversion::Announce);
}

bool ForAllBendMkAction::advanceGridCombination(ColumnVector& c, const ColumnVector& cvGridIndex, int32_t p)
try {
    return GeneralCombination::advanceGridPosition(c, cvGridIndex, p);
} catch (...) {
    BmRethrowWithCallpath("advanceGridCombination()", kClass, BmStdConversion::Announce);
}

void ForAllBendMkAction::assembleBlockMatrix(int32_t nFixed, const OneDimensionArray<ColumnVector>& capcvX,
                                             const OneDimensionArray<ColumnVector>& capcvY,
                                             BendMkActionOptions& options, const ColumnVector& cvTau,
                                             Matrix& mDesign, ColumnVector& cvAllX, ColumnVector& cvAllY)
try {
    // The value also serves below as the 1-based column number of x, so zero would address a
    // column that does not exist.
    if (nFixed < 1)
        BmException::Generatef("Number of fixed columns (value=%d) is out of range, it must be at least 1.", kClass,
                               static_cast<int>(nFixed));
    // The one builder of the candidate design, shared with the one-model fit.
    BaseBMRegModel::calculateX0AllXAllY(mDesign, cvAllX, cvAllY, capcvX, capcvY, nFixed, cvTau,
                                        options.lIndicatorModelType, options.lJumpModel, options.dJumpPoint,
                                        kGridSearch);
    // The copy is taken before the shift, so mDesign keeps the original x values and only the
    // options' block design is moved. With nFixed = 3, columns 1 and 2 are intercepts and column 3
    // receives dShiftX in each row.
    options.mBlockDesign = mDesign;
    for (int32_t r = 1; r <= mDesign.Nrows(); ++r) options.mBlockDesign(r, nFixed) += options.dShiftX;
} catch (...) {
    BmRethrowWithCallpath("assembleBlockMatrix()", kClass, BmStdConversion::Announce);
}

void ForAllBendMkAction::buildWeightMatrices(Matrix& mSqrtW, Matrix& mSqrtV, Matrix& mW, Matrix& mV,
                                             const ColumnVector& cvVariances, double dPhi, int32_t lAutoCorrelation)
try {
    WeightMatrices::build(mSqrtW, mSqrtV, mW, mV, cvVariances, dPhi, lAutoCorrelation);
} catch (...) {
    BmRethrowWithCallpath("buildWeightMatrices()", kClass, BmStdConversion::Announce);
}

Matrix& ForAllBendMkAction::multiplyByWeight(Matrix& R, const Matrix& A, const Matrix& B, int32_t lAutoCorrelation)
try {
    R = WeightMatrices::multiplyByWeight(A, B, lAutoCorrelation);
    return R;
} catch (...) {
    BmRethrowWithCallpath("multiplyByWeight()", kClass, BmStdConversion::Announce);
}

double ForAllBendMkAction::minOfVectors(const OneDimensionArray<ColumnVector>& vectors)
try {
    return CommonMath::minOfVectors(vectors);
} catch (BmException& e) {
    e.AddCallpath("minOfVectors()", kClass);
    throw;
}

double ForAllBendMkAction::maxOfVectors(const OneDimensionArray<ColumnVector>& vectors)
try {
    return CommonMath::maxOfVectors(vectors);
} catch (BmException& e) {
    e.AddCallpath("maxOfVectors()", kClass);
    throw;
}

void ForAllBendMkAction::shuffleAcrossGroups(ClassesRandomFuns::RandomZeroToOne& generator, ColumnVector& v,
                                             int32_t g)
try {
    if (g < 1)
        BmException::Generatef("Number of groups (value=%d) is out of range, it must be at least 1.", kClass,
                               static_cast<int>(g));
    const int32_t N = v.Nrows();
    // Integer division drops the remainder: N = 11 and g = 3 give (11 / 3) * 3 = 9, so values 10
    // and 11 take no part. The check on g above also keeps this division from dividing by zero.
    const int32_t used = (N / g) * g;
    // When the groups divide the vector evenly, it is shuffled directly and no copy is needed.
    if (used == N) {
        RandomRelated::shuffleAcrossBlocks(generator, v, g);
        return;
    }
    // The values after the last whole block of every group keep their places.
    ColumnVector head(used);
    for (int32_t i = 1; i <= used; ++i) head(i) = v(i);
    RandomRelated::shuffleAcrossBlocks(generator, head, g);
    for (int32_t i = 1; i <= used; ++i) v(i) = head(i);
} catch (...) {
    BmRethrowWithCallpath("shuffleAcrossGroups()", kClass, BmStdConversion::Announce);
}

void ForAllBendMkAction::toCompRatioSummary(const ColumnVector& s, ColumnVector& t, int32_t lIndicatorLogModel)
try {
    // The full copy comes first so that a model without the log flag returns with the summary
    // unchanged.
    t = s;
    if (lIndicatorLogModel != 1) return;
    const double ratio = std::exp(s(1));
    t(1) = ratio;
    // The derivative of exp is exp itself, so the SE is multiplied by the ratio: an estimate of
    // 0.1 with SE 0.02 becomes about 1.105 with SE 0.0221. The null value is 1 because no change
    // on the log scale, 0, maps to exp(0) = 1.
    t(2) = ratio * s(2);
    const ColumnVector test = CommonMath::testAndConfidenceInterval(
        false, {.estimate = t(1), .SE = t(2), .df = s(8), .alpha = s(9), .nullValue = 1.0});
    for (int32_t i = 3; i <= 7; ++i) t(i) = test(i);
    t(8) = s(8);
    t(9) = s(9);
} catch (...) {
    BmRethrowWithCallpath("toCompRatioSummary()", kClass, BmStdConversion::Announce);
}
