// Tests of the output properties dialog: the run time text, the file facts of saved and unsaved outputs, the text of the run's settings as a reviewed golden file.
#include "ui/output/dlgOutputProperties.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

using bm_fixture::Kind;

QApplication& app() { return bm_test::QtApp<QApplication>(); }

TEST(dlgOutputProperties, ElapsedText)
{
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{3725, "1 hour, 2 minutes, 5 seconds"}, {0, ""}, {1, "1 second"}, {120, "2 minutes"},
                 {86400 + 1, "1 day, 1 second"}, {2 * 86400 + 3600, "2 days, 1 hour"}, {59.9, "59 seconds"}};
    for (const Case& c : cases) EXPECT_EQ(dlgOutputProperties::ElapsedText(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(dlgOutputProperties, FileFactsOfSavedAndUnsavedOutputs)
{
    app();
    EXPECT_EQ(bm_test::MessageOf([] { dlgOutputProperties d(nullptr, false); }), "Null pointer.");
    // The submitted time is shown in local time: the test fixes the zone.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    bm_test::TempDir dir;
    const std::string path = bm_fixture::WriteFixture(Kind::LogLinear, dir.Path());
    {
        bmCalcHandler h(path.c_str(), nullptr);
        h.SetNumericData(bmCalcHandler::ELAPSED_SECONDS, 3725);
        h.SetNumericData(bmCalcHandler::CREATION_TIME, 1700000000);  // 2023-11-14 22:13:20 UTC
        h.GetSession()->SetString(bmSession::STR_PROGRAM_VERSION, "V4.9.0");
        dlgOutputProperties d(&h, false);
        EXPECT_EQ(d.windowTitle().toStdString(), "Output Properties");
        EXPECT_EQ(d.lblCreationTime->text().toStdString(), "1 hour, 2 minutes, 5 seconds");
        EXPECT_EQ(d.lblSubmitted->text().toStdString(), "11/14/2023 22:13:20");
        EXPECT_EQ(d.lblFileName->text().toStdString(), std::filesystem::path(path).filename().string());
        EXPECT_EQ(d.lblDirectory->text().toStdString(), std::filesystem::path(path).parent_path().string());
        EXPECT_EQ(d.lblByGroups->text().toStdString(), "0");
        EXPECT_EQ(d.lblProgramVersion->text().toStdString(), "Bendmark Regression Program Version V4.9.0");
        EXPECT_EQ(d.lblFileName->textFormat(), Qt::PlainText);
    }
    // Whether the output is a run's unsaved one is the window's to say, not the file name's:
    // a saved file that ends in ".tmp" shows its name.
    const std::string unsaved = dir.Path("run.tmp");
    std::filesystem::copy_file(path, unsaved);
    bmCalcHandler h(unsaved.c_str(), nullptr);
    {
        dlgOutputProperties d(&h, true);
        EXPECT_EQ(d.lblFileName->text().toStdString(), "\"unsaved file\"");
        EXPECT_EQ(d.lblDirectory->text().toStdString(), "\"unsaved file\"");
    }
    dlgOutputProperties d(&h, false);
    EXPECT_EQ(d.lblFileName->text().toStdString(), "run.tmp");
}

TEST(dlgOutputProperties, SettingsTextGolden)
{
    bm_test::TempDir dir;
    const std::string path = bm_fixture::WriteFixture(Kind::Permutation, dir.Path());
    bmCalcHandler h(path.c_str(), nullptr);
    bmSession* s = h.GetSession();
    bmAAPCRanges r;
    r.SetFullRange(true);
    BmVector<int32_t> vLast;
    vLast.AddElement(5);
    r.SetLastObsVector(vLast);
    BmVector<double> vStart, vEnd;
    vStart.AddElement(2001);
    vEnd.AddElement(2004);
    r.SetStartRange(vStart);
    r.SetEndRange(vEnd);
    s->SetAAPCRanges(r);
    // The fixture's years 2000 .. 2009 as the observed values.
    QStringList years;
    for (int y = 2000; y <= 2009; ++y) years << QString::number(y);
    const std::string text = dlgOutputProperties::WriteTextReportHeader(*s, "\n", years).toStdString();
    // The dialog takes them from the file itself.
    app();
    dlgOutputProperties d(&h, false);
    EXPECT_EQ(d.rtbInfo->toPlainText().toStdString(), text);
    const std::string golden = bm_test::ReadAll(std::string(BM_TEST_DATA_DIR) + "/properties_permutation.txt");
    EXPECT_EQ(text, golden) << text;
}

}  // namespace
