// bmOutputDisplayManager: the Data tab (observed and modelled values per X) and the Model Estimates tab.
#include "presentation/bmOutputDisplayManager.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "presentation/detail/bmGridColumns.h"
#include "presentation/detail/bmPresentationInternals.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

using bmPresentationDetail::GridColumns;
using bmPresentationDetail::Printf;
using bmPresentationDetail::ShownModel;
using bmPresentationDetail::TabCall;
using bmPresentationDetail::WriteCells;
using bmPresentationDetail::WriteColumnHeads;
using ODO = OutputDisplayOptions;

namespace {

// Both markers are matched by exact equality against the graph matrix. An observed value equal to
// the first prints as "~" and also blanks the modelled cell. One equal to the second leaves the
// observed cell empty but does not by itself suppress the modelled value.
constexpr double kMissing = -1e30;
constexpr double kNotAvailable = -9999.0;

// The word of the observed and modelled headers.
std::string MeasureWord(const bmSession* s)
{
    // On a delay run the delay rate's name wins over the response variable. Without such a
    // variable the code falls through to the response rules below.
    if (s->GetInt(bmSession::DELAY_RUN_TYPE) == 1) {
        const bmVariable* v = s->GetBMVar(bmSession::VAR_DELAY_RATE);
        if (v != nullptr) return v->GetName();
    }
    const bmVariable* dep = s->GetBMVar(bmSession::VAR_RESPONSE);
    const std::string name = dep == nullptr ? "" : dep->GetName();
    // The rfind call with position 0 is a prefix test. A name such as "Column 3" gives way to the
    // word for the variable's type, so type 1 yields "Crude Rate". A calculated variable takes the
    // type word whatever its name is.
    if (name.rfind("Column", 0) == 0 || s->GetBool(bmSession::DEP_VAR_CALCULATED)) {
        static const char* const types[] = {"Count", "Crude Rate", "Proportion", "Percent", "Age-Adjusted Rate", "Other"};
        const int t = s->GetInt(bmSession::DEP_VAR_TYPE);
        // The range check keeps the index inside the six-entry table; a type outside 0 to 5 reads
        // as "Other".
        return t >= 0 && t <= 5 ? types[t] : "Other";
    }
    return name;
}

// The decimals a value needs to print as itself, at least iAtLeast: a jump location of
// 1999.5 in a series of whole years prints as 1999.5, not rounded to the series' precision.
int DecimalsNeeded(double d, int iAtLeast)
{
    char b[64];
    // Tries growing precisions until the printed text reads back as the same double. For 1999.5
    // and a minimum of 0, the text with no decimals reads back as a whole number and fails, then
    // "1999.5" matches, so 1 is returned. A value such as 1/3 finds no match and ends at 9. A
    // minimum of 9 or more skips the loop and is returned unchanged.
    int p = std::max(0, iAtLeast);
    for (; p < 9; ++p) {
        std::snprintf(b, sizeof b, "%.*f", p, d);
        if (std::strtod(b, nullptr) == d) break;
    }
    return p;
}

}  // namespace

namespace bmPresentationDetail {

// The cells of one row of a column group of the Data tab.
struct DataCells {
    // The strings start empty, so a cell that no rule fills for a row is passed on as empty text.
    // fillDataPass builds a fresh object for each graph row, which keeps one row's text from
    // leaking into the next.
    std::string sObserved, sStandardError, sModeled, sLocation, sChange;
};

// What the column groups of the Data tab show: the measure's word, the header of the change
// column (the interval's percent change, or the slope), whether the session has standard errors
// to write and whether the options show them and the changes.
struct DataColumnRules {
    std::string sWord, sChange;
    // This depends on the type of error in the session alone, while the next flag also needs the
    // version and the display option. Standard errors can therefore be prepared for a column that
    // is hidden.
    bool bStandardErrors = false;
    bool bShowStandardErrors = false;
    bool bShowChanges = false;
};

// The five columns of column group g (0 to 2) of the Data tab. bInUse: whether the group holds
// a model (none: the columns' visibility stays as it is).
GridColumns<DataCells> DataGroupColumns(int g, const DataColumnRules& r, std::optional<bool> bInUse)
{
    using Cell = std::function<std::string(const DataCells&)>;
    // Column 0 holds X, so the groups start at columns 1, 6 and 11. The order of the five entries
    // below has to agree with the grid's column layout.
    const int b = 1 + 5 * g;
    // With no bInUse the result is nullopt. Otherwise a column shows when its group is in use and
    // its own option is on, so an option cannot bring up a column of an empty group.
    auto shows = [bInUse](bool bOption) { return bInUse ? std::optional<bool>(*bInUse && bOption) : std::nullopt; };
    return {
        {b, "Observed " + r.sWord, [](const DataCells& c) { return c.sObserved; }, shows(true)},
        {b + 1, "Standard Error", r.bStandardErrors ? Cell([](const DataCells& c) { return c.sStandardError; }) : Cell(),
         shows(r.bShowStandardErrors)},
        {b + 2, "Modeled " + r.sWord, [](const DataCells& c) { return c.sModeled; }, shows(true)},
        {b + 3, "Bendmark Location", [](const DataCells& c) { return c.sLocation; }, shows(true)},
        {b + 4, r.sChange, [](const DataCells& c) { return c.sChange; }, shows(r.bShowChanges)}};
}

// One column group of the Data tab: a model and the rows of its graph it lists.
struct DataGroup {
    // Both pointers are borrowed from the records being shown; the group does not own them.
    const bmCalcData* pData;
    const bmTable* pModel;
    // When false, the model serves just as a carrier of the observed values, and its fitted
    // numbers are left out.
    bool bUsable;
    bool bValid;  // usable and not failed by MADWD screening
    // The column group, 0 to 2, from which DataGroupColumns derives the grid columns. Two entries
    // can share a number when the delay and the non-delay pass fill the same columns.
    int iGroup;
    // Row indexes count from 0 while the matrix counts from 1, so the range 0 to 12 reads matrix
    // rows 1 to 12.
    int iFirstRow, iEndRow;  // graph rows used (0-based, end exclusive)
    std::string sName;
};

// What the passes of the Data tab read (the tab's settings) and gather (the column groups they
// filled, whether a record had 0.5 added to a zero count).
struct DataPass {
    DataColumnRules rules;
    double dVersion = 0.0, dJump = 0.0, dAlpha = 0.0;
    bool bLog = false, bRates = false;
    int pX = 0, pY = 0, pSE = 0, pAPC = 0;
    // Grows over the passes, so after two passes it holds entries of both. dataBody reads it
    // afterwards for visibility and group labels.
    std::vector<DataGroup> groups;
    // Set by a group whose record had the addition and not cleared by later groups, so one such
    // record is enough for the footnote.
    bool bPointFive = false;
};

}  // namespace bmPresentationDetail

using bmPresentationDetail::DataCells;
using bmPresentationDetail::DataColumnRules;
using bmPresentationDetail::DataGroup;
using bmPresentationDetail::DataGroupColumns;

// ---------------------------------------------------------------- Data tab

void bmOutputDisplayManager::dataBody(TabCall& call)
try {
    // The settings are read once into state, and the passes then fill the rows. Column visibility,
    // group labels and footnotes come after the passes because they depend on which groups were
    // filled.
    const bmSession* s = gpHandler->GetSession();
    bmPresentationDetail::DataPass state;
    state.dVersion = m_dComputingVersion;
    state.bLog = s->GetBool(bmSession::LOG_LINEAR);
    const bool bLog = state.bLog;
    const int heter = s->GetInt(bmSession::HETER_ERRORS);
    // The column needs three things at once: error type 2 or 3, a computing version of at least
    // 4.03, and the display option.
    const bool bSE =
        (heter == 2 || heter == 3) && state.dVersion >= 4.03 && gpHandler->GetBoolDisplayOption(ODO::DATA_SHOW_SES);
    const bool bAPC = gpHandler->GetBoolDisplayOption(ODO::DATA_SHOW_APCS);
    state.bRates = s->GetBool(bmSession::DEP_VAR_CALCULATED);
    state.pX = GetPrecision(ODO::DATA_X_PREC);
    state.pY = GetPrecision(ODO::DATA_Y_PREC);
    state.pSE = GetPrecision(ODO::DATA_SE_PREC);
    state.pAPC = GetPrecision(ODO::DATA_APC_PREC);
    state.dJump = s->GetDouble(bmSession::JUMP_LOCATION);
    state.dAlpha = s->GetDouble(bmSession::APC_ALPHA);

    // Headers.
    const bmVariable* ind = s->GetBMVar(bmSession::VAR_INDEPENDENT);
    // The variable's name heads the X column only when the variable has a format; otherwise the
    // general heading is used.
    SetGridColumnHeader(dgvDataGrid, DGC_XValue, ind != nullptr && ind->HasFormat() ? ind->GetName() : "X Value");
    BmString interval;
    s->GetIntervalName(&interval, bmSession::INTERVAL_CAPITALIZED);
    DataColumnRules& rules = state.rules;
    rules.sWord = MeasureWord(s);
    // A log-linear session reports percent change per interval, any other session the slope.
    // fillDataPass makes the same choice for the cells, so header and values must be changed
    // together.
    rules.sChange = bLog ? std::string(interval.GetCString()) + " Percent Change" : "Slope";
    rules.bStandardErrors = heter == 2 || heter == 3;
    rules.bShowStandardErrors = bSE;
    rules.bShowChanges = bAPC;
    // This call writes the headings of the three groups without touching visibility, because the
    // number of groups in use is not known until the passes have run.
    for (int g = 0; g < 3; ++g) WriteColumnHeads(*this, dgvDataGrid, DataGroupColumns(g, rules, std::nullopt));
    SetGridColumnHeader(dgvDataGrid, DGC_Cohort, "Cohort");

    // The models of the column groups; for an unusable cohort the record's first model
    // still carries the observed values.
    std::vector<ShownModel> rows = rowSet(call);
    // With jump/ratio models and delay the groups are filled in two passes: the delay
    // sub-models' rows, then the non-delay sub-models' rows under the same column groups.
    if (m_bJumpRun && m_bDelayRun && !call.bMultiView) {
        const int n = m_pGraph->GetCohortOffsetForJCR();
        std::vector<ShownModel> pass[2];
        // A sub-model index below the offset belongs to the delay part. Splitting keeps the order
        // of the rows, so the first model of either pass lands in column group 0, the second in
        // group 1, and so on.
        for (const ShownModel& m : rows) pass[m.iSub < n ? 0 : 1].push_back(m);
        // The last argument asks for the series' last value row. The delay pass takes it only when
        // no non-delay pass follows, so that the row is written once and ends the list.
        if (!pass[0].empty()) fillDataPass(call, state, pass[0], "Delay", bmColour::White(), pass[1].empty());
        if (!pass[1].empty()) fillDataPass(call, state, pass[1], "Non-Delay", bmColour::PaleTurquoise(), true);
    } else {
        fillDataPass(call, state, rows, "", bmColour::White(), true);
    }
    // With no group there is no model to describe, so visibility, labels, footnotes and the matrix
    // are left as they are. Past this point rows is known to be non-empty, which rows.front()
    // below relies on.
    if (state.groups.empty()) return;
    const std::vector<DataGroup>& groups = state.groups;
    SetLabelVisible(lblCovidExclusionFootnote, s->GetLastYValueVector().GetNumElements() > 0);

    // Column visibility.
    int nGroups = 0;
    // Takes the highest group number plus one, not the number of entries. Two passes with two
    // models each give groups 0, 1, 0, 1, which is two column groups and not four. A gap left by a
    // row without a model also counts.
    for (const DataGroup& g : groups) nGroups = std::max(nGroups, g.iGroup + 1);
    // The second call sets visibility as well: groups below nGroups follow their options and the
    // others are hidden.
    for (int g = 0; g < 3; ++g) WriteColumnHeads(*this, dgvDataGrid, DataGroupColumns(g, rules, g < nGroups));
    // The cohort column also carries the pass name, so it is needed for a jump run with delay even
    // when a single cohort is shown.
    SetGridColumnVisible(dgvDataGrid, DGC_Cohort, call.bMultiView || (m_bJumpRun && m_bDelayRun));
    SetGridColumnVisible(dgvDataGrid, DGC_Undefined, false);

    // Group labels over the column groups, when there is more than one.
    const LabelControlsInvolved groupLabels[3] = {lblGroup1Label, lblGroup2Label, lblGroup3Label};
    for (int g = 0; g < 3; ++g) {
        std::string name;
        for (const DataGroup& gr : groups)
            if (gr.iGroup == g) name = m_bJumpRun && m_bDelayRun ? m_pGraph->GetJCRName(g).GetCString() : gr.sName;
        // With a single group the text is cleared as well as hidden, so a label from an earlier
        // display does not linger.
        SetLabelText(groupLabels[g], nGroups > 1 ? name : "");
        SetLabelVisible(groupLabels[g], nGroups > 1 && g < nGroups);
    }

    // Footnotes.
    const ShownModel& first = rows.front();
    // The first row decides the method named in the footnotes for the whole tab.
    const bool bEmp = isEmpirical(call, first);
    const std::string foot = bLog ? m_pGraph->GetAPCFootnote(true, bEmp).GetCString() : m_pGraph->GetSlopeFootnote().GetCString();
    // Adds the closing full stop only where the text does not already end with one.
    SetLabelText(lblDataTabFootnote, !foot.empty() && foot.back() == '.' ? foot : foot + ".");
    SetLabelVisible(lblDataTabFootnote, bAPC);
    std::string warn = "  Confidence Intervals: ";
    warn += bEmp ? " Empirical Quantile method" : " Parametric method";
    // Resample count and seed describe the empirical method and are left out for the parametric
    // one. The seed is looked up for the cohort on display.
    if (bEmp)
        warn += "  Resamples:  " + std::to_string(s->GetInt(bmSession::NUM_RESAMPLES)) +
                "  Seed: " + std::to_string(s->GetEmpiricalQuantileSeedUsed(call.iCohort));
    if (state.bPointFive) warn += "  0.5 was added to records with a value of zero for count.";
    SetLabelText(lblCohortWarningFootnote, warn);
    SetLabelVisible(lblCohortWarningFootnote, true);
    SetPanelVisible(pnlCohortWarningFootnote, true);
    // The first unusable member of a pair names its fault under the grid.
    std::string bad;
    // The search stops at the first bad record that has a description. The bound i + 1 leaves the
    // last entry of the list out of the search.
    if (call.bPair)
        for (size_t i = 0; i + 1 < call.lists[0].size() && bad.empty(); ++i)
            if (!call.lists[0][i]->GetIsThisAGoodCohort()) bad = call.lists[0][i]->GetCohortBadDescription();
    SetLabelText(lblDataTabBadCohortFootnote, bad);
    SetLabelVisible(lblDataTabBadCohortFootnote, !bad.empty());
    addVarCovMatrix(call);
} catch (BmException& e) {
    // Adds this step to the exception's call path and rethrows it, so the caller still sees the
    // failure.
    e.AddCallpath("RefreshDataTab body", "bmOutputDisplayManager");
    throw;
}

// One pass of the Data tab: the rows of the models given, in the column groups they fill.
void bmOutputDisplayManager::fillDataPass(const TabCall& call, bmPresentationDetail::DataPass& state,
                                          const std::vector<ShownModel>& rows, const std::string& passName,
                                          bmColour passColour, bool bWithLast)
{
    const bmSession* s = gpHandler->GetSession();
    const double dVersion = state.dVersion, dJump = state.dJump, dAlpha = state.dAlpha;
    const bool bLog = state.bLog, bRates = state.bRates;
    const int pX = state.pX, pY = state.pY, pSE = state.pSE, pAPC = state.pAPC;
    const DataColumnRules& rules = state.rules;
    // Holds this pass's groups alone. The X list and the rows below are built from it, while
    // state.groups collects the groups of both passes.
    std::vector<DataGroup> groups;
    // The combined list is split in two only when the first two records are both good and at least
    // one more follows them. Their labels name the two halves.
    const bool bCoincident = call.bCombined && call.lists[0].size() > 2 && call.lists[0][0]->GetIsThisAGoodCohort() &&
                             call.lists[0][1]->GetIsThisAGoodCohort();
    // The grid has three column groups, so rows beyond the third are not listed.
    for (size_t i = 0; i < rows.size() && i < 3; ++i) {
        const ShownModel& m = rows[i];
        const bmTable* t = m.Model();
        // An unusable row may have no chosen model; the record's first one then supplies the
        // observed values. If there is none either, the row is skipped but i still advances, so
        // later models keep their own column group.
        if (t == nullptr && m.pData != nullptr && m.pData->GetNumModels() > 0) t = &m.pData->GetModel(0);
        if (t == nullptr) continue;
        const int n = t->GetGraphMatrix().Nrows();
        if (bCoincident) {
            // The combined model lists the first cohort's points and then the second's:
            // the split is the first row whose X falls below the largest X before it.
            const Matrix& gm = t->GetGraphMatrix();
            // Starting at n means that no split was found. With X values 1990, 1991, 1992, 1990,
            // 1991 the fourth row is below the maximum of 1992, so split becomes 3 and the halves
            // are rows 0 to 3 and 3 to 5, ends exclusive.
            int split = n;
            double maxX = -1e300;
            for (int r = 1; r <= n; ++r) {
                // The comparison is strict, so an X that merely repeats, as at a jump, does not
                // start the second cohort.
                if (r > 1 && gm(r, 1) < maxX) {
                    split = r - 1;
                    break;
                }
                maxX = std::max(maxX, gm(r, 1));
            }
            // Both halves use the same model and differ in column group, row range and label.
            if (split < n) {
                groups.push_back(
                    {m.pData, t, m.bUsable, m.bValid, 0, 0, split, call.lists[0][0]->GetCohortLabelLastVar(-1)});
                groups.push_back(
                    {m.pData, t, m.bUsable, m.bValid, 1, split, n, call.lists[0][1]->GetCohortLabelLastVar(-1)});
            } else {
                // One curve (no point where X falls back): a single group.
                groups.push_back({m.pData, t, m.bUsable, m.bValid, 0, 0, n, m.sCohort});
            }
        } else {
            groups.push_back({m.pData, t, m.bUsable, m.bValid, static_cast<int>(i), 0, n, m.sCohort});
        }
    }
    if (groups.empty()) return;
    state.groups.insert(state.groups.end(), groups.begin(), groups.end());

    // X list: every X of every model shown, each as often as the model that lists it most
    // often (the jump location stands twice, once for each side of the jump).
    std::map<double, int> counts;
    // If one model lists 2000 twice and another lists it once, the count is 2, not 3, and the
    // models share the first of the two rows. The map also keeps the X values in ascending order,
    // which the row search below depends on.
    for (const DataGroup& g : groups) {
        std::map<double, int> mine;
        const Matrix& gm = g.pModel->GetGraphMatrix();
        for (int r = g.iFirstRow; r < g.iEndRow; ++r) ++mine[gm(r + 1, 1)];
        for (const auto& [x, c] : mine) counts[x] = std::max(counts[x], c);
    }
    // These values are text, one entry per cohort index. An index outside the vector leaves bLastX
    // false, and no extra row is made.
    const BmVector<LastYValue> last = s->GetLastYValueVector();
    const bool bLast = last.GetNumElements() > 0;
    const int iLastIndex = call.bMultiView ? call.iCohort : call.iCohort;
    double dLastX = 0.0;
    bool bLastX = false;
    if (bLast && iLastIndex >= 0 && iLastIndex < static_cast<int>(last.GetNumElements())) {
        const char* sx = last.GetElement(static_cast<uint32_t>(iLastIndex)).sIndepValue.GetCString();
        char* end = nullptr;
        dLastX = std::strtod(sx, &end);
        // strtod leaves end at the start when it reads no number, which tells unreadable text
        // apart from a real 0.
        bLastX = end != sx;
    }
    std::vector<double> xs;
    for (const auto& [x, c] : counts)
        for (int k = 0; k < c; ++k) xs.push_back(x);
    // New rows go below those already in the grid, which lets the second pass follow the first.
    const int iFirst = GetNumGridRows(dgvDataGrid);
    // One more row is reserved at the bottom for the last value, when its X could be read and this
    // pass is the one to write it.
    const int nRows = static_cast<int>(xs.size()) + (bLastX && bWithLast ? 1 : 0);
    SetGridRowCount(dgvDataGrid, iFirst + nRows);
    for (size_t r = 0; r < xs.size(); ++r) {
        const int row = iFirst + static_cast<int>(r);
        // The jump location gets as many decimals as it needs. With a precision of 0, a jump at
        // 1999.5 prints with one decimal while the other X values stay whole.
        const bool bJumpX = m_bJumpRun && xs[r] == dJump;
        SetGridCell(dgvDataGrid, DGC_XValue, row, FormatXValue(xs[r], bJumpX ? DecimalsNeeded(dJump, pX) : pX, 20));
        SetGridRowColour(dgvDataGrid, row, call.bMultiView ? call.multiViewColour : passColour);
        if (call.bMultiView) SetGridCell(dgvDataGrid, DGC_Cohort, row, call.sCohortName);
        // Pass names are given only outside the multi-cohort view, so this does not overwrite a
        // cohort name written just above.
        if (!passName.empty()) SetGridCell(dgvDataGrid, DGC_Cohort, row, passName);
    }

    for (const DataGroup& g : groups) {
        // The columns are needed here for placing cells, not for visibility, so no usage flag is
        // passed.
        const auto columns = DataGroupColumns(g.iGroup, rules, std::nullopt);
        const Matrix& gm = g.pModel->GetGraphMatrix();
        const bool bUnusable = !g.bUsable;
        // A model that failed MADWD screening keeps its observed values and their standard
        // errors (they are the data), but none of its fitted numbers is shown.
        const bool bFailed = g.bUsable && !g.bValid;
        if (g.pData->IsCohortHadPointFiveAddedToZeroCount()) state.bPointFive = true;
        // In a jump run some records may be neither jump nor comparability runs; their rows at the
        // jump X get no jump label.
        const bool bJumpModel = m_bJumpRun && (g.pData->IsCohortJumpRun() || g.pData->IsCohortComparabilityRun());
        // Index of the next bendmark to meet. It also gives the line segment of an ordinary row,
        // since passing bendmark k moves from segment k to segment k + 1.
        int iNextBM = 0;
        const int nBM = g.pModel->GetNumBendmarks();
        // Search start in xs, moved past each match. With xs 1999, 2000, 2000, 2001, a model that
        // lists 2000 twice fills both rows instead of writing the first one twice. This needs the
        // group's X values in non-decreasing order.
        int iSearch = 0;
        for (int r = g.iFirstRow; r < g.iEndRow; ++r) {
            // The matrix columns are X, observed value, modelled value and, where present,
            // standard error, counted from 1.
            const double x = gm(r + 1, 1), obs = gm(r + 1, 2), mod = gm(r + 1, 3);
            int found = -1;
            for (int q = iSearch; q < static_cast<int>(xs.size()); ++q)
                if (xs[static_cast<size_t>(q)] == x) {
                    found = q;
                    break;
                }
            if (found < 0) continue;  // an X not in the list is skipped
            iSearch = found + 1;
            const int row = iFirst + found;
            DataCells cells;
            // The markers are tested before formatting so that their raw numbers do not reach the
            // grid. "[Uncomputed]" stands for an observed rate that was to be calculated but whose
            // cohort is unusable.
            if (obs == kMissing) cells.sObserved = "~";
            else if (obs == kNotAvailable) cells.sObserved = "";
            else cells.sObserved = bUnusable && bRates ? "[Uncomputed]" : FormatNumber(obs, pY, 20);
            const bool bNoModel = obs == kMissing || mod == kMissing || bUnusable;
            // The failed case comes first: its dash says that a model exists but is withheld,
            // while an empty cell says that there is no modelled value at this point.
            cells.sModeled = bFailed ? "-" : bNoModel ? "" : FormatNumber(mod, pY, 20);
            const bool bAtJump = bJumpModel && x == dJump;
            // The fourth matrix column is read only after the column count confirms that it
            // exists.
            if (rules.bStandardErrors && dVersion >= 4.03 && gm.Ncols() >= 4) {
                const double se = gm(r + 1, 4);
                // At the jump location a missing standard error is left blank instead of being
                // marked "~".
                if (se == kMissing || obs == kNotAvailable) cells.sStandardError = bAtJump ? " " : "~";
                else cells.sStandardError = bUnusable && bRates ? "[Uncomputed]" : FormatNumber(se, pSE, 20);
            }
            // True on the last of several rows with the same X, so a jump listed twice is labelled
            // once. The end test comes first and keeps the look-ahead inside the group; matrix row
            // r + 2 is the row after the current one.
            const bool bNextDiffers = r + 1 >= g.iEndRow || gm(r + 2, 1) != x;
            std::string sLoc;
            bool bBMRow = false;
            if (bAtJump && bNextDiffers) sLoc = "Jump Point";
            // Bendmarks are matched in order and by exact equality, and the index moves on just at
            // a match. A bendmark therefore has to coincide with a graph X, in ascending order.
            // When it falls on the labelled jump row, both labels are joined.
            if (!bUnusable && iNextBM < nBM && x == g.pModel->GetBendmark(iNextBM).GetValue()) {
                sLoc = "Bendmark " + std::to_string(iNextBM + 1) + (bAtJump && bNextDiffers ? " JumpPoint" : "");
                bBMRow = true;
            }
            cells.sLocation = bFailed ? "-" : sLoc;
            if (bFailed) {
                cells.sChange = "-";
            } else if (bUnusable) {
                cells.sChange = " ";
            } else if (!bBMRow) {
                // With one bendmark at 2000 and two segments, rows before 2000 use segment 0. The
                // row at 2000 shows no change, as two segments meet there, and later rows use
                // segment 1. The minimum keeps the index within the segments, and a model without
                // segments gives -1, which leaves the cell empty.
                const int seg = std::min(iNextBM, g.pModel->GetNumLineSegments() - 1);
                if (seg >= 0) {
                    // The star follows the number's own test: the segment's flag for percent
                    // change, or the session's alpha for a slope.
                    const bmLineSegment& ls = g.pModel->GetLineSegment(seg);
                    if (bLog)
                        cells.sChange = FormatNumber(ls.GetAPC().GetValue(), pAPC, 20) + (ls.IsAPCSignificant() ? "*" : "");
                    else
                        cells.sChange =
                            FormatNumber(ls.GetSlope().GetBHat(), pAPC, 20) + (ls.IsSlopeSignificant(dAlpha) ? "*" : "");
                }
            }
            WriteCells(*this, dgvDataGrid, row, columns, cells);
            // Advances after the row is done, because the label and the segment choice above still
            // need the old index. It also advances for a failed model, whose label is replaced by
            // a dash.
            if (bBMRow) ++iNextBM;
        }
        // Tests the rows of the whole matrix, not of the group's range, so both halves of a split
        // combined model lead to the same text.
        if (g.pModel->GetGraphMatrix().Nrows() >= 18) m_sEmpiricalMethodText = " 1";
        else m_sEmpiricalMethodText = " 2";
    }
    // The row index is the last one reserved above, directly below the X list of this pass.
    if (bLastX && bWithLast)
        addLastValueRow(call, state, last.GetElement(static_cast<uint32_t>(iLastIndex)), iFirst + nRows - 1, dLastX);
}

// The series' last value, which the fits left out: its observed value and standard error, and
// no model.
void bmOutputDisplayManager::addLastValueRow(const TabCall& call, const bmPresentationDetail::DataPass& state,
                                             const LastYValue& v, int row, double dX)
{
    SetGridCell(dgvDataGrid, DGC_XValue, row, FormatXValue(dX, state.pX, 20));
    SetGridRowColour(dgvDataGrid, row, call.bMultiView ? call.multiViewColour : bmColour::White());
    char* end = nullptr;
    // Text that holds no number prints as "~" instead of a 0 that could be taken for data. The
    // standard error below follows the same rule.
    const double y = std::strtod(v.sDepValue.GetCString(), &end);
    SetGridCell(dgvDataGrid, DGC_ObsYValue, row, end != v.sDepValue.GetCString() ? FormatNumber(y, state.pY, 20) : "~");
    SetGridCell(dgvDataGrid, DGC_ModelYValue, row, "~");
    const double se = std::strtod(v.sStdError.GetCString(), &end);
    SetGridCell(dgvDataGrid, DGC_StandardError, row,
                end != v.sStdError.GetCString() ? FormatNumber(se, state.pSE, 20) : "~");
    SetGridCell(dgvDataGrid, DGC_APCValue, row, "~");
    if (call.bMultiView) SetGridCell(dgvDataGrid, DGC_Cohort, row, call.sCohortName);
}

// Fills a square grid with the primary record's matrix, labelled by X on both sides.
void bmOutputDisplayManager::addVarCovMatrix(const TabCall& call)
{
    const bool bShow = m_bVarCovErrors && gpHandler->GetBoolDisplayOption(ODO::DATA_SHOW_MATRIX);
    // Visibility is set before the early return, so switching the option off hides a matrix shown
    // earlier.
    SetGridVisible(dgvVarianceCovarianceMatrix, bShow);
    SetLabelVisible(lblVarianceCovarianceMatrix, bShow);
    if (!bShow || call.Primary() == nullptr) return;
    const BmVector<BmVector<double>> m = call.Primary()->GetVarCovarMatrix();
    const int n = static_cast<int>(m.GetNumElements());
    const int p = GetPrecision(ODO::DATA_MATRIX_PREC);
    const int pX = GetPrecision(ODO::DATA_X_PREC);
    std::vector<double> xs;
    // The first model's observation times serve as labels. Without models, or past the end of the
    // times, a row and its column are numbered from 1.
    if (call.Primary()->GetNumModels() > 0) xs = call.Primary()->GetModel(0).GetObservationTimes();
    // Emptying the rows first drops old cells before the column count changes to the new size.
    SetGridRowCount(dgvVarianceCovarianceMatrix, 0);
    SetGridColumnCount(dgvVarianceCovarianceMatrix, n);
    SetGridRowCount(dgvVarianceCovarianceMatrix, n);
    for (int c = 0; c < n; ++c) {
        SetGridColumnVisible(dgvVarianceCovarianceMatrix, c, true);
        const std::string h = c < static_cast<int>(xs.size()) ? FormatXValue(xs[static_cast<size_t>(c)], pX) : std::to_string(c + 1);
        SetGridColumnHeader(dgvVarianceCovarianceMatrix, c, h);
        SetGridRowHeader(dgvVarianceCovarianceMatrix, c, h);
    }
    for (int r = 0; r < n; ++r) {
        const BmVector<double>& row = m.GetElement(static_cast<uint32_t>(r));
        // The matrix is stored by rows, whereas SetGridCell takes the column before the row, hence
        // c before r here.
        for (int c = 0; c < static_cast<int>(row.GetNumElements()); ++c)
            SetGridCell(dgvVarianceCovarianceMatrix, c, r, FormatNumber(row.GetElement(static_cast<uint32_t>(c)), p, 20));
    }
}

// ---------------------------------------------------------------- Model Estimates tab

void bmOutputDisplayManager::modelBody(TabCall& call, bool* pMissingSE)
try {
    const std::vector<ShownModel> rows = rowSet(call);
    // A true result means that the note takes the place of the six grids listed, so nothing more
    // is filled.
    if (showUnusableNote(call, rows, lblModelEstimatesNote,
                         {dgvMEModelStatGrid, dgvMEEstimatedBendmarksGrid, dgvMECoeffsStdParamsGrid,
                          dgvMECoeffsGenParamsGrid, dgvMECovarGrid, dgvMECorrGrid}))
        return;
    const bool bHideCohort = cohortColumnHidden(call);
    if (gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_INFO)) {
        // Rows are built only when the section is switched on, but visibility is set either way,
        // so a section switched off is hidden as well.
        addModelStatRows(call, rows);
        SetGridColumnVisible(dgvMEModelStatGrid, MSC_Cohort, !bHideCohort);
    }
    SetGridVisible(dgvMEModelStatGrid, gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_INFO));
    SetLabelVisible(lblMEModelStatGridTitle, gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_INFO));

    const bool bBM = gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_BENDMARKS);
    if (bBM) {
        addBendmarkRows(dgvMEEstimatedBendmarksGrid, rows, GetPrecision(ODO::MODEL_BENDMARK_PREC));
        SetGridColumnVisible(dgvMEEstimatedBendmarksGrid, MBC_Cohort, !bHideCohort);
    }
    // Asks the grid itself after filling. If the usable models have no bendmarks, grid and title
    // are hidden instead of showing bare headings.
    const bool bAnyBM = GetNumGridRows(dgvMEEstimatedBendmarksGrid) > 0;
    SetGridVisible(dgvMEEstimatedBendmarksGrid, bBM && bAnyBM);
    SetLabelVisible(lblMEEstimatedBendmarksTitle, bBM && bAnyBM);

    const bool bCoef = gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_COEFFICIENTS);
    if (bCoef) {
        // pMissingSE is handed through to the coefficient rows, which set it to true but do not
        // reset it, so the caller has to initialise it.
        addCoefficientRows(call, rows, pMissingSE);
        SetGridColumnVisible(dgvMECoeffsStdParamsGrid, MCC_Cohort, !bHideCohort);
        SetGridColumnVisible(dgvMECoeffsGenParamsGrid, MCC_Cohort, !bHideCohort);
    }
    for (GridControlsInvolved g : {dgvMECoeffsStdParamsGrid, dgvMECoeffsGenParamsGrid}) SetGridVisible(g, bCoef);
    for (LabelControlsInvolved l : {lblMECoeffsTitle, lblMECoeffsStdParamsTitle, lblMECoeffsGenParamsTitle})
        SetLabelVisible(l, bCoef);

    const bool bCov = gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_COVARIANCE);
    const bool bCorr = gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_CORRELATION);
    // One routine fills both grids; the flag selects the correlation matrix instead of the
    // covariance matrix.
    if (bCov) addMatrixRows(dgvMECovarGrid, rows, false);
    if (bCorr) addMatrixRows(dgvMECorrGrid, rows, true);
    SetGridColumnVisible(dgvMECovarGrid, CCC_Cohort, !bHideCohort);
    SetGridColumnVisible(dgvMECorrGrid, CCC_Cohort, !bHideCohort);
    SetGridVisible(dgvMECovarGrid, bCov);
    SetGridVisible(dgvMECorrGrid, bCorr);
    SetLabelVisible(lblMECovarTitle, bCov);
    SetLabelVisible(lblMECorrTitle, bCorr);
    // Layout runs last, when rows, columns and visibility are settled.
    for (GridControlsInvolved g : {dgvMEModelStatGrid, dgvMEEstimatedBendmarksGrid, dgvMECoeffsStdParamsGrid,
                                   dgvMECoeffsGenParamsGrid, dgvMECovarGrid, dgvMECorrGrid})
        layoutGrid(g, 38, 0);
} catch (BmException& e) {
    e.AddCallpath("RefreshModelTab body", "bmOutputDisplayManager");
    throw;
}

// Adds one row per usable model. A model that failed screening keeps its row, with its bendmark
// count, but its statistics are replaced by dashes.
void bmOutputDisplayManager::addModelStatRows(const TabCall& /*call*/, const std::vector<ShownModel>& rows)
{
    const char* const headers[] = {"Cohort", "Number of Bendmarks", "Number of Observations", "Number of Parameters",
                                   "Degrees of Freedom", "Sum of Squared Errors", "Mean Squared Error",
                                   "Autocorrelation Parameter"};
    // Headings go in by position, so the order of this list has to match the MSC_ column constants
    // used for the cells.
    for (int c = 0; c < 8; ++c) SetGridColumnHeader(dgvMEModelStatGrid, c, headers[c]);
    const int p = GetPrecision(ODO::MODEL_SSE_PREC);
    const bool bUncorrelated = gpHandler->GetSession()->GetInt(bmSession::AUTOCORRELATION) == 0;
    for (const ShownModel& m : rows) {
        // The skip must precede the next line, which dereferences the row's model.
        if (!m.bUsable) continue;
        const bmTable& t = *m.Model();
        const int r = GetNumGridRows(dgvMEModelStatGrid);
        SetGridRowCount(dgvMEModelStatGrid, r + 1);
        SetGridRowColour(dgvMEModelStatGrid, r, m.colour);
        SetGridCell(dgvMEModelStatGrid, MSC_Cohort, r, m.sCohort);
        SetGridCell(dgvMEModelStatGrid, MSC_NumBMs, r, bmPresentationDetail::CountText(t.GetNumBendmarks()));
        const bool v = m.bValid;
        SetGridCell(dgvMEModelStatGrid, MSC_NumObs, r, v ? bmPresentationDetail::CountText(t.GetNObs()) : "-");
        SetGridCell(dgvMEModelStatGrid, MSC_NumParams, r, v ? bmPresentationDetail::CountText(t.GetNParm()) : "-");
        SetGridCell(dgvMEModelStatGrid, MSC_DF, r, v ? bmPresentationDetail::CountText(t.GetDF()) : "-");
        SetGridCell(dgvMEModelStatGrid, MSC_SSE, r, v ? FormatNumber(t.GetSSE(), p) : "-");
        SetGridCell(dgvMEModelStatGrid, MSC_MSE, r, v ? FormatNumber(t.GetCMSE(), p) : "-");
        // A session without autocorrelation prints a word, since there is no estimated parameter
        // to report. The estimate otherwise comes from the record, not from the model.
        SetGridCell(dgvMEModelStatGrid, MSC_AutoCorr, r,
                    !v ? "-" : (bUncorrelated ? "Uncorrelated" : FormatNumber(m.pData->GetPHI(), p)));
    }
}

// The grid and the precision are parameters, so the columns are addressed by plain positions 0 to
// 4 instead of one grid's constants.
void bmOutputDisplayManager::addBendmarkRows(GridControlsInvolved eGrid, const std::vector<ShownModel>& rows,
                                             int iPrecision)
{
    const char* const headers[] = {"Cohort", "Bendmark", "Estimate", "Lower CI", "Upper CI"};
    for (int c = 0; c < 5; ++c) SetGridColumnHeader(eGrid, c, headers[c]);
    for (const ShownModel& m : rows) {
        if (!m.bUsable) continue;
        const bmTable& t = *m.Model();
        // A model with no bendmarks adds no row. A screened-out model still gets one row per
        // bendmark, with dashes for the estimate and its limits.
        for (int b = 0; b < t.GetNumBendmarks(); ++b) {
            const bmEstValue& e = t.GetBendmark(b);
            const int r = GetNumGridRows(eGrid);
            SetGridRowCount(eGrid, r + 1);
            SetGridRowColour(eGrid, r, m.colour);
            SetGridCell(eGrid, 0, r, m.sCohort);
            SetGridCell(eGrid, 1, r, bmPresentationDetail::CountText(b + 1));
            SetGridCell(eGrid, 2, r, m.bValid ? FormatXValue(e.GetValue(), iPrecision) : "-");
            SetGridCell(eGrid, 3, r, m.bValid ? FormatXValue(e.GetLower(), iPrecision) : "-");
            SetGridCell(eGrid, 4, r, m.bValid ? FormatXValue(e.GetUpper(), iPrecision) : "-");
        }
    }
}

// Writes two views of the same fits: the standard grid with the first intercept, slopes and slope
// differences, and the general grid with an intercept and a slope for each segment.
void bmOutputDisplayManager::addCoefficientRows(const TabCall& call, const std::vector<ShownModel>& rows,
                                                bool* pMissingSE)
{
    const char* const headers[] = {"Cohort", "Parameter", "Parameter Estimate", "Standard Error", "Test Statistic (t)",
                                   "Prob > |t|"};
    for (int c = 0; c < 6; ++c) {
        SetGridColumnHeader(dgvMECoeffsStdParamsGrid, c, headers[c]);
        SetGridColumnHeader(dgvMECoeffsGenParamsGrid, c, headers[c]);
    }
    const int p = GetPrecision(ODO::MODEL_ESTIMATE_PREC);
    const bmSession* s = gpHandler->GetSession();
    const bool bLog = s->GetBool(bmSession::LOG_LINEAR);
    const double dAlpha = s->GetDouble(bmSession::APC_ALPHA);
    // A second intercept is listed only for a combined model under the parallel pairwise type.
    const bool bParallelPair = call.bCombined && s->GetInt(bmSession::PAIRWISE_TYPE) == bmSession::PAIRWISE_PARALLEL;
    bool bStarred = false;
    // Appends one parameter row to either grid, captures the precision and pMissingSE by
    // reference, and puts the mark directly behind the estimate.
    auto add = [&](GridControlsInvolved g, const ShownModel& m, const std::string& name, const bmBetaCoefficient& c,
                   const std::string& mark) {
        const int r = GetNumGridRows(g);
        SetGridRowCount(g, r + 1);
        SetGridRowColour(g, r, m.colour);
        SetGridCell(g, MCC_Cohort, r, m.sCohort);
        SetGridCell(g, MCC_Parameter, r, name);
        // Returning here keeps a screened-out model from setting pMissingSE, because its dashes do
        // not mean that a standard error was lacking.
        if (!m.bValid) {
            for (int k = MCC_Estimate; k <= MCC_PValue; ++k) SetGridCell(g, k, r, "-");
            return;
        }
        SetGridCell(g, MCC_Estimate, r, FormatNumber(c.GetBHat(), p) + mark);
        if (c.HasValidSE()) {
            SetGridCell(g, MCC_SE, r, FormatNumber(c.GetSE(), p));
            SetGridCell(g, MCC_TestStat, r, FormatNumber(c.GetZ(), p));
            SetGridCell(g, MCC_PValue, r, FormatNumber(c.GetPZ(), p));
        } else {
            // The test statistic and its probability are withheld together with the standard
            // error. The estimate above remains, and the flag tells the caller that a number is
            // missing.
            for (int k = MCC_SE; k <= MCC_PValue; ++k) SetGridCell(g, k, r, "-");
            *pMissingSE = true;
        }
    };
    for (const ShownModel& m : rows) {
        if (!m.bUsable) continue;
        const bmTable& t = *m.Model();
        // The first intercept below reads segment 0, so a model without segments has to be
        // skipped.
        if (t.GetNumLineSegments() == 0) continue;
        add(dgvMECoeffsStdParamsGrid, m, Printf("Intercept %d", 1), t.GetLineSegment(0).GetIntercept(), "");
        if (bParallelPair && t.GetNumParallelLineSegments() > 0)
            add(dgvMECoeffsStdParamsGrid, m, Printf("Intercept %d", 2), t.GetParallelLineSegment(0).GetIntercept(), "");
        for (int k = 0; k < t.GetNumLineSegments(); ++k)
            add(dgvMECoeffsStdParamsGrid, m, Printf("Slope %d", k + 1), t.GetLineSegment(k).GetSlope(), "");
        // Differences are named later minus earlier: k = 0 gives "Slope 2 - Slope 1".
        for (int k = 0; k < t.GetNumSlopeDiffs(); ++k)
            add(dgvMECoeffsStdParamsGrid, m, Printf("Slope %d - Slope %d", k + 2, k + 1), t.GetSlopeDiff(k), "");
        for (int k = 0; k < t.GetNumLineSegments(); ++k) {
            const bmLineSegment& ls = t.GetLineSegment(k);
            add(dgvMECoeffsGenParamsGrid, m, Printf("Intercept %d", k + 1), ls.GetIntercept(), "");
            // Stars appear only when the session is not log-linear, which matches the footnote
            // shown below under the same condition.
            const bool bSig = !bLog && ls.IsSlopeSignificant(dAlpha);
            bStarred = bStarred || bSig;
            add(dgvMECoeffsGenParamsGrid, m, Printf("Slope %d", k + 1), ls.GetSlope(), bSig ? "*" : "");
        }
    }
    // The slope footnote is emptied as well as hidden for log-linear sessions, whose slopes carry
    // no star here.
    SetLabelText(lblMECoeffsGenFooter1, bLog ? "" : m_pGraph->GetSlopeFootnote().GetCString());
    SetLabelVisible(lblMECoeffsGenFooter1, !bLog);
    SetPanelVisible(pnlMECoeffsGenFooter, !bLog);
}

// Writes the matrices of the usable models one below the other under a shared set of column
// headings.
void bmOutputDisplayManager::addMatrixRows(GridControlsInvolved eGrid, const std::vector<ShownModel>& rows,
                                           bool bCorrelation)
{
    // The widest usable model fixes the number of columns. With three segments that is 2 + 2 * 3 =
    // 8; with no usable model just the two label columns remain.
    int maxSeg = 0;
    for (const ShownModel& m : rows)
        if (m.bUsable) maxSeg = std::max(maxSeg, m.Model()->GetNumLineSegments());
    SetGridColumnCount(eGrid, 2 + 2 * maxSeg);
    SetGridColumnHeader(eGrid, CCC_Cohort, "Cohort");
    SetGridColumnHeader(eGrid, CCC_Parameter, "Parameter");
    for (int s = 0; s < maxSeg; ++s) {
        SetGridColumnHeader(eGrid, 2 + 2 * s, Printf("Intercept %2d", s + 1));
        SetGridColumnHeader(eGrid, 3 + 2 * s, Printf("Slope %2d", s + 1));
        SetGridColumnVisible(eGrid, 2 + 2 * s, true);
        SetGridColumnVisible(eGrid, 3 + 2 * s, true);
    }
    const int p = GetPrecision(bCorrelation ? ODO::MODEL_CORRELATION_PREC : ODO::MODEL_COVARIANCE_PREC);
    for (const ShownModel& m : rows) {
        if (!m.bUsable) continue;
        const bmTable& t = *m.Model();
        Matrix mat;
        if (bCorrelation) t.GetCorrMatrix(mat);
        else mat = t.GetCovarMatrix();
        // The matrix is interleaved by segment (intercept 1, slope 1, intercept 2, ...), as
        // the grid's header pairs are: matrix column j goes to grid column 2 + j.
        for (int i = 0; i < mat.Nrows(); ++i) {
            // Two matrix rows belong to one segment: i = 3 gives segment 1 and an odd index, so
            // the row is named for slope 2.
            const int seg = i / 2;
            const bool bSlope = i % 2 == 1;
            // Decides for the whole row. Dashes replace its numbers when the model failed
            // screening or when the row's own coefficient has no valid standard error; the
            // column's coefficient is not tested.
            bool bValidSE = m.bValid;
            // Guards the segment lookup: a matrix row beyond the model's segments is judged by the
            // model's validity alone.
            if (seg < t.GetNumLineSegments()) {
                const bmLineSegment& ls = t.GetLineSegment(seg);
                bValidSE = bValidSE && (bSlope ? ls.GetSlope().HasValidSE() : ls.GetIntercept().HasValidSE());
            }
            const int r = GetNumGridRows(eGrid);
            SetGridRowCount(eGrid, r + 1);
            SetGridRowColour(eGrid, r, m.colour);
            SetGridCell(eGrid, CCC_Cohort, r, m.sCohort);
            SetGridCell(eGrid, CCC_Parameter, r, Printf(bSlope ? "Slope %2d" : "Intercept %2d", seg + 1));
            // The matrix counts from 1 and the grid from 0, with two label columns in front. A
            // model with fewer segments than the widest one leaves its last cells unwritten.
            for (int j = 0; j < mat.Ncols(); ++j)
                SetGridCell(eGrid, 2 + j, r, bValidSE ? FormatNumber(mat(i + 1, j + 1), p) : "-");
        }
    }
}
