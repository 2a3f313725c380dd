// Tests of the export dialog's view: the controls show the rules' state, clicks reach the rules, OK stays open on a failed check; an image for a person to look at.
#include "ui/output/dlgExport.h"

#include "platform/AnsweringPrompter.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/NumberBoxEvents.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

using B = bmExportDialogState;

QApplication& app() { return bm_test::QtApp<QApplication>(); }

class MapStore : public bmExportSettingsStore {
public:
    int GetSingleExportOption(int index, const char*) const override
    {
        const auto it = values.find(index);
        return it == values.end() ? 99999 : it->second;
    }
    void SetSingleExportOption(int index, int value, const char*) override { values[index] = value; }
    std::map<int, int> values;
};

bmExportDialogInput TrendsOfALinearModel(const QString& output)
{
    bmExportDialogInput in;
    in.sOutputFile = output;
    in.iCurrentTab = 3;
    in.bTrends = false;
    return in;
}

TEST(dlgExport, TheControlsShowTheRulesAndClicksReachThem)
{
    app();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    MapStore store;
    dlgExport d(TrendsOfALinearModel("/data/run.bmo"), 1.0, &store);
    EXPECT_EQ("Export", d.windowTitle());
    EXPECT_EQ("/data/run", d.FileNameBox()->text());
    EXPECT_EQ("*.Export.APCs", d.Box(B::BOX_APC)->text());
    EXPECT_EQ("*.Export.AAPCs", d.Box(B::BOX_AAPC)->text());
    // Ticked by the tab, but a linear model has no APCs: shown ticked and disabled.
    EXPECT_TRUE(d.Box(B::BOX_APC)->isChecked());
    EXPECT_FALSE(d.Box(B::BOX_APC)->isEnabled());
    EXPECT_TRUE(d.ModelsRadio(1)->isChecked());  // Final Selected, with empty settings
    EXPECT_TRUE(d.SameColumnBox()->isChecked());
    EXPECT_FALSE(d.SameColumnBox()->isEnabled());
    EXPECT_FALSE(d.SetDefaultsButton()->isEnabled());
    EXPECT_FALSE(d.WidthBox()->isEnabled());

    d.Box(B::BOX_DATA)->click();
    d.ModelsRadio(0)->click();
    EXPECT_TRUE(d.State().IsTicked(B::BOX_DATA));
    EXPECT_TRUE(d.SameColumnBox()->isEnabled());
    EXPECT_TRUE(d.SetDefaultsButton()->isEnabled());
    // The graph settings follow the graph box.
    d.HighResolutionBox()->click();
    EXPECT_FALSE(d.HighResolutionBox()->isChecked());
    d.Box(B::BOX_GRAPH)->click();
    d.HighResolutionBox()->click();
    EXPECT_TRUE(d.WidthBox()->isEnabled());

    d.SetDefaultsButton()->click();
    EXPECT_EQ(0, store.values[4]);
    EXPECT_EQ(1, store.values[12]);
    EXPECT_EQ("Default settings saved.", prompter.Last().text);
    EXPECT_FALSE(d.SetDefaultsButton()->isEnabled());

    // The graph box names the file with the chosen image format, not always ".bmp".
    EXPECT_EQ("*.Export.Graph.bmp", d.Box(B::BOX_GRAPH)->text());
    for (const char* ext : {".png", ".jpg", ".tiff", ".bmp"}) {
        SCOPED_TRACE(ext);
        d.GraphExtensionBox()->setCurrentText(QString::fromLatin1(ext));
        EXPECT_EQ(QString::fromLatin1(ext), d.State().GraphExtension());
        EXPECT_EQ(QStringLiteral("*.Export.Graph") + ext, d.Box(B::BOX_GRAPH)->text());
    }
}

TEST(dlgExport, OkStaysOpenOnAFailedCheckAndClosesWhenTheChecksPass)
{
    app();
    bm_test::TempDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    dlgExport d(TrendsOfALinearModel(QString::fromStdString(dir.Path("run.bmo"))), 1.0, nullptr);
    d.FileNameBox()->setText("res.final");
    emit d.FileNameBox()->textEdited("res.final");
    d.Box(B::BOX_GRAPH)->click();
    d.HighResolutionBox()->click();
    d.WidthBox()->setText("0");
    emit d.WidthBox()->textEdited("0");
    d.accept();
    EXPECT_EQ(QDialog::Rejected, d.result());
    EXPECT_EQ("Warning", prompter.Last().title);
    d.WidthBox()->setText("800");
    emit d.WidthBox()->textEdited("800");
    d.accept();
    EXPECT_EQ(QDialog::Accepted, d.result());
    EXPECT_EQ(QString::fromStdString(dir.Path("res.final.Export.APC.txt")), d.GetExportFilename(EXPORT_APC));
    EXPECT_EQ(800, d.GetExportOptions().m_iWidth);
}

// Not a check: with BM_SHOTS_DIR set, the dialog as it opens from the Trends tab.
TEST(dlgExport, Image)
{
    const char* dir = std::getenv("BM_SHOTS_DIR");
    if (dir == nullptr) GTEST_SKIP() << "BM_SHOTS_DIR not set";
    app();
    bmExportDialogInput in = TrendsOfALinearModel("/home/user/analyses/incidence_rates.bmo");
    in.bTrends = true;
    in.bMADWD = true;
    in.bJumpModel = true;
    dlgExport d(in, 1.0, nullptr);
    d.show();
    QApplication::processEvents();
    QDir().mkpath(dir);
    EXPECT_TRUE(d.grab().save(QString::fromLocal8Bit(dir) + "/dlgExport.png"));
}

}  // namespace

// The graph size boxes take whole numbers; the file name box is free text.
TEST(OutputNumberBoxes, ExportGraphSize)
{
    app();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    dlgExport d(TrendsOfALinearModel("/data/run.bmo"), 1.0, nullptr);
    d.show();
    const std::vector<QLineEdit*> boxes = number_box_test::NumberBoxes(&d);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(d.FileNameBox()->validator(), nullptr);
    for (QLineEdit* box : boxes) box->setEnabled(true);
    number_box_test::ExpectWholeNumberBox(prompter, d.WidthBox(), "Graphs Width");
    number_box_test::ExpectWholeNumberBox(prompter, boxes[0] == d.WidthBox() ? boxes[1] : boxes[0], "Graphs Height");
}
