// Tests of the evaluation text of one fitted model and of the mean segment difference of two models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "models/BasicBendMkResults.h"

namespace {

Matrix segments(std::initializer_list<std::initializer_list<double>> rows)
{
    Matrix m(static_cast<int32_t>(rows.size()), 10);
    int32_t r = 0;
    for (const auto& row : rows) {
        ++r;
        int32_t c = 0;
        for (double v : row) m(r, ++c) = v;
    }
    return m;
}

ColumnVector vec(std::initializer_list<double> values)
{
    ColumnVector v(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (double x : values) v(++i) = x;
    return v;
}

TEST(MeanAbsSegmentDifference, MeanOverAllButTheLastPoint)
{
    BasicBendMkResults a, b;
    a.cvObsX = vec({0, 1, 2, 3, 4});
    // Segment values: 5 on [0, 2), 7 on [2, 4); the other model 4 on [0, 4).
    a.mAPCTable = segments({{0, 2, 0, 0, 5}, {2, 4, 0, 0, 7}});
    b.mAPCTable = segments({{0, 4, 0, 0, 4}});
    // |5-4| + |5-4| + |7-4| + |7-4| over the 4 points x(1..4).
    EXPECT_DOUBLE_EQ(a.MeanAbsSegmentDifference(b), 2.0);
    // A point outside every segment has value 0; the last row holding x wins.
    b.mAPCTable = segments({{0, 1, 0, 0, 4}, {0, 1, 0, 0, 6}});
    EXPECT_DOUBLE_EQ(a.MeanAbsSegmentDifference(b), (1.0 + 5.0 + 7.0 + 7.0) / 4.0);
    BasicBendMkResults single;
    single.cvObsX = vec({3});
    EXPECT_EQ(single.MeanAbsSegmentDifference(b), 0.0);
}

TEST(PrintResults, SectionsAndFormats)
{
    BasicBendMkResults r;
    r.lBMNum = 1;
    r.lMBETA = 2;
    r.dSSE = 0.25;
    r.cvBetaDelta = vec({1.5, 0.25, -0.5});
    r.cvTau = vec({2004});
    r.mLimitsCI.ReSize(2, 1);
    r.mLimitsCI(1, 1) = 2006;  // upper
    r.mLimitsCI(2, 1) = 2003;  // lower
    r.capcvPredY.initialize(1);
    r.capcvPredY[0] = vec({0.0, 1.0});
    r.capcvErrors.initialize(1);
    r.capcvErrors[0] = vec({0.5, -0.5});
    r.cvJumpGammaInfo = vec({1, 2, 3});  // not 9 entries: left out
    r.capstrIntervalInfo.initialize(1);
    r.capstrIntervalInfo[0] = " [2000, 2004]";
    BmString text;
    r.PrintResults(text, 1);
    const std::string s = text.GetCString();
    const std::string head = "\n--- Results of Basic BendMark Model ---\n   -----The number of BendMarks";
    EXPECT_EQ(s.substr(0, head.size()), head);
    // Labels padded to 55 characters.
    EXPECT_NE(s.find("\n   -----The number of BendMarks" + std::string(55 - 31, ' ') + "   :   1\n"), std::string::npos);
    EXPECT_NE(s.find("   -----The least square error" + std::string(55 - 30, ' ') + "   :   0.250000"),
              std::string::npos);
    EXPECT_NE(s.find("   :   false"), std::string::npos);
    EXPECT_NE(s.find("   :   inf"), std::string::npos);  // BIC of a record never scored
    EXPECT_NE(s.find("\n   -----Parameters of the Model --- \n   -------- : 1.500000, 0.250000, -0.500000"),
              std::string::npos);
    EXPECT_NE(s.find("(BM Index: 1, LCI: 2003.000000, UCI: 2006.000000)"), std::string::npos);
    EXPECT_NE(s.find("Is it jump model?: No        --- \n   -------- : The jump Point: "), std::string::npos);
    EXPECT_EQ(s.find("Gamma and SE"), std::string::npos);
    // Flag 1: fitted values as exp(value); errors as they are.
    EXPECT_NE(s.find("Predicted Y of the Model --- \n   -------- : 1.000000, 2.718282"), std::string::npos);
    EXPECT_NE(s.find("Errors of the Model --- \n   -------- : 0.500000, -0.500000"), std::string::npos);
    // No special AAPCs: the header and the six difference headers only.
    EXPECT_NE(s.find("lNumSpecialAAPCs=0\nTBeg,"), std::string::npos);
    EXPECT_NE(s.find("Difference between Method 6 and Method 10\nTBeg,"), std::string::npos);
    const std::string tail = "Interval information: --- \n ---- Interval Index:1 [2000, 2004] --- \n\n";
    ASSERT_GE(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

TEST(PrintResults, TablesAndSpecialBlocks)
{
    BasicBendMkResults r;
    r.mAPCTable = segments({{2000, 2004, 0.1, 0.01, 10.5, 8, 12, 1, 10, 0}});
    r.lNumAAPCMethods = 10;
    r.mSpecialAAPCs.ReSize(10, 11);
    for (int32_t i = 1; i <= 10; ++i)
        for (int32_t c = 1; c <= 11; ++c) r.mSpecialAAPCs(i, c) = i;
    BmString text;
    r.PrintResults(text, 0);
    const std::string s = text.GetCString();
    // A cell is the value and 21 blanks cut to 14 characters.
    EXPECT_NE(s.find("\n   -------- : 2000.000000   ,2004.000000   ,0.100000      ,"), std::string::npos);
    // One method header per block of P = 1 row.
    EXPECT_NE(s.find(" --- AAPC Method=1 --- \n1.000000,           "), std::string::npos);
    EXPECT_NE(s.find(" --- AAPC Method=10 --- \n"), std::string::npos);
    // Method 2 minus method 9 of every column: -7 in "%e".
    EXPECT_NE(s.find("Difference between Method 2 and Method 9\n"), std::string::npos);
    EXPECT_NE(s.find("-7.000000e+00,      "), std::string::npos);
}

}  // namespace
