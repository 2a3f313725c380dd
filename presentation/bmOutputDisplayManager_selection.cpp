// bmOutputDisplayManager: the Model Selection tab, the pairwise Comparison tab, the Cross Cluster tab and the Jump tab.
#include "presentation/bmOutputDisplayManager.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"
#include "presentation/detail/bmGridColumns.h"
#include "presentation/detail/bmPresentationInternals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using bmPresentationDetail::CountText;
using bmPresentationDetail::Dashes;
using bmPresentationDetail::GridColumns;
using bmPresentationDetail::ShownModel;
using bmPresentationDetail::WriteCells;
using bmPresentationDetail::WriteColumnHeads;
using bmPresentationDetail::TabCall;
using ODO = OutputDisplayOptions;

namespace {


// The trailing space is deliberate: callers append "^" straight after this text, so 2 with a mark
// reads "2 Bendmark(s) ^". The MADWD grid and the final-model label build their own text without
// that space.
std::string Bendmarks(int n) { return std::to_string(n) + " Bendmark(s) "; }

// Turns the session's MODEL_SELECTION value into the text of the method grid. A value outside 0 to
// 6 gives an empty string, so the cell stays blank instead of failing. The numbers must agree with
// those tested in CriterionColumns, where 2, 3, 5 and 6 choose the criterion.
const char* MethodText(int m)
{
    switch (m) {
    case 4: return "Data Dependent Selection";
    case 1: return "BIC";
    case 3: return "BIC3";
    case 2: return "Modified BIC";
    case 0: return "Permutation Test";
    case 5: return "Weighted BIC-Alternative";
    case 6: return "Weighted BIC";
    default: return "";
    }
}

// Names the test that a data-dependent selection settled on, for the Chosen Method column. It is
// kept apart from MethodText because 4 reads "DDC" here, and because 5 and 6 have no entry and
// give an empty string.
const char* ChosenText(int iTest)
{
    switch (iTest) {
    case 4: return "DDC";
    case 1: return "BIC";
    case 3: return "BIC3";
    case 2: return "Modified BIC";
    case 0: return "Permutation Test";
    default: return "";
    }
}

// The model or test number of a row: "#1", "#2", ...
std::string Numbered(int i) { return "#" + std::to_string(i + 1); }

// Rows of the selection grids: a permutation test, a model's criteria, a model's MADWD result.
struct TestRow {
    // Borrowed from the model's calculation data. A row is a short-lived view built for a single
    // WriteCells call, so it owns nothing and must not outlive that data.
    const bmFTest* pTest;
    int iTest;
};
// The bendmark count travels beside the model because bestFitBody may derive it from the model's
// position instead of asking the table for it.
struct CriterionRow {
    const bmCalcData* pData;
    const bmTable* pModel;
    int iModel;
    int iBendmarks;
};
struct MADWDRow {
    const bmTable* pModel;  // none when the result names a model the output does not hold
    int iModel;
    int iBendmarks;
    // Points into the result vector held by addMADWDRows. In the last element any non-zero value
    // counts as a pass, and the difference is shown without its sign.
    const BmVector<double>* pResult;  // k, first segment, second segment, difference, pass
};

using M = bmOutputDisplayManager;

// The permutation tests' grid.
GridColumns<TestRow> TestColumns(const bmOutputDisplayManager& d, int pF, bool bHideCohort)
{
    // A hypothesis' number of bendmarks, marked "^" when it is the one the tests chose.
    auto hypothesis = [](const bmFTest& f, int n) { return Bendmarks(n) + (n == f.GetChosenNumBM() ? "^" : ""); };
    // Each entry pairs a column id and heading with the function that makes the cell text from a
    // row. The functions hold the manager by reference and the precision by value, so the table
    // may be used only while the manager lives. The cohort entry has no function, since a TestRow
    // carries no cohort.
    return {
        {M::PTC_Cohort, "Cohort", nullptr, !bHideCohort},
        {M::PTC_TestNum, "Test Number", [](const TestRow& t) { return Numbered(t.iTest); }, {}},
        {M::PTC_NullHyp, "Null Hypothesis",
         [hypothesis](const TestRow& t) { return hypothesis(*t.pTest, t.pTest->GetNullNumBM()); }, {}},
        {M::PTC_AltHyp, "Alternate Hypothesis",
         [hypothesis](const TestRow& t) { return hypothesis(*t.pTest, t.pTest->GetAltNumBM()); }, {}},
        {M::PTC_NumerDF, "Numerator Degrees of Freedom",
         [](const TestRow& t) { return CountText(t.pTest->GetStandardDegFdmNum()); }, {}},
        {M::PTC_DenomDF, "Denominator Degrees of Freedom",
         [](const TestRow& t) { return CountText(t.pTest->GetDegFdmDenom()); }, {}},
        {M::PTC_NumPerms, "Number of Permutations", [](const TestRow& t) { return CountText(t.pTest->GetNumPerm()); },
         {}},
        {M::PTC_PVal, "P-Value", [&d, pF](const TestRow& t) { return d.FormatPValue(t.pTest->GetPermPVal(), pF); }, {}},
        {M::PTC_SigLev, "Significance Level~",
         [&d, pF](const TestRow& t) { return d.FormatNumber(t.pTest->GetAlpha(), pF); }, {}}};
}

// The criteria grid of a selection method; an old file (before 5.0) has no weighted criteria.
GridColumns<CriterionRow> CriterionColumns(const bmOutputDisplayManager& d, int method, int pF, bool bOld,
                                           bool bHideCohort)
{
    // Method 6 switches on the BIC3, weight and weighted BIC columns together, so a reader sees
    // the ingredients beside the result.
    const bool bWBIC = method == 6;
    const bool bDDS = method == bmSession::SEL_DATA_DEPENDENT;
    // The heading of the main criterion column, which has to stay in step with the criterion
    // function below. It remains "BIC" for the weighted BIC and for the data-dependent selection,
    // because their further criteria get columns of their own.
    std::string crit = "BIC";
    if (method == 3) crit = "BIC3";
    else if (method == 5) crit = "WBIC-Alt";
    else if (method == 2) crit = "Modified BIC";
    else if (bWBIC) crit = "BIC";
    // BIC3 gets its own column when it is shown next to BIC. For method 3 the main column already
    // holds BIC3, so this one stays hidden to avoid printing the same figure twice.
    const bool bBIC3 = bWBIC || bDDS;
    // The criterion the method selects by.
    auto criterion = [method](const bmTable& t) {
        // Method 5 reads its figure through GetBIC(), the others through GetBICValue() with a
        // kind. Any method not named here, including 6 and the data-dependent selection, falls
        // through to the standard BIC, which matches the default heading.
        if (method == 3) return t.GetBICValue(bmTable::BIC_3);
        if (method == 5) return t.GetBIC();
        if (method == 2) return t.GetBICValue(bmTable::BIC_MODIFIED);
        return t.GetBICValue(bmTable::BIC_STANDARD);
    };
    using R = CriterionRow;
    using Cell = std::function<std::string(const R&)>;
    // Columns that do not apply stay in the table with an empty function and a false visibility
    // flag. Leaving them out would give no instruction to hide a column that an earlier display
    // had turned on.
    return {
        {M::BTC_COHORT, "Cohort", nullptr, !bHideCohort},
        {M::BTC_ModelNum, "Model", [](const R& c) { return Numbered(c.iModel); }, {}},
        {M::BTC_NumBMs, "Number of Bendmarks",
         [bDDS](const R& c) {
             // The mark goes to the row whose count equals the best fit. The data-dependent
             // selection leaves it out here because its marks stand in the BIC and BIC3 columns,
             // where the two criteria may point at different models.
             return Bendmarks(c.iBendmarks) + (c.iBendmarks == c.pData->GetBestFit() && !bDDS ? "^" : "");
         },
         {}},
        {M::BTC_NumObs, "Number of Observations", [](const R& c) { return CountText(c.pModel->GetNObs()); }, {}},
        {M::BTC_NumParams, "Number of Parameters", [](const R& c) { return CountText(c.pModel->GetNParm()); }, {}},
        {M::BTC_DF, "Degrees of Freedom", [](const R& c) { return CountText(c.pModel->GetDF()); }, {}},
        {M::BTC_SSE, "Sum of Squared Errors", [&d, pF](const R& c) { return d.FormatNumber(c.pModel->GetSSE(), pF); },
         {}},
        // The data-dependent selection marks the model each criterion chose.
        {M::BTC_BIC, crit,
         [&d, pF, bDDS, criterion](const R& c) {
             // Compared by number of bendmarks, not by row position. As BIC and BIC3 are checked
             // separately, a row can carry a mark in one column, in both or in neither.
             const bool bChosen = bDDS && c.pModel->GetNumBendmarks() == c.pData->GetSelectedModelBICBestBMNum();
             return d.FormatNumber(criterion(*c.pModel), pF) + (bChosen ? " ^" : "");
         },
         {}},
        {M::BTC_BIC3, "BIC3",
         !bBIC3 ? Cell() : Cell([&d, pF, bDDS](const R& c) {
             const bool bChosen = bDDS && c.pModel->GetNumBendmarks() == c.pData->GetSelectedModelBIC3BestBMNum();
             return d.FormatNumber(c.pModel->GetBICValue(bmTable::BIC_3), pF) + (bChosen ? " ^" : "");
         }),
         bBIC3},
        {M::BTC_WEIGHT, "Weight",
         !bWBIC ? Cell() : Cell([&d, pF](const R& c) {
             // A weight that is zero, negative or not a number fails the comparison and prints
             // "-", in line with the footnote that the weight does not apply to the 0 bendmark
             // model.
             const double w = c.pModel->GetBICValue(bmTable::BIC_MAX_WEIGHT);
             return w > 0.0 ? d.FormatNumber(w, pF) : std::string("-");
         }),
         bWBIC},
        // An old file's weighted BIC column holds the standard BIC.
        {M::BTC_WBIC, bWBIC && !bOld ? "WBIC~" : "WBIC",
         !bWBIC ? Cell() : Cell([&d, pF, bOld](const R& c) {
             return d.FormatNumber(c.pModel->GetBICValue(bOld ? bmTable::BIC_STANDARD : bmTable::BIC_WEIGHTED), pF);
         }),
         bWBIC}};
}

// The grid of the data-dependent selection's results.
GridColumns<bmCalcData> SelectionResultColumns(const bmOutputDisplayManager& d, int pF, bool bHideCohort)
{
    using R = bmCalcData;
    // Taking the larger of the two deltas lets one comparison cover both: with deltas 0.3 and 1.2
    // and a threshold of 1.5, 1.2 <= 1.5 gives "Yes", so both are within the limit. A delta equal
    // to the threshold still counts as within it.
    auto highest = [](const R& r) { return std::max(r.GetSelectedModelBICDelta(), r.GetSelectedModelBIC3Delta()); };
    // Subtracted from the larger delta, this gives the distance between the two whichever is
    // bigger, so no absolute value is needed.
    auto lowest = [](const R& r) { return std::min(r.GetSelectedModelBICDelta(), r.GetSelectedModelBIC3Delta()); };
    // The threshold and difference columns are named after the row's own limits.
    return {
        {M::SRC_Cohort, "Cohort", nullptr, !bHideCohort},
        {M::SRC_BICModel, "BIC Selected Model",
         [](const R& r) { return std::to_string(r.GetSelectedModelBICBestBMNum()); }, {}},
        {M::SRC_BIC3Model, "BIC3 Selected Model",
         [](const R& r) { return std::to_string(r.GetSelectedModelBIC3BestBMNum()); }, {}},
        {M::SRC_DeltaBIC, "Delta BIC", [&d, pF](const R& r) { return d.FormatNumber(r.GetSelectedModelBICDelta(), pF); },
         {}},
        {M::SRC_DeltaBIC3, "Delta BIC3",
         [&d, pF](const R& r) { return d.FormatNumber(r.GetSelectedModelBIC3Delta(), pF); }, {}},
        {M::SRC_Threshold, std::nullopt,
         [highest](const R& r) { return std::string(highest(r) <= r.GetSelectedModelThreshold() ? "Yes" : "No"); },
         {}},
        {M::SRC_Difference, std::nullopt,
         [highest, lowest](const R& r) {
             // The comparison is strict, unlike the threshold test: deltas of 0.3 and 1.2 differ
             // by 0.9, which gives "Yes" for a limit of 0.5, while a difference equal to the limit
             // gives "No".
             return std::string(highest(r) - lowest(r) > r.GetSelectedModelDValue() ? "Yes" : "No");
         },
         {}},
        {M::SRC_ChosenMethod, "Chosen Method",
         [](const R& r) { return std::string(ChosenText(r.GetSelectedModelSelTest())); }, {}},
        {M::SRC_FinalModel, "Final Selected Model", [](const R& r) { return std::to_string(r.GetBestFit()); }, {}}};
}

// The MADWD results' grid; a names the segments' change (APC, MPC, ...).
GridColumns<MADWDRow> MADWDColumns(const bmOutputDisplayManager& d, const std::string& a, int pX, int pM, double dPsi,
                                   bool bHideCohort)
{
    // A segment's range and change, by the segment's number (from 1).
    auto segment = [&d, pX, pM](const MADWDRow& w, double dSegment) {
        // The result vector stores segment numbers as doubles, so the number is cut to an integer
        // before it is used.
        const int seg = static_cast<int>(dSegment);
        // A missing model or a segment number outside 1 to the model's segment count prints "-".
        // The check must come before GetLineSegment, which is given an index from 0: segment 2 is
        // read at index 1.
        if (w.pModel == nullptr || seg < 1 || seg > w.pModel->GetNumLineSegments()) return std::string("-");
        const bmLineSegment& ls = w.pModel->GetLineSegment(seg - 1);
        return d.FormatNumber(ls.GetRange().GetStart(), pX) + " - " + d.FormatNumber(ls.GetRange().GetEnd(), pX) + " (" +
               d.FormatNumber(ls.GetAPC().GetValue(), pM) + ")";
    };
    // The result's first segment stands in the grid's Segment1 column, its second in Segment2.
    return {
        {M::MADWDResultsCol_Cohort, "Cohort", nullptr, !bHideCohort},
        {M::MADWDResultsCol_Model, "Model", [](const MADWDRow& w) { return Numbered(w.iModel); }, {}},
        {M::MADWDResultsCol_Bendmarks, "Number of Bendmarks",
         [](const MADWDRow& w) { return std::to_string(w.iBendmarks) + " Bendmark(s)"; }, {}},
        {M::MADWDResultsCol_Segment2, "Segment 1 Range (" + a + ")",
         [segment](const MADWDRow& w) { return segment(w, w.pResult->GetElement(2)); }, {}},
        {M::MADWDResultsCol_Segment1, "Segment 2 Range (" + a + ")",
         [segment](const MADWDRow& w) { return segment(w, w.pResult->GetElement(1)); }, {}},
        {M::MADWDResultsCol_APCDifference, "Absolute " + a + " Difference",
         [&d, pM](const MADWDRow& w) { return d.FormatNumber(std::fabs(w.pResult->GetElement(3)), pM); }, {}},
        {M::MADWDResultsCol_Psi, "Min. PPD Allowed", [&d, pM, dPsi](const MADWDRow&) { return d.FormatNumber(dPsi, pM); },
         {}},
        {M::MADWDResultsCol_Result, "MADWD Result",
         [](const MADWDRow& w) { return std::string(w.pResult->GetElement(4) != 0.0 ? "Pass" : "Fail"); }, {}}};
}

}  // namespace

// ---------------------------------------------------------------- Model Selection tab

void bmOutputDisplayManager::bestFitBody(TabCall& call, bool* pMADWDFailed)
try {
    // The tab is built in a fixed order: the screening flag, the note for unusable data, the
    // method grid, the final-model label, then either the permutation tests or the criteria, and
    // last the data-dependent and MADWD results. In a multi-view set the grids and the label
    // gather the entries of several calls, so this code adds to them and does not clear them.
    const bmSession* s = gpHandler->GetSession();
    const int method = s->GetInt(bmSession::MODEL_SELECTION);
    // Used to number the rows of a delayed run, where the first model has this many bendmarks.
    const int iMin = s->GetInt(bmSession::MIN_BENDMARKS);
    const int pF = GetPrecision(ODO::MODEL_F_STAT_PREC);
    std::vector<ShownModel> rows = rowSet(call);
    // The screening runs before the early return below, so the caller learns of a failure even
    // when no grid is written. The flag is only raised here, never lowered: the caller must set it
    // to false first and pass a valid pointer. It looks at every model in the lists, not just
    // those shown as rows.
    if (s->GetBool(bmSession::MADWD_ON))
        for (const auto& list : call.lists)
            for (const auto& d : list)
                for (int i = 0; i < d->GetNumModels(); ++i)
                    if (bmAAPCTools::IsMADWDModelFailedWithModelIndex(gpHandler, d.get(), i)) *pMADWDFailed = true;
    if (showUnusableNote(call, rows, lblPermutationTabNote,
                         {dgvModelSelectedGrid, dgvPermTestGrid, dgvBICGrid, dgvSelectionResultsGrid, dgvMADWDGrid},
                         !call.bMultiView))
        return;
    const bool bHideCohort = cohortColumnHidden(call);
    // A multi-view set lists each cohort once in the selection grids.
    std::vector<ShownModel> shown;
    // This filter has to finish before the method grid gets its rows. It asks that grid which
    // cohorts are listed already, so if rows were appended while filtering, the answer would
    // change as this call's own rows came in.
    for (const ShownModel& m : rows)
        if (!(call.bMultiView && cohortListed(dgvModelSelectedGrid, m.sCohort))) shown.push_back(m);

    // Selected model method.
    const GridColumns<ShownModel> methodColumns = {
        {0, "Cohort", nullptr, !bHideCohort},
        {1, "Model Selection Method", [method](const ShownModel&) { return std::string(MethodText(method)); }, {}}};
    WriteColumnHeads(*this, dgvModelSelectedGrid, methodColumns);
    // Unusable models are listed here too, whereas the grids further down skip them. The method
    // text is the same in each row because the selection method belongs to the session.
    for (const ShownModel& m : shown)
        WriteCells(*this, dgvModelSelectedGrid, appendRow(dgvModelSelectedGrid, m), methodColumns, m);
    SetGridVisible(dgvModelSelectedGrid, true);
    SetLabelVisible(lblModelSelectionMethodTitle, true);

    // "Final Selected Model: " and each model's final number of bendmarks.
    std::string final = "Final Selected Model: ";
    {
        // Counts entries actually written, not loop turns, so an unusable first model does not
        // leave a leading comma. The loop runs over all rows, not the filtered list, because a
        // cohort that is listed once in the grids can still have several final models.
        bool bFirstEntry = true;
        for (const ShownModel& m : rows) {
            if (!m.bUsable) continue;
            if (!bFirstEntry) final += ", ";
            bFirstEntry = false;
            // The cohort is named only when the cohort column is shown and the name is not empty,
            // giving for example "Male - 2 Bendmark(s), Female - 1 Bendmark(s)".
            if (!bHideCohort && !m.sCohort.empty()) final += m.sCohort + " - ";
            final += std::to_string(m.pData->GetBestFit()) + " Bendmark(s)";
        }
    }
    // Entries from earlier calls are kept and the new ones follow without their prefix: "Final
    // Selected Model: 1 Bendmark(s)" and then 2 gives "Final Selected Model: 1 Bendmark(s), 2
    // Bendmark(s)". The label must therefore be empty when a new display begins, and the prefix
    // literal here must match the one used to start the text.
    const std::string prior = GetLabelText(lblPermTabFinalSelectedModel);
    SetLabelText(lblPermTabFinalSelectedModel,
                 prior.empty() ? final : prior + ", " + final.substr(std::string("Final Selected Model: ").size()));
    SetLabelVisible(lblPermTabFinalSelectedModel, true);

    if (method == bmSession::SEL_PERMUTATION) {
        const auto testColumns = TestColumns(*this, pF, bHideCohort);
        WriteColumnHeads(*this, dgvPermTestGrid, testColumns);
        for (const ShownModel& m : shown) {
            if (!m.bUsable) continue;
            int n = m.pData->GetNumFTests();
            // With four tests a combined pair lists #1 to #3, and comparisonBody shows the fourth.
            // The lower bound of 0 covers a pair that has no tests at all.
            if (call.bCombined) n = std::max(0, n - 1);  // the last test compares the pair
            for (int i = 0; i < n; ++i) {
                const int r = appendRow(dgvPermTestGrid, m);
                SetGridRowHeight(dgvPermTestGrid, r, 16);
                // The row number comes from the test's position within its own model, so numbering
                // starts again at "#1" for each cohort.
                WriteCells(*this, dgvPermTestGrid, r, testColumns, TestRow{&m.pData->GetFTest(i), i});
            }
        }
        // Both branches set the visibility of both grids and titles, so the outcome does not
        // depend on which selection method was displayed before.
        SetGridVisible(dgvPermTestGrid, true);
        SetGridVisible(dgvBICGrid, false);
        SetLabelVisible(lblPermTestTitle, true);
        SetLabelVisible(lblBICTitle, false);
        SetLabelVisible(lblBestFitFootnote2, true);
        SetPanelVisible(pnlBestFitFooter, true);
        // The two widths follow the layout call so that they have the last word on these
        // long-headed columns.
        layoutGrid(dgvPermTestGrid, 64, 105);
        SetGridColumnWidth(dgvPermTestGrid, PTC_NumerDF, 140);
        SetGridColumnWidth(dgvPermTestGrid, PTC_DenomDF, 140);
    } else {
        SetLabelText(lblPermutationTabNote, "No Permutation Tests Were Performed.");
        SetLabelVisible(lblPermutationTabNote, true);
        SetGridVisible(dgvPermTestGrid, false);
        SetLabelVisible(lblPermTestTitle, false);
        // Matters only for the weighted BIC, where it changes the heading, the cells and the
        // second footnote together.
        const bool bOld = m_dComputingVersion < 5.0;
        const bool bWBIC = method == 6;
        // The footer explains the grid's marks: weighted BIC's "WBIC~" (or "--" of an old file).
        SetPanelVisible(pnlBestFitFooter, bWBIC);
        const auto criterionColumns = CriterionColumns(*this, method, pF, bOld, bHideCohort);
        WriteColumnHeads(*this, dgvBICGrid, criterionColumns);
        for (const ShownModel& m : shown) {
            if (!m.bUsable) continue;
            const bmCalcData& d = *m.pData;
            for (int i = 0; i < d.GetNumModels(); ++i) {
                const bmTable& t = d.GetModel(i);
                // In a delayed run the count is the position plus the session's minimum: with a
                // minimum of 1, the model at index 0 is labelled 1. Otherwise the table reports
                // its own count.
                const CriterionRow row{&d, &t, i, m_bDelayRun ? i + iMin : t.GetNumBendmarks()};
                // The screening result is tested first, so a failed model in an old file gets the
                // wider dashes from the observations column on, not just "--" over the criteria.
                // Its model number and bendmark count stay readable either way.
                const bool bModelValid = !bmAAPCTools::IsMADWDModelFailedWithModelIndex(gpHandler, &d, i);
                // A model that failed the screening shows none of its numbers; an old file has
                // no weighted criteria.
                const Dashes dashes = !bModelValid    ? Dashes{BTC_NumObs}
                                      : bWBIC && bOld ? Dashes{BTC_BIC, BTC_WBIC, "--"}
                                                      : Dashes{};
                WriteCells(*this, dgvBICGrid, appendRow(dgvBICGrid, m), criterionColumns, row, dashes);
            }
        }
        SetGridVisible(dgvBICGrid, true);
        SetLabelVisible(lblBICTitle, true);
        SetLabelText(lblBestFitFootnote1, std::string("^  Selected Model") + (bWBIC ? " (Minimum WBIC)" : ""));
        SetLabelVisible(lblBestFitFootnote1, true);
        // The formula in the footnote, in numbers: a weight of 0.25, a BIC of 2.0 and a BIC3 of
        // 2.4 give 0.75 * 2.0 + 0.25 * 2.4 = 2.1. Other methods clear the text, so a note from an
        // earlier weighted display cannot linger in the label.
        if (bWBIC)
            SetLabelText(lblBestFitFootnote2,
                         bOld ? "-- Statistics unavailable in BMOs created in Bendmark versions prior to 5.0."
                              : "~ WBIC is calculated as ((1 - Weight) * BIC) + (BIC3 * Weight).  Weight not applicable for the 0 bendmark model.");
        else
            SetLabelText(lblBestFitFootnote2, "");
        SetLabelVisible(lblBestFitFootnote2, bWBIC);
        layoutGrid(dgvBICGrid, 55, 0);
    }

    // Selection results of the data-dependent selection.
    const bool bDDS = method == bmSession::SEL_DATA_DEPENDENT;
    // This grid comes in addition to the criteria grid: a data-dependent selection also takes the
    // non-permutation branch above, which shows BIC and BIC3 per model, while here each cohort
    // gets one row with the decision between the two.
    if (bDDS) {
        const auto resultColumns = SelectionResultColumns(*this, pF, bHideCohort);
        WriteColumnHeads(*this, dgvSelectionResultsGrid, resultColumns);
        for (const ShownModel& m : shown) {
            if (!m.bUsable) continue;
            const bmCalcData& d = *m.pData;
            WriteCells(*this, dgvSelectionResultsGrid, appendRow(dgvSelectionResultsGrid, m), resultColumns, d);
            // The column table leaves these two headings open because they contain limits known
            // only from the calculation data. They have to be set after WriteColumnHeads and while
            // a row's data is at hand.
            SetGridColumnHeader(dgvSelectionResultsGrid, SRC_Threshold,
                                "maxDelta <=" + (ShortestText(d.GetSelectedModelThreshold())));
            SetGridColumnHeader(dgvSelectionResultsGrid, SRC_Difference,
                                "diffDelta >" + (ShortestText(d.GetSelectedModelDValue())));
        }
        layoutGrid(dgvSelectionResultsGrid, 55, 0);
    }
    // One flag drives the grid, its title and its footer, so all three disappear together for
    // every other method.
    SetGridVisible(dgvSelectionResultsGrid, bDDS);
    SetLabelVisible(lblSelectionResultsTitle, bDDS);
    SetPanelVisible(pnlSelectionResultsFooter, bDDS);

    // The rows are written first because only then is it known whether there is anything to show.
    const bool bAnyMADWD = addMADWDRows(shown, bHideCohort);
    SetGridVisible(dgvMADWDGrid, bAnyMADWD);
    SetLabelVisible(lblMADWDTitle, bAnyMADWD);
    layoutGrid(dgvModelSelectedGrid, 55, 0);
    layoutGrid(dgvMADWDGrid, 55, 0);
} catch (BmException& e) {
    // Catching by reference and rethrowing with a bare throw keeps the same exception object, so
    // the call path added here travels on to the caller. The other tab bodies end in the same way.
    e.AddCallpath("RefreshBestFitTab body", "bmOutputDisplayManager");
    throw;
}

// Appends the MADWD rows of the usable models and reports whether any of them had results, which
// the caller uses to show or hide the grid and its title. The headings are written in either case.
bool bmOutputDisplayManager::addMADWDRows(const std::vector<ShownModel>& shown, bool bHideCohort)
{
    // MADWD results: one row per model (each row of the result begins with the model's
    // number of bendmarks k), from the last model to the first.
    const bmSession* s = gpHandler->GetSession();
    // Converts a result's bendmark count into a model index, the reverse of the numbering used for
    // delayed runs.
    const int iMin = s->GetInt(bmSession::MIN_BENDMARKS);
    bool bAnyMADWD = false;
    // Files that know the interval name their segments' changes by its abbreviation (MPC for
    // months); older ones say APC.
    const std::string a =
        s->GetProgramVersAsDouble() >= INTERVAL_TYPE_ADDED ? m_pGraph->GetAPCAbbreviation().GetCString() : "APC";
    const int pX = GetPrecision(ODO::DATA_X_PREC), pM = GetPrecision(ODO::MADWD_PREC);
    const auto madwdColumns = MADWDColumns(*this, a, pX, pM, s->GetDouble(bmSession::MADWD_PSI), bHideCohort);
    WriteColumnHeads(*this, dgvMADWDGrid, madwdColumns);
    for (const ShownModel& m : shown) {
        if (!m.bUsable) continue;
        // The list built below stores addresses of elements in this vector, so it must stay alive
        // and unchanged until the model's rows have been written.
        const BmVector<BmVector<double>> res = m.pData->GetMADWDResults();
        if (res.GetNumElements() == 0) continue;
        bAnyMADWD = true;
        std::vector<const BmVector<double>*> perModel;
        for (uint32_t i = 0; i < res.GetNumElements(); ++i) {
            const BmVector<double>& row = res.GetElement(i);
            // Five values are read from each row, indices 0 to 4, so a shorter one is passed over
            // before any access.
            if (row.GetNumElements() < 5) continue;
            // Of several neighbouring rows with the same k only the last is kept: k values 0, 1,
            // 1, 2 leave the first, third and fourth row. This relies on equal k standing next to
            // each other. A following row that is too short does not count as a continuation, so
            // the current one is kept.
            const bool bNext = i + 1 < res.GetNumElements() && res.GetElement(i + 1).GetNumElements() >= 5 &&
                               res.GetElement(i + 1).GetElement(0) == row.GetElement(0);
            if (!bNext) perModel.push_back(&row);
        }
        // Walking backwards puts the last kept result on top, so kept k values 0, 1, 2 appear as
        // 2, 1, 0.
        for (auto it = perModel.rbegin(); it != perModel.rend(); ++it) {
            const int k = static_cast<int>((*it)->GetElement(0));
            // With a minimum of 1, a result for k = 3 belongs to the model at index 2. If the
            // index falls outside the model list, the row is still written, but without a model,
            // and its segment cells show "-".
            const int idx = k - iMin;
            const bool bHave = idx >= 0 && idx < m.pData->GetNumModels();
            const MADWDRow row{bHave ? &m.pData->GetModel(idx) : nullptr, idx, k, *it};
            WriteCells(*this, dgvMADWDGrid, appendRow(dgvMADWDGrid, m), madwdColumns, row);
        }
    }
    return bAnyMADWD;
}

// ---------------------------------------------------------------- Comparison tab

void bmOutputDisplayManager::comparisonBody(TabCall& call)
try {
    // Headings and the test's title are set before the pair check, so they are in place even when
    // there is no pair. In that case the method leaves cells and visibility as they were.
    const bmSession* s = gpHandler->GetSession();
    const char* const headers[] = {"Kmax^", "Numerator Degrees of Freedom", "Denominator Degrees of Freedom",
                                   "Number of Permutations", "P-Value", "Significance Level~"};
    // Headings are set by position while the cells below use the CTC_ constants, so the order of
    // this array has to follow those constants.
    for (int c = 0; c < 6; ++c) SetGridColumnHeader(dgvComparisonTestGrid, c, headers[c]);
    // A pairwise type of 1 means coincidence and any other value parallelism. The word is reused
    // in the footnote, which keeps title and conclusion consistent.
    const std::string word = s->GetInt(bmSession::PAIRWISE_TYPE) == 1 ? "Coincidence" : "Parallelism";
    SetLabelText(lblComparisonTestGrid, "Test For " + word);
    if (!call.bPair) return;
    // The pair's own result is the last entry of the first list, so a call marked as a pair must
    // bring a first list that is not empty.
    const bmCalcData& last = *call.lists[0].back();
    // When the comparison could not be used, its description takes the place of the grid and the
    // footnote is hidden too, since there is no conclusion to state.
    if (!last.GetIsThisAGoodCohort()) {
        SetGridVisible(dgvComparisonTestGrid, false);
        SetLabelText(lblComparisonTabNote, last.GetCohortBadDescription());
        SetLabelVisible(lblComparisonTabNote, true);
        SetLabelVisible(lblComparisonTestGridFootnote, false);
        return;
    }
    // Clears a description left by an earlier pair that was unusable.
    SetLabelText(lblComparisonTabNote, "");
    SetLabelVisible(lblComparisonTabNote, false);
    if (last.GetNumFTests() > 0) {
        // The last test is the one that compares the pair. It is the same test that bestFitBody
        // leaves out of the permutation grid for a combined call, so the two places must agree on
        // its position.
        const bmFTest& f = last.GetFTest(last.GetNumFTests() - 1);
        SetGridRowCount(dgvComparisonTestGrid, 1);
        SetGridCell(dgvComparisonTestGrid, CTC_NumBMs, 0, Bendmarks(f.GetNullNumBM()));
        SetGridCell(dgvComparisonTestGrid, CTC_NumerDF, 0, bmPresentationDetail::CountText(f.GetStandardDegFdmNum()));
        SetGridCell(dgvComparisonTestGrid, CTC_DenomDF, 0, bmPresentationDetail::CountText(f.GetDegFdmDenom()));
        SetGridCell(dgvComparisonTestGrid, CTC_NumPerms, 0, bmPresentationDetail::CountText(f.GetNumPerm()));
        SetGridCell(dgvComparisonTestGrid, CTC_PVal, 0, FormatPValue(f.GetPermPVal(), GetPrecision(ODO::COMPARISON_PVALUE_PREC)));
        SetGridCell(dgvComparisonTestGrid, CTC_SigLev, 0, FormatNumber(f.GetAlpha(), GetPrecision(ODO::COMPARISON_SIG_LEVEL_PREC)));
    }
    // One flag decides the wording for both kinds of test: with type 1 and the flag set, the line
    // reads "Failed to reject Coincidence".
    SetLabelText(lblComparisonTestGridFootnote, last.IsComparisonParallel()
                                                    ? "Final Selected Model: Failed to reject " + word
                                                    : "Final Selected Model: Rejected  " + word);
    SetLabelVisible(lblComparisonTestGridFootnote, true);
    SetLabelVisible(lblComparisonTestGrid, true);
    SetGridVisible(dgvComparisonTestGrid, true);
    SetPanelVisible(pnlComparisonFooter, true);
    layoutGrid(dgvComparisonTestGrid, 55, 0);
} catch (BmException& e) {
    e.AddCallpath("RefreshComparisonTab body", "bmOutputDisplayManager");
    throw;
}

// ---------------------------------------------------------------- Cross Cluster tab

void bmOutputDisplayManager::crossClusterBody(TabCall& call)
try {
    const bmSession* s = gpHandler->GetSession();
    // The cluster result is the last entry of the first list. An empty call gives a null pointer,
    // which is handled like an unusable cohort.
    const bmCalcData* d = call.lists.empty() || call.lists[0].empty() ? nullptr : call.lists[0].back().get();
    const bool bOk = d != nullptr && d->GetIsThisAGoodCohort();
    // All controls of the tab switch together, so a missing or unusable result leaves nothing from
    // an earlier display in view. The MADWD controls are switched again further down, which must
    // stay after this loop or they would reappear when that option is off.
    for (GridControlsInvolved g : {dgvInitialCompressionGrid, dgvClusterSummary, dgbBestClusters, dgvClusterMADWD1,
                                   dgvClusterMADWD2, dgvClusters1, dgvClusters2})
        SetGridVisible(g, bOk);
    for (LabelControlsInvolved l : {lblInitialCompressionTitle, lblFSMClusters, lblClusterMADWDTitle, lblBestClusters,
                                    lblClusterSummary, lblBestClusterFootnote})
        SetLabelVisible(l, bOk);
    // The button is optional, so it is tested before use, and it follows the same visibility as
    // the grids.
    if (m_pClusterButton != nullptr) m_pClusterButton->SetVisible(bOk);
    if (!bOk) return;
    SetLabelText(lblInitialCompressionTitle, "Pre-Clustering Age Groups");
    const char* const iHeaders[] = {"AgeGroup", "Minimum Count", "Average Count", "Maximum Count"};
    for (int c = 0; c < 4; ++c) SetGridColumnHeader(dgvInitialCompressionGrid, c, iHeaders[c]);
    const BmVector<bmAdjustVarFormat> groups = d->GetInitialClusterCompression();
    // Setting the count outright replaces the old number of rows, unlike the segment and MADWD
    // grids below, which grow one row at a time.
    SetGridRowCount(dgvInitialCompressionGrid, static_cast<int>(groups.GetNumElements()));
    for (uint32_t i = 0; i < groups.GetNumElements(); ++i) {
        const bmAdjustVarFormat& f = groups.GetElement(i);
        const int r = static_cast<int>(i);
        SetGridCell(dgvInitialCompressionGrid, ICC_Label, r, f.sLabel.GetCString());
        // Zero decimals are used for the average as well as for the minimum and maximum.
        SetGridCell(dgvInitialCompressionGrid, ICC_Min_Count, r, FormatNumber(f.dMinCount, 0));
        SetGridCell(dgvInitialCompressionGrid, ICC_Ave_Count, r, FormatNumber(f.dAvgCount, 0));
        SetGridCell(dgvInitialCompressionGrid, ICC_Max_Count, r, FormatNumber(f.dMaxCount, 0));
    }
    const char* const sHeaders[] = {"Method", "Max Number of Clusters", "Best Number of Clusters", "Q*"};
    for (int c = 0; c < 4; ++c) SetGridColumnHeader(dgvClusterSummary, c, sHeaders[c]);
    static const char* const methods[] = {"JPerm-CBIC", "JBIC-CBIC", "JWBIC-CMBIC"};
    const int m = s->GetInt(bmSession::CLUSTER_METHOD);
    SetGridRowCount(dgvClusterSummary, 1);
    // A method number outside the three names gives a blank cell, and the bounds check keeps the
    // array from being read past its ends.
    SetGridCell(dgvClusterSummary, CLU_Method, 0, m >= 0 && m <= 2 ? methods[m] : "");
    SetGridCell(dgvClusterSummary, CLU_Max_Clusters, 0, std::to_string(s->GetInt(bmSession::NUM_CLUSTERS)));
    SetGridCell(dgvClusterSummary, CLU_Best_Clusters, 0, std::to_string(d->GetBestNumClusters()));
    SetGridCell(dgvClusterSummary, CLU_Q_Star, 0, FormatNumber(d->GetClusterQValue(), GetPrecision(ODO::CLUSTER_Q_STAR_PREC), 1));

    // The best clusters: each cluster's age groups from its range of pre-clustering groups.
    SetGridColumnHeader(dgvClusters1, CLU_Cluster, "Clusters");
    SetGridColumnHeader(dgvClusters1, CLU_Age_Groups, "Age Groups");
    // Each range holds the first and last position of a cluster's age groups, counted from 0 and
    // both included. A range of 2 and 4 joins labels 2, 3 and 4 with commas.
    const BmVector<BmVector<int32_t>> ranges = d->GetClusterGroupRanges();
    const BmVector<BmString> labels = d->GetOriginalNumClustersGrpLabels();
    SetGridRowCount(dgvClusters1, static_cast<int>(ranges.GetNumElements()));
    for (uint32_t c = 0; c < ranges.GetNumElements(); ++c) {
        const BmVector<int32_t>& rg = ranges.GetElement(c);
        std::string text;
        // A range without two values yields an empty cell, yet the cluster keeps its row.
        // Positions that have no label are skipped one by one, so part of a range can still be
        // listed.
        if (rg.GetNumElements() >= 2)
            for (int32_t g = rg.GetElement(0); g <= rg.GetElement(1); ++g)
                if (g >= 0 && g < static_cast<int32_t>(labels.GetNumElements()))
                    text += (text.empty() ? "" : ", ") + std::string(labels.GetElement(static_cast<uint32_t>(g)).GetCString());
        // Clusters are numbered from 1 for the reader, while the grid rows count from 0.
        SetGridCell(dgvClusters1, CLU_Cluster, static_cast<int>(c), std::to_string(c + 1));
        SetGridCell(dgvClusters1, CLU_Age_Groups, static_cast<int>(c), text);
    }
    const char* const cHeaders[] = {"Intercepts", "APC Lower Endpoint", "APC Upper Endpoint", "APC Value"};
    for (int c = 0; c < 4; ++c) SetGridColumnHeader(dgvClusters2, c, cHeaders[c]);
    const BmVector<std::shared_ptr<bmTable>> best = d->GetBestFitModels();
    // The segments of all best models go into one grid, one after another in the order of the
    // models, and a null entry contributes no rows.
    for (const std::shared_ptr<bmTable>& t : best) {
        if (!t) continue;
        for (int k = 0; k < t->GetNumLineSegments(); ++k) {
            const bmLineSegment& ls = t->GetLineSegment(k);
            // The next free row is taken from the grid's present size, so the grid has to be empty
            // when the tab is rebuilt. Otherwise the new segments would be added below the old
            // ones.
            const int r = GetNumGridRows(dgvClusters2);
            SetGridRowCount(dgvClusters2, r + 1);
            SetGridCell(dgvClusters2, CLU_Intercepts, r, FormatNumber(ls.GetIntercept().GetBHat(), GetPrecision(ODO::CLUSTER_ESTIMATE_PREC)));
            SetGridCell(dgvClusters2, CLU_Lower_Endpoint, r, FormatNumber(ls.GetRange().GetStart(), GetPrecision(ODO::CLUSTER_SEGMENT_RANGE_PREC)));
            SetGridCell(dgvClusters2, CLU_Upper_Endpoint, r, FormatNumber(ls.GetRange().GetEnd(), GetPrecision(ODO::CLUSTER_SEGMENT_RANGE_PREC)));
            SetGridCell(dgvClusters2, CLU_APC, r,
                        FormatNumber(ls.GetAPC().GetValue(), GetPrecision(ODO::CLUSTER_APC_PREC)) + (ls.IsAPCSignificant() ? "*" : ""));
        }
    }
    SetLabelText(lblBestClusterFootnote, m_pGraph->GetAPCFootnote(false, false).GetCString());
    // This second switch narrows the visibility set at the start: the clusters stay in view, while
    // the MADWD grids and their title appear only when the session asks for that check.
    const bool bMADWD = s->GetBool(bmSession::CLUSTER_MADWD);
    SetGridVisible(dgbBestClusters, bMADWD);
    SetGridVisible(dgvClusterMADWD1, bMADWD);
    SetGridVisible(dgvClusterMADWD2, bMADWD);
    SetLabelVisible(lblBestClusters, bMADWD);
    if (bMADWD) {
        SetLabelText(lblBestClusters, "Best Clusters: " + std::to_string(d->GetOriginalNumClusters()) + " Initial Clusters");
        SetGridColumnHeader(dgbBestClusters, 0, "Age Groups");
        SetGridRowCount(dgbBestClusters, static_cast<int>(labels.GetNumElements()));
        for (uint32_t i = 0; i < labels.GetNumElements(); ++i)
            SetGridCell(dgbBestClusters, 0, static_cast<int>(i), labels.GetElement(i).GetCString());
        SetGridColumnHeader(dgvClusterMADWD1, 0, "Best Number of Clusters");
        const char* const mdHeaders[] = {"Age Group Comparison", "Average APC Difference", "Minimum PPD Allowed", "MADWD Result"};
        for (int c = 0; c < 4; ++c) SetGridColumnHeader(dgvClusterMADWD2, c, mdHeaders[c]);
        const bmClusterMADWD* pMADWD = d->GetClusterMADWDResults();
        const int p = GetPrecision(ODO::CLUSTER_MADWD_PREC);
        // Without results the headings and age-group labels remain and the two result grids get no
        // new rows.
        if (pMADWD != nullptr) {
            // Each comparison adds one row per result to the second grid and a single summary row
            // to the first. The result vector is created anew on each turn, so nothing carries
            // over from the previous comparison.
            for (int i = 0; i < pMADWD->GetNumberClusterComparisons(); ++i) {
                int iClusters = 0;
                std::vector<bmClusterMADWDResult> results;
                pMADWD->GetClusterResults(i, iClusters, results);
                // Comparisons alternate two shades; a failing row stands out in both grids.
                const bmColour shade = i % 2 == 0 ? bmColour::White() : bmColour::ClusterGreen();
                // One failing result is enough to colour the summary row. A comparison with no
                // results counts as not failed and keeps its plain shade.
                bool bFailed = false;
                for (const bmClusterMADWDResult& res : results) {
                    const int r = GetNumGridRows(dgvClusterMADWD2);
                    SetGridRowCount(dgvClusterMADWD2, r + 1);
                    SetGridCell(dgvClusterMADWD2, CLUMD_Age_Groups, r, res.GetLabel().GetCString());
                    // The difference is cut after the precision's decimals, not rounded.
                    const double scale = std::pow(10.0, p);
                    // With p = 2 the scale is 100, so 1.239 becomes 123.9, is cut to 123 and shows
                    // as 1.23. The cut goes towards zero, so -1.239 shows as -1.23.
                    const double v = res.GetValue();
                    // Infinite or undefined differences print "-", because cutting them would not
                    // give a usable number.
                    SetGridCell(dgvClusterMADWD2, CLUMD_Difference, r,
                                std::isfinite(v) ? FormatNumber(std::trunc(v * scale) / scale, p) : "-");
                    SetGridCell(dgvClusterMADWD2, CLUMD_MADWD, r, FormatNumber(pMADWD->GetReference(), p));
                    SetGridCell(dgvClusterMADWD2, CLUMD_Result, r, res.GetFlag() ? "Pass" : "Fail");
                    SetGridRowColour(dgvClusterMADWD2, r, res.GetFlag() ? shade : bmColour::IndianRed());
                    bFailed = bFailed || !res.GetFlag();
                }
                const int r = GetNumGridRows(dgvClusterMADWD1);
                SetGridRowCount(dgvClusterMADWD1, r + 1);
                SetGridCell(dgvClusterMADWD1, CLUMD_Clusters, r, std::to_string(iClusters));
                // Uses the same shade as the comparison's rows in the other grid, so the reader
                // can match the two by colour.
                SetGridRowColour(dgvClusterMADWD1, r, bFailed ? bmColour::IndianRed() : shade);
            }
        }
    }
} catch (BmException& e) {
    e.AddCallpath("RefreshCrossClusterTab body", "bmOutputDisplayManager");
    throw;
}

// ---------------------------------------------------------------- Jump tab

void bmOutputDisplayManager::jumpBody(TabCall& call, bool* pCRMissing)
try {
    // Walks the shown models once and fills two grids side by side, one for the jump and one for
    // the comparability ratio. A model may add a row to either, both or neither, and each grid
    // with its title and footnotes is shown only if it got a row.
    const bmSession* s = gpHandler->GetSession();
    const bool bLog = s->GetBool(bmSession::LOG_LINEAR);
    const double dJump = s->GetDouble(bmSession::JUMP_LOCATION);
    // The version is a double, so it is compared within a small tolerance rather than for
    // equality. Versions such as 4.3 or 4.5 do not match.
    const bool b44 = std::fabs(m_dComputingVersion - 4.4) < 1e-9;
    const std::string alpha = (ShortestText(s->GetDouble(bmSession::JUMP_CR_ALPHA)));
    std::vector<ShownModel> rows = rowSet(call);
    // A number of bendmarks must have been asked for, either directly or in one of the six slots.
    // Negative means not set, so 0 counts as a real choice. Without one, no rows are written and
    // both grids end up hidden.
    const bool bGiven = call.iBendmarks >= 0 || std::any_of(call.aiBendmarks, call.aiBendmarks + 6, [](int b) { return b >= 0; });
    const char* const jHeaders[] = {"Cohort", "Jump Location", "Jump Value ~", "Standard Error", "Lower CI", "Upper CI",
                                    "Test Statistic ( t )", "Prob > | t |"};
    const char* const cHeaders[] = {"Cohort", "Jump Location", "Comparability Ratio (CR) ~", "Standard Error of CR",
                                    "Lower CI", "Upper CI", "Test Statistic ^", "P-Value ^"};
    // Both grids have the same eight-column layout, which is what lets the one fill function below
    // serve them both.
    for (int c = 0; c < 8; ++c) {
        SetGridColumnHeader(dgvMEJumpGrid, c, jHeaders[c]);
        SetGridColumnHeader(dgvMECompRatioGrid, c, cHeaders[c]);
    }
    bool bJumpRows = false, bCRRows = false;
    const int pJ = GetPrecision(ODO::MODEL_JUMP_PREC), pC = GetPrecision(ODO::MODEL_CR_PREC);
    // Adds one row to the given grid and writes it. Mind the argument order: the standard error
    // and the interval come before the test statistic and p-value, which differs from the order of
    // the ratio array further down.
    auto fill = [&](GridControlsInvolved g, const ShownModel& m, int p, double v, double se, double lo, double hi,
                    double t, double pv, bool bSig) {
        const int r = GetNumGridRows(g);
        SetGridRowCount(g, r + 1);
        SetGridRowColour(g, r, m.colour);
        SetGridCell(g, MJC_Cohort, r, m.sCohort);
        SetGridCell(g, MJC_Location, r, FormatXValue(dJump, p));
        // An invalid model keeps its cohort and location but gets "-" in the numeric columns. The
        // loop relies on the MJC_ constants from value to p-value being consecutive.
        if (!m.bValid) {
            for (int c = MJC_Value; c <= MJC_PValue; ++c) SetGridCell(g, c, r, "-");
            return;
        }
        SetGridCell(g, MJC_Value, r, FormatNumber(v, p) + (bSig ? "*" : ""));
        // A standard error smaller than 1e-13 in size is written as exactly 0, so a remainder such
        // as 3e-15 is not passed on to the formatting.
        SetGridCell(g, MJC_SE, r, FormatNumber(std::fabs(se) < 1e-13 ? 0.0 : se, p));
        SetGridCell(g, MJC_LowerCI, r, FormatNumber(lo, p));
        SetGridCell(g, MJC_UpperCI, r, FormatNumber(hi, p));
        SetGridCell(g, MJC_TestStat, r, FormatNumber(t, p));
        SetGridCell(g, MJC_PValue, r, FormatNumber(pv, p));
    };
    for (const ShownModel& m : rows) {
        // Comes before the model is dereferenced on the next line, so unusable rows never get that
        // far.
        if (!m.bUsable || !bGiven) continue;
        const bmTable& t = *m.Model();
        // Two conditions are needed: the cohort was run with a jump and the display option asks
        // for it. The flag for showing the grid is raised only once a row exists.
        if (m.pData->IsCohortJumpRun() && gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_JUMP)) {
            // Files of 4.4 judged the jump by its interval.
            const bool bSig = b44 ? (t.GetJumpLowerCI() > 0.0 || t.GetJumpUpperCI() < 0.0) : t.GetJumpIsSig();
            fill(dgvMEJumpGrid, m, pJ, t.GetJumpValue(), t.GetJumpSE(), t.GetJumpLowerCI(), t.GetJumpUpperCI(),
                 t.GetJumpStat(), t.GetJumpPValue(), bSig);
            bJumpRows = true;
        }
        // The ratio is shown for a comparability run, and also for a jump run if the model is
        // log-linear.
        const bool bCR = m.pData->IsCohortComparabilityRun() || (m.pData->IsCohortJumpRun() && bLog);
        if (bCR && gpHandler->GetBoolDisplayOption(ODO::MODEL_SHOW_CR)) {
            // The order is ratio, standard error, statistic, p-value, lower limit, upper limit,
            // significance. It must match the vector filled by the server below, which overwrites
            // these slots one for one.
            double v[7] = {t.GetComparabilityRatio(), t.GetComparabilitySE(), t.GetComparabilityStat(),
                           t.GetComparabilityPValue(), t.GetComparabilityLowerCI(), t.GetComparabilityUpperCI(),
                           t.GetComparabilityIsSig() ? 1.0 : 0.0};
            if (b44 && m.pData->IsCohortComparabilityRun()) {
                // Files of 4.4 stored no ratio interval of their own: the server computes it
                // from the session's ratio and variance; a linear model has none.
                for (double& x : v) x = 0.0;
                if (bLog) {
                    ColumnVector cv;
                    gpHandler->Calculate_Comparability_Ratio_CI(&cv);
                    // The vector counts from 1 and the array from 0, hence the shift. The row
                    // check tolerates a shorter vector, and slots it does not fill keep the 0 set
                    // above.
                    for (int i = 0; i < 7 && i < cv.Nrows(); ++i) v[i] = cv(i + 1);
                }
            }
            const double lo = v[4], hi = v[5];
            // An interval limit that is not finite or equals exactly -1e30 is reported to the
            // caller as missing, though the row is still written. The flag is only raised here, so
            // the caller has to clear it beforehand.
            if (!std::isfinite(lo) || !std::isfinite(hi) || lo == -1e30 || hi == -1e30) *pCRMissing = true;
            // The array is reordered to suit the fill function. The last slot must be exactly 1
            // for the "*", which holds for the value converted from the stored flag.
            fill(dgvMECompRatioGrid, m, pC, v[0], v[1], lo, hi, v[2], v[3], v[6] == 1.0);
            bCRRows = true;
        }
    }
    // Applied to both grids whether or not they received rows, so a cohort column hidden by an
    // earlier display is shown again when needed.
    const bool bHideCohort = cohortColumnHidden(call);
    SetGridColumnVisible(dgvMEJumpGrid, 0, !bHideCohort);
    SetGridColumnVisible(dgvMECompRatioGrid, 0, !bHideCohort);
    // The jump controls follow the rows actually written, not the options, so a display in which
    // no model qualifies shows neither an empty grid nor its footnotes.
    SetGridVisible(dgvMEJumpGrid, bJumpRows);
    SetLabelVisible(lblMEJumpGridTitle, bJumpRows);
    SetPanelVisible(pnlMEJumpModelFootnotes, bJumpRows);
    SetLabelText(lblMEJumpModelFootnote1,
                 "* Indicates that the Jump Value is significantly different from zero at the alpha = " + alpha + " level.");
    SetLabelVisible(lblMEJumpModelFootnote1, bJumpRows);
    SetGridVisible(dgvMECompRatioGrid, bCRRows);
    SetLabelVisible(lblMECompRatioTitle, bCRRows);
    SetPanelVisible(pnlMECompRatioFootnotes, bCRRows);
    SetLabelText(lblMECompRatioFootnote3,
                 "* Indicates that the CR is significantly different from zero at the alpha = " + alpha + " level.");
    SetLabelVisible(lblMECompRatioFootnote3, bCRRows);
    layoutGrid(dgvMEJumpGrid, 38, 0);
    layoutGrid(dgvMECompRatioGrid, 38, 0);
} catch (BmException& e) {
    e.AddCallpath("RefreshJumpTab body", "bmOutputDisplayManager");
    throw;
}
