// ComparisonAAPC: the AAPC difference of two fitted models with its delta-method limits and z test.
#include "models/ComparisonAAPC.h"

#include <cmath>
#include <exception>
#include <limits>

#include "foundation/BmCallpath.h"
#include "stats/CommonMath.h"


namespace {

// Subtracts the AAPC of one fitted model from that of another and judges the gap against a normal
// distribution. Callers fill the public level and range vector, and compareAAPC checks both before
// it asks either model for a summary. The outcome stays in mResults, where IsAAPCSignificant reads
// it, so that query depends on an earlier comparison.
const char* const kClass = "ComparisonAAPC";

}  // namespace

ComparisonAAPC::ComparisonAAPC()
{
    _initToDefault();
}

ComparisonAAPC::ComparisonAAPC(const ComparisonAAPC& other)
{
    _initToDefault();
    *this = other;
}

ComparisonAAPC::~ComparisonAAPC()
{
    _release_AllocatedStorage();
}

void ComparisonAAPC::_initToDefault()
{
    // Zero lies outside the interval compareAAPC accepts, so a level must be set before the first
    // comparison.
    dAlpha = 0.0;
    cvRanges.CleanUp();
    mResults.CleanUp();
}

void ComparisonAAPC::_delete_Pointer()
{
    cvRanges.CleanUp();
    mResults.CleanUp();
}

ComparisonAAPC& ComparisonAAPC::operator=(const ComparisonAAPC& other)
try {
    if (this == &other) return *this;
    dAlpha = other.dAlpha;
    cvRanges = other.cvRanges;
    mResults = other.mResults;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", kClass, BmStdConversion::Announce);
}

void ComparisonAAPC::compareAAPC(const BasicBendMkResults& model1, const BasicBendMkResults& model2)
try {
    if (cvRanges.Nrows() != 4)
        BmException::Generatef("The AAPC ranges hold %d values; 4 are needed (start and end for each model).", kClass,
                               static_cast<int>(cvRanges.Nrows()));
    // The negated form also refuses a NaN level, which fails both comparisons.
    if (!(dAlpha > 0.0 && dAlpha < 1.0))
        BmException::Generatef("Significance level (value=%g) is out of range, (0, 1).", kClass, dAlpha);
    ColumnVector range1(2);
    ColumnVector range2(2);
    range1(1) = cvRanges(1);
    range1(2) = cvRanges(2);
    range2(1) = cvRanges(3);
    range2(2) = cvRanges(4);
    ColumnVector s1;
    ColumnVector s2;
    model1.calcAAPC(range1, s1);
    model2.calcAAPC(range2, s2);

    mResults.ReSize(4, 9);
    for (int32_t c = 1; c <= 4; ++c) mResults(1, c) = cvRanges(c);
    for (int32_t c = 1; c <= 9; ++c) {
        mResults(2, c) = s1(c);
        mResults(3, c) = s2(c);
    }
    const double d = s1(4) - s2(4);
    const double dS = s1(1) - s2(1);
    // Half the level goes to each tail: dAlpha = 0.05 asks for the 0.975 quantile, about 1.96.
    const double z = CommonMath::normalQuantile(1.0 - dAlpha / 2.0, 0.0, 1.0);
    // The AAPC is 100 (exp(S) - 1), with derivative 100 exp(S), so each SE of S is scaled by that
    // factor before the squares add. With both S at 0 and both SEs at 0.01 the result is 100
    // sqrt(0.0002), about 1.41.
    const double se = 100.0 * std::sqrt(std::exp(2.0 * s1(1)) * s1(2) * s1(2) + std::exp(2.0 * s2(1)) * s2(2) * s2(2));
    const double lower = d - z * se;
    const double upper = d + z * se;
    const double flag = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
    // A zero or NaN SE skips the division; the statistic is then 0 and p becomes 1.
    const double stat = se > 0.0 ? d / se : 0.0;
    const double p = 2.0 * (1.0 - CommonMath::normalCDF(std::fabs(stat), 0.0, 1.0));
    mResults(4, 1) = d;
    mResults(4, 2) = dS;
    mResults(4, 3) = se;
    mResults(4, 4) = std::numeric_limits<double>::infinity();
    mResults(4, 5) = lower;
    mResults(4, 6) = upper;
    mResults(4, 7) = flag;
    mResults(4, 8) = stat;
    mResults(4, 9) = p;
} catch (...) {
    BmRethrowWithCallpath("compareAAPC()", kClass, BmStdConversion::Announce);
}

bool ComparisonAAPC::IsAAPCSignificant() const
try {
    const double lower = mResults(4, 5);
    const double upper = mResults(4, 6);
    return (lower < 0.0 && upper < 0.0) || (lower > 0.0 && upper > 0.0);
} catch (BmException& e) {
    e.AddCallpath("IsAAPCSignificant()", kClass);
    throw;
}
