// HarnessAction permutation tests of separate group fits against one combined fit with a given number of bendmarks.
#include <exception>

#include "compare/ComparabilityTestResults.h"
#include "foundation/BmCallpath.h"
#include "harness/detail/Announce.h"
#include "foundation/BmLogFile.h"
#include "foundation/BmProgressInterface.h"
#include "harness/HarnessAction.h"
#include "harness/detail/WeightedDesign.h"
#include "stats/CommonMath.h"
#include "stats/MatrixOperation.h"

using bm_harness_detail::applyWeight;
namespace {

// Tests whether separate fits for each group describe the data better than one combined fit, all
// with the same number k of bendmarks. The caller supplies the errors and predicted values of the
// combined fit, stacked in group order. From these, permuted responses are made, and each is
// fitted both combined and group by group. The resulting F values give a permutation p-value for
// the observed F. The two public methods share this work and differ only in the group count they
// accept and in logging.
const char* const kClass = "HarnessAction";

// One data set of the test: the combined groups (d = 0) or one group alone.
struct DataSet {
    OneDimensionArray<ColumnVector> capcvX;
    OneDimensionArray<ColumnVector> capcvY;
    int32_t n = 0;
    // Counts from 1 to match the matrix indexing. The combined set keeps 1, since it covers all
    // rows.
    int32_t first = 1;  // its first row among all N observations
    // Built from this set's own rows. Only the combined set's square-root matrices are used to
    // weight and restore the permuted errors.
    Matrix mSqrtW, mSqrtV, mW, mV;
    // Element 0 is the observed response and the rest are permuted ones; fits uses the same
    // indices.
    OneDimensionArray<ColumnVector> responses;
    OneDimensionArray<BasicBendMkResults> fits;
    // The array template gives each new element its empty value by assigning 0.
    DataSet& operator=(int) { return *this; }
    DataSet& operator=(const DataSet&) = default;
};

std::string fixed14(double v)
{
    return BmFormatText("%.14f", v);
}

void runTest(HarnessAction& action, ClassesRandomFuns::RandomZeroToOne& generator, int32_t k,
             ComparabilityTestResults& result, const ColumnVector& e0, const ColumnVector& yHat0, bool log)
{
    // Builds the data sets, permutes, fits, then fills result. The fits must all be finished
    // before the F values, because each F combines the SSEs of every data set at the same index j.
    const BendMkActionData& data = action.actionData;
    const BendMkActionOptions& options = action.actionOptions;
    const int32_t G = data.capcvX.GetSize().GetDimension();
    const int32_t N = data.GetNumObservations();
    if (G < 2) BmException::Generatef("The test needs at least 2 groups; the data has %d.", kClass, static_cast<int>(G));
    // The errors are weighted by matrices of N rows and the predicted values are added row by row,
    // so both must cover all observations.
    if (e0.Nrows() != N || yHat0.Nrows() != N)
        BmException::Generatef("The combined fit gives %d errors and %d predicted values for %d observations.",
                               kClass, static_cast<int>(e0.Nrows()), static_cast<int>(yHat0.Nrows()),
                               static_cast<int>(N));
    const int32_t P = options.lNumPerm > 0 ? options.lNumPerm : 1;
    const int32_t type = options.lAutoCorrelation;

    OneDimensionArray<DataSet> sets(G + 1);
    const ColumnVector variances = bm_harness_detail::diagonalOf(data.mV);
    // First row of the next group. Groups of 10 and 12 observations start at rows 1 and 11, and
    // row ends at 23.
    int32_t row = 1;
    for (int32_t d = 0; d <= G; ++d) {
        DataSet& s = sets[d];
        if (d == 0) {
            s.capcvX = data.capcvX;
            s.capcvY = data.capcvY;
        } else {
            s.capcvX.initialize(1);
            s.capcvY.initialize(1);
            s.capcvX[0] = data.capcvX[d - 1];
            s.capcvY[0] = data.capcvY[d - 1];
            s.first = row;
            row += s.capcvX[0].Nrows();
        }
        s.n = MatrixOperation::totalRows(s.capcvX);
        ColumnVector v(s.n);
        // Picks this set's slice of the variances: a second group starting at row 11 with 12
        // observations takes entries 11 to 22.
        for (int32_t i = 1; i <= s.n; ++i) v(i) = variances(s.first + i - 1);
        ForAllBendMkAction::buildWeightMatrices(s.mSqrtW, s.mSqrtV, s.mW, s.mV, v, 0.0, type);
        s.responses.initialize(P);
        s.responses[0] = HarnessAction::stackVectors(s.capcvY);
    }

    // Permuted combined responses: the weighted errors exchanged across
    // groups position by position, then split by the groups' own sizes.
    ColumnVector v = applyWeight(sets[0].mSqrtW, e0, type);
    // Weighted errors of the combined fit. The loop shuffles v in place, so each permutation
    // continues from the one before.
    for (int32_t j = 1; j < P; ++j) {
        HarnessAction::permutedColumns(generator, v, G);
        ColumnVector y = applyWeight(sets[0].mSqrtV, v, type);
        y += yHat0;
        sets[0].responses[j] = y;
        // The groups receive pieces of the same permuted column as the combined set, so index j
        // means the same data in every set. Permuting the groups independently would make the F
        // values meaningless.
        for (int32_t d = 1; d <= G; ++d) {
            ColumnVector part(sets[d].n);
            for (int32_t i = 1; i <= sets[d].n; ++i) part(i) = y(sets[d].first + i - 1);
            sets[d].responses[j] = part;
        }
    }

    const BmNullProgress noProgress;
    for (int32_t d = 0; d <= G; ++d) {
        DataSet& s = sets[d];
        const int32_t groups = s.capcvX.GetSize().GetDimension();
        // A single group has 2 fixed columns under either model type. The combined set has 2 under
        // type 1 and otherwise one per group plus one, so 4 for three groups.
        const int32_t lMBETA = options.lIndicatorModelType == 1 ? 2 : groups + 1;
        // Grid and design are rebuilt for each set, since a group alone has its own x values and
        // rows.
        const GridPoints grid = bm_harness_detail::buildGrid(s.capcvX, options);
        const bm_harness_detail::WeightedDesign design =
            bm_harness_detail::buildWeightedDesign(lMBETA, s.capcvX, s.capcvY, options, grid, s.mW, type);
        Matrix xwy;
        OneDimensionArray<double> ywy;
        bm_harness_detail::weightedResponses(design, s.responses, s.mW, type, xwy, ywy);
        // One search handles all P responses of the set and leaves their SSEs in s.fits in the
        // same order.
        action.findTheBestTau(s.capcvX, s.responses, grid, options, k, lMBETA, design.mXWX, design.mDesign, xwy, ywy,
                              s.fits, s.mW, &noProgress);
    }

    result.lK = k;
    // Difference in parameter count between separate and combined fits. With k = 1 and G = 2,
    // separate fits use 8 parameters; the combined fit uses 4 under type 1 and 5 otherwise, giving
    // 4 or 3.
    result.lNumeratorDF = options.lIndicatorModelType == 1 ? (2 * k + 2) * (G - 1) : (2 * k + 2) * (G - 1) - G + 1;
    // Each separate fit spends 2k + 2 parameters: with N = 40, k = 1 and G = 2, 32 degrees of
    // freedom remain.
    result.lDenominatorDF = N - (2 * k + 2) * G;
    result.lNumAllPerm = P;
    result.dAlpha = options.dAlpha;
    OneDimensionArray<double> F(P);
    for (int32_t j = 0; j < P; ++j) {
        double S = 0.0;
        for (int32_t d = 1; d <= G; ++d) S += sets[d].fits[j].dSSE;
        // A combined SSE of 30 against a separate sum of 20, with 3 and 32 degrees of freedom,
        // gives (10 / 3) / (20 / 32), about 5.33. A sum of 0 is not divided by, and F[j] keeps its
        // initial value.
        if (S > 0.0)
            F[j] = ((sets[0].fits[j].dSSE - S) / result.lNumeratorDF) / (S / result.lDenominatorDF);
    }
    result.dF = F[0];
    // Reported beside the permutation p-value; the rejection below does not use it.
    result.dPFromDistrib = CommonMath::fUpperTailProb(F[0], result.lNumeratorDF, result.lDenominatorDF);

    if (log) {
        const BmString file((action.strDumpFolder + "/LogFile.txt").c_str());
        // Runs over the combined set and groups 1 and 2. Logging therefore needs at least two
        // groups, and the one caller that can switch it on has checked for exactly two.
        for (int32_t d = 0; d <= 2; ++d) {
            BmString head = d == 0 ? BmString("\n -- RRS for the Combined group --- \n           ------  ")
                                   : BmString("\n -- RRS for the group index ");
            if (d != 0) head << static_cast<long>(d) << " --- \n           ------  ";
            BmString sums;
            for (int32_t j = 0; j < P; ++j) sums << fixed14(sets[d].fits[j].dSSE).c_str() << " , ";
            sums << "\n";
            BmLogFile::WriteLine(file, head);
            BmLogFile::WriteLine(file, sums);
            BmString yHead = d == 0 ? BmString("\n -- Permuted Y for the Combined group --- \n           ------  ")
                                    : BmString("\n -- Permuted Y for the group index ");
            if (d != 0) yHead << static_cast<long>(d) << " --- \n           ------  ";
            BmString ys;
            // Limits the log to the first 30 responses and 10 values of each.
            for (int32_t j = 0; j < P && j < 30; ++j) {
                ys << "\n           ------   Permutation count " << static_cast<long>(j) << ": ";
                for (int32_t i = 1; i <= sets[d].n && i <= 10; ++i)
                    ys << fixed14(sets[d].responses[j](i)).c_str() << " , ";
            }
            ys << "\n";
            BmLogFile::WriteLine(file, yHead);
            BmLogFile::WriteLine(file, ys);
        }
        BmString errors("\n -- cvOriginalSqrtWErrors  --- \n           ------  ");
        for (int32_t i = 1; i <= v.Nrows(); ++i) errors << fixed14(v(i)).c_str() << " , ";
        BmString predicted("\n -- cvPreditYOfY0  --- \n           ------  ");
        for (int32_t i = 1; i <= yHat0.Nrows(); ++i) predicted << fixed14(yHat0(i)).c_str() << " , ";
        BmLogFile::WriteLine(file, errors);
        BmLogFile::WriteLine(file, predicted);
    }

    // The observed F counts itself, so the p-value is at least 1 / P. With P = 1000 and 49
    // permuted values at or above it, the p-value is 50 / 1000 = 0.05, which still rejects at
    // dAlpha = 0.05.
    int32_t atLeast = 0;
    for (int32_t j = 0; j < P; ++j)
        if (F[j] >= F[0]) ++atLeast;
    result.dPValue = static_cast<double>(atLeast) / P;
    result.bRejected = result.dPValue <= result.dAlpha;
}

}  // namespace

// Accepts exactly two groups and writes the log file in strDumpFolder when bDebugPrint is set.
// cvErrors0 and cvPredY0 must come from the combined fit with the same k.
void HarnessAction::testTwoGroupsAgainstCombined(ClassesRandomFuns::RandomZeroToOne& generator, int32_t k,
                                                 ComparabilityTestResults& result, const ColumnVector& cvErrors0,
                                                 const ColumnVector& cvPredY0)
try {
    if (actionData.capcvX.GetSize().GetDimension() != 2)
        BmException::Generatef("The two-group test needs exactly 2 groups; the data has %d.", kClass,
                               static_cast<int>(actionData.capcvX.GetSize().GetDimension()));
    runTest(*this, generator, k, result, cvErrors0, cvPredY0, bDebugPrint);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("testTwoGroupsAgainstCombined()", kClass);
}

// Takes two or more groups, a limit enforced in runTest, and does not log. The errors and
// predicted values have the same meaning as in the two-group method.
void HarnessAction::testGroupsAgainstCombined(ClassesRandomFuns::RandomZeroToOne& generator, int32_t k,
                                              ComparabilityTestResults& result, const ColumnVector& cvErrors0,
                                              const ColumnVector& cvPredY0)
try {
    runTest(*this, generator, k, result, cvErrors0, cvPredY0, false);
} catch (...) {
    bm_harness_detail::rethrowAnnounced("testGroupsAgainstCombined()", kClass);
}
