// The renderer: a two-cohort report written as PDF, read back with pdftotext
// and pdffonts (Debian's poppler-utils): the labels and numbers in order, a
// table that runs over a page with its header again, page numbers, and the
// report font embedded.
#include "ReportFixture.h"

#include "foundation/BmException.h"
#include "report/ReportRenderer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QProcess>
#include <QTemporaryDir>

using namespace Report;

namespace {

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString PageText(const QString& pdf, int page)
{
    return RunTool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
}

// Each expected text after the one before it; the first one missing is named.
// Runs of blanks count as one (pdftotext gives the layout's own spacing).
std::string FirstMissingInOrder(const QString& pdfText, const QStringList& expected)
{
    const QString text = pdfText.simplified();
    qsizetype at = 0;
    for (const QString& raw : expected) {
        const QString e = raw.simplified();
        const qsizetype found = text.indexOf(e, at);
        if (found < 0)
            return e.toStdString();
        at = found + e.size();
    }
    return "";
}

struct TwoCohortReport {
    ReportFixture fixture;
    std::map<QString, QString> params;
    TwoCohortReport()
    {
        fixture.AddSession({"Sex"});
        fixture.AddCohort({.id = 0, .bendmarks = 1, .label = "Sex = Female", .points = 20});
        fixture.AddSession({"Sex"});
        fixture.AddCohort({.id = 1, .bendmarks = 1, .label = "Sex = Male", .points = 70});
        params = ReportFixture::AllShown();
        params["bComparisonRun"] = "true";  // as the report window always passes it
        params["bShowBIC"] = "true";        // a permutation-test run
        params["bShowWBICReport"] = "true";
        for (const char* flag : {"bShowCohortRowLabel", "bShowColumn2", "bShowColumn3"})
            params[flag] = "false";
        params["iNumInterceptCols"] = params["iNumSlopeCols"] = "2";
        params["bModEstJumpModel"] = params["bModEstCompRatio"] = "true";
    }
};

}  // namespace

TEST(ReportRenderer, TwoCohortPdfHoldsTheLabelsAndNumbersInOrder)
{
    TwoCohortReport report;
    const RenderTree tree = report.fixture.Build(report.params);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("report.pdf");
    const int pages = ReportRenderer(tree).WritePdf(pdf, QPageSize(QPageSize::A4));
    if (qEnvironmentVariableIsSet("BM_KEEP_REPORT_PDF")) {
        QFile::remove(qEnvironmentVariable("BM_KEEP_REPORT_PDF"));
        QFile::copy(pdf, qEnvironmentVariable("BM_KEEP_REPORT_PDF"));
    }
    ASSERT_GE(pages, 4);
    EXPECT_TRUE(RunTool("pdfinfo", {pdf}).contains("(A4)"));

    const QString all = RunTool("pdftotext", {"-layout", pdf, "-"});
    QStringList expected{"Bendmark Output - /data/rates.bmo", "Session Information", "Input Data File",
                         "/data/rates.txt", "By Variables", "Sex", "Sex = Female",
                         "Number of Bendmarks:  1 (Final Selected Model)", "Data", "Observed Rate", "Modeled Rate"};
    for (int i = 0; i < 20; ++i)
        expected << ReportFixture::Year(i) + " " + ReportFixture::Observed(0, i);
    expected << "^ Indicates a bendmark." << "Model Statistics" << "Regression Coefficients (Standard Parameterization)"
             << "Correlation Matrix of the Coefficients" << "Annual Percent Change (APC)" << "2.5*"
             << "* Indicates that the APC is significantly different from zero."
             << "Average Annual Percent Change (AAPC)" << "Full Range" << "0.9*" << "Permutation Tests" << "4499"
             << "Sex = Male" << "Data";
    for (int i = 0; i < 70; ++i)
        expected << ReportFixture::Year(i) + " " + ReportFixture::Observed(1, i);
    EXPECT_EQ(FirstMissingInOrder(all, expected), "");
    // The session block prints once although each cohort added a session row.
    EXPECT_EQ(all.count("Program Version"), 1);
    EXPECT_EQ(all.count("Input Data File"), 1);
    // Comparison-only tables stay out of a report passed bComparisonRun.
    EXPECT_EQ(all.indexOf("(Comparison)"), -1);

    // Every page has its number; the male data table runs over a page break
    // with its caption and header row again on the next page.
    int continued = 0;
    for (int p = 1; p <= pages; ++p) {
        const QString text = PageText(pdf, p);
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages))) << "page " << p;
        EXPECT_TRUE(text.simplified().contains("Bendmark - 5.0.2.0 Job Submitted: 03/14/2026 09:26:53")) << "page " << p;
        if (text.contains("Data (continued)")) {
            ++continued;
            EXPECT_EQ(FirstMissingInOrder(text, {"Data (continued)", "X", "Observed Rate", "Standard Error",
                                                 "Modeled Rate", "Bendmark", "APC"}),
                      "");
        }
    }
    EXPECT_GE(continued, 1);

    // The report's own font, embedded.
    const QString fonts = RunTool("pdffonts", {pdf});
    EXPECT_TRUE(fonts.contains("DejaVuSans")) << fonts.toStdString();
    for (const QString& line : fonts.split('\n')) {
        if (line.contains("DejaVu")) {
            EXPECT_TRUE(line.contains(" yes ")) << line.toStdString();
        }
    }
}

TEST(ReportRenderer, LetterPagesAndPlainTextLabels)
{
    ReportFixture f;
    f.AddCohort({.id = 0, .bendmarks = 1, .label = "<b>Age &lt; 65</b>", .points = 5, .interceptCols = 10});
    auto p = ReportFixture::AllShown();
    p["bComparisonRun"] = "true";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("letter.pdf");
    ReportRenderer(f.Build(p)).WritePdf(pdf, QPageSize(QPageSize::Letter));
    if (qEnvironmentVariableIsSet("BM_KEEP_LETTER_PDF")) {
        QFile::remove(qEnvironmentVariable("BM_KEEP_LETTER_PDF"));
        QFile::copy(pdf, qEnvironmentVariable("BM_KEEP_LETTER_PDF"));
    }
    // The widest table, ten intercept and ten slope columns, keeps every cell.
    const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});
    for (const char* cell : {"c1i10", "c20s10", "vc20i10", "Slope 10"})
        EXPECT_TRUE(text.contains(cell)) << cell;
    const QString info = RunTool("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains("612 x 792 pts (letter)")) << info.toStdString();
    EXPECT_TRUE(RunTool("pdftotext", {pdf, "-"}).contains("<b>Age &lt; 65</b>"));
}

TEST(ReportRenderer, AnUnwritablePathIsAnErrorNamingThePath)
{
    ReportFixture f;
    f.AddCohort({});
    const RenderTree tree = f.Build(ReportFixture::AllShown());
    try {
        ReportRenderer(tree).WritePdf("/nonexistent-folder/report.pdf", QPageSize(QPageSize::A4));
        FAIL();
    } catch (const BmException& e) {
        EXPECT_NE(std::string(e.GetErrorMessage()).find("\"/nonexistent-folder/report.pdf\" cannot be written"),
                  std::string::npos);
    }
}

// A report that fails while it is laid out leaves the file it was to replace.
TEST(ReportRenderer, AFailedReportLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    RenderTree tree;
    tree.root.kind = RenderNode::Section;
    RenderNode picture;
    picture.kind = RenderNode::Image;
    picture.image = QByteArray("not a picture");
    tree.root.children.push_back(picture);
    try {
        ReportRenderer(tree).WritePdf(path, QPageSize(QPageSize::A4));
        FAIL();
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "A graph picture of the report (13 bytes) is not a readable image");
    }
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old report"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.pdf"});
}
