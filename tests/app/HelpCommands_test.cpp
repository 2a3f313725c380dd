// Tests of the Help panel's commands as a user meets them: an address that is not set, a help document without a
// viewer.
#include "AppTestSupport.h"

#include "app/bmHelpLinks.h"
#include "app/bmRegistry.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "platform/AnsweringPrompter.h"
#include "platform/NetworkStatus.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A left click at the middle of the widget, press and release as the window system sends them.
void Click(QWidget* w)
{
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
}

class HelpPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_test::RemoveSettings();
        main = std::make_unique<frmMain>(QStringList(), factory);
        main->OpenStartWindow(QPoint(0, 0), true);
        window = dynamic_cast<frmStart*>(main->GetOpenFilesVector().back().theStartForm);
        ASSERT_NE(window, nullptr);
        window->show();
        Click(window->TabButton(TAB_HELP));
    }
    void TearDown() override
    {
        for (const openFiles& entry : std::vector<openFiles>(main->GetOpenFilesVector()))
            if (auto* w = dynamic_cast<frmStart*>(entry.theStartForm)) delete w;
        main.reset();
    }
    QToolButton* button(const QString& text) const
    {
        for (QToolButton* b : window->findChildren<QToolButton*>())
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    }
    void click(const QString& text)
    {
        QToolButton* b = button(text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        Click(b);
    }

    AnsweringPrompter prompter;
    ScopedPrompter scope{prompter};
    bmStartWindowFactory factory;
    std::unique_ptr<frmMain> main;
    frmStart* window = nullptr;
};

} // namespace

// FAQ, Tech Support and Website did nothing and said nothing with the default (empty)
// addresses: each now names the setting that holds its address.
TEST_F(HelpPanel, ACommandWithoutAnAddressNamesTheSettingThatHoldsIt)
{
    FixedNetworkStatus online(true);
    ScopedNetworkStatus net(online);
    struct Case {
        const char* button;
        const char* setting;
    } cases[] = {{"FAQ", "Help Site"}, {"Tech Support", "Product Site"}, {"Website", "Product Site"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        prompter.Clear();
        click(QString::fromLatin1(c.button));
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title, "No Address Set");
        EXPECT_EQ(prompter.Last().text.toStdString(),
                  std::string("Bendmark has no address for this command: the setting \"") + c.setting +
                      "\" in the section \"[Locations]\" of the settings file " +
                      app_test::SettingsFile().toStdString() + " is empty.");
    }
}

// Online Help without a network opens the help book's contents page with the desktop opener;
// without a program to open it, the desktop reported success and nothing appeared. The
// window now says so, naming the page.
TEST_F(HelpPanel, OnlineHelpWithoutAViewerSaysSoAndNamesThePage)
{
    FixedNetworkStatus offline(false);
    ScopedNetworkStatus net(offline);
    const QString page = HelpBookPage(HELP_ROOT, HelpBookFolder());
    ASSERT_TRUE(page.endsWith(QStringLiteral("/help/index.html"))) << page.toStdString();
    ASSERT_TRUE(QFile::exists(page)) << page.toStdString();
    // No desktop opener on the path at all.
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toUtf8());
    prompter.Clear();
    click(QStringLiteral("Online Help"));
    qputenv("PATH", path);
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, "Unable to Load Help!");
    EXPECT_EQ(prompter.Last().text,
              "Bendmark could not open the help page " + page + ".\n\nNo program to open it was found.");
}
