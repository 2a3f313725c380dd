// ClusterMerge: per-cluster age-adjusted series of the clustering test path.
#include "compare/ClusterMerge.h"

#include <exception>

#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "session/bmSession.h"

namespace {

// Turns the group records of each cluster into one age-adjusted series. MergeClusteredData sizes
// the merged containers, then for each cluster picks the member rows with subsetGroups, has the
// rate calculator adjust them, and lets updateBendMkActionData copy the rates into the cluster's
// place. All clusters share one calculator, so its results must be copied out before the next
// cluster is computed. Group numbers are 1-based in partitions and 0-based in the records.
const char* const kClass = "ClusterMerge";

}  // namespace

void ClusterMerge::getMinMaxGrpIds(const GroupList& groups, int32_t& lo, int32_t& hi)
try {
    // The start values lie beyond the expected indices on either side, so the first group replaces
    // both. The list 3, 1, 5 ends with lo = 0 and hi = 4.
    lo = 999999999;
    hi = -1;
    if (groups.GetSize() < 1) BmException::Generate("INTERNAL CODING ERROR1: Incorrect dimension in getMinMaxGrpIds", kClass);
    for (int32_t k = 0; k < groups.GetSize(); ++k) {
        if (groups[k] < 1) BmException::Generate("INTERNAL CODING ERROR2: Incorrect group number in getMinMaxGrpIds", kClass);
        const int32_t i = groups[k] - 1;
        if (i > hi) hi = i;
        if (i < lo) lo = i;
    }
} catch (BmException& e) {
    e.AddCallpath("getMinMaxGrpIds()", kClass);
    throw;
}

void ClusterMerge::subsetData(const bmRateTableList& records, int32_t lo, int32_t hi, bmRateTableList& subset)
try {
    subset.clear();
    if (hi - lo + 1 < 1) BmException::Generate("INTERNAL CODING ERROR: ngrps < 1", kClass);
    for (size_t t = 0; t < records.size(); ++t) {
        const bmRateTable& year = records[t];
        // With hi >= lo already ensured and lo < 0 tested first, hi cannot be negative when it is
        // cast to an unsigned type.
        if (lo < 0 || static_cast<size_t>(hi) >= year.size())
            BmException::Generatef("Group index (value=%d) at time point %d is out of range, [0, %d]", kClass,
                                   static_cast<int>(lo < 0 ? lo : hi), static_cast<int>(t + 1),
                                   static_cast<int>(year.size()) - 1);
        // The end iterator is exclusive, hence hi + 1 to keep row hi itself.
        subset.emplace_back(year.begin() + lo, year.begin() + hi + 1);
    }
} catch (BmException& e) {
    e.AddCallpath("subsetData()", kClass);
    throw;
}

void ClusterMerge::subsetGroups(const bmRateTableList& records, const GroupList& groups, bmRateTableList& subset)
try {
    subset.clear();
    if (groups.GetSize() < 1) BmException::Generate("INTERNAL CODING ERROR: ngrps < 1", kClass);
    for (size_t t = 0; t < records.size(); ++t) {
        const bmRateTable& year = records[t];
        bmRateTable rows;
        for (int32_t k = 0; k < groups.GetSize(); ++k) {
            const int32_t i = groups[k] - 1;
            // The sign is tested before the cast; a group number of 0 would otherwise turn into a
            // huge unsigned index.
            if (i < 0 || static_cast<size_t>(i) >= year.size())
                BmException::Generatef("Group number (value=%d) at time point %d is out of range, [1, %d]", kClass,
                                       static_cast<int>(groups[k]), static_cast<int>(t + 1),
                                       static_cast<int>(year.size()));
            rows.push_back(year[static_cast<size_t>(i)]);
        }
        subset.push_back(rows);
    }
} catch (BmException& e) {
    e.AddCallpath("subsetGroups()", kClass);
    throw;
}

void ClusterMerge::updateBendMkActionData(int32_t c, const bmCalculateRates& rates, BendMkActionData& merged)
try {
    const bmRateTableList& rows = rates.GetPerYearResults();
    const int32_t n = static_cast<int32_t>(rows.size());
    ColumnVector X(n), Y(n);
    for (int32_t t = 0; t < n; ++t) {
        const bmRateTable& r = rows[static_cast<size_t>(t)];
        // The records of a cluster must have been reduced to a single row per time point; more
        // rows would mean that the rates are still split.
        if (r.size() != 1) BmException::Generate("INTERNAL CODING ERROR rates1.size() != 1", kClass);
        const std::vector<double>& rec = r[0];
        if (rec.size() < 2) BmException::Generate("INTERNAL CODING ERROR rates1.size() != 1", kClass);
        // X is the position in time starting at 0, not a value read from the records.
        X(t + 1) = t;
        // Rate and standard error are the last two entries, counted from the end so that the
        // number of entries before them does not matter.
        Y(t + 1) = rec[rec.size() - 2];
        const double se = rec[rec.size() - 1];
        // Cluster c owns the diagonal block that starts after c * n entries: with n = 10, the
        // first time point of cluster c = 2 goes to element 21. n is the calculator's row count
        // and must equal the one the matrix was sized with.
        merged.mV(c * n + t + 1, c * n + t + 1) = se * se;
    }
    merged.capcvX[c] = X;
    merged.capcvY[c] = Y;
} catch (BmException& e) {
    e.AddCallpath("updateBendMkActionData()", kClass);
    throw;
}

void ClusterMerge::MergeClusteredData(const bmRateTableList& records, int32_t K,
                                      const MultipleGroupCluestering_ModelOutput& output, BendMkActionData& merged,
                                      bmSession* pSession, std::vector<std::vector<int32_t>>& clusterRanges)
try {
    if (pSession == nullptr) BmException::Generate("Merging clustered data needs a session (rates per N).", kClass);
    if (K < 1 || K > output.vPartitions.GetSize())
        BmException::Generatef("Number of clusters (value=%d) is out of range, [1, %d]", kClass, static_cast<int>(K),
                               static_cast<int>(output.vPartitions.GetSize()));
    const int32_t perN = pSession->GetInt(bmSession::RATES_PER_N);
    if (perN <= 0)
        BmException::Generatef("Rates per N (value=%d) must be above 0 to merge clustered data.", kClass,
                               static_cast<int>(perN));
    bmCalculateRates rates(pSession);
    const int32_t n = static_cast<int32_t>(records.size());

    merged._delete_Pointer();
    merged.capstrGroupIDs.initialize(K);
    merged.capcvX.initialize(K);
    merged.capcvY.initialize(K);
    for (int32_t c = 0; c < K; ++c) {
        BmString id("0");
        // The prefix is a fixed "0" and not padding to a width, so cluster 10 becomes "010".
        id << static_cast<int>(c + 1);
        merged.capstrGroupIDs[c] = id;
    }
    // The matrix gets its full size and zeros before the loop, because updateBendMkActionData
    // writes only diagonal elements and never resizes.
    merged.mV.ReSize(n * K);
    merged.mV = 0.0;

    const PartitionInfo& P = output.vPartitions[K - 1];
    // The loop below indexes the groups by cluster up to K, so a partition that lists another
    // number of clusters is refused first.
    if (P.vvlClusterGroups.GetSize() != K)
        BmException::Generate("INTERNAL CODING ERROR1 in MultipleGroupCluestering::MergeClusteredData", kClass);
    for (int32_t c = 0; c < K; ++c) {
        const GroupList& groups = P.vvlClusterGroups[c];
        int32_t lo = 0, hi = 0;
        getMinMaxGrpIds(groups, lo, hi);
        std::vector<int32_t> members;
        for (int32_t k = 0; k < groups.GetSize(); ++k) members.push_back(groups[k] - 1);
        // Members are appended without clearing the list, so entry c matches cluster c only when
        // the caller passes an empty one.
        clusterRanges.push_back(members);
        bmRateTableList subset;
        subsetGroups(records, groups, subset);
        rates.ComputeAgeAdjRatesFor1Cluster(subset, 1, 2, 3);
        // This reads the results that the calculator holds for the cluster just computed, so it
        // has to stay directly behind that call.
        updateBendMkActionData(c, rates, merged);
    }
} catch (...) {
    BmRethrowWithCallpath("MergeClusteredData()", kClass, BmStdConversion::Announce);
}
