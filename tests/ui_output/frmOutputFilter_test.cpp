// Tests of the display filter panel: opening and closing, reload only on change, the text and by-variable restrictions with their summaries, the multiple-model view, the defaults.
#include "ui/output/frmOutput.h"

#include "tests/ui_output/OutputWindowEnv.h"

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "session/bmVariable.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/output/bmDisplayFilterPanel.h"
#include "ui/output/bmOptionStrips.h"
#include "ui/session/dlgByVarFilter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using bm_fixture::Kind;


// Answers like the answering prompter, but runs the by-variable dialog and chooses in it.
class ChoosingPrompter : public AnsweringPrompter {
public:
    QStringList names, values;
    int RunDialog(const PromptRequest& request, const std::function<int()>& show) override
    {
        if (request.dialog != QLatin1String("dlgByVarFilter")) return AnsweringPrompter::RunDialog(request, show);
        QTimer::singleShot(0, [this] {
            auto* d = qobject_cast<dlgByVarFilter*>(QApplication::activeModalWidget());
            if (d == nullptr) return;
            d->SetListOfByVarsToDisplay(names, values);
            d->PressOk();
        });
        return show();
    }
};

using Env = ui_output_test::OutputWindowEnv<ChoosingPrompter>;

std::string Count(frmOutput& w) { return w.findChild<QLabel*>(QStringLiteral("tslCohortsShown"))->text().toStdString(); }

TEST(DisplayFilterPanel, OpensOnTheFilterInForceAndReloadsOnlyOnChange)
{
    Env env;
    auto w = env.Open(Kind::ByVarsFormats);
    bmDisplayFilterPanel* p = w->FilterPanel();
    EXPECT_EQ(Count(*w), "Cohorts 4 / 4");
    EXPECT_FALSE(w->IsDisplayFilterVisible());
    w->FilterButton()->click();
    EXPECT_TRUE(w->IsDisplayFilterVisible());
    EXPECT_FALSE(p->isHidden());
    EXPECT_EQ(p->lblFilterByVars->text().toStdString(), "All Cohorts Selected");
    EXPECT_EQ(p->txtTextFilter->text().toStdString(), "Search...");
    EXPECT_EQ(p->chkFilterValid->isChecked(), w->GetDisplayFilter().bViewValidCohorts);
    // No bad cohorts, no exclusions, no MADWD: those boxes are unavailable.
    EXPECT_FALSE(p->chkFilterBadData->isEnabled());
    EXPECT_FALSE(p->chkFilterExcludedCohorts->isEnabled());
    EXPECT_FALSE(p->chkFilterInvalidModel->isEnabled());

    // Apply of an unchanged filter keeps the tree: a mark on its first node survives.
    constexpr int kMark = Qt::UserRole + 77;
    w->CohortTree()->topLevelItem(0)->setData(0, kMark, QStringLiteral("kept"));
    auto marked = [&] { return w->CohortTree()->topLevelItem(0)->data(0, kMark).toString() == QLatin1String("kept"); };
    p->btnApply->click();
    EXPECT_TRUE(marked());
    EXPECT_FALSE(w->DisplayFilterReloadDisplay());

    // A text filter: case-insensitive substring of a label part.
    struct Case {
        const char* text;
        const char* count;
    } cases[] = {{"male", "Cohorts 4 / 4"}, {"FEM", "Cohorts 2 / 4"}, {"black", "Cohorts 2 / 4"},
                 {"nobody", "Cohorts 0 / 4"}, {"", "Cohorts 4 / 4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        p->txtTextFilter->setText(QString::fromLatin1(c.text));
        w->ApplyDisplayFilterControls();
        EXPECT_EQ(Count(*w), c.count);
        EXPECT_EQ(w->GetDisplayFilter().sFilterText, c.text);
    }
    // The final selected model only: one model per cohort.
    p->rbtnFilterFinalSelectedModel->setChecked(true);
    EXPECT_EQ(w->GetEditedDisplayFilter().iValidCohortsToView, Cohort_Display_Filter::FinalSelectedModel);
    EXPECT_EQ(w->GetDisplayFilter().iValidCohortsToView, Cohort_Display_Filter::AllModels) << "in force only on apply";
    // Closing reads the controls and reloads.
    w->FilterButton()->click();
    EXPECT_FALSE(w->IsDisplayFilterVisible());
    EXPECT_EQ(w->GetDisplayFilter().iValidCohortsToView, Cohort_Display_Filter::FinalSelectedModel);
    EXPECT_FALSE(marked());
    // "Specific Model" enables the bendmark box with the session's range 0 .. 2.
    w->ToggleDisplayFilterControls();
    p->rbtnFilterSpecificModel->setChecked(true);
    EXPECT_TRUE(p->cmbDispFilterNumBMs->isEnabled());
    EXPECT_EQ(p->cmbDispFilterNumBMs->count(), 3);
    p->cmbDispFilterNumBMs->setCurrentIndex(2);
    EXPECT_EQ(w->GetEditedDisplayFilter().iSpecificModelBendmarkIndex, 2);
    // Unticking "Valid" disables the model choices.
    p->chkFilterValid->setChecked(false);
    EXPECT_FALSE(p->rbtnFilterAllModels->isEnabled());
    w->HideDisplayFilterControls();
    EXPECT_EQ(Count(*w), "Cohorts 0 / 4");
}

TEST(DisplayFilterPanel, ByVariableValuesAndTheirSummary)
{
    Env env;
    auto w = env.Open(Kind::ByVarsFormats);
    const bmSession* s = w->GetSession();
    const QString sex = QString::fromUtf8(s->GetByVar(0)->GetName());
    const QString race = QString::fromUtf8(s->GetByVar(1)->GetName());
    bmDisplayFilterPanel* p = w->FilterPanel();
    w->ToggleDisplayFilterControls();
    EXPECT_FALSE(p->btnDispFilterSelectByVars->isEnabled());
    p->chkFilterByVars->setChecked(true);
    EXPECT_TRUE(p->btnDispFilterSelectByVars->isEnabled());
    env.prompter.names = {sex, race, race};
    env.prompter.values = {"Female", "White", "Black"};
    p->btnDispFilterSelectByVars->click();
    EXPECT_EQ(p->lblFilterByVars->text().toStdString(), "2 Cohorts Selected");
    w->ApplyDisplayFilterControls();
    EXPECT_EQ(Count(*w), "Cohorts 2 / 4");
    // Unticking the restriction shows every cohort again; the lists stay for the next time.
    p->chkFilterByVars->setChecked(false);
    w->ApplyDisplayFilterControls();
    EXPECT_EQ(Count(*w), "Cohorts 4 / 4");
}

TEST(DisplayFilterPanel, TheMultipleModelViewKeepsItsChecksAndClearsTheChartWhenLeft)
{
    Env env;
    auto w = env.Open(Kind::ByVarsFormats);
    bmOptionStrips* strips = w->OptionStrips();
    // The Graph strip's box switches the view at once.
    strips->ViewMultipleModels()->setChecked(true);
    EXPECT_TRUE(w->GetDisplayFilter().bViewMultipleCohortsSimultaneously);
    EXPECT_TRUE(w->Tree().IsMultiView());
    EXPECT_FALSE(strips->LineColors()->isHidden());
    // Check a second model.
    std::vector<int> vBoxes;
    for (int i = 0; i < w->Tree().Count(); ++i)
        if (w->Tree().Records()[static_cast<size_t>(i)].gbHasCheckbox) vBoxes.push_back(i);
    ASSERT_GE(vBoxes.size(), 4u);
    ASSERT_EQ(w->Tree().CheckedRecords().size(), 1u);
    const int iCohort0 = w->Tree().Records()[static_cast<size_t>(w->Tree().CheckedRecords()[0])].giCohortIndex;
    int iOther = -1;
    for (int b : vBoxes)
        if (iOther < 0 && w->Tree().Records()[static_cast<size_t>(b)].giCohortIndex != iCohort0) iOther = b;
    ASSERT_GE(iOther, 0);
    w->Tree().SetTreeCheck(iOther, true);
    std::vector<std::pair<int, int>> vBefore;
    for (int q : w->Tree().CheckedRecords())
        vBefore.push_back({w->Tree().Records()[static_cast<size_t>(q)].giCohortIndex,
                           w->Tree().Records()[static_cast<size_t>(q)].giBendmarkIndex});
    ASSERT_GE(vBefore.size(), 2u);
    // A rebuild by another filter keeps the checks.
    w->ToggleDisplayFilterControls();
    w->FilterPanel()->txtTextFilter->setText("e");
    w->ApplyDisplayFilterControls();
    std::vector<std::pair<int, int>> vAfter;
    for (int q : w->Tree().CheckedRecords())
        vAfter.push_back({w->Tree().Records()[static_cast<size_t>(q)].giCohortIndex,
                          w->Tree().Records()[static_cast<size_t>(q)].giBendmarkIndex});
    EXPECT_EQ(vAfter, vBefore);
    // Leaving the view through the panel unticks the strip's box and clears the combined chart.
    w->FilterPanel()->chkFilterViewMultipleCohorts->setChecked(false);
    w->ApplyDisplayFilterControls();
    EXPECT_FALSE(strips->ViewMultipleModels()->isChecked());
    EXPECT_TRUE(strips->LineColors()->isHidden());
    EXPECT_FALSE(w->Tree().IsMultiView());
    EXPECT_EQ(w->Tree().CheckedRecords().size(), 1u);
}

TEST(DisplayFilterPanel, DefaultsRoundTripThroughTheSettingsFile)
{
    Env env;
    auto w = env.Open(Kind::ByVarsFormats);
    bmDisplayFilterPanel* p = w->FilterPanel();
    w->ToggleDisplayFilterControls();
    p->rbtnFilterFinalSelectedModel->setChecked(true);
    p->chkFilterViewMultipleCohorts->setChecked(true);
    p->btnSetDefaults->click();
    EXPECT_EQ(env.prompter.Last().text.toStdString(), "Default Filter Options Set");
    EXPECT_EQ(env.prompter.Last().title.toStdString(), "Defaults Set");
    bmRegistry again(BmString(env.dir.Path("Settings.ini").c_str()));
    EXPECT_FALSE(again.GetFilterOption(0));
    EXPECT_TRUE(again.GetFilterOption(1));
    EXPECT_TRUE(again.GetFilterOption(4));
    // Loading them back sets the boxes; they take effect on Apply.
    p->rbtnFilterAllModels->setChecked(true);
    p->chkFilterViewMultipleCohorts->setChecked(false);
    p->btnLoadDefaults->click();
    EXPECT_TRUE(p->rbtnFilterFinalSelectedModel->isChecked());
    EXPECT_TRUE(p->chkFilterViewMultipleCohorts->isChecked());
    // A window opened now starts from them.
    w.reset();
    auto w2 = env.Open(Kind::ByVarsFormats);
    EXPECT_EQ(w2->GetDisplayFilter().iValidCohortsToView, Cohort_Display_Filter::FinalSelectedModel);
    EXPECT_TRUE(w2->GetDisplayFilter().bViewMultipleCohortsSimultaneously);
}

}  // namespace
