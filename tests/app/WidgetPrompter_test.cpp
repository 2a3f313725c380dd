// Tests of the widget prompter: dialogs of worker threads run on the user-interface thread; filters.
#include "AppTestSupport.h"

#include "app/WidgetPrompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

TEST(WidgetPrompter, ADialogAskedFromAWorkerRunsOnTheUserInterfaceThread)
{
    WidgetPrompter prompter;
    std::atomic<bool> done{false};
    QThread* shownOn = nullptr;
    int answer = 0;
    std::thread worker([&] {
        PromptRequest request;
        request.kind = PromptKind::Dialog;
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
    EXPECT_EQ(WidgetPrompter::QtFilter("Bendmark Files (*.bms,*.bmo, *.bmt)|*.bms;*.bmo;*.bmt|"
                                       "Bendmark Session Files (*.bms)|*.bms"),
              "Bendmark Files (*.bms *.bmo *.bmt);;Bendmark Session Files (*.bms)");
    EXPECT_EQ(WidgetPrompter::QtFilter(""), "");
}
