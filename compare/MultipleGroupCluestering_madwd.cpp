// MultipleGroupCluestering: the number of clusters lowered by the minimum APC difference worth detecting.
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>

#include "compare/MultipleGroupCluestering.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "stats/SortingFuns.h"

namespace {

const char* const kClass = "MultipleGroupCluestering";

// The one line that every helper of the rule writes when an error passes through it.
void announce(const char* name) { std::cout << "Exception caught in MultipleGroupCluestering::" << name << std::endl; }

}  // namespace

// Takes the smallest gap between successive X values within a group; values of different groups
// are not compared with each other. If no group has two values, the result is infinity.
double MultipleGroupCluestering::minDistBetweenPoints(const OneDimensionArray<ColumnVector>& capcvX)
try {
    double d = std::numeric_limits<double>::infinity();
    for (int32_t g = 0; g < capcvX.GetSize(); ++g) {
        const ColumnVector& x = capcvX[g];
        for (int32_t i = 1; i < x.Nrows(); ++i) d = std::min(d, std::fabs(x(i + 1) - x(i)));
    }
    return d;
} catch (...) {
    announce("minDistBetweenPoints");
    BmRethrowWithCallpath("minDistBetweenPoints()", kClass, BmStdConversion::Announce);
}

// Merges the X values of all groups into one ascending list and drops each value that lies within
// dTol of the one before it. A chain of close values therefore shrinks to its first: with a
// tolerance of 0.06, the values 1.00, 1.05 and 1.10 leave just 1.00. Throws when the groups hold
// no values at all.
void MultipleGroupCluestering::getDistinctX(ColumnVector& cvOut, const OneDimensionArray<ColumnVector>& capcvX,
                                            double dTol)
try {
    int32_t n = 0;
    for (int32_t g = 0; g < capcvX.GetSize(); ++g) n += capcvX[g].Nrows();
    if (n < 1) BmException::Generate("There are no X values to take the distinct values of.", kClass);
    ColumnVector all(n);
    int32_t r = 0;
    for (int32_t g = 0; g < capcvX.GetSize(); ++g)
        for (int32_t i = 1; i <= capcvX[g].Nrows(); ++i) all(++r) = capcvX[g](i);
    SortingFuns::sortColumnVector(all);
    // The smallest value is kept without a test; the check on n above guarantees that it exists.
    std::vector<double> kept{all(1)};
    // Each value is compared with its sorted predecessor, not with the last value kept.
    for (int32_t i = 2; i <= n; ++i)
        if (all(i) > all(i - 1) + dTol) kept.push_back(all(i));
    cvOut.ReSize(static_cast<int32_t>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) cvOut(static_cast<int32_t>(i + 1)) = kept[i];
} catch (...) {
    announce("getDistinctX");
    BmRethrowWithCallpath("getDistinctX()", kClass, BmStdConversion::Announce);
}

// Computes the APC at each X from the slope of its segment. cvBeta(m) is the first slope and
// cvBeta(m + j) the change at bendmark j, so the slope is a running sum. Both cvX and cvTau must
// be ascending, as each is walked once. A slope of 0.02 with a change of -0.05 gives an APC of
// 2.02 before the bendmark and -2.96 from it on.
void MultipleGroupCluestering::computeAPC_cvBetaDelta(const ColumnVector& cvX, const ColumnVector& cvTau,
                                                      const ColumnVector& cvBeta, int32_t m, double dTol,
                                                      ColumnVector& cvAPC)
try {
    const int32_t n = cvX.Nrows();
    const int32_t k = cvTau.Nrows();
    if (cvAPC.Nrows() < n)
        BmException::Generatef("APC vector holds %d entries; %d X values need one each.", kClass,
                               static_cast<int>(cvAPC.Nrows()), static_cast<int>(n));
    // The percentage change of the slope: the same formula on every model scale (on a linear
    // scale it reads the slope as if it were a log-scale slope).
    double s = cvBeta(m);
    double apc = 100.0 * (std::exp(s) - 1.0);
    if (k == 0) {
        for (int32_t i = 1; i <= n; ++i) cvAPC(i) = apc;
        return;
    }
    int32_t i = 1, j = 1;
    double t = cvTau(1);
    while (i <= n) {
        if (cvX(i) < t - dTol) {
            cvAPC(i) = apc;
            ++i;
            continue;
        }
        // An X value at or above tau_j - tol belongs to the segment after bendmark j.
        s += cvBeta(m + j);
        apc = 100.0 * (std::exp(s) - 1.0);
        // i stays where it is, so an X that lies past several bendmarks collects each of their
        // slope changes before its APC is stored.
        ++j;
        if (j > k) {
            for (; i <= n; ++i) cvAPC(i) = apc;
            return;
        }
        t = cvTau(j);
    }
} catch (...) {
    announce("computeAPC_cvBetaDelta");
    BmRethrowWithCallpath("computeAPC_cvBetaDelta()", kClass, BmStdConversion::Announce);
}

// Picks the cluster's model with lCommonK bendmarks and returns its APC at each X together with
// its bendmarks. cvTau is resized here, but cvAPC must already have room for each X, or the inner
// call throws.
void MultipleGroupCluestering::computeAPC_BMResults(const MultipleGroupBMResults& fit, const ColumnVector& cvX,
                                                    ColumnVector& cvAPC, ColumnVector& cvTau, double dTol)
try {
    if (fit.arrBestModelOutput.GetSize() < 1)
        BmException::Generate("The cluster fit holds no model outputs.", kClass);
    const BestBMRegModel_ModelOutput& all = fit.arrBestModelOutput[0];
    // The models are stored from lMinK upwards: with lMinK = 1 and lCommonK = 3 the position is 2.
    const int32_t pos = fit.lCommonK - fit.lMinK;
    if (pos < 0 || pos >= all.capcModelOutput.GetSize())
        BmException::Generatef("Number of bendmarks of the cluster model (value=%d) is out of range, [%d, %d]",
                               kClass, static_cast<int>(fit.lCommonK), static_cast<int>(fit.lMinK),
                               static_cast<int>(fit.lMinK + all.capcModelOutput.GetSize() - 1));
    const BaseBMRegModel_ModelOutput& model = all.capcModelOutput[pos];
    computeAPC_cvBetaDelta(cvX, model.cvTau, model.cvBetaDelta, model.lMBETA, dTol, cvAPC);
    const int32_t k = model.cvTau.Nrows();
    cvTau.ReSize(k);
    for (int32_t i = 1; i <= k; ++i) cvTau(i) = model.cvTau(i);
} catch (...) {
    announce("computeAPC_BMResults");
    BmRethrowWithCallpath("computeAPC_BMResults()", kClass, BmStdConversion::Announce);
}

// Sets one flag for each X: true away from the bendmarks, false within dTol of one. Both lists are
// walked forwards once, so unsorted input would miss matches and is refused with an exception. X
// values 1 to 5 with a bendmark at 3 and a small tolerance give true, true, false, true, true.
void MultipleGroupCluestering::getX_notInTau(const ColumnVector& cvX, const ColumnVector& cvTau,
                                             std::vector<bool>& flags, double dTol)
try {
    const int32_t n = cvX.Nrows();
    const int32_t k = cvTau.Nrows();
    for (int32_t i = 2; i <= n; ++i)
        if (cvX(i) < cvX(i - 1)) {
            std::cout << "INTERNAL CODING ERROR: cvX not sorted in getX_notInTau" << std::endl;
            BmException::Generate("INTERNAL CODING ERROR: cvX not sorted in getX_notInTau", kClass);
        }
    for (int32_t j = 2; j <= k; ++j)
        if (cvTau(j) < cvTau(j - 1)) {
            std::cout << "INTERNAL CODING ERROR: cvTau not sorted in getX_notInTau" << std::endl;
            BmException::Generate("INTERNAL CODING ERROR: cvTau not sorted in getX_notInTau", kClass);
        }
    flags.assign(static_cast<size_t>(n), true);
    // Without bendmarks all flags stay true, and cvTau(1) below must not be read.
    if (k == 0) return;
    int32_t i = 1, j = 1;
    double t = cvTau(1);
    while (i <= n) {
        const double x = cvX(i);
        if (x < t - dTol) {
            ++i;
        } else if (std::fabs(x - t) < dTol) {
            flags[static_cast<size_t>(i - 1)] = false;
            ++i;
        } else if (x > t + dTol) {
            // This moves to the next bendmark but keeps the same X, which may lie at that one.
            // Once the bendmarks run out, the X values that are left keep their true flags.
            ++j;
            if (j > k) return;
            t = cvTau(j);
        } else {
            // Exactly one tolerance away: not at the bendmark.
            ++i;
        }
    }
} catch (...) {
    announce("getX_notInTau");
    BmRethrowWithCallpath("getX_notInTau()", kClass, BmStdConversion::Announce);
}

// Averages the APC difference over the X range, each stretch weighted by its share of the length
// R. The difference is read at the first X and again at each X whose flag is false, and it holds
// in between. For X at 0, 4 and 10 with a bendmark at 4 and differences of 2 and then 5, the
// result is 0.4 * 2 + 0.6 * 5 = 3.8. Fewer than two points or no positive range gives 0.
double MultipleGroupCluestering::computeClusterDistQuarlo(const ColumnVector& a, const ColumnVector& b,
                                                          const std::vector<bool>& flags, const ColumnVector& x)
try {
    const int32_t n = a.Nrows();
    const double R = n > 1 ? x(n) - x(1) : 0.0;
    if (n == 0 || R <= 0.0) return 0.0;
    if (static_cast<int32_t>(flags.size()) < n)
        BmException::Generatef("Flag list holds %d entries; %d APC values need one each.", kClass,
                               static_cast<int>(flags.size()), static_cast<int>(n));
    double d = std::fabs(a(1) - b(1));
    double x0 = x(1);
    double sum = 0.0;
    // The two ends are left out: the first point has set the starting difference, and the last one
    // closes the final stretch after the loop.
    for (int32_t i = 2; i <= n - 1; ++i) {
        if (!flags[static_cast<size_t>(i - 1)]) {
            sum += (x(i) - x0) / R * d;
            x0 = x(i);
            d = std::fabs(a(i) - b(i));
        }
    }
    // If no inner X is at a bendmark, this stretch is the whole range and the result is just the
    // difference at the first X.
    sum += (x(n) - x0) / R * d;
    return sum;
} catch (...) {
    announce("computeClusterDistQuarlo");
    BmRethrowWithCallpath("computeClusterDistQuarlo()", kClass, BmStdConversion::Announce);
}

// Plain mean of the absolute APC differences over the X values whose flag is true, which leaves
// out those at a bendmark. An empty flag list means that all values count. If nothing is left to
// average the result is -1, which a real distance cannot be.
double MultipleGroupCluestering::computeClusterDist(const ColumnVector& a, const ColumnVector& b,
                                                    const std::vector<bool>& flags)
try {
    const int32_t n = a.Nrows();
    if (n == 0) return -1.0;
    double sum = 0.0;
    int32_t count = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (!flags.empty() && (static_cast<size_t>(i) > flags.size() || !flags[static_cast<size_t>(i - 1)])) continue;
        sum += std::fabs(a(i) - b(i));
        ++count;
    }
    return count == 0 ? -1.0 : sum / count;
} catch (...) {
    announce("computeClusterDist");
    BmRethrowWithCallpath("computeClusterDist()", kClass, BmStdConversion::Announce);
}

// Copies column 2 of mX by row position; v supplies only the number of rows. The rows of mX must
// therefore be in the same order as the distinct X values and at least as many. cvOut is enlarged
// when too short but not shortened.
void MultipleGroupCluestering::GetRealXValues(const ColumnVector& v, const Matrix& mX, ColumnVector& cvOut)
try {
    const int32_t n = v.Nrows();
    if (cvOut.Nrows() < n) cvOut.ReSize(n);
    for (int32_t k = 1; k <= n; ++k) cvOut(k) = mX(k, 2);
} catch (...) {
    announce("GetRealXValues");
    BmRethrowWithCallpath("GetRealXValues()", kClass, BmStdConversion::Announce);
}

// Lowers the chosen number of clusters until neighbouring clusters differ by at least dEta in the
// length-weighted distance. With fewer than two clusters there is no pair to test and the answer
// is 1; a dEta of 0 or below switches the rule off and keeps K. Bendmarks are matched on the
// merged X values, while lengths are measured on realX.
int32_t MultipleGroupCluestering::getNclustersbyMDWD(const MultipleGroupCluestering_ModelOutput& output,
                                                     const MultipleGroupCluestering_ModelInfo& input, double dTol,
                                                     bmClusterMADWD* pRecord, const Matrix& mX, double dEta)
try {
    const int32_t K = output.lNumClusters;
    if (K < 2) return 1;
    if (dEta <= 0.0) return K;
    ColumnVector X, realX;
    getDistinctX(X, input.groupData.capcvX, dTol);
    GetRealXValues(X, mX, realX);
    return lowerWhileNeighboursFail(
        output, X, dTol, true,
        [&](int32_t k, int32_t i, const ColumnVector& a, const ColumnVector& b, const std::vector<bool>& flags) {
            const double D = computeClusterDistQuarlo(a, b, flags, realX);
            // A distance equal to dEta still counts as different. When a record is given, failed
            // pairs are entered as well as passed ones, with clusters numbered from 0.
            const bool passed = D >= dEta;
            if (pRecord != nullptr) pRecord->AddComparison(k, i, i + 1, D, passed);
            return passed;
        });
} catch (...) {
    announce("getNclustersbyMDWD");
    BmRethrowWithCallpath("getNclustersbyMDWD()", kClass, BmStdConversion::Announce);
}

// The same rule with the plain mean of computeClusterDist() as the distance. No comparisons are
// recorded and the pointer argument is not read.
int32_t MultipleGroupCluestering::getNclustersbyMDWD(const MultipleGroupCluestering_ModelOutput& output,
                                                     const MultipleGroupCluestering_ModelInfo& input, double dTol,
                                                     const void* /*pIgnored*/, double dEta)
try {
    const int32_t K = output.lNumClusters;
    if (K < 2) return 1;
    if (dEta <= 0.0) return K;
    ColumnVector X;
    getDistinctX(X, input.groupData.capcvX, dTol);
    return lowerWhileNeighboursFail(
        output, X, dTol, false,
        [&](int32_t, int32_t, const ColumnVector& a, const ColumnVector& b, const std::vector<bool>& flags) {
            // A pair with no X left to compare has distance -1, which is below any dEta that gets
            // this far, so it counts as not different and lowers the number of clusters.
            return !(computeClusterDist(a, b, flags) < dEta);
        });
} catch (...) {
    announce("getNclustersbyMDWD");
    BmRethrowWithCallpath("getNclustersbyMDWD()", kClass, BmStdConversion::Announce);
}

// Starts at the chosen K and tests each cluster against the next one in the best partition into K
// clusters. The first pair that fails the test lowers K by one and the search starts over; a K
// whose pairs all pass is returned. If a pair fails at 4 clusters and both pairs pass at 3, the
// result is 3. The loop ends because K only goes down, and the result is at least 1.
int32_t MultipleGroupCluestering::lowerWhileNeighboursFail(const MultipleGroupCluestering_ModelOutput& output,
                                                           const ColumnVector& X, double dTol, bool bCheckFits,
                                                           const NeighbourTest& differ)
try {
    int32_t K = output.lNumClusters;
    const int32_t n = X.Nrows();
    ColumnVector a(n), b(n), ta, tb;
    std::vector<bool> flags(static_cast<size_t>(n), true);
    while (K >= 2) {
        if (K > output.vPartitions.GetSize())
            BmException::Generatef("Number of clusters (value=%d) is out of range, [1, %d]", kClass,
                                   static_cast<int>(K), static_cast<int>(output.vPartitions.GetSize()));
        const PartitionInfo& P = output.vPartitions[K - 1];
        if (bCheckFits && P.vClusterResults.GetSize() < K)
            BmException::Generatef("The best partition into %d clusters holds %d cluster fits.", kClass,
                                   static_cast<int>(K), static_cast<int>(P.vClusterResults.GetSize()));
        bool lowered = false;
        for (int32_t i = 0; i <= K - 2; ++i) {
            computeAPC_BMResults(P.vClusterResults[i], X, a, ta, dTol);
            computeAPC_BMResults(P.vClusterResults[i + 1], X, b, tb, dTol);
            // Joins the bendmarks of both fits, since the difference of the two curves can change
            // at a bendmark of either.
            ColumnVector T(ta.Nrows() + tb.Nrows());
            for (int32_t r = 1; r <= ta.Nrows(); ++r) T(r) = ta(r);
            for (int32_t r = 1; r <= tb.Nrows(); ++r) T(ta.Nrows() + r) = tb(r);
            // Two sorted lists placed end to end are not sorted in general, and getX_notInTau()
            // throws on unsorted bendmarks.
            if (T.Nrows() > 1) SortingFuns::sortColumnVector(T);
            getX_notInTau(X, T, flags, dTol);
            if (!differ(K, i, a, b, flags)) {
                // The two clusters are not merged: the next round takes the stored best partition
                // into one cluster fewer, which may group the cohort differently, so its pairs are
                // tested from the first.
                --K;
                lowered = true;
                break;
            }
        }
        if (!lowered) break;
    }
    return K < 1 ? 1 : K;
} catch (BmException& e) {
    // Both callers announce the error on its way out; only the call path grows here.
    e.AddCallpath("lowerWhileNeighboursFail()", kClass);
    throw;
}
