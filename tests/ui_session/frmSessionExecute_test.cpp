// Tests of the execute path: a session through a progress window to an output file, and cohorts of unequal length.
#include "SessionTestSupport.h"
#include "tests/support/bmSessionWindowDriver.h"

#include "app/frmMain.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/run/frmProgress.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace bmSessionWindowTest;
using bmSessionDriver::AddSessionEntry;
using bmSessionDriver::NoWindows;
using bmSessionDriver::WaitFor;

namespace {

// Opens the run's output with the output reader the moment the run hands it over.
class ReadingShell : public bmRunShell {
public:
    bmFileWindow* CreateRunOutputWindow(frmMain& main, int fileIndex, const QString& outputFile, const QString& sessionFile,
                                        const QPoint& location) override
    {
        bmCalcHandler reader(outputFile.toUtf8().constData(), nullptr);
        iState = reader.GetState();
        iCombinations = reader.GetCombos().GetNumCombinations();
        iBadCohorts = reader.GetNumBadCohorts();
        vsNotGood.clear();
        for (int i = 0; i < reader.GetNumBaseCohorts(); ++i)
            if (!reader.GetCohortCalcData(i)->GetIsThisAGoodCohort())
                vsNotGood.push_back(reader.GetCohortCalcData(i)->GetCohortBadDescription());
        window = bmRunShell::CreateRunOutputWindow(main, fileIndex, outputFile, sessionFile, location);
        return window;
    }
    void RunEnded(const bmRunEndReport& report) override { ends.push_back(report); }
    int iState = -1;
    int iCombinations = -1;
    int iBadCohorts = -1;
    std::vector<std::string> vsNotGood; // the descriptions of the cohorts stored as not good
    bmFileWindow* window = nullptr;
    std::vector<bmRunEndReport> ends;
};

// Cohorts A, B, C of the given lengths: a log-linear trend with standard errors.
std::string WriteCohorts(const QString& folder, const std::vector<int>& lengths)
{
    std::string text = "Group\tYear\tRate\tSE\n";
    const char names[] = {'A', 'B', 'C', 'D'};
    for (size_t g = 0; g < lengths.size(); ++g)
        for (int k = 0; k < lengths[g]; ++k) {
            char line[128];
            std::snprintf(line, sizeof line, "%c\t%d\t%.4f\t%.4f\n", names[g], 2000 + k, 10.0 * std::exp(0.03 * k + 0.1 * g),
                          0.5 + 0.01 * k);
            text += line;
        }
    const std::string path = (folder + "/cohorts.txt").toStdString();
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(text.c_str());
    return path;
}

TEST(SessionExecute, AFixtureSessionRunsThroughItsProgressWindowToAnOutputTheReaderOpens)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    ReadingShell shell;
    bmRunShell::Install(&shell);
    NoWindows factory;
    {
        frmMain main(QStringList(), factory);
        const int iIndex = AddSessionEntry(main, dir.path() + "/cohorts.bms");
        bmSession s;
        CohortSession(s, WriteCohorts(dir.path(), {12, 12}), 1);
        auto w = std::make_unique<frmSession>(iIndex, &main);
        ASSERT_TRUE(w->SetupSession(s, 1.0, 1, QString()));
        w->show();
        const bool bStarted = w->Execute(false);
        for (const PromptRequest& r : prompter.Asked()) ADD_FAILURE_AT(__FILE__, __LINE__) << r.title.toStdString() << ": " << r.text.toStdString();
        ASSERT_TRUE(bStarted);
        EXPECT_EQ(w->ProgressWindowCount(), 1);
        EXPECT_EQ(w->SessionRunNumber(), 1);
        // Closing is refused while the run's window is open.
        prompter.Clear();
        EXPECT_FALSE(w->CloseAttempt());
        ASSERT_FALSE(prompter.Asked().empty());
        EXPECT_EQ(prompter.Last().title, "Session Processing");
        EXPECT_EQ(prompter.Last().text, "The Session Window cannot be closed until all processing has been completed.");
        ASSERT_TRUE(WaitFor([&] { return w->ProgressWindowCount() == 0; }));
        ASSERT_EQ(shell.ends.size(), 1u);
        EXPECT_EQ(shell.ends[0].eEnd, bmRunEnd::Succeeded) << shell.ends[0].sError.toStdString();
        EXPECT_EQ(shell.iState, bmCalcHandler::STATE_READ);
        EXPECT_EQ(shell.iCombinations, 2);
        if (auto* out = dynamic_cast<QWidget*>(shell.window)) out->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bmRunShell::Install(nullptr);
}

TEST(SessionExecute, UnequalObservationsSilentlyUseTheRecommendedMaximum)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    CohortSession(s, WriteCohorts(dir.path(), {20, 30, 20}), 1);
    s.SetInt(S::TOO_FEW_OBS_OPTION, S::VARYING_DO_NOT_EXECUTE);
    auto w = Window(s);
    ASSERT_TRUE(w->UpdateSession());
    ASSERT_EQ(w->ObservationSummary().GetNumElements(), 2u);
    bool bCancelled = true;
    w->SettleUnequalObservations(w->ObservationSummary(), true, bCancelled);
    EXPECT_FALSE(bCancelled);
    EXPECT_EQ(prompter.Count(), 0u);
    EXPECT_EQ(w->GetSession()->GetInt(S::TOO_FEW_OBS_OPTION), 0);
    // The largest estimate: 30 observations support 5 bendmarks (27 or more), above the 1 asked for.
    EXPECT_EQ(w->GetSession()->GetInt(S::MAX_BENDMARKS), 5);
    EXPECT_EQ(w->GetSession()->GetExecuteVaryingObsVectorSize(), 0);
}

TEST(SessionExecute, CohortsWithTooFewObservationsAreSkippedInCohortOrder)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    CohortSession(s, WriteCohorts(dir.path(), {20, 30, 20}), 4);
    s.SetInt(S::TOO_FEW_OBS_OPTION, S::VARYING_DO_NOT_EXECUTE);
    auto w = Window(s);
    ASSERT_TRUE(w->UpdateSession());
    bool bCancelled = true;
    w->SettleUnequalObservations(w->ObservationSummary(), false, bCancelled);
    EXPECT_FALSE(bCancelled);
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().dialog, "dlgNumberOfObservations");
    // 20 observations support 3 bendmarks, 30 support 5: only the second cohort reaches 4.
    const bmSession* p = w->GetSession();
    ASSERT_EQ(p->GetExecuteVaryingObsVectorSize(), 3);
    EXPECT_FALSE(p->GetExecuteVaryingObs(0));
    EXPECT_TRUE(p->GetExecuteVaryingObs(1));
    EXPECT_FALSE(p->GetExecuteVaryingObs(2));
    EXPECT_EQ(p->GetInt(S::MAX_BENDMARKS), 4);

    // Cancel in the dialog stops the run.
    prompter.ScriptButton(PromptCancel);
    w->SettleUnequalObservations(w->ObservationSummary(), false, bCancelled);
    EXPECT_TRUE(bCancelled);
}

// The observation counts come from the cohort list that the execute builds and verifies;
// the observations dialog is asked once per execute, and Cancel there starts no run.
TEST(SessionExecute, UnequalCohortsAskTheObservationsDialogOncePerExecute)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    CohortSession(s, WriteCohorts(dir.path(), {20, 30, 20}), 4);
    auto w = Window(s);
    w->show();
    for (int iExecute = 0; iExecute < 2; ++iExecute) {
        SCOPED_TRACE(iExecute);
        prompter.Clear();
        prompter.ScriptButton(PromptCancel);
        EXPECT_FALSE(w->Execute(false));
        int nAsked = 0;
        for (const PromptRequest& r : prompter.Asked()) nAsked += r.dialog == "dlgNumberOfObservations" ? 1 : 0;
        EXPECT_EQ(nAsked, 1);
        EXPECT_TRUE(w->VaryingObservations());
        EXPECT_EQ(w->ProgressWindowCount(), 0);
        const bmSession* p = w->GetSession();
        ASSERT_EQ(p->GetNumCohortNumObservations(), 3);
        EXPECT_EQ(p->GetNumObservationsThisCohort(0), 20);
        EXPECT_EQ(p->GetNumObservationsThisCohort(1), 30);
        EXPECT_EQ(p->GetNumObservationsThisCohort(2), 20);
        EXPECT_TRUE(p->GetBool(S::VARYING_OBS));
    }
}

TEST(SessionExecute, CohortErrorsStopTheRunInTheirDialogOrAsOneErrorWhenSilent)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    std::string file = WriteCohorts(dir.path(), {12, 12});
    {
        // A year that is no number in the second cohort.
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("B\t20x2\t1.5\t0.5\n");
    }
    bmSession s;
    CohortSession(s, file, 1);
    auto w = Window(s);
    w->show();
    prompter.Clear();
    EXPECT_FALSE(w->Execute(false));
    EXPECT_EQ(w->ProgressWindowCount(), 0);
    bool bCohortDialog = false;
    for (const PromptRequest& r : prompter.Asked()) bCohortDialog = bCohortDialog || r.dialog == "dlgCohortDataError";
    EXPECT_TRUE(bCohortDialog);
    try {
        w->Execute(true);
        ADD_FAILURE() << "a silent execute of faulty cohorts must raise";
    } catch (BmException& e) {
        EXPECT_EQ(std::string(e.GetErrorMessage()).rfind("Your data file contains the following errors:\n", 0), 0u)
            << e.GetErrorMessage();
        // The path names the execute step and the entry that a batch or the menu called.
        const std::string path = e.GetCallpath();
        const size_t click = path.find("OnSessionExecuteClick() of frmSession");
        ASSERT_NE(click, std::string::npos) << path;
        EXPECT_NE(path.find("\r\nExecute() of frmSession", click), std::string::npos) << path;
    }
    EXPECT_EQ(w->ProgressWindowCount(), 0);
}

// ---- calculated rates and the age-group observation count

std::string Sample(const char* name) { return std::string(BM_SOURCE_DIR) + "/share/bendmark/samples/" + name; }

// A session over one of the bundled count samples (Site, Sex, Year, [AgeGroup,] Count,
// Population[, StdPopulation]) that calculates its rates: the roles a user picks in the
// window, the response role left unassigned.
bmSession CalculatedRateSession(bool bAgeAdjusted)
{
    bmSession s;
    s.SetString(S::STR_DATA_FILE, Sample(bAgeAdjusted ? "Sample.Age.Adjusted.Rate.Calculation.Data.txt"
                                                      : "Sample.Crude.Rate.Calculation.Data.txt")
                                      .c_str());
    s.SetInt(S::DELIMITER, S::DELIM_TAB);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    s.AddByVar(*s.GetVar(0));
    s.AddByVar(*s.GetVar(1));
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 3);
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    if (bAgeAdjusted) {
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
        s.SetBMVarPosition(S::VAR_ADJUSTMENT, 4);
        s.SetBMVarPosition(S::VAR_COUNT, 5);
        s.SetBMVarPosition(S::VAR_POPULATION, 6);
        s.SetBMVarPosition(S::VAR_STD_POPULATION, 7);
    } else {
        s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
        s.SetBMVarPosition(S::VAR_COUNT, 4);
        s.SetBMVarPosition(S::VAR_POPULATION, 5);
    }
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::RATES_PER_N, 100000);
    s.SetBool(S::LOG_LINEAR, true);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 1);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    return s;
}

// The bundled age-group sample: 8 sites x 2 sexes, 25 years of 19 age-group lines each
// (an independent count of the file: see the session model's scan test).
constexpr int kSampleCohorts = 16;
constexpr int kSampleYears = 25;

// Runs the window's session silently to its output; false when it did not start or end well.
bool RunToOutput(frmSession& w, ReadingShell& shell)
{
    if (!w.Execute(true)) return false;
    if (!WaitFor([&] { return w.ProgressWindowCount() == 0; })) return false;
    if (auto* out = dynamic_cast<QWidget*>(shell.window)) out->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shell.ends.size() == 1 && shell.ends[0].eEnd == bmRunEnd::Succeeded;
}

// The window keeps the cohort list it read and verifies it again while the file and the
// variables that decide the cohorts stay; taking the age groups together into years for
// an age-adjusted rate must leave that list as read: the same window asked next for a
// crude rate verifies the lines as a window that reads the file anew does.
TEST(SessionExecute, TheCohortListKeptAfterAnAgeAdjustedRateIsTheListAsRead)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    const bmSession s = CalculatedRateSession(true);
    auto w = Window(s);
    // The first update stores the separators of the controls in the session, the second
    // verifies the list read under them (kept) again.
    ASSERT_TRUE(w->UpdateSession());
    ASSERT_TRUE(w->UpdateSession());
    const BmVector<NumOfObs> years = w->ObservationSummary();
    ASSERT_EQ(years.GetNumElements(), 1u);
    EXPECT_EQ(years.GetElement(0).iNumObs, kSampleYears);
    w->cmbDependentVariableType->setCurrentIndex(1);
    const bool bAgain = w->UpdateSession();
    // A window that never took the age groups together: the session asks for a crude rate.
    bmSession crude(s);
    crude.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
    auto fresh = Window(crude);
    ASSERT_EQ(fresh->cmbDependentVariableType->currentIndex(), 1);
    const bool bFresh = fresh->UpdateSession();
    EXPECT_EQ(bAgain, bFresh);
    const BmVector<NumOfObs> again = w->ObservationSummary(), expected = fresh->ObservationSummary();
    ASSERT_EQ(again.GetNumElements(), expected.GetNumElements());
    for (uint32_t i = 0; i < again.GetNumElements(); ++i) {
        EXPECT_EQ(again.GetElement(i).iNumObs, expected.GetElement(i).iNumObs) << i;
        EXPECT_EQ(again.GetElement(i).iNumCohorts, expected.GetElement(i).iNumCohorts) << i;
    }
    EXPECT_EQ(w->GetSession()->GetNumCohortNumObservations(), fresh->GetSession()->GetNumCohortNumObservations());
    for (int i = 0; i < fresh->GetSession()->GetNumCohortNumObservations(); ++i)
        EXPECT_EQ(w->GetSession()->GetNumObservationsThisCohort(i), fresh->GetSession()->GetNumObservationsThisCohort(i)) << i;
}

// Rates calculated from counts and populations, as the window stores the session: the
// response role needs no choice of its own, and every cohort of the age-group data is
// fitted on its 25 years (not on its 475 lines).
TEST(SessionExecute, CalculatedRatesRunOnTheRolesTheWindowStores)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    NoWindows factory;
    frmMain main(QStringList(), factory);
    for (bool bAgeAdjusted : {false, true}) {
        SCOPED_TRACE(bAgeAdjusted ? "age-adjusted rate" : "crude rate");
        ReadingShell shell;
        bmRunShell::Install(&shell);
        const int iIndex = AddSessionEntry(main, QStringLiteral("calculated.bms"));
        const bmSession s = CalculatedRateSession(bAgeAdjusted);
        ASSERT_EQ(s.GetBMVarPosition(S::VAR_RESPONSE), 0);
        auto w = std::make_unique<frmSession>(iIndex, &main);
        ASSERT_TRUE(w->SetupSession(s, 1.0, 1, QString()));
        w->show();
        const bool bRan = RunToOutput(*w, shell);
        bmRunShell::Install(nullptr);
        ASSERT_TRUE(bRan) << (shell.ends.empty() ? std::string("no end") : shell.ends[0].sError.toStdString());
        EXPECT_GT(w->GetSession()->GetBMVarPosition(S::VAR_RESPONSE), 0);
        EXPECT_EQ(shell.iCombinations, kSampleCohorts);
        EXPECT_EQ(shell.iBadCohorts, 0);
        EXPECT_TRUE(shell.vsNotGood.empty()) << shell.vsNotGood.front();
        if (bAgeAdjusted) {
            const bmSession* p = w->GetSession();
            ASSERT_EQ(p->GetNumCohortNumObservations(), kSampleCohorts);
            for (int i = 0; i < kSampleCohorts; ++i) EXPECT_EQ(p->GetNumObservationsThisCohort(i), kSampleYears) << i;
        }
    }
}

// A rate dictionary of counts, populations and standard populations with the age groups
// as its last table variable: the window turns it into a session of age-adjusted rates
// calculated from the counts, which runs on the roles the window stores; each cohort is
// fitted on its 12 years (24 lines: two age groups a year).
TEST(SessionExecute, AnAgeGroupDictionaryOpenedInTheWindowRunsItsCalculatedRates)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    std::string dictionary = "[System]\nOutput filename=ages.txt\n\n[Session Options]\nType=Rate\n\n[Export Options]\n"
                             "Variable format=numeric\nField delimiter=tab\nMissing character=NA\n"
                             "Variable names included=true\n\n[Variables]\nVar1Name=Sex\nVar2Name=Year\nVar3Name=Age\n"
                             "Var4Name=Count\nVar5Name=Population\nVar6Name=Standard Population\n\n"
                             "[Format=Sex]\n0=Male\n1=Female\n\n[Format=Year]\n";
    for (int y = 0; y < 12; ++y) dictionary += std::to_string(y) + "=" + std::to_string(2000 + y) + "\n";
    dictionary += "\n[Format=Age]\n0=00-49 years\n1=50+ years\n";
    std::string data = "Sex\tYear\tAge\tCount\tPopulation\tStandard Population\n";
    for (int sex = 0; sex < 2; ++sex)
        for (int y = 0; y < 12; ++y)
            for (int age = 0; age < 2; ++age)
                data += std::to_string(sex) + "\t" + std::to_string(y) + "\t" + std::to_string(age) + "\t" +
                        std::to_string(20 + 3 * y + 10 * age + sex) + "\t" + std::to_string(100000 + 100 * y) + "\t" +
                        (age == 0 ? "600" : "400") + "\n";
    for (const auto& [name, text] : {std::pair<const char*, const std::string*>{"ages.dic", &dictionary},
                                     std::pair<const char*, const std::string*>{"ages.txt", &data}}) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text->c_str());
    }
    ReadingShell shell;
    bmRunShell::Install(&shell);
    NoWindows factory;
    {
        frmMain main(QStringList(), factory);
        const int iIndex = AddSessionEntry(main, dir.path() + "/ages.dic");
        auto w = std::make_unique<frmSession>(iIndex, &main);
        ASSERT_TRUE(w->SetupSession(dir.path() + "/ages.dic", 1.0));
        w->show();
        ASSERT_TRUE(RunToOutput(*w, shell))
            << (shell.ends.empty() ? std::string("no end") : shell.ends[0].sError.toStdString());
        const bmSession* p = w->GetSession();
        EXPECT_TRUE(p->GetBool(S::DEP_VAR_CALCULATED));
        EXPECT_EQ(p->GetInt(S::DEP_VAR_TYPE), S::DEP_AGE_ADJUSTED_RATE);
        EXPECT_GT(p->GetBMVarPosition(S::VAR_RESPONSE), 0);
        EXPECT_EQ(shell.iCombinations, 2);
        EXPECT_EQ(shell.iBadCohorts, 0);
        EXPECT_TRUE(shell.vsNotGood.empty()) << shell.vsNotGood.front();
        ASSERT_EQ(p->GetNumCohortNumObservations(), 2);
        EXPECT_EQ(p->GetNumObservationsThisCohort(0), 12);
        EXPECT_EQ(p->GetNumObservationsThisCohort(1), 12);
    }
    bmRunShell::Install(nullptr);
}

} // namespace

// The run cannot make its own copy of the workbook's text when it starts (nothing can be
// created in the temporary folder): its progress window ends showing why, with a working Close, and the
// session window, which refuses to close while that window is open, closes once it has
// gone. Before, the window's Close did nothing and the session window never closed.
TEST(SessionExecute, ARunThatFailsAsItStartsReleasesTheSessionWindow)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    ReadingShell shell;
    bmRunShell::Install(&shell);
    NoWindows factory;
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    {
        frmMain main(QStringList(), factory);
        const int iIndex = AddSessionEntry(main, dir.path() + "/cohorts.bms");
        bmSession s;
        const std::string text = WriteCohorts(dir.path(), {12, 12});
        CohortSession(s, text, 1);
        // A workbook session whose text the editor made when it opened the workbook.
        s.SetString(S::STR_DATA_FILE, (dir.path() + "/cohorts.xlsx").toUtf8().constData());
        s.SetTempInputFileName(text.c_str());
        auto w = std::make_unique<frmSession>(iIndex, &main);
        ASSERT_TRUE(w->SetupSession(s, 1.0, 1, QString()));
        w->show();
        // A temporary folder that is a file: nothing can be created in it.
        QFile notAFolder(dir.path() + "/tmp-file");
        ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        qputenv("TMPDIR", notAFolder.fileName().toUtf8());
        const bool bStarted = w->Execute(false);
        if (tmpBefore.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", tmpBefore);
        ASSERT_TRUE(bStarted);
        ASSERT_EQ(shell.ends.size(), 1u);
        EXPECT_EQ(shell.ends[0].eEnd, bmRunEnd::Failed);
        EXPECT_TRUE(shell.ends[0].sError.contains("A temporary file cannot be created")) << shell.ends[0].sError.toStdString();
        EXPECT_EQ(prompter.Last().dialog.toStdString(), "dlgException");
        QPointer<frmProgress> progress = w->LastProgressWindow();
        ASSERT_FALSE(progress.isNull());
        EXPECT_EQ(progress->CurrentStepLabel()->text().toStdString(), "Job Terminated!");
        ASSERT_EQ(progress->CancelButton()->text().toStdString(), "Close");
        EXPECT_EQ(w->ProgressWindowCount(), 1);
        EXPECT_FALSE(w->CloseAttempt());
        // The user closes the progress window; the session window stays open until asked.
        progress->CancelButton()->click();
        ASSERT_TRUE(WaitFor([&] { return progress.isNull(); }));
        EXPECT_EQ(w->ProgressWindowCount(), 0);
        EXPECT_TRUE(w->isVisible());
        prompter.Clear();
        prompter.ScriptButton(PromptNo);
        EXPECT_TRUE(w->CloseAttempt());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bmRunShell::Install(nullptr);
}
