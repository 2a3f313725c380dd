// Tests of the widget prompter: dialogs of worker threads run on the user-interface thread; filters; where a save dialog starts.
#include "AppTestSupport.h"

#include "app/WidgetPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <QThread>

#include <atomic>
#include <thread>

TEST(WidgetPrompter, ADialogAskedFromAWorkerRunsOnTheUserInterfaceThread)
{
    WidgetPrompter prompter;
    // Only this flag is read while the worker still runs, so it is atomic. shownOn and answer are
    // plain variables because this thread reads them after the join.
    std::atomic<bool> done{false};
    QThread* shownOn = nullptr;
    int answer = 0;
    std::thread worker([&] {
        PromptRequest request;
        request.kind = PromptKind::Dialog;
        // RunDialog blocks the worker until the callback has run elsewhere, so this thread has to
        // keep processing events. Joining straight away would leave each thread waiting for the
        // other.
        answer = prompter.RunDialog(request, [&] {
            shownOn = QThread::currentThread();
            return static_cast<int>(PromptCancel);
        });
        done = true;
    });
    // The worker waits for this thread's event loop to run the dialog.
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(answer, PromptCancel);
}

TEST(WidgetPrompter, FiltersBecomeQtFilters)
{
    // The input alternates description and patterns between bars. Each pair becomes one Qt filter
    // with its patterns separated by spaces, and ";;" separates the filters.
    EXPECT_EQ(WidgetPrompter::QtFilter("Bendmark Files (*.bms,*.bmo, *.bmt)|*.bms;*.bmo;*.bmt|"
                                       "Bendmark Session Files (*.bms)|*.bms"),
              "Bendmark Files (*.bms *.bmo *.bmt);;Bendmark Session Files (*.bms)");
    EXPECT_EQ(WidgetPrompter::QtFilter(""), "");
}

TEST(WidgetPrompter, ASaveDialogStartsInItsFolderOrWithTheNameAloneNeverAtTheRoot)
{
    const QString sFolder = app_test::FreshFolder();
    struct Case {
        QString directory;
        QString expectedFolder;
    };
    const Case cases[] = {
        {sFolder, sFolder},
        // No folder: the dialog's own (the working folder), not "/".
        {QString(), QDir::currentPath()},
    };
    WidgetPrompter prompter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory.toStdString());
        QString sShownFolder, sShownName;
        // SaveFile does not return while its dialog is open, so the timer is armed first and fires
        // inside the dialog's own event loop. There it notes what is shown and rejects the dialog,
        // which lets SaveFile return an empty name.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (d == nullptr) return;
            sShownFolder = d->directory().absolutePath();
            const QStringList chosen = d->selectedFiles();
            sShownName = chosen.isEmpty() ? QString() : QFileInfo(chosen.front()).fileName();
            d->reject();
        });
        const QString sFile = prompter.SaveFile(QStringLiteral("Save Graph As..."), c.directory,
                                                QStringLiteral("Bitmap Image (*.bmp)|*.bmp"), QStringLiteral("graph.bmp"));
        EXPECT_TRUE(sFile.isEmpty());
        // Canonical paths resolve symbolic links, so a temporary folder reached through a link
        // still compares equal.
        EXPECT_EQ(QDir(sShownFolder).canonicalPath(), QDir(c.expectedFolder).canonicalPath());
        EXPECT_NE(sShownFolder, QStringLiteral("/"));
        EXPECT_EQ(sShownName.toStdString(), "graph.bmp");
    }
}

// A short message under a long title: the box is wide enough for its title to be read whole.
TEST(WidgetPrompter, AMessageBoxIsAsWideAsItsTitle)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Bendmark Regression Program - Invalid Settings"), QStringLiteral("OK?"),
                    QMessageBox::Ok);
    WidgetPrompter::FitTitle(box);
    box.show();
    QApplication::processEvents();
    // The title is measured in bold, the wider case, and 100 more pixels are required beyond the
    // text itself.
    QFont bold = box.font();
    bold.setBold(true);
    EXPECT_GE(box.width(), QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 100);
    box.close();
}
