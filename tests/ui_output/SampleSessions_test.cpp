// Tests of the Sample Sessions panel over the bundled samples: each entry copies its two files and opens its session in the session editor.
#include "app/bmFileContent.h"
#include "app/frmMain.h"
#include "app/frmMenuPanels.h"
#include "app/frmStart.h"
#include "foundation/BmString.h"
#include "platform/AnsweringPrompter.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "ui/session/frmSession.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

QApplication& app() { return bm_test::QtApp<QApplication>(); }

// The session editor as the per-file window's content: only the open matters here.
class EditorContent : public bmInertSessionContent {
public:
    EditorContent(frmMain& main, int iIndex) : m_pWindow(new frmSession(iIndex, &main)) {}
    ~EditorContent() override
    {
        // An editor never embedded (its open failed) has no parent to go with.
        if (m_pWindow != nullptr && m_pWindow->parent() == nullptr) delete m_pWindow;
    }
    QWidget* Widget() override { return m_pWindow; }
    bool SetupSession(const QString& path, double dScale) override { return m_pWindow->SetupSession(path, dScale); }
    bool SetupSession(const bmSession& s, const QString& sFile, double dScale) override
    {
        return m_pWindow->SetupSession(s, dScale, 1, sFile);
    }

private:
    frmSession* m_pWindow;
};

QByteArray Sha1(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
}

struct SampleShell {
    SampleShell() : scoped(prompter)
    {
        app();
        RegisterContentFactories({[](frmMain& m, int i) -> std::unique_ptr<bmSessionContent> {
                                      return std::make_unique<EditorContent>(m, i);
                                  },
                                  nullptr});
        main = std::make_unique<frmMain>(QStringList{}, factory);
    }
    ~SampleShell()
    {
        for (const openFiles& f : std::vector<openFiles>(main->GetOpenFilesVector()))
            if (auto* s = dynamic_cast<frmStart*>(f.theStartForm)) {
                s->setAttribute(Qt::WA_DeleteOnClose, false);
                delete s;
            }
        RegisterContentFactories({});
    }
    frmStart* Last() const { return dynamic_cast<frmStart*>(main->GetOpenFilesVector().back().theStartForm); }
    bm_test::TempDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scoped;
    bmStartWindowFactory factory;
    std::unique_ptr<frmMain> main;
};

// The program's own copies: the build tree's share/bendmark beside its bin/ (what an install
// copies, and where the program looks first) and the source tree's (where it looks next).
QStringList Bundles()
{
    app();
    return {QStringLiteral(BM_BUILD_SHARE_DIR "/samples"), QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples")};
}

}  // namespace

TEST(SampleSessions, EveryBundleHoldsBothFilesOfEveryEntry)
{
    const QStringList bundles = Bundles();
    // The program's own choice is one of them.
    EXPECT_TRUE(bundles.contains(bmSamples::BundledFolder())) << bmSamples::BundledFolder().toStdString();
    for (const QString& bundle : bundles) {
        SCOPED_TRACE(bundle.toStdString());
        for (int t = SAMPLE_STANDARD; t <= SAMPLE_JUMP; ++t)
            EXPECT_TRUE(bmSamples::MissingFiles(bundle, static_cast<SampleType>(t)).isEmpty()) << t;
    }
}

TEST(SampleSessions, EachEntryCopiesItsFilesAndOpensItsSessionInTheEditor)
{
    struct Case {
        SampleType type;
        const char* caption;
        const char* session;
        const char* data;
    };
    const Case cases[] = {
        {SAMPLE_STANDARD, "Standard Analysis", "Sample.Session.bms", "Sample.Data.txt"},
        {SAMPLE_CRUDE, "Crude Rate", "Sample.Crude.Rate.Calculation.Session.bms",
         "Sample.Crude.Rate.Calculation.Data.txt"},
        {SAMPLE_AGE_ADJUSTED, "Age Adj. Rate", "Sample.Age.Adjusted.Rate.Calculation.Session.bms",
         "Sample.Age.Adjusted.Rate.Calculation.Data.txt"},
        {SAMPLE_JUMP, "Jump Model", "Sample.Jump.CR.Standard.Session.bms", "Sample.Jump.CR.Standard.Data.txt"},
    };
    for (const QString& bundle : Bundles()) {
        SampleShell sh;
        const QString folder = QString::fromStdString(sh.dir.Path()) + "/Sample";
        sh.main->OpenStartWindow(QPoint(0, 0), true);
        for (const Case& c : cases) {
            SCOPED_TRACE(bundle.toStdString() + " " + c.caption);
            frmStart* from = sh.Last();
            auto* panel = dynamic_cast<frmSampleSessionMenu*>(from->MenuPanel(TAB_SAMPLE));
            ASSERT_NE(panel, nullptr);
            ASSERT_NE(panel->Button(c.caption), nullptr);
            // Nothing in the user's folder yet: both files are asked for and copied.
            sh.prompter.ScriptButton(PromptYes);
            const size_t nBefore = sh.main->GetOpenFilesVector().size();
            ASSERT_TRUE(panel->OnLoadSampleClick(c.type, folder, bundle)) << sh.prompter.Last().text.toStdString();
            const QString session = folder + "/" + c.session;
            const QString data = folder + "/" + c.data;
            EXPECT_EQ(Sha1(session), Sha1(bundle + "/" + c.session));
            EXPECT_EQ(Sha1(data), Sha1(bundle + "/" + c.data));
            // The first replaces the start page; the others open beside their window.
            EXPECT_EQ(sh.main->GetOpenFilesVector().size(), c.type == SAMPLE_STANDARD ? nBefore : nBefore + 1);
            frmStart* opened = sh.Last();
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(opened->GetStartType(), START_SESSION);
            EXPECT_EQ(opened->GetTitle(), "Bendmark Session - " + session);
            // The editor read the session and found its data beside it.
            auto* editor = dynamic_cast<frmSession*>(opened->GetFrmSession()->Widget());
            ASSERT_NE(editor, nullptr);
            EXPECT_FALSE(editor->DataFileProblem());
            BmString sData;
            editor->GetSession()->GetString(bmSession::STR_DATA_FILE, &sData);
            EXPECT_EQ(QFileInfo(QString::fromUtf8(sData.GetCString())).canonicalFilePath(),
                      QFileInfo(data).canonicalFilePath());
        }
        for (const PromptRequest& r : sh.prompter.Asked())
            EXPECT_EQ(r.title, "Missing Sample Files") << r.text.toStdString();
    }
}
