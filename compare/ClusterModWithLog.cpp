// bmCalculator: the developer variant of the clustering run that logs its settings and partitions.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "compare/ClusterAgeSeries.h"
#include "compare/ClusterFitting.h"
#include "compare/ClusterLabels.h"
#include "compare/ClusterLog.h"
#include "compare/ClusterRun.h"
#include "compare/MultipleGroupComparabilityTest.h"
#include "compare/MultipleGroupCluestering.h"
#include "foundation/BmCallpath.h"
#include "engine/bmCalculator.h"
#include "foundation/BmException.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmTable.h"
#include "session/bmSession.h"
#include "session/bmVariable.h"
#include "stats/MatrixOperation.h"
#include "stats/WeightMatrices.h"

namespace {

// Runs the clustering search over a cohort's groups, writes its settings and partitions to a text
// log, and stores one result per cluster. The search output settles the number of clusters K, and
// K copies of the cohort's result are then appended to the handler. Each pass merges the age
// groups by cluster, checks the merged series, obtains the phis, builds weight matrices from them
// and fits the models, whose tables and tests go into the appended results. A cancel between these
// steps ends the passes, yet the labelling after them still runs.
const char* const kCalc = "bmCalculator";

// Every cohort of every run appends to the same few log files: one writer at a time, and a
// cohort's entries as one block.
std::mutex& logMutex()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together, so they all lock the same object.
    static std::mutex m;
    return m;
}

// Without a progress object there is nobody to cancel, so the run goes on.
bool proceed(const BmProgressInterface* p) { return p == nullptr || p->GetShouldContinue(); }

// A formatted independent variable: each graph x becomes the leading number of the label of
// the format line that holds it (0 for a label that begins with no number), so the graph
// shows the values the labels name rather than the codes of the design.
void labelXValues(bmTable& T, const bmSession* pSession)
{
    // Without a session, an independent variable or a format with lines, the graph keeps its x
    // values.
    const bmVariable* pVar = pSession == nullptr ? nullptr : pSession->GetBMVar(bmSession::VAR_INDEPENDENT);
    const BmFormat* F = pVar != nullptr && pVar->HasFormat() ? pVar->GetFormat() : nullptr;
    if (F == nullptr || F->GetNumLines() == 0) return;
    // The format is searched by text, so the number must be spelled to suit its type. For these
    // two types 1999.9999999 is rounded to "2000"; otherwise 17 significant digits keep the exact
    // double.
    const bool bWhole = F->GetDataType() == 'I' || F->GetDataType() == 'S';
    Matrix graph = T.GetGraphMatrix();
    for (int32_t i = 1; i <= graph.Nrows(); ++i) {
        char text[64];
        if (bWhole) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(graph(i, 1))));
        else std::snprintf(text, sizeof text, "%.17g", graph(i, 1));
        const int32_t line = F->GetIndexFromValue(text, true, true);
        // An x that no format line holds stays as it is; it is not set to 0.
        if (line < 0) continue;
        const std::string label = F->GetLine(line).GetLabel().GetCString();
        double d = 0.0;
        // Reading stops at the first character that cannot belong to the number: "1975-1979" gives
        // 1975. Leading blanks and a plus sign are not skipped, so a label starting with either
        // gives 0.
        const auto r = std::from_chars(label.data(), label.data() + label.size(), d);
        graph(i, 1) = r.ec == std::errc() ? d : 0.0;
    }
    // The loop changed a local copy, so the table sees the new values only through this call.
    T.SetGraphMatrix(graph);
}

// Lets a single number go through matrixBlock, so that it is logged like a matrix: 3 appears with
// dimensions (1,1) and the text "3.0000000000,".
Matrix oneByOne(double v)
{
    Matrix m(1, 1);
    m(1, 1) = v;
    return m;
}

// Rows and columns count from 1, so this is the test to make before reading element (rows, cols).
bool has(const Matrix& m, int32_t rows, int32_t cols) { return m.Nrows() >= rows && m.Ncols() >= cols; }

}  // namespace

// ---- the log text ----

std::string ClusterLog::matrixBlock(const std::string& title, const Matrix& M)
{
    std::string s = "\n" + title + "\n";
    s += "Dinmenstions:(" + std::to_string(M.Nrows()) + "," + std::to_string(M.Ncols()) + ")\n";
    // The longest finite double in this notation takes 321 characters: a sign, 309 digits, the
    // point and 10 decimals.
    char buffer[512];
    for (int32_t i = 1; i <= M.Nrows(); ++i) {
        for (int32_t j = 1; j <= M.Ncols(); ++j) {
            // "%.10f" in the C locale, whatever the process locale says.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, M(i, j), std::chars_format::fixed, 10);
            // Should a conversion fail, the comma below is still written, so the later values keep
            // their column.
            if (r.ec == std::errc()) s.append(buffer, r.ptr);
            s += ",";
        }
        s += "\n";
    }
    return s;
}

std::string ClusterLog::runBlock(int32_t kMax, int32_t kMin, int32_t numPerm, int32_t maxClusters,
                                 const OneDimensionArray<BmString>& groupIds, int32_t K,
                                 const OneDimensionArray<PartitionInfo>& partitions)
{
    std::string s;
    s += matrixBlock("lKMax is ", oneByOne(kMax));
    s += matrixBlock("lKMin is ", oneByOne(kMin));
    s += matrixBlock("lNumAllPerm is ", oneByOne(numPerm));
    s += matrixBlock("lMaxNumClust is ", oneByOne(maxClusters));
    // The array counts from 0 but the log from 1, so groupIds[0] is written as group index 1.
    for (int32_t i = 1; i <= groupIds.GetSize(); ++i)
        s += "(Group Index, Group ID) = (" + std::to_string(i) + ", " + groupIds[i - 1].GetCString() + ")\n";
    s += matrixBlock("lBestNumClusters is ", oneByOne(K));
    // Each partition is logged, not just the one for K. Entry m - 1 is the partition into m
    // clusters, the same indexing by which the run picks its own.
    for (int32_t m = 1; m <= partitions.GetSize(); ++m) {
        s += matrixBlock("lNumClust : --- ", oneByOne(m));
        const MatrixOperation::NestedList lists =
            MatrixOperation::toVectorOfVectors(partitions[m - 1].vvlClusterGroups);
        s += matrixBlock("Best clusters: ", MatrixOperation::vectorOfVectorsToMatrix(lists));
    }
    return s;
}

std::string ClusterLog::fileName(const BmString& sCriterion, const BmString& sOrder)
{
    // Criterion "JBIC-CBIC" with order "ordered" gives
    // "ClusteringResult-JBIC-CBIC-Type-ordered.txt". Runs that share both settings therefore share
    // a file.
    return std::string("ClusteringResult-") + sCriterion.GetCString() + "-Type-" + sOrder.GetCString() + ".txt";
}

std::filesystem::path ClusterLog::folder(const bmSession* pSession)
{
    namespace fs = std::filesystem;
    // The file system calls report through ec instead of throwing. An empty path is the answer on
    // failure, and the caller then skips the log.
    std::error_code ec;
    fs::path base;
    if (pSession != nullptr) {
        BmString data;
        pSession->GetString(bmSession::STR_DATA_FILE, &data);
        if (!data.GetIsEmpty()) {
            const fs::path p = fs::path(data.GetCString()).parent_path();
            // A data file name without a directory part has an empty parent, and the current
            // directory is used instead.
            if (!p.empty() && fs::is_directory(p, ec)) base = p;
        }
    }
    if (base.empty()) base = fs::current_path(ec);
    // ec belongs to the last call made. A failed directory test above is overwritten by
    // current_path, so only a failure to find any base ends here.
    if (ec) return {};
    const fs::path dir = base / "clustering";
    // Created once; an existing link or file of that name is never written through.
    if (fs::is_symlink(fs::symlink_status(dir, ec))) return {};
    // The returned bool is of no use, as it is also false for a folder that already exists. The
    // error code and the type test below decide.
    fs::create_directory(dir, ec);
    if (ec || !fs::is_directory(fs::symlink_status(dir, ec))) return {};
    return dir;
}

bool ClusterLog::append(const std::filesystem::path& file, const std::string& text)
{
    // The lock is declared before the stream, so on return the stream is destroyed first: the file
    // is flushed and closed while the mutex is still held.
    std::lock_guard<std::mutex> lock(logMutex());
    // Append mode creates a missing file and writes at its end; binary mode keeps each newline as
    // a single character.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) return false;
    out << text;
    return static_cast<bool>(out);
}

// ---- the run ----

void bmCalculator::ClusterModWithLog(bmCalcData* pResult, BmProgressInterface* pProgress, bmCalcDataHandler* pHandler,
                                     int32_t, std::vector<std::vector<std::vector<double>>> vAgeGroups)
try {
    // This has to come first, because the code below dereferences the result, the handler and the
    // design matrix without testing them again.
    const ClusterRun::Settings o = ClusterRun::startRun(*this, pResult, pHandler);
    const bmSession* pSession = GetSession();
    const int32_t n = gwNObs;
    const BendMkActionData groups = ClusterRun::checkedGroups(*this, o, n);
    // A positive iNMid raises both limits for the search: with iNEnd 2 and iNBetween 2 it gets 3
    // and 4. At 0 they pass unchanged.
    const int32_t nEnd = o.iNMid > 0 ? o.iNEnd + 1 : o.iNEnd;
    const int32_t nBetween = o.iNMid > 0 ? o.iNBetween + 2 : o.iNBetween;
    MultipleGroupCluestering_ModelInfo input = ClusterRun::clusteringInput(groups, o, 0, nEnd, nBetween);

    MultipleGroupCluestering_ModelOutput output;
    MultipleGroupCluestering search;
    search.ChooseNumClustersByCriterion(output, input, pProgress);
    // Kept from the search output and handed to the model fits, so they work with the search's
    // generator rather than a newly seeded one.
    ClassesRandomFuns::RandomZeroToOne generator = output.randomGen;
    const int32_t Kraw = output.lNumClusters;

    const std::filesystem::path dir = ClusterLog::folder(pSession);
    // The raw number of clusters is logged before numClustersOrThrow can reject it, so the log
    // also covers such runs. The result of append is ignored: a file that cannot be opened does
    // not stop the run.
    if (!dir.empty())
        ClusterLog::append(dir / ClusterLog::fileName(o.sCriterion, o.sOrder),
                           ClusterLog::runBlock(o.iMaxK, o.iMinK, o.iNumPerm, o.iMaxClusters, groups.capstrGroupIDs,
                                                Kraw, output.vPartitions));

    // A search cut short leaves nothing to fit; an exact fit leaves no number of clusters.
    if (output.vPartitions.GetSize() == 0) return;
    const int32_t K = MultipleGroupCluestering::numClustersOrThrow(output);

    // The position of the first new result, taken before anything is added. With 1 result present
    // and K = 3, the clusters use positions 1, 2 and 3.
    const int32_t iFirst = pHandler->GetNumCalcData();
    for (int32_t c = 0; c < K; ++c) pHandler->AddCalcData(std::make_unique<bmCalcData>(*pResult));

    const PartitionInfo& P = output.vPartitions[K - 1];
    // At least one pass is made, even when the matrix has no rows.
    const int32_t passes = std::max<int32_t>(output.mdwdInfo.mMDWD4.Nrows(), 1);
    for (int32_t pass = 0; pass < passes && proceed(pProgress); ++pass) {
        Matrix D;
        const BendMkActionData merged = ClusterRun::mergeClusters(*this, n, K, P.vvlClusterGroups, vAgeGroups, o, D);
        ClusterRun::checkSeries(merged, n, o, "Cluster");

        BestBMRegModel_ModelInfo B = input.bestModelInfo;
        B.cRandomZeroToOne = generator;
        B.cBendMkActionData = merged;

        bool go = true;
        for (int32_t c = 0; c < K && go; ++c) go = proceed(pProgress);
        if (!go) break;
        ClusterTrialFitSettings trial = ClusterTrialFitSettings::fromBaseModelInfo(B.cBaseBMRegModel_ModelInfo, o.iMaxK);
        // The trial fits must not take over predefined taus, so the list is emptied and its flag
        // cleared together.
        trial.cvTauPredefined.ReSize(0);
        trial.bUseTauPredefined = false;
        trial.lFittingMethods = trial.lSearchMethod = trial.lJumpModel = 0;
        trial.dJumpPoint = -1.0;
        trial.dBMSigLevel = o.dBMAlpha;
        ColumnVector phis;
        ClusterFitting::fitClusterModels(phis, 0, o.dPhi, merged, trial);

        OneDimensionArray<Matrix> W, V, R, Rinv;
        W.initialize(K);
        V.initialize(K);
        R.initialize(K);
        Rinv.initialize(K);
        int32_t first = 1;
        for (int32_t c = 0; c < K && go; ++c) {
            const int32_t m = merged.capcvX[c].Nrows();
            ColumnVector v(m);
            // mV holds the variances of all clusters along one diagonal, one series after another.
            // With 20 observations per cluster, the second cluster starts at first = 21 and reads
            // elements 21 to 40.
            for (int32_t i = 1; i <= m; ++i) v(i) = merged.mV(first + i - 1, first + i - 1);
            // phis counts from 1 and cluster c from 0, and the value for cluster c sits at c + 2;
            // element 1 is not used here.
            buildWeightMatrices(W[c], V[c], R[c], Rinv[c], v, phis(c + 2), 0);
            first += m;
            go = proceed(pProgress);
        }
        if (!go || !proceed(pProgress)) break;

        OneDimensionArray<BestBMRegModel_ModelOutput> fits;
        MultipleGroupComparabilityTest test;
        test.fitEachGroupBestModel(fits, generator, W, V, R, Rinv, B, pProgress);

        for (int32_t c = 0; c < K; ++c) {
            bmCalcData& result = *pHandler->GetCalcData(iFirst + c);
            const BestBMRegModel_ModelOutput& fit = fits[c];
            for (int32_t k = o.iMinK; k <= o.iMaxK; ++k) {
                // Model outputs start at iMinK, not at 0 bends: with iMinK = 1, the model for k =
                // 3 is at position 2. The loop ends early if fewer models came back.
                const int32_t pos = k - o.iMinK;
                if (pos >= fit.capcModelOutput.GetSize()) break;
                bmTable T = ClusterLog::tableOf(fit.capcModelOutput[pos], merged.capcvY[c], *gpmX, o.bLog, k);
                labelXValues(T, pSession);
                result.AddModel(T);
            }
            for (int32_t e = 0; e < fit.capcPermutationResults.GetSize(); ++e) {
                const PermutationResults& pr = fit.capcPermutationResults[e];
                bmFTest t(static_cast<int16_t>(pr.lK0), static_cast<int16_t>(pr.lK1));
                // A permutation test has one p-value, stored below in both p-value fields. The F
                // values stay 0 and the second p-value 1.
                t.SetHasSecondStat(false);
                t.SetAlpha(pr.dAlpha);
                t.SetF(0.0);
                t.SetSecondF(0.0);
                t.SetPValue(pr.dPValue);
                t.SetSecondPValue(1.0);
                t.SetPermPVal(pr.dPValue);
                t.SetDegFdmDenom(pr.lDenominatorDF);
                t.SetStandardDegFdmNum(pr.lNumeratorDF);
                t.SetSecondDegFdmNum(0);
                t.SetNumPerm(pr.lNumAllPerm);
                result.AddFTest(t);
            }
            result.SetBestFit(static_cast<int16_t>(fit.lBestBMNum));
            result.SetClusterFlag(output.bExactFit);
            result.SetBestNumClusters(K);
        }
    }

    // Labels, ranges and Q values are stored whatever the fits did.
    ClusterRun::labelClusters(
        *pHandler, iFirst, K, P.vvlClusterGroups, gvClusterFormats, pResult->GetCohortLabel(),
        [&output](int32_t c) {
            // Here c picks a partition, not a cluster of the chosen one: for K = 3 the values come
            // from the partitions into 1, 2 and 3 clusters. The total is used when no cluster
            // values were kept.
            const ColumnVector& sse = output.vPartitions[c].cvClusterSSE;
            return sse.Nrows() >= 1 ? sse(1) : output.vPartitions[c].dTotalSSE;
        },
        nullptr);
} catch (...) {
    BmRethrowWithCallpath("ClusterModWithLog()", kCalc, BmStdConversion::Announce);
}

bmTable ClusterLog::tableOf(const BaseBMRegModel_ModelOutput& M, const ColumnVector& cvY, const Matrix& mX, bool bLog,
                            int32_t k)
{
    // Values go back to the rate scale only for a log-linear model.
    auto scale = [bLog](double v) { return bLog ? std::exp(v) : v; };
    bmTable T;
    const int32_t nObs = M.lNumObs;
    // An absent series leaves a null pointer, and its graph column is then filled with 0.
    const ColumnVector* pPred = M.capcvPredY.GetSize() > 0 ? &M.capcvPredY[0] : nullptr;
    const ColumnVector* pErr = M.capcvErrors.GetSize() > 0 ? &M.capcvErrors[0] : nullptr;
    Matrix graph(nObs, 4);
    graph = 0.0;
    for (int32_t i = 1; i <= nObs; ++i) {
        // The real values of the independent variable of the cohort, row i.
        graph(i, 1) = i <= mX.Nrows() ? mX(i, 2) : static_cast<double>(i - 1);
        graph(i, 2) = i <= cvY.Nrows() ? scale(cvY(i)) : 0.0;
        graph(i, 3) = pPred != nullptr && i <= pPred->Nrows() ? scale((*pPred)(i)) : 0.0;
        graph(i, 4) = pErr != nullptr && i <= pErr->Nrows() ? scale((*pErr)(i)) : 0.0;
    }
    T.SetGraphMatrix(graph);
    for (int32_t b = 1; b <= k && b <= M.cvTau.Nrows(); ++b) {
        // Without a row of limits, the bend itself serves as both: 1990 is stored with the range
        // 1990 to 1990.
        const double lo = has(M.mTauCI, b, 2) ? M.mTauCI(b, 1) : M.cvTau(b);
        const double hi = has(M.mTauCI, b, 2) ? M.mTauCI(b, 2) : M.cvTau(b);
        T.AddBendmark(M.cvTau(b), lo, hi, true);
    }
    const BMMParameterResults& pr = M.cBMMParameterResults;
    const Matrix* pCoef = pr.capmGeneralParam.GetSize() > 0 ? &pr.capmGeneralParam[0] : nullptr;
    // k bends make k + 1 segments, and each takes two coefficient rows, intercept then slope:
    // segment 2 reads rows 3 and 4. The first segment without complete rows ends the loop, so the
    // stored segments have no gaps.
    for (int32_t s = 1; s <= k + 1; ++s) {
        if (pCoef == nullptr || !has(*pCoef, 2 * s, 4) || !has(M.mAPCTable, s, 10)) break;
        const Matrix& C = *pCoef;
        const Matrix& A = M.mAPCTable;
        bmLineSegment seg;
        seg.SetIntercept(C(2 * s - 1, 1), C(2 * s - 1, 4), C(2 * s - 1, 2), C(2 * s - 1, 3), true);
        seg.SetSlope(C(2 * s, 1), C(2 * s, 4), C(2 * s, 2), C(2 * s, 3), true);
        seg.SetAPC(A(s, 6), A(s, 7), A(s, 5), true, A(s, 10), A(s, 9));
        seg.SetRange(A(s, 1), A(s, 2));
        T.AddLineSegment(seg);
    }
    const Matrix* pDiff = pr.capmStandardParam.GetSize() > 0 ? &pr.capmStandardParam[0] : nullptr;
    for (int32_t r = 1; r <= k; ++r) {
        // The difference at bend r is in row r + 2, so with k = 2 rows 3 and 4 are read. With k =
        // 0 there is none.
        if (pDiff == nullptr || !has(*pDiff, r + 2, 4)) break;
        const Matrix& S = *pDiff;
        T.AddSlopeDiff(S(r + 2, 1), S(r + 2, 2), S(r + 2, 3), S(r + 2, 4), true);
    }
    if (has(M.mAAPCTable, 1, 10)) {
        const Matrix& A = M.mAAPCTable;
        T.AddAAPC(A(1, 1), A(1, 2), A(1, 5), A(1, 6), A(1, 7), true, A(1, 10), A(1, 9));
    }
    T.SetPassedMADWD(false);
    T.SetBIC(0.0);
    // The conversion drops any fraction, so 12.7 becomes 12.
    T.SetDF(static_cast<int16_t>(M.dDegreeFreedom));
    T.SetNObs(static_cast<int16_t>(M.lNumObs));
    T.SetNParm(static_cast<int16_t>(M.lNumParam));
    T.SetSSE(M.dRSS);
    T.SetCMSE(M.dMSE);
    T.SetUDF(0.0);
    return T;
}
