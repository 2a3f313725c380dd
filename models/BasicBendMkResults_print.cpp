// BasicBendMkResults evaluation routines: the text of one fitted model and the mean segment difference of two.
#include <cmath>
#include <exception>
#include <string>

#include "models/BasicBendMkResults.h"
#include "foundation/BmCallpath.h"


namespace {

// Renders one fitted model as plain text and compares two models by the values of their segments.
// The text is appended section by section to a caller's string: scalar settings, parameter and
// bendmark lists, jump tables, predictions and errors, then the APC, AAPC and special AAPC tables.
// Small helpers turn numbers into fixed-width cells, so the columns line up without format strings
// in the main routine. The special table is read as equal blocks of P rows, one per method, and
// the difference sections subtract one block from another. The comparison looks up a segment value
// at each X but the last and averages the absolute differences.
const char* const kClass = "BasicBendMkResults";

// Text of v, padded with blanks and cut to width characters.
std::string cell(const std::string& v, size_t padding, size_t width)
{
    // The padding goes on before the cut, so the result has exactly width characters whenever
    // padding is at least width; a longer text loses its end. For example "1.5" with padding 21
    // and width 14 gives "1.5" and 11 blanks.
    std::string s = v + std::string(padding, ' ');
    return s.substr(0, width);
}

std::string number(double value)
{
    // Going through BmString gives table numbers the same formatting as the values streamed
    // directly into the text.
    BmString s;
    s << value;
    return s.GetCString();
}

void valueLine(BmString& text, const char* label, const BmString& value)
{
    // Labels are brought to 55 characters, which puts the colons of all scalar lines in one
    // column; a longer label would be cut.
    text << "\n" << cell(label, 55, 55).c_str() << "   :   " << value;
}

template <class T>
BmString asText(T value)
{
    BmString s;
    s << value;
    return s;
}

// With exponential set, values kept as logarithms are shown on the original scale; the vector
// itself is not changed. An empty vector adds nothing.
void listVector(BmString& text, const ColumnVector& v, bool exponential)
{
    for (int32_t i = 1; i <= v.Nrows(); ++i) {
        if (i > 1) text << ", ";
        text << (exponential ? std::exp(v(i)) : v(i));
    }
}

void listArray(BmString& text, const OneDimensionArray<ColumnVector>& vectors, bool exponential)
{
    // The flag spans all groups, so the list runs on across group borders and an empty group
    // leaves no stray comma. Testing i > 1 instead would lose the comma between two groups.
    bool first = true;
    for (int32_t g = 0; g < vectors.GetSize().GetDimension(); ++g) {
        const ColumnVector& v = vectors[g];
        for (int32_t i = 1; i <= v.Nrows(); ++i) {
            if (!first) text << ", ";
            first = false;
            text << (exponential ? std::exp(v(i)) : v(i));
        }
    }
}

void tenColumnTable(BmString& text, const Matrix& table)
{
    for (int32_t r = 1; r <= table.Nrows(); ++r) {
        text << "\n   -------- : ";
        for (int32_t c = 1; c <= table.Ncols(); ++c) {
            if (c > 1) text << ",";
            // The comma is written before the cell, outside its 14 characters, so a long number
            // that gets cut still keeps its separator.
            text << cell(number(table(r, c)), 21, 14).c_str();
        }
        text << "\n";
    }
}

std::string specialHeader()
{
    const char* const names[] = {"TBeg,",       "TEnd,",      "Trend,",     "dSETrend,",    "dDF,",   "AAPCValue,",
                                 "AAPCLower,",  "AAPCUpper,", "AAPCNotZero,", "statistic,", "p-value"};
    std::string h;
    // Each name carries its own comma and fills 20 characters, the same width as the cells of the
    // special table below it.
    for (const char* n : names) h += cell(n, 20, 20);
    return h + "\n";
}

// One block of differences between method a and method b (P rows each).
void differenceBlock(BmString& text, const Matrix& S, int32_t P, int32_t a, int32_t b, const std::string& header)
{
    // The heading and column names are written even when P is 0; the loop then adds no rows.
    text << "\n   ----- Special AAPCs:  --- Difference between Method " << a << " and Method " << b << "\n"
         << header.c_str();
    for (int32_t r = 1; r <= P; ++r) {
        for (int32_t c = 1; c <= S.Ncols(); ++c) {
            // Method numbers start at 1, so method a owns rows (a - 1) * P + 1 to a * P. With P =
            // 3, method 2 has rows 4 to 6 and method 9 rows 25 to 27. Every column is subtracted,
            // the interval bounds and the p-value included.
            const double d = S((a - 1) * P + r, c) - S((b - 1) * P + r, c);
            const std::string v = BmFormatText("%e", d) + (c < S.Ncols() ? "," : "");
            text << cell(v, 42, 20).c_str();
        }
        text << "\n";
    }
}

// The difference block of method a against method 10, the comparison method
// of the last two blocks; P follows from the table and the number of methods.
void printSpecialAAPCDifference(BmString& text, int32_t M, const Matrix& S, const std::string& header, int32_t a)
{
    // The guard avoids a division by zero when no methods are recorded; P is then 0 and only the
    // headings appear.
    const int32_t P = M > 0 ? S.Nrows() / M : 0;
    differenceBlock(text, S, P, a, 10, header);
}

// Column 5 of the last row whose [column 1, column 2) holds x; 0 when none does.
double segmentValueAt(const Matrix& table, double x)
{
    // The upper bound is excluded, so an x on a border belongs to the segment that starts there.
    // With rows [1, 5) and [5, 9), x = 5 takes the second row and x = 9 gives 0.
    double value = 0.0;
    for (int32_t r = 1; r <= table.Nrows(); ++r)
        if (table(r, 1) <= x && x < table(r, 2)) value = table(r, 5);
    return value;
}

}  // namespace

void BasicBendMkResults::PrintResults(BmString& strText, int32_t lFlag) const
try {
    BmString& text = strText;
    // This assignment discards what the caller's string held; everything after it appends. As text
    // refers to that string, an exception midway leaves it partly filled.
    text = "\n--- Results of Basic BendMark Model ---";
    valueLine(text, "   -----The number of BendMarks", asText(static_cast<long>(lBMNum)));
    valueLine(text, "   -----The number of fixed columns of X (lMBETA)", asText(static_cast<long>(lMBETA)));
    valueLine(text, "   -----The least square error", asText(dSSE));
    valueLine(text, "   -----Exact fit or not?", asText(bPerfectFit));
    valueLine(text, "   -----BIC value if applicable", asText(dBIC));
    valueLine(text, "   -----Degree of Freedom", asText(dDegreeFreedom));
    valueLine(text, "   -----Number of parameters", asText(static_cast<long>(lNumParams)));
    valueLine(text, "   -----Mean square error", asText(dMSE));
    valueLine(text, "   -----dPhi", asText(dPhi));

    text << "\n   -----Parameters of the Model --- \n   -------- : ";
    listVector(text, cvBetaDelta, false);
    text << "\n   -----BendMarks of the Model --- \n   -------- : ";
    listVector(text, cvTau, false);
    text << "\n   -----CI of bendmarks        --- \n   -------- : ";
    for (int32_t i = 1; i <= mLimitsCI.Ncols(); ++i) {
        if (i > 1) text << ", ";
        // Row 2 of mLimitsCI is printed as the lower limit and row 1 as the upper one; there is
        // one column per bendmark.
        text << "(BM Index: " << static_cast<long>(i) << ", LCI: " << mLimitsCI(2, i) << ", UCI: " << mLimitsCI(1, i)
             << ")";
    }

    text << "\n   -----Jump point of bendmarks        --- \n   -------- : ";
    text << "Is it jump model?: " << (actionOptions.lJumpModel != 0 ? "Yes" : "No") << "        --- \n   -------- : ";
    text << "The jump Point: " << actionOptions.dJumpPoint << "        --- \n   -------- : ";
    const struct {
        const ColumnVector* values;
        const char* label;
    } jumps[] = {
        {&cvJumpGammaInfo, "Gamma and SE, (t, pvalue), (LowerCI(Z), UpperCI(Z)), IndicatorOfNotZero (1:NotZero, "
                           "0:Zero),dDF, dAlpha: ("},
        {&cvJumpInterceptInfo, "cvJumpInterceptInfo and SE, (t, pvalue), (LowerCI(Z), UpperCI(Z)), "
                               "IndicatorOfNotZero (1:NotZero, 0:Zero),dDF, dAlpha: ("},
        {&cvJumpCompRatio, "cvJumpCompRatio and SE, (t, pvalue), (LowerCI(Z), UpperCI(Z)), IndicatorOfNotOne "
                           "(1:NotOne, 0:One),dDF, dAlpha: ("},
    };
    for (const auto& jump : jumps) {
        // The label describes nine values, so a vector of any other length, such as an empty one,
        // is skipped together with its label.
        if (jump.values->Nrows() != 9) continue;
        text << jump.label;
        for (int32_t i = 1; i <= 9; ++i) {
            if (i > 1) text << ",";
            text << (*jump.values)(i);
        }
        text << ")" << "        --- \n   -------- : ";
    }

    text << "\n   -----Predicted Y of the Model --- \n   -------- : ";
    // Only the predictions follow lFlag; the errors below are always printed as stored, without
    // exp.
    listArray(text, capcvPredY, lFlag == 1);
    text << "\n   -----Errors of the Model --- \n   -------- : ";
    listArray(text, capcvErrors, false);

    valueLine(text, "   -----dAlpha", asText(dAlpha));
    valueLine(text, "   -----dBMSigLevel", asText(dBMSigLevel));
    valueLine(text, "   -----dAPCSigLevel", asText(dAPCSigLevel));
    valueLine(text, "   -----dAAPCSigLevel", asText(dAAPCSigLevel));

    text << "\n   ----- X values in the observation:  --- lNumObs=" << static_cast<long>(cvObsX.Nrows())
         << "\n   -------- : ";
    listVector(text, cvObsX, false);
    text << "\n   ----- Grid values in the observation:  --- lNumGrids=" << static_cast<long>(cvGrid.Nrows())
         << "\n   -------- : ";
    listVector(text, cvGrid, false);
    text << "\n   ----- Degree of freedon used in APC and parameter calculations:  ---dDF=" << paramResults.dDF;

    text << "\n   ----- APC:  --- lNumAPCs=" << static_cast<long>(mAPCTable.Nrows())
         << "\n   -------- : TBeg,         TEnd,          Slope,         dSE,           APCValue,      APCLower,      "
            "APCUpper,      APCNotZero";
    tenColumnTable(text, mAPCTable);
    text << "\n   ----- AAPC:  --- lNumAAPCs=" << static_cast<long>(mAAPCTable.Nrows())
         << "\n   -------- : TBeg,         TEnd,          Slope,         dSE,           AAPCValue,      AAPCLower,      "
            "AAPCUpper,      AAPCNotZero";
    tenColumnTable(text, mAAPCTable);

    const Matrix& S = mSpecialAAPCs;
    const int32_t R = S.Nrows();
    const int32_t M = lNumAAPCMethods;
    // Integer division gives the rows per method: 30 rows and 10 methods make P = 3, so method
    // marks stand before rows 1, 4, 7 and so on.
    const int32_t P = M > 0 ? R / M : 0;
    const std::string header = specialHeader();
    text << "\n   ----- Special AAPCs:  --- lNumSpecialAAPCs=" << static_cast<long>(R) << "\n" << header.c_str();
    int32_t method = 0;
    for (int32_t r = 1; r <= R; ++r) {
        // With fewer rows than methods there is no block per method to mark.
        if (P > 0 && (r - 1) % P == 0) text << " --- AAPC Method=" << static_cast<long>(++method) << " --- \n";
        for (int32_t c = 1; c <= S.Ncols(); ++c) {
            // The comma joins the number before padding, so it sits right after the digits; the
            // last column gets none.
            const std::string v = number(S(r, c)) + (c < S.Ncols() ? "," : "");
            text << cell(v, 21, 20).c_str();
        }
        text << "\n";
    }
    // Pairs are method numbers, not offsets. Together with the two calls after the loop, which
    // compare methods 5 and 6 with method 10, the reads reach row 10 * P.
    const int32_t pairs[4][2] = {{2, 9}, {9, 7}, {2, 7}, {4, 7}};
    for (const auto& pair : pairs) differenceBlock(text, S, P, pair[0], pair[1], header);
    printSpecialAAPCDifference(text, M, S, header, 5);
    printSpecialAAPCDifference(text, M, S, header, 6);

    text << "Interval information: --- \n";
    for (int32_t i = 0; i < capstrIntervalInfo.GetSize().GetDimension(); ++i)
        text << " ---- Interval Index:" << static_cast<long>(i + 1) << capstrIntervalInfo[i] << " --- \n";
    text << "\n";
} catch (...) {
    BmRethrowWithCallpath("PrintResults()", kClass, BmStdConversion::Announce);
}

double BasicBendMkResults::MeanAbsSegmentDifference(const BasicBendMkResults& other) const
try {
    const int32_t n = cvObsX.Nrows();
    // Fewer than two observations leave no X to average over, and n = 1 would divide by zero
    // below.
    if (n < 2) return 0.0;
    double sum = 0.0;
    // The last X is left out: when X ascends to the end of the last segment, the excluded upper
    // bound would give it no row. Both tables are looked up at this object's X. With n = 3 and
    // differences 2 and -1 the result is (2 + 1) / 2 = 1.5.
    for (int32_t i = 1; i <= n - 1; ++i)
        sum += std::fabs(segmentValueAt(mAPCTable, cvObsX(i)) - segmentValueAt(other.mAPCTable, cvObsX(i)));
    return sum / (n - 1);
} catch (...) {
    BmRethrowWithCallpath("MeanAbsSegmentDifference()", kClass, BmStdConversion::Announce);
}
