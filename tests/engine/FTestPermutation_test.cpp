// Tests of the F statistics, the permutation counts with their tie rules, Permute, Shuffle and the distribution helpers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "results/bmCalcData.h"

using namespace engine_test;

namespace {

ColumnVector Vec(const std::vector<double>& v)
{
    ColumnVector c(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
    return c;
}

// P(F(2, d) > f) = (1 + 2 f / d)^(-d / 2).
double UpperTailDf2(double f, double d) { return std::pow(1.0 + 2.0 * f / d, -d / 2.0); }

}  // namespace

TEST(FTest, StatisticsAndPermutationCount)
{
    // n = 20, kNull 0, kAlt 1: dfNum 2, dfDen 16.
    auto calc = MakeCalculator(Range(20), Column(Range(20)));
    const ColumnVector sseNull = Vec({10.0, 9.0, 12.0, 8.0, 11.0});
    const ColumnVector sseAlt = Vec({8.0, 8.5, 8.0, 7.9, 10.0});
    bmFTest test(0, 1);
    const double perm = calc->FTest(0, 1, 0.05, 5, sseNull, sseAlt, &test);
    const double F = (2.0 / 8.0) * 8.0;  // ((10 - 8) / 8) * 16 / 2
    EXPECT_TRUE(Near(F, test.GetF(), 1e-15));
    EXPECT_TRUE(Near(UpperTailDf2(F, 16.0), test.GetPValue(), 1e-8));
    EXPECT_EQ(16, test.GetDegFdmDenom());
    EXPECT_EQ(2, test.GetStandardDegFdmNum());
    EXPECT_TRUE(test.GetHasSecondStat());
    EXPECT_TRUE(Near(2.0 * F / 3.0, test.GetSecondF(), 1e-15));
    EXPECT_EQ(3, test.GetSecondDegFdmNum());
    EXPECT_EQ(5, test.GetNumPerm());
    // F_i: 2, 0.47, 4, 0.10, 0.8: series 1 and 3 reach the observed 2.
    EXPECT_EQ(0.4, perm);
    EXPECT_EQ(0.4, test.GetPermPVal());
    EXPECT_EQ(0.05, test.GetAlpha());
}

TEST(FTest, EdgeCases)
{
    {
        // n = 2 kAlt + 2: dfDen 0, F 0, p 1, and every series counts.
        auto calc = MakeCalculator(Range(4), Column(Range(4)));
        bmFTest test(0, 1);
        const double perm = calc->FTest(0, 1, 0.05, 3, Vec({5, 6, 7}), Vec({1, 1, 1}), &test);
        EXPECT_EQ(0.0, test.GetF());
        EXPECT_EQ(1.0, test.GetPValue());
        EXPECT_EQ(1.0, perm);
    }
    {
        // SSE of the alternative 0: F 0 and p 1.
        auto calc = MakeCalculator(Range(20), Column(Range(20)));
        bmFTest test(0, 1);
        calc->FTest(0, 1, 0.05, 2, Vec({5, 6}), Vec({0, 1}), &test);
        EXPECT_EQ(0.0, test.GetF());
        EXPECT_EQ(1.0, test.GetPValue());
    }
    {
        // No permutations: record defaults kept, result 0.
        auto calc = MakeCalculator(Range(20), Column(Range(20)));
        bmFTest test(0, 1);
        EXPECT_EQ(0.0, calc->FTest(0, 1, 0.05, 1, Vec({5}), Vec({4}), &test));
        EXPECT_EQ(0.0, test.GetPermPVal());
        EXPECT_EQ(0.0, test.GetAlpha());
        EXPECT_EQ(1, test.GetNumPerm());
    }
}

TEST(FTest, TieRules)
{
    // n = 5, kNull 0, kAlt 1: ratio 1 / 2, observed F = 0.5. A permuted F one
    // step below in the last bits counts in FTest (|F_i - F| < eps) but not in
    // FTestPerm (F_i >= F).
    auto calc = MakeCalculator(Range(5), Column(Range(5)));
    double sNull = 4.0;
    double Fi = 0.5;
    for (int i = 0; i < 8 && !(Fi < 0.5); ++i) {
        sNull = std::nextafter(sNull, 0.0);
        Fi = ((sNull - 2.0) / 2.0) * 0.5;
    }
    ASSERT_LT(Fi, 0.5);
    ASSERT_LT(0.5 - Fi, 2.220446049250313e-16);
    const ColumnVector sseNull = Vec({4.0, sNull, 2.0});
    const ColumnVector sseAlt = Vec({2.0, 2.0, 2.0});
    bmFTest test(0, 1);
    EXPECT_TRUE(Near(2.0 / 3.0, calc->FTest(0, 1, 0.05, 3, sseNull, sseAlt, &test), 1e-15));
    EXPECT_TRUE(calc->FTestPerm(&test, 1, sseNull, sseAlt));
    EXPECT_FALSE(calc->FTestPerm(&test, 2, sseNull, sseAlt));
    EXPECT_FALSE(calc->FTestPerm(&test, 3, sseNull, sseAlt));
}

TEST(FTest, ObservedStepUsesTheNullDegreesOfFreedom)
{
    auto calc = MakeCalculator(Range(20), Column(Range(20)));
    bmFTest test(0, 1);
    calc->FTestObs(&test, 0, 1, Vec({10.0}), Vec({8.0}));
    EXPECT_EQ(2, test.GetStandardDegFdmNum());
    EXPECT_EQ(18, test.GetDegFdmDenom());
    EXPECT_TRUE(Near(0.25 * 9.0, test.GetF(), 1e-15));
    EXPECT_TRUE(Near(UpperTailDf2(2.25, 18.0), test.GetPValue(), 1e-8));
}

TEST(FProb, ZeroStatisticIsNotSignificant)
{
    auto calc = MakeCalculator(Range(5), Column(Range(5)));
    struct Case { double F; int32_t d1, d2; double expected; };
    const Case cases[] = {{0.0, 2, 10, 1.0}, {-1.0, 2, 10, 1.0}, {3.0, 0, 10, 0.0}, {3.0, 2, 0, 0.0},
                          {3.0, 2, 10, UpperTailDf2(3.0, 10.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.F);
        EXPECT_TRUE(Near(c.expected, calc->FProb(c.F, c.d1, c.d2), 1e-8));
    }
}

TEST(DistributionHelpers, QuantilesAndCoefficientTests)
{
    auto calc = MakeCalculator(Range(5), Column(Range(5)));
    // t(1): P(T <= 1) = 0.75; its 0.75 quantile is 1. F(2, d) quantile by the closed form.
    EXPECT_TRUE(Near(0.75, calc->TCdf(1.0, 1.0), 1e-10));
    EXPECT_TRUE(Near(1.0, calc->TCritical(0.75, 1.0), 1e-8));
    const double f95 = (std::pow(0.05, -2.0 / 10.0) - 1.0) * 10.0 / 2.0;
    EXPECT_TRUE(Near(f95, calc->FCritical(0.95, 2, 10), 1e-8));
    EXPECT_EQ(-1e30, calc->FCritical(1.0, 2, 10));
    EXPECT_EQ(-1e30, calc->TCritical(0.5, 0.0));
    EXPECT_EQ(-1e30, calc->TCdf(0.0, 5.0));

    double se = 0, t = 7, p = 7;
    EXPECT_TRUE(calc->CoefficientTTest(se, t, p, 0.0, 4.0, 10.0));
    EXPECT_EQ(2.0, se);
    EXPECT_EQ(0.0, t);
    EXPECT_EQ(1.0, p);
    EXPECT_FALSE(calc->CoefficientTTest(se, t, p, 1.0, -4.0, 10.0));
    EXPECT_EQ(-2.0, se);
    EXPECT_EQ(0.0, t);
    EXPECT_EQ(1.0, p);
    t = 7;
    p = 7;
    EXPECT_FALSE(calc->CoefficientTTest(se, t, p, 1.0, 0.0, 10.0));
    EXPECT_EQ(0.0, se);
    EXPECT_EQ(7.0, t);
    EXPECT_TRUE(calc->CoefficientTTest(se, t, p, 1.0, 1.0, 1.0));
    EXPECT_EQ(1.0, t);
    EXPECT_TRUE(Near(0.5, p, 1e-10));  // 2 (1 - 0.75)
}

TEST(Shuffle, GeneratorAndPermutations)
{
    auto calc = MakeCalculator(Range(6), Column(Range(6)));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(3, calc->RandomInt(3, 3));
    auto one = MakeCalculator(Range(1), Column(Range(1)));
    ColumnVector single(1);
    single(1) = 4.0;
    one->Shuffle(single);
    EXPECT_EQ(4.0, single(1));
    // n = 2: a swap about half of the time.
    auto two = MakeCalculator(Range(2), Column(Range(2)));
    two->SetSeed(7160);
    int swaps = 0;
    for (int i = 0; i < 2000; ++i) {
        ColumnVector v(2);
        v(1) = 1.0;
        v(2) = 2.0;
        two->Shuffle(v);
        if (v(1) == 2.0) ++swaps;
    }
    EXPECT_GT(swaps, 900);
    EXPECT_LT(swaps, 1100);
}

namespace {

// The Fisher-Yates shuffle of the first n values, from the front, drawn on the generator as the
// calculator's RandomInt(i, n) is described: trunc(u (n - i + 1) + i) with u one number of the
// generator.
void PlainShuffle(MersenneTwister& generator, std::vector<double>& v, int32_t n)
{
    for (int32_t i = 1; i <= n - 1; ++i) {
        const double u = generator.Generate();
        const auto j = static_cast<int32_t>(std::trunc(u * static_cast<double>(n - i + 1) + static_cast<double>(i)));
        std::swap(v[static_cast<size_t>(i - 1)], v[static_cast<size_t>(j - 1)]);
    }
}

}  // namespace

TEST(Shuffle, EachExchangeIsTheUniformDrawOfTheOneStream)
{
    const int32_t n = 9;
    auto calc = MakeCalculator(Range(n), Column(Range(n)));
    calc->SetSeed(2718);
    MersenneTwister plain;
    plain.SetSeed(2718);
    std::vector<double> want = Range(n, 1.0);
    ColumnVector v(n);
    for (int32_t i = 1; i <= n; ++i) v(i) = i;
    // Shuffles in a row reorder the one before, and a longer vector keeps its values past n.
    for (int32_t round = 1; round <= 40; ++round) {
        SCOPED_TRACE(round);
        calc->Shuffle(v);
        PlainShuffle(plain, want, n);
        for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(want[static_cast<size_t>(i - 1)], v(i)) << i;
    }
    EXPECT_EQ(plain.Generate(), calc->GetGenerator().Generate());
    ColumnVector longer(n + 2);
    longer = 5.0;
    longer(n + 1) = 6.0;
    longer(n + 2) = 7.0;
    calc->Shuffle(longer);
    EXPECT_EQ(6.0, longer(n + 1));
    EXPECT_EQ(7.0, longer(n + 2));
    // A vector shorter than the observations: the index error, never a write past its end.
    ColumnVector shorter(n - 3);
    shorter = 1.0;
    EXPECT_THROW(calc->Shuffle(shorter), BmException);
}

// The permuted sets against the straightforward form, a set at a time from the same random
// stream (each set's values B r + fitted, summed in the order of the observations), bit for bit:
// independent and autocorrelated errors, as many sets as fill several tiles of sets and part of
// the last one, and a single set (the data alone). Each calculator permutes three times in a
// row, as the tests of a selection do: the second time its responses have the same shape and are
// written over in place, the third time more sets. Where there are helpers, the sets of either
// kind are drawn on the calling thread and written in parts on the helpers.
TEST(Permute, TheSetsAreThoseOfTheSetBySetFormBitForBit)
{
    struct Case {
        int model;
        int32_t sets;
        int32_t helpers;
    };
    const Case cases[] = {{0, 150, 0}, {2, 150, 0}, {0, 65, 0}, {2, 1, 0},
                          {2, 600, 3}, {2, 1100, 8}, {0, 600, 3}, {0, 1100, 8}};
    for (const Case c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + ", " + std::to_string(c.sets) + " sets, " +
                     std::to_string(c.helpers) + " helpers");
        const int32_t n = 9;
        const std::vector<double> x = Range(n);
        std::vector<double> y;
        for (int32_t i = 0; i < n; ++i) y.push_back(1.0 + 0.37 * i + 0.21 * std::sin(1.3 * i));
        auto session = [&](bmSession& s) { s.SetInt(bmSession::AUTOCORRELATION, c.model); };
        const std::vector<double> weights = {1, 2, 1, 2, 1, 2, 3, 1, 2};
        auto calc = MakeCalculator(x, Column(y), weights, session);
        Matrix A, B;
        PrepareWeights(*calc, c.model == 0 ? 0.0 : 0.4, &A, &B);
        Matrix fitted(3, n), resid(3, n);
        for (int32_t i = 1; i <= n; ++i) {
            fitted(2, i) = 0.5 + 0.3 * x[static_cast<size_t>(i - 1)];
            resid(2, i) = 0.1 * i - 0.45 + 0.01 * i * i;
            fitted(3, i) = 0.2 + 0.35 * x[static_cast<size_t>(i - 1)];
            resid(3, i) = 0.07 * i - 0.3 - 0.02 * i * i * (i % 3);
        }
        calc->SetSeed(4242);
        MersenneTwister plain;
        plain.SetSeed(4242);
        BmPartThreads helpers(c.helpers);
        struct Call {
            int32_t k;
            int32_t sets;
        };
        for (const Call call : {Call{1, c.sets}, Call{2, c.sets}, Call{1, c.sets + 7}}) {
            SCOPED_TRACE("k = " + std::to_string(call.k) + ", " + std::to_string(call.sets) + " sets");
            {
                const bm_models::SearchHelpersScope scope(c.helpers > 0 ? &helpers : nullptr);
                calc->Permute(call.k, B, fitted, resid, call.sets);
            }
            const Matrix& Y = *calc->gpmY;
            ASSERT_EQ(n, Y.Nrows());
            ASSERT_EQ(call.sets, Y.Ncols());
            std::vector<double> r(static_cast<size_t>(n));
            for (int32_t i = 1; i <= n; ++i) r[static_cast<size_t>(i - 1)] = resid(call.k + 1, i);
            for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(y[static_cast<size_t>(i - 1)], Y(i, 1));
            int32_t differ = 0;
            for (int32_t j = 2; j <= call.sets; ++j) {
                PlainShuffle(plain, r, n);
                for (int32_t i = 1; i <= n; ++i) {
                    double v;
                    if (c.model == 0) {
                        v = B(i, i) * r[static_cast<size_t>(i - 1)];
                    } else {
                        v = 0.0;
                        for (int32_t m = 1; m <= n; ++m) v += r[static_cast<size_t>(m - 1)] * B(i, m);
                    }
                    const double want = v + fitted(call.k + 1, i);
                    const double got = Y(i, j);
                    if (std::memcmp(&want, &got, sizeof(double)) != 0 && ++differ <= 3)
                        ADD_FAILURE() << "set " << j << ", row " << i << ": " << got << " against " << want;
                }
            }
            EXPECT_EQ(0, differ);
        }
        // Every draw came from the one stream, in order, and no other.
        EXPECT_EQ(plain.Generate(), calc->GetGenerator().Generate());
    }
}

TEST(Permute, FittedPlusReorderedResiduals)
{
    struct Case { int model; };
    for (const Case c : {Case{0}, Case{2}}) {
        SCOPED_TRACE(c.model);
        const std::vector<double> x = Range(6);
        const std::vector<double> y = {1.0, 2.5, 2.0, 4.5, 4.0, 6.0};
        auto calc = MakeCalculator(x, Column(y), {1, 2, 1, 2, 1, 2}, [&](bmSession& s) { s.SetInt(bmSession::AUTOCORRELATION, c.model); });
        Matrix A, B;
        PrepareWeights(*calc, c.model == 0 ? 0.0 : 0.4, &A, &B);
        calc->SetSeed(7160);
        Matrix fitted(2, 6), resid(2, 6);
        for (int32_t i = 1; i <= 6; ++i) {
            fitted(1, i) = 1.0 + x[static_cast<size_t>(i - 1)];
            resid(1, i) = 0.1 * i;
        }
        calc->Permute(0, B, fitted, resid, 4);
        const Matrix& Y = *calc->gpmY;
        ASSERT_EQ(4, Y.Ncols());
        for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(y[static_cast<size_t>(i - 1)], Y(i, 1));
        for (int32_t j = 2; j <= 4; ++j) {
            // B^-1 (column - fitted) = A (column - fitted) is a reordering of the residuals.
            ColumnVector e(6);
            for (int32_t i = 1; i <= 6; ++i) e(i) = Y(i, j) - fitted(1, i);
            const ColumnVector r = A * e;
            std::vector<double> got, want;
            for (int32_t i = 1; i <= 6; ++i) {
                got.push_back(std::round(r(i) * 1e9) / 1e9);
                want.push_back(std::round(0.1 * i * 1e9) / 1e9);
            }
            std::sort(got.begin(), got.end());
            EXPECT_EQ(want, got);
        }
    }
}
