// Prints every grid and label of an output tab from a display manager as TSV.
#include "tests/support/bmPresentationDump.h"

#include <vector>

namespace bm_dump {

namespace {

using M = bmOutputDisplayManager;

// DumpTab indexes this array directly with a grid's enum value, so the names must stand in the
// same order as the enumerators of GridControlsInvolved. An enumerator added or moved there needs
// the same change here; otherwise a grid prints under another's name.
const char* const kGridNames[] = {
    "dgvDataGrid", "dgvPermTestGrid", "dgvBICGrid", "dgvComparisonTestGrid", "dgvMEModelStatGrid",
    "dgvMEEstimatedBendmarksGrid", "dgvMEJumpGrid", "dgvMECompRatioGrid", "dgvMECoeffsStdParamsGrid",
    "dgvMECoeffsGenParamsGrid", "dgvMECorrGrid", "dgvMECovarGrid", "dgvTrdEstimatedBendmarksGrid", "dgvTrdAPCGrid",
    "dgvTrdAAPCGrid", "dgvTrdAAPCCompGrid", "dgvModelSelectedGrid", "dgvSelectionResultsGrid",
    "dgvVarianceCovarianceMatrix", "dgvMADWDGrid", "dgvInitialCompressionGrid", "dgvClusters1", "dgvClusters2",
    "dgvClusterMADWD1", "dgbBestClusters", "dgvClusterMADWD2", "dgvClusterSummary"};

// What one tab prints. A label carries its printed name beside its id, while a grid needs its id
// alone because kGridNames supplies the name.
struct TabSlots {
    std::vector<M::GridControlsInvolved> grids;
    std::vector<std::pair<M::LabelControlsInvolved, const char*>> labels;
};

// The order of each list is the order of printing, so moving an entry changes the dumped text even
// when no value has changed.
TabSlots Slots(int iTab)
{
    switch (iTab) {
    case 1:
        return {{M::dgvDataGrid, M::dgvVarianceCovarianceMatrix},
                {{M::lblDataTabBadCohortFootnote, "lblDataTabBadCohortFootnote"}, {M::lblDataTabFootnote, "lblDataTabFootnote"},
                 {M::lblGroup1Label, "lblGroup1Label"}, {M::lblGroup2Label, "lblGroup2Label"}, {M::lblGroup3Label, "lblGroup3Label"},
                 {M::lblCohortWarningFootnote, "lblCohortWarningFootnote"}, {M::lblCovidExclusionFootnote, "lblCovidExclusionFootnote"}}};
    case 2:
        return {{M::dgvMEModelStatGrid, M::dgvMEEstimatedBendmarksGrid, M::dgvMECoeffsStdParamsGrid,
                 M::dgvMECoeffsGenParamsGrid, M::dgvMECovarGrid, M::dgvMECorrGrid},
                {{M::lblModelEstimatesNote, "lblModelEstimatesNote"}, {M::lblMECoeffsGenFooter1, "lblMECoeffsGenFooter1"}}};
    case 3:
        return {{M::dgvTrdEstimatedBendmarksGrid, M::dgvTrdAPCGrid, M::dgvTrdAAPCGrid, M::dgvTrdAAPCCompGrid},
                {{M::lblTrendsTabNote, "lblTrendsTabNote"}, {M::lblTrdAPCTitle, "lblTrdAPCTitle"},
                 {M::lblTrdAPCFootnote, "lblTrdAPCFootnote"}, {M::lblTrdAAPCTitle, "lblTrdAAPCTitle"},
                 {M::lblTrdAAPCFootnote, "lblTrdAAPCFootnote"}}};
    case 4:
        return {{M::dgvModelSelectedGrid, M::dgvPermTestGrid, M::dgvBICGrid, M::dgvSelectionResultsGrid, M::dgvMADWDGrid},
                {{M::lblPermutationTabNote, "lblPermutationTabNote"}, {M::lblPermTabFinalSelectedModel, "lblPermTabFinalSelectedModel"},
                 {M::lblBestFitFootnote1, "lblBestFitFootnote1"}, {M::lblBestFitFootnote2, "lblBestFitFootnote2"}}};
    case 6:
        return {{M::dgvInitialCompressionGrid, M::dgvClusterSummary, M::dgvClusters1, M::dgvClusters2,
                 M::dgbBestClusters, M::dgvClusterMADWD1, M::dgvClusterMADWD2},
                {{M::lblInitialCompressionTitle, "lblInitialCompressionTitle"}, {M::lblBestClusters, "lblBestClusters"},
                 {M::lblBestClusterFootnote, "lblBestClusterFootnote"}}};
    // Tab 5 has no case of its own. It lands here together with every other number not listed
    // above, so an unknown tab prints these grids and labels instead of failing.
    default:
        return {{M::dgvComparisonTestGrid, M::dgvMEJumpGrid, M::dgvMECompRatioGrid},
                {{M::lblComparisonTestGrid, "lblComparisonTestGrid"}, {M::lblComparisonTestGridFootnote, "lblComparisonTestGridFootnote"},
                 {M::lblComparisonTabNote, "lblComparisonTabNote"}, {M::lblMEJumpModelFootnote1, "lblMEJumpModelFootnote1"},
                 {M::lblMECompRatioFootnote3, "lblMECompRatioFootnote3"}}};
    }
}

// Keeps a text inside its cell and on its line. A header of two lines, "APC" and "Lower", prints
// as APC\nLower with a visible backslash and n, so the number of lines after a "grid" line still
// matches its row count.
std::string Escaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

}  // namespace

// Only reads what the manager already holds, so RefreshAll or RefreshPair has to run first for the
// cohort or comparison wanted. Grids come first and labels after them, both in the order given by
// Slots.
std::string DumpTab(const bmOutputDisplayManager& m, int iTab)
{
    std::string out;
    const TabSlots slots = Slots(iTab);
    for (M::GridControlsInvolved g : slots.grids) {
        const int rows = m.GetNumGridRows(g);
        // Only a grid that is both hidden and empty is left out. A visible grid without rows still
        // prints its name, a 0 and its header line, and a hidden grid that holds rows prints them.
        if (!m.GetStoredGridVisibility(g) && rows == 0) continue;
        out += "grid " + std::string(kGridNames[g]) + " " + std::to_string(rows) + "\n";
        // The visible columns are collected once and used for the header and for each row, which
        // keeps the two aligned. With columns 0 and 2 visible out of three, cols is {0, 2}, and
        // the second printed cell comes from grid column 2.
        std::vector<int> cols;
        for (int c = 0; c < m.GetNumGridColumns(g); ++c)
            if (m.IsGridColumnVisible(g, c)) cols.push_back(c);
        for (size_t i = 0; i < cols.size(); ++i) out += (i ? "\t" : "") + Escaped(m.GetGridColumnHeaderText(g, cols[i]));
        out += "\n";
        for (int r = 0; r < rows; ++r) {
            for (size_t i = 0; i < cols.size(); ++i) out += (i ? "\t" : "") + Escaped(m.GetGridText(g, cols[i], r));
            out += "\n";
        }
    }
    for (const auto& [l, name] : slots.labels) {
        const std::string text = m.GetLabelText(l);
        // A hidden label that still has text is printed with 0, and a visible label without text
        // is printed with 1.
        if (text.empty() && !m.IsLabelVisible(l)) continue;
        out += "label " + std::string(name) + " " + (m.IsLabelVisible(l) ? "1" : "0") + "\t" + Escaped(text) + "\n";
    }
    return out;
}

void RefreshAll(bmOutputDisplayManager& m, int iCohort)
{
    // The sub-models a tree shows at first: each one's final selected model.
    int none[6];
    // Fills the array before the first refresh reads it; it has no values until then. The -1
    // stands in the place where RefreshPair passes its comparison.
    m.GetGraphTexts().GetBestFitBendmarks(iCohort, -1, none);
    bool a = false, b = false;
    m.RefreshDataTab(false, iCohort, -1, -1, 1, none, "", "");
    m.RefreshModelTab(false, iCohort, -1, -1, 1, none, "", "", 800);
    // The two flags are there because the call takes their addresses; nothing here reads them
    // afterwards. The last argument is -1 for a cohort alone, where RefreshPair passes the
    // cohort's index.
    m.RefreshTrendsTab(false, iCohort, -1, -1, 1, none, "", "", 800, &a, &b, -1);
    m.RefreshBestFitTab(false, iCohort, -1, -1, 1, none, "", "", 800);
    m.RefreshComparisonTab(false, iCohort, -1, -1, 1, none, "", "", 800);
    m.RefreshJumpTab(false, iCohort, -1, -1, 1, none, "", "", 800);
}

void RefreshPair(bmOutputDisplayManager& m, int iCohort, int iComparison, int iRelation)
{
    int bm[6];
    m.GetGraphTexts().GetBestFitBendmarks(iCohort, iComparison, bm);
    bool a = false, b = false;
    // The first element is handed on as the model argument, so this has to follow the call that
    // fills bm. RefreshAll passes -1 in that place.
    const int k = bm[0];
    m.RefreshDataTab(false, iCohort, k, iComparison, iRelation, bm, "", "");
    m.RefreshModelTab(false, iCohort, k, iComparison, iRelation, bm, "", "", 800);
    m.RefreshTrendsTab(false, iCohort, k, iComparison, iRelation, bm, "", "", 800, &a, &b, iCohort);
    m.RefreshBestFitTab(false, iCohort, k, iComparison, iRelation, bm, "", "", 800);
    m.RefreshComparisonTab(false, iCohort, k, iComparison, iRelation, bm, "", "", 800);
    m.RefreshJumpTab(false, iCohort, k, iComparison, iRelation, bm, "", "", 800);
}

}  // namespace bm_dump
