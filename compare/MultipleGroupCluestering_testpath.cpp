// MultipleGroupCluestering: the clustering test path, a fixed clustering of a test file of grouped series.
#include <exception>
#include <iostream>
#include <vector>

#include "compare/ClusterFitting.h"
#include "compare/ClusterGroupData.h"
#include "compare/ClusterMerge.h"
#include "compare/ClusterTestPath.h"
#include "compare/MultipleGroupComparabilityTest.h"
#include "compare/MultipleGroupCluestering.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "session/bmSession.h"
#include "stats/WeightMatrices.h"

namespace {

const char* const kClass = "MultipleGroupCluestering";

// The fixed configuration of the test path.
MultipleGroupCluestering_ModelInfo testConfiguration(const BendMkActionData& groups)
{
    MultipleGroupCluestering_ModelInfo in;
    in.groupData = groups;
    in.lAutoCorrType = 0;
    in.dPhi = 0.0;
    BestBMRegModel_ModelInfo& b = in.bestModelInfo;
    // These limits also fix the model index: counts 0, 1 and 2 stand at elements 0, 1 and 2 of a
    // fit's output.
    b.lMaxBMNum = 2;
    b.lMinBMNum = 0;
    b.lBMBICMethod = 0;
    b.strSpecialCalc = "NotkDeltaStar";
    // The observed data count as one of the 1001, which leaves 1000 permuted data sets.
    b.lNumPerm = 1001;
    b.dAlpha = 0.05;
    // The fixed seed makes repeated runs of the test path start from the same random numbers.
    b.cRandomZeroToOne.SetSeed(11111u);
    BaseBMRegModel_ModelInfo& m = b.cBaseBMRegModel_ModelInfo;
    m.lIndicatorModelType = 1;
    m.lFittingMethods = 0;
    m.lSearchMethod = 0;
    m.lJumpModel = 0;
    m.dJumpPoint = -1.0;
    m.lNEnd = 2;
    m.lNBetwn = 2;
    m.lNMidpt = 0;
    m.lIndicatorLogModel = 0;
    m.cvTauPredefined.ReSize(0);
    m.bUseTauPredefined = false;
    m.dAlpha = m.dBMSigLevel = m.dAPCSigLevel = m.dAAPCSigLevel = 0.05;
    in.strCriterion = "JBIC3-CBIC";
    in.strOrder = "ordered";
    in.lMaxNumClusters = 3;
    // GroupClustering reads element 1 as its threshold and refuses an empty vector, so one element
    // is set even though its value is 0.
    in.cvEta.ReSize(1);
    in.cvEta(1) = 0.0;
    in.dCompAlpha = 0.05;
    in.dAlpha2 = 0.05;
    return in;
}

}  // namespace

void MultipleGroupCluestering::RunGroupClusteringTest(const BmString& sPath,
                                                      MultipleGroupCluestering_ModelOutput& output)
try {
    // The file comes from the caller or from the current folder: no fixed folder of a machine.
    const std::string path = sPath.GetIsEmpty() ? std::string("ClusteringTestGroups.csv") : sPath.GetCString();
    // records is filled by the reader alongside the grouped rows: the rows feed the clustering,
    // while the records are needed again for the merge.
    bmRateTableList records;
    const GroupDataFromFile rows = ReadGroupTestFile(path, records);
    const BendMkActionData groups = ClusterGroupData::prepareClusterGroupData(rows, 0, 2);
    MultipleGroupCluestering_ModelInfo input = testConfiguration(groups);
    // The merge reads the rates-per multiplier: a session with default options supplies it,
    // with rates per 100,000 (a new session leaves the multiplier unset at 0).
    bmSession session;
    if (session.GetInt(bmSession::RATES_PER_N) <= 0) session.SetInt(bmSession::RATES_PER_N, 100000);
    MultipleGroupCluestering search;
    search.GroupClustering(records, input, output, &session);
} catch (...) {
    BmRethrowWithCallpath("RunGroupClusteringTest()", kClass, BmStdConversion::Announce);
}

// Chooses the number of clusters, merges the groups of each cluster from the source records and
// fits the merged clusters one by one. input is a copy, so the caller's settings stay unchanged.
// output is both result and working state: the merge is handed the output that the earlier calls
// filled, so the order of the calls matters.
void MultipleGroupCluestering::GroupClustering(const bmRateTableList& records, MultipleGroupCluestering_ModelInfo input,
                                               MultipleGroupCluestering_ModelOutput& output, bmSession* pSession)
try {
    if (pSession == nullptr) BmException::Generate("The clustering test path needs a session (rates per N).", kClass);
    ChooseNumClustersByCriterion(output, input, nullptr);
    // The generator is saved right after the choice by criterion and later starts the fits of the
    // merged data.
    const ClassesRandomFuns::RandomZeroToOne G0 = output.randomGen;
    // Half the smallest distance between x values: points one unit apart give 0.5, which is less
    // than the gap between neighbouring points.
    const double dTol = 0.5 * minDistBetweenPoints(input.groupData.capcvX);
    if (input.cvEta.Nrows() < 1) BmException::Generate("The clustering input holds no MADWD threshold.", kClass);
    const double dEta = input.cvEta(1);
    // An exact fit leaves no number of clusters to merge by: refused, as in the clustering run.
    numClustersOrThrow(output);
    const int32_t K = getNclustersbyMDWD(output, input, dTol, static_cast<const void*>(nullptr), dEta);
    output.lNumClusters = K;

    BendMkActionData merged;
    std::vector<std::vector<int32_t>> ranges;
    ClusterMerge::MergeClusteredData(records, K, output, merged, pSession, ranges);
    output.mergedData = merged;

    BestBMRegModel_ModelInfo B = input.bestModelInfo;
    B.cRandomZeroToOne = G0;
    B.cBendMkActionData = merged;

    const int32_t Kp = merged.capcvX.GetSize();
    ColumnVector phis;
    ClusterFitting::fitClusterModels(
        phis, input.lAutoCorrType, input.dPhi, merged,
        ClusterTrialFitSettings::fromBaseModelInfo(B.cBaseBMRegModel_ModelInfo, input.bestModelInfo.lMaxBMNum));

    // The merged clusters' observations are numbered consecutively through the clusters.
    OneDimensionArray<OneDimensionArray<int32_t>> clusterRows(Kp);
    // Numbering starts at 1 and goes on from cluster to cluster: 6 and 4 observations give rows 1
    // to 6 and 7 to 10. This must match the order of the diagonal of merged.mV read below.
    int32_t first = 1;
    for (int32_t c = 0; c < Kp; ++c) {
        const int32_t m = merged.capcvX[c].Nrows();
        clusterRows[c].initialize(m);
        for (int32_t i = 0; i < m; ++i) clusterRows[c][i] = first + i;
        first += m;
    }
    const int32_t N = merged.mV.Nrows();
    ColumnVector v(N);
    for (int32_t i = 1; i <= N; ++i) v(i) = merged.mV(i, i);
    OneDimensionArray<Matrix> slotW, slotV, slotR, slotRinv;
    buildClusterWeightMatrices(slotW, slotV, slotR, slotRinv, clusterRows, v, phis, input.lAutoCorrType);

    // The fits take each cluster's own matrices; the pooled slot 0 is not used here.
    OneDimensionArray<Matrix> W, V, R, Rinv;
    W.initialize(Kp);
    V.initialize(Kp);
    R.initialize(Kp);
    Rinv.initialize(Kp);
    // Slot c moves to position c - 1 because fitEachGroupBestModel indexes its matrices from 0
    // without a pooled slot. Passing the slot arrays directly would give cluster 1 the pooled
    // matrices.
    for (int32_t c = 1; c <= Kp; ++c) {
        W[c - 1] = slotW[c];
        V[c - 1] = slotV[c];
        R[c - 1] = slotR[c];
        Rinv[c - 1] = slotRinv[c];
    }

    OneDimensionArray<BestBMRegModel_ModelOutput> fits;
    ClassesRandomFuns::RandomZeroToOne after;
    MultipleGroupComparabilityTest test;
    test.fitEachGroupBestModel(fits, after, W, V, R, Rinv, B, nullptr);
    // The candidate results become a single entry that holds the merged clusters' fits. Unlike the
    // entries of the candidate table it has no pooled fit, so its slot 0 is the first cluster.
    output.vCandidateResults.initialize(1);
    output.vCandidateResults[0].arrBestModelOutput = fits;
} catch (...) {
    std::cout << "Exception caught in MultipleGroupCluestering::GroupClustering" << std::endl;
    BmRethrowWithCallpath("GroupClustering()", kClass, BmStdConversion::Announce);
}
