// GridPoints: building the candidate bendmark grid from the X values and the spacing settings.
#include "models/GridPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/BmLogFile.h"
#include "foundation/BmCallpath.h"


namespace {

// Far beyond any real series; keeps the grid size and its next-allowed
// numbers (held as doubles) exact 32-bit integers.
constexpr int64_t kMaxGridPoints = 10000000;

}  // namespace

GridPoints::GridPoints()
{
    _initToDefault();
}

GridPoints::GridPoints(const GridPoints& other)
{
    *this = other;
}

GridPoints::~GridPoints()
{
    _release_AllocatedStorage();
}

void GridPoints::_delete_Pointer()
try {
    for (int32_t i = 0; i < capcvX.GetSize(); ++i) capcvX[i].ReSize(0);
    capcvX._release_AllocatedStorage();
    cBendMkActionOptions._delete_Pointer();
    cvGrid.ReSize(0);
    cvGridIndex.ReSize(0);
    cvDistinctX.ReSize(0);
} catch (...) {
    BmRethrowWithCallpath("_delete_Pointer()", "GridPoints", BmStdConversion::Announce);
}

void GridPoints::_release_AllocatedStorage()
{
    _delete_Pointer();
}

GridPoints& GridPoints::operator=(const GridPoints& other)
try {
    if (this == &other) return *this;
    capcvX = other.capcvX;
    cBendMkActionOptions = other.cBendMkActionOptions;
    cvGrid = other.cvGrid;
    cvGridIndex = other.cvGridIndex;
    cvDistinctX = other.cvDistinctX;
    return *this;
} catch (...) {
    BmRethrowWithCallpath("operator=()", "GridPoints", BmStdConversion::Announce);
}

// The argument is ignored: any int, not just 0, clears the record.
GridPoints& GridPoints::operator=(int)
{
    _release_AllocatedStorage();
    cBendMkActionOptions = 0;
    _initToDefault();
    return *this;
}

// The old grid goes first, so a refused setting leaves cvGrid and cvGridIndex empty instead of
// stale. cvDistinctX is already filled when the settings are checked.
void GridPoints::buildGrid()
try {
    cvGrid.ReSize(0);
    cvGridIndex.ReSize(0);
    cvDistinctX.ReSize(0);

    std::vector<double> all;
    for (int32_t g = 0; g < capcvX.GetSize(); ++g) {
        const ColumnVector& x = capcvX[g];
        for (int32_t i = 1; i <= x.Nrows(); ++i) {
            // A NaN has no place in an ordering, and std::sort below needs a consistent one.
            if (!std::isfinite(x(i)))
                BmGenerateExceptionf("X value %d of group %d is not a finite number.", "GridPoints", i, g + 1);
            all.push_back(x(i));
        }
    }
    if (all.empty()) BmGenerateException("No X values to build the bendmark grid from.", "GridPoints");

    // Only the values are kept after sorting, so the order among equal values
    // (which an index-carrying sort would decide) cannot matter.
    std::sort(all.begin(), all.end());
    std::vector<double> distinct;
    distinct.push_back(all.front());
    // Equal means exactly equal: {3, 1, 3, 2} gives 1, 2, 3 and D = 3, while values that differ in
    // the last digit stay apart. The spacing below counts these distinct values, not observations.
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i] != distinct.back()) distinct.push_back(all[i]);
    const int32_t D = static_cast<int32_t>(distinct.size());
    cvDistinctX.ReSize(D);
    for (int32_t i = 1; i <= D; ++i) cvDistinctX(i) = distinct[static_cast<size_t>(i - 1)];

    const BendMkActionOptions& opt = cBendMkActionOptions;
    // Given locations are used in the order they come, and the spacing settings play no part. Each
    // next-allowed number is just the following grid number; the last, G + 1, means none fits.
    if (opt.bUseTauPredefined) {
        const int32_t G = opt.cvTauPredefined.Nrows();
        cvGrid = opt.cvTauPredefined;
        cvGridIndex.ReSize(G);
        for (int32_t g = 1; g <= G; ++g) cvGridIndex(g) = g + 1;
        return;
    }

    const int32_t b = opt.lNEnd;
    const int32_t a = opt.lNBetwn;
    const int32_t m = opt.lNMidpt;
    // Besides keeping the ends free, b >= 1 holds the last j at D - 1 or lower, so cvDistinctX(j +
    // 1) exists in the loop below.
    if (b < 1)
        BmGenerateExceptionf("The minimum number of observations from the ends (lNEnd, value=%d) must be at least 1.",
                             "GridPoints", b);
    if (m < 0)
        BmGenerateExceptionf("The number of grid points between observations (lNMidpt, value=%d) must not be negative.",
                             "GridPoints", m);
    if (a < 0)
        BmGenerateExceptionf(
            "The minimum number of observations between bendmarks (lNBetwn, value=%d) must not be negative.",
            "GridPoints", a);
    const int64_t s = static_cast<int64_t>(m) + 1;
    // Counts what the loop below writes. With D = 10, b = 2 and m = 1: 6 * 2 + 1 = 13, one point
    // after value 2 and two for each of values 3 to 8. Too few values for both ends give a
    // negative count, taken as an empty grid. The products are 64-bit because 32 bits could
    // overflow.
    const int64_t size = std::max<int64_t>(0, (static_cast<int64_t>(D) - 2 * static_cast<int64_t>(b)) * s + m);
    if (size > kMaxGridPoints)
        BmGenerateExceptionf("The bendmark grid would hold %lld points; at most %lld are allowed.", "GridPoints",
                             static_cast<long long>(size), static_cast<long long>(kMaxGridPoints));
    // The left side is an upper bound on the largest next-allowed number, which has to fit 32 bits
    // even though it is stored as a double.
    if (s * (static_cast<int64_t>(a) + D) + 1 > INT32_MAX)
        BmGenerateExceptionf(
            "The minimum number of observations between bendmarks (lNBetwn, value=%d) is out of range, [0, %d].",
            "GridPoints", a, static_cast<int>(INT32_MAX / s - D - 1));
    const int32_t G = static_cast<int32_t>(size);
    cvGrid.ReSize(G);
    cvGridIndex.ReSize(G);

    int32_t g = 0;
    int64_t next = 0;
    for (int32_t j = b; j <= D - b; ++j) {
        const double xj = cvDistinctX(j);
        const double d = (cvDistinctX(j + 1) - xj) / static_cast<double>(s);
        // At least a distinct values must lie between a candidate and the next bendmark. With m =
        // 1 and a = 1 the first number is 2 * 1 + 1 = 3, then 5, 7 and so on; the candidates of
        // one j share it. It is set at j = b even when m = 0 writes nothing there, because the
        // next j builds on it.
        next = (j == b) ? s * a + 1 : next + s;
        // Value b itself is no candidate, just the points after it. That leaves b values below the
        // first candidate and, with the last one short of value D - b + 1, b values above it.
        for (int32_t i = (j == b ? 1 : 0); i <= m; ++i) {
            ++g;
            cvGrid(g) = xj + i * d;
            cvGridIndex(g) = static_cast<double>(next);
        }
    }
} catch (...) {
    BmRethrowWithCallpath("buildGrid()", "GridPoints", BmStdConversion::Announce);
}

BmString GridPoints::GetGridLogText() const
try {
    const BendMkActionOptions& opt = cBendMkActionOptions;
    BmString text("\n");
    text << "Some basic info ----- " << "\n";
    text << "Number of Grid Points     : --- " << cvGrid.Nrows() << "\n";
    text << "lNEnd                     : --- " << opt.lNEnd << "\n";
    text << "lNBetwn                   : --- " << opt.lNBetwn << "\n";
    text << "lNMidpt                   : --- " << opt.lNMidpt << "\n";
    text << "\n";
    text << "Grid Points ----- " << "\n";
    for (int32_t g = 1; g <= cvGrid.Nrows(); ++g) text << cvGrid(g) << ",";
    text << "\n\n";
    text << "Next Index of Grid Points ----- " << "\n";
    // Counted by cvGrid's length: buildGrid gives both vectors the same size.
    for (int32_t g = 1; g <= cvGrid.Nrows(); ++g) text << cvGridIndex(g) << ",";
    text << "\n";
    return text;
} catch (...) {
    BmRethrowWithCallpath("GetGridLogText()", "GridPoints", BmStdConversion::Announce);
}

void GridPoints::WriteGridToLog() const
try {
    BmLogFile::WriteLine(cBendMkActionOptions.strLogFile, GetGridLogText());
} catch (...) {
    BmRethrowWithCallpath("WriteGridToLog()", "GridPoints", BmStdConversion::Announce);
}
