// The bundled sample's printed report, made as a person makes it: the sample run, its output window's print command, the report window's PDF; the PDF's text read back with pdftotext and held against the window's own cohort labels and APC tables.
#include "ui/output/frmOutput.h"

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "run/bmCalculationHandler.h"
#include "run/bmMultiProgressTracker.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/ui_output/OutputWindowEnv.h"
#include "ui/output/bmSlotAdapters.h"
#include "ui/output/dlgPrintOptions.h"
#include "ui/output/frmReportCohort.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using M = bmOutputDisplayManager;

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The bundled standard sample run beside a copy of its data, into an output file.
std::string RunSample(const std::string& folder)
{
    const QString samples = QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples/");
    const QString session = QString::fromStdString(folder) + "/Sample.Session.bms";
    const QString data = QString::fromStdString(folder) + "/Sample.Data.txt";
    EXPECT_TRUE(QFile::copy(samples + "Sample.Session.bms", session));
    EXPECT_TRUE(QFile::copy(samples + "Sample.Data.txt", data));
    bmSession s(session.toUtf8().constData());
    s.SetString(bmSession::STR_DATA_FILE, data.toUtf8().constData());
    bool bVarying = false;
    s.DetermineMaximumObservations(&bVarying);
    bmCalculationHandler h(&s);
    EXPECT_TRUE(h.Verify(true));
    bmMultiProgressTracker tracker;
    tracker.SetNumOfCohorts(static_cast<int32_t>(h.GetNumCohorts()));
    const std::string out = folder + "/Sample.Session.bmo";
    EXPECT_TRUE(h.ExecuteThreaded(out.c_str(), &tracker));
    return out;
}

// Where the first text of the list that does not follow the one before it stands; empty
// when all are there in order.
std::string FirstMissingInOrder(const QString& pdfText, const QStringList& expected)
{
    const QString text = pdfText.simplified();
    qsizetype at = 0;
    for (const QString& raw : expected) {
        const QString e = raw.simplified();
        if (e.isEmpty()) continue;
        const qsizetype found = text.indexOf(e, at);
        if (found < 0) return e.toStdString() + " (after: " + text.mid(std::max<qsizetype>(0, at - 80), 160).toStdString() + ")";
        at = found + e.size();
    }
    return "";
}

}  // namespace

TEST(SampleReport, EveryPrintedCohortsLabelAndItsAPCTableStandInThePdfInOrder)
{
    bm_test::QtApp<QApplication>();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    bm_test::TempDir dir;
    bmRegistry registry(BmString(dir.Path("Settings.ini").c_str()));
    const std::string output = RunSample(dir.Path());
    auto w = std::make_unique<frmOutput>(QString::fromStdString(output), true, QString::fromStdString(dir.Path("Sample.Session.bms")),
                                         1.0, registry, 0);
    w->LoadDefaultsFromFile();
    w->SetupCohortTree();
    w->FormReadyToShow();
    w->resize(1400, 860);
    w->show();

    // What the window shows for each cohort's final selected model: the cohort's name and
    // its APC table (segment end points, APC with its significance mark, interval).
    struct Shown {
        std::string sCohort;
        std::vector<QStringList> vRows;
    };
    std::vector<Shown> shown;
    w->OnTabButtonClick(frmOutput::TabTrends);
    for (int r = 0; r < w->Tree().Count(); ++r) {
        const Cohort_Tree_Storage rec = w->Tree().Record(r);
        if (!rec.gbHasCheckbox || !rec.gbShowBestFitBendmarkIcon) continue;
        ui_output_test::ClickCheckBox(*w, r);
        QApplication::processEvents();
        ASSERT_EQ(w->Tree().GetCohortIndex(), rec.giCohortIndex);
        ASSERT_EQ(w->SelectedRecord(), r);
        bmGridView* apc = w->Grid(M::dgvTrdAPCGrid);
        Shown s{w->Tree().GetCohortName(rec.giCohortIndex), {}};
        for (int i = 0; i < apc->GetRowCount(); ++i)
            s.vRows.push_back({apc->GetCellText(M::APCCol_LowerEnd, i), apc->GetCellText(M::APCCol_UpperEnd, i),
                               apc->GetCellText(M::APCCol_APC, i), apc->GetCellText(M::APCCol_CILow, i),
                               apc->GetCellText(M::APCCol_CIHigh, i)});
        // A final model of k bendmarks has k + 1 segments.
        EXPECT_EQ(static_cast<int>(s.vRows.size()), rec.giBendmarkIndex + 1) << s.sCohort;
        shown.push_back(s);
    }
    // The sample: 16 cohorts (eight sites, two sexes).
    ASSERT_EQ(shown.size(), 16u);

    // The window's Data tab footnote for the last cohort shown, and the graph and Data tab
    // as a person sees them.
    w->OnTabButtonClick(frmOutput::TabData);
    QApplication::processEvents();
    const QLabel* dataFoot = w->findChild<QLabel*>(QStringLiteral("lblDataTabFootnote"));
    ASSERT_NE(dataFoot, nullptr);
    const QString sDataFoot = dataFoot->text();
    const bool bDataFootShown = dataFoot->isVisibleTo(w.get());
    ASSERT_FALSE(sDataFoot.isEmpty());
    const QImage dataTab = w->grab().toImage();
    w->OnTabButtonClick(frmOutput::TabGraph);
    QApplication::processEvents();
    const QImage graphTab = w->grab().toImage();

    // Print: all cohorts, the final selected model, the trends.
    w->SetPrintOptionsRunner([](dlgPrintOptions& d) {
        d.rbAllCohorts->click();
        d.rbFinalModel->click();
        d.cbData->setChecked(true);
        d.cbTrends->setChecked(true);
        d.accept();
    });
    ASSERT_TRUE(w->PrintOutput()) << prompter.Last().text.toStdString();
    QPointer<frmReportCohort> report = w->LastReportWindow();
    ASSERT_FALSE(report.isNull());
    ASSERT_TRUE(report->IsLoaded()) << prompter.Last().text.toStdString();
    const QString sTitle = w->windowTitle();
    w.reset();
    const QString pdf = QString::fromStdString(dir.Path("sample_report.pdf"));
    prompter.ScriptFiles({pdf});
    ASSERT_TRUE(report->ExportPdf()) << prompter.Last().text.toStdString();
    const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});
    ASSERT_FALSE(text.startsWith('<')) << text.toStdString();

    QStringList expected{sTitle};
    for (const Shown& s : shown) {
        // The name's parts as the report prints them ("Site / Sex" may break between them).
        for (const QString& part : QString::fromStdString(s.sCohort).split(QStringLiteral(" / "))) expected << part;
        for (const QStringList& row : s.vRows) expected << row;
    }
    EXPECT_EQ(FirstMissingInOrder(text, expected), "") << text.left(4000).toStdString();

    // Under each Data table the window's Data tab footnote, exactly when the window shows it
    // (the sample's Data tab has no APC column and so no footnote). A table's stretch runs from
    // its caption to the trends that follow it.
    int nTables = 0;
    int nWithFootnote = 0;
    bool bInData = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.simplified();
        if (t == QLatin1String("Data")) {
            bInData = true;
            ++nTables;
        } else if (t == QLatin1String("Annual Percent Change (APC)")) {
            bInData = false;
        } else if (bInData && t.contains(sDataFoot.simplified())) {
            ++nWithFootnote;
        }
    }
    EXPECT_FALSE(bDataFootShown);
    EXPECT_EQ(nTables, 16);
    EXPECT_EQ(nWithFootnote, bDataFootShown ? nTables : 0);

    // Pages for a person to look at.
    const QByteArray shots = qgetenv("BM_SHOTS_DIR");
    if (!shots.isEmpty()) {
        const QString folder = QString::fromLocal8Bit(shots);
        QDir().mkpath(folder);
        QFile::remove(folder + "/sample_report.pdf");
        QFile::copy(pdf, folder + "/sample_report.pdf");
        QFile t(folder + "/sample_report.txt");
        if (t.open(QIODevice::WriteOnly)) t.write(text.toUtf8());
        dataTab.save(folder + "/sample_window_data.png");
        graphTab.save(folder + "/sample_window_graph.png");
    }
    delete report.data();
}
