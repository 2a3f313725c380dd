// Tests of the Session panel's Print: a session retrieved from an output prints its parameters too.
#include "AppTestSupport.h"

#include "app/bmFileContent.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "platform/AnsweringPrompter.h"
#include "session/bmSession.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

int g_iPrinted = 0;

class PrintingSession : public bmInertSessionContent {
public:
    QWidget* Widget() override { return &m_widget; }
    bool SetupSession(const QString&, double) override { return true; }
    bool SetupSession(const bmSession&, const QString&, double) override { return true; }
    void PrintSession() override { ++g_iPrinted; }

private:
    QWidget m_widget;
};

void Click(QWidget* w)
{
    // The event constructor takes the position both in the widget's own coordinates and on the
    // screen.
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The buttons argument is the state after the event, so the release names the left button as
    // its cause but reports none held.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
}

} // namespace

TEST(SessionPanel, PrintPrintsTheParametersOfARetrievedSessionToo)
{
    app_test::RemoveSettings();
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    RegisterContentFactories({[](frmMain&, int) -> std::unique_ptr<bmSessionContent> {
                                  return std::make_unique<PrintingSession>();
                              },
                              nullptr});
    bmStartWindowFactory factory;
    auto main = std::make_unique<frmMain>(QStringList(), factory);
    bmSession session;
    bmFileWindow* pWindow = factory.CreateRetrieved(*main, main->GetNextFileIndex(), session,
                                                    app_test::FreshFolder() + "/run.bmo", QPoint(0, 0));
    auto* w = dynamic_cast<frmStart*>(pWindow);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetStartType(), START_RETRIEVED_SESSION);
    w->show();
    Click(w->TabButton(TAB_MAIN));
    QToolButton* print = nullptr;
    // The search goes through nested children too, so the visibility test passes over a Print
    // button on a page that is not showing.
    for (QToolButton* b : w->findChildren<QToolButton*>())
        if (b->text() == "Print" && b->isVisible()) print = b;
    ASSERT_NE(print, nullptr);
    g_iPrinted = 0;
    Click(print);
    EXPECT_EQ(g_iPrinted, 1);
    // The File panel's Print leaves a retrieved session alone.
    w->OnPrintClick();
    EXPECT_EQ(g_iPrinted, 1);
    // With the attribute cleared, closing does not delete the window, which leaves the delete
    // below as its single release, before main goes.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    delete w;
    main.reset();
    RegisterContentFactories({});
}
