// Tests of the residuals and graph of a fitted model and of the debug formatters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/bmDebugTools.h"
#include "results/bmTable.h"

using namespace engine_test;

namespace {

// Checks what Resids produces for coefficients set by hand (predictions, residuals, graph rows and
// the optional recording file) and the exact text of the debug formatters. The Resids tests build
// a calculator, let PrepareWeights fill the weight matrix, then pass known parameters, so the
// expected values can be worked out on paper. Line carries such parameters and their bendmark from
// OneBend to the first test. The formatter tests mostly collect output through a sink that stores
// one string per call, so they can also pin how the text is cut into pieces.
struct Line {
    ColumnVector param, bms;
};

// One bendmark at tau: 1 + 0.5 x, then slope -0.5.
Line OneBend(double tau)
{
    Line l;
    l.bms.ReSize(1);
    l.bms(1) = tau;
    // Order for one bendmark: two intercepts, two slopes, then the slope change. The segments must
    // meet at tau: for 3.5, 1 + 0.5 * 3.5 = 2.75 and 4.5 - 0.5 * 3.5 = 2.75.
    l.param.ReSize(5);
    l.param(1) = 1.0;
    l.param(2) = 1.0 + tau;  // a2 = a1 - delta tau with delta = -1
    l.param(3) = 0.5;
    l.param(4) = -0.5;
    l.param(5) = -1.0;
    return l;
}

}  // namespace

TEST(Resids, GraphRowsAtBendmarks)
{
    struct Case { double tau; int32_t rows; bool bendRow; };
    const Case cases[] = {{3.5, 11, true}, {4.0, 10, false}};  // between x(4) and x(5); exactly at x(5)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tau);
        const std::vector<double> x = Range(10);
        std::vector<double> y;
        for (double xi : x) y.push_back(xi <= c.tau ? 1.0 + 0.5 * xi : 1.0 + 0.5 * c.tau - 0.5 * (xi - c.tau));
        auto calc = MakeCalculator(x, Column(y), {}, {}, std::vector<double>(10, 0.2));
        Matrix A;
        PrepareWeights(*calc, 0.0, &A);
        const Line l = OneBend(c.tau);
        // Resids writes row k + 1 for a model of k bendmarks, so one bendmark needs two rows and
        // only row 2 is checked.
        Matrix pred(2, 10), resid(2, 10);
        bmTable model;
        calc->Resids(1, 1990, A, l.param, l.bms, pred, resid, &model);
        const Matrix& g = model.GetGraphMatrix();
        ASSERT_EQ(c.rows, g.Nrows());
        EXPECT_EQ(1990.0, g(1, 1));
        EXPECT_EQ(1999.0, g(c.rows, 1));
        if (c.bendRow) {
            // x runs from 0 to 9, so four observations precede 3.5 and the bendmark takes row 5,
            // shifted by 1990 like the others. Nothing was observed there, hence -9999 in column
            // 2, while column 3 still holds the fitted 2.75.
            EXPECT_EQ(1993.5, g(5, 1));
            EXPECT_EQ(-9999.0, g(5, 2));
            EXPECT_EQ(1.0 + 0.5 * 3.5, g(5, 3));
            EXPECT_EQ(0.2, g(5, 4));
        } else {
            EXPECT_EQ(1994.0, g(5, 1));  // x(5) on the bendmark: fitted by the second segment, no extra row
            // 5 - 0.5 * 4 = 3; the first segment gives the same value because the line is
            // continuous.
            EXPECT_EQ(3.0, pred(2, 5));
        }
        for (int32_t i = 1; i <= 10; ++i) EXPECT_NEAR(0.0, resid(2, i), 1e-14);
        ASSERT_EQ(1, model.GetFittedValues().GetSize().GetDimension());
        // The extra graph row at 3.5 adds no residual: the count stays at the ten observations in
        // both cases.
        EXPECT_EQ(10, model.GetResiduals()[0].Nrows());
    }
}

TEST(Resids, StraightLineLogScaleAndWhitening)
{
    const std::vector<double> x = Range(6);
    const std::vector<double> y = {0.1, 0.3, 0.2, 0.5, 0.4, 0.6};
    // A weight of 4 has root 2, so whitened and plain residuals differ at every second point.
    const std::vector<double> w = {1.0, 4.0, 1.0, 4.0, 1.0, 4.0};
    auto calc = MakeCalculator(x, Column(y), w, [](bmSession& s) { s.SetBool(bmSession::LOG_LINEAR, true); });
    Matrix A;
    PrepareWeights(*calc, 0.0, &A);
    ColumnVector param(2), bms;
    param(1) = 0.1;
    param(2) = 0.1;
    Matrix pred(1, 6), resid(1, 6);
    bmTable model;
    calc->Resids(0, 0, A, param, bms, pred, resid, &model);
    const Matrix& g = model.GetGraphMatrix();
    ASSERT_EQ(6, g.Nrows());
    for (int32_t i = 1; i <= 6; ++i) {
        const double f = 0.1 + 0.1 * (i - 1);
        EXPECT_DOUBLE_EQ(std::exp(y[static_cast<size_t>(i - 1)]), g(i, 2));
        EXPECT_DOUBLE_EQ(std::exp(f), g(i, 3));
        // Residuals stay on the log scale and are whitened by sqrt(w).
        EXPECT_DOUBLE_EQ(y[static_cast<size_t>(i - 1)] - f, model.GetResiduals()[0](i));
        // The table keeps the plain residual and the matrix the whitened one: at i = 2, 0.3 - 0.2
        // = 0.1 in the table and 2 * 0.1 = 0.2 here.
        EXPECT_DOUBLE_EQ(std::sqrt(w[static_cast<size_t>(i - 1)]) * (y[static_cast<size_t>(i - 1)] - f), resid(1, i));
    }
}

TEST(DebugFormatters, MatrixTexts)
{
    std::vector<std::string> sent;
    auto sink = [&](const std::string& t) { sent.push_back(t); };
    Matrix m(1, 2);
    m(1, 1) = 1.0;
    m(1, 2) = 2.0;
    Debug_Matrix(false, "W", "  ", m, sink);
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("W [1, 2]", sent[0]);
    EXPECT_EQ("\n", sent[1]);
    EXPECT_EQ("  1.00000000000000000000, 2.00000000000000000000, \n", sent[2]);

    sent.clear();
    Matrix wide(1, 2001);
    Debug_Matrix(true, "", ">", wide, sink);
    ASSERT_EQ(2u, sent.size());
    // 24 characters: the prefix, 22 for the number with its 20 decimals, and the tab. The row of
    // 2001 values must arrive as a single piece.
    EXPECT_EQ(std::string(">") + "0.00000000000000000000\t", sent[1].substr(0, 24));
    EXPECT_EQ('\n', sent[1].back());

    sent.clear();
    Matrix rect(2, 3);
    rect(1, 1) = 1.0;
    rect(2, 2) = 0.1;
    Debug_Matrix_Diagonal(true, "", "", rect, sink);
    ASSERT_EQ(1u, sent.size());
    // A 2 by 3 matrix has two diagonal entries. Twenty decimals go beyond double precision, so 0.1
    // shows its binary remainder.
    EXPECT_EQ("1.00000000000000000000\t0.10000000000000000555\t\n", sent[0]);
}

TEST(DebugFormatters, VectorTexts)
{
    std::vector<std::string> sent;
    auto sink = [&](const std::string& t) { sent.push_back(t); };
    ColumnVector v61(61), v30(30), empty;
    Debug_ColumnVectorWrapped(false, "", v61, sink);
    // This reference points into sent, whose next push_back may move the strings, so it must not
    // be used after another formatter call.
    const std::string& t = sent.back();
    EXPECT_EQ(3, std::count(t.begin(), t.end(), '\n'));
    Debug_ColumnVectorWrapped(false, "", v30, sink);
    // Lines wrap after 30 values and a closing newline follows: 61 values give 2 + 1 newlines, and
    // exactly 30 end in two.
    EXPECT_EQ("\n\n", sent.back().substr(sent.back().size() - 2));
    Debug_ColumnVectorVert(false, "title", empty, sink);
    EXPECT_EQ("", sent.back());
    EXPECT_EQ("1.500000000\t2.000000000", Get_Debug_DoubleVectorString(true, {1.5, 2.0}));
    EXPECT_EQ("", Get_Debug_DoubleVectorString(true, {}));
    ColumnVector two(2);
    two(1) = 0.1;
    two(2) = 2.0;
    // This form puts a separator after the last value too; the String form below puts them only
    // between values.
    EXPECT_EQ("v [2], 0.100000000, 2.000000000, ", Get_Debug_ColumnVectorText(false, "v", two));
    EXPECT_EQ("0.100000000, 2.000000000", Get_Debug_ColumnVectorString(false, two));
    // The runs of '=' differ because the texts before them do: 23 + 59 = 82 characters here, 21 +
    // 62 = 83 for the end line.
    EXPECT_EQ("Fit - Start (09:05:03) " + std::string(59, '=') + " \n", Debug_TimingStartText("Fit", "09:05:03"));
    EXPECT_EQ("Fit - End (09:05:03) " + std::string(62, '=') + " \n", Debug_TimingEndText("Fit", "09:05:03"));
}

TEST(DebugFormatters, Files)
{
    ::testing::internal::CaptureStdout();
    OutputMatrix(Matrix(1, 1), true, "/nonexistent-folder-of-the-engine-test/m.txt");
    // A failed open is reported on stdout, without a newline, which is why the capture has to
    // start before the call.
    EXPECT_EQ("Unable to open file", ::testing::internal::GetCapturedStdout());
    const std::string path = ::testing::TempDir() + "engine_tables.txt";
    OutputTables(path, {{{0.1, 1234567.0}}, {{2.0}}});
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    // Numbers use the stream's default six significant digits, so 1234567 becomes 1.23457e+06. A
    // tab follows every value, the last in a row included.
    EXPECT_EQ("0.1\t1.23457e+06\t\n2\t\n", ss.str());
    std::remove(path.c_str());
}

// The recording of a fitted model's residuals holds the Part's records, in its order:
// the file type, the six parameters, then the five final values, each with the values
// the computation gave (a straight line through six points, worked by hand).
TEST(Resids, RecordsItsParametersAndFinalValuesWhenAsked)
{
    const std::vector<double> x = Range(6);
    const std::vector<double> y = {0.1, 0.3, 0.2, 0.5, 0.4, 0.6};
    auto calc = MakeCalculator(x, Column(y));
    Matrix A;
    PrepareWeights(*calc, 0.0, &A);
    ColumnVector param(2), bms;
    param(1) = 0.1;
    param(2) = 0.1;
    Matrix pred(1, 6), resid(1, 6);
    bmTable model;
    const std::string folder = ::testing::TempDir();
    // Recording must be switched on before Resids runs; the folder, the method's name and this
    // suffix make up the file name read below.
    calc->SetUnitTest(true, BmString(folder.c_str()), BmString("_rec"));
    calc->Resids(0, 0, A, param, bms, pred, resid, &model);
    const std::string file = folder + "UnitTest_Resids_rec";
    UnitTestLineList lines;
    ASSERT_TRUE(UnitTest_ReadResultsFile(&lines, BmString(file.c_str())));
    // Removed before the comparisons, so a mismatch leaves no file behind.
    std::remove(file.c_str());
    std::vector<std::string> names;
    for (const UnitTestLine& line : lines) {
        ASSERT_GE(line.GetNumElements(), 2u);
        names.push_back(std::string(line.GetElement(0).GetCString()) + " " + line.GetElement(1).GetCString());
    }
    const std::vector<std::string> expected = {
        "[FileType] Resids",          "[SectionType] Parameters",   "[Long Variable] gwNObs",
        "[Long Variable] wNBM",       "[Long Variable] lXRescale",  "[Column Vector] pcvParam",
        "[Column Vector] pcvBMs",     "[Matrix] pmSqrtW",           "[SectionType] Final Values",
        "[Column Vector] cvPredY",    "[Column Vector] cvResid",    "[Matrix] pmPred",
        "[Matrix] pmResid",           "[Matrix] mGraphData"};
    // Stops the test on a mismatch, since the checks below pick records by their position in this
    // list.
    ASSERT_EQ(names, expected);
    // Fitted 0.1 + 0.1 x, residuals y minus that; unit weights leave them unwhitened.
    const auto cells = [&](size_t i, uint32_t from) {
        std::vector<std::string> v;
        for (uint32_t c = from; c < lines.GetElement(static_cast<uint32_t>(i)).GetNumElements(); ++c)
            v.emplace_back(lines.GetElement(static_cast<uint32_t>(i)).GetElement(c).GetCString());
        return v;
    };
    EXPECT_EQ(cells(2, 2), std::vector<std::string>{"6"});
    // From element 2 on, past the tag and the name, a vector record gives its length and then its
    // values with nine decimals.
    EXPECT_EQ(cells(9, 2), (std::vector<std::string>{"6", "0.100000000", "0.200000000", "0.300000000", "0.400000000",
                                                     "0.500000000", "0.600000000"}));
    EXPECT_EQ(cells(10, 2), (std::vector<std::string>{"6", "0.000000000", "0.100000000", "-0.100000000",
                                                      "0.100000000", "-0.100000000", "0.000000000"}));
    // A matrix record starts with two sizes, rows and columns, so 2 + 24 = 26 elements.
    EXPECT_EQ(cells(13, 2).size(), 2u + 6u * 4u);   // six observation rows of four columns, no bendmark row
}
