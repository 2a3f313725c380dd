// BestBMRegModel permutation tests between numbers of bendmarks: permuted data sets, one test, the test sequence.
#include <cmath>
#include <exception>
#include <vector>

#include "models/BaseBMRegModel.h"
#include "models/BestBMRegModel.h"
#include "foundation/BmCallpath.h"
#include "models/SearchPath.h"
#include "stats/CommonMath.h"
#include "stats/RandomRelated.h"
#include "stats/SortingFuns.h"


namespace {

const char* const kClass = "BestBMRegModel";

// Without a progress object a run cannot be cancelled.
bool cancelled(const BmProgressInterface* progress) { return progress != nullptr && progress->GetIsCancelled(); }

// y' W y with the exact zeros of W skipped (the sum is unchanged by them).
double quadraticForm(const Matrix& W, const double* y, int32_t N)
{
    const double* w = W.Store();
    double q = 0.0;
    for (int32_t i = 0; i < N; ++i) {
        double s = 0.0;
        // W is read as an N x N matrix stored by rows, without a size check: with N = 3, row 2 is
        // elements 6 to 8.
        const double* row = w + static_cast<size_t>(i) * static_cast<size_t>(N);
        for (int32_t j = 0; j < N; ++j)
            if (row[j] != 0.0) s += row[j] * y[j];
        // With W = diag(2, 3) and y = (1, 2) the row sums are 2 and 6, so q = 1 * 2 + 2 * 6 = 14.
        q += y[i] * s;
    }
    return q;
}

}  // namespace

// Gives for each group the positions of its observations, in the order heapSort puts their x
// values. The positions count through all groups stacked one after the other, not from the start
// of each group.
void BestBMRegModel::sortIndexPerGroup(OneDimensionArray<OneDimensionArray<int32_t>>& groupOrder,
                                       const OneDimensionArray<ColumnVector>& capcvX)
try {
    const int32_t G = capcvX.GetSize().GetDimension();
    groupOrder.initialize(G);
    int32_t position = 0;
    for (int32_t g = 0; g < G; ++g) {
        const ColumnVector& x = capcvX[g];
        const int32_t ng = x.Nrows();
        OneDimensionArray<IndexedValues> pairs(ng);
        // The position is 1-based and runs on across groups: with groups of 3 and 2 observations,
        // the first holds positions 1 to 3 and the second 4 and 5.
        for (int32_t i = 0; i < ng; ++i) pairs[i] = IndexedValues(++position, x(i + 1));
        SortingFuns::heapSort(pairs);
        groupOrder[g].initialize(ng);
        for (int32_t i = 0; i < ng; ++i) groupOrder[g][i] = pairs[i].lIndex;
    }
} catch (...) {
    BmRethrowWithCallpath("sortIndexPerGroup()", kClass, BmStdConversion::Announce);
}

// Builds nSets artificial data sets, one per column of mYStar: the errors are transformed by mT,
// shuffled, transformed back by mB and added to the fitted values. The shuffle works on the
// transformed errors because raw errors with unequal variances or correlations are not
// exchangeable.
void BestBMRegModel::generatePermutations(ClassesRandomFuns::RandomZeroToOne& generator, Matrix& mYStar,
                                          const ColumnVector& cvFitted, const ColumnVector& cvErrors, const Matrix& mT,
                                          const Matrix& mB, int32_t nSets,
                                          const OneDimensionArray<OneDimensionArray<int32_t>>& groupOrder)
try {
    ColumnVector e = mT * cvErrors;
    const int32_t N = cvFitted.Nrows();
    // The loops below read the raw storage without bounds checks, so the sizes must be settled
    // here.
    if (e.Nrows() != N || mB.Nrows() != N || mB.Ncols() != N)
        BmGenerateExceptionf("The permutations need %d errors and a %d x %d back-transform (have %d, %d x %d)",
                             "generatePermutations()", static_cast<int>(N), static_cast<int>(N), static_cast<int>(N),
                             static_cast<int>(e.Nrows()), static_cast<int>(mB.Nrows()), static_cast<int>(mB.Ncols()));
    // With no sets to make, mYStar gets N rows and no columns, and no shuffle draws from the
    // generator.
    const int32_t sets = nSets > 0 ? nSets : 0;
    mYStar.ReSize(N, sets);
    double* out = mYStar.Store();
    const double* B = mB.Store();
    const double* F = cvFitted.Store();
    // An empty order or a single group leads to the plain shuffle over all errors.
    const bool acrossGroups = groupOrder.GetSize().GetDimension() > 1;
    // With finite errors (a shuffle keeps them so) a term 0 * e is +0 or -0, and a
    // sum started at +0 is never -0: leaving the exact zeros of the back-transform
    // out gives the same sums. The columns of each row's other terms, in order.
    bool finiteErrors = true;
    // One infinite or NaN error switches the shortcut off, since 0 * NaN is NaN and has to reach
    // the sums.
    for (int32_t c = 0; c < N; ++c) finiteErrors = finiteErrors && std::isfinite(e.Store()[c]);
    // The kept columns of row r are columns[rowStart[r]] up to, but not including,
    // columns[rowStart[r + 1]]. For B with rows (2, 0) and (1, 3), columns is {0, 0, 1} and
    // rowStart is {0, 1, 3}.
    std::vector<int32_t> rowStart(static_cast<size_t>(N) + 1, 0);
    std::vector<int32_t> columns;
    for (int32_t r = 0; r < N; ++r) {
        const double* row = B + static_cast<size_t>(r) * static_cast<size_t>(N);
        for (int32_t c = 0; c < N; ++c)
            if (!finiteErrors || row[c] != 0.0) columns.push_back(c);
        rowStart[static_cast<size_t>(r) + 1] = static_cast<int32_t>(columns.size());
    }
    for (int32_t j = 0; j < sets; ++j) {
        // Each data set permutes the previous permutation.
        if (acrossGroups)
            RandomRelated::shuffleAcrossGroups(generator, e, groupOrder);
        else
            RandomRelated::shuffle(generator, e);
        const double* pe = e.Store();
        for (int32_t r = 0; r < N; ++r) {
            const double* row = B + static_cast<size_t>(r) * static_cast<size_t>(N);
            double s = 0.0;
            for (int32_t t = rowStart[static_cast<size_t>(r)]; t < rowStart[static_cast<size_t>(r) + 1]; ++t) {
                const int32_t c = columns[static_cast<size_t>(t)];
                s += row[c] * pe[c];
            }
            // Storage is by rows, so set j is spread out with a stride of sets: with 999 sets, row
            // 2 of set 5 is element 2 * 999 + 5 = 2003.
            out[static_cast<size_t>(r) * static_cast<size_t>(sets) + j] = F[r] + s;
        }
    }
} catch (...) {
    BmRethrowWithCallpath("generatePermutations()", kClass, BmStdConversion::Announce);
}

// Tests k0 bendmarks against k1 by fitting both numbers to data sets generated under the k0 fit.
// cvFitted, cvErrors and dSSE0 must therefore come from the k0 fit, and dSSE1 from the k1 fit on
// the same data. The permuted data and error sums stay in capcvPermY and mPermSSE until the next
// test overwrites them.
void BestBMRegModel::permutationTest(ClassesRandomFuns::RandomZeroToOne& generator, PermutationResults& result,
                                     int32_t k0, int32_t k1, const BaseBMRegModel_FittingData& fittingData,
                                     const OneDimensionArray<ColumnVector>& capcvX, const ColumnVector& cvFitted,
                                     const ColumnVector& cvErrors, double dSSE0, double dSSE1, double dLevel,
                                     int32_t lNumPerm, int32_t lJumpModel, double dBMSigLevel, int32_t lSearchMethod,
                                     const BmProgressInterface* progress)
try {
    bool stop = cancelled(progress);
    if (lNumPerm < 1)
        BmGenerateExceptionf("A permutation test needs at least the observed data set (lNumPerm=%d)",
                             "permutationTest()", static_cast<int>(lNumPerm));
    const int32_t N = fittingData.cvAllX.Nrows();
    result = 0;
    result.lK0 = k0;
    result.lK1 = k1;
    // Each extra bendmark counts as two parameters: k0 = 1 against k1 = 3 gives 4.
    result.lNumeratorDF = 2 * (k1 - k0);
    // With N = 40, lMBETA = 2, k1 = 3 and no jump this is 40 - 2 - 6 = 32; a jump model takes one
    // more.
    result.lDenominatorDF = N - fittingData.lMBETA - 2 * k1 - (lJumpModel != 0 ? 1 : 0);
    result.lNumAllPerm = lNumPerm;
    result.dAlpha = dLevel;
    // A cancelled run discards the test: nothing is drawn or fitted for it.
    if (stop) return;

    capcvPermY.initialize(lNumPerm);
    // Entry 0 is the observed data, rebuilt as fit plus error; permuted set j goes to entry j.
    capcvPermY[0] = cvFitted + cvErrors;
    mPermSSE.ReSize(2, lNumPerm);

    // lNumPerm includes the observed set, so 1000 means 999 shuffles.
    const int32_t nSets = lNumPerm - 1;
    Matrix yStar;
    // Left empty, so errors are shuffled over all groups together.
    const OneDimensionArray<OneDimensionArray<int32_t>> allTogether;
    generatePermutations(generator, yStar, cvFitted, cvErrors, fittingData.mSqrtW, fittingData.mSqrtV, nSets,
                         allTogether);
    OneDimensionArray<ColumnVector> sets(nSets);
    OneDimensionArray<double> dYWY(nSets);
    std::vector<double> column(static_cast<size_t>(N));
    for (int32_t j = 1; j <= nSets && !stop; ++j) {
        // A set is a column of a matrix stored by rows; quadraticForm needs its values side by
        // side.
        for (int32_t i = 0; i < N; ++i)
            column[static_cast<size_t>(i)] = yStar.Store()[static_cast<size_t>(i) * static_cast<size_t>(nSets) + (j - 1)];
        ColumnVector y(N);
        for (int32_t i = 0; i < N; ++i) y(i + 1) = column[static_cast<size_t>(i)];
        dYWY[j - 1] = quadraticForm(fittingData.mW, column.data(), N);
        sets[j - 1] = y;
        capcvPermY[j] = y;
        stop = cancelled(progress);
    }
    // One product serves all sets: column j belongs to sets[j - 1], so the two must keep the same
    // order.
    const Matrix mX0WY = fittingData.mX0W * yStar;

    ColumnVector r[2] = {ColumnVector(lNumPerm), ColumnVector(lNumPerm)};
    const int32_t km[2] = {k0, k1};
    const double observed[2] = {dSSE0, dSSE1};
    // A data set counts where its quotient r0 / r1 reaches the observed one, q below. Above its
    // cut (bm_models::permutationCut: the quotient of any error sum above it, rounded, is below
    // q) its k1 error sum cannot make it count, so the k1 search stops there: the set's entry
    // is its least error sum where that is at most the cut, else an error sum above the cut.
    std::vector<double> cuts;
    // The k0 search must come first, because the cuts of the k1 search are computed from its error
    // sums.
    for (int32_t m = 0; m < 2 && !stop; ++m) {
        r[m](1) = observed[m];
        mPermSSE(m + 1, 1) = observed[m];
        if (nSets >= 1) {
            if (m == 1 && observed[1] > 0.0) {
                // With observed sums 120 and 100, q is 1.2: a set whose k0 sum is 60 can count
                // only if its k1 sum is at most about 50. An observed k1 sum of 0 gives no
                // quotient, and the search then runs without cuts.
                const double q = observed[0] / observed[1];
                cuts.assign(static_cast<size_t>(nSets), 0.0);
                for (int32_t j = 1; j <= nSets; ++j)
                    cuts[static_cast<size_t>(j - 1)] = bm_models::permutationCut(r[0](j + 1), q);
            }
            // The scope has to stay a named object: a temporary would end with this statement,
            // before the search below. The k0 search gets a null pointer and so no cuts.
            const bm_models::SearchCutsScope cutting(cuts.empty() ? nullptr : &cuts);
            BaseBMRegModel fitter;
            // Only the error sums of the data sets are read.
            fitter.setSearchProfileRead(false);
            BaseBMRegModel_ModelOutput fit;
            fitter.findTheBestTau(fit, capcvX, sets, fittingData.cvGrid, fittingData.cvGridIndex, km[m],
                                  fittingData.lMBETA, dBMSigLevel, lJumpModel, fittingData.mW, fittingData.mX0WX0,
                                  fittingData.mX0, mX0WY, dYWY, lSearchMethod, "NO", progress);
            // The second bound keeps the loop inside cvRSS if the search returns fewer error sums
            // than there are sets.
            for (int32_t j = 1; j <= nSets && j <= fit.cvRSS.Nrows(); ++j) {
                r[m](j + 1) = fit.cvRSS(j);
                mPermSSE(m + 1, j + 1) = fit.cvRSS(j);
            }
        }
        stop = cancelled(progress);
    }

    // Cancelled part way: the SSEs are incomplete, so no p-value and no
    // decision are reported.
    if (stop) return;

    std::vector<double> ratio(static_cast<size_t>(lNumPerm), 0.0);
    for (int32_t j = 1; j <= lNumPerm; ++j)
        if (r[1](j) > 0.0) ratio[static_cast<size_t>(j - 1)] = r[0](j) / r[1](j);
    // Equal to ((SSE0 - SSE1) / df1) / (SSE1 / df2): sums 120 and 100 with 4 and 32 degrees of
    // freedom give 0.2 * 32 / 4 = 1.6.
    result.dF = (ratio[0] - 1.0) * result.lDenominatorDF / result.lNumeratorDF;
    // This p-value is only reported; the decision below uses the permutation p-value. A NaN or
    // non-positive F, or degrees of freedom below 1, give kFailure.
    result.dPFromDistrib = (result.dF > 0.0 && result.lNumeratorDF > 0 && result.lDenominatorDF > 0)
                               ? CommonMath::fUpperTailProb(result.dF, result.lNumeratorDF, result.lDenominatorDF)
                               : CommonMath::kFailure;
    // The observed data set always counts itself; a NaN ratio never counts.
    int32_t count = 1;
    // Comparing ratios is enough, as F rises with the ratio and the degrees of freedom are the
    // same for every set.
    for (int32_t j = 2; j <= lNumPerm; ++j)
        if (ratio[static_cast<size_t>(j - 1)] >= ratio[0]) ++count;
    // The smallest possible value is 1 / lNumPerm, so a level below that can never reject: 19 sets
    // give at least 0.0526, above 0.05.
    result.dPValue = static_cast<double>(count) / static_cast<double>(lNumPerm);
    // A p-value equal to the level rejects the null: 50 of 1000 at level 0.05 selects k1.
    if (result.dPValue > dLevel) {
        result.bNullNotRejected = true;
        result.lFinalSelectedModel = k0;
    } else {
        result.bNullNotRejected = false;
        result.lFinalSelectedModel = k1;
    }
} catch (...) {
    BmRethrowWithCallpath("permutationTest()", kClass, BmStdConversion::Announce);
}

// Narrows the range kMin..kMax from both ends until one number is left. For 0 to 3: 0 against 3
// rejected, then 1 against 3 not rejected, then 1 against 2 not rejected, selects 1.
int32_t BestBMRegModel::selectByPermutationTests(ClassesRandomFuns::RandomZeroToOne& generator,
                                                 OneDimensionArray<PermutationResults>& results,
                                                 const BaseBMRegModel_FittingData& fittingData,
                                                 const OneDimensionArray<ColumnVector>& capcvX,
                                                 const OneDimensionArray<ColumnVector>& capcvFitted,
                                                 const OneDimensionArray<ColumnVector>& capcvErrors,
                                                 const OneDimensionArray<double>& capdSSE, int32_t kMax, int32_t kMin,
                                                 double dAlpha, int32_t lNumPerm, int32_t lJumpModel,
                                                 double dBMSigLevel, int32_t lSearchMethod,
                                                 const BmProgressInterface* progress)
try {
    // Each test moves one end by one, so a full run needs exactly kMax - kMin tests; after a
    // cancelled run the entries of tests not reached stay as initialized.
    const int32_t tests = kMax - kMin > 0 ? kMax - kMin : 0;
    results.initialize(tests);
    capmPermSSE.initialize(tests);
    capcapcvPermY.initialize(tests);
    capcvTransformedErrors.initialize(tests);
    capcvPredY.initialize(tests);
    int32_t k0 = kMin;
    int32_t k1 = kMax;
    int32_t t = 0;
    // A cancelled run stops before the next test; its caller discards the
    // selection.
    while (k0 < k1 && !cancelled(progress)) {
        ++t;
        // The divisor uses the fixed kMax, not k1, so the level changes only when k0 rises: with
        // dAlpha 0.05 and kMax 3 it is 0.0167, 0.025 and 0.05 for k0 = 0, 1 and 2. The loop
        // condition keeps the divisor at 1 or more.
        const double level = dAlpha / (kMax - k0);
        // The fitted values, errors and error sums are stored from kMin on, so with kMin = 2 the
        // number 5 is at index 3.
        const int32_t i0 = k0 - kMin;
        const int32_t i1 = k1 - kMin;
        // The same product that generatePermutations forms before its first shuffle, kept per test
        // for the k0 fit.
        capcvTransformedErrors[t - 1] = fittingData.mSqrtW * capcvErrors[i0];
        capcvPredY[t - 1] = capcvFitted[i0];
        // The generator carries on from test to test, so the draws of a later test depend on how
        // many tests and sets came before it.
        permutationTest(generator, results[t - 1], k0, k1, fittingData, capcvX, capcvFitted[i0], capcvErrors[i0],
                        capdSSE[i0], capdSSE[i1], level, lNumPerm, lJumpModel, dBMSigLevel, lSearchMethod, progress);
        // Copied right away, since the next permutationTest writes into the same members.
        capcapcvPermY[t - 1] = capcvPermY;
        capmPermSSE[t - 1] = mPermSSE;
        if (results[t - 1].bNullNotRejected)
            --k1;
        else
            ++k0;
    }
    // With kMin equal to kMax no test runs and that number is returned.
    return k0;
} catch (...) {
    BmRethrowWithCallpath("selectByPermutationTests()", kClass, BmStdConversion::Announce);
}
