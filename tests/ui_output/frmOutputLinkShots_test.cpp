// Images of the tabs with footnote links and of a model that failed MADWD, for the developer to look at; written only when BM_SHOTS_DIR names a folder.
#include "ui/output/frmOutput.h"

#include "session/bmSession.h"
#include "tests/ui_output/EngineRunOutputs.h"
#include "tests/ui_output/OutputWindowEnv.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Env = ui_output_test::OutputWindowEnv<>;

// Clicks the tab's button as a user would, so the window's own switching code fills the page, then
// saves the whole window as a PNG. BM_SHOTS_DIR has to be set, which the test checks before its
// first call, and the folder has to exist, since saving a pixmap creates none.
void Grab(frmOutput& w, int iTab, const std::string& sName)
{
    QTest::mouseClick(w.TabButton(iTab), Qt::LeftButton);
    // Layout and paint events can post further ones, so several passes run before the picture is
    // taken.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString file = QString::fromLatin1(std::getenv("BM_SHOTS_DIR")) + "/" + QString::fromStdString(sName) + ".png";
    EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
}

void Show(frmOutput& w)
{
    const char* sSize = std::getenv("BM_SHOTS_SIZE");  // "1024x768" for the small screen
    int iW = 1400, iH = 860;
    // A partial match may already have changed iW: "1024" converts one number and leaves iH at
    // 860. Both are therefore set back unless two numbers were read, as with "1024x768".
    if (sSize != nullptr && std::sscanf(sSize, "%dx%d", &iW, &iH) != 2) iW = 1400, iH = 860;
    w.resize(iW, iH);
    w.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

TEST(frmOutputLinkShots, TrendsSelectionAndAFailedModel)
{
    // An empty value counts as unset, because the file names would otherwise start at the root, as
    // "/links_trends.png". The check stands before the engine runs, so a skipped test costs no
    // calculation.
    if (std::getenv("BM_SHOTS_DIR") == nullptr || *std::getenv("BM_SHOTS_DIR") == '\0')
        GTEST_SKIP() << "BM_SHOTS_DIR not set";
    Env env;
    {
        const std::string path = ui_output_test::RunColorectal(
            [](bmSession& s) {
                s.SetInt(bmSession::MODEL_SELECTION, bmSession::SEL_DATA_DEPENDENT);
                s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_EMPIRICAL_QUANTILE);
                s.SetInt(bmSession::NUM_RESAMPLES, 200);
                s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, true);
            },
            env.dir.Path(), "dds.bmo");
        auto w = env.Open(path);
        Show(*w);
        Grab(*w, frmOutput::TabTrends, "links_trends");
        Grab(*w, frmOutput::TabModelSelection, "links_model_selection");
    }
    {
        const std::string path = ui_output_test::RunColorectal(
            [](bmSession& s) { s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_RESAMPLING_T); }, env.dir.Path(),
            "resampling.bmo");
        auto w = env.Open(path);
        Show(*w);
        Grab(*w, frmOutput::TabTrends, "resampling_t_trends");
    }
    {
        // The one-bendmark model, which failed MADWD screening, checked in the tree.
        auto w = env.Open(bm_fixture::Kind::MADWDFailure);
        Show(*w);
        for (int r = 0; r < w->Tree().Count(); ++r) {
            const Cohort_Tree_Storage rec = w->Tree().Record(r);
            // Records without a checkbox cannot be checked, so they are passed over. The loop
            // stops at the first match, and both pictures below show the model that this click
            // selected.
            if (rec.gbHasCheckbox && rec.giCohortIndex == 0 && rec.giBendmarkIndex == 1) {
                ui_output_test::ClickCheckBox(*w, r);
                break;
            }
        }
        Grab(*w, frmOutput::TabData, "madwd_failed_data");
        Grab(*w, frmOutput::TabTrends, "madwd_failed_trends");
    }
}
