// Tests of the session editor's print command: the session as the controls show it, handed with a result server of no results to the report window.
#include "SessionTestSupport.h"

#include "results/bmCalcHandler.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace bmSessionWindowTest;

namespace {

struct Printed {
    int nCalls = 0;
    QString sTitle;
    int nResults = -1;
    int iMaxBendmarks = -1;
    std::string sDataFile;
};

} // namespace

TEST(frmSessionPrint, TheReportGetsTheSessionAloneWithTheEditorsTitle)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->setWindowTitle("Bendmark Session - rates.bms");
    // An edit not yet stored in the session: the report prints what the controls say.
    auto* pMax = w->findChild<QLineEdit*>("edtMaxBM");
    ASSERT_NE(pMax, nullptr);
    pMax->setText("2");
    Printed p;
    frmSession::SetSessionReportOpener([&p](bmCalcHandler& h, const QString& sTitle) {
        ++p.nCalls;
        p.sTitle = sTitle;
        p.nResults = h.GetNumCalcData();
        p.iMaxBendmarks = h.GetSession()->GetInt(bmSession::MAX_BENDMARKS);
        BmString f;
        h.GetSession()->GetString(bmSession::STR_DATA_FILE, &f);
        p.sDataFile = f.GetCString();
    });
    w->PrintSession();
    frmSession::SetSessionReportOpener(nullptr);
    EXPECT_EQ(p.nCalls, 1) << prompter.Last().text.toStdString();
    EXPECT_EQ(p.sTitle, "Bendmark Session - rates.bms");
    EXPECT_EQ(p.nResults, 0);
    EXPECT_EQ(p.iMaxBendmarks, 2);
    EXPECT_EQ(p.sDataFile, Data("incidence_rates.txt"));
}

TEST(frmSessionPrint, WithoutAReportWindowTheCommandSaysSo)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    frmSession::SetSessionReportOpener(nullptr);
    prompter.Clear();
    w->PrintSession();
    ASSERT_EQ(prompter.Count(), 1u);
    const QString shown = prompter.Last().text + prompter.Last().detail;
    EXPECT_TRUE(shown.contains("Printing is not available")) << shown.toStdString();
}
