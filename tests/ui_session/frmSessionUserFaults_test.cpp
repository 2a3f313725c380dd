// Tests of faults a user met in the session window: handlers that raised, decimal commas, a replacement data file, file
// kinds in capitals.
#include "SessionTestSupport.h"
#include "tests/support/bmSessionWindowDriver.h"

#include "app/frmMain.h"
#include "foundation/BmFormat.h"
#include "tests/support/BmTestSupport.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/session/dlgByVarFilter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace bmSessionWindowTest;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A copy of a fixture in a folder of the test's own, so that the test may remove it.
std::string CopyOf(const QTemporaryDir& dir, const char* name, const char* as = nullptr)
{
    const std::string to = (dir.path() + "/" + (as ? as : name)).toStdString();
    QFile::remove(Q(to));
    EXPECT_TRUE(QFile::copy(Q(Data(name)), Q(to)));
    return to;
}

// The incidence rates session over a copy of its data file.
std::unique_ptr<frmSession> RatesWindowOn(const std::string& file)
{
    bmSession s;
    RatesSession(s);
    s.SetString(S::STR_DATA_FILE, file.c_str());
    return Window(s);
}

bool AskedDialog(const AnsweringPrompter& p, const char* name)
{
    for (const PromptRequest& r : p.Asked())
        if (r.dialog == QLatin1String(name)) return true;
    return false;
}

void Click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    QApplication::processEvents();
}

} // namespace

// "&Define..." on an independent variable that has no format raised out of the button (the
// definition dialog asked for a format that was not there): the variable now gets one line
// per value of its column, and the dialog opens on it.
TEST(SessionUserFaults, DefineGivesTheIndependentVariableAFormatFromItsValuesFirst)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    auto w = RatesWindowOn(CopyOf(dir, "incidence_rates.txt"));
    const bmVariable* pYear = w->GetSession()->GetVar(2);
    ASSERT_FALSE(pYear->HasFormat());
    ASSERT_TRUE(w->btnDefineIndVar->isEnabled());
    prompter.Clear();
    Click(w->btnDefineIndVar);
    EXPECT_TRUE(AskedDialog(prompter, "dlgVariableDefine"));
    EXPECT_FALSE(AskedDialog(prompter, "dlgException"));
    ASSERT_TRUE(pYear->HasFormat());
    // The fixture's first cohort runs from 1997 to 2021, one line a year.
    const BmFormat* pFormat = pYear->GetFormat();
    ASSERT_EQ(pFormat->GetNumLines(), 25);
    for (int32_t i = 0; i < 25; ++i) {
        const std::string sYear = std::to_string(1997 + i);
        EXPECT_EQ(std::string(pFormat->GetValue(i).GetCString()), sYear);
        EXPECT_EQ(std::string(pFormat->GetLabel(i).GetCString()), sYear);
        EXPECT_EQ(std::string(pFormat->GetDisplayLabel(i).GetCString()), sYear);
    }
}

// With the data file gone, the values cannot be read: the window says so in its own words
// and opens no dialog.
TEST(SessionUserFaults, DefineWithoutReadableValuesShowsTheIndependentVariableError)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    const std::string file = CopyOf(dir, "incidence_rates.txt");
    auto w = RatesWindowOn(file);
    ASSERT_TRUE(QFile::remove(Q(file)));
    prompter.Clear();
    Click(w->btnDefineIndVar);
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, "Error with Independent Variable");
    EXPECT_EQ(prompter.Last().text,
              "Bendmark encountered a problem reading your independent variable values.  Does your file contain column "
              "headers?  If so, please check the \"File contains column headers\" box and try again.");
    EXPECT_FALSE(w->GetSession()->GetVar(2)->HasFormat());
}

// The reading options read the data file again; with the file gone their handlers raised out
// of the click. Each now shows the error and the window goes on.
TEST(SessionUserFaults, ReadingOptionsOverAVanishedFileShowTheErrorAndTheWindowGoesOn)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    const std::string file = CopyOf(dir, "incidence_rates.txt");
    auto w = RatesWindowOn(file);
    // The delimiter and header boxes of a session are locked; a user unlocks them by opening
    // the file as data, which this stands for.
    w->chkHasColumnHeaders->setEnabled(true);
    for (QRadioButton* r : {w->rdoTab, w->rdoComma}) r->setEnabled(true);
    w->rdoTab->parentWidget()->setEnabled(true);
    ASSERT_TRUE(QFile::remove(Q(file)));
    struct Case {
        const char* what;
        QWidget* control;
    } cases[] = {{"Column Headers", w->chkHasColumnHeaders}, {"Comma", w->rdoComma}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.Clear();
        Click(c.control);
        EXPECT_TRUE(AskedDialog(prompter, "dlgException"));
    }
    EXPECT_EQ(w->edtInputFile->text(), Q(file)) << "the window keeps its session";
}

// Numbers typed or pasted with a decimal comma passed the check and were stored as 0: the
// check and the store now read them alike, a comma as the decimal point.
TEST(SessionUserFaults, DecimalCommaNumbersAreStoredAsTheCheckReadsThem)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    s.SetInt(S::MIN_BENDMARKS, 0);
    auto w = Window(s);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    Click(w->chkMADWD);
    Click(w->rdoPermutationTest);
    ASSERT_TRUE(w->edtPSI->isEnabled());
    ASSERT_TRUE(w->edtAlpha->isEnabled());
    // Pasted (the box's Paste, as its menu and the keyboard give it), as the key filters let no comma through.
    auto paste = [](QLineEdit* box, const QString& text) {
        QApplication::clipboard()->setText(text);
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        box->paste();
    };
    paste(w->edtPSI, QStringLiteral("0,5"));
    ASSERT_EQ(w->edtPSI->text(), "0,5");
    paste(w->edtAlpha, QStringLiteral("0,01"));
    ASSERT_EQ(w->edtAlpha->text(), "0,01");
    // The pairwise box and the clustering box take a session's value the same way.
    w->edtPairwiseCompOverallSig->setText(QStringLiteral("0,1"));
    w->edtEta->setText(QStringLiteral("2,5"));
    QString sText;
    bool bShown = false;
    w->CheckParameters(sText, bShown);
    EXPECT_FALSE(sText.contains("Psi")) << sText.toStdString();
    EXPECT_FALSE(sText.contains("Significance Level")) << sText.toStdString();
    ASSERT_TRUE(w->UpdateSession());
    const bmSession& stored = *w->GetSession();
    struct Case {
        const char* what;
        int option;
        double expected;
    } cases[] = {{"Min. PPD", S::MADWD_PSI, 0.5},
                 {"overall significance level", S::PERM_ALPHA, 0.01},
                 {"pairwise significance level", S::PAIRWISE_ALPHA, 0.1},
                 {"clustering PPD", S::CLUSTER_ETA, 2.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(stored.GetDouble(c.option), c.expected);
    }
    EXPECT_EQ(w->edtPSI->text(), "0.5") << "the box shows the number as it was stored";
}

namespace {

using bmSessionDriver::NoWindows;
using bmSessionDriver::WaitFor;

class EndsShell : public bmRunShell {
public:
    void RunEnded(const bmRunEndReport& report) override { ends.push_back(report); }
    std::vector<bmRunEndReport> ends;
};

} // namespace

// A data file chosen in place of a missing one never reached the session: the cohort list was
// built from the old path, and every Execute failed again. The chosen file is now the
// session's before anything reads it, and the run starts on it.
TEST(SessionUserFaults, AReplacementDataFileIsTheOneTheRunReads)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    EndsShell shell;
    bmRunShell::Install(&shell);
    NoWindows factory;
    {
        frmMain main(QStringList(), factory);
        const std::string file = CopyOf(dir, "incidence_rates.txt");
        const std::string moved = CopyOf(dir, "incidence_rates.txt", "moved_rates.txt");
        bmSession s;
        RatesSession(s);
        s.SetString(S::STR_DATA_FILE, file.c_str());
        s.SetInt(S::MAX_BENDMARKS, 1);
        s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
        s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
        auto w = std::make_unique<frmSession>(0, &main);
        ASSERT_TRUE(w->SetupSession(s, 1.0, 1, QString()));
        w->show();
        ASSERT_TRUE(QFile::remove(Q(file)));
        prompter.Clear();
        prompter.ScriptFiles({Q(moved)});
        const bool bStarted = w->Execute(true);
        PromptRequest asked;
        for (const PromptRequest& r : prompter.Asked())
            if (r.kind == PromptKind::OpenFile) asked = r;
        EXPECT_EQ(asked.title, "Select Input Data File");
        EXPECT_EQ(asked.filter,
                  "Input Data Files (*.csv, *.gz, *.txt, *.xlsx, *.xls)|*.csv; *.gz; *.txt; *.xlsx; *.xls;");
        ASSERT_TRUE(bStarted);
        BmString sData;
        w->GetSession()->GetString(S::STR_DATA_FILE, &sData);
        EXPECT_EQ(std::string(sData.GetCString()), moved);
        EXPECT_EQ(w->GetNumCohorts(), 16);
        ASSERT_TRUE(WaitFor([&] { return w->ProgressWindowCount() == 0; }));
        ASSERT_EQ(shell.ends.size(), 1u);
        EXPECT_EQ(shell.ends[0].eEnd, bmRunEnd::Succeeded) << shell.ends[0].sError.toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bmRunShell::Install(nullptr);
}

// A gzip data file named in capitals was read as plain text: the preview showed its compressed bytes.
TEST(SessionUserFaults, ADataFileNamedInCapitalsIsReadByItsKind)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    const std::string upper = CopyOf(dir, "tab.txt.gz", "TAB.TXT.GZ");
    const std::string lower = CopyOf(dir, "tab.txt.gz", "tab.txt.gz");
    auto rows = [](const std::string& file) {
        auto w = std::make_unique<frmSession>(0, nullptr);
        EXPECT_TRUE(w->SetupSession(Q(file), 1.0));
        QStringList cells;
        for (int r = 0; r < w->m_pPreviewModel->rowCount(); ++r)
            for (int c = 0; c < w->m_pPreviewModel->columnCount(); ++c)
                if (QStandardItem* item = w->m_pPreviewModel->item(r, c)) cells << item->text();
        return std::make_pair(w->m_pPreviewModel->rowCount(), cells);
    };
    const auto expected = rows(lower);
    ASSERT_GT(expected.first, 0);
    EXPECT_EQ(rows(upper), expected);
}

// A click on a value's check box toggled it twice, so nothing changed; a click anywhere on a
// value toggles it once.
TEST(SessionUserFaults, AClickOnAByVariableValueTogglesItOnce)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s);
    auto w = Window(s);
    w->CheckForByVarFormats();
    dlgByVarFilter dialog(*w->GetSession());
    dialog.show();
    QApplication::processEvents();
    QListWidget* values = dialog.lstValues;
    ASSERT_GT(values->count(), 1);
    QListWidgetItem* first = values->item(0);
    QListWidgetItem* second = values->item(1);
    ASSERT_EQ(first->checkState(), Qt::Checked);
    // The check box of the first value, where the list's style draws it.
    QStyleOptionViewItem option;
    option.initFrom(values->viewport());
    option.rect = values->visualItemRect(first);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = first->text();
    option.checkState = first->checkState();
    const QRect box = values->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, values);
    ASSERT_TRUE(box.isValid());
    ASSERT_TRUE(option.rect.contains(box))
        << box.x() << "," << box.y() << " in " << option.rect.x() << "," << option.rect.y();
    QTest::mouseClick(values->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(first->checkState(), Qt::Unchecked);
    QTest::mouseClick(values->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(first->checkState(), Qt::Checked);
    // On the value's text.
    const QRect text = values->visualItemRect(second);
    QTest::mouseClick(values->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(text.right() - 4, text.center().y()));
    EXPECT_EQ(second->checkState(), Qt::Unchecked);
}

namespace {

class LogShell : public bmRunShell {
public:
    void WriteErrorLine(const QString& line) override { lines << line; }
    QStringList lines;
};

} // namespace

// A batch shows no window: an error while the controls are stored goes to its error log,
// with the call path it had, before it is passed on.
TEST(SessionUserFaults, AnErrorWhileStoringTheControlsIsWrittenToTheBatchLog)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    LogShell shell;
    bmRunShell::Install(&shell);
    const std::string file = CopyOf(dir, "incidence_rates.txt");
    auto w = RatesWindowOn(file);
    ASSERT_TRUE(QFile::remove(Q(file)));
    EXPECT_THROW(w->UpdateSession(), BmException);
    bmRunShell::Install(nullptr);
    ASSERT_EQ(shell.lines.size(), 1);
    EXPECT_TRUE(shell.lines[0].startsWith("  UpdateSession - Exception: ")) << shell.lines[0].toStdString();
    EXPECT_TRUE(shell.lines[0].contains("CheckForByVarFormats()")) << shell.lines[0].toStdString();
    EXPECT_FALSE(shell.lines[0].contains("UpdateSession() of")) << "the call path as it reached the store";
}

// By-variables belong to an independent variable: a click on their list before one is chosen says so.
TEST(SessionUserFaults, AClickOnTheByVariablesBeforeAnIndependentVariableSaysToChooseItFirst)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    RatesSession(s, false);
    auto w = Window(s);
    w->show();
    QApplication::processEvents();
    ASSERT_LT(w->ddlIndependentVariable->currentIndex(), 0);
    prompter.Clear();
    QTest::mouseClick(w->lvwByVars->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, "Error");
    EXPECT_EQ(prompter.Last().text, "You must choose your independent variable before setting the by-variables");
    // With the independent variable chosen the list is the user's to click.
    w->ddlIndependentVariable->setCurrentIndex(2);
    prompter.Clear();
    QTest::mouseClick(w->lvwByVars->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(prompter.Count(), 0u);
}

// The bundled jump sample stored the jump location 1999 where the window itself stores the
// midpoint 1999.5 for a coding change after 1999, so its results read "Jump Location
// 1999.0000": the sample holds what the window writes.
TEST(SessionUserFaults, TheBundledJumpSampleHoldsTheLocationTheWindowStores)
{
    QTemporaryDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    for (const char* name : {"Sample.Jump.CR.Standard.Session.bms", "Sample.Jump.CR.Standard.Data.txt"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples/") + name, dir.path() + "/" + name));
    auto w = std::make_unique<frmSession>(0, nullptr);
    ASSERT_TRUE(w->SetupSession(dir.path() + "/Sample.Jump.CR.Standard.Session.bms", 1.0));
    EXPECT_DOUBLE_EQ(w->GetSession()->GetDouble(S::JUMP_LOCATION), 1999.5);
    EXPECT_EQ(w->edtJumpLocation->text(), "1999.5");
    // The window's own rule for the last observation of the old coding gives the same.
    const int i1999 = w->cmbLastObsOldCode->findText("1999");
    ASSERT_GE(i1999, 0);
    w->cmbLastObsOldCode->setCurrentIndex(i1999 == 0 ? 1 : 0);
    w->cmbLastObsOldCode->setCurrentIndex(i1999);
    EXPECT_EQ(w->edtFirstObsNewCode->text(), "2000");
    EXPECT_EQ(w->edtJumpLocation->text(), "1999.5");
}
