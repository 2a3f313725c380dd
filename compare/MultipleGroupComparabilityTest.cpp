// MultipleGroupComparabilityTest: best-model fits of all groups and of each group, permutation F test.
#include "compare/MultipleGroupComparabilityTest.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "models/BaseBMRegModel.h"
#include "models/BestBMRegModel.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"


namespace {

const char* const kClass = "MultipleGroupComparabilityTest";

bool cancelled(const BmProgressInterface* tracker) { return tracker != nullptr && tracker->GetIsCancelled(); }

int32_t numGroups(const BendMkActionData& data) { return data.capcvX.GetSize().GetDimension(); }

int32_t rowsOfGroup(const BendMkActionData& data, int32_t g) { return data.capcvX[g].Nrows(); }

// The data of fit i (0: all groups, i: group i) with the diagonal block of the full variance
// matrix over rows r + 1 .. r + n.
BendMkActionData fitData(const BendMkActionData& all, int32_t i, int32_t r)
{
    // For i = 2 this takes the group at index 1, and r must be the number of observations in group
    // 1. The pooled fit takes the groups from index 0 on and needs r = 0.
    BendMkActionData d;
    const int32_t G = numGroups(all);
    const int32_t first = i == 0 ? 0 : i - 1;
    const int32_t count = i == 0 ? G : 1;
    d.capstrGroupIDs.initialize(count);
    d.capcvX.initialize(count);
    d.capcvY.initialize(count);
    int32_t n = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (all.capstrGroupIDs.GetSize() > first + j) d.capstrGroupIDs[j] = all.capstrGroupIDs[first + j];
        d.capcvX[j] = all.capcvX[first + j];
        d.capcvY[j] = all.capcvY[first + j];
        n += d.capcvX[j].Nrows();
    }
    // Data without a variance matrix are accepted and leave d.mV empty. With one, the block must
    // lie inside it: r = 5 and n = 7 need at least 12 rows.
    if (all.mV.Nrows() > 0) {
        if (r + n > all.mV.Nrows())
            BmException::Generatef("Variance matrix has %d rows, fewer than the %d observations of the groups.",
                                   kClass, static_cast<int>(all.mV.Nrows()), static_cast<int>(r + n));
        d.mV.ReSize(n);
        for (int32_t a = 1; a <= n; ++a)
            for (int32_t b = a; b <= n; ++b) d.mV(a, b) = all.mV(r + a, r + b);
    }
    return d;
}

// Rows r + 1 .. r + n of v.
ColumnVector rowsOf(const ColumnVector& v, int32_t r, int32_t n)
{
    ColumnVector out(n);
    for (int32_t a = 1; a <= n; ++a) out(a) = v(r + a);
    return out;
}

int32_t totalRows(const BendMkActionData& d) { return MatrixOperation::totalRows(d.capcvX); }

}  // namespace

// P includes the observed data, so P - 1 data sets are permuted. Below 2 there would be none, and
// PermutationTest reads the first permuted set without a further test.
void MultipleGroupComparabilityTest::checkNumPermutations(int32_t P)
{
    if (P < 2) {
        BmException::Generatef("Number of permutations of the comparability test (value=%d) is out of range, at "
                               "least 2 (the observed data and one permuted data set).",
                               kClass, static_cast<int>(P));
    }
}

// Counts the random numbers that the permutations use up. One group of 10 takes 9 draws for a data
// set, so P = 1001 gives 9000. Several groups take the smallest group size times G - 1: sizes 10
// and 12 give 1000 * 10 * 1 = 10000. runTest advances the generator by this count, so it must
// change together with the way permutations are drawn. No groups, or P below 2, give 0.
int64_t MultipleGroupComparabilityTest::permutationDraws(const OneDimensionArray<ColumnVector>& capcvX, int32_t P)
{
    const int32_t G = capcvX.GetSize().GetDimension();
    const int64_t sets = P > 1 ? P - 1 : 0;
    if (G == 0) return 0;
    if (G == 1) {
        const int64_t n = capcvX[0].Nrows();
        return sets * (n > 1 ? n - 1 : 0);
    }
    int64_t smallest = capcvX[0].Nrows();
    for (int32_t g = 1; g < G; ++g) smallest = std::min<int64_t>(smallest, capcvX[g].Nrows());
    return sets * smallest * (G - 1);
}

void MultipleGroupComparabilityTest::RunTest(MultipleGroupComparabilityTest_ModelOutput& output,
                                             const MultipleGroupComparabilityTest_ModelInfo& input, int32_t& lNumFits,
                                             BmProgressInterface* tracker)
try {
    runTest(output, input, lNumFits, tracker, true);
} catch (...) {
    BmRethrowWithCallpath("RunTest()", kClass, BmStdConversion::Announce);
}

// Makes the same fits of the observed data as RunTest but leaves out the permutation fits;
// oTestResults then carries a generator state but no computed F statistic or p-value.
void MultipleGroupComparabilityTest::RunGroupFits(MultipleGroupComparabilityTest_ModelOutput& output,
                                                  const MultipleGroupComparabilityTest_ModelInfo& input,
                                                  int32_t& lNumFits, BmProgressInterface* tracker)
try {
    runTest(output, input, lNumFits, tracker, false);
} catch (...) {
    BmRethrowWithCallpath("RunGroupFits()", kClass, BmStdConversion::Announce);
}

// Fits the pooled groups and the single groups, then either runs the permutation test or moves the
// generator as far as the test would. Both ways have to end in the same generator state, so that a
// caller who chains tests gets the same later fits with or without the permutation fits.
void MultipleGroupComparabilityTest::runTest(MultipleGroupComparabilityTest_ModelOutput& output,
                                             const MultipleGroupComparabilityTest_ModelInfo& input, int32_t& lNumFits,
                                             BmProgressInterface* tracker, bool bPermutationRefits)
{
    checkNumPermutations(input.oBestModelInfo.lNumPerm);
    MultipleGroupBMResults groupResults;
    ComparabilityTestResults testResults;
    BestBMRegModel_ModelInfo S = input.oBestModelInfo;
    S.cBendMkActionData = input.oActionData;
    // Every fit takes its weights from the per-fit arrays.
    S.dAlpha = input.dAlphaLevel;
    S.cBaseBMRegModel_ModelInfo.dAlpha = input.dAlphaLevel;

    // Earlier fits must be copied in before fitBestModels runs, because it checks this array for
    // finished entries.
    groupResults.arrBestModelOutput = output.oGroupResults.arrBestModelOutput;
    ClassesRandomFuns::RandomZeroToOne R = S.cRandomZeroToOne;

    const int32_t k = fitBestModels(groupResults, input.arrWeight1, input.arrWeight2, input.arrWeight3,
                                    input.arrWeight4, S, tracker, lNumFits);
    R = groupResults.oRandom;

    // cancelled() is true only for a non-null tracker, so the pointer can be used here. After a
    // cancellation the fits may be incomplete; their models are not read, and the test results
    // keep their initial values.
    if (cancelled(tracker)) {
        tracker->SetProcessText("Job Cancelled.");
    } else {
        const int32_t j = k - groupResults.lMinK;
        const BaseBMRegModel_ModelOutput& common = groupResults.arrBestModelOutput[0].capcModelOutput[j];
        ColumnVector fitted;
        ColumnVector residuals;
        BaseBMRegModel::concatenateVectors(fitted, common.capcvPredY);
        BaseBMRegModel::concatenateVectors(residuals, common.capcvErrors);
        cvFitted = fitted;
        // Reseeding makes the permutations independent of how many draws the fits took, which can
        // differ with the number of reused fits.
        R.SetSeed(kPermutationSeed);
        if (bPermutationRefits) {
            S.cRandomZeroToOne = R;
            PermutationTest(testResults, S, k, input.arrWeight1, input.arrWeight2, input.arrWeight3,
                            input.arrWeight4, fitted, residuals, groupResults.cvSSE);
            R = testResults.oRandom;
        } else {
            // Only the draws count: the permutations shuffle values but draw the same numbers
            // whatever the values are.
            const int64_t draws = permutationDraws(S.cBendMkActionData.capcvX, S.lNumPerm);
            for (int64_t d = 0; d < draws; ++d) (void)R.Generate();
            testResults.oRandom = R;
        }
    }

    output.oGroupResults = groupResults;
    output.oTestResults = testResults;
    output.oRandom = R;
    output.releaseData();
}

// Fits slot 0 with the pooled groups and slot i with group i, then takes the largest of their best
// counts as the common one and reads the errors there. Best counts 1, 0 and 2 give 2. The slots
// must hold a model for the common count, stored from settings.lMinBMNum upwards, so reused fits
// need the same limits.
int32_t MultipleGroupComparabilityTest::fitBestModels(MultipleGroupBMResults& groupResults,
                                                      const OneDimensionArray<Matrix>& arrWeight1,
                                                      const OneDimensionArray<Matrix>& arrWeight2,
                                                      const OneDimensionArray<Matrix>& arrWeight3,
                                                      const OneDimensionArray<Matrix>& arrWeight4,
                                                      const BestBMRegModel_ModelInfo& settings,
                                                      BmProgressInterface* tracker, int32_t& lNumFits)
try {
    const BendMkActionData& all = settings.cBendMkActionData;
    const int32_t G = numGroups(all);
    const bool reuse = groupResults.arrBestModelOutput.GetSize() == G + 1;
    if (!reuse) groupResults.arrBestModelOutput.initialize(G + 1);

    groupResults.cvSSE.ReSize(G + 1);
    groupResults.lMinK = settings.lMinBMNum;
    groupResults.lMaxK = settings.lMaxBMNum;
    ColumnVector kSel(G + 1);
    // The zeros stand for slots that a cancellation leaves unvisited, so the maximum below does
    // not read unset values.
    kSel = 0.0;
    ClassesRandomFuns::RandomZeroToOne R = settings.cRandomZeroToOne;
    int32_t r = 0;

    for (int32_t i = 0; i <= G; ++i) {
        if (cancelled(tracker)) break;
        BestBMRegModel_ModelOutput& entry = groupResults.arrBestModelOutput[i];
        // With a single group the pooled data are the group's data, so slot 1 copies slot 0 unless
        // it already holds a finished fit.
        if (G == 1 && i == 1) {
            if (!(reuse && entry.lFitDone == 1)) entry = groupResults.arrBestModelOutput[0];
        } else if (!(reuse && entry.lFitDone == 1)) {
            BestBMRegModel_ModelInfo Si = settings;
            Si.cBendMkActionData = fitData(all, i, r);
            Si.mW = arrWeight1[i];
            Si.mV = arrWeight2[i];
            Si.mSqrtW = arrWeight3[i];
            Si.mSqrtV = arrWeight4[i];
            Si.cRandomZeroToOne = R;
            BestBMRegModel fitter;
            fitter.fit_BestBMRegModel(entry, Si, tracker);
            // Reused or copied slots skip this block: they neither raise the fit count nor advance
            // the generator.
            ++lNumFits;
            R = entry.cRandomZeroToOne;
        }
        kSel(i + 1) = entry.lBestBMNum;
        // The pooled fit does not move the offset. With group sizes 5 and 7, slots 0 and 1 start
        // at offset 0 and slot 2 at 5.
        if (i >= 1) r += rowsOfGroup(all, i - 1);
    }

    int32_t k = static_cast<int32_t>(kSel.Maximum());
    groupResults.lCommonK = k;
    for (int32_t j = 0; j <= G; ++j) {
        if (cancelled(tracker)) break;
        groupResults.cvSSE(j + 1) =
            groupResults.arrBestModelOutput[j].capcModelOutput[k - groupResults.lMinK].dRSS;
    }
    groupResults.oRandom = R;
    return k;
} catch (...) {
    BmRethrowWithCallpath("fitBestModels()", kClass, BmStdConversion::Announce);
}

// Fits the groups separately, without a pooled fit, so outputs and the four matrix arrays run from
// 0 to G - 1. The random state passes from one group to the next, and its last value is returned
// through generator.
void MultipleGroupComparabilityTest::fitEachGroupBestModel(OneDimensionArray<BestBMRegModel_ModelOutput>& outputs,
                                                           ClassesRandomFuns::RandomZeroToOne& generator,
                                                           const OneDimensionArray<Matrix>& arrWeight1,
                                                           const OneDimensionArray<Matrix>& arrWeight2,
                                                           const OneDimensionArray<Matrix>& arrWeight3,
                                                           const OneDimensionArray<Matrix>& arrWeight4,
                                                           const BestBMRegModel_ModelInfo& settings,
                                                           BmProgressInterface* tracker)
try {
    const BendMkActionData& all = settings.cBendMkActionData;
    const int32_t G = numGroups(all);
    outputs.initialize(G);
    ClassesRandomFuns::RandomZeroToOne R = settings.cRandomZeroToOne;
    int32_t r = 0;
    for (int32_t i = 1; i <= G; ++i) {
        BestBMRegModel_ModelInfo Si = settings;
        Si.cBendMkActionData = fitData(all, i, r);
        Si.mW = arrWeight1[i - 1];
        Si.mV = arrWeight2[i - 1];
        Si.mSqrtW = arrWeight3[i - 1];
        Si.mSqrtV = arrWeight4[i - 1];
        Si.cRandomZeroToOne = R;
        BestBMRegModel fitter;
        fitter.fit_BestBMRegModel(outputs[i - 1], Si, tracker);
        R = outputs[i - 1].cRandomZeroToOne;
        r += rowsOfGroup(all, i - 1);
    }
    generator = R;
} catch (...) {
    BmRethrowWithCallpath("fitEachGroupBestModel()", kClass, BmStdConversion::Announce);
}

// Refits the permuted data at the fixed count k and compares the observed F statistic with theirs.
// The four matrix arrays have the pooled fit in slot 0, and cvFittedAll and cvResiduals must run
// through the groups in order. cvSSE holds the observed errors at the same k, pooled first.
void MultipleGroupComparabilityTest::PermutationTest(ComparabilityTestResults& results,
                                                     const BestBMRegModel_ModelInfo& settings, int32_t k,
                                                     const OneDimensionArray<Matrix>& arrWeight1,
                                                     const OneDimensionArray<Matrix>& arrWeight2,
                                                     const OneDimensionArray<Matrix>& arrWeight3,
                                                     const OneDimensionArray<Matrix>& arrWeight4,
                                                     const ColumnVector& cvFittedAll, const ColumnVector& cvResiduals,
                                                     const ColumnVector& cvSSE)
try {
    const BendMkActionData& all = settings.cBendMkActionData;
    const int32_t G = numGroups(all);
    const int32_t P = settings.lNumPerm;
    checkNumPermutations(P);
    // One row for each fit, pooled first, and one column for each data set. Column 1 is the
    // observed data and column p + 1 the permuted set p.
    mSSE.ReSize(G + 1, P);
    int32_t N = 0;
    for (int32_t i = 1; i <= G; ++i) N += arrWeight3[i].Nrows();

    OneDimensionArray<OneDimensionArray<int32_t>> order;
    BestBMRegModel::sortIndexPerGroup(order, all.capcvX);
    ClassesRandomFuns::RandomZeroToOne R = settings.cRandomZeroToOne;

    Matrix yStar;
    BestBMRegModel::generatePermutations(R, yStar, cvFittedAll, cvResiduals, arrWeight3[0], arrWeight4[0], P - 1,
                                         order);
    OneDimensionArray<ColumnVector> permuted(P - 1);
    for (int32_t j = 1; j <= P - 1; ++j) permuted[j - 1] = yStar.Column(j);
    yStar.CleanUp();
    cvWhitenedResiduals = arrWeight3[0] * cvResiduals;

    buildResponsesPerFit(arrResponsesPerFit, permuted, settings, P);

    BaseBMRegModel_ModelInfo B = settings.cBaseBMRegModel_ModelInfo;
    B.cBendMkActionData = all;
    // fitCommonKModels takes its first response from capcvY, not from the list of permuted
    // vectors. The first permuted set therefore has to replace the observed responses here, or
    // column 2 of mSSE would hold the error of the observed data.
    MatrixOperation::splitVectorLike(B.cBendMkActionData.capcvY, all.capcvX, permuted[0]);
    B.capcvObsPermutedY = permuted;
    B.lBMNum = k;
    B.dAlpha = settings.dAlpha;
    B.dShiftXOutSide = 0.0;
    // The fit's own input carries the switch: other cohorts' fits on other threads never see it.
    B.noXShift = bKeepXOrigin;

    OneDimensionArray<BaseBMRegModel_ModelOutput> O;
    fitCommonKModels(O, arrWeight1, arrWeight2, arrWeight3, arrWeight4, B);

    results.lK = k;
    const int32_t L = O[0].lMBETA;
    // The separate models are counted with (2k + 2) * G parameters. With k = 1, G = 2 and N = 40
    // the denominator has 40 - 8 = 32 degrees of freedom and the numerator 8 - L - 2. A jump model
    // changes these to 30 and 9 - L - 2.
    results.lNumeratorDF = (2 * k + 2) * G - L - 2 * k;
    results.lDenominatorDF = N - (2 * k + 2) * G;
    if (B.lJumpModel != 0) {
        results.lNumeratorDF += G - 1;
        results.lDenominatorDF -= G;
    }
    results.lNumAllPerm = P;
    results.dAlpha = settings.dAlpha;

    for (int32_t i = 0; i <= G; ++i) {
        mSSE(i + 1, 1) = cvSSE(i + 1);
        for (int32_t p = 1; p <= P - 1; ++p) mSSE(i + 1, p + 1) = O[i].cvRSS(p);
    }
    ColumnVector F(P);
    for (int32_t p = 0; p < P; ++p) {
        double separate = 0.0;
        for (int32_t i = 1; i <= G; ++i) separate += mSSE(i + 1, p + 1);
        // With a pooled error of 30, separate errors summing to 20, and 4 and 40 degrees of
        // freedom, F = (10 / 4) / (20 / 40) = 5. Exact separate fits have error 0 and get F = 0
        // instead of a division by zero.
        F(p + 1) = separate > 0.0 ? ((mSSE(1, p + 1) - separate) / results.lNumeratorDF) /
                                        (separate / results.lDenominatorDF)
                                  : 0.0;
    }
    results.dF = F(1);
    results.dPFromDistrib = (F(1) > 0.0 && results.lNumeratorDF > 0 && results.lDenominatorDF > 0)
                                ? CommonMath::fUpperTailProb(F(1), results.lNumeratorDF, results.lDenominatorDF)
                                : CommonMath::kFailure;
    // Ties count as at least as large; a statistic that is not a number counts as neither.
    int32_t atLeast = 0;
    // p = 1 compares the observed value with itself, so the smallest p-value for a valid F is 1 /
    // P. With P = 1001, 49 permuted values at or above the observed one give 50 / 1001 = 0.04995,
    // which rejects at 0.05; 50 of them give 0.05095, which does not.
    for (int32_t p = 1; p <= P; ++p)
        if (F(p) >= F(1)) ++atLeast;
    results.dPValue = static_cast<double>(atLeast) / static_cast<double>(P);
    results.bRejected = !(results.dPValue > results.dAlpha);
    results.oRandom = R;
} catch (...) {
    BmRethrowWithCallpath("PermutationTest()", kClass, BmStdConversion::Announce);
}

// Fits slot 0 and the group slots at the one count set in baseSettings, with the responses of a
// slot handled in a single fit call. Response 0 is the data's own capcvY, so A[0] is not read and
// the caller must have put that vector into capcvY. An empty list still means one response.
void MultipleGroupComparabilityTest::fitCommonKModels(OneDimensionArray<BaseBMRegModel_ModelOutput>& outputs,
                                                      const OneDimensionArray<Matrix>& arrWeight1,
                                                      const OneDimensionArray<Matrix>& arrWeight2,
                                                      const OneDimensionArray<Matrix>& arrWeight3,
                                                      const OneDimensionArray<Matrix>& arrWeight4,
                                                      const BaseBMRegModel_ModelInfo& baseSettings)
try {
    const BendMkActionData& all = baseSettings.cBendMkActionData;
    const int32_t G = numGroups(all);
    const OneDimensionArray<ColumnVector>& A = baseSettings.capcvObsPermutedY;
    const int32_t m = std::max<int32_t>(A.GetSize(), 1);
    outputs.initialize(G + 1);
    int32_t r = 0;
    for (int32_t i = 0; i <= G; ++i) {
        if (G == 1 && i == 1) {
            outputs[1] = outputs[0];
        } else {
            // The settings alone: the data, the weights and the responses are the fit's own.
            BaseBMRegModel_ModelInfo Bi;
            Bi.assignSettings(baseSettings);
            Bi.cBaseBMRegModel_FittingData = baseSettings.cBaseBMRegModel_FittingData;
            Bi.cBendMkActionData = fitData(all, i, r);
            Bi.mW = arrWeight1[i];
            Bi.mV = arrWeight2[i];
            Bi.mSqrtW = arrWeight3[i];
            Bi.mSqrtV = arrWeight4[i];
            const int32_t n = totalRows(Bi.cBendMkActionData);
            Bi.capcvObsPermutedY.initialize(m);
            BaseBMRegModel::concatenateVectors(Bi.capcvObsPermutedY[0], Bi.cBendMkActionData.capcvY);
            for (int32_t s = 1; s < m; ++s) Bi.capcvObsPermutedY[s] = i == 0 ? A[s] : rowsOf(A[s], r, n);
            BaseBMRegModel fitter;
            fitter.fit_BaseBMRegModel(outputs[i], Bi, 1, "NO", nullptr);
        }
        if (i >= 1) r += rowsOfGroup(all, i - 1);
    }
} catch (...) {
    BmRethrowWithCallpath("fitCommonKModels()", kClass, BmStdConversion::Announce);
}

// Lays out the responses of each fit: element 0 is the observed data and element p the permuted
// set p. Slot 0 takes whole vectors; slot i takes the rows of group i, cut at the running offset
// r. permuted must hold P - 1 vectors that run through the observations of all groups in order.
void MultipleGroupComparabilityTest::buildResponsesPerFit(OneDimensionArray<OneDimensionArray<ColumnVector>>& target,
                                                          const OneDimensionArray<ColumnVector>& permuted,
                                                          const BestBMRegModel_ModelInfo& settings, int32_t P)
try {
    const BendMkActionData& all = settings.cBendMkActionData;
    const int32_t G = numGroups(all);
    target.initialize(G + 1);
    int32_t r = 0;
    for (int32_t i = 0; i <= G; ++i) {
        OneDimensionArray<ColumnVector>& fit = target[i];
        fit.initialize(P);
        const int32_t first = i == 0 ? 0 : i - 1;
        const int32_t count = i == 0 ? G : 1;
        OneDimensionArray<ColumnVector> ys(count);
        for (int32_t j = 0; j < count; ++j) ys[j] = all.capcvY[first + j];
        BaseBMRegModel::concatenateVectors(fit[0], ys);
        const int32_t n = fit[0].Nrows();
        for (int32_t p = 1; p < P; ++p) fit[p] = i == 0 ? permuted[p - 1] : rowsOf(permuted[p - 1], r, n);
        if (i >= 1) r += rowsOfGroup(all, i - 1);
    }
} catch (...) {
    BmRethrowWithCallpath("buildResponsesPerFit()", kClass, BmStdConversion::Announce);
}
