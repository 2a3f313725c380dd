// Grabs of the editor's dialogs for a person to look at; writes images only when BM_SHOTS_DIR names a folder.
#include "SessionTestSupport.h"
#include "tests/ui_run/AgeGroupSession.h"
#include "foundation/BmFormat.h"
#include "platform/AnsweringPrompter.h"
#include "session/bmVariable.h"
#include "ui/session/dlgAddByVariable.h"
#include "ui/session/dlgAdjustVariable.h"
#include "ui/session/dlgByVarFilter.h"
#include "ui/session/dlgDefineAAPCs.h"
#include "ui/session/dlgGroupCompression.h"
#include "ui/session/dlgRenameVarGroup.h"
#include "ui/session/dlgStandardPops.h"
#include "ui/session/dlgVarianceCovarianceMatrix.h"
#include "ui/session/dlgVariableDefine.h"
#include "ui/session/frmFormatEditor.h"
#include "ui/session/frmTextImport.h"
#include "tests/support/BmTestSupport.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace bmSessionWindowTest;

// Sizes the window to its content before showing it, so the picture has the dialog's natural size.
// The expectation isn't fatal: if one image cannot be written the test fails, but the window is
// still hidden and the other dialogs are still grabbed. Hiding doesn't destroy the window, so a
// caller can change it and grab it again.
void Grab(QWidget& w, const char* name)
{
    w.adjustSize();
    w.show();
    QApplication::processEvents();
    const QString sDir = qEnvironmentVariable("BM_SHOTS_DIR");
    EXPECT_TRUE(w.grab().save(sDir + "/" + name + ".png"));
    w.hide();
}

TEST(DialogShots, GrabEveryDialog)
{
    // Leaves the test body at once, before any session or dialog is built, so an ordinary run
    // spends no time on the large matrix below.
    if (qEnvironmentVariableIsEmpty("BM_SHOTS_DIR")) GTEST_SKIP() << "BM_SHOTS_DIR not set";
    // Takes the messages the dialogs raise, so that none of them waits for a person. It is
    // declared before its scope and so outlives it.
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    const std::vector<double> years = DialogSession(s);
    {
        dlgDefineAAPCs d(s, years, false, 0);
        Grab(d, "dlgDefineAAPCs");
        // Set after the first dialog was grabbed and before the second is built, so only the
        // second one starts with this interval method.
        s.SetInt(S::AAPC_CI_METHOD, S::CI_EMPIRICAL_QUANTILE);
        dlgDefineAAPCs locked(s, years, true, 0);
        Grab(locked, "dlgDefineAAPCs_locked");
    }
    {
        dlgByVarFilter d(s);
        Grab(d, "dlgByVarFilter");
        dlgAddByVariable a(&s, {"Site", "Sex", "Year", "Rate", "StandardError"});
        Grab(a, "dlgAddByVariable");
    }
    {
        BmFormat f;
        f.SetDataType('N');
        for (int y = 1997; y <= 2006; ++y) f.AddLine(std::to_string(y).c_str(), std::to_string(y).c_str(), -1);
        f.GetLine(3).SetLabel("2000 (not used in calculations)");
        // The variable is given the format's address, so the format is declared first and stays
        // alive in this block.
        bmVariable v("Year", 3, &f);
        dlgVariableDefine d(v, 0, true, true, 2, true, 1.0, {"Site", "Sex", "Year", "Rate", "StandardError"},
                            QString::fromStdString(Data("incidence_rates.txt")), '\t', true, ',', '.');
        Grab(d, "dlgVariableDefine");
        frmFormatEditor e(*s.GetVar(0), 2, true, true, 2);
        Grab(e, "frmFormatEditor");
    }
    {
        QStringList values;
        for (int y = 2001; y <= 2010; ++y) values << QString::number(y);
        dlgVarianceCovarianceMatrix d(s, QString::fromStdString(Data("vcm10.txt")), values);
        d.Open();
        Grab(d, "dlgVarianceCovarianceMatrix");
    }
    {
        // As large as a statistics package writes one for 3000 observations: labels, eight decimals.
        bm_test::TempDir dir;
        std::string text = "obs";
        // Headings run from 1990 + 1 = 1991 to 1990 + 3000 = 4990, the same labels as the rows and
        // as the values passed to the dialog.
        for (int j = 1; j <= 3000; ++j) text += "\t" + std::to_string(1990 + j);
        text += "\r\n";
        // Nine million cells, most of them twelve characters with their tab: over 100 million
        // characters, all built in memory before they are written.
        for (int i = 1; i <= 3000; ++i) {
            text += std::to_string(1990 + i);
            for (int j = 1; j <= 3000; ++j) {
                char cell[32];
                // Symmetric, since only the distance from the diagonal counts: 12.5 on it, 1/2 -
                // 0.25 = 0.25 one step away, 0 at three steps, then negative towards -0.25. The
                // longest cell is 12 characters, well within the buffer.
                std::snprintf(cell, sizeof cell, "\t%.8f", i == j ? 12.5 : 1.0 / (1.0 + std::abs(i - j)) - 0.25);
                text += cell;
            }
            text += "\r\n";
        }
        QStringList values;
        for (int y = 1991; y <= 4990; ++y) values << QString::number(y);
        bmSession large;
        // The text has both a heading line and a label in front of each row, so both flags are set
        // before the dialog is built on this session.
        large.SetBool(S::VCM_COLUMN_HEADERS, true);
        large.SetBool(S::VCM_ROW_HEADERS, true);
        dlgVarianceCovarianceMatrix d(large, QString::fromStdString(dir.Write("vcm3000.txt", text)), values);
        d.Open();
        Grab(d, "dlgVarianceCovarianceMatrix_3000");
        // Its far corner, where the headings are the last years.
        d.grdPreview->scrollTo(d.grdPreview->model()->index(2999, 2999));
        // The same dialog again, now scrolled: 2999 is the last row and column when counting from
        // 0.
        Grab(d, "dlgVarianceCovarianceMatrix_3000_end");
    }
    {
        dlgStandardPops d({"Site", "Sex", "Year", "StdPop"});
        d.ChooseFile(6);
        Grab(d, "dlgStandardPops");
    }
    {
        bmSession a;
        ui_run_test::AgeGroupSession(a, Data("agegroups.csv"),
                                     {"00-04 years", "05-09 years", "10-14 years", "15+ years"});
        dlgGroupCompression d(*a.GetVar(2), BmVector<bmAdjustVarFormat>(), QString(), a, nullptr, 5, true);
        // The order matters: the selection says which groups are combined, and the result is
        // applied before the picture is taken.
        d.SelectGroups({2, 3});
        d.CombineGroups();
        d.Apply(true);
        Grab(d, "dlgGroupCompression");
        dlgGroupCompression narrow(*a.GetVar(2), BmVector<bmAdjustVarFormat>(), QString(), a, nullptr, 5, false);
        Grab(narrow, "dlgGroupCompression_narrow");
        dlgAdjustVariable adj(*a.GetVar(2));
        Grab(adj, "dlgAdjustVariable");
        frmTextImport wizard(a, QString::fromStdString(Data("agegroups.csv")),
                             {"Sex", "Year", "Age", "Count", "Population", "StdPop"});
        // Moves the wizard on before the grab, so the picture shows this step and not the one it
        // opens with.
        wizard.ShowStep(2);
        Grab(wizard, "frmTextImport");
        dlgRenameVarGroup ren;
        ren.SetName("00-09 years");
        Grab(ren, "dlgRenameVarGroup");
    }
}

} // namespace
