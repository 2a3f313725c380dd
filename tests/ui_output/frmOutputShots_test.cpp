// Images of the output window's six tabs, for the developer to look at; written only when BM_SHOTS_DIR names a folder.
#include "ui/output/frmOutput.h"

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmEngineOutputs.h"
#include "tests/support/bmOutputFixtures.h"
#include "tests/ui_output/EngineRunOutputs.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void Shoot(const std::string& path, const std::string& sPrefix, const char* sDir)
{
    bm_test::TempDir settings;
    bmRegistry registry(BmString(settings.Path("Settings.ini").c_str()));
    frmOutput w(QString::fromStdString(path), true, QString(), 1.0, registry, 0);
    w.LoadDefaultsFromFile();
    w.SetupCohortTree();
    w.FormReadyToShow();
    w.resize(1400, 860);
    w.show();
    const char* names[6] = {"graph", "data", "model_estimates", "trends", "model_selection", "advanced"};
    for (int t = 0; t < 6; ++t) {
        w.OnTabButtonClick(t);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QString file = QString::fromLatin1(sDir) + "/" + QString::fromStdString(sPrefix) + "_" +
                             QString::number(t) + "_" + names[t] + ".png";
        EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
    }
}

TEST(frmOutputShots, SixTabs)
{
    const char* sDir = std::getenv("BM_SHOTS_DIR");
    if (sDir == nullptr || *sDir == '\0') GTEST_SKIP() << "BM_SHOTS_DIR not set";
    bm_test::QtApp<QApplication>();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    bm_test::TempDir dir;
    const std::string csv = std::string(BM_TEST_DATA_DIR) + "/colorectal_rates.csv";
    Shoot(bm_fixture::WriteEngineOutput(bm_fixture::EngineKind::StandardErrorsBIC, csv, dir.Path()), "sample", sDir);
    Shoot(bm_fixture::WriteFixture(bm_fixture::Kind::Parallel, dir.Path()), "comparison", sDir);
    // Any other output file a person wants to look at.
    const char* sOther = std::getenv("BM_SHOTS_OUTPUT");
    if (sOther != nullptr && *sOther != '\0') Shoot(sOther, "other", sDir);
}

}  // namespace

// The Data tab of a jump, comparability-ratio and standard run (the bundled jump sample),
// with its group labels, before and after a scroll to the right.
TEST(frmOutputShots, DataGroupLabelsOfAJumpRun)
{
    const char* sDir = std::getenv("BM_SHOTS_DIR");
    if (sDir == nullptr || *sDir == '\0') GTEST_SKIP() << "BM_SHOTS_DIR not set";
    bm_test::QtApp<QApplication>();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    bm_test::TempDir dir;
    const std::string path = ui_output_test::RunBundledSample(
        "Sample.Jump.CR.Standard.Session.bms", "Sample.Jump.CR.Standard.Data.txt", dir.Path(), [](bmSession& s) {
            s.SetInt(bmSession::JUMP_COMP_TYPE, bmSession::JUMP_COMPARABILITY_STANDARD);
            s.SetDouble(bmSession::COMPARABILITY_RATIO, 1.25);
            s.SetDouble(bmSession::CR_VARIANCE, 0.0004);
        });
    ASSERT_FALSE(path.empty());
    bmRegistry registry(BmString(dir.Path("Settings.ini").c_str()));
    frmOutput w(QString::fromStdString(path), true, QString(), 1.0, registry, 0);
    w.LoadDefaultsFromFile();
    w.SetupCohortTree();
    w.FormReadyToShow();
    w.resize(1100, 760);
    w.show();
    w.TabButton(frmOutput::TabData)->click();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QString::fromLatin1(sDir) + "/jump_cr_data.png"));
    auto* pPanel = static_cast<QScrollArea*>(w.TabPanel(frmOutput::TabData));
    pPanel->horizontalScrollBar()->setValue(pPanel->horizontalScrollBar()->maximum() / 2);
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QString::fromLatin1(sDir) + "/jump_cr_data_scrolled.png"));
}

// The Trends tab with its help links and the Model Selection tab with the weighted-BIC footnote,
// of the colorectal series run by the engine with weighted BIC.
TEST(frmOutputShots, FootnotesOfAWeightedBICRun)
{
    const char* sDir = std::getenv("BM_SHOTS_DIR");
    if (sDir == nullptr || *sDir == '\0') GTEST_SKIP() << "BM_SHOTS_DIR not set";
    bm_test::QtApp<QApplication>();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    bm_test::TempDir dir;
    const std::string path = ui_output_test::RunColorectal(
        [](bmSession& s) { s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_WBIC); }, dir.Path(), "wbic.bmo");
    ASSERT_FALSE(path.empty());
    Shoot(path, "wbic", sDir);
}
