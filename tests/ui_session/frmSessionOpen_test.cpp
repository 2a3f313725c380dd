// Tests of opening files in the session window: every kind, the load errors, moved and changed data files, templates.
#include "SessionTestSupport.h"

#include "app/bmRegistry.h"
#include "foundation/BmFormat.h"
#include "ui/run/bmRunInterfaces.h"
#include "session/bmVariable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <string>
#include <vector>

#include <sys/stat.h>

using namespace bmSessionWindowTest;

namespace {

QStringList Items(QComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
}

// Copies the names into std::string, so that whole lists can be compared with == and are readable
// in a failure report.
std::vector<std::string> Columns(const frmSession& w)
{
    std::vector<std::string> v;
    for (const BmString& s : w.GetColumns()) v.emplace_back(s.GetCString());
    return v;
}

// Gives each test its own temporary folder and a prompter that records and answers the dialogs.
// Files are placed with Copy, opened with Open, and the outcome is read from m_bOpened and
// SessionErrors.
class SessionOpen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const char* name) const { return m_dir.path() + "/" + name; }
    // Puts a fixture into the temporary folder and returns its full path. QFile::copy does not
    // overwrite, so an earlier copy is removed first. A name with a subfolder needs that folder to
    // exist already.
    QString Copy(const char* fixture, const char* name = nullptr)
    {
        const QString target = Path(name ? name : fixture);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QString::fromStdString(Data(fixture)), target));
        // The copy takes over the permissions of its source, which may be read-only, while some
        // tests append to the file.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    // Returns the window even when the setup failed, so a test can still inspect it. Success goes
    // to m_bOpened, which each further call overwrites; check it before opening the next file.
    std::unique_ptr<frmSession> Open(const QString& file)
    {
        auto w = std::make_unique<frmSession>(0, nullptr);
        m_bOpened = w->SetupSession(file, 1.0);
        return w;
    }
    // Session error dialogs asked so far, with their texts.
    QStringList SessionErrors() const
    {
        // Picks the prompts by dialog name, so warnings and questions are not counted as load
        // errors. They pile up until the prompter is cleared.
        QStringList l;
        for (const PromptRequest& r : m_prompter.Asked())
            if (r.dialog == "dlgSessionError") l << r.text;
        return l;
    }

    QTemporaryDir m_dir;
    AnsweringPrompter m_prompter;
    // Must stay declared after m_prompter: members are built in order and destroyed in reverse, so
    // the scope ends while the prompter it refers to still exists.
    ScopedPrompter m_scope{m_prompter};
    bool m_bOpened = false;
};

TEST_F(SessionOpen, DelimitedTextFilesOfEveryKindOpenWithTheirColumnsAndDelimiter)
{
    // An empty column list means that the columns of that file are not compared.
    struct Case {
        const char* file;
        int delimiter;
        std::vector<std::string> columns;
    } cases[] = {
        {"tab.txt", S::DELIM_TAB, {"Year", "Rate", "SE"}},
        {"tab.txt.gz", S::DELIM_TAB, {"Year", "Rate", "SE"}},
        {"comma.csv", S::DELIM_COMMA, {"Year", "Rate"}},
        {"semicolon.txt", S::DELIM_SEMICOLON, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto w = Open(QString::fromStdString(Data(c.file)));
        ASSERT_TRUE(m_bOpened);
        EXPECT_EQ(w->GetFileType(), S::DATA_FILE);
        EXPECT_EQ(w->GetSession()->GetInt(S::DELIMITER), c.delimiter);
        if (!c.columns.empty()) {
            EXPECT_EQ(Columns(*w), c.columns);
        }
        // The window shows the path as it was given, for the gzip file too.
        EXPECT_EQ(w->edtInputFile->text().toStdString(), Data(c.file));
        // A session made from a data file exists only in the window so far, hence it counts as
        // unsaved at once.
        EXPECT_TRUE(w->NeedsToBeSaved());
        BmString s;
        // GetString fills the BmString passed to it and also returns its text, so one variable
        // serves both look-ups.
        EXPECT_STREQ(w->GetSession()->GetString(S::STR_FILE_VERSION, &s), "5.02");
        EXPECT_STREQ(w->GetSession()->GetString(S::STR_PROGRAM_VERSION, &s), "V5.0.2");
        EXPECT_EQ(w->cmbRunType->currentText(), "Provided in Data File");
    }
    EXPECT_TRUE(SessionErrors().isEmpty());
}

TEST_F(SessionOpen, LoadErrorsAreShownOnceAndTheWindowDoesNotOpen)
{
    // The file exists and can be read, which sets it apart from the missing file below: here it is
    // the kind of file that cannot be opened.
    const QString sJunk = Path("notes.xyz");
    {
        QFile f(sJunk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no session\n");
    }
    struct Case {
        QString file;
        QString error;
    } cases[] = {
        {sJunk, "Bendmark is unable to open this file:  " + sJunk},
        {Path("gone.txt"), "File " + Path("gone.txt") + " does not exist./n"},
        {QString(), "Invalid filename./n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Cleared for each case, because the check for exactly one error would otherwise count
        // those of the cases before.
        m_prompter.Clear();
        auto w = Open(c.file);
        EXPECT_FALSE(m_bOpened);
        ASSERT_EQ(SessionErrors().size(), 1);
        EXPECT_EQ(SessionErrors().front(), c.error);
    }
}

TEST_F(SessionOpen, SessionFileOpensSavedWithItsRolesAndChecksum)
{
    // The session is pointed at a copy in the temporary folder, so the stored path is absolute and
    // valid when the file is opened again.
    const QString sData = Copy("incidence_rates.txt");
    bmSession s;
    RatesSession(s);
    s.SetString(S::STR_DATA_FILE, sData.toUtf8().constData());
    s.Write(Path("rates.bms").toUtf8().constData());

    auto w = Open(Path("rates.bms"));
    ASSERT_TRUE(m_bOpened);
    EXPECT_EQ(w->GetFileType(), S::SESSION_FILE);
    // Nothing had to be adjusted while loading, so the window must not ask to save; compare the
    // moved data file further down, where the path changes.
    EXPECT_FALSE(w->NeedsToBeSaved());
    EXPECT_EQ(Columns(*w), (std::vector<std::string>{"Site", "Sex", "Year", "Rate", "StandardError"}));
    EXPECT_EQ(w->ddlIndependentVariable->currentText(), "Year");
    EXPECT_EQ(w->GetNumCohorts(), 16);
    EXPECT_FALSE(w->chkHasColumnHeaders->isEnabled());
    EXPECT_FALSE(w->ShowCheckSumMessage());
    // The checksum is the SHA-1 of the file's bytes, computed here independently.
    QFile f(sData);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The session keeps the digest as upper-case hexadecimal, hence toUpper. A SHA-1 has 20 bytes,
    // which gives the 40 characters checked below.
    const QString sExpected = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex().toUpper());
    BmString sStored;
    w->GetSession()->GetDataFileChecksum(&sStored);
    EXPECT_EQ(QString::fromUtf8(sStored.GetCString()), sExpected);
    EXPECT_EQ(sExpected.size(), 40);
    EXPECT_TRUE(SessionErrors().isEmpty());
}

TEST_F(SessionOpen, StoredFinalSelectedModelChoiceOutlivesTheSettingsDefault)
{
    // The settings' default is for sessions made in the window; a saved session (and so
    // a batch run of it) keeps the choice its file holds.
    struct Case {
        bool stored;
        bool settingsDefault;
    };
    // The two mixed pairs show which source wins; with equal values a mix-up of file and default
    // would go unnoticed.
    const Case cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    const QString sData = Copy("incidence_rates.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", default " << c.settingsDefault);
        // Set through a temporary object and still in force for the windows opened later, so the
        // default lives outside the object. It has to be set before the windows are built.
        bmRegistry().SetFSMDefault(c.settingsDefault);
        bmSession s;
        RatesSession(s);
        s.SetString(S::STR_DATA_FILE, sData.toUtf8().constData());
        // The choice belongs to the empirical quantile method, so that method is selected for the
        // session to make the check box meaningful.
        s.SetInt(S::AAPC_CI_METHOD, S::CI_EMPIRICAL_QUANTILE);
        s.SetBool(S::EMPQ_FINAL_MODEL_ONLY, c.stored);
        s.Write(Path("empq.bms").toUtf8().constData());

        auto w = Open(Path("empq.bms"));
        ASSERT_TRUE(m_bOpened) << SessionErrors().join("|").toStdString();
        EXPECT_EQ(w->chkEmpQFSMOnly->isChecked(), c.stored);
        // Writes the controls back into the session. If the window had filled the check box from
        // the default, this step would replace the stored choice, and the session would then count
        // as changed.
        ASSERT_TRUE(w->UpdateSession());
        EXPECT_EQ(w->GetSession()->GetBool(S::EMPQ_FINAL_MODEL_ONLY), c.stored);
        EXPECT_FALSE(w->NeedsToBeSaved());

        // A new session from the data file takes the default.
        auto n = Open(sData);
        ASSERT_TRUE(m_bOpened) << SessionErrors().join("|").toStdString();
        // Asserted first because the final model check box goes with this method; a new session is
        // expected to start with it.
        ASSERT_TRUE(n->rdoAAPCResamplingEmpirical->isChecked());
        EXPECT_EQ(n->chkEmpQFSMOnly->isChecked(), c.settingsDefault);
    }
    // The default outlasts this test, so it is put back for the tests that follow.
    bmRegistry().SetFSMDefault(false);
}

TEST_F(SessionOpen, ChangedDataFileRaisesTheChecksumNoticeExceptForOldSessions)
{
    const QString sData = Copy("incidence_rates.txt");
    bmSession s;
    RatesSession(s);
    s.SetString(S::STR_DATA_FILE, sData.toUtf8().constData());
    // The checksum has to be taken before the extra row is appended below, so that the session
    // file describes the old content.
    s.SetDataFileChecksum(frmSession::ComputeChecksumForFile(sData).toUtf8().constData());
    s.Write(Path("rates.bms").toUtf8().constData());
    {
        QFile f(sData);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // One more data row in the same five columns: the file still loads, only its bytes differ.
        f.write("Stomach\tFemale\t2022\t5.0\t0.3\n");
    }
    auto w = Open(Path("rates.bms"));
    ASSERT_TRUE(m_bOpened);
    // A changed file does not stop the opening. The window merely remembers that a notice is due.
    EXPECT_TRUE(w->ShowCheckSumMessage());
    // The notice comes with the window's first display.
    m_prompter.Clear();
    // Prompts from the opening were cleared just before, so the single one counted here comes from
    // show().
    w->show();
    ASSERT_EQ(m_prompter.Count(), 1u);
    EXPECT_EQ(m_prompter.Last().title, "Warning");
    EXPECT_EQ(m_prompter.Last().text, "The data file for this session has changed since the session was last saved.");

    // A session of file version 4.5 knows no checksum comparison.
    bmSession old;
    RatesSession(old);
    old.SetString(S::STR_DATA_FILE, sData.toUtf8().constData());
    old.SetDataFileChecksum("0000000000000000000000000000000000000000");
    old.SetString(S::STR_FILE_VERSION, "4.5");
    auto w2 = Window(old);
    // For version 4.5 the check reports a match whatever checksum is stored, although the file was
    // changed above.
    EXPECT_TRUE(w2->CheckSessionChecksumAgainstCurrentDatafile(BmString(sData.toUtf8().constData())));
    EXPECT_FALSE(w2->ShowCheckSumMessage());
    // Only the version is altered; window, stored checksum and file stay the same. The result
    // turns from true to false, which places the limit between 4.5 and 4.6.
    w2->GetSession()->SetString(S::STR_FILE_VERSION, "4.6");
    EXPECT_FALSE(w2->CheckSessionChecksumAgainstCurrentDatafile(BmString(sData.toUtf8().constData())));
    EXPECT_TRUE(w2->ShowCheckSumMessage());
}

TEST_F(SessionOpen, MovedDataFileIsFoundInTheSessionsFolderWithoutAsking)
{
    const QString sData = Copy("incidence_rates.txt");
    bmSession s;
    RatesSession(s);
    // The folder does not exist, but the file name equals that of the copy beside the session, and
    // the look-up goes by that name.
    s.SetString(S::STR_DATA_FILE, "/no/such/folder/incidence_rates.txt");
    s.Write(Path("moved.bms").toUtf8().constData());
    auto w = Open(Path("moved.bms"));
    ASSERT_TRUE(m_bOpened);
    EXPECT_EQ(m_prompter.Count(), 0u);
    BmString sNow;
    w->GetSession()->GetString(S::STR_DATA_FILE, &sNow);
    EXPECT_EQ(QString::fromUtf8(sNow.GetCString()), sData);
    // The session now holds another path than its file does, so it has to be saved to keep it.
    EXPECT_TRUE(w->NeedsToBeSaved());

    // A bare name is looked up beside the session too, never in the working directory;
    // a Windows path is converted before the look-up.
    bmSession bare;
    RatesSession(bare);
    bare.SetString(S::STR_DATA_FILE, "incidence_rates.txt");
    bare.Write(Path("bare.bms").toUtf8().constData());
    // It names the file beside the session, so finding it there is no move: the session
    // opens saved, whether or not the working directory holds a file of that name.
    QTemporaryDir elsewhere;
    const QString sWasCurrent = QDir::currentPath();
    // The first folder holds a file of the bare name, the second is empty. Both passes must give
    // the same path and the same saved state.
    for (const QString& sCurrent : {m_dir.path(), elsewhere.path()}) {
        SCOPED_TRACE(sCurrent.toStdString());
        ASSERT_TRUE(QDir::setCurrent(sCurrent));
        m_prompter.Clear();
        auto w2 = Open(Path("bare.bms"));
        // The working directory belongs to the whole process. It is restored right after the
        // opening and before the assertions, since a failed one would leave the test at once.
        QDir::setCurrent(sWasCurrent);
        ASSERT_TRUE(m_bOpened);
        EXPECT_EQ(m_prompter.Count(), 0u);
        w2->GetSession()->GetString(S::STR_DATA_FILE, &sNow);
        EXPECT_EQ(QString::fromUtf8(sNow.GetCString()), sData);
        EXPECT_FALSE(w2->NeedsToBeSaved());
    }
    // The session file x.bms is never written: only its folder matters for the look-up.
    // "C:\data\incidence_rates.txt" ends up as the copy of incidence_rates.txt in that folder.
    EXPECT_EQ(frmSession::ResolveStoredPath(BmString("C:\\data\\incidence_rates.txt"), BmString(Path("x.bms").toUtf8().constData())),
              BmString(sData.toUtf8().constData()));
}

TEST_F(SessionOpen, ARelativeDataPathIsTakenUnderTheSessionsFolderNeverTheWorkingDirectory)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("sub"));
    // At this point the data file exists only in the subfolder. A copy directly beside the session
    // would offer a second match and is added further down.
    const QString sData = Copy("incidence_rates.txt", "sub/incidence_rates.txt");
    bmSession s;
    RatesSession(s);
    s.SetString(S::STR_DATA_FILE, "sub/incidence_rates.txt");
    s.Write(Path("relative.bms").toUtf8().constData());
    // The working directory holds a decoy at the same relative path.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath("sub"));
    // With the decoy in place, a path wrongly taken from the working directory would also open, so
    // the test has to compare the full path and not just the success.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Data("incidence_rates.txt")), elsewhere.path() + "/sub/incidence_rates.txt"));
    const QString sWasCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    auto w = Open(Path("relative.bms"));
    QDir::setCurrent(sWasCurrent);
    ASSERT_TRUE(m_bOpened);
    EXPECT_EQ(m_prompter.Count(), 0u);
    BmString sNow;
    w->GetSession()->GetString(S::STR_DATA_FILE, &sNow);
    EXPECT_EQ(QString::fromUtf8(sNow.GetCString()), sData);
    // The stored relative path was right, so resolving it to a full one is no change that needs
    // saving.
    EXPECT_FALSE(w->NeedsToBeSaved());

    const BmString sSession(Path("relative.bms").toUtf8().constData());
    struct Case {
        const char* sStored;
        QString sExpected;
    } cases[] = {
        {"sub/incidence_rates.txt", sData},
        {"./sub/../sub/incidence_rates.txt", sData},
        // Not under the session's folder: the file of that name beside the session, else the
        // place under the folder, which the caller then reports missing.
        {"gone/incidence_rates.txt", Path("incidence_rates.txt")},
        {"gone/other.txt", Path("gone/other.txt")},
    };
    // Needed for the third case: "gone" does not exist, so the name alone is looked for beside the
    // session and must be found there. The fourth case has no such file and keeps its place under
    // the folder.
    Copy("incidence_rates.txt");
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sStored);
        EXPECT_EQ(QString::fromUtf8(frmSession::ResolveStoredPath(BmString(c.sStored), sSession).GetCString()), c.sExpected);
    }
    QDir::setCurrent(sWasCurrent);
}

TEST_F(SessionOpen, MissingDataFileIsAskedForAndNoAnswerMeansNoWindow)
{
    bmSession s;
    RatesSession(s);
    s.SetString(S::STR_DATA_FILE, "/no/such/folder/elsewhere.txt");
    s.Write(Path("lost.bms").toUtf8().constData());
    // No answer was scripted, so the warning and the file dialog both go by without a choice, and
    // the setup has to give up.
    auto w = Open(Path("lost.bms"));
    EXPECT_FALSE(m_bOpened);
    // A copy of the list, since the prompter is cleared for the second half of the test.
    const std::vector<PromptRequest> asked = m_prompter.Asked();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Warning");
    EXPECT_EQ(asked[0].text, "Data file \"/no/such/folder/elsewhere.txt\" does not exist or has been moved.\nYou will have to "
                             "browse to find it.");
    EXPECT_EQ(asked[1].kind, PromptKind::OpenFile);
    // The file dialog is offered the bare name, without the folder that does not exist.
    EXPECT_EQ(asked[1].fileName, "elsewhere.txt");

    m_prompter.Clear();
    const QString sData = Copy("incidence_rates.txt", "chosen.txt");
    // The answers are queued before the opening, in which both dialogs appear: OK for the warning,
    // then the chosen file. Its name differs from the stored one, so the user's choice counts, not
    // the name.
    m_prompter.ScriptButton(PromptOk);
    m_prompter.ScriptFiles({sData});
    auto w2 = Open(Path("lost.bms"));
    ASSERT_TRUE(m_bOpened);
    // The path picked by the user replaces the stored one, so the session differs from its file.
    EXPECT_TRUE(w2->NeedsToBeSaved());
    EXPECT_EQ(w2->edtInputFile->text(), sData);
}

TEST_F(SessionOpen, ADataFileThatIsAFolderPipeOrDeviceIsNamedForWhatItIsNotAskedForAsMissing)
{
    const QString sPipe = Path("pipe.txt");
    // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here.
    // The test would hang if the path were opened before its kind was known.
    ASSERT_EQ(::mkfifo(sPipe.toUtf8().constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("folder.txt"));
    const struct Case {
        QString data;
        QString message;
    } cases[] = {
        {sPipe, "The data file \"" + sPipe + "\" is a named pipe (FIFO), not a file."},
        {Path("folder.txt"), "The data file \"" + Path("folder.txt") + "\" is a folder, not a file."},
        {"/dev/null", "The data file \"/dev/null\" is a device, not a file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        bmSession s;
        RatesSession(s);
        s.SetString(S::STR_DATA_FILE, c.data.toUtf8().constData());
        s.Write(Path("special.bms").toUtf8().constData());
        m_prompter.Clear();
        // Here the problem leaves SetupSession as an exception, not as a false result with an
        // error dialog. Coming back normally is therefore a failure.
        try {
            auto w = Open(Path("special.bms"));
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_EQ(QString::fromUtf8(e.GetErrorMessage()), c.message);
            EXPECT_EQ(e.GetLevel(), BmException::LevelNotification);
        }
        // Neither the warning about a missing file nor the file dialog may appear; showing the
        // message is left to whoever catches the exception.
        EXPECT_EQ(m_prompter.Count(), 0u);
    }
}

TEST_F(SessionOpen, TemplateTakesANewDataFileAndReconcilesTheByVariableValues)
{
    // The template was made over sites A, B and X; the new data has A, B and C.
    auto write = [&](const char* name, const char* text) {
        // The file is closed when f goes out of scope at the end of each call, so its content is
        // complete before the session reads it.
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("old.txt", "Site\tYear\tRate\nA\t2000\t1\nA\t2001\t2\nB\t2000\t1\nB\t2001\t2\nX\t2000\t1\nX\t2001\t2\n");
    write("new.txt", "Site\tYear\tRate\nA\t2000\t1\nA\t2001\t2\nB\t2000\t1\nB\t2001\t2\nC\t2000\t1\nC\t2001\t2\n");
    // Four columns against the three of old.txt, for the refusal at the end.
    write("wide.txt", "Site\tYear\tRate\tMore\nA\t2000\t1\t0\n");
    bmSession s;
    s.SetString(S::STR_DATA_FILE, Path("old.txt").toUtf8().constData());
    s.SetInt(S::DELIMITER, S::DELIM_TAB);
    s.SetBool(S::HAS_HEADER_LINE, true);
    // Reads the variables from the header line, so file name, delimiter and header flag must be
    // set before it.
    s.CreateVariblesFromDataFile();
    BmFormat format;
    format.SetDataType('A');
    format.AddLine("A", "Site A", -1);
    format.AddLine("B", "Site B", -1);
    format.AddLine("X", "Site X", -1);
    // GetVar counts from zero, so this is Site, whereas the positions set below count from one: 2
    // is Year and 3 is Rate.
    s.AddByVar(*s.GetVar(0));
    s.GetByVar(0)->SetFormat(&format);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    // Response and rate share column 3, because the data have a single rate column.
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 3);
    s.Write(Path("sites.bmt").toUtf8().constData());

    // Answers are queued in the order of the dialogs: the notice about choosing a new file, then
    // the file itself.
    m_prompter.ScriptButton(PromptOk);
    m_prompter.ScriptFiles({Path("new.txt")});
    auto w = Open(Path("sites.bmt"));
    ASSERT_TRUE(m_bOpened);
    EXPECT_EQ(w->GetFileType(), S::TEMPLATE_FILE);
    const PromptRequest first = m_prompter.Asked().front();
    EXPECT_EQ(first.dialog, "dlgWarning");
    EXPECT_EQ(first.text, "Choose a new Data file to replace \"" + Path("old.txt") +
                              "\".\n\nIf there are any changes to a variable's name or format, you will have to adjust them "
                              "through the appropriate variable Define buttons.");
    // A and B are in both files and keep their labels, X is dropped, and C is added with its value
    // as its label. Old and new list both have three lines, so the count alone would prove nothing
    // and the entries are checked one by one.
    const BmFormat* pNow = w->GetSession()->GetByVar(0)->GetFormat();
    ASSERT_EQ(pNow->GetNumLines(), 3);
    EXPECT_EQ(std::string(pNow->GetValue(0).GetCString()), "A");
    EXPECT_EQ(std::string(pNow->GetLabel(0).GetCString()), "Site A");
    EXPECT_EQ(std::string(pNow->GetLabel(1).GetCString()), "Site B");
    EXPECT_EQ(std::string(pNow->GetValue(2).GetCString()), "C");
    EXPECT_EQ(std::string(pNow->GetLabel(2).GetCString()), "C");
    EXPECT_TRUE(w->NeedsToBeSaved());

    // A new data file with another number of columns cannot open.
    m_prompter.Clear();
    // The same template is opened again; the refusal therefore depends only on the new file's
    // column count.
    m_prompter.ScriptButton(PromptOk);
    m_prompter.ScriptFiles({Path("wide.txt")});
    auto w2 = Open(Path("sites.bmt"));
    EXPECT_FALSE(m_bOpened);
    ASSERT_EQ(SessionErrors().size(), 1);
    EXPECT_EQ(SessionErrors().front(),
              "The new data file must have the same number of data columns as the one used to create this template.");
}

TEST_F(SessionOpen, DictionaryOpensWithItsDataFileBesideIt)
{
    // The dictionary names a data file of its own, which must be in place before the dictionary is
    // opened.
    Copy("dict_trend.txt");
    auto w = Open(Copy("dict_trend.dic"));
    ASSERT_TRUE(m_bOpened) << SessionErrors().join("|").toStdString();
    EXPECT_EQ(w->GetFileType(), S::RDK_DIC_FILE);
    EXPECT_EQ(Columns(*w), (std::vector<std::string>{"Year", "Crude Rate/Trend", "Standard Error"}));
    // The delimiter comes from the dictionary: its button is checked but locked, so the user
    // cannot set one that contradicts the dictionary.
    EXPECT_TRUE(w->rdoSemiColon->isChecked());
    EXPECT_FALSE(w->rdoSemiColon->isEnabled());
    EXPECT_EQ(w->edtInputFile->text(), Path("dict_trend.txt"));
    // Like a session made from plain data, one made from a dictionary has no session file yet.
    EXPECT_TRUE(w->NeedsToBeSaved());
}

TEST_F(SessionOpen, DictionaryWithCountPopulationAndStandardPopulationAsksHowToUseThem)
{
    Copy("dict_age_year.txt");
    const QString sDict = Copy("dict_age_year.dic");
    const QString sQuestion =
        "Your Ratedesk Dictionary file indicates that the data you are attempting to import into Bendmark contains values for "
        "Count, Population, and Standard Populations.\n\nDo you want to use this data file to calculate Age-Adjusted Rates in "
        "Bendmark?";
    // Yes keeps the age-adjusted reading, whose adjustment variable this file has in the wrong place.
    m_prompter.ScriptButton(PromptYes);
    // The prompter stays uncleared, so the question and the error that follows it can both be
    // checked in one list.
    auto w = Open(sDict);
    EXPECT_FALSE(m_bOpened);
    ASSERT_FALSE(m_prompter.Asked().empty());
    EXPECT_EQ(m_prompter.Asked().front().title, "Question About Data");
    EXPECT_EQ(m_prompter.Asked().front().text, sQuestion);
    ASSERT_EQ(SessionErrors().size(), 1);
    EXPECT_TRUE(SessionErrors().front().startsWith("Bendmark detected Count, Population and Standard Population variables"));

    // No reads it again without the standard population: a rate by age.
    m_prompter.Clear();
    m_prompter.ScriptButton(PromptNo);
    // The same dictionary opens now, which shows that the answer decides and not the file. One
    // by-variable remains, and the independent variable sits in column 2, counted from one.
    auto w2 = Open(sDict);
    ASSERT_TRUE(m_bOpened) << SessionErrors().join("|").toStdString();
    EXPECT_EQ(w2->GetSession()->GetNumByVars(), 1);
    EXPECT_EQ(w2->GetSession()->GetBMVarPosition(S::VAR_INDEPENDENT), 2);
}

TEST_F(SessionOpen, WorkbookIsConvertedToATemporaryTextFileThatGoesWithTheWindow)
{
    const QString sBook = Path("rates.xlsx");
    lxw_workbook* book = workbook_new(sBook.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Year", nullptr);
    worksheet_write_string(sheet, 0, 1, "Rate", nullptr);
    // Row 0 holds the headers. Row r gets the year 1999 + r and the rate 1.5 * r, so row 3 holds
    // 2002 and 4.5.
    for (int r = 1; r <= 6; ++r) {
        worksheet_write_number(sheet, r, 0, 1999 + r, nullptr);
        worksheet_write_number(sheet, r, 1, 1.5 * r, nullptr);
    }
    // libxlsxwriter writes the file only on closing the workbook, so this has to succeed before
    // anything opens it.
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    // Declared outside the block so that the name is still known after the window is gone.
    QString sTemp;
    {
        auto w = Open(sBook);
        ASSERT_TRUE(m_bOpened) << SessionErrors().join("|").toStdString();
        EXPECT_EQ(w->GetFileType(), S::EXCEL_FILE);
        EXPECT_EQ(Columns(*w), (std::vector<std::string>{"Year", "Rate"}));
        // The window names the workbook the user chose, not the temporary text file it actually
        // reads.
        EXPECT_EQ(w->edtInputFile->text(), sBook);
        // The text file is always written with tabs, so its delimiter is not open to choice.
        EXPECT_FALSE(w->rdoTab->isEnabled());
        sTemp = QString::fromUtf8(w->GetSession()->GetTempInputFileName());
        ASSERT_FALSE(sTemp.isEmpty());
        QFile f(sTemp);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The conversion adds no decimals to whole results: 1.5 * 2 is written as "3", while 1.5 *
        // 3 gives "4.5".
        EXPECT_EQ(f.readAll().toStdString(), "Year\tRate\n2000\t1.5\n2001\t3\n2002\t4.5\n2003\t6\n2004\t7.5\n2005\t9\n");
    }
    // The window was destroyed at the end of the block, and its text file must have gone with it.
    EXPECT_FALSE(QFileInfo::exists(sTemp));

    // A workbook that cannot be read is reported, and leaves no text file behind.
    {
        QFile f(Path("broken.xlsx"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An .xlsx file is a zip archive, so this text fails when the workbook is opened and not
        // at some later row.
        f.write("not a zip package");
    }
    m_prompter.Clear();
    auto w = Open(Path("broken.xlsx"));
    EXPECT_FALSE(m_bOpened);
    ASSERT_EQ(SessionErrors().size(), 1);
    EXPECT_EQ(SessionErrors().front(), "Unable to import Excel spreadsheet.");
    // The failed window is still alive here; an empty name means it holds no temporary file to be
    // removed later.
    EXPECT_TRUE(w->GetTemporaryTextFile().GetIsEmpty());
}

TEST_F(SessionOpen, RetrievedJumpSessionsKeepExactlyTheDataColumns)
{
    for (int iType : {int(S::JUMP_MODEL), 4}) {
        SCOPED_TRACE(iType);
        bmSession s;
        RatesSession(s);
        s.SetInt(S::JUMP_COMP_TYPE, iType);
        // The run adds its pseudo by-variable of the model kinds.
        s.AddByVarJump();
        m_prompter.Clear();
        // Built directly instead of through Open, because this overload of SetupSession takes a
        // session in memory and not a path. m_bOpened is not touched.
        auto w = std::make_unique<frmSession>(0, nullptr);
        ASSERT_TRUE(w->SetupSession(s, 1.0, 4, Path("run.bmo")));
        // The by-variable added above is no column of the data file. It must be gone from the
        // columns, from the list of independent variables and from the by-variables, of which two
        // remain.
        EXPECT_EQ(Columns(*w), (std::vector<std::string>{"Site", "Sex", "Year", "Rate", "StandardError"}));
        EXPECT_EQ(Items(w->ddlIndependentVariable), (QStringList{"Site", "Sex", "Year", "Rate", "StandardError"}));
        EXPECT_EQ(w->GetSession()->GetNumByVars(), 2);
        EXPECT_TRUE(w->NeedsToBeSaved());
    }
}

TEST_F(SessionOpen, BatchReadsALowerCaseDrivePrefixThroughItsConfiguredLocation)
{
    // The shell makes the program believe it runs as a batch, since drive prefixes are replaced
    // only there.
    struct BatchShell : bmRunShell {
        bool IsBatch() const override { return true; }
    } shell;
    bmRunShell::Install(&shell);
    const QString sData = Copy("incidence_rates.txt");
    {
        bmRegistry registry;
        // The registry object ends with its block, yet the setting is found by the opening below,
        // so it has to be taken back explicitly as well.
        registry.SetLocation(bmRegistry::PathJ, BmString(m_dir.path().toUtf8().constData()));
    }
    bmSession s;
    RatesSession(s);
    s.SetString(S::STR_DATA_FILE, "j:/incidence_rates.txt");
    // The session goes into a subfolder on purpose: were it beside the data file, the look-up in
    // the session's folder would find the file even without the drive location.
    ASSERT_TRUE(QDir().mkpath(Path("sub")));
    s.Write(Path("sub/batch.bms").toUtf8().constData());
    auto w = Open(Path("sub/batch.bms"));
    // Must happen before the local shell is destroyed, because its address was installed. It also
    // comes before the assertions, so a failure does not leave batch mode on for other tests.
    bmRunShell::Install(nullptr);
    {
        bmRegistry registry;
        // An empty location counts as not configured and leaves such paths alone.
        registry.SetLocation(bmRegistry::PathJ, BmString());
    }
    ASSERT_TRUE(m_bOpened) << SessionErrors().join("|").toStdString();
    EXPECT_EQ(m_prompter.Count(), 0u);
    EXPECT_EQ(w->edtInputFile->text(), sData);
}

} // namespace

#include "ui/session/bmBatchPath.h"

namespace {

TEST(SessionBatchPath, DrivePrefixesAreReplacedOnlyAtTheStartInEitherCase)
{
    // The two locations differ, so an exchange of J and P would show in the results.
    const BmString sJ("/net/jserver"), sP("/net/pserver");
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"J:\\data\\a.txt", "/net/jserver\\data\\a.txt"},
        {"j:/data/a.txt", "/net/jserver/data/a.txt"},
        {"P:x.txt", "/net/pserverx.txt"},
        {"p:\\x.txt", "/net/pserver\\x.txt"},
        {"C:\\data\\J:\\a.txt", "C:\\data\\J:\\a.txt"},
        {"/home/J:/a.txt", "/home/J:/a.txt"},
        {"K:\\a.txt", "K:\\a.txt"},
        {"J", "J"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Just the letter and the colon are replaced, and no separator is added or converted:
        // "P:x.txt" gives "/net/pserverx.txt", and "J:\data\a.txt" keeps its backslashes. A lone
        // "J" and an empty path are too short for a prefix and come back as they are.
        EXPECT_STREQ(bmSessionUi::SubstituteDrivePrefix(BmString(c.path), sJ, sP).GetCString(), c.expected);
    }
    // An unconfigured location leaves the path alone.
    EXPECT_STREQ(bmSessionUi::SubstituteDrivePrefix(BmString("J:\\a.txt"), BmString(), sP).GetCString(), "J:\\a.txt");
    // Outside a batch nothing is substituted.
    EXPECT_STREQ(bmSessionUi::BatchPathSubstitution(BmString("J:\\a.txt")).GetCString(), "J:\\a.txt");
}

} // namespace

#include "run/bmProgressTracker.h"
#include "platform/bmReadExcel.h"

#include <atomic>
#include <thread>

namespace {

// The real reader, with a cancel or a failure at a given row.
class InterruptingConverter : public bmWorkbookConverter {
public:
    // Tracker and file name are held by reference and written or read during the conversion, so
    // the test's variables must outlive the converter.
    InterruptingConverter(const bmSession& s, int iRow, bool bFail, std::atomic<bmProgressTracker*>& tracker, QString& sFile)
        : m_reader(s), m_iRow(iRow), m_bFail(bFail), m_tracker(tracker), m_sFile(sFile)
    {
    }
    bool CreateTextFileBegin(const char* sName, int32_t* piRows) override
    {
        // Notes the name of the text file before the reader creates it; the test has no other way
        // to check later that it was removed.
        m_sFile = QString::fromUtf8(sName);
        return m_reader.CreateTextFileBegin(sName, piRows);
    }
    bool CreateTextFileProcessLine() override
    {
        // Counts calls from one, so with m_iRow 10 the tenth call is interrupted before the reader
        // gets to that row. Nine rows have gone through by then.
        if (++m_iDone == m_iRow) {
            if (m_bFail) BmException::Generate("row 10 cannot be read", "test");
            // The tracker is handed over on the user-interface thread right after the start.
            while (m_tracker.load() == nullptr) std::this_thread::yield();
            // Only the flag is set; the row is still processed normally below. Stopping is up to
            // the code that runs the conversion.
            m_tracker.load()->SetIsCancelled(true);
        }
        return m_reader.CreateTextFileProcessLine();
    }
    bool CreateTextFileEnd() override { return m_reader.CreateTextFileEnd(); }

private:
    bmReadExcel m_reader;
    int m_iRow;
    bool m_bFail;
    int m_iDone = 0;
    // Atomic because one thread stores the pointer while the conversion thread waits for it.
    std::atomic<bmProgressTracker*>& m_tracker;
    QString& m_sFile;
};

TEST_F(SessionOpen, CancelledOrFailingConversionOpensNothingAndLeavesNoTextFile)
{
    const QString sBook = Path("hundred.xlsx");
    lxw_workbook* book = workbook_new(sBook.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Year", nullptr);
    worksheet_write_string(sheet, 0, 1, "Rate", nullptr);
    // With the header this makes 100 rows, so the interruption at row 10 comes with most of the
    // work still ahead.
    for (int r = 1; r < 100; ++r) {
        worksheet_write_number(sheet, r, 0, 1900 + r, nullptr);
        worksheet_write_number(sheet, r, 1, r, nullptr);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    for (bool bFail : {false, true}) {
        SCOPED_TRACE(bFail ? "failing row" : "cancel at row 10");
        m_prompter.Clear();
        // Both are new in each pass and declared before the window, so they are destroyed after
        // it. A pointer left from the previous pass would end the waiting loop too early.
        std::atomic<bmProgressTracker*> tracker{nullptr};
        QString sText;
        auto w = std::make_unique<frmSession>(0, nullptr);
        // Replaces the normal converter for the setup below. The lambda captures local variables
        // by reference and must not stay registered beyond this pass.
        SetWorkbookConverterFactory([&](const bmSession& s) -> std::unique_ptr<bmWorkbookConverter> {
            return std::make_unique<InterruptingConverter>(s, 10, bFail, tracker, sText);
        });
        // Hands the tracker to the converter, which waits for it at row 10; without the hook the
        // cancel pass would never end.
        frmSession::SetConversionStartedHook([&](bmProgressTracker* p) { tracker.store(p); });
        EXPECT_FALSE(w->SetupSession(sBook, 1.0));
        // The hook and the factory are both replaced here, ahead of the assertions, since they
        // refer to locals of this pass and an assertion may leave the test early.
        frmSession::SetConversionStartedHook(nullptr);
        frmSession::RegisterWorkbookReader();
        // Proves that the conversion really began. With an empty name the check for a remaining
        // file below would pass without having tested anything.
        EXPECT_FALSE(sText.isEmpty());
        if (bFail) {
            ASSERT_EQ(SessionErrors().size(), 1);
            EXPECT_EQ(SessionErrors().front(), "Unable to import Excel spreadsheet.");
        } else {
            // A cancel ends the setup without a message.
            EXPECT_TRUE(SessionErrors().isEmpty());
        }
        // The window goes first, so that the check covers whatever it removes on destruction as
        // well as what the failed setup removed.
        w.reset();
        EXPECT_FALSE(QFileInfo::exists(sText));
    }
}

} // namespace
