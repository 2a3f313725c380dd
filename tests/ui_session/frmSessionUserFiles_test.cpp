// Tests of data files as users' tools write them, through the session window: quoted labels holding the delimiter, byte-order marks, Windows-1252, and the cohort selection over them.
#include "SessionTestSupport.h"
#include "tests/support/bmSessionWindowDriver.h"

#include "app/frmMain.h"
#include "foundation/BmFormat.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/session/dlgSelectCohorts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace bmSessionWindowTest;
using namespace bmSessionDriver;

namespace {

// Three regions by two sexes, twelve years each: a log-linear trend with standard errors.
struct UserFile {
    const char* name;
    const char* bytesBefore;  // before the header: a byte-order mark or nothing
    const char* lineEnd;
    bool bQuoted;
    std::vector<std::string> regions;  // as bytes of the file
    std::vector<QString> shownRegions;  // as the window shows them
};

std::string WriteUserFile(const QString& folder, const UserFile& f)
{
    auto q = [&f](const std::string& s) { return f.bQuoted ? "\"" + s + "\"" : s; };
    std::string text = f.bytesBefore;
    text += q("Region") + "," + q("Sex") + "," + q("Year") + "," + q("Rate") + "," + q("SE") + f.lineEnd;
    const char* sexes[] = {"Male", "Female"};
    for (size_t r = 0; r < f.regions.size(); ++r)
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 12; ++k) {
                char numbers[96];
                std::snprintf(numbers, sizeof numbers, ",%d,%.4f,%.4f", 2000 + k,
                              10.0 * std::exp(0.03 * k + 0.1 * static_cast<double>(r) + 0.2 * s), 0.5 + 0.01 * k);
                text += q(f.regions[r]) + "," + q(sexes[s]) + numbers + f.lineEnd;
            }
    const std::string path = (folder + "/" + f.name).toStdString();
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

bmSession RegionSession(const std::string& file)
{
    bmSession s;
    s.SetString(S::STR_DATA_FILE, file.c_str());
    s.SetInt(S::DELIMITER, S::DELIM_COMMA);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.AddByVar(*s.GetVar(0));
    s.AddByVar(*s.GetVar(1));
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 3);
    s.SetBMVarPosition(S::VAR_RESPONSE, 4);
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 4);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 5);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 1);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetInt(S::RATES_PER_N, 100000);
    return s;
}

} // namespace

// Excluding one region of a file whose labels are quoted (one holding the delimiter, the
// file beginning with a byte-order mark) or written in Windows-1252 excluded every cohort:
// the selection dialog's texts never matched the session's cohort labels. Now the column
// names read without mark and quotes, the dialog shows the labels as the file has them,
// the selection keeps the other four cohorts, and the run fits exactly those four under
// the same labels.
TEST(SessionUserFiles, ExcludingOneRegionKeepsTheOtherCohortsWhateverTheFileLooksLike)
{
    const UserFile files[] = {
        {"quoted_bom_crlf.csv", "\xEF\xBB\xBF", "\r\n", true, {"Z\xC3\xBCrich", "Bern, Stadt", "Genf"},
         {QString::fromUtf8("Z\xC3\xBCrich"), QStringLiteral("Bern, Stadt"), QStringLiteral("Genf")}},
        {"windows1252.csv", "", "\n", false, {"Z\xFCrich", "Gen\xE8ve", "Bern"},
         {QString::fromUtf8("Z\xC3\xBCrich"), QString::fromUtf8("Gen\xC3\xA8ve"), QStringLiteral("Bern")}},
    };
    QTemporaryDir dir;
    NoWindows factory;
    frmMain main(QStringList(), factory);
    for (const UserFile& f : files) {
        SCOPED_TRACE(f.name);
        SelectingPrompter prompter;
        ScopedPrompter scope(prompter);
        ReadingShell shell;
        bmRunShell::Install(&shell);
        const std::string path = WriteUserFile(dir.path(), f);
        const int iIndex = AddSessionEntry(main, dir.path() + "/regions.bms");
        auto w = std::make_unique<frmSession>(iIndex, &main);
        ASSERT_TRUE(w->SetupSession(RegionSession(path), 1.0, 1, QString()));
        w->show();
        ASSERT_GE(w->ddlIndependentVariable->count(), 5);
        EXPECT_EQ(w->ddlIndependentVariable->itemText(0), "Region");
        EXPECT_EQ(w->ddlIndependentVariable->itemText(2), "Year");

        prompter.untick = f.shownRegions.back();
        w->OnExcludeClick();
        EXPECT_FALSE(prompter.bStillOpenAfterOk);
        const QStringList expectedTree{f.shownRegions[0], f.shownRegions[1], f.shownRegions[2], "Male", "Female"};
        EXPECT_EQ(prompter.shown, expectedTree);
        EXPECT_EQ(w->lblCohortsSelected->text(), "4 of 6 cohorts selected for execution.");

        prompter.Clear();
        const bool bStarted = w->Execute(true);
        for (const PromptRequest& r : prompter.Asked())
            ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
        ASSERT_TRUE(bStarted);
        ASSERT_TRUE(WaitFor([&] { return w->ProgressWindowCount() == 0; }));
        ASSERT_EQ(shell.ends.size(), 1u);
        EXPECT_EQ(shell.ends[0].eEnd, bmRunEnd::Succeeded) << shell.ends[0].sError.toStdString();
        std::set<std::string> fitted, excluded;
        for (size_t r = 0; r < 3; ++r)
            for (const char* sex : {"Male", "Female"}) (r < 2 ? fitted : excluded).insert(f.regions[r] + " / " + sex);
        EXPECT_EQ(shell.fitted, fitted);
        EXPECT_EQ(shell.notFitted, excluded);
        if (auto* out = dynamic_cast<QWidget*>(shell.window)) out->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bmRunShell::Install(nullptr);
    }
}

// Ticking off every combination that occurs leaves no cohort to run: the dialog refuses
// its Ok, and a session that excludes every cohort is refused at Execute with a message.
TEST(SessionUserFiles, ASelectionOfNoCohortIsRefusedAndCannotExecute)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    const UserFile f{"plain.csv", "", "\n", false, {"A", "B", "C"}, {"A", "B", "C"}};
    auto w = Window(RegionSession(WriteUserFile(dir.path(), f)));
    w->show();
    ASSERT_TRUE(w->UpdateSession());
    bmSession& s = *w->GetSession();
    ASSERT_EQ(s.GetUserSelectedUseCohortSize(), 6);
    {
        // The values of a by-variable name no cohort when the session's labels are others.
        s.ClearCohortLabelVector();
        for (const char* sLabel : {"x/Male", "x/Female"}) s.AddCohortLabel(sLabel);
        dlgSelectCohorts stale(s, false, {});
        stale.SetChecked(0, 0, false);
        stale.SetChecked(0, 0, true);
        prompter.Clear();
        stale.accept();
        EXPECT_NE(stale.result(), QDialog::Accepted);
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title, "Error");
        EXPECT_TRUE(prompter.Last().text.contains("Region = \"A\"")) << prompter.Last().text.toStdString();
    }
    s.ClearUserSelectedCohortsVector();
    for (int i = 0; i < 6; ++i) s.PushBackUserSelectedCohortVector(false);
    prompter.Clear();
    EXPECT_THROW(w->Execute(true), BmException);
    prompter.Clear();
    EXPECT_FALSE(w->Execute(false));
    ASSERT_GE(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, "Error - No Cohort Selected");
}

// A session saved while the quoted label was split holds its pieces in the by-variable's
// format and flags for a cohort list of another length. Opened over the very data file,
// the format is brought in line with the data (each change named) and the stale flags are
// not applied to other cohorts: every cohort is selected again, and the user is told.
TEST(SessionUserFiles, AStoredSessionWithSplitLabelsIsReconciledWithItsDataFileByName)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    const UserFile f{"quoted.csv", "", "\n", true, {"Z\xC3\xBCrich", "Bern, Stadt", "Genf"}, {}};
    bmSession s = RegionSession(WriteUserFile(dir.path(), f));
    BmFormat split;
    split.SetDataType('A');
    for (const char* sValue : {"Z\xC3\xBCrich", "\"Bern", "Genf"}) split.AddLine(sValue, sValue, -1);
    s.GetByVar(0)->SetFormat(&split);
    s.ClearUserSelectedCohortsVector();
    for (int i = 0; i < 8; ++i) s.PushBackUserSelectedCohortVector(i % 2 == 0);
    const QString path = dir.path() + "/stored.bms";
    s.Write(path.toUtf8().constData());

    auto w = std::make_unique<frmSession>(0, nullptr);
    ASSERT_TRUE(w->SetupSession(path, 1.0));
    bool bNamed = false, bReset = false;
    for (const PromptRequest& r : prompter.Asked()) {
        if (r.title == "By-Variable Values Changed") {
            bNamed = r.text.contains("By-variable Region:") && r.text.contains("not in the data file: \"\"Bern\"") &&
                     r.text.contains("new in the data file: \"Bern, Stadt\"");
            EXPECT_TRUE(bNamed) << r.text.toStdString();
        }
        if (r.title == "Cohort Selection Reset") bReset = true;
    }
    EXPECT_TRUE(bNamed);
    EXPECT_FALSE(bReset) << "the flags were already dropped with the changed format";
    const BmFormat* pFormat = w->GetSession()->GetByVar(0)->GetFormat();
    std::set<std::string> values;
    for (int32_t k = 0; k < pFormat->GetNumLines(); ++k) values.insert(pFormat->GetValue(k).GetCString());
    EXPECT_EQ(values, (std::set<std::string>{"Z\xC3\xBCrich", "Bern, Stadt", "Genf"}));
    const bmSession& opened = *w->GetSession();
    ASSERT_EQ(opened.GetUserSelectedUseCohortSize(), 6);
    EXPECT_EQ(opened.GetNumSelectedCohorts(), 6);
    EXPECT_EQ(w->lblCohortsSelected->text(), "All cohorts to be executed.");
}

// Flags stored for a cohort list of another length (the formats matching) are not laid
// over the cohorts of the data file either.
TEST(SessionUserFiles, StoredFlagsForAnotherNumberOfCohortsAreResetWithAMessage)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    const UserFile f{"plain.csv", "", "\n", false, {"A", "B", "C"}, {}};
    bmSession s = RegionSession(WriteUserFile(dir.path(), f));
    s.ClearUserSelectedCohortsVector();
    for (int i = 0; i < 4; ++i) s.PushBackUserSelectedCohortVector(false);
    const QString path = dir.path() + "/stored.bms";
    s.Write(path.toUtf8().constData());
    auto w = std::make_unique<frmSession>(0, nullptr);
    ASSERT_TRUE(w->SetupSession(path, 1.0));
    bool bReset = false;
    for (const PromptRequest& r : prompter.Asked())
        if (r.title == "Cohort Selection Reset") {
            bReset = true;
            EXPECT_EQ(r.text, "The session stores a selection for 4 cohorts, but its data file makes 6 cohorts.  Every "
                              "cohort is selected for execution again; use Exclude... on the Input tab to exclude cohorts.");
        }
    EXPECT_TRUE(bReset);
    EXPECT_EQ(w->GetSession()->GetNumSelectedCohorts(), 6);
}

// A file with a header and no data (and one emptied after it was opened) went on to
// "An unexpected exception occurred" or to asking for an independent variable; Execute
// now names the file and says what to do.
TEST(SessionUserFiles, AFileWithoutDataIsNamedAtExecute)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    const UserFile f{"plain.csv", "", "\n", false, {"A"}, {}};
    const std::string path = WriteUserFile(dir.path(), f);
    auto w = Window(RegionSession(path));
    w->show();
    for (const char* bytes : {"Region,Sex,Year,Rate,SE\n", "Region,Sex,Year,Rate,SE\r\n\r\n", ""}) {
        SCOPED_TRACE(bytes);
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        prompter.Clear();
        EXPECT_FALSE(w->Execute(false));
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title, "Error - No Data");
        EXPECT_EQ(prompter.Last().text, QStringLiteral("The data file \"%1\" holds no data: it is empty, or it holds only a "
                                                       "header line or blank lines.  Choose a data file with at least one "
                                                       "line of data on the Input File tab.")
                                            .arg(QString::fromStdString(path)));
    }
}
