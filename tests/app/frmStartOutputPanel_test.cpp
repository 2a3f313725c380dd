// Tests of the per-file window's "Output" tab: the panel its output content brings, the placeholder without one, and the caption of a retrieved session.
#include "AppTestSupport.h"

#include "app/bmFileContent.h"
#include "app/frmMain.h"
#include "app/frmMenuPanels.h"
#include "app/frmStart.h"
#include "session/bmSession.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

namespace {

// What the last panel was made with.
struct PanelGiven {
    frmMain* main = nullptr;
    QLabel* title = nullptr;
    frmStart* start = nullptr;
};

// An output content whose panel is a labelled widget (or none), recording what it was given.
class PanelOutput : public bmInertOutputContent {
public:
    explicit PanelOutput(bool bPanel) : m_bPanel(bPanel) {}
    QWidget* Widget() override { return m_pLabel; }
    bool Setup(const QString& path, bool, const QString&, double) override
    {
        m_pLabel = new QLabel(path);
        return true;
    }
    QString SessionFileName() const override { return sessionFile; }
    static inline QString sessionFile = QStringLiteral("/data/s.bms");
    QWidget* CreateMenuPanel(frmMain& main, QLabel* pTitle, frmStart& start, QWidget* pParent) override
    {
        if (!m_bPanel) return nullptr;
        given = PanelGiven{&main, pTitle, &start};
        auto* panel = new QWidget(pParent);
        panel->setObjectName(QStringLiteral("ownOutputPanel"));
        return panel;
    }
    static inline PanelGiven given;

private:
    bool m_bPanel;
    QLabel* m_pLabel = nullptr;
};

class OutputPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_test::RemoveSettings();
        folder = app_test::FreshFolder();
        main = std::make_unique<frmMain>(QStringList(), factory);
    }
    void TearDown() override
    {
        for (const openFiles& entry : std::vector<openFiles>(main->GetOpenFilesVector()))
            if (auto* w = dynamic_cast<frmStart*>(entry.theStartForm)) delete w;
        RegisterContentFactories({});
        main.reset();
    }
    void Register(bool bPanel)
    {
        RegisterContentFactories({nullptr, [bPanel](frmMain&, int) -> std::unique_ptr<bmOutputContent> {
                                      return std::make_unique<PanelOutput>(bPanel);
                                  }});
    }
    QString file(const QString& name)
    {
        const QString path = folder + '/' + name;
        app_test::WriteBytes(path, "x");
        return path;
    }

    bmStartWindowFactory factory;
    std::unique_ptr<frmMain> main;
    QString folder;
    AnsweringPrompter prompter;
    ScopedPrompter scope{prompter};
};

} // namespace

TEST_F(OutputPanel, TheContentsOwnPanelTakesThePlaceholdersPlaceForBothOutputKinds)
{
    Register(true);
    for (StartType kind : {START_OUTPUT_FILE, START_OUTPUT_RUN}) {
        SCOPED_TRACE(static_cast<int>(kind));
        PanelOutput::given = PanelGiven{};
        frmStart w(kind, file("o.bmo"), *main, 3, QStringLiteral("/data/s.bms"), QPoint(0, 0));
        QWidget* panel = w.MenuPanel(TAB_MAIN);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->objectName(), "ownOutputPanel");
        EXPECT_EQ(qobject_cast<frmOutputMenuPlaceholder*>(panel), nullptr);
        EXPECT_EQ(w.findChildren<frmOutputMenuPlaceholder*>().size(), 0);
        // It was given this window, its title label and the application object.
        EXPECT_EQ(PanelOutput::given.main, main.get());
        EXPECT_EQ(PanelOutput::given.title, w.GetMainLabel());
        EXPECT_EQ(PanelOutput::given.start, &w);
        // The main tab shows it; another tab and back again.
        auto* area = w.findChild<QStackedWidget*>(QStringLiteral("menuArea"));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->currentWidget(), panel);
        w.SetMenuTabs(TAB_HELP);
        EXPECT_EQ(area->currentWidget(), w.MenuPanel(TAB_HELP));
        w.SetMenuTabs(TAB_MAIN);
        EXPECT_EQ(area->currentWidget(), panel);
        EXPECT_EQ(area->count(), 6);
    }
}

TEST_F(OutputPanel, AContentWithoutAPanelKeepsThePlaceholder)
{
    for (bool bRegistered : {false, true}) {
        SCOPED_TRACE(bRegistered);
        if (bRegistered) Register(false);
        frmStart w(START_OUTPUT_FILE, file("o.bmo"), *main, 4, QString(), QPoint(0, 0));
        auto* placeholder = qobject_cast<frmOutputMenuPlaceholder*>(w.MenuPanel(TAB_MAIN));
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->objectName(), "frmOutputMenu");
        EXPECT_NE(placeholder->Button("Close"), nullptr);
    }
}

TEST_F(OutputPanel, ARetrievedSessionKeepsItsOutputWindowsNameAndItsUnsavedMark)
{
    // The name an output window hands over already starts with "Bendmark - "; the session
    // taken from it is not saved yet.
    bmSession session;
    ASSERT_TRUE(main->RetrieveSession(session, QStringLiteral("Bendmark - Session-3"), QPoint(0, 0)));
    auto* w = dynamic_cast<frmStart*>(main->GetOpenFilesVector().back().theStartForm);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetTitle(), "Bendmark - Session-3*");
    EXPECT_EQ(w->windowTitle(), "Bendmark - Session-3*");

    // A window names itself as it is built: a caption handed over afterwards never renames it.
    frmStart page(START_PAGE, QString(), *main, 9, QString(), QPoint(0, 0));
    for (const char* caption : {"Bendmark - Bendmark - Session-3", "Bendmark - out.bmo", "Bendmark - Output Results - 9"}) {
        page.SetCaption(caption);
        EXPECT_EQ(page.GetTitle(), "Bendmark Regression Program") << caption;
        EXPECT_EQ(page.windowTitle(), "Bendmark Regression Program") << caption;
    }
}

// The output of a run of a session that was never saved (a retrieved one) was titled
// "Bendmark -  - Output 3": the name it has not is said in words.
TEST_F(OutputPanel, TheOutputOfAnUnsavedSessionsRunIsTitledWithoutAnEmptyName)
{
    Register(true);
    struct Case {
        const char* session;
        const char* title;
    } cases[] = {{"/data/s.bms", "Bendmark - /data/s.bms - Output 3"}, {"", "Bendmark - Unsaved Session - Output 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        PanelOutput::sessionFile = QString::fromLatin1(c.session);
        frmStart w(START_OUTPUT_RUN, file("o.bmo"), *main, 3, QString(), QPoint(0, 0));
        EXPECT_EQ(w.GetTitle(), c.title);
    }
    PanelOutput::sessionFile = QStringLiteral("/data/s.bms");
}
