// BaseBMRegModel bendmark location search: every admissible placement, every response column, bendmark limits.
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "foundation/BmUnitTestRecorder.h"
#include "models/BaseBMRegModel.h"
#include "models/detail/FitChecks.h"
#include "foundation/BmCallpath.h"
#include "models/detail/SearchKernel.h"
#include "stats/CommonMath.h"


namespace {

// Label handed to every rethrow in this file, the helpers outside the class included, so a call
// path names the class throughout.
const char* const kClass = "BaseBMRegModel";
// Marks a profile entry for a location that no placement reaches. calcBendmarkCIs tests it by
// exact equality, so the profile has to hold this very value for the test to work.
constexpr double kProfileUnvisited = 1e50;

// Takes a name and then four ints, the actual rows and columns before the wanted ones.
// checkedSearchInput receives the same text, so a change to the placeholders must suit both users.
const char* const kSizeRefusal = "%s is %d x %d where %d x %d is needed";

// Throws unless both dimensions match exactly. The message names findTheBestTau() as its place,
// because that is the call whose arguments are wrong.
void checkSize(int32_t rows, int32_t cols, int32_t wantRows, int32_t wantCols, const char* name)
{
    if (rows != wantRows || cols != wantCols)
        BmGenerateExceptionf(kSizeRefusal, "findTheBestTau()", name,
                             static_cast<int>(rows), static_cast<int>(cols), static_cast<int>(wantRows),
                             static_cast<int>(wantCols));
}

// A model that cannot be fitted: never an error sum of 0, never estimates.
void markNotFitted(BaseBMRegModel_ModelOutput& output, int32_t R)
{
    // Infinity loses every comparison with a real error sum, so a caller that picks the smallest
    // one cannot choose an unfitted model.
    const double inf = std::numeric_limits<double>::infinity();
    output.bTauFound = false;
    output.dRSS = inf;
    // With R of 0 the vector is empty and the loop below does nothing, which is how the refusal of
    // an empty response list uses it.
    output.cvRSS.ReSize(R);
    for (int32_t r = 1; r <= R; ++r) output.cvRSS(r) = inf;
    output.cvBetaDelta.CleanUp();
    output.cvTau.CleanUp();
    output.mXWX.CleanUp();
    output.mRSSProfile.CleanUp();
    output.mTauCI.CleanUp();
}

}  // namespace

// Gives each bendmark the outermost candidate locations whose profile error stays at or below a
// threshold, each widened by one step. Gaps inside the region are ignored: if locations 4, 5 and 8
// of 10 pass, the region is 4 to 8 and the limits become 3 and 9, provided both neighbours were
// visited.
void BaseBMRegModel::calcBendmarkCIs(Matrix& mTauCI, const Matrix& mRSSProfile, int32_t lNumObs,
                                     const ColumnVector& cvGrid, double dRSSMin, int32_t lMBETA, int32_t k,
                                     double dAlpha)
try {
    // Each bendmark costs two degrees of freedom on top of the fixed columns: 30 observations, 2
    // fixed columns and 1 bendmark leave 30 - (2 + 2) = 26.
    const int32_t df = lNumObs - (lMBETA + 2 * k);
    // With no degrees of freedom left the variance is taken as 0, which avoids a division by zero
    // or by a negative count.
    const double s2 = df < 1 ? 0.0 : dRSSMin / df;
    const double q = CommonMath::fQuantile(1.0 - dAlpha, k, df);
    // For example, an error sum of 52 on 26 degrees of freedom gives s2 = 2; with k = 1 and q = 4
    // the threshold is 52 + 1 * 2 * 4 = 60.
    const double threshold = dRSSMin + k * s2 * q;
    const int32_t L = mRSSProfile.Nrows();
    mTauCI.ReSize(k, 2);
    for (int32_t j = 1; j <= k; ++j) {
        // Locations count from 1 here, so 0 can stand for "none found yet".
        int32_t lower = 0;
        int32_t upper = 0;
        for (int32_t i = 1; i <= L; ++i) {
            if (mRSSProfile(i, j) <= threshold) {
                if (lower == 0) lower = i;
                upper = i;
            }
        }
        // When no entry passes, as also happens with a threshold that is not a number, the limits
        // fall back to the whole grid, and the widening below then has nowhere to go.
        if (lower == 0) lower = 1;
        if (upper == 0) upper = L;
        // One step out of the region, but never onto a location that no
        // placement of this bendmark can reach.
        if (lower >= 2 && mRSSProfile(lower - 1, j) != kProfileUnvisited) --lower;
        // The bound is tested first, so the profile is never read at row L + 1.
        if (upper < L && mRSSProfile(upper + 1, j) != kProfileUnvisited) ++upper;
        mTauCI(j, 1) = cvGrid(lower);
        mTauCI(j, 2) = cvGrid(upper);
    }
} catch (...) {
    BmRethrowWithCallpath("calcBendmarkCIs()", kClass, BmStdConversion::Announce);
}

namespace {

// The inputs of a search, for the unit-test record.
void recordSearchParameters(UnitTestLineList& record, const OneDimensionArray<ColumnVector>& capcvAllX,
                            const OneDimensionArray<ColumnVector>& capcvY, const ColumnVector& cvGrid,
                            const ColumnVector& cvGridIndex, int32_t lBMNum, int32_t lMBETA, double dBMSigLevel,
                            int32_t lJumpModel, const Matrix& mW, const Matrix& mX0WX0, const Matrix& mX0,
                            const Matrix& mX0WY, const OneDimensionArray<double>& capdYWY, int32_t lSearchMethod,
                            const BmString& strSpecialCalc)
try {
    // Starts the record that recordSearchResults later extends and writes. Nothing reaches a file
    // here, so a search that throws in between never gets to the write.
    UnitTest_AddFileType(&record, "FindTheBestTau");
    UnitTest_AddSectionType(&record, "Parameters");
    UnitTest_AddLongVariable(&record, lBMNum, "lBMNum");
    UnitTest_AddLongVariable(&record, lMBETA, "lMBETA");
    UnitTest_AddDoubleVariable(&record, dBMSigLevel, "dBMSigLevel");
    UnitTest_AddLongVariable(&record, lJumpModel, "lJumpModel");
    UnitTest_AddLongVariable(&record, lSearchMethod, "lSearchMethod");
    UnitTest_AddString(&record, "strSpecialCalc", strSpecialCalc);
    UnitTest_AddOneDimensionArrayColumnVector(&record, capcvAllX, "capcvAllX");
    UnitTest_AddOneDimensionArrayColumnVector(&record, capcvY, "capcvY");
    UnitTest_AddColumnVector(&record, "cvGrid", cvGrid);
    UnitTest_AddColumnVector(&record, "cvGridIndex", cvGridIndex);
    UnitTest_AddMatrix(&record, "mW", mW);
    UnitTest_AddMatrix(&record, "mX0WX0", mX0WX0);
    UnitTest_AddMatrix(&record, "mX0", mX0);
    UnitTest_AddMatrix(&record, "mX0WY", mX0WY);
    UnitTest_AddOneDimensionArrayDouble(&record, capdYWY, "capdYWY");
} catch (...) {
    BmRethrowWithCallpath("recordSearchParameters()", kClass, BmStdConversion::Announce);
}

// The checked input of the search; the sizes of every matrix and of the groups are refused in
// the search's own words.
bm_models_detail::LocationSearchInput searchInputFor(const OneDimensionArray<ColumnVector>& capcvAllX,
                                                     const OneDimensionArray<ColumnVector>& capcvY,
                                                     const ColumnVector& cvGridIndex, int32_t k, int32_t L,
                                                     int32_t lMBETA, bool hasJump, const Matrix& mW,
                                                     const Matrix& mX0WX0, const Matrix& mX0, const Matrix& mX0WY,
                                                     const OneDimensionArray<double>& capdYWY)
try {
    // Reading capcvY[0] next relies on the caller having already refused an empty response list.
    const int32_t R = capcvY.GetSize().GetDimension();
    const int32_t N = capcvY[0].Nrows();
    // Data prepared with a jump column may be searched without it: the
    // column is then simply not picked.
    const int32_t C = mX0.Ncols();
    // One column per candidate location is needed besides the fixed ones: 2 fixed columns, 10
    // locations and a jump need 13. More columns than that are accepted.
    const int32_t needed = lMBETA + L + (hasJump ? 1 : 0);
    if (lMBETA < 2)
        BmGenerateExceptionf("lMBETA is %d; at least 2 fixed columns are needed", "findTheBestTau()",
                             static_cast<int>(lMBETA));
    if (C < needed)
        BmGenerateExceptionf("mX0 has %d columns where at least %d are needed", "findTheBestTau()",
                             static_cast<int>(C), static_cast<int>(needed));
    bm_models_detail::LocationSearchInput in = bm_models_detail::checkedSearchInput(
        {N, C, R, L, k, lMBETA, hasJump}, mX0, mX0WX0, mX0WY, mW, capdYWY.GetPointer(), capcvY[0].Store(),
        cvGridIndex, {kSizeRefusal, "findTheBestTau()"});
    checkSize(cvGridIndex.Nrows(), 1, L, 1, "cvGridIndex");
    if (capdYWY.GetSize().GetDimension() != R)
        BmGenerateExceptionf("capdYWY has %d values for %d responses", "findTheBestTau()",
                             static_cast<int>(capdYWY.GetSize().GetDimension()), static_cast<int>(R));
    // The groups together must account for every row of the response: groups of 5, 7 and 8
    // observations need a response of 20.
    int32_t groupRows = 0;
    for (int32_t g = 0; g < capcvAllX.GetSize().GetDimension(); ++g) groupRows += capcvAllX[g].Nrows();
    if (groupRows != N)
        BmGenerateExceptionf("The groups hold %d observations but the response has %d", "findTheBestTau()",
                             static_cast<int>(groupRows), static_cast<int>(N));
    return in;
} catch (...) {
    // The handler has no value to return, so it depends on this call always throwing.
    BmRethrowWithCallpath("searchInputFor()", kClass, BmStdConversion::Announce);
}

// The best placement of response 0: its coefficients, cross products, bendmarks and error profile.
void storeBestPlacement(BaseBMRegModel_ModelOutput& output, const bm_models_detail::LocationSearch& search,
                        const bm_models_detail::LocationSearchResult& found, const Matrix& mX0WX0,
                        const ColumnVector& cvGrid, int32_t k, bool profileRead, std::vector<int32_t>& columns)
try {
    const int32_t pc = search.ColumnCount();
    const int32_t L = cvGrid.Nrows();
    output.bTauFound = true;
    output.cvBetaDelta.ReSize(pc);
    // The search results count from 0 and the matrix classes from 1, hence the shift here and in
    // the loops below.
    for (int32_t i = 0; i < pc; ++i) output.cvBetaDelta(i + 1) = found.beta0[static_cast<size_t>(i)];
    // Also an output: storeFittedValues later needs the same columns, in the same order as the
    // coefficients.
    columns.assign(static_cast<size_t>(pc), 0);
    search.Columns(found.bestPos0.data(), columns.data());
    output.mXWX.ReSize(pc, pc);
    // The cross products are picked out of the full matrix rather than summed again. With columns
    // 0, 1 and 5, element (3, 1) of the result is element (6, 1) of mX0WX0.
    for (int32_t a = 0; a < pc; ++a)
        for (int32_t b = 0; b < pc; ++b)
            output.mXWX(a + 1, b + 1) = mX0WX0(columns[static_cast<size_t>(a)] + 1, columns[static_cast<size_t>(b)] + 1);
    output.cvTau.ReSize(k);
    // Unlike the column numbers, the positions in bestPos0 already count from 1, so they index the
    // grid without a shift.
    for (int32_t j = 0; j < k; ++j) output.cvTau(j + 1) = cvGrid(found.bestPos0[static_cast<size_t>(j)]);
    // Clearing the matrix keeps a profile from an earlier fit out of this output. The caller skips
    // the bendmark limits under the same flag.
    if (!profileRead) {
        output.mRSSProfile.CleanUp();
        return;
    }
    // The search keeps the profile flat, with the k bendmarks of one location side by side: for k
    // = 2, location 3 and bendmark 1 (both from 0) sit at 3 * 2 + 1 = 7 and go to element (4, 2).
    output.mRSSProfile.ReSize(L, k);
    for (int32_t i = 0; i < L; ++i)
        for (int32_t j = 0; j < k; ++j)
            output.mRSSProfile(i + 1, j + 1) = found.profile[static_cast<size_t>(i) * static_cast<size_t>(k) + j];
} catch (...) {
    BmRethrowWithCallpath("storeBestPlacement()", kClass, BmStdConversion::Announce);
}

// Each response's own best placement and coefficients, for the resampling.
void storeEachResponse(BaseBMRegModel_ModelOutput& output, const bm_models_detail::LocationSearch& search,
                       const bm_models_detail::LocationSearchResult& found, const ColumnVector& cvGrid, int32_t R,
                       int32_t k)
try {
    const int32_t pc = search.ColumnCount();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    output.capcvBetaDelta.initialize(R);
    output.capcvTau.initialize(R);
    // Scratch space reused for each response after the first; its values are copied out before the
    // next round.
    std::vector<double> beta(static_cast<size_t>(pc));
    for (int32_t r = 0; r < R; ++r) {
        ColumnVector& bd = output.capcvBetaDelta[r];
        ColumnVector& tau = output.capcvTau[r];
        bd.ReSize(pc);
        tau.ReSize(k);
        // A response whose error sum never fell below +infinity has no
        // placement of its own: it is reported as not a number.
        if (!(found.ssePerResponse[static_cast<size_t>(r)] < std::numeric_limits<double>::infinity())) {
            // The negated comparison also holds for an error sum that is not a number, so such a
            // response ends here too. The vectors already have their full size, and every element
            // is filled.
            bd = nan;
            tau = nan;
            continue;
        }
        // Response 0 has its placement in bestPos0; the others are read from the flat table, k
        // entries each, so with k = 2 response 3 starts at entry 6.
        const int32_t* pos = r == 0 ? found.bestPos0.data()
                                    : found.bestPosPerResponse.data() + static_cast<size_t>(r) * static_cast<size_t>(k);
        if (r == 0) {
            for (int32_t i = 0; i < pc; ++i) bd(i + 1) = found.beta0[static_cast<size_t>(i)];
        } else {
            // The search kept coefficients for response 0 only, so those of any other response are
            // worked out here from its own placement.
            search.Coefficients(pos, r, beta.data());
            for (int32_t i = 0; i < pc; ++i) bd(i + 1) = beta[static_cast<size_t>(i)];
        }
        for (int32_t j = 0; j < k; ++j) tau(j + 1) = cvGrid(pos[j]);
    }
} catch (...) {
    BmRethrowWithCallpath("storeEachResponse()", kClass, BmStdConversion::Announce);
}

// Fitted values and residuals of response 0, in the order of the search, and each group's line
// on the bendmarks.
void storeFittedValues(BaseBMRegModel_ModelOutput& output, const OneDimensionArray<ColumnVector>& capcvAllX,
                       const Matrix& mX0, const ColumnVector& y0, const std::vector<int32_t>& columns,
                       const std::vector<double>& beta0, int32_t lMBETA)
try {
    // columns and beta0 must be in matching order, as storeBestPlacement leaves them.
    bm_models_detail::fittedInSearchOrder(capcvAllX, mX0, y0, columns, beta0, output.capcvPredY, output.capcvErrors);
    const int32_t G = capcvAllX.GetSize().GetDimension();
    output.capcvPredYOnTaus.initialize(G);
    // The bendmarks are passed twice, once as part of the model and once as the points to predict
    // at. Both they and the coefficients are read from the output, so storeBestPlacement must have
    // run. Group numbers start at 1 in this call.
    for (int32_t g = 0; g < G; ++g)
        output.capcvPredYOnTaus[g] =
            BaseBMRegModel::predictGroup(output.cvTau, output.cvBetaDelta, lMBETA, g + 1, output.cvTau);
} catch (...) {
    BmRethrowWithCallpath("storeFittedValues()", kClass, BmStdConversion::Announce);
}

// The results of the search, for the unit-test record, and the record written.
void recordSearchResults(UnitTestLineList& record, const BaseBMRegModel_ModelOutput& output, int32_t G,
                         const BmString& folder, const BmString& suffix)
try {
    UnitTest_AddSectionType(&record, "Final Values");
    UnitTest_AddColumnVector(&record, "cvTau", output.cvTau);
    UnitTest_AddColumnVector(&record, "cvBetaDelta", output.cvBetaDelta);
    UnitTest_AddOneDimensionArrayColumnVector(&record, output.capcvBetaDelta, "capcvBetaDelta");
    UnitTest_AddOneDimensionArrayColumnVector(&record, output.capcvTau, "capcvTau");
    // Needs the fitted values of all G groups, so it can run only after storeFittedValues. Groups
    // are recorded counting from 0.
    for (int32_t g = 0; g < G; ++g) {
        UnitTest_AddLongVariable(&record, g, "Group");
        UnitTest_AddColumnVector(&record, "capcvPredY", output.capcvPredY[g]);
        UnitTest_AddColumnVector(&record, "capcvErrors", output.capcvErrors[g]);
        UnitTest_AddColumnVector(&record, "capcvPredYOnTaus", output.capcvPredYOnTaus[g]);
    }
    BmString name("UnitTest_FindTheBestTau");
    name << suffix;
    UnitTest_WriteResultsFile(folder, name, record);
} catch (...) {
    BmRethrowWithCallpath("recordSearchResults()", kClass, BmStdConversion::Announce);
}

}  // namespace

// Checks the input, runs the search, then fills the output from its result. The order matters: the
// best placement supplies the coefficients, bendmarks and columns that the fitted values need, and
// the profile that the limits need. Failures throw, and those found here first mark the output as
// not fitted; a cancelled search returns quietly with bTauFound false.
void BaseBMRegModel::findTheBestTau(BaseBMRegModel_ModelOutput& output, const OneDimensionArray<ColumnVector>& capcvAllX,
                                    const OneDimensionArray<ColumnVector>& capcvY, const ColumnVector& cvGrid,
                                    const ColumnVector& cvGridIndex, int32_t lBMNum, int32_t lMBETA,
                                    double dBMSigLevel, int32_t lJumpModel, const Matrix& mW, const Matrix& mX0WX0,
                                    const Matrix& mX0, const Matrix& mX0WY, const OneDimensionArray<double>& capdYWY,
                                    int32_t lSearchMethod, BmString strSpecialCalc,
                                    const BmProgressInterface* progress)
try {
    bm_models_detail::refuseCubicSpline(lSearchMethod);
    UnitTestLineList record;
    if (bUnitTest)
        recordSearchParameters(record, capcvAllX, capcvY, cvGrid, cvGridIndex, lBMNum, lMBETA, dBMSigLevel, lJumpModel,
                               mW, mX0WX0, mX0, mX0WY, capdYWY, lSearchMethod, strSpecialCalc);

    // A negative count is treated as a model without bendmarks.
    const int32_t k = lBMNum > 0 ? lBMNum : 0;
    const int32_t L = cvGrid.Nrows();
    const int32_t R = capcvY.GetSize().GetDimension();
    const bool hasJump = lJumpModel != 0;
    const bool resampling = std::strcmp(strSpecialCalc.GetCString(), "CalcForResampling") == 0;
    output.lBMNum = k;
    output.lMBETA = lMBETA;
    if (R < 1) {
        // The output is marked before the throw, so a caller that catches the exception still sees
        // a model without a fit.
        markNotFitted(output, 0);
        BmGenerateException("There is no response to fit", "findTheBestTau()");
    }
    // Catches the plainly impossible case, such as 3 bendmarks on 2 locations, before any search.
    // Placements ruled out for other reasons show up only in found.admissible.
    if (k > L) {
        markNotFitted(output, R);
        BmGenerateExceptionf("no admissible placement of %d bendmarks on %d candidate locations", "findTheBestTau()",
                             static_cast<int>(k), static_cast<int>(L));
    }

    bm_models_detail::LocationSearchInput in =
        searchInputFor(capcvAllX, capcvY, cvGridIndex, k, L, lMBETA, hasJump, mW, mX0WX0, mX0, mX0WY, capdYWY);
    in.progress = progress;
    in.keepPerResponse = resampling;
    in.lanes = lSearchLanes;
    // A resampling fit reads each response's own placement and coefficients only.
    const bool profileRead = bSearchProfileRead && !resampling;
    in.profileRead = profileRead;
    // Only the bendmark limits read the profile, against their own threshold.
    in.profileLimitFactor = bm_models::bendmarkLimitFactor(k, capcvY[0].Nrows() - (lMBETA + 2 * k), dBMSigLevel);
    // The search input holds only a raw pointer to this list, so the list must outlive the run and
    // the later calls on the search object.
    std::vector<const double*> responses(static_cast<size_t>(R));
    for (int32_t r = 0; r < R; ++r) responses[static_cast<size_t>(r)] = capcvY[r].Store();
    in.responses = responses.data();
    bm_models_detail::LocationSearch search(in);
    bm_models_detail::LocationSearchResult found;
    search.Run(found);

    if (!found.admissible) {
        markNotFitted(output, R);
        BmGenerateExceptionf("no admissible placement of %d bendmarks on %d candidate locations", "findTheBestTau()",
                             static_cast<int>(k), static_cast<int>(L));
    }
    // Set before the test for cancellation, so a cancelled fit carries the error sums reached so
    // far.
    output.dRSS = found.sse0;
    output.cvRSS.ReSize(R);
    for (int32_t r = 0; r < R; ++r) output.cvRSS(r + 1) = found.ssePerResponse[static_cast<size_t>(r)];
    if (found.cancelled) {
        // The caller discards a cancelled fit; nothing more is worth computing.
        output.bTauFound = false;
        return;
    }
    // Placements were admissible, yet none gave response 0 a finite error sum, so there are no
    // coefficients to store.
    if (!found.improved0) {
        markNotFitted(output, R);
        BmGenerateExceptionf("No placement of %d bendmarks gives a finite residual sum of squares (is a response "
                             "value not a number?)",
                             "findTheBestTau()", static_cast<int>(k));
    }

    std::vector<int32_t> columns;
    storeBestPlacement(output, search, found, mX0WX0, cvGrid, k, profileRead, columns);
    if (resampling) storeEachResponse(output, search, found, cvGrid, R, k);

    const int32_t G = capcvAllX.GetSize().GetDimension();
    storeFittedValues(output, capcvAllX, mX0, capcvY[0], columns, found.beta0, lMBETA);

    // Must follow storeBestPlacement, which copies the profile into the output, and needs dRSS as
    // the minimum that the threshold builds on.
    if (profileRead)
        calcBendmarkCIs(output.mTauCI, output.mRSSProfile, capcvY[0].Nrows(), cvGrid, output.dRSS, lMBETA, k,
                        dBMSigLevel);
    else
        output.mTauCI.CleanUp();

    if (hasJump) {
        output.cvJumpResults.ReSize(9);
        // The jump coefficient comes after the fixed and the bendmark coefficients: with 2 fixed
        // columns and 3 bendmarks it is number 6.
        output.cvJumpResults(1) = output.cvBetaDelta(lMBETA + k + 1);
    }
    // Reached only by a completed fit, so cancelled and failed searches write no record.
    if (bUnitTest) recordSearchResults(record, output, G, strUnitTestFolder, strUnitTestName);
} catch (...) {
    BmRethrowWithCallpath("findTheBestTau()", kClass, BmStdConversion::Announce);
}

// Returns the number of lanes that a request for the given number resolves to, and puts the
// accompanying text in note. No search is started.
int32_t BaseBMRegModel::searchLanesRunFor(int32_t lanes, BmString& note)
try {
    // The resolver writes a std::string while callers take a BmString, so the text passes through
    // this local.
    std::string text;
    const int32_t ran = bm_models_detail::resolveSearchLanes(lanes, text);
    note = BmString(text.c_str());
    return ran;
} catch (...) {
    BmRethrowWithCallpath("searchLanesRunFor()", kClass, BmStdConversion::Announce);
}
