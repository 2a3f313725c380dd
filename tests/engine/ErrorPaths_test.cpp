// How errors leave the calculator: the call path of a failing fit, and a standard exception turned into the calculator's own.
#include <string>

#include <gtest/gtest.h>

#include "../support/BmFailingAllocation.h"
#include "EngineTestSupport.h"

using bm_test::ErrorOutcome;
using bm_test::RunFailing;
using namespace engine_test;

// The texts below are what these calls gave before the catch clauses of the calculator became one.
TEST(EngineErrorPaths, AFailingFitKeepsItsCallPath)
{
    auto calc = MakeCalculator(Range(6), Column(Range(6)), {}, [](bmSession& s) {
        s.SetInt(bmSession::AUTOCORRELATION, 2);
        s.SetDouble(bmSession::AR1_PHI, 1.0);
    });
    const ErrorOutcome phi = RunFailing([&] { calc->CaculateAutoParamPhi(0); }, 1 << 30);
    EXPECT_EQ("", phi.out);
    EXPECT_EQ("bmCalculator", phi.source);
    EXPECT_EQ("calculateAutoParamPhi() of bmCalculator", phi.callpath);
}

TEST(EngineErrorPaths, AStandardExceptionBecomesTheMembersOwnWithoutALine)
{
    auto calc = MakeCalculator(Range(6), Column({1, 3, 2, 5, 4, 6}), {}, [](bmSession& s) {
        s.SetInt(bmSession::AUTOCORRELATION, 1);
    });
    const ErrorOutcome phi = RunFailing([&] { calc->CaculateAutoParamPhi(0); }, 0);
    EXPECT_EQ("", phi.out);
    EXPECT_EQ("std::bad_alloc", phi.message);
    EXPECT_EQ("bmCalculator::calculateAutoParamPhi()", phi.source);
    EXPECT_EQ("calculateAutoParamPhi() of bmCalculator", phi.callpath);
}
