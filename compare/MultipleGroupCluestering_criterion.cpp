// MultipleGroupCluestering: the number of clusters of a cohort's groups by the cluster BIC.
#include <algorithm>
#include <cmath>
#include <exception>

#include "compare/MultipleGroupComparabilityTest.h"
#include "compare/MultipleGroupCluestering.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "stats/GeneralCombination.h"
#include "stats/MatrixOperation.h"


namespace {

const char* const kClass = "MultipleGroupCluestering";

// A null tracker reads as not cancelled, and the two helpers below do nothing for it, so the step
// can run without any progress display.
bool cancelled(const BmProgressInterface* tracker) { return tracker != nullptr && tracker->GetIsCancelled(); }

void setPosition(BmProgressInterface* tracker, int32_t position)
{
    if (tracker != nullptr) tracker->SetPosition(position);
}

void setText(BmProgressInterface* tracker, const char* text)
{
    if (tracker != nullptr) tracker->SetProcessText(text);
}

// The names are stored in lower case because criterionCode() lowers the caller's name before it
// compares.
struct NamedCode {
    const char* name;
    int32_t code;
};

// The first part of a name says how each candidate fit chooses its number of bendmarks; the
// number of clusters is chosen by the cluster BIC for every name.
constexpr NamedCode kCriteria[] = {
    {"jperm-cbic", 0}, {"jmbic-cbic", 1}, {"jbic-cbic", 2}, {"jmic-cbic", 3}, {"jbic3-cbic", 4},
    {"wbic1", 6},      {"wbic2", 7},      {"wbic3", 8},     {"wbic4", 9},
};

}  // namespace

// Looks the name up without regard to case: "JBIC-CBIC" gives 2, and a name that is not in the
// table gives -1.
int32_t MultipleGroupCluestering::criterionCode(BmString name)
{
    name.ToLowercase();
    for (const NamedCode& c : kCriteria)
        if (name == c.name) return c.code;
    return -1;
}

// Looks for a partition with no error left, whose logarithm chooseByClusterBIC() could not use.
// The flag is set to true here but not cleared, so the caller has to pass it in as false. The
// return value is -1, which stands for no number of clusters chosen.
int32_t MultipleGroupCluestering::checkExactFit(bool& bExactFit, const OneDimensionArray<PartitionInfo>& partitions)
{
    // A total below zero can only be rounding of an exact fit; its logarithm is not a number.
    for (int32_t K = 1; K <= partitions.GetSize(); ++K) {
        if (partitions[K - 1].dTotalSSE <= 0.0) {
            bExactFit = true;
            break;
        }
    }
    return -1;
}

// Scores the best partition for each K as ln(SSE / N) + p ln(N) / N and returns the K with the
// smallest score, so an extra cluster must lower the error enough to pay for its parameters. N and
// the totals must be above 0; checkExactFit() rules out the zero totals beforehand. The scores
// stay in cvBIC, indexed by K. An empty list gives -1 and an empty vector.
int32_t MultipleGroupCluestering::chooseByClusterBIC(ColumnVector& cvBIC,
                                                     const OneDimensionArray<PartitionInfo>& partitions, int32_t N)
try {
    const int32_t n = partitions.GetSize();
    cvBIC.ReSize(n);
    if (n == 0) return -1;
    int32_t chosen = -1;
    double best = 0.0;
    for (int32_t K = 1; K <= n; ++K) {
        const PartitionInfo& part = partitions[K - 1];
        // The count starts at K - 1 for the split into clusters, and each cluster then adds its
        // lMBETA plus two per bendmark. Two clusters with lMBETA 2 and with 1 and 0 bendmarks give
        // p = 1 + 4 + 2 = 7.
        int32_t p = K - 1;
        for (int32_t c = 0; c < part.vClusterResults.GetSize(); ++c) {
            const MultipleGroupBMResults& fit = part.vClusterResults[c];
            const int32_t k = fit.lCommonK;
            // The outputs start at lMinK bendmarks, so the model with k of them sits at offset k -
            // lMinK.
            const int32_t m = fit.arrBestModelOutput[0].capcModelOutput[k - fit.lMinK].lMBETA;
            p += m + 2 * k;
        }
        const double dN = static_cast<double>(N);
        const double bic = std::log(part.dTotalSSE / dN) + std::log(dN) * static_cast<double>(p) / dN;
        cvBIC(K) = bic;
        // Strictly smaller: ties go to the smaller number of clusters.
        if (K == 1 || bic < best) {
            best = bic;
            chosen = K;
        }
    }
    return chosen;
} catch (...) {
    BmRethrowWithCallpath("chooseByClusterBIC()", kClass, BmStdConversion::Announce);
}

// Returns the chosen number or throws, so a caller can index vPartitions with K - 1. The exact fit
// is tested first because lNumClusters is then -1 and would otherwise be reported as merely out of
// range.
int32_t MultipleGroupCluestering::numClustersOrThrow(const MultipleGroupCluestering_ModelOutput& output)
try {
    if (output.bExactFit) {
        // Finds the smallest K whose total is not above 0, for the message: totals of 5.2, 0.7 and
        // 0 give 3.
        int32_t K = 1;
        while (K <= output.vPartitions.GetSize() && output.vPartitions[K - 1].dTotalSSE > 0.0) ++K;
        BmException::Generatef("The groups are fitted exactly: the best partition into %d clusters has a total "
                               "error of 0, so the cluster BIC cannot choose the number of clusters and the cohort "
                               "cannot be clustered.",
                               kClass, static_cast<int>(K));
    }
    const int32_t K = output.lNumClusters;
    if (K < 1 || K > output.vPartitions.GetSize())
        BmException::Generatef("Number of clusters (value=%d) is out of range, [1, %d].", kClass,
                               static_cast<int>(K), static_cast<int>(output.vPartitions.GetSize()));
    return K;
} catch (BmException& e) {
    e.AddCallpath("numClustersOrThrow()", kClass);
    throw;
}

// Runs the step in a fixed order: check the sizes, fit the candidate clusters, find the best
// partition for each K, then choose K by the cluster BIC. It works on local copies and fills the
// output in one block at the end, so a cancelled run leaves the output as it was.
void MultipleGroupCluestering::ChooseNumClustersByCriterion(MultipleGroupCluestering_ModelOutput& output,
                                                            const MultipleGroupCluestering_ModelInfo& input,
                                                            BmProgressInterface* tracker)
try {
    MultipleGroupCluestering_ModelInfo work = input;
    ClassesRandomFuns::RandomZeroToOne R = input.bestModelInfo.cRandomZeroToOne;
    const BendMkActionData& data = work.groupData;
    const int32_t G = data.capcvX.GetSize();

    const int32_t code = criterionCode(work.strCriterion);
    // A name that is not in the table leaves the method already set in the input in force.
    if (code >= 0) work.bestModelInfo.lBMBICMethod = code;
    work.lAutoCorrType = 0;
    // G groups cannot form more than G clusters, and the size check and the partition search below
    // both rely on this cap.
    work.lMaxNumClusters = std::min(work.lMaxNumClusters, G);
    const int32_t Kmax = work.lMaxNumClusters;

    // Refused before any fit: a search that cannot run to its end is not started.
    MultipleGroupComparabilityTest::checkNumPermutations(work.bestModelInfo.lNumPerm);
    checkSearchSize(work.strOrder, G, Kmax);

    BinomialTable table;
    GeneralCombination::binomialTable(table, G);

    if (cancelled(tracker)) {
        setPosition(tracker, 100);
        setText(tracker, "Canceling...");
        return;
    }

    OneDimensionArray<MultipleGroupBMResults> candidates;
    evaluateCandidateClusters(candidates, R, table, work, tracker);
    setPosition(tracker, 40);

    OneDimensionArray<PartitionInfo> partitions;
    if (cancelled(tracker)) {
        setText(tracker, "Canceling...");
    } else {
        findBestPartitions(partitions, candidates, table, work.strOrder, G, Kmax);
        setPosition(tracker, 50);
    }

    int32_t chosen = 0;
    bool exactFit = false;
    if (!cancelled(tracker)) chosen = checkExactFit(exactFit, partitions);

    ColumnVector bic;
    if (cancelled(tracker)) {
        setText(tracker, "Canceling...");
    } else if (!exactFit) {
        // ln of a zero error is never taken: an exact fit stops the choice above.
        chosen = chooseByClusterBIC(bic, partitions, MatrixOperation::totalRows(data.capcvX));
    }
    // This is the last exit before the output is touched.
    if (cancelled(tracker)) return;

    MDWDInfo mdwd;
    mdwd.cvEta = input.cvEta;
    const int32_t etas = mdwd.cvEta.Nrows();
    mdwd.mMDWD3.ReSize(etas, 3);
    // Each eta starts from the number chosen by the cluster BIC: etas 0.5 and 1 with 3 clusters
    // chosen give the rows (0.5, 3, 0) and (1, 3, 0).
    for (int32_t e = 1; e <= etas; ++e) {
        mdwd.mMDWD3(e, 1) = mdwd.cvEta(e);
        mdwd.mMDWD3(e, 2) = static_cast<double>(chosen);
        // Column 3 is not used by this step and stays 0.
    }
    mdwd.mMDWD4 = mdwd.mMDWD3;

    output.vPartitions = partitions;
    output.lNumClusters = chosen;
    output.cvClusterBIC = bic;
    output.vPermResults._release_AllocatedStorage();
    output.bExactFit = exactFit;
    output.vCandidateResults = candidates;
    output.mdwdInfo = mdwd;
    // Hands on the generator as the fits left it, so that later draws can continue its sequence
    // instead of repeating it.
    output.randomGen = R;
    output.releaseData();
    setPosition(tracker, 60);
} catch (...) {
    BmRethrowWithCallpath("ChooseNumClustersByCriterion()", kClass, BmStdConversion::Announce);
}
