// Printed pages of engine runs, made through the output window's print command and read back from the PDF: the comparability-ratio table's headings, a jump location between observations, a pair with an unusable cohort.
#include "ui/output/frmOutput.h"

#include "session/bmSession.h"
#include "tests/ui_output/EngineRunOutputs.h"
#include "tests/ui_output/OutputWindowEnv.h"
#include "ui/output/dlgPrintOptions.h"
#include "ui/output/frmReportCohort.h"
#include "ui/output/bmSlotAdapters.h"

#include <QCheckBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

using M = bmOutputDisplayManager;
using Env = ui_output_test::OutputWindowEnv<>;

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The window's print command with the choices made in its dialog; the PDF's text (and the
// PDF kept at BM_PRINT_SHOTS/<name>.pdf for the screenshots when that is set).
QString PrintedText(Env& env, std::unique_ptr<frmOutput>& w, const std::function<void(dlgPrintOptions&)>& choose,
                    const char* sName)
{
    w->SetPrintOptionsRunner([choose](dlgPrintOptions& d) {
        choose(d);
        d.accept();
    });
    EXPECT_TRUE(w->PrintOutput()) << env.prompter.Last().text.toStdString();
    QPointer<frmReportCohort> report = w->LastReportWindow();
    if (report.isNull() || !report->IsLoaded()) {
        ADD_FAILURE() << "no report: " << env.prompter.Last().text.toStdString();
        return {};
    }
    QString pdf = QString::fromStdString(env.dir.Path(std::string(sName) + ".pdf"));
    if (qEnvironmentVariableIsSet("BM_PRINT_SHOTS"))
        pdf = qEnvironmentVariable("BM_PRINT_SHOTS") + QLatin1Char('/') + QLatin1String(sName) + QStringLiteral(".pdf");
    EXPECT_GE(report->WritePdf(pdf), 1);
    delete report.data();
    return RunTool("pdftotext", {"-layout", pdf, "-"});
}

}  // namespace

// The sample's coding-change jump moved half a year: the location 2000.5 lies between two
// observations of whole years, whose Data tab precision is 0 (the shift has no decimals).
// The Data tab and the printed Data table give the location as 2000.5; the printed
// comparability-ratio table heads its standard error as the window and the export do.
TEST(frmOutputPrintedPages, TheComparabilityRatioTableAndAJumpBetweenObservations)
{
    Env env;
    const std::string path = ui_output_test::RunBundledSample(
        "Sample.Jump.CR.Standard.Session.bms", "Sample.Jump.CR.Standard.Data.txt", env.dir.Path(), [](bmSession& s) {
            s.SetInt(bmSession::JUMP_COMP_TYPE, bmSession::JUMP_COMPARABILITY_STANDARD);
            s.SetDouble(bmSession::JUMP_LOCATION, 2000.5);
            s.SetDouble(bmSession::COMPARABILITY_RATIO, 1.25);
            s.SetDouble(bmSession::CR_VARIANCE, 0.0004);
        });
    ASSERT_FALSE(path.empty());
    auto w = env.Open(path);
    w->resize(1300, 900);
    w->show();
    Settle();
    QTest::mouseClick(w->TabButton(frmOutput::TabData), Qt::LeftButton);
    Settle();
    bmGridView* g = w->Grid(M::dgvDataGrid);
    int nJumpRows = 0;
    for (int r = 0; r < g->GetRowCount(); ++r) {
        const QString x = g->GetCellText(M::DGC_XValue, r);
        if (x == QLatin1String("2000.5")) ++nJumpRows;
        // The observations keep the series' own precision.
        EXPECT_FALSE(x.contains('.') && x != QLatin1String("2000.5")) << x.toStdString();
    }
    // One row each side of the jump.
    EXPECT_EQ(nJumpRows, 2);

    const QString text = PrintedText(
        env, w,
        [](dlgPrintOptions& d) {
            d.rbCurrentCohort->click();
            d.rbFinalModel->click();
            d.cbData->setChecked(true);
            d.cbModelEstimates->setChecked(true);
            d.cbJumpModel->setChecked(true);
        },
        "comparability_ratio");
    ASSERT_FALSE(text.startsWith('<')) << text.toStdString();
    // The heading wraps in its column: "Standard Error of" over "CR".
    EXPECT_TRUE(text.contains(QStringLiteral("Standard Error of"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Variance of")));
    // The Data table's rows at the jump: the location with its one decimal.
    int nPrintedJumpRows = 0;
    for (const QString& line : text.split('\n'))
        if (line.simplified().startsWith(QLatin1String("2000.5 "))) ++nPrintedJumpRows;
    EXPECT_EQ(nPrintedJumpRows, 2) << text.toStdString();
}

// A pair whose second cohort is unusable (four observations, fewer than the model needs):
// the printed pair says why its Data table and graph are not there, with the cohort's own
// description, as the window's Data tab does.
TEST(frmOutputPrintedPages, APairWithAnUnusableCohortPrintsItsDescription)
{
    Env env;
    // The colorectal series; the second by-group keeps only its last four years.
    const std::string csv = env.dir.Path("pair.csv");
    {
        std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/colorectal_rates.csv");
        std::ofstream out(csv);
        std::string line;
        int n2 = 0;
        while (std::getline(in, line)) {
            if (line.rfind("2,", 0) == 0 && ++n2 <= 21) continue;
            out << line << "\n";
        }
    }
    bmSession s;
    ui_output_test::ColorectalSession(s, csv);
    s.SetInt(bmSession::MAX_BENDMARKS, 1);
    s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_PAIRWISE);
    s.SetInt(bmSession::PAIRWISE_TYPE, bmSession::PAIRWISE_PARALLEL);
    s.SetInt(bmSession::PAIRWISE_PERMUTATIONS, 19);
    // The observation counts of the file: 25 and 4.
    bool bVarying = false;
    s.DetermineMaximumObservations(&bVarying);
    bmCalculationHandler h(&s);
    // The verification lists the short cohort ("Too few observations ..."); the run goes on
    // and marks it unusable, as after the user's OK in the program.
    EXPECT_FALSE(h.Verify(true));
    bmMultiProgressTracker tracker;
    run_test::PrepareRun(h, tracker, nullptr);
    const std::string path = env.dir.Path("pair.bmo");
    ASSERT_TRUE(h.ExecuteThreaded(path.c_str(), &tracker));

    auto w = env.Open(path);
    w->resize(1300, 900);
    w->show();
    Settle();
    ASSERT_GE(w->GetHandler()->GetNumBaseCohorts(), 2);
    const std::string why = w->GetHandler()->GetCalcData(1)->GetCohortBadDescription();
    ASSERT_FALSE(why.empty());
    // The pair's node: the first record that shows the comparison.
    bool bPair = false;
    for (int r = 0; r < w->Tree().Count() && !bPair; ++r) {
        const Cohort_Tree_Storage rec = w->Tree().Record(r);
        if (!rec.gbHasCheckbox || rec.giComparisonRelativeCohortIndex != 1) continue;
        ui_output_test::ClickCheckBox(*w, r);
        Settle();
        bPair = true;
    }
    ASSERT_TRUE(bPair);
    const QString text = PrintedText(
        env, w,
        [](dlgPrintOptions& d) {
            d.rbCurrentCohort->click();
            d.rbCurrentModel->click();
            d.cbData->setChecked(true);
            d.cbGraph->setChecked(true);
        },
        "unusable_pair");
    ASSERT_FALSE(text.startsWith('<')) << text.toStdString();
    // Once under the pair's heading, once for the Data table and once for the graph.
    EXPECT_GE(text.simplified().count(QString::fromStdString(why).simplified()), 2) << text.toStdString();
}
