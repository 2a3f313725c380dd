// bmCalculator: clustering of the by-groups of a cohort, and its developer variant with a log.
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "compare/ClusterAgeSeries.h"
#include "compare/ClusterGroupData.h"
#include "compare/ClusterLabels.h"
#include "compare/ClusterRun.h"
#include "compare/MultipleGroupCluestering.h"
#include "foundation/BmCallpath.h"
#include "engine/bmCalculator.h"
#include "foundation/BmException.h"
#include "models/GroupDataFromFile.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "session/bmSession.h"

namespace {

// Clusters the groups of a cohort and fits a model to each resulting cluster. ClusterMod reads the
// settings, checks the group series, lets the search choose the number of clusters, merges the
// records of each cluster, and runs the model selection once per cluster. The ClusterRun steps do
// the checking, merging, weighting and labelling. Data pass between the steps partly through
// calculator members: the cluster matrix is replaced by the merge, and the response, errors and
// weights are replaced before each selection. Results go to the handler in cluster order, which
// the labelling relies on.
const char* const kCalc = "bmCalculator";

// Without a progress object a run cannot be cancelled, so null counts as not cancelled here and as
// free to continue below.
bool cancelled(const BmProgressInterface* p) { return p != nullptr && p->GetIsCancelled(); }
bool mayContinue(const BmProgressInterface* p) { return p == nullptr || (!p->GetIsCancelled() && p->GetShouldContinue()); }

}  // namespace

// ---- ClusterRun: the shared steps of both clustering runs ----

ClusterRun::Settings ClusterRun::readSettings(const bmSession& s)
try {
    Settings o;
    const int32_t iCrit = s.GetInt(bmSession::CLUSTER_METHOD);
    // Any code other than 0 and 2 selects "JBIC-CBIC".
    o.sCriterion = iCrit == 0 ? "JPerm-CBIC" : (iCrit == 2 ? "jwbic-cbic" : "JBIC-CBIC");
    o.sOrder = s.GetInt(bmSession::CLUSTER_VAR_TYPE) == 0 ? "ordered" : "unordered";
    o.iErrorModel = s.GetInt(bmSession::HETER_ERRORS);
    // Only given standard errors keep their variances while groups are clustered. Every other
    // error model passes 0, which makes prepareClusterGroupData set all variances to 1.
    o.iGroupErrorValue = o.iErrorModel == bmSession::HETER_STD_ERRORS ? 2 : 0;
    o.iModelType = s.GetInt(bmSession::PAIRWISE_TYPE) == 1 ? 1 : 2;
    o.iMinK = s.GetInt(bmSession::MIN_BENDMARKS);
    o.iMaxK = s.GetInt(bmSession::MAX_BENDMARKS);
    o.iNEnd = s.GetInt(bmSession::MIN_OBS_FROM_END);
    o.iNBetween = s.GetInt(bmSession::MIN_OBS_BETWEEN);
    o.iNMid = s.GetInt(bmSession::GRID_POINTS_BETWEEN);
    o.iMaxClusters = s.GetInt(bmSession::NUM_CLUSTERS);
    // The count is one above the session's number: a setting of 999 is passed on as 1000.
    o.iNumPerm = s.GetInt(bmSession::NUM_PERMUTATIONS) + 1;
    o.bLog = s.GetBool(bmSession::LOG_LINEAR);
    o.dPermAlpha = s.GetDouble(bmSession::PERM_ALPHA);
    o.dBMAlpha = s.GetDouble(bmSession::BENDMARK_ALPHA);
    o.dAPCAlpha = s.GetDouble(bmSession::APC_ALPHA);
    o.dAAPCAlpha = s.GetDouble(bmSession::AAPC_ALPHA);
    o.iSeed = s.GetInt(bmSession::RANDOM_SEED);
    o.dPhi = s.GetDouble(bmSession::AR1_PHI);
    o.dEta = s.GetDouble(bmSession::CLUSTER_ETA);
    o.bMADWD = s.GetBool(bmSession::CLUSTER_MADWD);
    o.dRatesPerN = static_cast<double>(s.GetInt(bmSession::RATES_PER_N));
    return o;
} catch (BmException& e) {
    e.AddCallpath("readSettings()", "ClusterRun");
    throw;
}

ClusterRun::Settings ClusterRun::startRun(const bmCalculator& calc, const bmCalcData* pResult,
                                          const bmCalcDataHandler* pHandler)
try {
    if (pResult == nullptr || pHandler == nullptr)
        BmException::Generate("The clustering needs the cohort's result and its result holder.", kCalc);
    const bmSession* pSession = calc.GetSession();
    if (pSession == nullptr) BmException::Generate("Session does not exist - invalid pointer.", kCalc);
    // ClusterMod dereferences the matrix without another test, so a missing one has to be caught
    // before the run begins.
    if (!calc.gpmX) BmException::Generate("The design matrix of the cohort is not loaded.", kCalc);
    return readSettings(*pSession);
} catch (BmException& e) {
    e.AddCallpath("startRun()", "ClusterRun");
    throw;
}

BendMkActionData ClusterRun::checkedGroups(const bmCalculator& calc, const Settings& o, int32_t n)
try {
    BendMkActionData groups = groupDataOf(calc, o);
    const int32_t G = groups.capcvX.GetSize();
    if (G < 1) BmException::Generate("The cohort has no groups to cluster.", kCalc);
    // Labels look up formats by group number, so there must be exactly one format per group; a
    // difference is caught before the search is run.
    if (static_cast<int32_t>(calc.gvClusterFormats.size()) != G)
        BmException::Generatef("The cohort has %d groups but %d group formats.", kCalc, static_cast<int>(G),
                               static_cast<int>(calc.gvClusterFormats.size()));
    // The checks come before the search so that an unusable rate or variance is reported with its
    // group and observation.
    checkSeries(groups, n, o, "Group");
    return groups;
} catch (BmException& e) {
    e.AddCallpath("checkedGroups()", "ClusterRun");
    throw;
}

BendMkActionData ClusterRun::mergeClusters(bmCalculator& calc, int32_t n, int32_t K, const ClusterAgeSeries::Partition& clusters,
                                           const bmRateTableList& ageGroups, const Settings& o, Matrix& D)
try {
    // The merged matrix has one row per cluster and observation, so 3 clusters of 20 observations
    // need 60 rows. Later steps read columns 1 to 3 as X, rate and standard error, and column 5 as
    // population.
    D = Matrix(n * K, 6);
    D = 0.0;
    ClusterAgeSeries::MergeClusterAgeGroups(calc, n, clusters, D, ageGroups);
    // The calculator gets its own copy, and D stays with the caller for clusterInputs. The group
    // matrix is gone from here on, so checkedGroups has to run earlier. The assignment must also
    // precede groupDataOf, which reads this member and would otherwise return the groups again.
    calc.gpmCluster = std::make_unique<Matrix>(D);
    return groupDataOf(calc, o);
} catch (BmException& e) {
    e.AddCallpath("mergeClusters()", "ClusterRun");
    throw;
}

void ClusterRun::labelClusters(bmCalcDataHandler& handler, int32_t iFirst, int32_t K,
                               const ClusterAgeSeries::Partition& clusters,
                               const std::vector<bmAdjustVarFormat>& formats, const BmVector<BmString>& cohortLabel,
                               const std::function<double(int32_t c)>& qOf, const BmProgressInterface* pStop)
try {
    // The ranges and q values of all clusters are collected here first and handed to each result
    // in the second loop, since every result receives the full lists.
    BmVector<BmVector<int32_t>> vRanges;
    BmVector<double> vQ;
    BmVector<BmVector<BmString>> vLabelLists;
    for (int32_t c = 0; c < K && !cancelled(pStop); ++c) {
        const OneDimensionArray<int32_t>& members = clusters[c];
        // The range consists of the first and last member, also for an unordered cluster with
        // gaps: members 1, 3, 6 give 1 and 6. The member list must not be empty.
        const int32_t first = members[0];
        const int32_t last = members[members.GetSize() - 1];
        BmVector<int32_t> range;
        range.AddElement(first);
        range.AddElement(last);
        vRanges.AddElement(range);
        const double q = qOf(c);
        vQ.AddElement(q);
        // Result iFirst + c belongs to cluster c only if the cluster results were added one after
        // another, in order and starting at iFirst.
        bmCalcData* p = handler.GetCalcData(iFirst + c);
        if (p == nullptr) BmException::Generatef("The result of cluster %d is missing.", kCalc, static_cast<int>(c + 1));
        p->SetClusterFirstGroup(first);
        p->SetClusterLastGroup(last);
        p->SetClusterQValue(q);
        const BmString S = clusterLabelOf(c, formats, members);
        // A copy of the cohort's label is extended, so each cluster adds its own name and none
        // inherits that of the cluster before it.
        BmVector<BmString> L = cohortLabel;
        L.AddElement(S);
        p->SetCohortLabel(L);
        p->SetClusterText(S);
        BmVector<BmString> one;
        one.AddElement(S);
        vLabelLists.AddElement(one);
        // The ordered writer appends these to the run's combinations in by-group order.
        handler.AddPendingClusterCohortLabel(L);
    }
    handler.SetAllClusterAgeGroupLabels(vLabelLists);
    // This loop cannot be joined with the first one: the lists are complete only after every
    // cluster has been visited.
    for (int32_t c = 0; c < K && !cancelled(pStop); ++c) {
        bmCalcData* p = handler.GetCalcData(iFirst + c);
        p->SetClusterGroupRanges(vRanges);
        p->SetClusterQValues(vQ);
    }
} catch (BmException& e) {
    e.AddCallpath("labelClusters()", "ClusterRun");
    throw;
}

BendMkActionData ClusterRun::groupDataOf(const bmCalculator& calc, const Settings& o)
try {
    if (!calc.gpmCluster) BmException::Generate("The cohort's cluster data matrix is not loaded.", kCalc);
    const Matrix& D = *calc.gpmCluster;
    // Identifiers and matrix rows are paired by position, so unequal counts would assign rows to
    // the wrong group. After a merge, both must have n * K entries.
    if (static_cast<int64_t>(calc.gvClusterList.size()) != D.Nrows())
        BmException::Generatef("The cluster data matrix has %d rows but %d row group identifiers.", kCalc,
                               static_cast<int>(D.Nrows()), static_cast<int>(calc.gvClusterList.size()));
    GroupDataFromFile rows;
    std::vector<std::string> ids;
    ids.reserve(calc.gvClusterList.size());
    for (const BmString& s : calc.gvClusterList) ids.emplace_back(s.GetCString());
    rows.setGroupIDs(ids);
    rows.setData(D);
    return ClusterGroupData::prepareClusterGroupData(rows, o.bLog ? 1 : 0, o.iGroupErrorValue);
} catch (BmException& e) {
    e.AddCallpath("groupDataOf()", "ClusterRun");
    throw;
}

void ClusterRun::checkSeries(const BendMkActionData& d, int32_t n, const Settings& o, const char* what)
try {
    for (int32_t g = 0; g < d.capcvY.GetSize(); ++g) {
        const ColumnVector& y = d.capcvY[g];
        // Equal lengths are needed below as well, where the variances of a series are located by
        // multiplying with n.
        if (y.Nrows() != n)
            BmException::Generatef("%s %d has %d observations; every series of the cohort must have %d.", kCalc, what,
                                   static_cast<int>(g + 1), static_cast<int>(y.Nrows()), static_cast<int>(n));
        // On a log-linear scale a rate of 0 has become minus infinity and a negative one NaN; both
        // fail the finite test.
        for (int32_t i = 1; i <= y.Nrows(); ++i)
            if (!std::isfinite(y(i)))
                BmException::Generatef("%s %d has no usable value at observation %d%s.", kCalc, what,
                                       static_cast<int>(g + 1), static_cast<int>(i),
                                       o.bLog ? " (a log-linear model needs rates above 0)" : "");
        // Series g owns the diagonal elements g * n + 1 to g * n + n: with n = 10, series 2 has 21
        // to 30.
        const int32_t base = g * n;
        // The second condition keeps the loop inside a variance matrix that is smaller than the
        // series would need. The negated comparison in the body refuses NaN along with zero and
        // negative values.
        for (int32_t i = 1; i <= n && base + i <= d.mV.Nrows(); ++i)
            if (!(d.mV(base + i, base + i) > 0.0) || !std::isfinite(d.mV(base + i, base + i)))
                BmException::Generatef("%s %d has the variance %g at observation %d; it must be above 0.", kCalc,
                                       what, static_cast<int>(g + 1), d.mV(base + i, base + i), static_cast<int>(i));
    }
} catch (BmException& e) {
    e.AddCallpath("checkSeries()", "ClusterRun");
    throw;
}

MultipleGroupCluestering_ModelInfo ClusterRun::clusteringInput(const BendMkActionData& groups, const Settings& o,
                                                               int32_t iSelectionCode, int32_t iNEnd,
                                                               int32_t iNBetween)
{
    MultipleGroupCluestering_ModelInfo in;
    // The series arrive already log-transformed when the model is log-linear; the log indicator
    // set further down must agree with that.
    in.groupData = groups;
    in.lAutoCorrType = 0;
    in.dPhi = o.dPhi;
    BestBMRegModel_ModelInfo& b = in.bestModelInfo;
    b.lMaxBMNum = o.iMaxK;
    b.lMinBMNum = o.iMinK;
    b.lBMBICMethod = iSelectionCode;
    b.strSpecialCalc = "NotkDeltaStar";
    b.lNumPerm = o.iNumPerm;
    // The cast wraps a negative seed: -1 becomes 4294967295.
    b.cRandomZeroToOne.SetSeed(static_cast<uint32_t>(o.iSeed));
    b.dAlpha = o.dPermAlpha;
    BaseBMRegModel_ModelInfo& m = b.cBaseBMRegModel_ModelInfo;
    m.lIndicatorModelType = o.iModelType;
    m.lFittingMethods = 0;
    m.lSearchMethod = 0;
    m.lJumpModel = 0;
    // Both limits are parameters and not taken from the settings, so a caller can run the search
    // with others than the session's.
    m.lNEnd = iNEnd;
    m.lNBetwn = iNBetween;
    m.lNMidpt = o.iNMid;
    m.lIndicatorLogModel = o.bLog ? 1 : 0;
    // The empty vector goes with the false flag below: no predefined values are handed to the
    // fits.
    m.cvTauPredefined.ReSize(0);
    m.bUseTauPredefined = false;
    m.dAlpha = o.dPermAlpha;
    m.dBMSigLevel = o.dBMAlpha;
    m.dAPCSigLevel = o.dAPCAlpha;
    m.dAAPCSigLevel = o.dAAPCAlpha;
    in.strCriterion = o.sCriterion;
    in.strOrder = o.sOrder;
    in.lMaxNumClusters = o.iMaxClusters;
    // Only one value is given, and ClusterMod reads it back from element 1 as its reference for
    // the MADWD step.
    in.cvEta.ReSize(1);
    in.cvEta(1) = o.dEta;
    in.dCompAlpha = o.dPermAlpha;
    // This level is fixed and does not follow the session, unlike the levels above.
    in.dAlpha2 = 0.05;
    return in;
}

void ClusterRun::clusterInputs(int32_t iErrorModel, bool bLog, double dRatesPerN, const ColumnVector& cvY,
                               const Matrix& D, int32_t& r, Matrix& mY, Matrix& mSE, ColumnVector& cvWgt)
try {
    const int32_t n = cvY.Nrows();
    mY = Matrix(n, 1);
    mSE = Matrix(n, 1);
    cvWgt = ColumnVector(n);
    mY = 0.0;
    mSE = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        // r is the caller's running row in the merged matrix. It is raised before use and never
        // reset here, so with n = 10 the second cluster starts from 10 and reads rows 11 to 20.
        // The caller must start at 0 and go through the clusters in order.
        ++r;
        const double y = cvY(i);
        const double se = D(r, 3);
        mY(i, 1) = y;
        mSE(i, 1) = se;
        // The variance is built on the rate: the fitted y is its logarithm only on the log scale.
        double e = bLog ? std::exp(y) : y;
        double v = 1.0;
        switch (iErrorModel) {
        case bmSession::HETER_POISSON_NO_POP: v = e; break;
        case bmSession::HETER_POISSON: {
            const double p = D(r, 5);
            if (!(p > 0.0))
                BmException::Generatef("Population of merged cluster row %d is %g; the Poisson variance needs a "
                                       "population above 0.",
                                       kCalc, static_cast<int>(r), p);
            // v has to be computed before e is rescaled on the next line. With e = 50, p = 1000
            // and a dRatesPerN of 100000, v is 500000 and e becomes 5000.
            v = e * 10000000000.0 / (p * p);
            e = e / p * dRatesPerN;
            break;
        }
        case bmSession::HETER_STD_ERRORS: v = se * se; break;
        default: v = 1.0; break;
        }
        // The variance of a logarithm is approximately the variance divided by the squared value.
        // This uses e as the switch left it: in the Poisson example with population, 500000 /
        // 5000^2 = 0.02, which gives a weight of 50.
        if (bLog) v = v / (e * e);
        // Constant errors mean equal weights on either scale, so the division above has no
        // influence here.
        if (iErrorModel == bmSession::HETER_CONSTANT) {
            cvWgt(i) = 1.0;
        } else {
            if (!(v > 0.0) || !std::isfinite(v))
                BmException::Generatef("Illegal value for weight: the variance (value=%g) of merged cluster row %d "
                                       "must be above 0.",
                                       kCalc, v, static_cast<int>(r));
            // Weights are inverse variances: a standard error of 0.5 gives v = 0.25 and weight 4;
            // on the log scale at a rate of 10, v is 0.0025 and the weight 400.
            cvWgt(i) = 1.0 / v;
        }
    }
} catch (BmException& e) {
    e.AddCallpath("clusterInputs()", "ClusterRun");
    throw;
}

BmString ClusterRun::clusterLabelOf(int32_t c, const std::vector<bmAdjustVarFormat>& formats,
                                    const OneDimensionArray<int32_t>& groups)
{
    return ClusterLabels::clusterLabel(c, formats, groups);
}

// ---- the clustering run of a cohort ----

void bmCalculator::ClusterMod(bmCalcData* pResult, BmProgressInterface* pTracker, bmCalcDataHandler* pHandler,
                              int32_t iCohort, int32_t iTask, std::vector<std::vector<std::vector<double>>>,
                              std::vector<std::vector<std::vector<double>>> vAgeGroups)
try {
    // This comes first because it raises for a missing result, handler, session or design matrix,
    // all of which are used below without further tests.
    const ClusterRun::Settings o = ClusterRun::startRun(*this, pResult, pHandler);
    const int32_t n = gwNObs;
    const BendMkActionData groups = ClusterRun::checkedGroups(*this, o, n);

    // The selection code 1 stays for a criterion name that the choice does not know ("jwbic-cbic").
    MultipleGroupCluestering_ModelInfo input = ClusterRun::clusteringInput(groups, o, 1, o.iNEnd, o.iNBetween);
    // This return and the one after the search come before anything is written to the handler, so
    // a run cancelled by then adds no results to it.
    if (cancelled(pTracker)) return;

    MultipleGroupCluestering_ModelOutput output;
    MultipleGroupCluestering search;
    search.ChooseNumClustersByCriterion(output, input, pTracker);
    if (cancelled(pTracker)) return;

    // An exact fit (or no choice) leaves no number of clusters: the cohort is reported unusable
    // with the message, never clustered on an index of -1.
    const int32_t Kcrit = MultipleGroupCluestering::numClustersOrThrow(output);
    // Half the smallest distance between points serves as tolerance: points 1 apart give 0.5.
    const double dTol = 0.5 * MultipleGroupCluestering::minDistBetweenPoints(groups.capcvX);
    const double dEta = input.cvEta(1);

    // K may be changed by the MADWD step, while Kcrit keeps the criterion's choice for the
    // original labels stored at the end.
    int32_t K = Kcrit;
    std::unique_ptr<bmClusterMADWD> pMADWD;
    if (o.bMADWD && dEta > 0.0) {
        pMADWD = std::make_unique<bmClusterMADWD>();
        pMADWD->SetReference(dEta);
        K = MultipleGroupCluestering::getNclustersbyMDWD(output, input, dTol, pMADWD.get(), *gpmX, dEta);
        // The output is brought in line with the final K before it is used further.
        output.lNumClusters = K;
        ClusterLabels::LabelClusterComparisons(gvClusterFormats, *pMADWD, output);
    }
    // K is about to serve as an index, and the MADWD step may have replaced the value that was
    // checked earlier.
    if (K < 1 || K > output.vPartitions.GetSize())
        BmException::Generatef("Number of clusters (value=%d) is out of range, [1, %d].", kCalc, static_cast<int>(K),
                               static_cast<int>(output.vPartitions.GetSize()));

    // P refers into output and is used until the labels are written, so the partitions must not be
    // changed in between.
    const PartitionInfo& P = output.vPartitions[K - 1];
    Matrix D;
    const BendMkActionData merged = ClusterRun::mergeClusters(*this, n, K, P.vvlClusterGroups, vAgeGroups, o, D);
    if (merged.capcvY.GetSize() != K)
        BmException::Generatef("The merged data hold %d series for %d clusters.", kCalc,
                               static_cast<int>(merged.capcvY.GetSize()), static_cast<int>(K));
    // Merging creates new rates and variances, so the earlier check of the groups does not cover
    // them.
    ClusterRun::checkSeries(merged, n, o, "Cluster");

    // The handler may already hold other results. Remembering the count lets the later steps
    // address only the clusters added here.
    const int32_t iFirst = pHandler->GetNumCalcData();
    bool bStopped = !mayContinue(pTracker);
    if (!bStopped) {
        // Every cluster is fitted on the cohort's own values of the independent variable: the model
        // selection shifts them by their whole minimum and leaves them so.
        const Matrix X0 = *gpmX;
        // The row counter lives outside the loop, because clusterInputs continues through the
        // merged matrix from one cluster to the next.
        int32_t r = 0;
        for (int32_t c = 0; c < K; ++c) {
            auto pY = std::make_unique<Matrix>();
            auto pSE = std::make_unique<Matrix>();
            auto pW = std::make_unique<ColumnVector>();
            ClusterRun::clusterInputs(o.iErrorModel, o.bLog, o.dRatesPerN, merged.capcvY[c], D, r, *pY, *pSE, *pW);
            // SelMod is not handed the data of the cluster as arguments, so response, errors and
            // weights are placed in the calculator's members before each call.
            gpmY = std::move(pY);
            gpmSE = std::move(pSE);
            gpcvWgt = std::move(pW);
            *gpmX = X0;
            // The selection fills the cluster's result; the handler takes it afterwards.
            auto pCluster = std::make_unique<bmCalcData>(*pResult);
            SelMod(pCluster.get(), pTracker, iCohort, iTask, nullptr);
            // Ownership moves to the handler, so pCluster is null afterwards and the result is
            // reached through GetCalcData.
            pHandler->AddCalcData(std::move(pCluster));
            // The check follows the hand-over, so after a cancellation the handler holds results
            // only up to the current cluster, possibly fewer than K.
            if (cancelled(pTracker)) break;
        }
        *gpmX = X0;
        // The loop may have ended early, and the labelling below needs a result for every cluster,
        // so the state is taken again.
        bStopped = cancelled(pTracker);
    }

    if (!bStopped) {
        // These labels describe the partition the criterion chose. If it chose 4 clusters and the
        // MADWD step settled on 3, there are four labels here but three results.
        BmVector<BmString> vCritLabels;
        ClusterLabels::GetClusterRangeLabels(gvClusterFormats, Kcrit, output, vCritLabels);
        // The loop starts at iFirst so that results already in the handler keep their own cluster
        // details.
        for (int j = iFirst; j < pHandler->GetNumCalcData(); ++j) {
            bmCalcData* p = pHandler->GetCalcData(j);
            p->SetClusterFlag(output.bExactFit);
            p->SetBestNumClusters(K);
            if (pMADWD) p->SetClusterMDWD(pMADWD.get());
            p->SetOriginalNumClustersGrpLabels(vCritLabels);
        }
        ClusterRun::labelClusters(
            *pHandler, iFirst, K, P.vvlClusterGroups, gvClusterFormats, pResult->GetCohortLabel(),
            [&output](int32_t c) { return output.vPartitions[c].dTotalSSE; }, pTracker);
    } else {
        // An empty list is set here because the labels are stored at the end of either branch, and
        // a stopped run has no complete set.
        pHandler->SetAllClusterAgeGroupLabels(BmVector<BmVector<BmString>>());
    }
    BmVector<bmAdjustVarFormat> vFormats;
    for (const bmAdjustVarFormat& f : gvClusterFormats) vFormats.AddElement(f);
    // The formats have to be set before the store call on the next line, and this happens for
    // stopped runs too.
    pHandler->SetInitialClusterCompression(vFormats);
    pHandler->StoreInitialClusterCompression();
    if (!bStopped) {
        // In a run that was not stopped an exception is passed on to the caller, unlike in the
        // other branch.
        pHandler->StoreBestFitEachCluster(iCohort);
    } else {
        // A fit cut short may lack its best model; the cancelled run abandons its file anyway.
        try {
            pHandler->StoreBestFitEachCluster(iCohort);
        } catch (BmException&) {
        }
    }
    // This comes last because either branch above must have set the label lists first.
    pHandler->StoreAllClusterAgeGroupLabels();
} catch (...) {
    BmRethrowWithCallpath("ClusterMod()", kCalc, BmStdConversion::Announce);
}
