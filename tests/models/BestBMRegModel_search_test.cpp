// Tests of the search for the best number of bendmarks: criteria, selection codes, permutation tests, BIC/BIC3 choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "foundation/BmException.h"
#include "foundation/BmProgressInterface.h"
#include "models/BaseBMRegModel.h"
#include "models/BestBMRegModel.h"
#include "models/SearchPath.h"
#include "stats/MatrixOperation.h"
#include "stats/RandomRelated.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

void expectClose(double expected, double actual, double tolerance)
{
    EXPECT_LE(std::fabs(expected - actual), tolerance)
        << std::setprecision(17) << "expected " << expected << " computed " << actual;
}

class CancelledProgress : public BmNullProgress {
public:
    bool GetIsCancelled() const override { return true; }
};

// Counts its polls and reports cancellation from poll number limit + 1 on.
class CountingProgress : public BmNullProgress {
public:
    explicit CountingProgress(int64_t limit) : m_limit(limit) {}
    bool GetIsCancelled() const override { return ++m_calls > m_limit; }
    int64_t Calls() const { return m_calls; }

private:
    int64_t m_limit;
    mutable int64_t m_calls = 0;
};

BestBMRegModel_ModelInfo searchInput(const std::vector<double>& x, const std::vector<double>& y, int32_t kMin,
                                     int32_t kMax, int32_t code, int32_t lNumPerm = 20)
{
    BestBMRegModel_ModelInfo in;
    const int32_t N = static_cast<int32_t>(x.size());
    BendMkActionData& d = in.cBendMkActionData;
    d.capstrGroupIDs.initialize(1);
    d.capcvX.initialize(1);
    d.capcvY.initialize(1);
    d.capcvX[0].ReSize(N);
    d.capcvY[0].ReSize(N);
    d.mV.ReSize(N);
    for (int32_t i = 1; i <= N; ++i) {
        d.capcvX[0](i) = x[static_cast<size_t>(i - 1)];
        d.capcvY[0](i) = y[static_cast<size_t>(i - 1)];
        d.mV(i, i) = 1.0;
    }
    in.mW = MatrixOperation::identityMatrix(N);
    in.mV = in.mW;
    in.mSqrtW = in.mW;
    in.mSqrtV = in.mW;
    in.lMinBMNum = kMin;
    in.lMaxBMNum = kMax;
    in.lBMBICMethod = code;
    in.lNumPerm = lNumPerm;
    in.cBaseBMRegModel_ModelInfo.lIndicatorModelType = 1;
    in.cRandomZeroToOne.SetSeed(4242);
    in.dAlpha = 0.05;
    return in;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every field of two permutation tests, the numbers to the bit.
void expectSameTest(const PermutationResults& a, const PermutationResults& b)
{
    EXPECT_EQ(a.lK0, b.lK0);
    EXPECT_EQ(a.lK1, b.lK1);
    EXPECT_EQ(a.lNumeratorDF, b.lNumeratorDF);
    EXPECT_EQ(a.lDenominatorDF, b.lDenominatorDF);
    EXPECT_EQ(a.lNumAllPerm, b.lNumAllPerm);
    EXPECT_EQ(a.lFinalSelectedModel, b.lFinalSelectedModel);
    EXPECT_EQ(a.bNullNotRejected, b.bNullNotRejected);
    for (const auto& pair : {std::make_pair(a.dPValue, b.dPValue), std::make_pair(a.dAlpha, b.dAlpha),
                             std::make_pair(a.dF, b.dF), std::make_pair(a.dPFromDistrib, b.dPFromDistrib)})
        EXPECT_TRUE(sameBits(pair.first, pair.second)) << std::setprecision(17) << pair.first << " vs " << pair.second;
}

// 20 annual points with one clear bend and a small wobble.
BestBMRegModel_ModelInfo bentInput(int32_t kMin, int32_t kMax, int32_t code, int32_t lNumPerm = 20)
{
    std::vector<double> x, y;
    for (int i = 0; i < 20; ++i) {
        x.push_back(1990 + i);
        y.push_back(2.0 + 0.05 * i - 0.12 * std::max(0, i - 9) + 0.03 * std::sin(2.3 * i));
    }
    return searchInput(x, y, kMin, kMax, code, lNumPerm);
}

// ---------------------------------------------------------------------------
// Criteria

TEST(SearchCriteria, ValuesOfOneFit)
{
    Matrix det2(2, 2);
    det2(1, 1) = 2.0;
    det2(2, 2) = 1.0;
    struct Case {
        const char* name;
        double computed;
        double expected;
    } cases[] = {
        {"BIC n10", BestBMRegModel::calcBIC(4, 10, 2.5), -0.465260},
        {"BIC3 n10", BestBMRegModel::calcBIC3(4, 1, 10, 2.5), -0.235002},
        {"BIC n20", BestBMRegModel::calcBIC(4, 20, 10.0), -0.094001},
        {"BIC3 n20", BestBMRegModel::calcBIC3(4, 1, 20, 10.0), 0.055786},
        {"WBIC 0.5", BestBMRegModel::calcWBIC(1, 20, 0.5, 10.0), -0.019107},
        {"MIC", BestBMRegModel::calcMIC(1, 20, 10.0), -0.081450},
        {"MBIC |det| 2", BestBMRegModel::calcMBIC(det2, 1, 20, 10.0), -1.671950},
        // WBIC with a total s: ln(0.5) + ln(20) (2 + 1.5 + 2) / 20
        {"WBICSum 1.5", BestBMRegModel::calcWBICSum(1, 20, 1.5, 10.0), std::log(0.5) + std::log(20.0) * 5.5 / 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectClose(c.expected, c.computed, 5e-7);
    }
    // The weighted BIC runs from the BIC (w = 0) to the BIC3 (w = 1) when p = 2k + 2.
    for (int32_t k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        expectClose(BestBMRegModel::calcBIC(2 * k + 2, 25, 3.0), BestBMRegModel::calcWBIC(k, 25, 0.0, 3.0), 1e-14);
        expectClose(BestBMRegModel::calcBIC3(2 * k + 2, k, 25, 3.0), BestBMRegModel::calcWBIC(k, 25, 1.0, 3.0), 1e-14);
    }
}

TEST(SearchCriteria, ExactFitsAndDomains)
{
    const Matrix id = MatrixOperation::identityMatrix(4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double sse : {0.0, -1.0, nan}) {
        SCOPED_TRACE(sse);
        EXPECT_EQ(BestBMRegModel::calcBIC(4, 20, sse), -kInf);
        EXPECT_EQ(BestBMRegModel::calcBIC3(4, 1, 20, sse), -kInf);
        EXPECT_EQ(BestBMRegModel::calcMIC(1, 20, sse), -kInf);
        EXPECT_EQ(BestBMRegModel::calcMBIC(id, 1, 20, sse), -kInf);
        EXPECT_EQ(BestBMRegModel::calcWBIC(1, 20, 0.3, sse), -kInf);
        EXPECT_EQ(BestBMRegModel::calcWBICSum(1, 20, 0.3, sse), -kInf);
    }
    // Outside their domain the MIC (n <= 2k + 1) and the MBIC (n - k - 3 <= 0)
    // are the worst value, never a NaN or an accidental winner.
    EXPECT_EQ(BestBMRegModel::calcMIC(2, 5, 1.0), kInf);
    EXPECT_EQ(BestBMRegModel::calcMIC(2, 4, 1.0), kInf);
    EXPECT_LT(BestBMRegModel::calcMIC(2, 6, 1.0), kInf);
    EXPECT_EQ(BestBMRegModel::calcMBIC(id, 2, 5, 1.0), kInf);
    EXPECT_EQ(BestBMRegModel::calcMBIC(id, 2, 4, 1.0), kInf);
    EXPECT_LT(BestBMRegModel::calcMBIC(id, 2, 6, 1.0), kInf);
    EXPECT_THROW(BestBMRegModel::calcMBIC(Matrix(2, 3), 1, 20, 1.0), BmException);
    // An exact fit stays the best also outside the domain: a model that goes through
    // every point of a short series must not read as the worst.
    struct Case {
        int32_t k, n;
    };
    for (const Case& c : {Case{2, 5}, Case{2, 4}, Case{3, 6}}) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " n " << c.n);
        EXPECT_EQ(BestBMRegModel::calcMIC(c.k, c.n, 0.0), -kInf);
        EXPECT_EQ(BestBMRegModel::calcMBIC(id, c.k, c.n, 0.0), -kInf);
    }
}

// ---------------------------------------------------------------------------
// Data-dependent choice

TEST(SearchDeltaStar, ChoiceTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double deltaBIC, deltaBIC3;
        bool bic;
    } cases[] = {
        {0.0, 0.0, true},   {12.0, 250.0, true}, {12.0, 30.0, false}, {10.0, 3.0, true},  {3.0, 10.0, true},
        {5.0, 205.0, false}, {5.0, 205.5, true},  {250.0, 12.0, true}, {nan, 3.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.deltaBIC) + " / " + std::to_string(c.deltaBIC3));
        EXPECT_EQ(BestBMRegModel::chooseBICByDeltas(c.deltaBIC, c.deltaBIC3), c.bic);
    }
}

TEST(SearchDeltaStar, ModelsWithoutBendmarksChooseTheBIC)
{
    BestBMRegModel best;
    OneDimensionArray<ColumnVector> x(1);
    x[0].ReSize(6);
    for (int32_t i = 1; i <= 6; ++i) x[0](i) = i;
    ColumnVector beta(2), noTau;
    beta(1) = 1.0;
    beta(2) = 0.5;
    double star = -1, dBIC = -1, dBIC3 = -1, maxDelta = 0, diffDelta = 0;
    int32_t k = -1;
    bool choseBIC = false;
    best.calcDeltaStarMatrices(star, k, x, MatrixOperation::identityMatrix(6), beta, beta, noTau, noTau, 0, 2, 0.1,
                               choseBIC, dBIC, dBIC3, maxDelta, diffDelta);
    EXPECT_TRUE(choseBIC);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(star, 0.0);
    EXPECT_EQ(dBIC, 0.0);
    EXPECT_EQ(dBIC3, 0.0);
    EXPECT_EQ(maxDelta, 10.0);
    EXPECT_EQ(diffDelta, 200.0);
}

// ---------------------------------------------------------------------------
// Selection by criterion

TEST(SearchByCriterion, CriterionVectorsFollowTheCode)
{
    struct Case {
        int32_t code;
        const char* special;
        const char* criterion;
    } cases[] = {{1, "", "MBIC"}, {2, "", "BIC"}, {3, "", "MIC"}, {4, "", "BIC3"}, {5, "", "BIC"},
                 {2, "kDeltaStar", "BIC"}, {2, "kdeltastar", "BIC"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + c.special);
        BestBMRegModel_ModelInfo in = bentInput(0, 3, c.code);
        in.strSpecialCalc = c.special;
        BestBMRegModel best;
        BestBMRegModel_ModelOutput out;
        best.fit_BestBMRegModel(out, in, nullptr);
        ASSERT_EQ(out.cvCriterion.Nrows(), 4);
        ASSERT_EQ(out.capcModelOutput.GetSize().GetDimension(), 4);
        EXPECT_EQ(out.lFitDone, 1);
        int32_t argmin = 0;
        for (int32_t k = 0; k <= 3; ++k) {
            const BaseBMRegModel_ModelOutput& fit = out.capcModelOutput[k];
            EXPECT_EQ(fit.lBMNum, k);
            double v = 0.0;
            const std::string name = c.criterion;
            if (name == "MBIC") v = BestBMRegModel::calcMBIC(fit.mXWX, k, fit.lNumObs, fit.dRSS);
            if (name == "BIC") v = BestBMRegModel::calcBIC(fit.lNumParam, fit.lNumObs, fit.dRSS);
            if (name == "MIC") v = BestBMRegModel::calcMIC(k, fit.lNumObs, fit.dRSS);
            if (name == "BIC3") v = BestBMRegModel::calcBIC3(fit.lNumParam, k, fit.lNumObs, fit.dRSS);
            EXPECT_EQ(out.cvCriterion(k + 1), v);
            if (v < out.cvCriterion(argmin + 1)) argmin = k;
        }
        EXPECT_EQ(out.lBestBMNum, argmin);
        const bool bic3Beside = c.code == 5 || std::string(c.special) == "kDeltaStar";
        if (bic3Beside) {
            int32_t argmin3 = 0;
            for (int32_t k = 0; k <= 3; ++k) {
                const BaseBMRegModel_ModelOutput& fit = out.capcModelOutput[k];
                EXPECT_EQ(out.cvCriterionBIC3(k + 1), BestBMRegModel::calcBIC3(fit.lNumParam, k, fit.lNumObs, fit.dRSS));
                if (out.cvCriterionBIC3(k + 1) < out.cvCriterionBIC3(argmin3 + 1)) argmin3 = k;
            }
            EXPECT_EQ(out.lBestBMNumBIC3, argmin3);
        } else {
            EXPECT_EQ(out.lBestBMNumBIC3, -1);
        }
        // Criteria draw nothing: the generator comes back as it went in.
        ClassesRandomFuns::RandomZeroToOne copy = in.cRandomZeroToOne;
        EXPECT_EQ(out.cRandomZeroToOne.Generate(), copy.Generate());
        EXPECT_EQ(out.capcPermutationResults.GetSize().GetDimension(), 0);
    }
    // The bend of the data is found: one bendmark by the BIC.
    BestBMRegModel best;
    BestBMRegModel_ModelOutput out;
    best.fit_BestBMRegModel(out, bentInput(0, 3, 2), nullptr);
    EXPECT_EQ(out.lBestBMNum, 1);
    ASSERT_EQ(out.capcModelOutput[1].cvTau.Nrows(), 1);
    EXPECT_EQ(out.capcModelOutput[1].cvTau(1), 1999.0);  // on the caller's X scale
}

TEST(SearchByCriterion, NoCriterionSelectsNothing)
{
    for (int32_t code : {-1, 10}) {
        SCOPED_TRACE(code);
        BestBMRegModel best;
        BestBMRegModel_ModelOutput out;
        best.fit_BestBMRegModel(out, bentInput(0, 2, code), nullptr);
        EXPECT_EQ(out.lBestBMNum, -1);
        for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(out.cvCriterion(i), kInf);
    }
}

TEST(SearchByCriterion, NumbersWithoutAdmissiblePlacementAreSkipped)
{
    // Ten points, two from each end and two between: no placement of 3 bendmarks.
    std::vector<double> x, y;
    for (int i = 1; i <= 10; ++i) {
        x.push_back(i);
        y.push_back(1.0 + 0.2 * i - 0.3 * std::max(0, i - 5) + 0.05 * std::cos(1.1 * i));
    }
    BestBMRegModel best;
    BestBMRegModel_ModelOutput out;
    best.fit_BestBMRegModel(out, searchInput(x, y, 0, 3, 2), nullptr);
    ASSERT_EQ(out.capcModelOutput.GetSize().GetDimension(), 4);
    EXPECT_FALSE(out.capcModelOutput[3].bTauFound);
    EXPECT_EQ(out.capcModelOutput[3].dRSS, kInf);
    EXPECT_EQ(out.cvCriterion(4), kInf);
    EXPECT_LT(out.cvCriterion(3), kInf);
    EXPECT_GE(out.lBestBMNum, 0);
    EXPECT_LE(out.lBestBMNum, 2);

    // The permutation tests run between the numbers that could be fitted.
    BestBMRegModel_ModelOutput tests;
    best.fit_BestBMRegModel(tests, searchInput(x, y, 0, 3, 0), nullptr);
    EXPECT_EQ(tests.capcPermutationResults.GetSize().GetDimension(), 2);
    EXPECT_EQ(tests.capcPermutationResults[0].lK1, 2);
}

TEST(SearchByCriterion, ExactFitWinsAndStopsTheTests)
{
    // y = 1 + x / 2 at x = 0, 0, 2, 2 fits with an error sum of exactly 0; the
    // grid has no candidate, so one bendmark is skipped.
    for (int32_t code : {0, 2, 3}) {
        SCOPED_TRACE(code);
        BestBMRegModel best;
        BestBMRegModel_ModelOutput out;
        best.fit_BestBMRegModel(out, searchInput({0, 0, 2, 2}, {1, 1, 2, 2}, 0, 1, code), nullptr);
        EXPECT_TRUE(out.capcModelOutput[0].bZeroRSS);
        EXPECT_EQ(out.lBestBMNum, 0);
        EXPECT_EQ(out.capcPermutationResults.GetSize().GetDimension(), 0);
        if (code == 2) {
            EXPECT_EQ(out.cvCriterion(1), -kInf);
        }
    }
}

TEST(SearchByCriterion, SmallestEqualsLargestNumber)
{
    for (int32_t code : {0, 2, 5}) {
        SCOPED_TRACE(code);
        BestBMRegModel best;
        BestBMRegModel_ModelOutput out;
        best.fit_BestBMRegModel(out, bentInput(2, 2, code), nullptr);
        EXPECT_EQ(out.lBestBMNum, 2);
        EXPECT_EQ(out.capcPermutationResults.GetSize().GetDimension(), 0);
        ASSERT_EQ(out.capcModelOutput.GetSize().GetDimension(), 1);
        EXPECT_EQ(out.capcModelOutput[0].lBMNum, 2);
    }
    BestBMRegModel best;
    BestBMRegModel_ModelOutput out;
    EXPECT_THROW(best.fit_BestBMRegModel(out, bentInput(3, 2, 2), nullptr), BmException);
}

TEST(SearchByCriterion, FitWithoutLocationsThrowsInsteadOfEndingTheProcess)
{
    // A cancelled fit of one bendmark returns no locations; the weighted BIC
    // cannot be formed and the search raises the internal-consistency error.
    CancelledProgress cancelled;
    for (int32_t code : {6, 7, 8, 9}) {
        SCOPED_TRACE(code);
        BestBMRegModel best;
        BestBMRegModel_ModelOutput out;
        try {
            best.fit_BestBMRegModel(out, bentInput(1, 2, code), &cancelled);
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_NE(std::string(e.what()).find("ERROR 1 in BestBMRegModel::fit_BestBMRegModel"), std::string::npos)
                << e.what();
        }
    }
    // The weighted BICs of completed fits work.
    BestBMRegModel best;
    BestBMRegModel_ModelOutput out;
    best.fit_BestBMRegModel(out, bentInput(0, 2, 6), nullptr);
    EXPECT_GE(out.lBestBMNum, 0);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(std::isfinite(out.cvCriterion(i)));
}

// ---------------------------------------------------------------------------
// Permutation tests

TEST(SearchPermutation, SequenceAndLevels)
{
    BestBMRegModel best;
    BestBMRegModel_ModelOutput out;
    // 100 data sets: the smallest p-value, 1/100, lies below the first level 0.05/3.
    const BestBMRegModel_ModelInfo in = bentInput(0, 3, 0, 100);
    best.fit_BestBMRegModel(out, in, nullptr);
    ASSERT_EQ(out.capcPermutationResults.GetSize().GetDimension(), 3);
    int32_t k0 = 0, k1 = 3;
    for (int32_t t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        const PermutationResults& r = out.capcPermutationResults[t];
        EXPECT_EQ(r.lK0, k0);
        EXPECT_EQ(r.lK1, k1);
        EXPECT_EQ(r.dAlpha, 0.05 / (3 - k0));
        EXPECT_EQ(r.lNumeratorDF, 2 * (k1 - k0));
        EXPECT_EQ(r.lDenominatorDF, 20 - 2 - 2 * k1);
        EXPECT_EQ(r.lNumAllPerm, 100);
        const double count = r.dPValue * 100.0;
        EXPECT_EQ(count, std::round(count));
        EXPECT_GE(count, 1.0);
        EXPECT_EQ(r.bNullNotRejected, r.dPValue > r.dAlpha);
        EXPECT_EQ(r.lFinalSelectedModel, r.bNullNotRejected ? k0 : k1);
        const double ratio = out.capcModelOutput[k0].dRSS / out.capcModelOutput[k1].dRSS;
        expectClose((ratio - 1.0) * r.lDenominatorDF / r.lNumeratorDF, r.dF, 1e-12 * std::fabs(r.dF) + 1e-14);
        if (r.bNullNotRejected)
            --k1;
        else
            ++k0;
    }
    EXPECT_EQ(k0, k1);
    EXPECT_EQ(out.lBestBMNum, k0);
    // The clear bend rejects no bendmark against three at 0.05 / 3.
    EXPECT_FALSE(out.capcPermutationResults[0].bNullNotRejected);
    EXPECT_EQ(out.capcPermutationResults[0].dPValue, 1.0 / 100.0);
}

// The permuted sets' searches with the larger number of bendmarks stop at each set's cut on the
// pruned path: every test's fields and the number chosen are the same bits as on the exhaustive
// path (which never cuts); each set's error sum there is the same bits where the exhaustive one
// is at most the cut, above the cut otherwise, and a test the clear bend rejects leaves sets
// above their cuts, with error sums other than their least.
TEST(SearchPermutation, CutSearchesGiveTheSameTests)
{
    std::vector<double> x, line;
    for (int i = 0; i < 24; ++i) {
        x.push_back(1990 + i);
        line.push_back(1.0 + 0.04 * i + 0.05 * std::sin(1.7 * i) + 0.04 * std::cos(5.1 * i));
    }
    struct Case {
        const char* name;
        BestBMRegModel_ModelInfo in;
        bool significant; // the first test rejects: its sets lie above their cuts
    };
    const Case cases[] = {
        {"a clear bend", bentInput(0, 3, 0, 200), true},
        {"a clear bend, one test of a bendmark it lacks", bentInput(2, 3, 0, 200), false},
        {"a wobbling line", searchInput(x, line, 0, 3, 0, 200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BestBMRegModel exhaustive, pruned;
        BestBMRegModel_ModelOutput want, got;
        bm_models::setSearchPathOverride(bm_models::SearchPath::Exhaustive);
        exhaustive.fit_BestBMRegModel(want, c.in, nullptr);
        bm_models::setSearchPathOverride(bm_models::SearchPath::Pruned);
        pruned.fit_BestBMRegModel(got, c.in, nullptr);
        bm_models::setSearchPathOverride(bm_models::SearchPath::Automatic);
        EXPECT_EQ(want.lBestBMNum, got.lBestBMNum);
        const int32_t tests = want.capcPermutationResults.GetSize().GetDimension();
        ASSERT_GT(tests, 0);
        ASSERT_EQ(tests, got.capcPermutationResults.GetSize().GetDimension());
        int32_t above = 0;
        for (int32_t t = 0; t < tests; ++t) {
            SCOPED_TRACE(t);
            expectSameTest(want.capcPermutationResults[t], got.capcPermutationResults[t]);
            const Matrix& sw = exhaustive.capmPermSSE[t];
            const Matrix& sg = pruned.capmPermSSE[t];
            ASSERT_EQ(sw.Ncols(), sg.Ncols());
            for (int32_t j = 1; j <= sw.Ncols(); ++j) {
                EXPECT_TRUE(sameBits(sw(1, j), sg(1, j))) << "set " << j;
                const double cut = j == 1 ? kInf : bm_models::permutationCut(sw(1, j), sw(1, 1) / sw(2, 1));
                if (sw(2, j) <= cut) {
                    EXPECT_TRUE(sameBits(sw(2, j), sg(2, j))) << "set " << j << ": " << sg(2, j) << " vs " << sw(2, j);
                } else {
                    EXPECT_GT(sg(2, j), cut) << "set " << j;
                    if (!sameBits(sw(2, j), sg(2, j))) ++above;
                }
            }
        }
        if (c.significant) {
            EXPECT_FALSE(want.capcPermutationResults[0].bNullNotRejected);
            EXPECT_GT(above, 0);
        }
    }
}

TEST(SearchPermutation, CancellationDuringTheTestsStopsThemAtOnce)
{
    // The fits poll the same number of times whatever the selection code, so
    // a criterion run tells how many polls come before the first test.
    CountingProgress counter(std::numeric_limits<int64_t>::max());
    {
        BestBMRegModel best;
        BestBMRegModel_ModelOutput out;
        best.fit_BestBMRegModel(out, bentInput(0, 3, 2, 15), &counter);
    }
    const int64_t fitPolls = counter.Calls();
    ASSERT_GT(fitPolls, 0);

    // Cancelled at the first poll of the first test: no test is drawn, fitted
    // or decided, and the generator is left where the fits left it.
    const BestBMRegModel_ModelInfo in = bentInput(0, 3, 0, 15);
    CountingProgress cancelLater(fitPolls);
    BestBMRegModel best;
    BestBMRegModel_ModelOutput out;
    best.fit_BestBMRegModel(out, in, &cancelLater);
    EXPECT_EQ(out.lFitDone, 1);
    ASSERT_EQ(out.capcPermutationResults.GetSize().GetDimension(), 3);
    for (int32_t t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(out.capcPermutationResults[t].dPValue, -1.0);
        EXPECT_EQ(out.capcPermutationResults[t].lFinalSelectedModel, -1);
    }
    // Tests 2 and 3 never started.
    EXPECT_EQ(out.capcPermutationResults[1].lK0, -1);
    EXPECT_EQ(out.capcPermutationResults[2].lK0, -1);
    ClassesRandomFuns::RandomZeroToOne untouched = in.cRandomZeroToOne;
    ClassesRandomFuns::RandomZeroToOne after = out.cRandomZeroToOne;
    EXPECT_EQ(after.Generate(), untouched.Generate());
    // One poll to find the first test cancelled, one before the next test.
    EXPECT_LE(cancelLater.Calls(), fitPolls + 2);
}

TEST(SearchPermutation, SameGeneratorStateSameResultsAndChainedStreams)
{
    const BestBMRegModel_ModelInfo in = bentInput(0, 2, 0, 15);
    BestBMRegModel best;
    BestBMRegModel_ModelOutput a, b;
    best.fit_BestBMRegModel(a, in, nullptr);
    best.fit_BestBMRegModel(b, in, nullptr);
    EXPECT_EQ(a.lBestBMNum, b.lBestBMNum);
    ASSERT_EQ(a.capcPermutationResults.GetSize().GetDimension(), 2);
    for (int32_t t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        expectSameTest(a.capcPermutationResults[t], b.capcPermutationResults[t]);
    }
    // Two tests of 14 permuted data sets, each a shuffle of 20 values (19 draws).
    const int draws = 2 * 14 * 19;
    ClassesRandomFuns::RandomZeroToOne expected = in.cRandomZeroToOne;
    for (int i = 0; i < draws; ++i) expected.Generate();
    ClassesRandomFuns::RandomZeroToOne after = a.cRandomZeroToOne;
    EXPECT_EQ(after.Generate(), ClassesRandomFuns::RandomZeroToOne(expected).Generate());

    // A second search fed the first one's generator continues the same stream.
    BestBMRegModel_ModelInfo next = in;
    next.cRandomZeroToOne = a.cRandomZeroToOne;
    BestBMRegModel_ModelOutput c;
    best.fit_BestBMRegModel(c, next, nullptr);
    for (int i = 0; i < draws; ++i) expected.Generate();
    EXPECT_EQ(c.cRandomZeroToOne.Generate(), expected.Generate());
}

TEST(SearchPermutation, OneDataSetKeepsEveryNullModel)
{
    BestBMRegModel best;
    BestBMRegModel_ModelOutput out;
    best.fit_BestBMRegModel(out, bentInput(0, 2, 0, 1), nullptr);
    ASSERT_EQ(out.capcPermutationResults.GetSize().GetDimension(), 2);
    for (int32_t t = 0; t < 2; ++t) {
        EXPECT_EQ(out.capcPermutationResults[t].dPValue, 1.0);
        EXPECT_TRUE(out.capcPermutationResults[t].bNullNotRejected);
    }
    EXPECT_EQ(out.lBestBMNum, 0);
    BestBMRegModel_ModelOutput none;
    EXPECT_THROW(best.fit_BestBMRegModel(none, bentInput(0, 2, 0, 0), nullptr), BmException);
}

TEST(SearchPermutation, GroupOrderByX)
{
    OneDimensionArray<ColumnVector> x(2);
    x[0].ReSize(5);
    x[1].ReSize(5);
    for (int32_t i = 1; i <= 5; ++i) {
        x[0](i) = i;
        x[1](i) = i;
    }
    OneDimensionArray<OneDimensionArray<int32_t>> order;
    BestBMRegModel::sortIndexPerGroup(order, x);
    ASSERT_EQ(order.GetSize().GetDimension(), 2);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(order[0][i], i + 1);
        EXPECT_EQ(order[1][i], i + 6);
    }
    for (int32_t i = 1; i <= 5; ++i) x[0](i) = 6 - i;
    BestBMRegModel::sortIndexPerGroup(order, x);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(order[0][i], 5 - i);
}

TEST(SearchPermutation, PermutedDataSetsAreFittedPlusShuffledErrors)
{
    ColumnVector fitted(4), errors(4);
    for (int32_t i = 1; i <= 4; ++i) {
        fitted(i) = 10.0 * i;
        errors(i) = i;
    }
    const Matrix id = MatrixOperation::identityMatrix(4);
    ClassesRandomFuns::RandomZeroToOne gen;
    gen.SetSeed(5);
    Matrix yStar;
    const OneDimensionArray<OneDimensionArray<int32_t>> together;
    BestBMRegModel::generatePermutations(gen, yStar, fitted, errors, id, id, 3, together);
    ASSERT_EQ(yStar.Nrows(), 4);
    ASSERT_EQ(yStar.Ncols(), 3);
    for (int32_t j = 1; j <= 3; ++j) {
        double sum = 0.0;
        for (int32_t i = 1; i <= 4; ++i) {
            const double e = yStar(i, j) - fitted(i);
            EXPECT_EQ(e, std::round(e));
            sum += e;
        }
        EXPECT_EQ(sum, 10.0);  // a permutation of 1, 2, 3, 4
    }
}

TEST(SearchPermutation, BackTransformsWithZerosGiveTheBitsOfTheFullSums)
{
    // Each value is fitted + the sum over all columns of B times the shuffled errors,
    // summed from +0 in column order, as written out here. B has exact zeros, -0
    // and a diagonal of ones in places; the errors include -0 and, in one case, a
    // value that is not finite (0 times it is not a number, so no term may be left out).
    struct Case {
        const char* name;
        int32_t N;
        double special;
    };
    for (const Case& c : {Case{"finite errors", 23, -0.0}, Case{"infinite error", 11, HUGE_VAL},
                          Case{"error not a number", 9, std::nan("")}}) {
        const int32_t N = c.N;
        ColumnVector fitted(N), errors(N);
        Matrix B(N, N);
        for (int32_t i = 1; i <= N; ++i) {
            fitted(i) = 0.5 * i - 3.0;
            errors(i) = (i % 4 == 0) ? -0.0 : std::sin(1.7 * i) * 1e-3;
            for (int32_t j = 1; j <= N; ++j) {
                const int32_t kind = (i * 7 + j * 3) % 9;
                B(i, j) = i == j ? 1.0 : (kind == 0 ? std::cos(0.3 * i * j) : (kind == 1 ? -0.0 : 0.0));
            }
        }
        errors(N / 2) = c.special;
        const Matrix id = MatrixOperation::identityMatrix(N);
        const OneDimensionArray<OneDimensionArray<int32_t>> together;
        ClassesRandomFuns::RandomZeroToOne gen;
        gen.SetSeed(77);
        ClassesRandomFuns::RandomZeroToOne replay = gen;
        Matrix yStar;
        BestBMRegModel::generatePermutations(gen, yStar, fitted, errors, id, B, 4, together);
        ASSERT_EQ(yStar.Ncols(), 4) << c.name;
        ColumnVector e = id * errors;
        bool anyNaN = false;
        for (int32_t j = 1; j <= 4; ++j) {
            RandomRelated::shuffle(replay, e);
            for (int32_t i = 1; i <= N; ++i) {
                double s = 0.0;
                for (int32_t k = 1; k <= N; ++k) s += B(i, k) * e(k);
                const double want = fitted(i) + s;
                const double got = yStar(i, j);
                anyNaN = anyNaN || std::isnan(got);
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(got)) << c.name << " row " << i << " set " << j;
                } else {
                    EXPECT_EQ(got, want) << c.name << " row " << i << " set " << j;
                    EXPECT_EQ(std::signbit(got), std::signbit(want)) << c.name << " row " << i << " set " << j;
                }
            }
        }
        EXPECT_EQ(anyNaN, !std::isfinite(c.special)) << c.name;
    }
}

}  // namespace
