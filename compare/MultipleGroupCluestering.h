// MultipleGroupCluestering: clustering of the groups of a cohort: enumeration, partitions, number of clusters.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "compare/MultipleGroupCluestering_ModelInfo.h"
#include "compare/MultipleGroupCluestering_ModelOutput.h"
#include "compare/Partition_unordered.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "foundation/OneDimensionArray.h"
#include "models/BendMkActionData.h"
#include "results/bmClusterMADWD.h"
#include "results/bmClusteringRecords.h"
#include "datainput/bmCalculateRates.h"
#include "stats/RandomZeroToOne.h"

// Group lists are ascending 1-based group numbers; a partition lists its clusters ordered by
// their smallest group. The binomial table (vvlCombinationNum) is the one of
// GeneralCombination::binomialTable: row m holds C(m, 0..m).
//
// A tracker may be null (nobody watches and nothing cancels).
class bmSession;

class MultipleGroupCluestering {
public:
    using GroupList = OneDimensionArray<int32_t>;
    using PartitionList = OneDimensionArray<OneDimensionArray<int32_t>>;
    using BinomialTable = BmVector<BmVector<int32_t>>;

    // The unordered scheme fits 2^G - 1 candidate clusters, one comparability test each, and
    // runs through Bell-number many partitions: beyond these numbers of groups a search would
    // not finish in reasonable time and is refused.
    static constexpr int32_t kMaxUnorderedGroups = 10;
    // Partitions summed over K = 1..Kmax that one best-partition step may run through (a few
    // microseconds each: about 15 s at the cap).
    static constexpr double kMaxPartitions = 5.0e6;

    MultipleGroupCluestering() { _initToDefault(); }
    // A copy is a fresh object: nothing that a caller reads lives here.
    MultipleGroupCluestering(const MultipleGroupCluestering&) { _initToDefault(); }
    ~MultipleGroupCluestering() = default;
    MultipleGroupCluestering& operator=(const MultipleGroupCluestering&) { return *this; }

    void _initToDefault()
    {
        lNumFits = 0;
        bFullComparabilityTests = false;
    }
    void _delete_Pointer() {}

    // ---- Choice of the number of clusters (MultipleGroupCluestering_criterion.cpp) ----

    // Fits every candidate cluster, keeps the best partition for K = 1..Kmax and chooses K by
    // the cluster BIC. Writes the output only when not cancelled. The criterion name sets the
    // selection code of every candidate fit; a name outside the table (the session's default
    // "jwbic-cbic" among them) keeps the code the caller preset.
    void ChooseNumClustersByCriterion(MultipleGroupCluestering_ModelOutput& output,
                                      const MultipleGroupCluestering_ModelInfo& input, BmProgressInterface* tracker);
    // Sets the flag when some partition has a total error of 0 (or below, by rounding); always -1.
    static int32_t checkExactFit(bool& bExactFit, const OneDimensionArray<PartitionInfo>& partitions);
    // cBIC(K) = ln(SSE_K / N) + ln(N) p_K / N; the smallest wins, ties to the smaller K; -1 for
    // an empty list.
    static int32_t chooseByClusterBIC(ColumnVector& cvBIC, const OneDimensionArray<PartitionInfo>& partitions,
                                      int32_t N);
    // Code of a criterion name (any letter case), or -1 when the name is not in the table.
    static int32_t criterionCode(BmString name);
    // The chosen number of clusters, checked before anything indexes a partition with it: an
    // exact fit (or no choice at all) raises a BmException that marks the cohort unusable.
    static int32_t numClustersOrThrow(const MultipleGroupCluestering_ModelOutput& output);

    // ---- Number of clusters by the MADWD rule (MultipleGroupCluestering_madwd.cpp) ----

    // Smallest gap between consecutive X values of any group; +infinity when no group has two.
    static double minDistBetweenPoints(const OneDimensionArray<ColumnVector>& capcvX);
    // All groups' X values sorted; a value is kept when it lies more than dTol above its sorted
    // predecessor. No X value at all raises a BmException.
    static void getDistinctX(ColumnVector& cvOut, const OneDimensionArray<ColumnVector>& capcvX, double dTol);
    // APC = 100 (exp(s) - 1) of the segment slope s at every X value (beta(m) the first slope,
    // beta(m + j) the change at bendmark j); an X value at or above tau_j - dTol belongs to the
    // segment after bendmark j. The formula is the log-scale one on every model scale, which is
    // questionable for a linear-scale model, whose slope is not a log ratio.
    static void computeAPC_cvBetaDelta(const ColumnVector& cvX, const ColumnVector& cvTau, const ColumnVector& cvBeta,
                                       int32_t m, double dTol, ColumnVector& cvAPC);
    // The APCs and bendmarks of a cluster's model (lCommonK bendmarks, fit 0).
    static void computeAPC_BMResults(const MultipleGroupBMResults& fit, const ColumnVector& cvX, ColumnVector& cvAPC,
                                     ColumnVector& cvTau, double dTol);
    // flags[i - 1] = false when X(i) lies within dTol of a bendmark; both inputs ascending (an
    // unsorted input is an internal error).
    static void getX_notInTau(const ColumnVector& cvX, const ColumnVector& cvTau, std::vector<bool>& flags,
                              double dTol);
    // |a - b| averaged over the real X range, piecewise between the positions at a bendmark,
    // each piece valued at its left end; 0 when the range is empty.
    static double computeClusterDistQuarlo(const ColumnVector& a, const ColumnVector& b,
                                           const std::vector<bool>& flags, const ColumnVector& cvRealX);
    // Mean |a - b| over the flagged positions (all positions for an empty flag list); -1 when
    // none counts.
    static double computeClusterDist(const ColumnVector& a, const ColumnVector& b, const std::vector<bool>& flags);
    // cvOut(k) = mX(k, 2) for k = 1..length of v.
    static void GetRealXValues(const ColumnVector& v, const Matrix& mX, ColumnVector& cvOut);
    // K from the output, lowered by one while a neighbouring pair of the best partition with K
    // clusters differs by less than eta; each comparison goes to the record when there is one.
    // K below 2 gives 1; eta <= 0 returns K unchanged.
    static int32_t getNclustersbyMDWD(const MultipleGroupCluestering_ModelOutput& output,
                                      const MultipleGroupCluestering_ModelInfo& input, double dTol,
                                      bmClusterMADWD* pRecord, const Matrix& mX, double dEta);
    // The test path's form: the mean APC difference away from the bendmarks, no record.
    static int32_t getNclustersbyMDWD(const MultipleGroupCluestering_ModelOutput& output,
                                      const MultipleGroupCluestering_ModelInfo& input, double dTol,
                                      const void* pIgnored, double dEta);

    // ---- Clustering test path (MultipleGroupCluestering_testpath.cpp) ----

    // Reads the test file of groups (path: sPath, or "ClusteringTestGroups.csv" in the current
    // folder when empty), runs GroupClustering with the fixed test configuration on a session
    // with default options and leaves the results in output.
    static void RunGroupClusteringTest(const BmString& sPath, MultipleGroupCluestering_ModelOutput& output);
    // Criterion choice, MADWD count (second form), merge of the clustered data and the best
    // model of every merged cluster on independent or AR(1) weights. A null session is refused.
    void GroupClustering(const bmRateTableList& records, MultipleGroupCluestering_ModelInfo input,
                         MultipleGroupCluestering_ModelOutput& output, bmSession* pSession);

    // ---- Partitions (MultipleGroupCluestering_partitions.cpp) ----

    // Fits every candidate cluster once by a comparability test into the table (entry index - 1).
    void evaluateCandidateClusters(OneDimensionArray<MultipleGroupBMResults>& table,
                                   ClassesRandomFuns::RandomZeroToOne& generator,
                                   const BinomialTable& vvlCombinationNum,
                                   const MultipleGroupCluestering_ModelInfo& input, BmProgressInterface* tracker);
    void evaluateCandidateClusters(OneDimensionArray<MultipleGroupBMResults>& table,
                                   ClassesRandomFuns::RandomZeroToOne& generator,
                                   const BinomialTable& vvlCombinationNum,
                                   const MultipleGroupCluestering_ModelInfo& input);
    // Best partition into K clusters for K = 1..Kmax (entry K - 1); ties keep the first enumerated.
    void findBestPartitions(OneDimensionArray<PartitionInfo>& partitions,
                            const OneDimensionArray<MultipleGroupBMResults>& table,
                            const BinomialTable& vvlCombinationNum, BmString orderName, int32_t G, int32_t Kmax);
    // Data, per-slot AR(1) coefficients and per-slot weights of one candidate cluster.
    static void prepareCandidateData(BendMkActionData& data, ColumnVector& coefficients,
                                     OneDimensionArray<Matrix>& W1, OneDimensionArray<Matrix>& W2,
                                     OneDimensionArray<Matrix>& W3, OneDimensionArray<Matrix>& W4,
                                     const GroupList& candidate, const MultipleGroupCluestering_ModelInfo& input);
    // The chosen groups of source, with their 1-based rows in the stacked observations.
    static void selectGroupsData(BendMkActionData& data, PartitionList& rows, const GroupList& chosen,
                                 const BendMkActionData& source);
    static void selectGroupsData(BendMkActionData& data, const GroupList& chosen, const BendMkActionData& source);
    // SSE of a candidate's table entry: fit 0's output for lCommonK bendmarks.
    static double candidateSSE(const MultipleGroupBMResults& entry);

    // ---- Enumeration (MultipleGroupCluestering_enumeration.cpp) ----

    static bool isOrdered(BmString orderName);
    static int32_t rangeRowOffset(int32_t i, int32_t n);
    static int32_t rangeIndex(int32_t i, int32_t j, int32_t n);
    static int32_t rangeStartOfIndex(int32_t t, int32_t n);
    static int32_t subsetIndex(const GroupList& S, const BinomialTable& vvlCombinationNum, int32_t n);
    static int32_t candidateIndex(const GroupList& cluster, const BinomialTable& vvlCombinationNum,
                                  BmString orderName, int32_t n);
    // Size of the candidate table: G(G+1)/2 ordered, 2^G - 1 unordered.
    static int32_t numCandidateClusters(BmString orderName, int32_t n);
    static GroupList nextCandidateCluster(const GroupList& current, BmString orderName, int32_t t, int32_t n);
    static GroupList nextGroupSubset(const GroupList& current, int32_t n);
    static PartitionList nextPartition(const PartitionList& current, Partition_unordered& state, BmString orderName,
                                       int32_t G, int32_t K);
    static PartitionList nextUnorderedPartition(Partition_unordered& state, int32_t G, int32_t K);
    static PartitionList unorderedPartitionLevel(Partition_unordered& state, int32_t l, int32_t K);
    static GroupList partitionToCuts(const PartitionList& partition);
    static PartitionList cutsToPartition(const GroupList& cuts);
    // Number of partitions into K clusters: C(G-1, K-1) ordered, S(G, K) unordered (as a
    // double, exact below 2^53).
    static double numPartitions(BmString orderName, int32_t G, int32_t K);
    // Refuses a search that would not finish: an unordered scheme beyond kMaxUnorderedGroups
    // groups (candidate fits), or more than kMaxPartitions partitions over K = 1..Kmax.
    static void checkSearchSize(BmString orderName, int32_t G, int32_t Kmax);
    static void checkCandidateCount(BmString orderName, int32_t G);
    static void checkPartitionCount(BmString orderName, int32_t G, int32_t Kmax);
    // Self-test log of the unordered enumeration for G groups, in the current folder.
    static void writePartitionTestLog(int32_t G);

    // Best-model fits run by the comparability tests of a search; nothing resets it.
    int32_t lNumFits = 0;
    // The clustering reads only the group fits of each comparability test and the generator
    // state after it: by default the permutation re-fits are skipped and the generator is
    // advanced by the draws they would take (identical records). True runs the full tests.
    bool bFullComparabilityTests = false;

private:
    // Whether clusters i and i + 1 of the best partition into K clusters differ enough, from the
    // APCs a and b of their models at the distinct X values and the flags of the X values that
    // lie at a bendmark of neither model.
    using NeighbourTest = std::function<bool(int32_t K, int32_t i, const ColumnVector& a, const ColumnVector& b,
                                             const std::vector<bool>& flags)>;
    // The rule of both getNclustersbyMDWD forms on the distinct X values: K from the output
    // (at least 2), lowered by one while a neighbouring pair fails the test. bCheckFits refuses
    // a partition that holds fewer cluster fits than clusters.
    static int32_t lowerWhileNeighboursFail(const MultipleGroupCluestering_ModelOutput& output, const ColumnVector& X,
                                            double dTol, bool bCheckFits, const NeighbourTest& differ);
};
