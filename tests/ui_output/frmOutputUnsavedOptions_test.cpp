// Display Options edits of a saved output, over an engine run: OK or Apply marks the output changed, so closing asks to save, and the saved file opens with the edited graph title.
#include "ui/output/frmOutput.h"

#include "results/bmCalcHandler.h"
#include "results/bmDisplayOptions.h"
#include "session/bmSession.h"
#include "tests/ui_output/EngineRunOutputs.h"
#include "tests/ui_output/OutputWindowEnv.h"
#include "ui/output/dlgDisplayOptions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using GO = GraphDisplayOptions;
using Env = ui_output_test::OutputWindowEnv<>;

// Types the graph's Y-axis title into the dialog and leaves it by the button. The title is
// one of the options that an opened file keeps (the settings' defaults replace others).
void EditYTitle(frmOutput& w, const char* sTitle, QPushButton* dlgDisplayOptions::*pButton, bool bApplyFirst)
{
    w.SetDisplayOptionsRunner([=](dlgDisplayOptions& d) {
        d.show();
        d.tbcDisplayOptions->setCurrentIndex(0);
        QApplication::processEvents();
        QLineEdit* e = d.txtYLabel;
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QString::fromLatin1(sTitle));
        if (bApplyFirst) QTest::mouseClick(d.btnApply, Qt::LeftButton);
        QTest::mouseClick(d.*pButton, Qt::LeftButton);
        return d.result();
    });
    w.DisplayOptions();
}

}  // namespace

TEST(frmOutputUnsavedOptions, ChangedDisplayOptionsAskBeforeClosingAndAreSaved)
{
    struct Case {
        const char* sName;
        QPushButton* dlgDisplayOptions::*pButton;
        bool bApplyFirst;
        bool bChanged;  // the output then holds options not in its file
    };
    const Case cases[] = {
        {"ok", &dlgDisplayOptions::btnOk, false, true},
        {"apply then cancel", &dlgDisplayOptions::btnCancel, true, true},
        {"cancel", &dlgDisplayOptions::btnCancel, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        Env env;
        const std::string path = ui_output_test::RunColorectal(nullptr, env.dir.Path(), "saved.bmo");
        ASSERT_FALSE(path.empty());
        // A saved output: closing it unchanged asks nothing.
        {
            auto w = env.Open(path);
            env.prompter.Clear();
            EXPECT_TRUE(w->OnCloseAttempt());
            EXPECT_EQ(env.prompter.Count(), 0u);
        }
        auto w = env.Open(path);
        w->show();
        QApplication::processEvents();
        const std::string sBefore = w->GetHandler()->GetGraphDisplayOptions()->GetString(GO::Y_AXIS_TITLE);
        const std::string sNew = "Rate per 100,000 (edited)";
        ASSERT_NE(sBefore, sNew);
        EditYTitle(*w, sNew.c_str(), c.pButton, c.bApplyFirst);
        EXPECT_EQ(w->GetHandler()->GetGraphDisplayOptions()->GetString(GO::Y_AXIS_TITLE), c.bChanged ? sNew : sBefore);
        env.prompter.Clear();
        if (!c.bChanged) {
            EXPECT_TRUE(w->OnCloseAttempt());
            EXPECT_EQ(env.prompter.Count(), 0u);
            continue;
        }
        // Closing asks; Cancel keeps the window, Yes saves the file in place.
        env.prompter.ScriptButton(PromptCancel);
        EXPECT_FALSE(w->OnCloseAttempt());
        ASSERT_EQ(env.prompter.Count(), 1u);
        EXPECT_EQ(env.prompter.Last().text.toStdString(),
                  "\"" + w->GetTitle().toStdString() + "\" has not been saved.  Would you like to save before closing?");
        frmOutput* pw = w.get();
        w->SetSaveHandler([pw] { return pw->Save(); });
        env.prompter.ScriptButton(PromptYes);
        EXPECT_TRUE(w->OnCloseAttempt());
        w.reset();
        // Reopened, the window shows the title it was closed with.
        auto again = env.Open(path);
        EXPECT_EQ(again->GetHandler()->GetGraphDisplayOptions()->GetString(GO::Y_AXIS_TITLE), sNew);
    }
}
