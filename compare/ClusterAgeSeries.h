// ClusterAgeSeries: directly age-standardised series of the age groups of each chosen cluster.
#pragma once

#include <cstdint>
#include <vector>

#include "datainput/bmCalculateRates.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"
#include "session/bmSessionParts.h"

class bmCalculator;

// Age-group records: records[t][a] is the row of uncompressed age group a at time point t
// (0-based); elements 1, 2 and 3 are count, population and standard population.
class ClusterAgeSeries {
public:
    using Partition = OneDimensionArray<OneDimensionArray<int32_t>>;

    // The age groups a cluster covers: the member age groups of its groups only, ascending
    // and without repeats (with unordered partitions the groups between its first and last
    // group may belong to other clusters).
    static std::vector<int> memberAgeGroups(const std::vector<bmAdjustVarFormat>& formats,
                                            const OneDimensionArray<int32_t>& groups);

    // Fills D (at least n * K rows, 6 columns: time index, rate, standard error, sums of
    // counts, populations and standard populations), cluster after cluster, and replaces rowIds
    // by the decimal cluster numbers "0", "1", ... (n per cluster). Weights w_a = sp_a / S come
    // from the first time point's standard populations and weight the rate and its variance
    // alike, so that the standard error belongs to the rate it is reported with:
    //   rate = sum w_a r_a (r_a = count / pop * N, 0 when pop is 0),
    //   se   = N sqrt(sum over pop > 0 of w_a^2 count / pop^2).
    // A cluster whose first-time-point standard populations do not sum to a positive number,
    // fewer than n time points, or an age group missing from the records raise a BmException.
    static void MergeClusterAgeGroups(const std::vector<bmAdjustVarFormat>& formats, double dRatesPerN, int32_t n,
                                      const Partition& partition, Matrix& D, const bmRateTableList& records,
                                      std::vector<BmString>& rowIds);
    // The calculator's form: its group formats, the session's rates per N (int 34) and its row
    // group identifiers.
    static void MergeClusterAgeGroups(bmCalculator& calc, int32_t n, const Partition& partition, Matrix& D,
                                      const bmRateTableList& records);
};
