// ClusterAgeSeries: merged cluster series by direct age standardisation.
#include "compare/ClusterAgeSeries.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/BmCallpath.h"
#include "engine/bmCalculator.h"
#include "foundation/BmException.h"
#include "session/bmSession.h"

namespace {

// Turns age-group records into one age-standardised series per cluster. The calculator's overload
// takes the formats and the rate multiplier from the calculator and its session, then hands over
// to the general overload, which resolves each cluster to its age groups, derives weights from the
// first time point and writes one matrix row per time point. Bad input raises a BmException, and
// the handlers add the method's name to its call path on the way out.
const char* const kClass = "ClusterAgeSeries";

// Checks the age group and the row length, but not t or pos: callers must keep t within the
// records and pos within 0 to 3. Four values are required because positions up to 3 are read.
double valueAt(const bmRateTableList& records, int32_t t, int a, int pos)
{
    const bmRateTable& year = records[static_cast<size_t>(t)];
    if (a < 0 || static_cast<size_t>(a) >= year.size())
        BmException::Generatef("Age group index (value=%d) at time point %d is out of range, [0, %d]", kClass, a,
                               static_cast<int>(t), static_cast<int>(year.size()) - 1);
    const std::vector<double>& row = year[static_cast<size_t>(a)];
    if (row.size() < 4)
        BmException::Generatef("Age-group record (age group %d, time point %d) holds %d values; at least 4 are "
                               "needed.",
                               kClass, a, static_cast<int>(t), static_cast<int>(row.size()));
    return row[static_cast<size_t>(pos)];
}

}  // namespace

std::vector<int> ClusterAgeSeries::memberAgeGroups(const std::vector<bmAdjustVarFormat>& formats,
                                                   const OneDimensionArray<int32_t>& groups)
try {
    std::vector<int> ages;
    for (int32_t i = 0; i < groups.GetSize(); ++i) {
        const int32_t g = groups[i];
        if (g < 1 || g > static_cast<int32_t>(formats.size()))
            BmException::Generatef("Group number (value=%d) is out of range, [1, %d]", kClass, static_cast<int>(g),
                                   static_cast<int>(formats.size()));
        // Group numbers count from 1 and formats from 0, so group 3 is formats[2].
        const bmAdjustVarFormat& f = formats[static_cast<size_t>(g - 1)];
        if (f.vGroupIndices.GetNumElements() == 0)
            BmException::Generatef("Group %d has no member age groups.", kClass, static_cast<int>(g));
        for (int a : f.vGroupIndices) ages.push_back(a);
    }
    // Sorting comes first because std::unique removes only neighbouring repeats. An age group left
    // in twice would be counted twice in the weights and sums: 4, 2, 4 becomes 2, 4.
    std::sort(ages.begin(), ages.end());
    ages.erase(std::unique(ages.begin(), ages.end()), ages.end());
    return ages;
} catch (BmException& e) {
    e.AddCallpath("memberAgeGroups()", kClass);
    throw;
}

void ClusterAgeSeries::MergeClusterAgeGroups(const std::vector<bmAdjustVarFormat>& formats, double N, int32_t n,
                                             const Partition& partition, Matrix& D, const bmRateTableList& records,
                                             std::vector<BmString>& rowIds)
try {
    const int32_t K = partition.GetSize();
    if (n < 0 || static_cast<int64_t>(records.size()) < n)
        BmException::Generatef("The age-group records hold %d time points; the series need %d.", kClass,
                               static_cast<int>(records.size()), static_cast<int>(n));
    if (D.Nrows() < n * K || D.Ncols() < 6)
        BmException::Generatef("Merged cluster matrix is %d x %d; %d x 6 are needed.", kClass,
                               static_cast<int>(D.Nrows()), static_cast<int>(D.Ncols()), static_cast<int>(n * K));

    int32_t r = 0;
    for (int32_t c = 0; c < K; ++c) {
        const std::vector<int> ages = memberAgeGroups(formats, partition[c]);
        double S = 0.0;
        if (n > 0)
            for (int a : ages) S += valueAt(records, 0, a, 3);
        // Written as a negated comparison so that a NaN sum is refused too, before S is used as a
        // divisor.
        if (n > 0 && !(S > 0.0))
            BmException::Generatef("Standard populations of cluster %d sum to %g at the first time point; the sum "
                                   "must be positive.",
                                   kClass, static_cast<int>(c + 1), S);
        std::vector<double> w;
        // The weights sum to 1 and stay the same for all time points, so changes in the rate do
        // not come from a shifting standard. Standard populations of 100 and 300 give 0.25 and
        // 0.75.
        for (int a : ages) w.push_back(valueAt(records, 0, a, 3) / S);

        for (int32_t t = 0; t < n; ++t) {
            double rate = 0.0, var = 0.0, sc = 0.0, sp = 0.0, ss = 0.0;
            for (size_t i = 0; i < ages.size(); ++i) {
                const double count = valueAt(records, t, ages[i], 1);
                const double pop = valueAt(records, t, ages[i], 2);
                const double std = valueAt(records, t, ages[i], 3);
                // An age group with no population adds nothing to the rate, yet its weight is not
                // shared out among the others. The test also prevents a division by zero.
                if (pop != 0.0) rate += w[i] * (count / pop * N);
                // The count serves as its own variance, so a group's rate has variance count /
                // pop^2, scaled by the squared weight. With w = 0.5, count = 16 and pop = 1000 the
                // term is 0.000004; alone it gives a standard error of 0.002 * N.
                if (pop > 0.0) var += w[i] * w[i] * count / (pop * pop);
                sc += count;
                sp += pop;
                ss += std;
            }
            // r runs on across clusters and is not reset: time point t of cluster c lands in row c
            // * n + t + 1. With n = 10, c = 2 and t = 3 that is row 24.
            ++r;
            D(r, 1) = t;
            D(r, 2) = rate;
            D(r, 3) = std::sqrt(var) * N;
            D(r, 4) = sc;
            D(r, 5) = sp;
            D(r, 6) = ss;
        }
    }
    // Replaced after the series are complete, so a cluster refused above leaves the old
    // identifiers in place, although D may already hold rows of earlier clusters. Identifiers
    // count from 0, whereas the error message about standard populations counts clusters from 1.
    rowIds.clear();
    for (int32_t c = 0; c < K; ++c) {
        BmString id;
        id = static_cast<int>(c);
        for (int32_t t = 0; t < n; ++t) rowIds.push_back(id);
    }
} catch (...) {
    BmRethrowWithCallpath("MergeClusterAgeGroups()", kClass, BmStdConversion::Announce);
}

void ClusterAgeSeries::MergeClusterAgeGroups(bmCalculator& calc, int32_t n, const Partition& partition, Matrix& D,
                                             const bmRateTableList& records)
try {
    const bmSession* pSession = calc.GetSession();
    if (pSession == nullptr) BmException::Generate("The calculator has no session.", kClass);
    const double N = static_cast<double>(pSession->GetInt(bmSession::RATES_PER_N));
    if (!(N > 0.0))
        BmException::Generatef("Rates per N (value=%g) must be above 0 to standardise the clusters' rates.", kClass, N);
    // The calculator's own gvClusterList is passed as rowIds, so this call overwrites it to match
    // the rows of D.
    MergeClusterAgeGroups(calc.gvClusterFormats, N, n, partition, D, records, calc.gvClusterList);
} catch (BmException& e) {
    e.AddCallpath("MergeClusterAgeGroups()", kClass);
    throw;
}
