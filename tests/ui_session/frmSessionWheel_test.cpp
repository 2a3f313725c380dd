// Tests of the mouse wheel over the session window's lists: a turn scrolls the area unless the list has focus.
#include "app/bmFileContent.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "platform/AnsweringPrompter.h"
#include "tests/support/BmTestSupport.h"
#include "ui/session/bmSessionWindowContent.h"
#include "ui/session/frmSession.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The program's per-file window over a bundled sample, at the default size.
struct SampleWindow {
    SampleWindow() : scoped(prompter)
    {
        RegisterContentFactories({MakeSessionWindowContent, nullptr});
        main = std::make_unique<frmMain>(QStringList{}, factory);
    }
    ~SampleWindow()
    {
        for (const openFiles& f : std::vector<openFiles>(main->GetOpenFilesVector()))
            if (auto* s = dynamic_cast<frmStart*>(f.theStartForm)) {
                s->setAttribute(Qt::WA_DeleteOnClose, false);
                delete s;
            }
        RegisterContentFactories({});
    }
    frmStart* Open(const char* session, const char* data)
    {
        for (const char* name : {session, data}) {
            const QString to = QString::fromStdString(dir.Path()) + "/" + name;
            QFile::remove(to);
            if (!QFile::copy(QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples/") + name, to)) return nullptr;
        }
        main->OpenBendmarkFile(QString::fromStdString(dir.Path()) + "/" + session, QPoint(0, 0));
        if (main->GetOpenFilesVector().empty()) return nullptr;
        auto* w = dynamic_cast<frmStart*>(main->GetOpenFilesVector().back().theStartForm);
        if (w == nullptr) return nullptr;
        w->resize(frmMain::DEFAULT_WIDTH, frmMain::DEFAULT_HEIGHT);
        w->show();
        QApplication::processEvents();
        return w;
    }
    bm_test::TempDir dir;
    AnsweringPrompter prompter;
    ScopedPrompter scoped;
    bmStartWindowFactory factory;
    std::unique_ptr<frmMain> main;
};

frmSession* Editor(frmStart* w)
{
    return w && w->GetFrmSession() ? dynamic_cast<frmSession*>(w->GetFrmSession()->Widget()) : nullptr;
}

// One notch of the wheel at the middle of `control`, delivered to the widget under the
// pointer there, as the window system delivers a real turn (down for a negative notch).
void TurnWheelOver(QWidget* control, int iNotches)
{
    QWidget* window = control->window();
    const QPoint global = control->mapToGlobal(control->rect().center());
    QWidget* under = window->childAt(window->mapFromGlobal(global));
    ASSERT_NE(under, nullptr);
    QWheelEvent wheel(QPointF(under->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, 120 * iNotches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
    QApplication::processEvents();
}

struct Sample {
    const char* session;
    const char* data;
};
const Sample kSamples[] = {
    {"Sample.Session.bms", "Sample.Data.txt"},
    {"Sample.Crude.Rate.Calculation.Session.bms", "Sample.Crude.Rate.Calculation.Data.txt"},
    {"Sample.Age.Adjusted.Rate.Calculation.Session.bms", "Sample.Age.Adjusted.Rate.Calculation.Data.txt"},
    {"Sample.Jump.CR.Standard.Session.bms", "Sample.Jump.CR.Standard.Data.txt"},
};

} // namespace

// Ten notches over the independent variable once turned "Year" into another column, seen only
// in the title's "*": over every list of the Input File area a turn now scrolls the area and
// leaves every role as it was.
TEST(SessionWheel, TurningOverEveryListScrollsTheInputFileAreaAndChangesNoRole)
{
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.session);
        SampleWindow shell;
        frmStart* w = shell.Open(sample.session, sample.data);
        frmSession* s = Editor(w);
        ASSERT_NE(s, nullptr);
        auto* area = qobject_cast<QScrollArea*>(s->pnlInputFile);
        ASSERT_NE(area, nullptr);
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the Input File area scrolls at the default size";
        const bool bChangedBefore = s->NeedsToBeSaved();
        int iTurned = 0;
        for (QComboBox* combo : area->widget()->findChildren<QComboBox*>()) {
            if (!combo->isVisibleTo(area->widget())) continue;
            SCOPED_TRACE(combo->objectName().toStdString());
            area->ensureWidgetVisible(combo, 0, 0);
            QApplication::processEvents();
            std::vector<int> roles;
            for (QComboBox* c : area->widget()->findChildren<QComboBox*>()) roles.push_back(c->currentIndex());
            const int iBefore = bar->value();
            // Down while the area can go down, else up.
            const int iNotches = iBefore < bar->maximum() ? -1 : 1;
            TurnWheelOver(combo, iNotches);
            if (iNotches < 0)
                EXPECT_GT(bar->value(), iBefore);
            else
                EXPECT_LT(bar->value(), iBefore);
            std::vector<int> after;
            for (QComboBox* c : area->widget()->findChildren<QComboBox*>()) after.push_back(c->currentIndex());
            EXPECT_EQ(after, roles);
            EXPECT_NE(QApplication::focusWidget(), combo) << "the wheel gives no focus";
            EXPECT_NE(combo->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);
            ++iTurned;
        }
        EXPECT_GE(iTurned, 5);
        EXPECT_EQ(s->NeedsToBeSaved(), bChangedBefore) << "nothing was changed, so nothing is to be saved";
    }
}

// A list that has its focus, by Tab or a click, takes the wheel: the turn changes its choice
// and the area stays where it is.
TEST(SessionWheel, AListWithFocusTakesTheWheel)
{
    SampleWindow shell;
    frmStart* w = shell.Open("Sample.Session.bms", "Sample.Data.txt");
    frmSession* s = Editor(w);
    ASSERT_NE(s, nullptr);
    auto* area = qobject_cast<QScrollArea*>(s->pnlInputFile);
    ASSERT_NE(area, nullptr);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QComboBox* interval = s->cmbInterval;
    area->ensureWidgetVisible(interval, 0, 0);
    ASSERT_EQ(interval->currentIndex(), 0);
    // Tab from the box before it (the shift of the data points) gives the list its focus.
    s->edtShiftDataPoints->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(s->edtShiftDataPoints, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), interval);
    const int iScroll = area->verticalScrollBar()->value();
    TurnWheelOver(interval, -1);
    EXPECT_EQ(interval->currentIndex(), 1) << "one notch down chooses the next interval";
    EXPECT_EQ(area->verticalScrollBar()->value(), iScroll);
}
