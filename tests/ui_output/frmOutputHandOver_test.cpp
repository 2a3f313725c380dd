// The output window hands its state to the tables, the graph and the report: engine runs (pairwise, delay, several cohorts) opened in the real window, driven by clicks, checked by what the grids, the chart and the report show.
#include "ui/output/frmOutput.h"

#include "tests/ui_output/EngineRuns.h"
#include "tests/ui_output/OutputWindowEnv.h"

#include "foundation/BmMatrix.h"
#include "results/bmCalcHandler.h"
#include "results/bmDisplayOptions.h"
#include "ui/output/bmOptionStrips.h"
#include "ui/output/bmSlotAdapters.h"
#include "report/RenderTree.h"
#include "report/bmReportContent.h"
#include "ui/output/dlgExport.h"
#include "ui/output/dlgPrintOptions.h"
#include "ui/output/dlgSelectGraphLineColors.h"
#include "ui/output/frmReportCohort.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QRadioButton>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using M = bmOutputDisplayManager;
using ui_output_test::EngineRun;

struct Window {
    explicit Window(EngineRun kind)
    {
        path = ui_output_test::RunEngine(kind, env.dir.Path());
        w = env.Open(path);
        w->resize(1400, 900);
        w->show();
        QApplication::processEvents();
    }
    ui_output_test::OutputWindowEnv<> env;
    std::string path;
    std::unique_ptr<frmOutput> w;

    int Find(const std::function<bool(const Cohort_Tree_Storage&)>& pred) const
    {
        for (int r = 0; r < w->Tree().Count(); ++r)
            if (pred(w->Tree().Record(r))) return r;
        return -1;
    }
    // A click at the check box of the record's node, then the events it posts.
    void Click(int iRecord) const
    {
        ui_output_test::ClickCheckBox(*w, iRecord);
        QApplication::processEvents();
    }
    std::vector<std::pair<int, int>> Checked() const
    {
        std::vector<std::pair<int, int>> v;
        for (int q : w->Tree().CheckedRecords())
            v.push_back({w->Tree().Record(q).giCohortIndex, w->Tree().Record(q).giBendmarkIndex});
        return v;
    }
};

// The grid's rows as text: visible columns joined by " | ".
std::vector<std::string> Rows(const bmGridView* g)
{
    std::vector<std::string> v;
    for (int r = 0; r < g->GetRowCount(); ++r) {
        std::string s;
        for (int c = 0; c < g->GetColumnCount(); ++c) {
            if (!g->IsColumnVisible(c)) continue;
            if (!s.empty()) s += " | ";
            s += g->GetCellText(c, r);
        }
        v.push_back(s);
    }
    return v;
}

std::string Column(const bmGridView* g, int c, int r) { return g->GetCellText(c, r); }

// A left click at the point of the widget: press and release, as the mouse gives them.
void ClickAt(QWidget* pWidget, QPoint at)
{
    const QPointF p(at);
    QMouseEvent press(QEvent::MouseButtonPress, p, pWidget->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, pWidget->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(pWidget, &release);
    QApplication::processEvents();
}

// The pair of the first two cohorts under the "Not Parallel" / "Not Coincident" node: the
// model node of cohort iWhich (0 the first, 1 the second) with that number of bendmarks.
int NotParallelModel(const Window& win, int iWhich, int iBendmarks)
{
    return win.Find([&](const Cohort_Tree_Storage& r) {
        return r.gbHasCheckbox && r.gbComparisonNotParallel && r.giCohortIndex == 0 &&
               r.giComparisonRelativeCohortIndex == 1 && r.giComparisonNPBendmarkForCohortIndex == iWhich &&
               r.giBendmarkIndex == iBendmarks;
    });
}

}  // namespace

// A pair shown under "Not Parallel" / "Not Coincident": each table lists both cohorts, each
// with the model checked for it (before, one row labelled with the first cohort but holding
// the second cohort's model, and no AAPC comparison).
TEST(frmOutputHandOver, ANotParallelPairListsEachCohortWithItsOwnCheckedModel)
{
    struct Case {
        EngineRun kind;
        const char* sGroupNode;
    };
    const Case cases[] = {{EngineRun::PairwiseParallel, "Not Parallel"}, {EngineRun::PairwiseCoincident, "Not Coincident"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sGroupNode);
        Window win(c.kind);
        frmOutput& w = *win.w;
        const int iFirst = NotParallelModel(win, 0, 2);
        const int iSecond = NotParallelModel(win, 1, 0);
        ASSERT_GE(iFirst, 0);
        ASSERT_GE(iSecond, 0);
        EXPECT_NE(w.Tree().Record(w.Tree().Record(iFirst).giParentIndex).gsText.find(c.sGroupNode), std::string::npos);
        // Group 1 with 2 bendmarks, then Group 2 with none.
        win.Click(iFirst);
        win.Click(iSecond);
        ASSERT_EQ(win.Checked(), (std::vector<std::pair<int, int>>{{0, 2}, {0, 0}}));
        EXPECT_EQ(w.Tree().GetComparisonRelationshipIndex(), 1);

        // Model Estimates: one row per cohort, its own number of bendmarks.
        const bmGridView* stats = w.Grid(M::dgvMEModelStatGrid);
        ASSERT_EQ(stats->GetRowCount(), 2) << ::testing::PrintToString(Rows(stats));
        EXPECT_EQ(Column(stats, 0, 0), std::string("Group 1"));
        EXPECT_EQ(Column(stats, 1, 0), std::string("2"));
        EXPECT_EQ(Column(stats, 0, 1), std::string("Group 2"));
        EXPECT_EQ(Column(stats, 1, 1), std::string("0"));
        // Estimated bendmarks: Group 1's two, Group 2 has none.
        const bmGridView* bms = w.Grid(M::dgvMEEstimatedBendmarksGrid);
        ASSERT_EQ(bms->GetRowCount(), 2) << ::testing::PrintToString(Rows(bms));
        EXPECT_EQ(Column(bms, 0, 0), std::string("Group 1"));
        EXPECT_EQ(Column(bms, 0, 1), std::string("Group 1"));

        // Trends: three segments of Group 1 and one of Group 2; the AAPC comparison follows.
        const bmGridView* apc = w.Grid(M::dgvTrdAPCGrid);
        ASSERT_EQ(apc->GetRowCount(), 4) << ::testing::PrintToString(Rows(apc));
        for (int r = 0; r < 3; ++r) EXPECT_EQ(Column(apc, M::APCCol_Cohort, r), std::string("Group 1")) << r;
        EXPECT_EQ(Column(apc, M::APCCol_Cohort, 3), std::string("Group 2"));
        EXPECT_EQ(Column(apc, M::APCCol_Segment, 3), std::string("1"));
        const bmGridView* comp = w.Grid(M::dgvTrdAAPCCompGrid);
        EXPECT_FALSE(comp->isHidden());
        ASSERT_GE(comp->GetRowCount(), 1);
        EXPECT_EQ(Column(comp, M::AAPCCCol_Cohort, 0), std::string("Comparison"));

        // Model Selection: the method of each cohort.
        const bmGridView* sel = w.Grid(M::dgvModelSelectedGrid);
        ASSERT_EQ(sel->GetRowCount(), 2) << ::testing::PrintToString(Rows(sel));
        EXPECT_EQ(Column(sel, 0, 0), std::string("Group 1"));
        EXPECT_EQ(Column(sel, 0, 1), std::string("Group 2"));

        // Data: both column groups, the second group's observed values are Group 2's rates
        // (data/trend_runs.csv: 1997 66.159893 at the tab's two decimals).
        const bmGridView* data = w.Grid(M::dgvDataGrid);
        EXPECT_TRUE(data->IsColumnVisible(M::DGC_ObsYValue2Grp));
        ASSERT_GE(data->GetRowCount(), 1);
        EXPECT_EQ(Column(data, M::DGC_ObsYValue, 0), std::string("108.21"));
        EXPECT_EQ(Column(data, M::DGC_ObsYValue2Grp, 0), std::string("66.16"));
    }
}

namespace {

// Shows the line colour dialog (the other dialogs are answered without showing) and reads
// the names it lists before closing it.
struct ColourDialogPrompter : AnsweringPrompter {
    QStringList vNames;
    int RunDialog(const PromptRequest& request, const std::function<int()>& show) override
    {
        if (request.dialog != QStringLiteral("dlgSelectGraphLineColors")) return AnsweringPrompter::RunDialog(request, show);
        QTimer::singleShot(0, [this] {
            QWidget* d = QApplication::activeModalWidget();
            if (d == nullptr) return;
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text() != QLatin1String("Series Name") && l->text() != QLatin1String("Color")) vNames << l->text();
            qobject_cast<QDialog*>(d)->reject();
        });
        show();
        return PromptCancel;
    }
};

std::vector<const bmChartSeries*> ObservedWithPoints(const bmChartModel& chart)
{
    std::vector<const bmChartSeries*> v;
    for (const bmChartSeries& s : chart.vSeries)
        if (s.eKind == bmChartSeries::POINTS && s.bVisible && !s.vPoints.empty()) v.push_back(&s);
    return v;
}

}  // namespace

// Three models checked in the multiple-model view: the chart draws three observed series and
// three model lines with their own legend names, and "Line Colors" lists the cohorts by
// those names (before, one series was drawn and the dialog's names were empty).
TEST(frmOutputHandOver, TheMultipleModelViewDrawsEveryCheckedModel)
{
    bm_test::QtApp<QApplication>();
    ui_output_test::OutputWindowEnv<ColourDialogPrompter> env;
    const std::string path = ui_output_test::RunEngine(EngineRun::Plain, env.dir.Path());
    auto w = env.Open(path);
    w->resize(1400, 900);
    w->show();
    QApplication::processEvents();
    QCheckBox* multi = w->OptionStrips()->ViewMultipleModels();
    ASSERT_TRUE(multi->isVisible());
    ClickAt(multi, QPoint(8, multi->height() / 2));
    ASSERT_TRUE(w->Tree().IsMultiView());
    ASSERT_EQ(w->Tree().CheckedRecords().size(), 1u);
    const Cohort_Tree_Storage first = w->Tree().Record(w->Tree().CheckedRecords()[0]);
    ASSERT_EQ(first.giCohortIndex, 0);
    // Another model of the first cohort and one of the second.
    int iOther = -1, iSecond = -1;
    for (int r = 0; r < w->Tree().Count(); ++r) {
        const Cohort_Tree_Storage& rec = w->Tree().Record(r);
        if (!rec.gbHasCheckbox || rec.gbChecked) continue;
        if (iOther < 0 && rec.giCohortIndex == 0) iOther = r;
        if (iSecond < 0 && rec.giCohortIndex == 1) iSecond = r;
    }
    ASSERT_GE(iOther, 0);
    ASSERT_GE(iSecond, 0);
    ui_output_test::ClickCheckBox(*w, iOther);
    ui_output_test::ClickCheckBox(*w, iSecond);
    QApplication::processEvents();
    ASSERT_EQ(w->Tree().CheckedRecords().size(), 3u);

    const bmChartModel& chart = w->Chart();
    const auto observed = ObservedWithPoints(chart);
    ASSERT_EQ(observed.size(), 3u) << chart.Dump();
    std::set<std::string> names;
    const std::vector<MultiView_Cohort_Storage> list = w->GraphManager().GetMultiViewCohortList();
    ASSERT_EQ(list.size(), 3u);
    for (size_t e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        // data/trend_runs.csv: 25 years in each of the two cohorts.
        EXPECT_EQ(observed[e]->vPoints.size(), 25u);
        const std::string sExpected = std::string(list[e].gsCohortName.GetCString()) + " - " + list[e].gsItemName.GetCString();
        EXPECT_EQ(observed[e]->sLegendText, sExpected);
        EXPECT_NE(observed[e]->sLegendText.find(e < 2 ? "Group 1" : "Group 2"), std::string::npos);
        names.insert(observed[e]->sLegendText);
        // The model's first segment line of this group is drawn.
        const size_t iGroup = static_cast<size_t>(observed[e] - chart.vSeries.data());
        ASSERT_LT(iGroup + 1, chart.vSeries.size());
        EXPECT_FALSE(chart.vSeries[iGroup + 1].vPoints.empty()) << chart.Dump();
    }
    EXPECT_EQ(names.size(), 3u);
    // The title names no single cohort: the models come from two.
    EXPECT_EQ(chart.title.sText, "Multiple Bendmark Models");

    // The "Line Colors" button: one row per cohort, named as its observed series.
    QPushButton* colours = w->OptionStrips()->LineColors();
    ASSERT_TRUE(colours->isVisible());
    ClickAt(colours, colours->rect().center());
    EXPECT_EQ(env.prompter.vNames,
              (QStringList{QString::fromStdString(observed[0]->sLegendText), QString::fromStdString(observed[2]->sLegendText)}));
}

// The pair's graph names each line by the by-variable value that tells the two cohorts
// apart (both cohorts are "Colorectal cancer"; before, the title and both legend entries
// named only that).
TEST(frmOutputHandOver, APairsGraphNamesEachLineByWhatTellsTheCohortsApart)
{
    Window win(EngineRun::PairwiseParallel);
    frmOutput& w = *win.w;
    win.Click(NotParallelModel(win, 0, 2));
    win.Click(NotParallelModel(win, 1, 0));
    ASSERT_EQ(win.Checked(), (std::vector<std::pair<int, int>>{{0, 2}, {0, 0}}));
    const bmChartModel& chart = w.Chart();
    const std::string sTitle = chart.title.sText;
    EXPECT_NE(sTitle.find("\nGroup 1: 2 Bendmarks  versus  Group 2: 0 Bendmarks"), std::string::npos) << sTitle;
    const auto observed = ObservedWithPoints(chart);
    ASSERT_EQ(observed.size(), 2u) << chart.Dump();
    EXPECT_EQ(observed[0]->sLegendText, "Group 1 - Observed");
    EXPECT_EQ(observed[1]->sLegendText, "Group 2 - Observed");
    // Every drawn model line carries its cohort's name.
    int nLines = 0;
    for (size_t i = 0; i < chart.vSeries.size(); ++i) {
        const bmChartSeries& s = chart.vSeries[i];
        if (s.eKind != bmChartSeries::LINE || s.vPoints.empty()) continue;
        ++nLines;
        const char* sWant = i < chart.vSeries.size() / 2 ? "Group 1: " : "Group 2: ";
        EXPECT_EQ(s.sLegendText.rfind(sWant, 0), 0u) << s.sLegendText;
    }
    // Three segments of Group 1, one of Group 2.
    EXPECT_EQ(nLines, 4) << chart.Dump();

    // The combined model (the "Parallel" node) names its two curves the same way.
    const int iCombined = win.Find([](const Cohort_Tree_Storage& r) {
        return r.gbHasCheckbox && r.gbComparisonParallel && r.giComparisonRelativeCohortIndex == 1 && r.giBendmarkIndex == 0;
    });
    ASSERT_GE(iCombined, 0);
    win.Click(iCombined);
    const auto combined = ObservedWithPoints(w.Chart());
    ASSERT_EQ(combined.size(), 2u) << w.Chart().Dump();
    EXPECT_EQ(combined[0]->sLegendText, "Group 1 - Observed");
    EXPECT_EQ(combined[1]->sLegendText, "Group 2 - Observed");
}

// The Comparison tab says what its markers stand for: Kmax (the number of bendmarks the test
// is made with, by the engine's rule the larger of the cohorts' final numbers or the
// combined model's) and the significance level.
TEST(frmOutputHandOver, TheComparisonTabsFootnoteSaysWhatKmaxIs)
{
    Window win(EngineRun::PairwiseParallel);
    frmOutput& w = *win.w;
    w.OnTabButtonClick(frmOutput::TabAdvanced);
    const bmGridView* grid = w.Grid(M::dgvComparisonTestGrid);
    ASSERT_EQ(grid->GetRowCount(), 1);
    EXPECT_EQ(std::string(grid->GetColumnHeaderText(0)), "Kmax^");
    // Kmax against the pair's results as the output file holds them.
    bmCalcHandler h(win.path.c_str(), nullptr);
    bool bGood0, bGood1, bGoodComp, bParallel;
    int iBest0, iBest1, iBestComp;
    h.GetCalcData_GetComparisonInfo(0, 1, bGood0, bGood1, bGoodComp, bParallel, iBest0, iBest1, iBestComp);
    const int iKmax = std::max({iBest0, iBest1, iBestComp});
    EXPECT_EQ(std::string(grid->GetCellText(0, 0)), std::to_string(iKmax) + " Bendmark(s) ");
    const QLabel* foot = w.findChild<QLabel*>(QStringLiteral("lblComparisonMarkersFootnote"));
    ASSERT_NE(foot, nullptr);
    EXPECT_TRUE(foot->isVisibleTo(&w));
    EXPECT_EQ(foot->text().toStdString(),
              "^ Kmax: the number of bendmarks the test is made with, the larger of the two cohorts' final selected numbers "
              "of bendmarks, or the combined model's when it is larger.\n~ Significance Level: the level at or below "
              "which the permutation test's p-value rejects Parallelism.");
    // Under it, the grid's own footnote as before.
    const QLabel* result = w.findChild<QLabel*>(QStringLiteral("lblComparisonTestGridFootnote"));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->text().startsWith(QStringLiteral("Final Selected Model: "))) << result->text().toStdString();
}

// A stored model whose graph matrix lacks its modelled-value column: the Data tab's refresh
// raises (the graph draws the observed points it has). The window shows the fault through
// the error display instead of leaving the tab half filled without a word.
TEST(frmOutputHandOver, ATableRefreshsFaultReachesTheUserThroughTheErrorDisplay)
{
    ui_output_test::OutputWindowEnv<> env;
    bmSession s = bm_fixture::MakeSession(env.dir.Path(), {});
    bm_fixture::OutputContents c;
    bmCalcData d;
    for (int k = 0; k <= 2; ++k) d.AddModel(bm_fixture::MakeModel(k, 10, 0.0));
    // The 1-bendmark model keeps only the X and observed columns of its graph matrix.
    const Matrix shortGraph = d.GetModel(1).GetGraphMatrix().Columns(1, 2);
    d.GetModel(1).SetGraphMatrix(shortGraph);
    d.SetBestFit(1);
    d.SetIsThisAGoodCohort(true);
    BmVector<BmString> label;
    label.AddElement("All");
    d.SetCohortLabel(label);
    d.SetPHI(0.0);
    d.SetSelectedModelSelTest(1);
    d.SetSelectedModelBICBestBMNum(1);
    d.SetSelectedModelBIC3BestBMNum(1);
    c.cohorts.push_back(d);
    const std::string path = env.dir.Path("short_graph_matrix.bmo");
    bm_fixture::WriteOutput(path, s, c);

    auto w = env.Open(path);
    std::vector<PromptRequest> errors;
    for (const PromptRequest& r : env.prompter.Asked())
        if (r.dialog == QStringLiteral("dlgException")) errors.push_back(r);
    ASSERT_FALSE(errors.empty());
    // The trace names the tab's refresh.
    EXPECT_TRUE(errors.front().detail.contains(QStringLiteral("RefreshDataTab"))) << errors.front().detail.toStdString();

    // The fault comes back with every refresh of that model: a click on its check box.
    env.prompter.Clear();
    const int iZero = [&] {
        for (int r = 0; r < w->Tree().Count(); ++r)
            if (w->Tree().Record(r).gbHasCheckbox && w->Tree().Record(r).giBendmarkIndex == 0) return r;
        return -1;
    }();
    const int iOne = [&] {
        for (int r = 0; r < w->Tree().Count(); ++r)
            if (w->Tree().Record(r).gbHasCheckbox && w->Tree().Record(r).giBendmarkIndex == 1) return r;
        return -1;
    }();
    ASSERT_GE(iZero, 0);
    ASSERT_GE(iOne, 0);
    w->resize(1200, 800);
    w->show();
    ui_output_test::ClickCheckBox(*w, iZero);
    QApplication::processEvents();
    EXPECT_EQ(env.prompter.Count(), 0u) << env.prompter.Last().text.toStdString();
    ui_output_test::ClickCheckBox(*w, iOne);
    QApplication::processEvents();
    EXPECT_GE(env.prompter.Count(), 1u);
    EXPECT_EQ(env.prompter.Last().dialog, QStringLiteral("dlgException"));
}

namespace {

// Every table of the report's render tree (records too: their rows are entry and value).
void CollectTables(const Report::RenderNode& n, std::vector<const Report::RenderNode*>& out)
{
    if (n.kind == Report::RenderNode::Table) out.push_back(&n);
    for (const Report::RenderNode& c : n.children) CollectTables(c, out);
}

std::vector<const Report::RenderNode*> Tables(const frmReportCohort& report, const QString& sCaption = QString())
{
    std::vector<const Report::RenderNode*> all, v;
    CollectTables(report.GetRenderTree().root, all);
    for (const Report::RenderNode* t : all)
        if (sCaption.isEmpty() || t->captions.contains(sCaption)) v.push_back(t);
    return v;
}

// The value of a session record's entry.
QString Entry(const frmReportCohort& report, const QString& sEntry)
{
    for (const Report::RenderNode* t : Tables(report))
        for (const QStringList& row : t->rows)
            if (row.size() >= 2 && row[0] == sEntry) return row[1];
    return QStringLiteral("<no entry>");
}

// Every heading and text line of the report, in order.
void CollectTexts(const Report::RenderNode& n, QStringList& out)
{
    if (n.kind == Report::RenderNode::Heading || n.kind == Report::RenderNode::Text) out << n.text;
    for (const Report::RenderNode& c : n.children) CollectTexts(c, out);
}

}  // namespace

// All cohorts printed, the last one unusable (it has no trends): every usable cohort's APC
// and AAPC tables are printed, with their footnotes (before, the last cohort's empty tables
// hid them all). The session block says "Not Applicable" where a value does not apply.
TEST(frmOutputHandOver, AnAllCohortReportWhoseLastCohortIsUnusablePrintsEveryCohortsTrends)
{
    Window win(EngineRun::Plain);
    frmOutput& w = *win.w;
    w.SetPrintOptionsRunner([](dlgPrintOptions& d) {
        d.rbAllCohorts->click();
        d.rbFinalModel->click();
        d.cbSessionParams->setChecked(true);
        d.cbData->setChecked(true);
        d.cbModelEstimates->setChecked(true);
        d.cbTrends->setChecked(true);
        d.accept();
    });
    ASSERT_TRUE(w.PrintOutput()) << win.env.prompter.Last().text.toStdString();
    QPointer<frmReportCohort> report = w.LastReportWindow();
    ASSERT_FALSE(report.isNull());
    ASSERT_TRUE(report->IsLoaded()) << win.env.prompter.Last().text.toStdString();
    const bmReportContent& content = *report->GetContent();

    // The final selected models of the two usable cohorts, as the output file holds them.
    bmCalcHandler h(win.path.c_str(), nullptr);
    ASSERT_FALSE(h.GetCohortCalcData(2)->GetIsThisAGoodCohort());
    const int aiSegments[2] = {h.GetCohortCalcData(0)->GetBestFit() + 1, h.GetCohortCalcData(1)->GetBestFit() + 1};
    EXPECT_EQ(content.Parameters().at("bTrendsAPC"), "false");
    EXPECT_EQ(content.Parameters().at("bTrendsAAPC"), "false");
    const auto apc = Tables(*report, QStringLiteral("Annual Percent Change (APC)"));
    ASSERT_EQ(apc.size(), 2u) << Report::Dump(report->GetRenderTree()).left(3000).toStdString();
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(static_cast<int>(apc[static_cast<size_t>(c)]->rows.size()), aiSegments[c]);
        EXPECT_EQ(apc[static_cast<size_t>(c)]->rows.front().front(), QStringLiteral("Group %1").arg(c + 1));
        // The footnote under each.
        ASSERT_FALSE(apc[static_cast<size_t>(c)]->notes.isEmpty());
        EXPECT_TRUE(apc[static_cast<size_t>(c)]->notes.front().startsWith(QStringLiteral("* Indicates that the Annual Percent Change")))
            << apc[static_cast<size_t>(c)]->notes.front().toStdString();
    }
    EXPECT_EQ(Tables(*report, QStringLiteral("Average Annual Percent Change (AAPC)")).size(), 2u);
    // The unusable cohort's group is there with its description.
    QStringList texts;
    CollectTexts(report->GetRenderTree().root, texts);
    EXPECT_TRUE(texts.contains(QStringLiteral("** Group 3"))) << texts.join('|').toStdString();
    // The session block: no jump model, so nothing of it applies.
    for (const char* sEntry : {"Jump Location", "Comparability Ratio", "Variance of the Comparability Ratio"}) {
        SCOPED_TRACE(sEntry);
        EXPECT_EQ(Entry(*report, QString::fromLatin1(sEntry)), QStringLiteral("Not Applicable"));
    }

    const QByteArray shots = qgetenv("BM_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        win.env.prompter.ScriptFiles({QString::fromLocal8Bit(shots) + "/all_cohorts_last_unusable.pdf"});
        EXPECT_TRUE(report->ExportPdf());
    }
    delete report.data();
}

// A delay run of minimum 1 bendmark with the non-delay series unchecked: the report prints
// the delay model alone (before, it asked for model "minimum - 1" of the non-delay series and
// printed its 1-bendmark model as if it were checked).
TEST(frmOutputHandOver, ADelayReportWithOneSeriesUncheckedPrintsOnlyTheCheckedOne)
{
    Window win(EngineRun::DelayMinOne);
    frmOutput& w = *win.w;
    ASSERT_EQ(w.GetSession()->GetInt(bmSession::MIN_BENDMARKS), 1);
    const int iNonDelay = w.Tree().GetCurrentTreeCheck(false, true);
    const int iDelay = w.Tree().GetCurrentTreeCheck(true);
    ASSERT_GE(iNonDelay, 0);
    ASSERT_GE(iDelay, 0);
    const int iDelayBendmarks = w.Tree().Record(iDelay).giBendmarkIndex;
    // A click on the checked non-delay model's box unchecks it.
    win.Click(iNonDelay);
    ASSERT_LT(w.Tree().GetCurrentTreeCheck(false, true), 0);
    ASSERT_EQ(w.Tree().GetCurrentTreeCheck(true), iDelay);
    w.SetPrintOptionsRunner([](dlgPrintOptions& d) {
        d.rbCurrentCohort->click();
        d.rbCurrentModel->click();
        d.cbData->setChecked(true);
        d.accept();
    });
    ASSERT_TRUE(w.PrintOutput()) << win.env.prompter.Last().text.toStdString();
    QPointer<frmReportCohort> report = w.LastReportWindow();
    ASSERT_FALSE(report.isNull());
    ASSERT_TRUE(report->IsLoaded()) << win.env.prompter.Last().text.toStdString();
    QStringList texts;
    CollectTexts(report->GetRenderTree().root, texts);
    EXPECT_TRUE(texts.contains(QStringLiteral("Delay  Bendmark:  %1").arg(iDelayBendmarks))) << texts.join('|').toStdString();
    for (const QString& t : texts) EXPECT_FALSE(t.contains(QStringLiteral("Non-Delay"))) << t.toStdString();
    // The data table holds the delay columns only.
    EXPECT_EQ(report->GetContent()->Parameters().at("bShowColumn2"), "false");
    delete report.data();
}

// A run whose interval is the month: the printed tables carry the window's captions (before,
// the report always said "Annual Percent Change" and "APC").
TEST(frmOutputHandOver, PrintedCaptionsFollowTheRunsIntervalAsTheWindowsDo)
{
    Window win(EngineRun::PlainMonthly);
    frmOutput& w = *win.w;
    w.OnTabButtonClick(frmOutput::TabTrends);
    const QLabel* title = w.findChild<QLabel*>(QStringLiteral("lblTrdAPCTitle"));
    ASSERT_NE(title, nullptr);
    // The window's own words for a monthly run.
    ASSERT_EQ(title->text(), QStringLiteral("Month Percent Change (MPC)"));
    EXPECT_EQ(std::string(w.Grid(M::dgvTrdAPCGrid)->GetColumnHeaderText(M::APCCol_APC)), "MPC");
    w.SetPrintOptionsRunner([](dlgPrintOptions& d) {
        d.rbCurrentCohort->click();
        d.rbFinalModel->click();
        d.cbData->setChecked(true);
        d.cbTrends->setChecked(true);
        d.accept();
    });
    ASSERT_TRUE(w.PrintOutput()) << win.env.prompter.Last().text.toStdString();
    QPointer<frmReportCohort> report = w.LastReportWindow();
    ASSERT_FALSE(report.isNull());
    ASSERT_TRUE(report->IsLoaded()) << win.env.prompter.Last().text.toStdString();
    const auto apc = Tables(*report, QStringLiteral("Month Percent Change (MPC)"));
    ASSERT_EQ(apc.size(), 1u) << Report::Dump(report->GetRenderTree()).left(3000).toStdString();
    EXPECT_TRUE(apc.front()->header.contains(QStringLiteral("MPC")));
    const auto aapc = Tables(*report, QStringLiteral("Average Month Percent Change (AMPC)"));
    ASSERT_EQ(aapc.size(), 1u);
    EXPECT_TRUE(aapc.front()->header.contains(QStringLiteral("AMPC")));
    EXPECT_TRUE(Tables(*report, QStringLiteral("Annual Percent Change (APC)")).empty());
    delete report.data();
}

// A model that is not log-linear: the printed Data table heads its slope column "Slope", as
// the window's Data tab does.
TEST(frmOutputHandOver, ALinearModelsPrintedDataTableHeadsItsSlopesSlope)
{
    ui_output_test::OutputWindowEnv<> env;
    auto w = env.Open(bm_fixture::Kind::Linear);
    // The Data tab's slope column shown (the Display Options' "Data Tab Show APCs").
    w->GetHandler()->GetOutputDisplayOptions()->SetBool(OutputDisplayOptions::DATA_SHOW_APCS, true);
    w->RefreshOutput();
    ASSERT_EQ(std::string(w->Grid(M::dgvDataGrid)->GetColumnHeaderText(M::DGC_APCValue)), "Slope");
    w->SetPrintOptionsRunner([](dlgPrintOptions& d) {
        d.rbCurrentCohort->click();
        d.rbFinalModel->click();
        d.cbData->setChecked(true);
        d.accept();
    });
    ASSERT_TRUE(w->PrintOutput()) << env.prompter.Last().text.toStdString();
    QPointer<frmReportCohort> report = w->LastReportWindow();
    ASSERT_FALSE(report.isNull());
    ASSERT_TRUE(report->IsLoaded()) << env.prompter.Last().text.toStdString();
    const auto data = Tables(*report, QStringLiteral("Data"));
    ASSERT_EQ(data.size(), 1u) << Report::Dump(report->GetRenderTree()).left(3000).toStdString();
    EXPECT_TRUE(data.front()->header.contains(QStringLiteral("Slope"))) << data.front()->header.join('|').toStdString();
    EXPECT_FALSE(data.front()->header.contains(QStringLiteral("APC")));
    delete report.data();
}

namespace {

// Exports the final selected model of every cohort as PNG images under the base name, the
// export dialog answered as a person would (only the graph box ticked).
QStringList ExportFinalModelImages(frmOutput& w, const QString& sBase)
{
    w.SetExportDialogRunner([sBase](dlgExport& d) {
        if (d.ExportAllBox()->isChecked()) d.ExportAllBox()->click();
        for (int b = 0; b < bmExportDialogState::NUM_BOXES; ++b) {
            QCheckBox* box = d.Box(static_cast<bmExportDialogState::Box>(b));
            const bool bWant = b == bmExportDialogState::BOX_GRAPH;
            if (box->isEnabled() && box->isChecked() != bWant) box->click();
        }
        for (QRadioButton* r : d.findChildren<QRadioButton*>())
            if (r->text() == QStringLiteral("Final Selected Model Only")) r->click();
        d.GraphExtensionBox()->setCurrentText(QStringLiteral(".png"));
        d.FileNameBox()->setText(sBase);
        d.accept();
        return d.result();
    });
    w.OnExportClick();
    const QFileInfo base(sBase);
    return QDir(base.absolutePath()).entryList({base.fileName() + ".Export.Graph.*.png"}, QDir::Files, QDir::Name);
}

}  // namespace

// Under the multiple-model view, "Final Selected Model Only" still writes one image per
// cohort showing that cohort (before, every image showed the multiple-model list): each
// image is the one the single view exports.
TEST(frmOutputHandOver, PerCohortExportImagesShowTheirOwnCohortUnderTheMultipleModelView)
{
    Window win(EngineRun::Plain);
    frmOutput& w = *win.w;
    const QString dir = QString::fromStdString(win.env.dir.Path());
    QDir().mkpath(dir + "/single");
    QDir().mkpath(dir + "/multi");
    const QStringList single = ExportFinalModelImages(w, dir + "/single/run");
    ASSERT_GE(single.size(), 2) << single.join(' ').toStdString();

    QCheckBox* multi = w.OptionStrips()->ViewMultipleModels();
    ClickAt(multi, QPoint(8, multi->height() / 2));
    ASSERT_TRUE(w.Tree().IsMultiView());
    for (int r = 0; r < w.Tree().Count(); ++r)
        if (w.Tree().Record(r).gbHasCheckbox && !w.Tree().Record(r).gbChecked && w.Tree().Record(r).giCohortIndex == 1) {
            win.Click(r);
            break;
        }
    ASSERT_EQ(w.Tree().CheckedRecords().size(), 2u);
    const QStringList multiple = ExportFinalModelImages(w, dir + "/multi/run");
    ASSERT_EQ(multiple, single);
    std::vector<QImage> images;
    for (const QString& name : single) {
        SCOPED_TRACE(name.toStdString());
        const QImage a(dir + "/single/" + name), b(dir + "/multi/" + name);
        ASSERT_FALSE(a.isNull());
        EXPECT_TRUE(a == b);
        images.push_back(a);
    }
    // And the cohorts' images differ from each other.
    EXPECT_FALSE(images[0] == images[1]);
}

// Images for a person to look at, written only when BM_SHOTS_DIR names a folder: a Not
// Parallel pair's six tabs and the multiple-model graph of three models.
TEST(frmOutputHandOver, Shots)
{
    const QByteArray shots = qgetenv("BM_SHOTS_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "BM_SHOTS_DIR not set";
    const QString folder = QString::fromLocal8Bit(shots);
    QDir().mkpath(folder);
    const char* names[6] = {"graph", "data", "model_estimates", "trends", "model_selection", "advanced"};
    {
        Window win(EngineRun::PairwiseParallel);
        win.Click(NotParallelModel(win, 0, 2));
        win.Click(NotParallelModel(win, 1, 0));
        for (int t = 0; t < 6; ++t) {
            win.w->OnTabButtonClick(t);
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            EXPECT_TRUE(win.w->grab().save(folder + QStringLiteral("/not_parallel_%1_%2.png").arg(t).arg(names[t])));
        }
    }
    {
        Window win(EngineRun::Plain);
        QCheckBox* multi = win.w->OptionStrips()->ViewMultipleModels();
        ClickAt(multi, QPoint(8, multi->height() / 2));
        int nMore = 0;
        for (int r = 0; r < win.w->Tree().Count() && nMore < 2; ++r) {
            const Cohort_Tree_Storage& rec = win.w->Tree().Record(r);
            if (!rec.gbHasCheckbox || rec.gbChecked || rec.giCohortIndex > 1) continue;
            if (nMore == 0 && rec.giCohortIndex != 0) continue;
            if (nMore == 1 && rec.giCohortIndex != 1) continue;
            win.Click(r);
            ++nMore;
        }
        EXPECT_EQ(win.w->Tree().CheckedRecords().size(), 3u);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_TRUE(win.w->grab().save(folder + "/multiple_models_graph.png"));
    }
}
