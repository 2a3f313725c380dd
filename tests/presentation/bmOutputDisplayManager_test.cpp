// Tests of the display manager: cache rules, slot registration, and the cells of every tab on hand-built output files.
#include "presentation/bmOutputDisplayManager.h"

#include "results/bmCalcHandler.h"
#include "results/bmComparabilityRatioInterval.h"
#include "foundation/BmFormat.h"
#include "session/bmSession.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using bm_fixture::Kind;
using M = bmOutputDisplayManager;

namespace {

// An array of six -1 entries, for views that give no bendmark count per model; a count of -1
// stands for the final selected model.
const int kNone[6] = {-1, -1, -1, -1, -1, -1};

// A fixture file opened by the reader with a headless manager on it.
struct View {
    explicit View(Kind kind)
    {
        // The handler has to exist before the manager gets it, and the manager is given a plain
        // pointer: the View stays the owner. The null second argument is the same as in the other
        // tests here.
        h = std::make_unique<bmCalcHandler>(bm_fixture::WriteFixture(kind, dir.Path()).c_str(), nullptr);
        m.SetCalcHandler(h.get());
    }
    std::string Cell(M::GridControlsInvolved g, int c, int r) const { return m.GetGridText(g, c, r); }
    std::string Label(M::LabelControlsInvolved l) const { return m.GetLabelText(l); }
    int Rows(M::GridControlsInvolved g) const { return m.GetNumGridRows(g); }
    // Refreshes six tabs for one view and keeps what the refreshes report (missing standard
    // errors, missing APCs and AAPCs, a MADWD failure, missing ratios) in the View's flags. The
    // cross-cluster tab is not among them. The final assertion is fatal for this method alone: the
    // calling test goes on after a failure.
    void All(int iCohort, int iBendmarks, const int* bm = kNone, int iComp = -1, int iRel = 1, const char* name = "")
    {
        bool a = false, b = false;
        m.RefreshDataTab(false, iCohort, iBendmarks, iComp, iRel, bm, name, "");
        missingSE = m.RefreshModelTab(false, iCohort, iBendmarks, iComp, iRel, bm, name, "", 800);
        m.RefreshTrendsTab(false, iCohort, iBendmarks, iComp, iRel, bm, name, "", 800, &a, &b, -1);
        apcMissing = a;
        aapcMissing = b;
        madwdFailed = m.RefreshBestFitTab(false, iCohort, iBendmarks, iComp, iRel, bm, name, "", 800);
        m.RefreshComparisonTab(false, iCohort, iBendmarks, iComp, iRel, bm, name, "", 800);
        crMissing = m.RefreshJumpTab(false, iCohort, iBendmarks, iComp, iRel, bm, name, "", 800);
        ASSERT_EQ(m.GetLastErrorMessage(), "");
    }
    // The order of these members matters. They are destroyed from the last to the first, so the
    // manager goes before the handler it points to, and the handler before the folder that holds
    // its file.
    bm_test::TempDir dir;
    std::unique_ptr<bmCalcHandler> h;
    M m;
    bool missingSE = false, apcMissing = false, aapcMissing = false, madwdFailed = false, crMissing = false;
};

// The manager takes the version of the program that computed the results when it is given
// the handler; the handler keeps the file's own version for reading the records.
void WithComputingVersion(View& v, double dVersion)
{
    const double dOwn = v.h->GetNumericData(bmCalcHandler::PROGRAM_VERSION);
    v.h->SetNumericData(bmCalcHandler::PROGRAM_VERSION, dVersion);
    // Handing over the same handler again is what makes the manager read the changed version. The
    // old number is put back straight after, so refreshes that follow see the new version in the
    // manager and the file's own in the handler.
    v.m.SetCalcHandler(v.h.get());
    v.h->SetNumericData(bmCalcHandler::PROGRAM_VERSION, dOwn);
}

// A grid control that keeps its own texts: reads must come from it, the cache stays empty.
struct FakeGrid : bmGridSlot {
    // Keyed by column, then row, in the argument order of the slot's methods.
    std::map<std::pair<int, int>, std::string> cells;
    int rows = 0, cols = 0;
    void SetCellText(int c, int r, const char* s) override { cells[{c, r}] = s; }
    // A cell without an entry reads "" and no entry is made for it. The returned pointer belongs
    // to the stored string, so writing the same cell again can make it invalid.
    const char* GetCellText(int c, int r) const override
    {
        auto it = cells.find({c, r});
        return it == cells.end() ? "" : it->second.c_str();
    }
    void SetColumnHeaderText(int, const char*) override {}
    const char* GetColumnHeaderText(int) const override { return "H"; }
    void SetColumnVisible(int, bool) override {}
    bool IsColumnVisible(int) const override { return true; }
    void SetColumnCount(int n) override { cols = n; }
    int GetColumnCount() const override { return cols; }
    // Records the count and leaves the cells alone, so a text in a row beyond a smaller count
    // would still be found by GetCellText.
    void SetRowCount(int n) override { rows = n; }
    int GetRowCount() const override { return rows; }
    void SetRowBackColour(int, bmColour) override {}
    void SetRowHeight(int, int) override {}
    int GetRowHeight(int) const override { return 20; }
    void SetRowHeaderText(int, const char*) override {}
    void SetRowHeaderWidth(int) override {}
    void SetColumnWidth(int c, int w) override { widths[c] = w; }
    // A column whose width was not set reports 50. Tests that must know whether the manager set a
    // width read the map itself.
    int GetColumnWidth(int c) const override
    {
        auto it = widths.find(c);
        return it == widths.end() ? 50 : it->second;
    }
    std::map<int, int> widths;
    // Starts at 38, the height that the layout test expects to be multiplied by the font factor.
    int header = 38;
    void SetColumnDisplayIndex(int, int) override {}
    void SetColumnsNotSortable() override {}
    void SetHeaderHeight(int h) override { header = h; }
    int GetHeaderHeight() const override { return header; }
    void SetPosition(int, int) override {}
    void SetSize(int, int) override {}
    int GetLeft() const override { return 0; }
    int GetTop() const override { return 0; }
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
    void SetVisible(bool) override {}
    bool IsVisible() const override { return true; }
    void ClearSelection() override {}
    void AutoSizeColumns() override {}
};

}  // namespace

TEST(DisplayManagerCache, Rules)
{
    View v(Kind::MinOneVarying);
    M& m = v.m;
    // A cell never written reads "".
    EXPECT_EQ(m.GetGridText(M::dgvBICGrid, 3, 7), "");
    EXPECT_EQ(m.GetRowCapacity(), 100);
    // Fills the starting capacity to its last row, so that the write at row 150 has to enlarge the
    // store. The reads afterwards at rows 0 and 99 show that growing keeps the old cells.
    for (int r = 0; r < 100; ++r) m.SetGridCell(M::dgvBICGrid, 1, r, "r" + std::to_string(r));
    m.SetGridRowCount(M::dgvBICGrid, 100);
    // Writing a cell enlarges the capacity but not the row count: the text at row 150 can be read
    // while the grid still reports 100 rows.
    m.SetGridCell(M::dgvBICGrid, 1, 150, "late");
    EXPECT_EQ(m.GetRowCapacity(), 201);
    EXPECT_EQ(m.GetGridText(M::dgvBICGrid, 1, 0), "r0");
    EXPECT_EQ(m.GetGridText(M::dgvBICGrid, 1, 99), "r99");
    EXPECT_EQ(m.GetGridText(M::dgvBICGrid, 1, 150), "late");
    EXPECT_EQ(m.GetNumGridRows(M::dgvBICGrid), 100);
    // Columns grow past the 30 a grid starts with.
    m.SetGridCell(M::dgvVarianceCovarianceMatrix, 44, 2, "c44");
    m.SetGridColumnHeader(M::dgvVarianceCovarianceMatrix, 44, "h44");
    EXPECT_EQ(m.GetGridText(M::dgvVarianceCovarianceMatrix, 44, 2), "c44");
    EXPECT_EQ(m.GetGridColumnHeaderText(M::dgvVarianceCovarianceMatrix, 44), "h44");
    // Number rules.
    struct Case {
        double d;
        int prec;
        int sep;
        bool p;
        const char* text;
    };
    // A p-value below the smallest number its precision can show is written as "less than": 0.0004
    // is under 0.001 at three decimals, but at four decimals it is not under 0.0001 and is
    // printed. Zero and negative values take the same path. The separator applies inside the "<"
    // text as well.
    const Case cases[] = {{12.5, 2, 0, false, "12.50"},  {12.5, 2, 1, false, "12,50"},  {0.0004, 3, 0, true, "< 0.001"},
                          {0.0, 3, 0, true, "< 0.001"},  {-0.2, 2, 0, true, "< 0.01"},   {0.0004, 4, 0, true, "0.0004"},
                          {0.0004, 3, 1, true, "< 0,001"}, {1234.5678, 0, 0, false, "1235"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        v.h->GetOutputDisplayOptions()->SetInt(OutputDisplayOptions::DECIMAL_SEPARATOR, c.sep);
        EXPECT_EQ(c.p ? m.FormatPValue(c.d, c.prec) : m.FormatNumber(c.d, c.prec), c.text);
    }
    v.h->GetOutputDisplayOptions()->SetInt(OutputDisplayOptions::DECIMAL_SEPARATOR, 0);
    // The replacement works both ways: with the point selected, a comma in the text becomes a
    // point.
    EXPECT_EQ(m.ApplySeparator("1,5"), "1.5");
    // A factor below 1 is not accepted, and the factor stays at 1.0: texts can be enlarged but not
    // shrunk.
    m.SetFontFactor(0.8);
    EXPECT_EQ(m.GetFontFactor(), 1.0);
    m.SetFontFactor(1.25);
    EXPECT_EQ(m.GetFontFactor(), 1.25);
    // A height outside the accepted range becomes 4 at both ends; 40000 is not cut to an upper
    // limit.
    EXPECT_EQ(M::ClampHeaderHeight(2), 4);
    EXPECT_EQ(M::ClampHeaderHeight(40000), 4);
    EXPECT_EQ(M::ClampHeaderHeight(38), 38);
    // Minimum 1: 0 bendmarks lie below it and select model 0, -1 the final selected model.
    const bmCalcData male = *v.h->GetCalcData(0);
    // The index is the bendmark count less the minimum, so 3 bendmarks are model 2 here, and the
    // final selected model 1 has 2 bendmarks. Taking the count itself as the index would be right
    // only for files with a minimum of 0.
    EXPECT_EQ(m.GetModelIndexFromBendmarkIndex(&male, 0), 0);
    EXPECT_EQ(m.GetModelIndexFromBendmarkIndex(&male, 3), 2);
    EXPECT_EQ(m.GetModelIndexFromBendmarkIndex(&male, -1), 1);
    // A slot outside the enumeration is refused with its number and the limit.
    EXPECT_EQ(bm_test::MessageOf([&] { m.AddGridControl(static_cast<M::GridControlsInvolved>(27), nullptr); }),
              "The grid slot 27 is outside the slots 0 to 26.");
}

TEST(DisplayManagerCache, ARegisteredControlIsReadAndTheCacheLeftAlone)
{
    View v(Kind::LogLinear);
    FakeGrid grid;
    // Registered before the refresh, so the texts written by it go to the control and not to the
    // manager's own cache.
    v.m.AddGridControl(M::dgvBICGrid, &grid);
    v.All(0, -1);
    EXPECT_EQ(grid.rows, 3);
    // Read once through the manager and once from the control itself, to show that both give the
    // same stored text.
    EXPECT_EQ(v.Cell(M::dgvBICGrid, 1, 2), "#3");
    EXPECT_EQ(grid.GetCellText(1, 2), std::string("#3"));
    // After Free the manager no longer reads from the control, which itself still holds its three
    // rows.
    v.m.Free();
    // Without the control the cache answers, and it was never written.
    EXPECT_EQ(v.Rows(M::dgvBICGrid), 0);
    EXPECT_EQ(v.Cell(M::dgvBICGrid, 1, 2), "");
}

TEST(DataTab, BendmarkRowsSegmentsAndModels)
{
    View v(Kind::LogLinear);
    // Two bendmarks: 2003 on a data point (no row of its own), 2006.5 between points.
    v.All(0, 2);
    // Ten years and one more row for 2006.5. The bendmark at 2003 coincides with a year and only
    // marks that year's row.
    EXPECT_EQ(v.Rows(M::dgvDataGrid), 11);
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_XValue, 3), "2003");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_BMLocations, 3), "Bendmark 1");
    // A row at a bendmark belongs to the segments on both sides, so its change cell is left empty.
    // The rows next to it show one segment each: row 2 the first, row 4 the second.
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_APCValue, 3), "");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_APCValue, 2), "1.50*");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_APCValue, 4), "0.50");  // segment 2: not significant
    // Rows: 2000 .. 2006 (0..6), the bendmark row 2006.5 (7), 2007 .. 2009 (8..10).
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_BMLocations, 7), "Bendmark 2");
    // No observation exists at 2006.5, so the observed cell is empty while the model column has
    // the fitted value at that place.
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ObsYValue, 7), "");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ModelYValue, 7), "16.75");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_APCValue, 7), "");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_APCValue, 8), "3.50*");
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvDataGrid, M::DGC_ObsYValue), "Observed Rate");
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvDataGrid, M::DGC_APCValue), "Year Percent Change");
    EXPECT_FALSE(v.m.IsGridColumnVisible(M::dgvDataGrid, M::DGC_StandardError));
    EXPECT_FALSE(v.m.IsGridColumnVisible(M::dgvDataGrid, M::DGC_ObsYValue2Grp));
    // No bendmarks: ten rows, one segment.
    v.All(0, 0);
    // The row count falls from 11 to 10 on the same manager: a refresh replaces the rows of the
    // view before it.
    EXPECT_EQ(v.Rows(M::dgvDataGrid), 10);
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_APCValue, 9), "1.50*");
    // The APC columns and footnote follow "Data Tab Show APCs".
    v.h->GetOutputDisplayOptions()->SetBool(OutputDisplayOptions::DATA_SHOW_APCS, false);
    // An option is taken into account by the next refresh; setting it alone changes no cell,
    // column or label.
    v.All(0, 0);
    EXPECT_FALSE(v.m.IsGridColumnVisible(M::dgvDataGrid, M::DGC_APCValue));
    EXPECT_FALSE(v.m.IsLabelVisible(M::lblDataTabFootnote));
}

TEST(DataTab, StandardErrorsFollowTheComputingVersion)
{
    View v(Kind::StandardErrors);
    v.All(0, -1);
    EXPECT_TRUE(v.m.IsGridColumnVisible(M::dgvDataGrid, M::DGC_StandardError));
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_StandardError, 0), "0.50");
    // Row 9 is 2008 (the bendmark row 2006.5 stands before it): 0.5 + 0.01 * 8.
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_StandardError, 9), "0.58");
    // Results computed before 4.03 carried no standard errors. The manager reads the
    // computing version when it is given the handler.
    WithComputingVersion(v, 4.02);
    // The text "0.50" from the first refresh has to disappear too. Hiding the column is not
    // enough, because the cell can still be read through GetGridText.
    v.All(0, -1);
    EXPECT_FALSE(v.m.IsGridColumnVisible(M::dgvDataGrid, M::DGC_StandardError));
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_StandardError, 0), "");
}

TEST(DataTab, ExcludedLastPointAndSeparator)
{
    View v(Kind::ExcludedLast);
    v.All(0, -1);
    const int last = v.Rows(M::dgvDataGrid) - 1;
    // Twelve rows, with the excluded year 2010 at the end. Its observed value is real data and is
    // shown; the columns that depend on the fit have "~", which sets them apart from an empty cell
    // or the "-" of a failed model.
    EXPECT_EQ(last, 11);
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_XValue, last), "2010");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ObsYValue, last), "21.50");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ModelYValue, last), "~");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_StandardError, last), "~");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_APCValue, last), "~");
    EXPECT_TRUE(v.m.IsLabelVisible(M::lblCovidExclusionFootnote));
    // A comma changes the numbers of a footnote, never its sentence's full stop.
    v.h->GetOutputDisplayOptions()->SetInt(OutputDisplayOptions::DECIMAL_SEPARATOR, 1);
    v.All(0, -1);
    // Both the grid cells and the alpha in the footnote change to a comma. A replacement over the
    // whole footnote would also turn the full stop after "level" into a comma.
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ObsYValue, 0), "10,00");
    EXPECT_EQ(v.Label(M::lblDataTabFootnote),
              "* Indicates that the Year Percent Change (YPC) is significantly different from zero at the alpha = 0,05 "
              "level.");
}

TEST(DataTab, LinearModelShowsSlopes)
{
    View v(Kind::Linear);
    v.All(0, 1);
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvDataGrid, M::DGC_APCValue), "Slope");
    // The Data tab shows the slope at two decimals, the coefficients grid below the same 0.01 at
    // six.
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_APCValue, 0), "0.01*");  // slope 0.01, p 0.0004 < 0.05
    EXPECT_EQ(v.Label(M::lblDataTabFootnote),
              "* Indicates that the Slope is significantly different from zero at the alpha = 0.05 level.");
    // The general parameterisation marks significant slopes; no APC or AAPC table.
    EXPECT_EQ(v.Cell(M::dgvMECoeffsGenParamsGrid, M::MCC_Estimate, 1), "0.010000*");
    EXPECT_TRUE(v.m.IsLabelVisible(M::lblMECoeffsGenFooter1));
    // Asks for the visibility of the grid as a whole, which the manager keeps itself, so the
    // question can be answered without a registered control.
    EXPECT_FALSE(v.m.GetStoredGridVisibility(M::dgvTrdAPCGrid));
    EXPECT_FALSE(v.m.GetStoredGridVisibility(M::dgvTrdAAPCGrid));
}

TEST(DataTab, VarianceCovarianceMatrix)
{
    View v(Kind::VarCovMatrix);
    v.All(0, -1);
    EXPECT_TRUE(v.m.GetStoredGridVisibility(M::dgvVarianceCovarianceMatrix));
    // One row and one column for each of the ten observations, and the column headers are their X
    // values, so column 9 is 2009. The fixture's diagonal grows by 0.5 a step; the cell beside the
    // diagonal that is read here is 0.25.
    EXPECT_EQ(v.m.GetNumGridColumns(M::dgvVarianceCovarianceMatrix), 10);
    EXPECT_EQ(v.Rows(M::dgvVarianceCovarianceMatrix), 10);
    EXPECT_EQ(v.Cell(M::dgvVarianceCovarianceMatrix, 0, 0), "1.0000");
    EXPECT_EQ(v.Cell(M::dgvVarianceCovarianceMatrix, 9, 9), "5.5000");  // 1 + 0.5 * 9
    EXPECT_EQ(v.Cell(M::dgvVarianceCovarianceMatrix, 3, 1), "0.2500");
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvVarianceCovarianceMatrix, 9), "2009");
}

TEST(ModelTab, StatisticsCoefficientsAndMatrices)
{
    View v(Kind::LogLinear);
    v.All(0, 2);
    // k = 2: 10 observations, 6 parameters, 4 degrees of freedom, SSE 1, MSE 0.25.
    EXPECT_EQ(v.Cell(M::dgvMEModelStatGrid, M::MSC_NumBMs, 0), "2");
    EXPECT_EQ(v.Cell(M::dgvMEModelStatGrid, M::MSC_DF, 0), "4");
    EXPECT_EQ(v.Cell(M::dgvMEModelStatGrid, M::MSC_SSE, 0), "1.00000");
    EXPECT_EQ(v.Cell(M::dgvMEModelStatGrid, M::MSC_MSE, 0), "0.25000");
    EXPECT_EQ(v.Cell(M::dgvMEModelStatGrid, M::MSC_AutoCorr, 0), "Uncorrelated");
    EXPECT_FALSE(v.m.IsGridColumnVisible(M::dgvMEModelStatGrid, M::MSC_Cohort));
    EXPECT_EQ(v.Rows(M::dgvMEEstimatedBendmarksGrid), 2);
    EXPECT_EQ(v.Cell(M::dgvMEEstimatedBendmarksGrid, M::MBC_Estimate, 0), "2003");
    // Standard parameterisation: intercept, three slopes, two differences (the second
    // without a standard error).
    EXPECT_EQ(v.Rows(M::dgvMECoeffsStdParamsGrid), 6);
    EXPECT_EQ(v.Cell(M::dgvMECoeffsStdParamsGrid, M::MCC_Parameter, 5), "Slope 3 - Slope 2");
    EXPECT_EQ(v.Cell(M::dgvMECoeffsStdParamsGrid, M::MCC_SE, 5), "-");
    EXPECT_EQ(v.Cell(M::dgvMECoeffsStdParamsGrid, M::MCC_Estimate, 3), "0.030000");
    // The dash in row 5 and this flag come from the same missing standard error: the refresh
    // returns the flag, so its caller need not search the cells.
    EXPECT_TRUE(v.missingSE);
    // Here intercept and slope alternate by segment, so the third intercept is row 4; in the
    // standard grid above the slopes follow one another.
    EXPECT_EQ(v.Cell(M::dgvMECoeffsGenParamsGrid, M::MCC_Parameter, 4), "Intercept 3");
    EXPECT_EQ(v.Cell(M::dgvMECoeffsGenParamsGrid, M::MCC_Estimate, 4), "4.000000");
    // Covariance c(r, q) = 0.001 (r + q), c(r, r) = 0.01 r, interleaved by segment.
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvMECovarGrid, 7), "Slope  3");
    // Column 0 has the cohort and column 1 the parameter's name, so parameter q stands in column q
    // + 1 and parameter r in row r - 1. The cell (7, 5) is therefore c(6, 6) = 0.01 x 6, and (2,
    // 5) is c(6, 1) = 0.001 x 7.
    EXPECT_EQ(v.Cell(M::dgvMECovarGrid, 1, 5), "Slope  3");
    EXPECT_EQ(v.Cell(M::dgvMECovarGrid, 7, 5), "0.060000");
    EXPECT_EQ(v.Cell(M::dgvMECovarGrid, 2, 5), "0.007000");
    // Correlation (1, 2) = 0.003 / sqrt(0.01 * 0.02).
    EXPECT_EQ(v.Cell(M::dgvMECorrGrid, 3, 0), "0.212132");
}

TEST(ModelTab, CovarianceOfATwoModelViewWithOneAndTwoBendmarks)
{
    View v(Kind::LogLinear);
    // The same cohort enters twice with different bendmark counts. In a multi-view refresh the
    // entries define the models, in the order in which they were added.
    v.m.AddMultiViewCohort(0, 1, "All", "All", "1 Bendmark", "All", 0, 0);
    v.m.AddMultiViewCohort(0, 2, "All", "All", "2 Bendmarks", "All", 0, 0);
    v.m.RefreshModelTab(true, 0, -1, -1, 1, kNone, "", "", 800);
    // Headers for the largest model (three segments); 4 rows of the first model, 6 of the second.
    EXPECT_EQ(v.m.GetNumGridColumns(M::dgvMECovarGrid), 8);
    EXPECT_EQ(v.Rows(M::dgvMECovarGrid), 10);
    EXPECT_EQ(v.Cell(M::dgvMECovarGrid, 0, 0), "All - 1 Bendmark");
    EXPECT_EQ(v.Cell(M::dgvMECovarGrid, 0, 4), "All - 2 Bendmarks");
    EXPECT_EQ(v.m.GetGridRowColour(M::dgvMECovarGrid, 0), bmColour::White());
    EXPECT_EQ(v.m.GetGridRowColour(M::dgvMECovarGrid, 4), bmColour::PaleTurquoise());
    // The first model's slope 2 is matrix column 4: grid column 5; its row has nothing beyond.
    EXPECT_EQ(v.Cell(M::dgvMECovarGrid, 5, 3), "0.040000");
    EXPECT_EQ(v.Cell(M::dgvMECovarGrid, 6, 3), "");
    // Row 9 is the sixth row of the second model, 4 + 5 counted from 0, and so c(6, 6) again. Rows
    // start anew for the second model, columns do not.
    EXPECT_EQ(v.Cell(M::dgvMECovarGrid, 7, 9), "0.060000");
    EXPECT_TRUE(v.m.IsGridColumnVisible(M::dgvMECovarGrid, 0));
}

TEST(TrendsTab, APCAndAAPCCells)
{
    View v(Kind::LogLinear);
    v.All(0, 2);
    EXPECT_EQ(v.Label(M::lblTrdAPCTitle), "Year Percent Change (YPC)");
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvTrdAPCGrid, M::APCCol_APC), "YPC");
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvTrdAAPCGrid, 4), "AYPC");
    EXPECT_EQ(v.Rows(M::dgvTrdAPCGrid), 3);
    // The same segment as "0.50" in the Data tab, here at one decimal. With p = 0.350 against
    // alpha 0.05 it gets no star.
    EXPECT_EQ(v.Cell(M::dgvTrdAPCGrid, M::APCCol_APC, 1), "0.5");
    EXPECT_EQ(v.Cell(M::dgvTrdAPCGrid, M::APCCol_PValue, 1), "0.350");
    EXPECT_EQ(v.Cell(M::dgvTrdAPCGrid, M::APCCol_UpperEnd, 2), "2009");
    EXPECT_EQ(v.Rows(M::dgvTrdAAPCGrid), 3);
    EXPECT_EQ(v.Cell(M::dgvTrdAAPCGrid, 1, 1), "Last 5 Obs.");
    EXPECT_EQ(v.Cell(M::dgvTrdAAPCGrid, 8, 1), "< 0.001");  // stored p-value 0
    EXPECT_EQ(v.Cell(M::dgvTrdAAPCGrid, 4, 0), "2.5*");
    EXPECT_EQ(v.Cell(M::dgvTrdAAPCGrid, 4, 2), "1.2");
    // The mark in the heading points to the footnote line that begins with "~" and says when the t
    // and when the normal distribution is used.
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvTrdAAPCGrid, 7), "Test Statistic~");
    EXPECT_FALSE(v.apcMissing);
    EXPECT_FALSE(v.aapcMissing);
    // The stored record is untouched: the next read serves the same AAPCs.
    EXPECT_EQ(v.h->GetCalcData(0)->GetModel(2).GetNumAAPCs(), 3);
}

TEST(TrendsTab, EmpiricalIntervals)
{
    View v(Kind::Empirical);
    v.All(0, -1);
    // The dashes are two here. They say that the method has no such number, whereas a single "-"
    // stands for a value that is missing from a model.
    EXPECT_EQ(v.Cell(M::dgvTrdAPCGrid, M::APCCol_TestStat, 0), "--");
    EXPECT_EQ(v.Cell(M::dgvTrdAPCGrid, M::APCCol_PValue, 0), "--");
    EXPECT_EQ(v.Cell(M::dgvTrdAAPCGrid, 7, 0), "--");
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvTrdAAPCGrid, 8), "P-Value");
    // Searched for and not compared whole: the sentence starts with a line break, so it is
    // expected after other footnote text.
    EXPECT_NE(v.Label(M::lblTrdAPCFootnote).find("\n -- Test Statistic and P-Value not available for the Empirical "
                                                 "Quantile method."),
              std::string::npos);
    EXPECT_EQ(v.Label(M::lblCohortWarningFootnote),
              "  Confidence Intervals:  Empirical Quantile method  Resamples:  1000  Seed: 7");
}

TEST(SelectionTab, CriteriaColumnsByMethod)
{
    struct Case {
        Kind kind;
        const char* header;
        const char* value0;  // column 7 of the 0-bendmark model
    };
    // BIC 1.25, BIC3 1.5, modified BIC 2.0 for k = 0.
    const Case cases[] = {{Kind::BIC, "BIC", "1.2500000"}, {Kind::BIC3, "BIC3", "1.5000000"},
                          {Kind::MBIC, "Modified BIC", "2.0000000"}, {Kind::WBIC, "BIC", "1.2500000"}};
    // The first three kinds put their own criterion into the same column, so header and value
    // change together. A weighted run keeps plain BIC there and shows its weighted number in a
    // column of its own. The model is the same in each case: the caret stands at 2 bendmarks.
    for (const Case& c : cases) {
        SCOPED_TRACE(bm_fixture::KindName(c.kind));
        View v(c.kind);
        v.All(0, -1);
        EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvBICGrid, M::BTC_BIC), c.header);
        EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_BIC, 0), c.value0);
        EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_NumBMs, 2), "2 Bendmark(s) ^");
        EXPECT_EQ(v.Label(M::lblPermutationTabNote), "No Permutation Tests Were Performed.");
    }
}

TEST(SelectionTab, WeightedBICAndOlderFiles)
{
    View v(Kind::WBIC);
    v.All(0, -1);
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvBICGrid, M::BTC_WBIC), "WBIC~");
    // The dash replaces a weight of 0 for the model without bendmarks, in line with the second
    // footnote; a printed 0.0000000 would look like a computed weight.
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_WEIGHT, 0), "-");  // weight 0 for k = 0
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_WEIGHT, 1), "0.2500000");
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_WBIC, 2), "1.5000000");  // 1.75 - 0.125 * 2
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_BIC3, 1), "1.2500000");
    EXPECT_EQ(v.Label(M::lblBestFitFootnote1), "^  Selected Model (Minimum WBIC)");
    EXPECT_EQ(v.Label(M::lblBestFitFootnote2),
              "~ WBIC is calculated as ((1 - Weight) * BIC) + (BIC3 * Weight).  Weight not applicable for the 0 "
              "bendmark model.");
    WithComputingVersion(v, 4.9);
    v.All(0, -1);
    // The loop runs over the enumeration from BTC_BIC to BTC_WEIGHT. BTC_WBIC lies outside that
    // range, as its number is still shown for such files; moving it between the two would break
    // this check.
    for (int c = M::BTC_BIC; c <= M::BTC_WEIGHT; ++c) EXPECT_EQ(v.Cell(M::dgvBICGrid, c, 1), "--");
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_WBIC, 1), "0.7500000");
    // With the older version the "~" leaves the heading, because the footnote it refers to gives
    // way to the one about unavailable statistics.
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvBICGrid, M::BTC_WBIC), "WBIC");
    EXPECT_EQ(v.Label(M::lblBestFitFootnote2), "-- Statistics unavailable in BMOs created in Bendmark versions prior to 5.0.");
}

TEST(SelectionTab, DataDependentSelection)
{
    View v(Kind::DataDependent);
    v.All(0, -1);
    EXPECT_EQ(v.Cell(M::dgvModelSelectedGrid, 1, 0), "Data Dependent Selection");
    // Deltas 3 and 8, threshold 10, D value 4: max 8 <= 10, 8 - 3 > 4.
    EXPECT_EQ(v.Cell(M::dgvSelectionResultsGrid, M::SRC_Threshold, 0), "Yes");
    EXPECT_EQ(v.Cell(M::dgvSelectionResultsGrid, M::SRC_Difference, 0), "Yes");
    // The limits stand in the headers themselves, so the headers depend on the file and are
    // checked with the cells.
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvSelectionResultsGrid, M::SRC_Threshold), "maxDelta <=10");
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvSelectionResultsGrid, M::SRC_Difference), "diffDelta >4");
    EXPECT_EQ(v.Cell(M::dgvSelectionResultsGrid, M::SRC_DeltaBIC3, 0), "8.0000000");
    EXPECT_EQ(v.Cell(M::dgvSelectionResultsGrid, M::SRC_BIC3Model, 0), "2");
    EXPECT_EQ(v.Cell(M::dgvSelectionResultsGrid, M::SRC_ChosenMethod, 0), "BIC");
    // The model column carries no marker; BIC's and BIC3's choices are marked at their values.
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_NumBMs, 1), "1 Bendmark(s) ");
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_BIC, 1), "0.7500000 ^");
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_BIC3, 2), "1.0000000 ^");
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_BIC3, 1), "1.2500000");
}

TEST(SelectionTab, PermutationTests)
{
    View v(Kind::Permutation);
    v.All(0, -1);
    // Fatal, since the cells read below lie in rows 0 to 2.
    ASSERT_EQ(v.Rows(M::dgvPermTestGrid), 3);
    EXPECT_EQ(v.Cell(M::dgvPermTestGrid, M::PTC_TestNum, 2), "#3");
    // A caret stands at the hypothesis a test led to: the alternative in the first test, the null
    // in the last. The last test's choice, 1 bendmark, is the model that the label names as final.
    EXPECT_EQ(v.Cell(M::dgvPermTestGrid, M::PTC_AltHyp, 0), "2 Bendmark(s) ^");
    EXPECT_EQ(v.Cell(M::dgvPermTestGrid, M::PTC_NullHyp, 2), "1 Bendmark(s) ^");
    EXPECT_EQ(v.Cell(M::dgvPermTestGrid, M::PTC_PVal, 1), "0.0002000");
    EXPECT_EQ(v.Label(M::lblPermTabFinalSelectedModel), "Final Selected Model: 1 Bendmark(s)");
}

TEST(SelectionTab, MADWDOfTheMinimumOneFixture)
{
    View v(Kind::MinOneVarying);
    v.All(0, -1);
    EXPECT_TRUE(v.madwdFailed);
    // Fatal, as the checks below read rows 0 and 2.
    ASSERT_EQ(v.Rows(M::dgvMADWDGrid), 3);
    // Rows from the last model to the first, numbered from the minimum of 1.
    EXPECT_EQ(v.Cell(M::dgvMADWDGrid, M::MADWDResultsCol_Model, 0), "#3");
    EXPECT_EQ(v.Cell(M::dgvMADWDGrid, M::MADWDResultsCol_Bendmarks, 0), "3 Bendmark(s)");
    // The column called Segment2 holds the earlier years and Segment1 the later ones. The
    // difference 0.25 is a number of its own, not 2.50 - 1.50, and it fails because it is below
    // 0.50.
    EXPECT_EQ(v.Cell(M::dgvMADWDGrid, M::MADWDResultsCol_Segment2, 0), "2000 - 2002 (1.50)");
    EXPECT_EQ(v.Cell(M::dgvMADWDGrid, M::MADWDResultsCol_Segment1, 0), "2002 - 2004 (2.50)");
    EXPECT_EQ(v.Cell(M::dgvMADWDGrid, M::MADWDResultsCol_APCDifference, 0), "0.25");
    EXPECT_EQ(v.Cell(M::dgvMADWDGrid, M::MADWDResultsCol_Psi, 0), "0.50");
    EXPECT_EQ(v.Cell(M::dgvMADWDGrid, M::MADWDResultsCol_Result, 0), "Fail");
    EXPECT_EQ(v.Cell(M::dgvMADWDGrid, M::MADWDResultsCol_Model, 2), "#1");
    EXPECT_EQ(v.Cell(M::dgvMADWDGrid, M::MADWDResultsCol_Result, 2), "Pass");
    // The failed model shows "-" in the criteria grid.
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_SSE, 2), "-");
    // The cohort with fewer observations has one model only.
    v.All(1, -1);
    // The second cohort follows on the same manager, so three rows of the first must shrink to
    // one.
    EXPECT_EQ(v.Rows(M::dgvBICGrid), 1);
    EXPECT_EQ(v.Cell(M::dgvBICGrid, M::BTC_NumObs, 0), "7");
    EXPECT_EQ(v.Rows(M::dgvDataGrid), 8);  // 7 observations and the bendmark row 2004.5
    // Five observations counted back from 2006 begin at 2002; the bendmark row at 2004.5 is not an
    // observation and must not be counted.
    EXPECT_EQ(v.Cell(M::dgvTrdAAPCGrid, 2, 1), "2002");  // last 5 of 2000..2006
}

TEST(SelectionTab, AFailedModelShowsDashes)
{
    View v(Kind::MADWDFailure);
    v.All(0, 1);
    EXPECT_EQ(v.Cell(M::dgvMEModelStatGrid, M::MSC_SSE, 0), "-");
    EXPECT_EQ(v.Cell(M::dgvTrdAPCGrid, M::APCCol_APC, 0), "-");
    EXPECT_EQ(v.Cell(M::dgvTrdAAPCGrid, 4, 0), "-");
    // Raised although AAPC rows exist: their cells hold "-" and no number.
    EXPECT_TRUE(v.aapcMissing);
    EXPECT_EQ(v.Cell(M::dgvMECoeffsStdParamsGrid, M::MCC_Estimate, 0), "-");
    // The Data tab keeps the observed values (the data) and shows none of the failed
    // model's fitted numbers: the fixture's observations are 10, 11, ... from 2000.
    ASSERT_GE(v.Rows(M::dgvDataGrid), 6);
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ObsYValue, r), std::to_string(10 + r) + ".00");
        EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ModelYValue, r), "-");
        EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_BMLocations, r), "-");
        EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_APCValue, r), "-");
    }
    // The same cohort with another model. A failure concerns one bendmark count and must not blank
    // the rest of the cohort.
    v.All(0, 2);
    EXPECT_EQ(v.Cell(M::dgvMEModelStatGrid, M::MSC_SSE, 0), "1.00000");
    // The model that passed shows its fitted values.
    EXPECT_NE(v.Cell(M::dgvDataGrid, M::DGC_ModelYValue, 0), "-");
}

TEST(Tabs, UnusableCohortShowsItsDescription)
{
    View v(Kind::Unusable);
    v.All(1, -1);
    const std::string why = v.h->GetCalcData(1)->GetCohortBadDescription();
    // The description is searched for its reason because it holds more text than that sentence;
    // the labels are then compared with the complete description.
    EXPECT_NE(why.find("Too few observations."), std::string::npos);
    EXPECT_EQ(v.Label(M::lblModelEstimatesNote), why);
    EXPECT_EQ(v.Label(M::lblTrendsTabNote), why);
    EXPECT_EQ(v.Label(M::lblPermutationTabNote), why);
    EXPECT_TRUE(v.m.IsLabelVisible(M::lblModelEstimatesNote));
    // The explanation takes the place of the rows. An empty grid keeps numbers of an earlier
    // cohort from standing under the note.
    EXPECT_EQ(v.Rows(M::dgvMEModelStatGrid), 0);
    // The usable cohort afterwards clears the note.
    v.All(0, -1);
    EXPECT_FALSE(v.m.IsLabelVisible(M::lblModelEstimatesNote));
    EXPECT_EQ(v.Rows(M::dgvMEModelStatGrid), 1);
}

TEST(RowSet, SevenCases)
{
    // One way of building the list of models for a view, with the names and row colours it must
    // give. The array bm has a bendmark count for each model, comp is the second cohort or -1, and
    // rel is 1 for a pair shown apart and 0 for its combined model.
    struct Case {
        Kind kind;
        int bendmarks;
        int bm[6];
        int comp;
        int rel;
        bool multiView;
        std::vector<std::string> cohorts;
        std::vector<bmColour> colours;
    };
    // The colour goes with the position in the list: white for the first model, turquoise for the
    // second, green for the third.
    const bmColour W = bmColour::White(), T = bmColour::PaleTurquoise(), G = bmColour::PaleGreen();
    const Case cases[] = {
        // 1: the combined model of a pair.
        {Kind::Parallel, -1, {1, 1, -1, -1, -1, -1}, 1, 0, false, {"Combined"}, {W}},
        // 2: multi-view (two entries).
        {Kind::ByVarsFormats, -1, {-1, -1, -1, -1, -1, -1}, -1, 1, true, {"Male - 1 Bendmark", "Female - 2 Bendmarks"}, {W, T}},
        // 3: both cohorts of a pair.
        {Kind::Parallel, -1, {1, 2, -1, -1, -1, -1}, 1, 1, false, {"Male", "Female"}, {W, T}},
        // 4: jump with delay.
        {Kind::JumpDelay, -1, {1, 0, -1, -1, -1, -1}, -1, 1, false, {"Delay Jump Model", "Non-Delay Jump Model"}, {W, T}},
        // 5: delay.
        {Kind::Delay, -1, {1, 2, -1, -1, -1, -1}, -1, 1, false, {"Delay", "Non-Delay"}, {W, T}},
        // 6: jump and ratio models.
        {Kind::Jump6, -1, {1, 1, 0, -1, -1, -1}, -1, 1, false, {"Jump Model", "CR Model", "Standard Bendmark Model"}, {W, T, G}},
        // 7: one cohort.
        {Kind::LogLinear, -1, {-1, -1, -1, -1, -1, -1}, -1, 1, false, {"All"}, {W}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(bm_fixture::KindName(c.kind));
        View v(c.kind);
        if (c.multiView) {
            // The entries must be there before the refresh. Their cohort numbers 0 and 2 are not
            // neighbours, so a list built by counting upwards would show the wrong second cohort.
            v.m.AddMultiViewCohort(0, 1, "Male", "Male / White", "1 Bendmark", "Male", 0, 0);
            v.m.AddMultiViewCohort(2, 2, "Female", "Female / White", "2 Bendmarks", "Female", 2, 0);
        }
        // The name passed is "x" and appears in no expected cell: the names in column 0 come from
        // the handler or the entries, not from this argument.
        v.m.RefreshModelTab(c.multiView, 0, c.bendmarks, c.comp, c.rel, c.bm, "x", "", 800);
        ASSERT_EQ(v.m.GetLastErrorMessage(), "");
        ASSERT_EQ(v.Rows(M::dgvMEModelStatGrid), static_cast<int>(c.cohorts.size()));
        for (size_t r = 0; r < c.cohorts.size(); ++r) {
            EXPECT_EQ(v.Cell(M::dgvMEModelStatGrid, 0, static_cast<int>(r)), c.cohorts[r]);
            EXPECT_EQ(v.m.GetGridRowColour(M::dgvMEModelStatGrid, static_cast<int>(r)), c.colours[r]);
        }
    }
}

TEST(RowSet, CohortColumnAndMultiViewSelectionRowsOnce)
{
    View v(Kind::ByVarsFormats);
    // The passed name does decide whether the cohort column is shown. With "All" there is nothing
    // to tell apart and the column is hidden; a real by-group name brings it back.
    v.m.RefreshModelTab(false, 0, -1, -1, 1, kNone, "All", "", 800);
    EXPECT_FALSE(v.m.IsGridColumnVisible(M::dgvMEModelStatGrid, 0));
    v.m.RefreshModelTab(false, 0, -1, -1, 1, kNone, "Male / White", "", 800);
    EXPECT_TRUE(v.m.IsGridColumnVisible(M::dgvMEModelStatGrid, 0));
    // The same cohort twice in a multi-view set adds its selection rows once.
    v.m.AddMultiViewCohort(0, 1, "Male", "Male / White", "1 Bendmark", "Male", 0, 0);
    v.m.AddMultiViewCohort(0, 1, "Male", "Male / White", "1 Bendmark", "Male", 0, 0);
    v.m.RefreshBestFitTab(true, 0, -1, -1, 1, kNone, "", "", 800);
    // The selection belongs to the cohort and not to the chosen model, so a second entry of the
    // same cohort would repeat identical rows.
    EXPECT_EQ(v.Rows(M::dgvModelSelectedGrid), 1);
    EXPECT_EQ(v.Rows(M::dgvBICGrid), 3);
    // The Data tab accumulates the rows of each entry.
    v.m.RefreshDataTab(true, 0, -1, -1, 1, kNone, "", "");
    // Twice 11 rows, ten years and a bendmark row. Row 11 is the first of the second entry and
    // already has the second colour, although both entries are the same cohort.
    EXPECT_EQ(v.Rows(M::dgvDataGrid), 22);
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_Cohort, 11), "Male - 1 Bendmark");
    EXPECT_EQ(v.m.GetGridRowColour(M::dgvDataGrid, 11), bmColour::PaleTurquoise());
    EXPECT_TRUE(v.m.IsGridColumnVisible(M::dgvDataGrid, M::DGC_Cohort));
}

TEST(ComparisonTab, ParallelismAndCoincidence)
{
    {
        View v(Kind::Parallel);
        const int bm[6] = {1, 1, -1, -1, -1, -1};
        v.m.RefreshComparisonTab(false, 0, -1, 1, 1, bm, "Male", "Female", 800);
        EXPECT_EQ(v.Label(M::lblComparisonTestGrid), "Test For Parallelism");
        // The p-value 0.3 lies above alpha 0.05, so the parallel model is kept. In the second
        // block 0.0001 lies below it and coincidence is rejected.
        EXPECT_EQ(v.Label(M::lblComparisonTestGridFootnote), "Final Selected Model: Failed to reject Parallelism");
        EXPECT_EQ(v.Cell(M::dgvComparisonTestGrid, M::CTC_NumBMs, 0), "1 Bendmark(s) ");
        EXPECT_EQ(v.Cell(M::dgvComparisonTestGrid, M::CTC_PVal, 0), "0.3000000");
        EXPECT_EQ(v.Cell(M::dgvComparisonTestGrid, M::CTC_NumPerms, 0), "4499");
        // The combined model of a parallel pair has an intercept per cohort.
        v.m.RefreshModelTab(false, 0, 1, 1, 0, bm, "Male", "Female", 800);
        // The second intercept comes before the first slope, so the rows after it are one lower
        // than in the grid of a single cohort.
        EXPECT_EQ(v.Cell(M::dgvMECoeffsStdParamsGrid, M::MCC_Parameter, 1), "Intercept 2");
        EXPECT_EQ(v.Cell(M::dgvMECoeffsStdParamsGrid, M::MCC_Estimate, 1), "2.500000");
        EXPECT_EQ(v.Cell(M::dgvMECoeffsStdParamsGrid, M::MCC_Parameter, 2), "Slope 1");
    }
    {
        View v(Kind::Coincident);
        const int bm[6] = {1, 1, -1, -1, -1, -1};
        v.m.RefreshComparisonTab(false, 0, -1, 1, 1, bm, "Male", "Female", 800);
        EXPECT_EQ(v.Label(M::lblComparisonTestGrid), "Test For Coincidence");
        // The two blanks after "Rejected" belong to the expected text.
        EXPECT_EQ(v.Label(M::lblComparisonTestGridFootnote), "Final Selected Model: Rejected  Coincidence");
        EXPECT_EQ(v.Cell(M::dgvComparisonTestGrid, M::CTC_PVal, 0), "0.0001000");
        // The combined model's points split into the two cohorts' column groups.
        v.m.RefreshDataTab(false, 0, 1, 1, 0, bm, "Male", "Female");
        // The cohorts share their X values, so a year is one row with two groups of columns: 10.00
        // for the first cohort and 11.00 for the second. Listing the cohorts one after the other
        // would double the rows.
        EXPECT_EQ(v.Rows(M::dgvDataGrid), 11);
        EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ObsYValue, 0), "10.00");
        EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ObsYValue2Grp, 0), "11.00");
        EXPECT_TRUE(v.m.IsGridColumnVisible(M::dgvDataGrid, M::DGC_ObsYValue2Grp));
        EXPECT_EQ(v.Label(M::lblGroup2Label), "Female");
    }
}

TEST(JumpTab, KindsOneToSix)
{
    // The offset is the number of models that a run of this kind shows for a cohort, and so equals
    // the length of the list of names.
    struct Case {
        Kind kind;
        int offset;
        int jumpRows, crRows;
        std::vector<std::string> names;
    };
    // A ratio row appears for the jump model as well as for the ratio model, so kinds 3 and 6,
    // which have both, give two. The standard model adds a name but no row in either grid.
    const Case cases[] = {
        {Kind::Jump1, 1, 1, 1, {"Jump Model"}},
        {Kind::Jump2, 1, 0, 1, {"CR Model"}},
        {Kind::Jump3, 2, 1, 2, {"Jump Model", "CR Model"}},
        {Kind::Jump4, 2, 1, 1, {"Jump Model", "Standard Bendmark Model"}},
        {Kind::Jump5, 2, 0, 1, {"CR Model", "Standard Bendmark Model"}},
        {Kind::Jump6, 3, 1, 2, {"Jump Model", "CR Model", "Standard Bendmark Model"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(bm_fixture::KindName(c.kind));
        View v(c.kind);
        EXPECT_EQ(v.m.GetGraphTexts().GetCohortOffsetForJCR(), c.offset);
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(v.m.GetGraphTexts().GetJCRName(static_cast<int>(i)).GetCString(), c.names[i]);
        // A count of 1 for up to three models; kinds with fewer models have entries to spare.
        const int bm[6] = {1, 1, 1, -1, -1, -1};
        v.crMissing = v.m.RefreshJumpTab(false, 0, -1, -1, 1, bm, "", "", 800);
        EXPECT_EQ(v.Rows(M::dgvMEJumpGrid), c.jumpRows);
        EXPECT_EQ(v.Rows(M::dgvMECompRatioGrid), c.crRows);
        if (c.jumpRows > 0) {
            EXPECT_EQ(v.Cell(M::dgvMEJumpGrid, M::MJC_Location, 0), "2004.00000");
            EXPECT_EQ(v.Cell(M::dgvMEJumpGrid, M::MJC_Value, 0), "0.50000*");
            EXPECT_EQ(v.Cell(M::dgvMEJumpGrid, M::MJC_SE, 0), "0.12500");
        }
        // A ratio standard error of 1e-14 shows as 0.
        EXPECT_EQ(v.Cell(M::dgvMECompRatioGrid, M::MJC_SE, 0), "0.00000");
        EXPECT_EQ(v.Cell(M::dgvMECompRatioGrid, M::MJC_Value, 0), "1.25000*");
        EXPECT_EQ(v.Label(M::lblMECompRatioFootnote3),
                  "* Indicates that the CR is significantly different from zero at the alpha = 0.05 level.");
    }
    // Files of 4.4 judge the jump by its interval: (0.25, 0.75) excludes 0.
    View v(Kind::Jump1);
    // The version changes how significance is judged, not the number: the jump keeps its star
    // because zero lies outside the interval from 0.25 to 0.75.
    WithComputingVersion(v, 4.4);
    const int bm[6] = {1, -1, -1, -1, -1, -1};
    v.m.RefreshJumpTab(false, 0, -1, -1, 1, bm, "", "", 800);
    EXPECT_EQ(v.Cell(M::dgvMEJumpGrid, M::MJC_Value, 0), "0.50000*");
    // The jump location stands twice in the Data tab; the row before the next X is the jump point.
    v.m.RefreshDataTab(false, 0, 1, -1, 1, bm, "", "");
    // Years 2000 to 2003 fill rows 0 to 3, then 2004 comes twice: the observation in row 4 and the
    // jump point in row 5.
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_XValue, 4), "2004");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_XValue, 5), "2004");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_BMLocations, 5), "Jump Point");
}

TEST(CrossClusterTab, SummaryAndClusters)
{
    View v(Kind::Clustering);
    v.m.RefreshCrossClusterTab(false, 0, -1, -1, 1, kNone, "", "", 800);
    ASSERT_EQ(v.m.GetLastErrorMessage(), "");
    EXPECT_EQ(v.Label(M::lblInitialCompressionTitle), "Pre-Clustering Age Groups");
    EXPECT_EQ(v.Rows(M::dgvInitialCompressionGrid), 3);
    // The middle group before clustering. In the cluster grid further down it is joined with 40+,
    // which leaves the 2 best clusters out of 3 groups.
    EXPECT_EQ(v.Cell(M::dgvInitialCompressionGrid, M::ICC_Label, 1), "20-39");
    EXPECT_EQ(v.Cell(M::dgvInitialCompressionGrid, M::ICC_Ave_Count, 1), "15");
    EXPECT_EQ(v.Cell(M::dgvClusterSummary, M::CLU_Method, 0), "JBIC-CBIC");
    EXPECT_EQ(v.Cell(M::dgvClusterSummary, M::CLU_Max_Clusters, 0), "3");
    EXPECT_EQ(v.Cell(M::dgvClusterSummary, M::CLU_Best_Clusters, 0), "2");
    EXPECT_EQ(v.Cell(M::dgvClusterSummary, M::CLU_Q_Star, 0), "0.1250");
    EXPECT_EQ(v.Cell(M::dgvClusters1, M::CLU_Age_Groups, 1), "20-39, 40+");
    // Cluster MADWD: one row per comparison, one per age-group pair; 0.0789 is cut to 0.07.
    EXPECT_EQ(v.Label(M::lblBestClusters), "Best Clusters: 3 Initial Clusters");
    ASSERT_EQ(v.Rows(M::dgvClusterMADWD1), 2);
    EXPECT_EQ(v.Cell(M::dgvClusterMADWD1, M::CLUMD_Clusters, 1), "3");
    EXPECT_EQ(v.m.GetGridRowColour(M::dgvClusterMADWD1, 0), bmColour::White());
    // The row for 3 clusters is red because one of its pairs fails in the second grid.
    EXPECT_EQ(v.m.GetGridRowColour(M::dgvClusterMADWD1, 1), bmColour::IndianRed());
    ASSERT_EQ(v.Rows(M::dgvClusterMADWD2), 3);
    EXPECT_EQ(v.Cell(M::dgvClusterMADWD2, M::CLUMD_Difference, 0), "1.23");
    // Cut and not rounded: rounding would show 0.08. Against the limit 0.50 the difference is too
    // small, and the pair fails.
    EXPECT_EQ(v.Cell(M::dgvClusterMADWD2, M::CLUMD_Difference, 1), "0.07");
    EXPECT_EQ(v.Cell(M::dgvClusterMADWD2, M::CLUMD_MADWD, 1), "0.50");
    EXPECT_EQ(v.Cell(M::dgvClusterMADWD2, M::CLUMD_Result, 1), "Fail");
    EXPECT_EQ(v.Cell(M::dgvClusterMADWD2, M::CLUMD_Result, 2), "Pass");
    // The colour repeats the result: red for Fail, green for Pass. Row 0 is white and lies outside
    // the pairs whose results are checked here.
    EXPECT_EQ(v.m.GetGridRowColour(M::dgvClusterMADWD2, 1), bmColour::IndianRed());
    EXPECT_EQ(v.m.GetGridRowColour(M::dgvClusterMADWD2, 2), bmColour::ClusterGreen());
    EXPECT_EQ(v.m.GetGridRowColour(M::dgvClusterMADWD2, 0), bmColour::White());
}

TEST(TrendsTab, AAPCComparisonOfAPair)
{
    View v(Kind::Parallel);
    const int bm[6] = {1, 1, -1, -1, -1, -1};
    bool a = false, b = false;
    // The last argument is 0, whereas the other views here pass -1 and ask for no comparison.
    v.m.RefreshTrendsTab(false, 0, 1, 1, 1, bm, "Male", "Female", 800, &a, &b, 0);
    ASSERT_EQ(v.m.GetLastErrorMessage(), "");
    // Both cohorts' AAPC rows, then one comparison row per range of the combined model;
    // expected values from data/aapc_comparison.py.
    EXPECT_EQ(v.Rows(M::dgvTrdAAPCGrid), 6);
    // Three rows of the first cohort come before, so row 3 is the first of the second cohort.
    EXPECT_EQ(v.Cell(M::dgvTrdAAPCGrid, 0, 3), "Female");
    ASSERT_EQ(v.Rows(M::dgvTrdAAPCCompGrid), 3);
    // In column order: range, difference, lower and upper limit, test statistic, p-value, upper
    // end. The three intervals lie wholly below zero, for example -1.9 to -1.1, in agreement with
    // the stars and the p-values below 0.001.
    const char* const expected[3][7] = {{"Full Range", "-1.5*", "-1.9", "-1.1", "-7.5", "< 0.001", "2009"},
                                        {"Last 5 Obs.", "-2.1*", "-2.6", "-1.5", "-7.1", "< 0.001", "2009"},
                                        {"2000-2005", "-1.1*", "-1.6", "-0.6", "-4.3", "< 0.001", "2005"}};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(v.Cell(M::dgvTrdAAPCCompGrid, M::AAPCCCol_Cohort, r), "Comparison");
        EXPECT_EQ(v.Cell(M::dgvTrdAAPCCompGrid, M::AAPCCCol_Range, r), expected[r][0]);
        EXPECT_EQ(v.Cell(M::dgvTrdAAPCCompGrid, M::AAPCCCol_Diff, r), expected[r][1]);
        EXPECT_EQ(v.Cell(M::dgvTrdAAPCCompGrid, M::AAPCCCol_LowerCI, r), expected[r][2]);
        EXPECT_EQ(v.Cell(M::dgvTrdAAPCCompGrid, M::AAPCCCol_UpperCI, r), expected[r][3]);
        EXPECT_EQ(v.Cell(M::dgvTrdAAPCCompGrid, M::AAPCCCol_TestStat, r), expected[r][4]);
        EXPECT_EQ(v.Cell(M::dgvTrdAAPCCompGrid, M::AAPCCCol_PVal, r), expected[r][5]);
        EXPECT_EQ(v.Cell(M::dgvTrdAAPCCompGrid, M::AAPCCCol_UpperEnd, r), expected[r][6]);
    }
    EXPECT_EQ(v.Label(M::lblTrdAAPCCompFootnote),
              "* Indicates that the AAPC Difference is significantly different from zero at the alpha = 0.05 level.");
    // The combined model alone has no comparison rows.
    v.m.RefreshTrendsTab(false, 0, 1, 1, 0, bm, "Male", "Female", 800, &a, &b, 0);
    EXPECT_EQ(v.Rows(M::dgvTrdAAPCCompGrid), 0);
    EXPECT_EQ(v.Cell(M::dgvTrdAAPCGrid, 0, 0), "Combined");
}

TEST(DataTab, ValueLabelsOfTheIndependentVariable)
{
    View v(Kind::LogLinear);
    BmFormat f;
    // Both lines cover a single value, from 2000 to 2000 and from 2009 to 2009, so the years
    // between them have no label and test the fall back to the number.
    f.AddLine("2000", "2000", "Y2K", -1);
    f.AddLine("2009", "2009", "Last year", -1);
    v.h->GetSession()->GetBMVar(bmSession::VAR_INDEPENDENT)->SetFormat(&f);
    // An option of the graph, but it governs the X values in the Data and Trends grids too.
    v.h->GetGraphDisplayOptions()->SetBool(GraphDisplayOptions::X_AXIS_VALUE_LABELS, true);
    v.All(0, 1);
    EXPECT_EQ(v.m.GetGridColumnHeaderText(M::dgvDataGrid, M::DGC_XValue), "Year");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_XValue, 0), "Y2K");
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_XValue, 1), "2001");  // no label: the number
    // Row 1 is the last segment of the model with one bendmark. Its upper end is 2009, so the
    // segment limits go through the same labels as the data rows.
    EXPECT_EQ(v.Cell(M::dgvTrdAPCGrid, M::APCCol_UpperEnd, 1), "Last year");
    // Without the graph option the numbers stay.
    v.h->GetGraphDisplayOptions()->SetBool(GraphDisplayOptions::X_AXIS_VALUE_LABELS, false);
    v.All(0, 1);
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_XValue, 0), "2000");
}

TEST(DataTab, JumpWithDelayListsTheDelayPassThenTheNonDelayPass)
{
    View v(Kind::JumpDelay);
    const int bm[6] = {1, 1, -1, -1, -1, -1};
    v.m.RefreshDataTab(false, 0, -1, -1, 1, bm, "", "");
    ASSERT_EQ(v.m.GetLastErrorMessage(), "");
    // Each pass: ten years, the jump location a second time and the bendmark row 2004.5.
    ASSERT_EQ(v.Rows(M::dgvDataGrid), 24);
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_Cohort, 0), "Delay");
    // The second pass starts at 12, so its jump point is row 12 + 5 = 17, the same place within
    // the pass as in a run without delay.
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_Cohort, 12), "Non-Delay");
    EXPECT_EQ(v.m.GetGridRowColour(M::dgvDataGrid, 12), bmColour::PaleTurquoise());
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_ObsYValue, 12), "11.00");  // the non-delay model's seed 1
    EXPECT_EQ(v.Cell(M::dgvDataGrid, M::DGC_BMLocations, 17), "Jump Point");
    EXPECT_TRUE(v.m.IsGridColumnVisible(M::dgvDataGrid, M::DGC_Cohort));
    // The passes stand below one another and are told apart by the cohort column; the second group
    // of columns is for the combined model of a pair.
    EXPECT_FALSE(v.m.IsGridColumnVisible(M::dgvDataGrid, M::DGC_ObsYValue2Grp));
}

namespace {
// A ratio interval calculator that answers fixed numbers, as the engine's would.
struct FixedRatioInterval : bmComparabilityRatioInterval {
    void Calculate_Comparability_Ratio_CI(const bmSession&, ColumnVector* pOut, double, double, double) const override
    {
        // Seven results are stored in a vector that counts from 1, hence i + 1. As the test below
        // reads them, they are the ratio, its standard error, the test statistic, the p-value and
        // the lower limit first; the remaining two are not checked.
        pOut->ReSize(7);
        const double v[7] = {1.5, 0.25, 2.0, 0.045, 1.01, 1.99, 1.0};
        for (int i = 0; i < 7; ++i) (*pOut)(i + 1) = v[i];
    }
};
}  // namespace

TEST(JumpTab, RatiosOfVersion44FilesComeFromTheServer)
{
    FixedRatioInterval calc;
    // The registration is global and holds a pointer to a local object. It is taken back right
    // after the refresh and before the fatal assertion, which could leave the test early with the
    // pointer still registered.
    bmRegisterComparabilityRatioInterval(&calc);
    View v(Kind::Jump2);
    // With the file's own version the same kind of fixture shows the stored ratio 1.25; at 4.4 the
    // value is 1.50 and so can only have come from the calculator.
    WithComputingVersion(v, 4.4);
    const int bm[6] = {1, -1, -1, -1, -1, -1};
    v.m.RefreshJumpTab(false, 0, -1, -1, 1, bm, "", "", 800);
    bmRegisterComparabilityRatioInterval(nullptr);
    ASSERT_EQ(v.m.GetLastErrorMessage(), "");
    EXPECT_EQ(v.Cell(M::dgvMECompRatioGrid, M::MJC_Value, 0), "1.50000*");
    // The lower limit 1.01 and the p-value 0.045 are the calculator's numbers printed at five
    // decimals; nothing is worked out from them here.
    EXPECT_EQ(v.Cell(M::dgvMECompRatioGrid, M::MJC_SE, 0), "0.25000");
    EXPECT_EQ(v.Cell(M::dgvMECompRatioGrid, M::MJC_LowerCI, 0), "1.01000");
    EXPECT_EQ(v.Cell(M::dgvMECompRatioGrid, M::MJC_TestStat, 0), "2.00000");
    EXPECT_EQ(v.Cell(M::dgvMECompRatioGrid, M::MJC_PValue, 0), "0.04500");
    // A linear model has no ratio: every value 0.
    v.h->GetSession()->SetBool(bmSession::LOG_LINEAR, false);
    bmRegisterComparabilityRatioInterval(&calc);
    v.m.RefreshJumpTab(false, 0, -1, -1, 1, bm, "", "", 800);
    bmRegisterComparabilityRatioInterval(nullptr);
    EXPECT_EQ(v.Cell(M::dgvMECompRatioGrid, M::MJC_Value, 0), "0.00000");
}

namespace {
// Seven pixels a character, ten in bold.
struct FixedWidthMeasurer : bmTextMeasurer {
    // Counts bytes, so the expected widths can be worked out by hand for plain ASCII texts.
    int MeasureTextWidth(const char* s, bool bold) override { return static_cast<int>(std::string(s).size()) * (bold ? 10 : 7); }
};
}  // namespace

TEST(Layout, WidthsHeadersAndMeasuredTexts)
{
    View v(Kind::Delay);
    FakeGrid stats, apc;
    FixedWidthMeasurer measure;
    // Controls, measurer and factor are set before the refresh, because widths and heights are
    // worked out while a tab is filled.
    v.m.AddGridControl(M::dgvMEModelStatGrid, &stats);
    v.m.AddGridControl(M::dgvTrdAPCGrid, &apc);
    v.m.SetTextMeasurer(&measure);
    v.m.SetFontFactor(1.5);
    const int bm[6] = {1, 2, -1, -1, -1, -1};
    v.m.RefreshModelTab(false, 0, -1, -1, 1, bm, "", "", 800);
    // Header 38 x 1.5; the cohort column as wide as "   Non-Delay   " (15 x 7) or the bold
    // "   Cohort   " (12 x 10), whichever is wider.
    EXPECT_EQ(stats.header, 57);
    // The non-bold name needs 105 and the bold heading 120, so the heading decides. The measured
    // width is not multiplied by the font factor 1.5.
    EXPECT_EQ(stats.widths[0], 120);
    bool a = false, b = false;
    v.m.RefreshTrendsTab(false, 0, -1, -1, 1, bm, "", "", 800, &a, &b, -1);
    // Trends columns are 83 wide, times the factor, truncated: 124; never more than 250.
    EXPECT_EQ(apc.widths[3], 124);
    v.m.SetFontFactor(4.0);
    v.m.RefreshTrendsTab(false, 0, -1, -1, 1, bm, "", "", 800, &a, &b, -1);
    // 83 x 4 would be 332, which the limit cuts to 250.
    EXPECT_EQ(apc.widths[3], 250);
    // The AAPC footnote's second line measured alone (with three blanks each side).
    const std::string second =
        "~ If the AYPC is within one segment, the t-distribution is used. Otherwise, the normal (z) distribution is used.";
    // Six blanks at seven pixels are added to the line's own width. The first line of the footnote
    // and the font factor of 4 have no part in it.
    EXPECT_EQ(v.m.GetLastFootnoteLineWidth(), static_cast<int>(second.size() + 6) * 7);
}
