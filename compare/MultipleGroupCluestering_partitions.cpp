// MultipleGroupCluestering: every candidate cluster fitted once, and the best partition for each number of clusters.
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "compare/ClusterFitting.h"
#include "compare/MultipleGroupComparabilityTest.h"
#include "compare/MultipleGroupCluestering.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "stats/MatrixOperation.h"
#include "stats/WeightMatrices.h"

using GroupList = MultipleGroupCluestering::GroupList;
using PartitionList = MultipleGroupCluestering::PartitionList;

namespace {

const char* const kClass = "MultipleGroupCluestering";

bool cancelled(const BmProgressInterface* tracker) { return tracker != nullptr && tracker->GetIsCancelled(); }

GroupList single(int32_t g)
{
    GroupList r(1);
    r[0] = g;
    return r;
}

}  // namespace

// Slot 0 of an entry is the fit of the cluster's pooled groups. Its models are stored from lMinK
// upwards, so lCommonK = 3 with lMinK = 1 reads element 2. The entry must hold a fit, because an
// empty arrBestModelOutput has no slot 0. A BmException gains this method in its call path and
// goes on as the same object; other exception types pass through untouched.
double MultipleGroupCluestering::candidateSSE(const MultipleGroupBMResults& entry)
try {
    return entry.arrBestModelOutput[0].capcModelOutput[entry.lCommonK - entry.lMinK].dRSS;
} catch (BmException& e) {
    e.AddCallpath("candidateSSE()", kClass);
    throw;
}

// Copies the chosen groups, given by 1-based number, into data, and reports in rows where their
// observations stand among those of all source groups, also counted from 1. With groups of 3, 4
// and 5 rows and chosen = {1, 3}, rows becomes {1, 2, 3} and {8, 9, 10, 11, 12}. data is reset
// before source is read, so the two must be different objects.
void MultipleGroupCluestering::selectGroupsData(BendMkActionData& data, PartitionList& rows, const GroupList& chosen,
                                                const BendMkActionData& source)
try {
    const int32_t m = chosen.GetSize();
    data._delete_Pointer();
    data._initToDefault();
    data.capstrGroupIDs.initialize(m);
    data.capcvX.initialize(m);
    data.capcvY.initialize(m);
    for (int32_t k = 0; k < m; ++k) {
        const int32_t g = chosen[k] - 1;
        if (source.capstrGroupIDs.GetSize() > g) data.capstrGroupIDs[k] = source.capstrGroupIDs[g];
        data.capcvX[k] = ColumnVector(source.capcvX[g]);
        data.capcvY[k] = ColumnVector(source.capcvY[g]);
    }
    const int32_t groups = source.capcvX.GetSize();
    // start[j] is the number of observations in the groups before j. It has to run over all source
    // groups, chosen or not, because rows refers to positions in the full data: sizes 3, 4, 5 give
    // 0, 3, 7.
    std::vector<int32_t> start(static_cast<size_t>(groups), 0);
    int32_t total = 0;
    for (int32_t j = 0; j < groups; ++j) {
        start[static_cast<size_t>(j)] = total;
        total += source.capcvX[j].Nrows();
    }
    rows.initialize(m);
    for (int32_t k = 0; k < m; ++k) {
        const int32_t g = chosen[k] - 1;
        const int32_t n = source.capcvX[g].Nrows();
        rows[k].initialize(n);
        for (int32_t i = 0; i < n; ++i) rows[k][i] = start[static_cast<size_t>(g)] + i + 1;
    }
    if (source.mV.Nrows() > 0) data.mV = SymmetricMatrix(MatrixOperation::subMatrixByIndexGroups(rows, source.mV));
} catch (...) {
    BmRethrowWithCallpath("selectGroupsData()", kClass, BmStdConversion::Announce);
}

void MultipleGroupCluestering::selectGroupsData(BendMkActionData& data, const GroupList& chosen,
                                                const BendMkActionData& source)
{
    PartitionList rows;
    selectGroupsData(data, rows, chosen, source);
}

// Builds the input for one candidate in a fixed order: the group data first, then the coefficients
// fitted on that data, then the weight matrices, which need both the row lists and the
// coefficients. data, coefficients and W1 to W4 are outputs.
void MultipleGroupCluestering::prepareCandidateData(BendMkActionData& data, ColumnVector& coefficients,
                                                    OneDimensionArray<Matrix>& W1, OneDimensionArray<Matrix>& W2,
                                                    OneDimensionArray<Matrix>& W3, OneDimensionArray<Matrix>& W4,
                                                    const GroupList& candidate,
                                                    const MultipleGroupCluestering_ModelInfo& input)
try {
    const BendMkActionData& all = input.groupData;
    PartitionList rows;
    selectGroupsData(data, rows, candidate, all);
    const int32_t N = all.mV.Nrows();
    ColumnVector variances(N);
    // The variances cover the observations of all groups, not just the candidate's, because the
    // row lists refer to positions in the full data.
    for (int32_t i = 1; i <= N; ++i) variances(i) = all.mV(i, i);
    const BestBMRegModel_ModelInfo& best = input.bestModelInfo;
    ClusterFitting::fitClusterModels(coefficients, input.lAutoCorrType, input.dPhi, data,
                                     ClusterTrialFitSettings::fromBaseModelInfo(best.cBaseBMRegModel_ModelInfo,
                                                                                best.lMaxBMNum));
    // Slot 0 for the candidate's pooled groups, slot k for its group k, from their rows among all observations.
    buildClusterWeightMatrices(W1, W2, W3, W4, rows, variances, coefficients, input.lAutoCorrType);
} catch (...) {
    BmRethrowWithCallpath("prepareCandidateData()", kClass, BmStdConversion::Announce);
}

// Walks through the candidate clusters and stores the fits of each at candidateIndex - 1 in table.
// One random generator runs through the whole walk: it starts from the input's state, each test
// hands its final state to the next, and the last state goes to generator. The order of
// enumeration therefore matters. A cancellation ends the walk early and leaves later candidates
// without results.
void MultipleGroupCluestering::evaluateCandidateClusters(OneDimensionArray<MultipleGroupBMResults>& table,
                                                         ClassesRandomFuns::RandomZeroToOne& generator,
                                                         const BinomialTable& vvlCombinationNum,
                                                         const MultipleGroupCluestering_ModelInfo& input,
                                                         BmProgressInterface* tracker)
try {
    ClassesRandomFuns::RandomZeroToOne R = input.bestModelInfo.cRandomZeroToOne;
    const int32_t G = input.groupData.capcvX.GetSize();
    const BmString& order = input.strOrder;
    checkCandidateCount(order, G);
    MultipleGroupComparabilityTest::checkNumPermutations(input.bestModelInfo.lNumPerm);
    table.initialize(numCandidateClusters(order, G));

    // An empty list asks for the first cluster, and an empty list coming back ends the walk. t has
    // to advance together with current.
    GroupList current = nextCandidateCluster(GroupList(), order, 1, G);
    int32_t t = 1;
    while (current.GetSize() > 0 && !cancelled(tracker)) {
        const int32_t m = current.GetSize();
        MultipleGroupComparabilityTest_ModelInfo testInput;
        ColumnVector coefficients;
        prepareCandidateData(testInput.oActionData, coefficients, testInput.arrWeight1, testInput.arrWeight2,
                             testInput.arrWeight3, testInput.arrWeight4, current, input);
        testInput.oBestModelInfo = input.bestModelInfo;
        // This has to follow the copy above, which brings in the input's original generator;
        // without it every candidate would restart from the same state.
        testInput.oBestModelInfo.cRandomZeroToOne = R;
        testInput.mWeight1 = testInput.arrWeight1[0];
        testInput.mWeight2 = testInput.arrWeight2[0];
        testInput.mWeight3 = testInput.arrWeight3[0];
        testInput.mWeight4 = testInput.arrWeight4[0];
        testInput.dAlphaLevel = input.dCompAlpha;

        MultipleGroupComparabilityTest_ModelOutput testOutput;
        // fitBestModels considers earlier fits only if the array has exactly m + 1 slots, slot 0
        // for the pooled groups and slot i for group i. Slots whose lFitDone is not 1 are fitted
        // by the test.
        testOutput.oGroupResults.arrBestModelOutput.initialize(m + 1);
        // Each group's own fit, found earlier, is offered for reuse.
        for (int32_t i = 1; i <= m && !cancelled(tracker); ++i) {
            const int32_t s = candidateIndex(single(current[i - 1]), vvlCombinationNum, order, G);
            if (table[s - 1].arrBestModelOutput.GetSize() > 0)
                testOutput.oGroupResults.arrBestModelOutput[i] = table[s - 1].arrBestModelOutput[0];
        }
        if (cancelled(tracker)) break;
        // With one group the pooled fit and the group's fit are the same, so an earlier result can
        // fill both slots.
        if (m == 1) testOutput.oGroupResults.arrBestModelOutput[0] = testOutput.oGroupResults.arrBestModelOutput[1];

        MultipleGroupComparabilityTest test;
        if (bFullComparabilityTests)
            test.RunTest(testOutput, testInput, lNumFits, tracker);
        else
            test.RunGroupFits(testOutput, testInput, lNumFits, tracker);

        R = testOutput.oRandom;
        table[candidateIndex(current, vvlCombinationNum, order, G) - 1] = testOutput.oGroupResults;

        const MultipleGroupBMResults& fits = testOutput.oGroupResults;
        // Fits of single groups that came about as part of a larger cluster are entered as
        // one-group candidates, so later clusters can reuse them. An entry that already has
        // results is left alone, which includes the one just stored when m is 1.
        for (int32_t i = 1; i <= m && !cancelled(tracker); ++i) {
            const int32_t s = candidateIndex(single(current[i - 1]), vvlCombinationNum, order, G);
            MultipleGroupBMResults& entry = table[s - 1];
            if (entry.arrBestModelOutput.GetSize() > 0) continue;
            const BestBMRegModel_ModelOutput& own = fits.arrBestModelOutput[i];
            entry.arrBestModelOutput.initialize(2);
            entry.arrBestModelOutput[0] = own;
            entry.arrBestModelOutput[1] = own;
            // A lone group is judged at its own best count, not at the common one of the cluster
            // it was fitted in: with own count 1, common count 2 and lMinK 0, the error comes from
            // element 1. lMinK must be that of the fits, since it is the base of this index.
            entry.lCommonK = own.lBestBMNum;
            entry.lMinK = fits.lMinK;
            entry.lMaxK = fits.lMaxK;
            const double sse = own.capcModelOutput[entry.lCommonK - entry.lMinK].dRSS;
            entry.cvSSE.ReSize(2);
            entry.cvSSE(1) = sse;
            entry.cvSSE(2) = sse;
        }
        ++t;
        current = nextCandidateCluster(current, order, t, G);
    }
    generator = R;
} catch (...) {
    BmRethrowWithCallpath("evaluateCandidateClusters()", kClass, BmStdConversion::Announce);
}

void MultipleGroupCluestering::evaluateCandidateClusters(OneDimensionArray<MultipleGroupBMResults>& table,
                                                         ClassesRandomFuns::RandomZeroToOne& generator,
                                                         const BinomialTable& vvlCombinationNum,
                                                         const MultipleGroupCluestering_ModelInfo& input)
{
    evaluateCandidateClusters(table, generator, vvlCombinationNum, input, nullptr);
}

// For each K from 1 to Kmax, goes through the partitions of the G groups into K clusters and keeps
// the one with the smallest summed error. No model is fitted here, so table must already hold the
// candidates that occur in the partitions. The result for K is stored at partitions[K - 1].
void MultipleGroupCluestering::findBestPartitions(OneDimensionArray<PartitionInfo>& partitions,
                                                  const OneDimensionArray<MultipleGroupBMResults>& table,
                                                  const BinomialTable& vvlCombinationNum, BmString orderName,
                                                  int32_t G, int32_t Kmax)
try {
    checkPartitionCount(orderName, G, Kmax);
    partitions._release_AllocatedStorage();
    partitions.initialize(Kmax);
    // The error of every candidate once; the partitions then only add table values.
    std::vector<double> sse(static_cast<size_t>(table.GetSize()), std::numeric_limits<double>::quiet_NaN());
    auto errorOf = [&](const GroupList& cluster) {
        const int32_t index = candidateIndex(cluster, vvlCombinationNum, orderName, G);
        double& cached = sse.at(static_cast<size_t>(index - 1));
        // Not-a-number marks an error that has not been looked up yet. Zero could not serve as the
        // mark, because an exact fit really has that error.
        if (std::isnan(cached)) cached = candidateSSE(table[index - 1]);
        return cached;
    };
    for (int32_t K = 1; K <= Kmax; ++K) {
        double best = std::numeric_limits<double>::infinity();
        PartitionList bestGroups;
        // state carries the enumeration from one nextPartition call to the next, so each K starts
        // with a fresh one.
        Partition_unordered state;
        PartitionList p = nextPartition(PartitionList(), state, orderName, G, K);
        int32_t count = 0;
        while (p.GetSize() > 0) {
            ++count;
            double total = 0.0;
            for (int32_t c = 0; c < p.GetSize(); ++c) total += errorOf(p[c]);
            // Strictly smaller: ties keep the partition enumerated first.
            if (count == 1 || total < best) {
                // The count test lets the first partition in even if its total is infinite. With
                // totals 12, 9 and 9 the second partition is kept.
                best = total;
                bestGroups = p;
            }
            p = nextPartition(p, state, orderName, G, K);
        }
        PartitionInfo& entry = partitions[K - 1];
        const int32_t clusters = bestGroups.GetSize();
        entry.vvlClusterGroups = bestGroups;
        entry.vClusterResults.initialize(clusters);
        entry.cvClusterSSE.ReSize(clusters);
        for (int32_t c = 0; c < clusters; ++c) {
            entry.vClusterResults[c] = table[candidateIndex(bestGroups[c], vvlCombinationNum, orderName, G) - 1];
            entry.cvClusterSSE(c + 1) = errorOf(bestGroups[c]);
        }
        entry.dTotalSSE = best;
    }
} catch (...) {
    BmRethrowWithCallpath("findBestPartitions()", kClass, BmStdConversion::Announce);
}
