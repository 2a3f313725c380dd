// HarnessAction runs over every number of bendmarks for several response series fitted with one design.
#include <exception>
#include <limits>
#include <vector>

#include "foundation/BmCallpath.h"
#include "harness/detail/Announce.h"
#include "foundation/BmProgressInterface.h"
#include "harness/HarnessAction.h"
#include "harness/ModelEvaluation.h"
#include "harness/detail/RunRules.h"
#include "harness/detail/WeightedDesign.h"
#include "stats/CommonMath.h"

using bm_harness_detail::applyWeight;
namespace {

// Fits several groups of response series that share x values, weights and design with every number
// of bendmarks in the options' range, and chooses a number for each group. The grid search
// flattens the groups' responses into one list, searches once, and deals the results back through
// offsets. The run over k first fits the observed series, then chooses by the criterion or by
// sequential permutation tests. The permutation fits for every null number are finished before the
// first test is decided. All fitting uses x shifted to start at 0, and results are shifted back at
// the end.
const char* const kClass = "HarnessAction";

}  // namespace

// Runs one search for all responses of all groups. Only the response at flat position 0 gets its
// complete result from that search; the others get the bendmark number, the fixed-column count,
// the SSE and the bendmark positions. A caller that needs predicted values or errors for each
// group must pass withProfiles, which adds a separate full fit of the first response of each later
// non-empty group.
void HarnessAction::gridFitAllGroups(const OneDimensionArray<ColumnVector>& capcvX,
                                     const OneDimensionArray<OneDimensionArray<ColumnVector>>& capcapcvY,
                                     const GridPoints& grid, BendMkActionOptions options, int32_t k, int32_t lMBETA,
                                     const Matrix& mXWX, const Matrix& mDesign, const OneDimensionArray<Matrix>& capmXWY,
                                     const OneDimensionArray<OneDimensionArray<double>>& capcapdYWY, const Matrix& mW,
                                     OneDimensionArray<OneDimensionArray<BasicBendMkResults>>& results,
                                     const BmProgressInterface* progress, bool withProfiles) const
try {
    const int32_t L = capcapcvY.GetSize().GetDimension();
    if (L == 0) return;
    // Lists longer than L pass this check and their surplus entries are not read; only shorter
    // ones are refused.
    if (capmXWY.GetSize().GetDimension() < L || capcapdYWY.GetSize().GetDimension() < L)
        BmException::Generatef("%d individual groups have %d cross-product matrices and %d lists of y'Wy.", kClass,
                               static_cast<int>(L), static_cast<int>(capmXWY.GetSize().GetDimension()),
                               static_cast<int>(capcapdYWY.GetSize().GetDimension()));
    // Sized before the return for zero responses, so a caller with only empty groups still gets L
    // entries. With L == 0 the results stay as they came in.
    results.initialize(L);
    // Every response of every group, group after group, in one search.
    int32_t total = 0;
    // First group that has a response. Its first response lands at flat position 0, and its X'WY
    // gives the row count that the other groups must match.
    int32_t firstGroup = -1;
    for (int32_t g = 0; g < L; ++g) {
        const int32_t R = capcapcvY[g].GetSize().GetDimension();
        if (R > 0 && firstGroup < 0) firstGroup = g;
        if (capmXWY[g].Ncols() != R || capcapdYWY[g].GetSize().GetDimension() != R)
            BmException::Generatef("Individual group %d has %d responses, %d columns of X'WY and %d values of y'Wy.",
                                   kClass, static_cast<int>(g + 1), static_cast<int>(R),
                                   static_cast<int>(capmXWY[g].Ncols()),
                                   static_cast<int>(capcapdYWY[g].GetSize().GetDimension()));
        total += R;
    }
    if (total == 0) return;
    // Reaching this line means total > 0, so firstGroup is a valid index and no longer -1.
    const int32_t C = capmXWY[firstGroup].Nrows();
    OneDimensionArray<ColumnVector> all(total);
    Matrix xwy(C, total);
    OneDimensionArray<double> ywy(total);
    // Flat position of each group's first response. Groups with 2, 0 and 3 responses get offsets
    // 0, 2 and 2 and total 5, so the second response of the third group sits at 2 + 1 = 3.
    OneDimensionArray<int32_t> offset(L);
    for (int32_t g = 0, at = 0; g < L; ++g) {
        offset[g] = at;
        for (int32_t j = 0; j < capcapcvY[g].GetSize().GetDimension(); ++j, ++at) {
            // Checked inside the response loop, so a group without responses may have a matrix
            // with another row count.
            if (capmXWY[g].Nrows() != C)
                BmException::Generatef("X'WY of individual group %d has %d rows where %d are needed.", kClass,
                                       static_cast<int>(g + 1), static_cast<int>(capmXWY[g].Nrows()),
                                       static_cast<int>(C));
            all[at] = capcapcvY[g][j];
            // Matrices count rows and columns from 1 while the arrays count from 0, hence the + 1
            // on both column indices.
            for (int32_t c = 1; c <= C; ++c) xwy(c, at + 1) = capmXWY[g](c, j + 1);
            ywy[at] = capcapdYWY[g][j];
        }
    }
    // The search keeps every response's own best placement; k above the grid
    // is refused with its "no admissible placement" message.
    OneDimensionArray<BasicBendMkResults> found;
    // Receives grid positions for all responses in one flat list, read below as kk consecutive
    // entries for each response.
    std::vector<int32_t> positions;
    findTheBestTau(capcvX, all, grid, options, k, lMBETA, mXWX, mDesign, xwy, ywy, found, mW, progress, &positions);
    const int32_t kk = k > 0 ? k : 0;
    for (int32_t g = 0; g < L; ++g) {
        const int32_t R = capcapcvY[g].GetSize().GetDimension();
        results[g].initialize(R);
        for (int32_t j = 0; j < R; ++j) {
            const int32_t at = offset[g] + j;
            BasicBendMkResults& r = results[g][j];
            // The shared search fills a complete result for its first response, so that one is
            // copied whole. It belongs to firstGroup, because empty groups before it never enter
            // this loop.
            if (at == 0) {
                r = found[0];
                continue;
            }
            r.lBMNum = found[at].lBMNum;
            r.lMBETA = found[at].lMBETA;
            r.dSSE = found[at].dSSE;
            // Start of this response's entries: with kk = 2, flat response 3 reads positions 6 and
            // 7. Both factors are widened before multiplying, so the product is not formed in 32
            // bits.
            const size_t first = static_cast<size_t>(at) * static_cast<size_t>(kk);
            // Grid values are indexed from 1, so a first position of 0 marks no usable placement,
            // and cvTau then keeps its initial state. The size test guards against a list too
            // short for this response.
            if (kk > 0 && first + static_cast<size_t>(kk) <= positions.size() && positions[first] > 0) {
                r.cvTau.ReSize(kk);
                for (int32_t b = 0; b < kk; ++b) r.cvTau(b + 1) = grid.cvGrid(positions[first + static_cast<size_t>(b)]);
            } else if (kk == 0) {
                r.cvTau.ReSize(0);
            }
        }
        // The first response of a later group: coefficients, fitted values and
        // the SSE profile of its own; the profile is a minimum over every
        // placement, so only a scan of that response gives it.
        if (withProfiles && R > 0 && g != firstGroup) {
            OneDimensionArray<ColumnVector> one(1);
            one[0] = capcapcvY[g][0];
            Matrix oneXWY(C, 1);
            for (int32_t c = 1; c <= C; ++c) oneXWY(c, 1) = capmXWY[g](c, 1);
            OneDimensionArray<double> oneYWY(1);
            oneYWY[0] = capcapdYWY[g][0];
            OneDimensionArray<BasicBendMkResults> own;
            // Called without the positions list: element 0 of a search is complete, so nothing has
            // to be rebuilt from grid positions.
            findTheBestTau(capcvX, one, grid, options, k, lMBETA, mXWX, mDesign, oneXWY, oneYWY, own, mW, progress);
            // Replaces the partial record written by the loop above.
            results[g][0] = own[0];
        }
    }
} catch (...) {
    bm_harness_detail::rethrowAnnounced("gridFitAllGroups()", kClass);
}

// Fills caplValues, capcapResults and capcapPermResults, each with one entry per individual group.
// The design comes from actionData, while the responses come from capcapcvVectors. dPhi enters the
// weight matrices and is recorded in every fit.
void HarnessAction::runEachGroupOverK(ClassesRandomFuns::RandomZeroToOne& generator, double dPhi)
try {
    const BendMkActionOptions& options = actionOptions;
    // Settings and vector counts are checked before the old results are deleted, so an exception
    // from these checks leaves the previous run's results in place.
    bm_harness_detail::checkRunSettings(options);
    const int32_t L = capcapcvVectors.GetSize().GetDimension();
    const int32_t G = actionData.capcvX.GetSize().GetDimension();
    for (int32_t g = 0; g < L; ++g)
        if (capcapcvVectors[g].GetSize().GetDimension() < G)
            BmException::Generatef("Individual group %d has %d vectors; one per data group (%d) is needed.", kClass,
                                   static_cast<int>(g + 1),
                                   static_cast<int>(capcapcvVectors[g].GetSize().GetDimension()),
                                   static_cast<int>(G));
    capcapResults._delete_Pointer();
    capcapPermResults._delete_Pointer();
    caplValues.initialize(L);
    caplValues = 0;
    const int32_t kMin = options.lMinBMNum;
    const int32_t kMax = options.lMaxBMNum;
    // Both ends are included: a range of 0 to 3 gives 4 fits, stored at index k - kMin.
    const int32_t count = kMax - kMin + 1;
    capcapResults.initialize(L);
    capcapPermResults.initialize(L);
    // An empty run returns with the result lists sized to L and every chosen number 0.
    if (L == 0 || count <= 0) return;

    // Only this copy is shifted. actionData keeps the original x values, which the parameter
    // results at the end need.
    BendMkActionData data = actionData;
    const double xMin = minOfVectors(data.capcvX);
    // The smallest x over all groups becomes 0; one common shift keeps the groups aligned with
    // each other.
    for (int32_t g = 0; g < G; ++g) data.capcvX[g] += -xMin;
    const GridPoints grid = bm_harness_detail::buildGrid(data.capcvX, options);
    Matrix mSqrtW, mSqrtV, mW, mV;
    buildWeightMatrices(mSqrtW, mSqrtV, mW, mV, bm_harness_detail::diagonalOf(data.mV), dPhi,
                        options.lAutoCorrelation);
    const int32_t type = options.lAutoCorrelation;
    const int32_t lMBETA = bm_harness_detail::fixedColumns(options, G);
    // Built once, since the design does not depend on k or on the individual group's responses.
    const bm_harness_detail::WeightedDesign design =
        bm_harness_detail::buildWeightedDesign(lMBETA, data.capcvX, data.capcvY, options, grid, mW, type);
    const int32_t N = design.mDesign.Nrows();
    const BmNullProgress noProgress;

    // Fits of the listed groups' responses with m bendmarks, one search per group.
    auto fitAll = [&](int32_t m, const OneDimensionArray<OneDimensionArray<ColumnVector>>& responses,
                      OneDimensionArray<OneDimensionArray<BasicBendMkResults>>& out, bool withProfiles) {
        const int32_t n = responses.GetSize().GetDimension();
        OneDimensionArray<Matrix> xwy(n);
        OneDimensionArray<OneDimensionArray<double>> ywy(n);
        // With a shared design, only X'WY and y'Wy have to be formed anew for each group's
        // responses.
        for (int32_t g = 0; g < n; ++g) bm_harness_detail::weightedResponses(design, responses[g], mW, type, xwy[g], ywy[g]);
        gridFitAllGroups(data.capcvX, responses, grid, options, m, lMBETA, design.mXWX, design.mDesign, xwy, ywy, mW,
                         out, &noProgress, withProfiles);
    };

    OneDimensionArray<OneDimensionArray<ColumnVector>> observed(L);
    for (int32_t g = 0; g < L; ++g) {
        // Each group has one observed response, its data-group vectors stacked into a single
        // column, which is why its fit is read below as fits[g][0].
        observed[g].initialize(1);
        observed[g][0] = stackVectors(capcapcvVectors[g]);
    }
    OneDimensionArray<OneDimensionArray<BasicBendMkResults>> fitted(L);
    OneDimensionArray<OneDimensionArray<ColumnVector>> predicted(L), errors(L);
    for (int32_t g = 0; g < L; ++g) {
        fitted[g].initialize(count);
        predicted[g].initialize(count);
        errors[g].initialize(count);
    }
    OneDimensionArray<bool> exact(L);
    exact = false;
    OneDimensionArray<double> best(L);
    for (int32_t k = kMin; k <= kMax; ++k) {
        const int32_t i = k - kMin;
        OneDimensionArray<OneDimensionArray<BasicBendMkResults>> fits;
        // Profiles are requested because the predicted values and errors of every group are read
        // from these results.
        fitAll(k, observed, fits, true);
        for (int32_t g = 0; g < L; ++g) {
            BasicBendMkResults& r = fitted[g][i];
            r = fits[g][0];
            r.dPhi = dPhi;
            // Kept for every k, since any k below kMax can become the null model whose fitted
            // values and errors are permuted.
            predicted[g][i] = stackVectors(r.capcvPredY);
            errors[g][i] = stackVectors(r.capcvErrors);
            // Each bendmark costs two parameters, its slope change and its position. With lMBETA =
            // 2, k = 3 and N = 20 there are 8 parameters and 12 degrees of freedom.
            r.lNumParams = lMBETA + 2 * k;
            r.dDegreeFreedom = N - r.lNumParams;
            if (r.dDegreeFreedom > 0) r.dMSE = r.dSSE / r.dDegreeFreedom;
            // An SSE of exactly 0 leaves no errors to permute, so the group is marked and stays
            // out of the permutation tests.
            if (r.dSSE == 0.0) {
                exact[g] = true;
                r.bPerfectFit = true;
                caplValues[g] = k;
            }
            if (options.bUseBIC) {
                r.dBIC = bm_harness_detail::criterionOf(r, N, options.lBMBICMethod);
                // The strict comparison keeps the smaller k when two criterion values are equal; k
                // == kMin gives best[g] its first value.
                if (k == kMin || r.dBIC < best[g]) {
                    best[g] = r.dBIC;
                    caplValues[g] = k;
                }
            }
        }
    }

    // Maps the compact index t to a group number. If group 1 of groups 0 to 3 is exact, tested
    // holds 0, 2, 3 and T is 3.
    OneDimensionArray<int32_t> tested;
    int32_t T = 0;
    for (int32_t g = 0; g < L; ++g)
        if (!exact[g]) ++T;
    if (!options.bUseBIC && T > 0) {
        tested.initialize(T);
        for (int32_t g = 0, t = 0; g < L; ++g)
            if (!exact[g]) tested[t++] = g;
        // Counts the observed data as data set 0, so P data sets mean P - 1 permutations, and
        // there is always at least the observed one.
        const int32_t P = options.lNumPerm > 0 ? options.lNumPerm : 1;
        // sse[k0 - kMin][t][j][k - kMin]: the fits under every null number, built once.
        OneDimensionArray<OneDimensionArray<OneDimensionArray<OneDimensionArray<double>>>> sse(count);
        // kMax is left out because a null number must lie below the alternative it is tested
        // against.
        for (int32_t k0 = kMin; k0 < kMax; ++k0) {
            auto& level = sse[k0 - kMin];
            level.initialize(T);
            OneDimensionArray<OneDimensionArray<ColumnVector>> permuted(T);
            for (int32_t t = 0; t < T; ++t) {
                const int32_t g = tested[t];
                level[t].initialize(P);
                for (int32_t j = 0; j < P; ++j) {
                    level[t][j].initialize(count);
                    // Row 0 needs these observed SSEs. In the permuted rows they are only a
                    // filling: the fits below overwrite every k from k0 up, and the tests under
                    // this null read no smaller k.
                    for (int32_t k = kMin; k <= kMax; ++k) level[t][j][k - kMin] = fitted[g][k - kMin].dSSE;
                }
                // Errors are shuffled on the weighted scale and taken back with mSqrtV, so each
                // permuted response regains the variance pattern of its position.
                ColumnVector u = applyWeight(mSqrtW, errors[g][k0 - kMin], type);
                permuted[t].initialize(P - 1);
                for (int32_t j = 1; j < P; ++j) {
                    // Shuffles u in place, so each permutation starts from the one before. Draws
                    // are taken by null number, then group, then permutation; changing this order
                    // changes the results for a given seed.
                    permuteVector(generator, u);
                    ColumnVector y = applyWeight(mSqrtV, u, type);
                    y += predicted[g][k0 - kMin];
                    permuted[t][j - 1] = y;
                }
            }
            // Numbers below k0 cannot be alternatives to this null and are not fitted. With P == 1
            // there are no permuted responses to search.
            if (P > 1)
                for (int32_t k = k0; k <= kMax; ++k) {
                    OneDimensionArray<OneDimensionArray<BasicBendMkResults>> fits;
                    // Only the SSEs of the permuted responses are read.
                    fitAll(k, permuted, fits, false);
                    for (int32_t t = 0; t < T; ++t)
                        for (int32_t j = 1; j < P; ++j) level[t][j][k - kMin] = fits[t][j - 1].dSSE;
                }
        }
        for (int32_t t = 0; t < T; ++t) {
            const int32_t g = tested[t];
            OneDimensionArray<PermutationResults>& records = capcapPermResults[g];
            // Each test should bring k0 and k1 one step closer, so kMax - kMin records cover the
            // longest sequence. The loop relies on decideTest to move one of them.
            records.initialize(kMax - kMin);
            int32_t k0 = kMin;
            int32_t k1 = kMax;
            int32_t test = 0;
            while (k0 < k1) {
                PermutationResults& pr = records[test];
                // The divisor uses the fixed kMax, not the current k1. With dAlpha = 0.05 and kMax
                // = 4, a null of 0 is tested at 0.0125 and a null of 2 at 0.025.
                const double alphaT = options.dAlpha / (kMax - k0);
                pr.lK0 = k0;
                pr.lK1 = k1;
                pr.lNumeratorDF = 2 * (k1 - k0);
                pr.lDenominatorDF = bm_harness_detail::denominatorDF(options, N, k1, G);
                pr.lNumAllPerm = P;
                pr.dAlpha = alphaT;
                const auto& level = sse[k0 - kMin][t];
                // Null SSE over alternative SSE, so 12 against 8 gives 1.5. Entry 0 is the
                // observed ratio; an alternative SSE of 0 is not divided by and leaves the entry
                // at its initial value.
                OneDimensionArray<double> ratio(P);
                for (int32_t j = 0; j < P; ++j)
                    if (level[j][k1 - kMin] > 0.0) ratio[j] = level[j][k0 - kMin] / level[j][k1 - kMin];
                bm_harness_detail::decideTest(pr, ratio, k0, k1);
                ++test;
            }
            // The loop ends when k0 and k1 meet, and that common value is the group's number of
            // bendmarks.
            caplValues[g] = k0;
        }
    }

    for (int32_t g = 0; g < L; ++g) {
        capcapResults[g].initialize(count);
        for (int32_t i = 0; i < count; ++i) {
            BasicBendMkResults& r = capcapResults[g][i];
            r = fitted[g][i];
            r.actionOptions = options;
            // A fresh copy for each result, so data.capcvX still holds the shifted values on the
            // next pass.
            OneDimensionArray<ColumnVector> shiftedBack = data.capcvX;
            shiftXValues(shiftedBack, r, xMin);
            // The parameter results of an individual group are those of its own response.
            BendMkActionData own = actionData;
            // Replaces the y values by this group's vectors but leaves the x values on their
            // original scale, matching the result that was just shifted back.
            for (int32_t d = 0; d < G; ++d) own.capcvY[d] = capcapcvVectors[g][d];
            bm_harness_detail::parameterResultsOf(own, r);
            r.dAlpha = options.dAlpha;
            r.dBMSigLevel = options.dBMSigLevel;
            r.dAPCSigLevel = options.dAPCSigLevel;
            r.dAAPCSigLevel = options.dAAPCSigLevel;
            r.cvObsX = actionData.capcvX[0];
            // Comes last, after the bendmarks are back on the original scale and the levels and
            // observed x are in the result.
            ModelEvaluation::calcAPCAndTrailingAAPCs(r);
        }
    }
} catch (...) {
    bm_harness_detail::rethrowAnnounced("runEachGroupOverK()", kClass);
}
