// ForAllBendMkAction::findTheBestTau: the same answers as the one-model search, no admissible placement, k = 0.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "foundation/BmProgressInterface.h"
#include "models/BaseBMRegModel.h"
#include "models/ForAllBendMkAction.h"
#include "stats/WeightMatrices.h"

namespace {

// Start value of an error sum: a response for which no placement gives a usable fit keeps it.
const double kInf = std::numeric_limits<double>::infinity();

// Everything one search needs. The grid is a copy of the candidates in fd, so the one-model search
// and the search under test work on the same locations.
struct Prepared {
    BaseBMRegModel_FittingData fd;
    OneDimensionArray<ColumnVector> capcvAllX;
    GridPoints grid;
};

// One group x = 0..n-1 with a bend near the middle, AR(1) weights, two
// permuted copies of the response as extra columns.
void prepare(Prepared& p, int32_t n, int32_t jump, double jumpPoint, bool nanResponse = false)
{
    BendMkActionData data;
    data.capstrGroupIDs.initialize(1);
    data.capcvX.initialize(1);
    data.capcvY.initialize(1);
    // These references point into the arrays of data, so they can be taken only after initialize()
    // has created the elements.
    ColumnVector& x = data.capcvX[0];
    ColumnVector& y = data.capcvY[0];
    x.ReSize(n);
    y.ReSize(n);
    ColumnVector variances(n);
    for (int32_t i = 1; i <= n; ++i) {
        x(i) = i - 1;
        const double t = i - 1;
        // The slope is 0.3 up to t = 6, then -0.2, and 0.2 after t = 10; the sine adds a ripple so
        // that no placement fits exactly. At t = 12 the trend is 1 + 3.6 - 3.0 + 0.8 = 2.4.
        y(i) = 1.0 + 0.3 * t - 0.5 * (t > 6 ? t - 6 : 0) + 0.4 * (t > 10 ? t - 10 : 0) + 0.15 * std::sin(3.0 * t);
        variances(i) = 1.0 + 0.1 * (i % 3);
    }
    // Element 0 stays empty and only 1 and 2 are filled. The prepared data then has three
    // responses, with the observed series as response 0.
    OneDimensionArray<ColumnVector> extra(3);
    extra[1].ReSize(n);
    extra[2].ReSize(n);
    for (int32_t i = 1; i <= n; ++i) {
        extra[1](i) = y(n + 1 - i);
        // Steps of 5 modulo n visit each index once when n is not a multiple of 5. For n = 18, i =
        // 1 takes y(6) and i = 4 takes y(3), as 20 % 18 + 1 = 3.
        extra[2](i) = y(((i * 5) % n) + 1);
    }
    // A single missing value in the last response only, so the tests can tell whether it spreads
    // to the other two.
    if (nanResponse) extra[2](3) = std::nan("");
    // The weights are written into p.fd first, because the preparation that follows works on the
    // same record.
    WeightMatrices::build(p.fd.mSqrtW, p.fd.mSqrtV, p.fd.mW, p.fd.mV, variances, 0.3, 1);
    BaseBMRegModel model;
    model.prepare_BaseBMRegModel_FittingData(p.fd, data, extra, ColumnVector(), false, 2, jump, jumpPoint, 2, 2, 0,
                                             kGridSearch);
    p.capcvAllX = data.capcvX;
    p.grid.cvGrid = p.fd.cvGrid;
    p.grid.cvGridIndex = p.fd.cvGridIndex;
}

// Compares with exact equality and no tolerance. Matrices without rows pass if their sizes agree,
// so the size checks carry the comparison for empty results.
void expectSameMatrix(const Matrix& a, const Matrix& b, const char* what)
{
    ASSERT_EQ(a.Nrows(), b.Nrows()) << what;
    ASSERT_EQ(a.Ncols(), b.Ncols()) << what;
    for (int32_t i = 1; i <= a.Nrows(); ++i)
        for (int32_t j = 1; j <= a.Ncols(); ++j) EXPECT_EQ(a(i, j), b(i, j)) << what << " (" << i << "," << j << ")";
}

}  // namespace

TEST(ForAllBendMkActionSearch, EqualsTheOneModelSearch)
{
    struct Case {
        const char* name;
        int32_t k, jump;
        double jumpPoint;
    } cases[] = {{"k 0", 0, 0, -1.0}, {"k 1", 1, 0, -1.0}, {"k 2", 2, 0, -1.0},
                 {"k 3", 3, 0, -1.0}, {"k 2 with a jump", 2, 1, 8.5}};
    // Each case runs both searches on the same prepared data and compares the numbers exactly, so
    // a change that only reorders the arithmetic of one search can already fail here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepared p;
        prepare(p, 18, c.jump, c.jumpPoint);
        const BaseBMRegModel_FittingData& fd = p.fd;

        BaseBMRegModel model;
        BaseBMRegModel_ModelOutput single;
        model.findTheBestTau(single, p.capcvAllX, fd.capcvY, fd.cvGrid, fd.cvGridIndex, c.k, fd.lMBETA, 0.05, c.jump,
                             fd.mW, fd.mX0WX0, fd.mX0, fd.mX0WY, fd.capdYWY, kGridSearch, "", nullptr);

        BendMkActionOptions options;
        options.lJumpModel = c.jump;
        options.dJumpPoint = c.jumpPoint;
        options.dBMSigLevel = 0.05;
        OneDimensionArray<BasicBendMkResults> results;
        ForAllBendMkAction action;
        action.findTheBestTau(p.capcvAllX, fd.capcvY, p.grid, options, c.k, fd.lMBETA, fd.mX0WX0, fd.mX0, fd.mX0WY,
                              fd.capdYWY, results, fd.mW, nullptr);

        ASSERT_EQ(results.GetSize().GetDimension(), 3);
        for (int32_t r = 0; r < 3; ++r) {
            EXPECT_EQ(results[r].lBMNum, c.k);
            EXPECT_EQ(results[r].lMBETA, fd.lMBETA);
            // The error sums of the one-model search are a vector counted from 1, the records an
            // array counted from 0.
            EXPECT_EQ(results[r].dSSE, single.cvRSS(r + 1)) << "response " << r;
            EXPECT_TRUE(std::isfinite(results[r].dSSE));
        }
        const BasicBendMkResults& best = results[0];
        EXPECT_EQ(best.dSSE, single.dRSS);
        expectSameMatrix(best.cvTau, single.cvTau, "cvTau");
        expectSameMatrix(best.cvBetaDelta, single.cvBetaDelta, "cvBetaDelta");
        expectSameMatrix(best.mXWX, single.mXWX, "mXWX");
        expectSameMatrix(best.mSSEProfile, single.mRSSProfile, "profile");
        // One row per bendmark (lower, upper) there; 2 x k (upper, lower) here.
        Matrix limits(2, c.k);
        for (int32_t j = 1; j <= c.k; ++j) {
            limits(1, j) = single.mTauCI(j, 2);
            limits(2, j) = single.mTauCI(j, 1);
        }
        expectSameMatrix(best.mLimitsCI, limits, "limits");
        ASSERT_EQ(best.capcvPredY.GetSize().GetDimension(), 1);
        expectSameMatrix(best.capcvPredY[0], single.capcvPredY[0], "fitted values");
        expectSameMatrix(best.capcvErrors[0], single.capcvErrors[0], "residuals");
        EXPECT_EQ(best.dBMSigLevel, 0.05);
        EXPECT_EQ(best.mAuxXWX.Nrows(), 0);
        if (c.jump) {
            ASSERT_EQ(best.cvJumpGammaInfo.Nrows(), 9);
            // The search leaves the nine-entry jump vector prepared: the coefficient, which is the
            // last of cvBetaDelta, in entry 1 and zeros elsewhere. The remaining entries are the
            // business of the later parameter calculation.
            EXPECT_EQ(best.cvJumpGammaInfo(1), best.cvBetaDelta(best.cvBetaDelta.Nrows()));
            for (int32_t i = 2; i <= 9; ++i) EXPECT_EQ(best.cvJumpGammaInfo(i), 0.0);
        } else {
            EXPECT_EQ(best.cvJumpGammaInfo.Nrows(), 0);
        }
        // The other responses get their error sum only.
        EXPECT_EQ(results[1].cvTau.Nrows(), 0);
        EXPECT_EQ(results[2].capcvPredY.GetSize().GetDimension(), 0);
        // Without bendmarks there are no locations, and the limits have no columns, one column
        // being kept per bendmark.
        if (c.k == 0) {
            EXPECT_EQ(best.cvTau.Nrows(), 0);
            EXPECT_EQ(best.mLimitsCI.Ncols(), 0);
        }
    }
}

TEST(ForAllBendMkActionSearch, NoAdmissiblePlacement)
{
    // n = 10, two observations from the ends and between: 6 candidates, room for 2 bendmarks.
    for (int32_t k : {3, 7}) {
        SCOPED_TRACE(k);
        Prepared p;
        prepare(p, 10, 0, -1.0);
        const BaseBMRegModel_FittingData& fd = p.fd;
        // Ten observations less two at each end leave x = 2 to 7. With two observations between
        // bendmarks, 2 and 5 fit, and a third would have to lie at 8. So k = 3 fails on spacing,
        // while k = 7 already exceeds the number of candidates.
        ASSERT_EQ(fd.cvGrid.Nrows(), 6);
        OneDimensionArray<BasicBendMkResults> results;
        ForAllBendMkAction action;
        try {
            action.findTheBestTau(p.capcvAllX, fd.capcvY, p.grid, BendMkActionOptions(), k, fd.lMBETA, fd.mX0WX0,
                                  fd.mX0, fd.mX0WY, fd.capdYWY, results, fd.mW, nullptr);
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()),
                      "no admissible placement of " + std::to_string(k) + " bendmarks on 6 candidate locations");
        }
        // The records are sized and set to +infinity before the exception leaves, so a caller that
        // catches it finds one readable record per response.
        ASSERT_EQ(results.GetSize().GetDimension(), 3);
        for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(results[r].dSSE, kInf);
    }
}

TEST(ForAllBendMkActionSearch, AResponseThatIsNotANumberStaysWorst)
{
    Prepared p;
    prepare(p, 14, 0, -1.0, true);
    const BaseBMRegModel_FittingData& fd = p.fd;
    OneDimensionArray<BasicBendMkResults> results;
    ForAllBendMkAction action;
    action.findTheBestTau(p.capcvAllX, fd.capcvY, p.grid, BendMkActionOptions(), 1, fd.lMBETA, fd.mX0WX0, fd.mX0,
                          fd.mX0WY, fd.capdYWY, results, fd.mW, nullptr);
    // One response with a missing value must not disturb the others fitted in the same pass. Its
    // own error sum stays +infinity and is not reported as NaN, so comparisons between error sums
    // keep working.
    EXPECT_TRUE(std::isfinite(results[0].dSSE));
    EXPECT_TRUE(std::isfinite(results[1].dSSE));
    EXPECT_EQ(results[2].dSSE, kInf);
}

TEST(ForAllBendMkActionSearch, NoResponseReturnsAtOnce)
{
    Prepared p;
    prepare(p, 10, 0, -1.0);
    OneDimensionArray<ColumnVector> none;
    // Sized to 2 on purpose: the array still having two elements afterwards shows that the search
    // returns before it touches the results when there is no response.
    OneDimensionArray<BasicBendMkResults> results(2);
    ForAllBendMkAction action;
    action.findTheBestTau(p.capcvAllX, none, p.grid, BendMkActionOptions(), 1, 2, p.fd.mX0WX0, p.fd.mX0, p.fd.mX0WY,
                          p.fd.capdYWY, results, p.fd.mW, nullptr);
    EXPECT_EQ(results.GetSize().GetDimension(), 2);
}

namespace {

// Reports cancellation after a given number of polls. With calls = 3 the first three polls see 3,
// 2 and 1 and answer false, the fourth sees 0 and answers true, as do the following ones; with
// calls = 0 the first poll already cancels. The counter is mutable because the overridden query is
// const.
class CancelAfter : public BmNullProgress {
public:
    explicit CancelAfter(int calls) : m_left(calls) {}
    bool GetIsCancelled() const override { return m_left-- <= 0; }

private:
    mutable int m_left;
};

}  // namespace

TEST(ForAllBendMkActionSearch, CancellationReturnsWithoutFinishing)
{
    Prepared p;
    prepare(p, 18, 0, -1.0);
    const BaseBMRegModel_FittingData& fd = p.fd;
    // 0 cancels at the first poll, 3 lets the search get under way first.
    for (int calls : {0, 3}) {
        SCOPED_TRACE(calls);
        CancelAfter progress(calls);
        OneDimensionArray<BasicBendMkResults> results;
        ForAllBendMkAction action;
        action.findTheBestTau(p.capcvAllX, fd.capcvY, p.grid, BendMkActionOptions(), 2, fd.lMBETA, fd.mX0WX0, fd.mX0,
                              fd.mX0WY, fd.capdYWY, results, fd.mW, &progress);
        // Cancellation raises no exception. The caller gets all three records, but without
        // locations or limits, so an empty cvTau for k = 2 marks an unfinished search.
        ASSERT_EQ(results.GetSize().GetDimension(), 3);
        EXPECT_EQ(results[0].cvTau.Nrows(), 0);
        EXPECT_EQ(results[0].mLimitsCI.Nrows(), 0);
        // Only the immediate cancellation guarantees an untouched error sum. After three polls a
        // placement may already have been evaluated, so nothing is claimed about the value there.
        if (calls == 0) {
            EXPECT_EQ(results[0].dSSE, kInf);
        }
    }
}

// The form for a caller that reads the first response's record only: that record and every
// response's error sum as the form with one record per response has them, a response that is
// not a number included (+infinity).
TEST(ForAllBendMkActionSearch, OneRecordAndEveryErrorSumAsTheRecordPerResponse)
{
    struct Case {
        const char* name;
        int32_t k, jump;
        double jumpPoint;
        bool nanResponse;
    } cases[] = {{"k 0", 0, 0, -1.0, false},
                 {"k 2", 2, 0, -1.0, false},
                 {"k 3, a response not a number", 3, 0, -1.0, true},
                 {"k 2 with a jump", 2, 1, 8.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepared p;
        prepare(p, 18, c.jump, c.jumpPoint, c.nanResponse);
        const BaseBMRegModel_FittingData& fd = p.fd;
        BendMkActionOptions options;
        options.lJumpModel = c.jump;
        options.dJumpPoint = c.jumpPoint;
        options.dBMSigLevel = 0.05;
        ForAllBendMkAction action;
        OneDimensionArray<BasicBendMkResults> results;
        action.findTheBestTau(p.capcvAllX, fd.capcvY, p.grid, options, c.k, fd.lMBETA, fd.mX0WX0, fd.mX0, fd.mX0WY,
                              fd.capdYWY, results, fd.mW, nullptr);
        // This overload fills one record and a plain vector of error sums. Both start empty here,
        // and the call has to size the vector to the number of responses.
        BasicBendMkResults best;
        std::vector<double> sse;
        action.findTheBestTau(p.capcvAllX, fd.capcvY, p.grid, options, c.k, fd.lMBETA, fd.mX0WX0, fd.mX0, fd.mX0WY,
                              fd.capdYWY, best, sse, fd.mW, nullptr);
        ASSERT_EQ(sse.size(), 3u);
        for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(sse[static_cast<size_t>(r)], results[r].dSSE) << "response " << r;
        // Works in both directions: the third sum must be infinite with the missing value and
        // finite without it.
        EXPECT_EQ(sse[2] == kInf, c.nanResponse);
        const BasicBendMkResults& want = results[0];
        EXPECT_EQ(best.lBMNum, want.lBMNum);
        EXPECT_EQ(best.lMBETA, want.lMBETA);
        EXPECT_EQ(best.dSSE, want.dSSE);
        EXPECT_EQ(best.dBMSigLevel, want.dBMSigLevel);
        expectSameMatrix(best.cvTau, want.cvTau, "cvTau");
        expectSameMatrix(best.cvBetaDelta, want.cvBetaDelta, "cvBetaDelta");
        expectSameMatrix(best.mXWX, want.mXWX, "mXWX");
        expectSameMatrix(best.mSSEProfile, want.mSSEProfile, "profile");
        expectSameMatrix(best.mLimitsCI, want.mLimitsCI, "limits");
        expectSameMatrix(best.cvJumpGammaInfo, want.cvJumpGammaInfo, "jump");
        ASSERT_EQ(best.capcvPredY.GetSize().GetDimension(), 1);
        expectSameMatrix(best.capcvPredY[0], want.capcvPredY[0], "fitted values");
        expectSameMatrix(best.capcvErrors[0], want.capcvErrors[0], "residuals");
    }
}
