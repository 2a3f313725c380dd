// The report window: built when shown from its own copy (the server and record may go at once), its PDF export of the sample's report read back with pdftotext, a failed build never shown, printing without printers, a session print.
#include "ui/output/frmReportCohort.h"

#include "platform/AnsweringPrompter.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmEngineOutputs.h"
#include "tests/support/bmOutputFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

QApplication& app() { return bm_test::QtApp<QApplication>(); }

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first of the texts that does not follow the one before it; empty when all are there in order.
std::string FirstMissingInOrder(const QString& pdfText, const QStringList& expected)
{
    const QString text = pdfText.simplified();
    qsizetype at = 0;
    for (const QString& raw : expected) {
        const QString e = raw.simplified();
        if (e.isEmpty()) continue;
        const qsizetype found = text.indexOf(e, at);
        if (found < 0) return e.toStdString() + " (after position " + std::to_string(at) + ")";
        at = found + e.size();
    }
    return "";
}

std::string FieldText(const Ledgerflow::Item& item, size_t f)
{
    const Ledgerflow::FieldValue v = item.Value(f);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<int32_t>(&v)) return std::to_string(*p);
    return "";
}

}  // namespace

TEST(frmReportCohort, TheSamplesReportExportedAfterTheServerIsGoneHoldsEveryCohortAndItsAPCs)
{
    app();
    bm_test::TempDir dir;
    // The sample's rates, as the presentation suite keeps them.
    const std::string csv =
        QDir::cleanPath(QString(BM_TEST_DATA_DIR) + "/../../presentation/data/colorectal_rates.csv").toStdString();
    auto handler = std::make_unique<bmCalcHandler>(
        bm_fixture::WriteEngineOutput(bm_fixture::EngineKind::StandardErrorsBIC, csv, dir.Path()).c_str(), nullptr);
    auto options = std::make_unique<bmPrintOptions>();
    options->SetCohortToPrint(bmPrintOptions::ALL_COHORTS);
    options->SetModelToPrint(bmPrintOptions::FINAL_SELECTED_MODEL);
    options->SetPrintSessionParams(true);
    options->SetPrintTrends(true);
    options->SetPrintPermTests(true);
    // As the print command marks it: the sample's run has standard errors (error model 2).
    options->SetIsSEPresent(bmPrintOptions::HasStandardErrors(*handler->GetSession(), handler->GetComputingVersion()));
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    auto* w = new frmReportCohort(*options, handler.get());
    w->SetTitle("Bendmark Output - colorectal_rates.bmo");
    w->show();
    // As the print command does: the record goes at once; the output window (and its server) may close.
    options.reset();
    handler.reset();
    ASSERT_TRUE(w->IsLoaded()) << prompter.Last().text.toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Report Viewer");
    EXPECT_EQ(prompter.Count(), 0u);

    const QString pdf = QString::fromStdString(dir.Path()) + "/report.pdf";
    prompter.ScriptFiles({pdf});
    ASSERT_TRUE(w->ExportPdf()) << prompter.Last().text.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});

    // Every printed cohort's label, then its APC rows (segment, end points, APC), in order.
    const bmReportContent& c = *w->GetContent();
    ASSERT_EQ(c.cohorts.Count(), 2u);
    QStringList expected{"Bendmark Output - colorectal_rates.bmo"};
    for (size_t i = 0; i < c.cohorts.Count(); ++i) {
        const std::string id = FieldText(c.cohorts.At(i), 0);
        expected << QString::fromStdString(FieldText(c.cohorts.At(i), 2)) << QString::fromStdString(FieldText(c.cohorts.At(i), 3));
        int rows = 0;
        for (size_t r = 0; r < c.apc.Count(); ++r) {
            if (FieldText(c.apc.At(r), 0) != id) continue;
            ++rows;
            for (size_t f = 6; f <= 9; ++f) expected << QString::fromStdString(FieldText(c.apc.At(r), f));
        }
        EXPECT_GE(rows, 1) << id;
    }
    // The sample's by-groups are the values 1 and 2 of the file's first column.
    EXPECT_TRUE(QString::fromStdString(FieldText(c.cohorts.At(0), 2)).endsWith("1"));
    EXPECT_TRUE(QString::fromStdString(FieldText(c.cohorts.At(1), 2)).endsWith("2"));
    EXPECT_EQ(FirstMissingInOrder(text, expected), "") << text.left(3000).toStdString();
    // The data table: the first year and the first rate of the file (108.214717 at two decimals),
    // With its standard error (2.696396) in the column the record's SE mark shows.
    EXPECT_EQ(FirstMissingInOrder(text, {"1997", "108.21", "2.70"}), "");

    // Pages for a person to look at.
    const QByteArray shots = qgetenv("BM_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        const QString kept = QString::fromLocal8Bit(shots) + "/sample_report.pdf";
        QFile::remove(kept);
        QFile::copy(pdf, kept);
        w->resize(900, 1000);
        w->GetPreview()->fitToWidth();
        app().processEvents();
        w->grab().save(QString::fromLocal8Bit(shots) + "/report_window.png");
    }
    delete w;
}

TEST(frmReportCohort, AFailedBuildIsShownAsAnErrorAndTheWindowNeverAppears)
{
    app();
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    frmReportCohort w(bmPrintOptions(), nullptr);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.IsLoaded());
    ASSERT_GE(prompter.Count(), 1u);
    const QString shown = prompter.Last().text + prompter.Last().detail;
    EXPECT_TRUE(shown.contains("no results to print")) << shown.toStdString();
    // Nothing to export either, and nothing is said to be written.
    prompter.Clear();
    EXPECT_THROW(w.WritePdf(QDir::tempPath() + "/never.pdf"), BmException);
}

TEST(frmReportCohort, ASessionPrintHoldsTheSessionAndOneBareCohortRow)
{
    app();
    bm_test::TempDir dir;
    bmSession s = bm_fixture::MakeSession(dir.Path(), {{"Male", "Female"}});
    bmCalcHandler sessionOnly(&s);
    bmPrintOptions o;
    o.SetPrintSessionParams(true);
    for (auto set : {&bmPrintOptions::SetPrintGraph, &bmPrintOptions::SetPrintData, &bmPrintOptions::SetPrintModelEstimates})
        (o.*set)(false);
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    frmReportCohort w(o, &sessionOnly);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.SetSessionPrint(true);
    w.SetTitle("Bendmark Session - x.bms");
    w.show();
    ASSERT_TRUE(w.IsLoaded()) << prompter.Last().text.toStdString();
    const bmReportContent& c = *w.GetContent();
    EXPECT_EQ(c.Parameters().at("sJobSubmitted"), " ");
    EXPECT_EQ(c.Parameters().at("bShowSessionInfo"), "false");
    EXPECT_EQ(c.Parameters().at("bShowGraph"), "true");
    EXPECT_EQ(c.session.Count(), 1u);
    ASSERT_EQ(c.cohorts.Count(), 1u);
    EXPECT_EQ(FieldText(c.cohorts.At(0), 0), "0");
    EXPECT_EQ(c.data.Count() + c.images.Count() + c.apc.Count(), 0u);
    // The session block names the by-variable of the session.
    ASSERT_EQ(c.byVars.Count(), 1u);
}

TEST(frmReportCohort, PrintingWithoutAPrinterSaysSo)
{
    app();
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has a printer";
    bm_test::TempDir dir;
    bmCalcHandler h(bm_fixture::WriteFixture(bm_fixture::Kind::LogLinear, dir.Path()).c_str(), nullptr);
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    frmReportCohort w(bmPrintOptions(), &h);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    ASSERT_TRUE(w.IsLoaded());
    EXPECT_FALSE(w.Print());
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_TRUE(prompter.Last().text.startsWith("No printer is installed")) << prompter.Last().text.toStdString();
    // The preview needs no printer.
    EXPECT_GE(w.GetPreview()->pageCount(), 1);
}
