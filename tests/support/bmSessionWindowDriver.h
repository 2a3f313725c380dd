// Driving the session window as a user does, for tests: the cohort selection dialog worked by clicks and keys, and the run's stored cohorts read back.
#pragma once

#include "app/frmMain.h"
#include "platform/AnsweringPrompter.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/session/dlgSelectCohorts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace bmSessionDriver {

inline bool WaitFor(const std::function<bool()>& condition)
{
    // A generous deadline only ends a hung test; nothing here depends on how long a step takes.
    QDeadlineTimer deadline(120000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class NoWindows : public bmFileWindowFactory {
public:
    bmFileWindow* Create(frmMain&, StartType, int, const QString&, const QString&, const QPoint&) override { return nullptr; }
    bmFileWindow* CreateRetrieved(frmMain&, int, const bmSession&, const QString&, const QPoint&) override { return nullptr; }
};

// What the run stored, read back with the output reader: each cohort's label (bytes) and
// whether it was fitted.
class ReadingShell : public bmRunShell {
public:
    bmFileWindow* CreateRunOutputWindow(frmMain& main, int fileIndex, const QString& outputFile, const QString& sessionFile,
                                        const QPoint& location) override
    {
        bmCalcHandler reader(outputFile.toUtf8().constData(), nullptr);
        for (int i = 0; i < reader.GetNumBaseCohorts(); ++i) {
            const std::string sLabel = reader.GetCombosToUpdate().GetLabel(i, reader.GetSession(), false);
            (reader.GetCohortCalcData(i)->GetIsThisAGoodCohort() ? fitted : notFitted).insert(sLabel);
        }
        window = bmRunShell::CreateRunOutputWindow(main, fileIndex, outputFile, sessionFile, location);
        return window;
    }
    void RunEnded(const bmRunEndReport& report) override { ends.push_back(report); }
    std::set<std::string> fitted;
    std::set<std::string> notFitted;
    bmFileWindow* window = nullptr;
    std::vector<bmRunEndReport> ends;
};

// Shows the cohort selection dialog for real and works it as a user does: a click on a
// value's row, the space bar to untick it, a click on Ok. What the tree showed is kept.
class SelectingPrompter : public AnsweringPrompter {
public:
    QString untick;
    QStringList shown;
    bool bStillOpenAfterOk = false;

    int RunDialog(const PromptRequest& request, const std::function<int()>& show) override
    {
        if (request.dialog != QLatin1String("dlgSelectCohorts")) return AnsweringPrompter::RunDialog(request, show);
        QTimer::singleShot(0, [this] { work(); });
        return show();
    }

private:
    void work()
    {
        auto* dlg = qobject_cast<dlgSelectCohorts*>(QApplication::activeModalWidget());
        if (dlg == nullptr) return;
        QTreeWidget* tree = dlg->Tree();
        for (int v = 0; v < tree->topLevelItemCount(); ++v)
            for (int k = 0; k < tree->topLevelItem(v)->childCount(); ++k) shown << tree->topLevelItem(v)->child(k)->text(0);
        const QList<QTreeWidgetItem*> found = tree->findItems(untick, Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty()) {
            const QRect rect = tree->visualItemRect(found.front());
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
            QTest::keyClick(tree->viewport(), Qt::Key_Space);
        }
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Ok")) QTest::mouseClick(b, Qt::LeftButton);
        // A refused Ok leaves the dialog open; the test must not wait for a person.
        QPointer<dlgSelectCohorts> still(dlg);
        QTimer::singleShot(0, [this, still] {
            if (still && still->isVisible()) {
                bStillOpenAfterOk = true;
                still->reject();
            }
        });
    }
};

// The main window's entry of a session window about to open; its file index.
inline int AddSessionEntry(frmMain& main, const QString& sTitle)
{
    const int iIndex = main.GetNextFileIndex();
    openFiles entry;
    entry.iOpenFileIndex = iIndex;
    entry.sTitle = sTitle;
    entry.eWindowType = START_SESSION;
    main.AddOpenFile(entry);
    return iIndex;
}

} // namespace bmSessionDriver
