// Tests of saving and closing the session window: byte-identical round trips, failures that keep the old file, the close question.
#include "SessionTestSupport.h"
#include "tests/support/BmReadOnlyFolder.h"

#include <QFile>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bmSessionWindowTest;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SessionSave : public ::testing::Test {
protected:
    QString Path(const char* name) const { return m_dir.path() + "/" + name; }
    // A session file over the sample data, opened in a window.
    std::unique_ptr<frmSession> OpenSaved(const char* name)
    {
        bmSession s;
        RatesSession(s);
        s.Write(Path(name).toUtf8().constData());
        auto w = std::make_unique<frmSession>(0, nullptr);
        EXPECT_TRUE(w->SetupSession(Path(name), 1.0));
        w->show();
        return w;
    }
    QTemporaryDir m_dir;
    AnsweringPrompter m_prompter;
    ScopedPrompter m_scope{m_prompter};
};

TEST_F(SessionSave, WriteReadWriteIsByteIdenticalThroughEachForm)
{
    auto w = OpenSaved("first.bms");
    ASSERT_TRUE(w->Save());
    const QByteArray first = Bytes(Path("first.bms"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(w->NeedsToBeSaved());

    // Read back and write again, by Save As and by the batch's silent save.
    auto w2 = std::make_unique<frmSession>(0, nullptr);
    ASSERT_TRUE(w2->SetupSession(Path("first.bms"), 1.0));
    m_prompter.ScriptFiles({Path("second")});
    ASSERT_TRUE(w2->SaveAs(0));
    EXPECT_EQ(QString::fromUtf8(w2->GetSessionFileName().GetCString()), Path("second.bms"));
    EXPECT_EQ(Bytes(Path("second.bms")), first);
    const PromptRequest dialog = m_prompter.Last();
    EXPECT_EQ(dialog.kind, PromptKind::SaveFile);
    EXPECT_EQ(dialog.title, "Save Session As");
    EXPECT_EQ(dialog.filter, "Bendmark Session (*.bms)|*.bms");
    EXPECT_EQ(dialog.fileName, "first.bms");
    auto w3 = std::make_unique<frmSession>(0, nullptr);
    ASSERT_TRUE(w3->SetupSession(Path("second.bms"), 1.0));
    ASSERT_TRUE(w3->SaveAsSilent(Path("third.bms")));
    EXPECT_EQ(Bytes(Path("third.bms")), first);
}

TEST_F(SessionSave, ASaveIntoAReadOnlyFolderKeepsTheOldFileAndReportsTheError)
{
    auto w = OpenSaved("kept.bms");
    const QByteArray before = Bytes(Path("kept.bms"));
    w->edtSessionNote->setText("a change that is never written");
    w->SomethingChanged();
    bool bThrown = false;
    {
        bm_test::ReadOnlyFolder ro(m_dir.path().toStdString());
        if (!ro.Effective()) GTEST_SKIP() << "this file system cannot make a folder read-only for the superuser";
        try {
            w->Save();
        } catch (BmException&) {
            bThrown = true;
        }
    }
    EXPECT_TRUE(bThrown);
    EXPECT_EQ(Bytes(Path("kept.bms")), before);
    EXPECT_TRUE(w->NeedsToBeSaved());
}

TEST_F(SessionSave, AFailedWriteReportedThroughTheCloseQuestionKeepsTheWindowAndTheOldFile)
{
    auto w = OpenSaved("kept.bms");
    const QByteArray before = Bytes(Path("kept.bms"));
    w->edtSessionNote->setText("changed");
    w->SomethingChanged();
    // A folder where the file should be: the write cannot replace it.
    auto w2 = OpenSaved("other.bms");
    QFile::remove(Path("other.bms"));
    ASSERT_TRUE(QDir().mkpath(Path("other.bms")));
    w2->edtSessionNote->setText("changed");
    w2->SomethingChanged();
    m_prompter.Clear();
    m_prompter.ScriptButton(PromptYes);
    EXPECT_FALSE(w2->CloseAttempt());
    EXPECT_TRUE(w2->isVisible());
    EXPECT_TRUE(w2->NeedsToBeSaved());
    EXPECT_TRUE(QFileInfo(Path("other.bms")).isDir());
    EXPECT_EQ(Bytes(Path("kept.bms")), before);
}

TEST_F(SessionSave, YesToTheCloseQuestionGoesOnOnlyWhenTheFileWasWritten)
{
    // Invalid settings: nothing written, the window stays open and unsaved.
    auto w = OpenSaved("a.bms");
    w->edtMinBM->setText(QString());
    ASSERT_TRUE(w->NeedsToBeSaved());
    m_prompter.Clear();
    m_prompter.ScriptButton(PromptYes);
    EXPECT_FALSE(w->CloseAttempt());
    ASSERT_GE(m_prompter.Count(), 2u);
    EXPECT_EQ(m_prompter.Asked()[0].title, "Confirm");
    EXPECT_EQ(m_prompter.Asked()[0].text, "Session \"\" has not been saved. Would you like to save the changes?");
    EXPECT_EQ(m_prompter.Asked()[1].title, "Error - Invalid Settings");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->NeedsToBeSaved());

    // A session without a session file asks for a name; cancelling that dialog keeps the window.
    bmSession s;
    RatesSession(s);
    auto d = Window(s);
    d->show();
    d->SomethingChanged();
    m_prompter.Clear();
    m_prompter.ScriptButton(PromptYes);
    EXPECT_FALSE(d->CloseAttempt());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->NeedsToBeSaved());
    EXPECT_EQ(m_prompter.Last().kind, PromptKind::SaveFile);
    EXPECT_EQ(m_prompter.Last().fileName, "incidence_rates.bms");

    // Save As with refused settings writes nothing and says so.
    m_prompter.Clear();
    EXPECT_FALSE(w->SaveAs(0));

    // No closes without saving; Cancel keeps the window.
    m_prompter.ScriptButton(PromptCancel);
    EXPECT_FALSE(w->CloseAttempt());
    m_prompter.ScriptButton(PromptNo);
    EXPECT_TRUE(w->CloseAttempt());
    EXPECT_FALSE(w->isVisible());
}

} // namespace

// A name typed with another extension ("x.bmt") sent Save back to Save As again and again
// without a word; it is saved as "x.bmt.bms", and an existing file of that name is
// replaced only when the user says so.
TEST_F(SessionSave, ANameWithAnotherExtensionIsSavedWithBmsAppended)
{
    auto w = OpenSaved("a.bms");
    m_prompter.Clear();
    m_prompter.ScriptFiles({Path("x.bmt")});
    ASSERT_TRUE(w->SaveAs(0));
    EXPECT_TRUE(QFileInfo::exists(Path("x.bmt.bms")));
    EXPECT_FALSE(QFileInfo::exists(Path("x.bmt")));
    size_t iFileDialogs = 0;
    for (const PromptRequest& r : m_prompter.Asked())
        if (r.kind == PromptKind::SaveFile) ++iFileDialogs;
    EXPECT_EQ(iFileDialogs, 1u);

    const QByteArray before = Bytes(Path("x.bmt.bms"));
    w->edtSessionNote->setText(QStringLiteral("changed"));
    m_prompter.Clear();
    m_prompter.ScriptFiles({Path("x.bmt")});
    m_prompter.ScriptButton(PromptNo);
    EXPECT_FALSE(w->SaveAs(0));
    EXPECT_EQ(m_prompter.Last().title, "Save Session As");
    EXPECT_EQ(Bytes(Path("x.bmt.bms")), before);
}
