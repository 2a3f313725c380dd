// bmCalculator: the pairwise comparison of by-groups, pair by pair into the output file.
#include <algorithm>
#include <cmath>

#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "session/bmSession.h"


namespace {

const char* const kInvalidMember = "One or more of the comparison cohorts is invalid.";

// Rows 1..n of column 1 of m; rows the matrix lacks read as "no value", so that
// a placeholder can still show what the by-group holds.
Matrix FirstRows(const Matrix& m, int32_t n, int32_t nCols)
{
    Matrix out(n, nCols);
    out = bmCalculator::kGraphNone;
    const int32_t rows = std::min(n, m.Nrows());
    const int32_t cols = std::min(nCols, m.Ncols());
    for (int32_t i = 1; i <= rows; ++i)
        for (int32_t j = 1; j <= cols; ++j) out(i, j) = m(i, j);
    return out;
}

ColumnVector FirstRows(const ColumnVector& v, int32_t n)
{
    ColumnVector out(n);
    out = 1.0;
    const int32_t rows = std::min(n, v.Nrows());
    for (int32_t i = 1; i <= rows; ++i) out(i) = v(i);
    return out;
}

} // namespace

// The pair's working data: by-group a as the first member, b as the second,
// and the design of by-group 0 shared by both (the comparison model fits both
// series at the same x values). With bStrict, a by-group whose data are
// shorter than the comparison's observations, or whose x values are not those
// of by-group 0, is refused with a message naming it; otherwise the data are
// loaded as far as they go, for the placeholder of a bad comparison.
static void LoadComparisonPair(bmCalculator& calc, int32_t a, int32_t b, bool bStrict)
{
    const int32_t n = calc.gwGroupNObs;
    const int32_t groups = calc.glNGroups;
    for (int32_t g : {a, b})
        if (g < 0 || g >= groups)
            BmException::Generatef("By-group index (value=%d) is out of range, [0, %d].", "bmCalculator",
                                   static_cast<int>(g), static_cast<int>(groups - 1));
    const Matrix& X0 = *calc.gapmGroupX[0];
    if (bStrict) {
        for (int32_t g : {0, a, b}) {
            const size_t s = static_cast<size_t>(g);
            const int32_t rows = std::min({calc.gapmGroupX[s]->Nrows(), calc.gapmGroupY[s]->Nrows(),
                                           calc.gapcvGroupWgt[s]->Nrows(), calc.gapmGroupSE[s]->Nrows()});
            if (rows < n || calc.gapmGroupX[s]->Ncols() < 2)
                BmException::Generatef("By-group %d holds %d observations; the comparison needs %d in every "
                                       "by-group.",
                                       "bmCalculator", static_cast<int>(g), static_cast<int>(rows),
                                       static_cast<int>(n));
        }
        for (int32_t g : {a, b}) {
            const Matrix& Xg = *calc.gapmGroupX[static_cast<size_t>(g)];
            for (int32_t i = 1; i <= n; ++i) {
                // Exact: both series come from the same time points of the data file.
                if (!(Xg(i, 2) == X0(i, 2)))
                    BmException::Generatef("By-group %d has other values of the independent variable than by-group "
                                           "0 (observation %d: %.10g instead of %.10g); the comparison needs the "
                                           "same values in every by-group.",
                                           "bmCalculator", static_cast<int>(g), static_cast<int>(i), Xg(i, 2),
                                           X0(i, 2));
            }
        }
    }
    const size_t sa = static_cast<size_t>(a), sb = static_cast<size_t>(b);
    calc.gpmCompY1 = std::make_unique<Matrix>(FirstRows(*calc.gapmGroupY[sa], n, 1));
    calc.gpcvCompWgt1 = std::make_unique<ColumnVector>(FirstRows(*calc.gapcvGroupWgt[sa], n));
    calc.gpmCompSE1 = std::make_unique<Matrix>(FirstRows(*calc.gapmGroupSE[sa], n, 1));
    calc.gpmCompY2 = std::make_unique<Matrix>(FirstRows(*calc.gapmGroupY[sb], n, 1));
    calc.gpcvCompWgt2 = std::make_unique<ColumnVector>(FirstRows(*calc.gapcvGroupWgt[sb], n));
    calc.gpmCompSE2 = std::make_unique<Matrix>(FirstRows(*calc.gapmGroupSE[sb], n, 1));
    // The shared design: the comparison model stacks it for the pair, and the
    // placeholder of a bad comparison shows its x values.
    calc.gpmX = std::make_unique<Matrix>(FirstRows(X0, n, 2));
    // The comparison model leaves the last group fit's counts behind.
    calc.gwNObs = n;
    calc.gwNBaseParam = 2;
}

bool bmCalculator::TwoGroupComp(BmString /*sOutputFile*/, BmProgressInterface* pRun, const ColumnVector& cvBestFits,
                                BmVector<bool> vValid)
try {
    if (pRun == nullptr) BmException::Generate("No run tracker passed to the comparisons.", "bmCalculator");
    if (gpCalcHandler == nullptr) BmException::Generate("The comparisons have no output file.", "bmCalculator");
    // On the run's tracker the sub-interface is the one its window shows in the secondary
    // bar, and acquiring it switches that bar on: the engine sees only the interface.
    BmProgressInterface* pSub = pRun->AcquireSubProgressInterface();
    if (glNGroups < 2) BmException::Generate("Not enough byGroups to compare.", "TwoGroupComp()");
    if (gwGroupNObs < 1)
        BmException::Generatef("Number of observations per by-group (value=%d) must be at least 1.", "bmCalculator",
                               static_cast<int>(gwGroupNObs));
    const bmCombos combos = gpCalcHandler->GetCombos();
    const int32_t N = combos.GetNumComparisons();
    const int32_t C = combos.GetNumCombinations();
    glNComparisons = N;
    if (pSub != nullptr) pSub->SetPosition(0);
    const bmSession* pSession = gpCalcHandler->GetSession();
    bmCalcData& result = gpCalcHandler->GetScratchCalcData();

    for (int32_t i = 0; i < N; ++i) {
        const BmVector<int> members = combos.GetComparison(i);
        const int32_t a = members.GetElement(0);
        const int32_t b = members.GetElement(1);
        const bool bValidA = vValid.GetElement(static_cast<uint32_t>(a));
        const bool bValidB = vValid.GetElement(static_cast<uint32_t>(b));
        const BmVector<BmString> labels = combos.GetCohortLabelEachLevel(a, b, pSession);
        // A placeholder for the pair; its description says why.
        auto storeBad = [&](const BmString& sWhy) {
            LoadComparisonPair(*this, a, b, false);
            result = bmCalcData();
            AddBadComparison(&result);
            result.SetIsThisAGoodCohort(false);
            result.SetCohortBadDescription(sWhy);
            result.SetCohortLabel(labels);
            result.SetCohortComparison(true);
        };
        if (bValidA && bValidB) {
            BmString sPair;
            sPair << static_cast<int>(a) << " and " << static_cast<int>(b);
            // Once cancelled, the remaining pairs are not computed; the record
            // keeps what it holds and one block per pair is still written.
            if (!pRun->GetIsCancelled()) {
                // An index outside the best fits is the caller's error and ends the pass.
                const double dA = cvBestFits(a + 1), dB = cvBestFits(b + 1);
                const int32_t maxK = static_cast<int32_t>(std::trunc(std::max(dA, dB)));
                BmString sText("Processing comparison between By-group ");
                sText << sPair << " : " << (i + 1) << " of " << N;
                pRun->SetProcessText(sText.GetCString());
                // One failed pair must not end the run: it is stored as a bad
                // comparison with the error's message, and the next pair goes on.
                try {
                    LoadComparisonPair(*this, a, b, true);
                    result = bmCalcData();
                    result.SetCohortLabel(labels);
                    result.SetCohortComparison(true);
                    CompMod(&result, pSub, maxK, 0);
                } catch (BmException& e) {
                    storeBad(BmString(e.GetErrorMessage()));
                } catch (const std::exception& e) {
                    storeBad(BmString(e.what()));
                }
                if (pRun->GetIsCancelled()) pRun->SetProcessText("Canceling...");
            }
        } else {
            storeBad(BmString(kInvalidMember));
        }
        gpCalcHandler->WriteComparisonCalcData();
        pRun->SetPosition((C + i + 1) * 1000);
    }
    return false;
} catch (...) {
    BmRethrowWithCallpath("TwoGroupComp()", "bmCalculator", BmStdConversion::Calculator);
}
