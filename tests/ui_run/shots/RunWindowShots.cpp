// Not a test: grabs the run windows as images for a person to look at (argument: the folder).
#include "ui/run/frmCohortErrorList.h"
#include "ui/run/frmProgress.h"
#include "ui/run/frmReadData.h"

#include "app/frmMain.h"
#include "results/bmCalcData.h"
#include "tests/ui_run/UiRunTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QSemaphore>
#include <QTableView>

#include <atomic>
#include <clocale>
#include <cstdio>

namespace {

// Shows the window and handles pending events first, so that it is laid out and painted before the
// grab. The file's extension picks the image format. A failed write only reaches stderr: the
// program goes on to the next picture and still returns 0. The window stays visible, so the caller
// closes or destroys it.
void save(QWidget& w, const QString& file)
{
    w.show();
    QApplication::processEvents();
    if (!w.grab().save(file))
        std::fprintf(stderr, "cannot write %s\n", file.toUtf8().constData());
    else
        std::printf("%s\n", file.toUtf8().constData());
}

// Holds the first three cohorts part-way (25, 50 and 75 %) until the picture is taken.
class HoldThree : public bmCohortFitter {
public:
    // The two semaphores pass control between threads: each held cohort adds one permit to
    // reached, and main takes three; then main adds three to release, and each held cohort takes
    // one.
    QSemaphore reached, release;
    // Atomic because several worker threads call FitCohort at once, and each must draw its own
    // number.
    std::atomic<int> iCalls{0};
    void FitCohort(bmCalculator&, std::unique_ptr<bmCalcData> pResult, bmBackgroundProgressTrackerWithBar* pTracker,
                   bmCalcDataHandler*, int32_t, int32_t, const EngineEntry& fnEngine) override
    {
        const int n = iCalls++;
        if (n < 3) {
            // Calls 0, 1 and 2 give positions 25, 50 and 75. The position is set before the permit
            // is given, so once main holds three permits all three positions are in place.
            pTracker->SetPosition(25 * (n + 1));
            reached.release();
            // Blocks the worker thread itself. With three threads all of them wait here, so no
            // fourth cohort starts before main lets them go; later calls skip the hold.
            release.acquire();
        }
        // Held cohorts are fitted too, so the run can come to its normal end. pResult is moved
        // away and must not be used after this.
        fnEngine(std::move(pResult));
    }
};

// Handles events for the given time instead of sleeping, so timers, queued signals and repaints
// still work while the program waits.
void pump(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication is built, as its constructor picks the platform. A platform
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // On Unix QApplication takes over the locale of the environment, so this must follow it;
    // otherwise a decimal comma could reach the C library's number reading and writing.
    std::setlocale(LC_NUMERIC, "C");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);

    // Declared before the main window that receives it, so it is destroyed after that window.
    ui_run_test::NoWindows factory;
    frmMain main(QStringList(), factory);
    // Each progress window below is given this index together with the main window, so the entry
    // is added before the first of them is built.
    const int index = main.GetNextFileIndex();
    openFiles entry;
    entry.iOpenFileIndex = index;
    entry.sTitle = QStringLiteral("/home/user/Documents/incidence_trends.bms");
    entry.eWindowType = START_SESSION;
    main.AddOpenFile(entry);

    {
        frmProgress w(1.0, false, nullptr, &main, index);
        w.SetSessionRunInfo(QStringLiteral("Bendmark Session - incidence_trends.bms"), 3);
        w.PrepareProgressDisplay(3);
        // No run here: the tracker is filled by hand. 2000 of 8000 is 25 %, in step with two
        // finished cohorts out of eight.
        bmMultiProgressTracker t(8);
        t.SetRange(0, 8000);
        t.SetPosition(2000);
        t.SetProcessText("Processing cohorts...");
        // Two cohorts done, three part-way and three not begun.
        const int positions[8] = {100, 100, 35, 62, 8, 0, 0, 0};
        for (int i = 0; i < 8; ++i) t.GetCohortProgress(i)->SetPosition(positions[i]);
        w.show();
        w.ShowProgress(t);
        save(w, folder + QStringLiteral("/progress_three_cohorts.png"));
        t.SetIsCancelled(true);
    }
    {
        // A real run of eight by-groups on three threads, caught while three cohorts run.
        const QString data = folder + QStringLiteral("/shot_data.csv");
        ui_run_test::WriteFile(folder, "shot_data.csv", ui_run_test::GroupData(8));
        bmSession s;
        // Three threads are what the holding fitter needs: with fewer, the third permit would
        // never come and the wait below would last its full minute.
        ui_run_test::ConfigureSession(s, data.toStdString(), 8, 3);
        auto fitter = std::make_shared<HoldThree>();
        auto* w = new frmProgress(1.0, false, nullptr, &main, index);
        w->SetSessionRunInfo(QStringLiteral("Bendmark Session - incidence_trends.bms"), 4);
        // Handed over before StartJob, so that the run's first cohorts already go through it.
        w->SetCohortFitter(fitter);
        w->show();
        w->StartJob(s);
        // Waits up to 60 seconds without handling events, which the workers don't need to reach
        // their hold. After a timeout the picture is taken all the same.
        if (!fitter->reached.tryAcquire(3, 60000)) std::fprintf(stderr, "the run did not reach three cohorts\n");
        // Gives the window time to read the trackers' positions and draw them while the cohorts
        // stand still.
        pump(2500);
        save(*w, folder + QStringLiteral("/progress_real_run.png"));
        // One permit for each held cohort; without them the workers would never return.
        fitter->release.release(3);
        // Turns null when the window is deleted, which is what the loop below waits for, within
        // its deadline.
        QPointer<frmProgress> alive(w);
        QDeadlineTimer deadline(60000);
        while (alive && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
        QFile::remove(data);
    }
    {
        // A real run of one long by-group (120 monthly values, permutation tests of 4,499 data
        // sets among 0 to 3 bendmarks), caught in its searches.
        bmSession s;
        const std::string data = ui_run_test::WriteFile(folder, "shot_monthly.csv", ui_run_test::MonthlyData(120));
        ui_run_test::ConfigureSession(s, data, 1, 1, 120);
        // The file's numbers are written with a decimal point, whatever the desktop's own.
        s.SetInt(bmSession::DECIMAL_SEPARATOR, 0);
        s.SetInt(bmSession::THOUSANDS_SEPARATOR, 1);
        s.SetInt(bmSession::MAX_BENDMARKS, 3);
        s.SetInt(bmSession::NUM_PERMUTATIONS, 4499);
        auto* w = new frmProgress(1.0, false, nullptr, &main, index);
        w->SetSessionRunInfo(QStringLiteral("Bendmark Session - monthly_trends.bms"), 6);
        // Taken before StartJob, so the loops below notice if the window goes away during the run.
        QPointer<frmProgress> alive(w);
        w->show();
        w->StartJob(s);
        // Caught once its bar has passed the fits of the data, in the permuted data sets' searches.
        QDeadlineTimer deadline(60000);
        // The bar list is tested for empty before its first element is read. Multiplying before
        // dividing matters in whole numbers: a maximum of 1000 gives 550, while 55 / 100 alone
        // would be 0.
        while (alive && !alive->JobEnded() && !deadline.hasExpired() &&
               (alive->CohortBars().empty() || alive->CohortBars()[0]->value() < frmProgress::kCohortBarMaximum * 55 / 100))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Also true when the deadline passed with the job still running; the picture then shows a
        // bar that may be short of the mark.
        if (alive && !alive->JobEnded()) {
            save(*w, folder + QStringLiteral("/progress_long_cohort.png"));
            // The rest of the run isn't needed, so it is cancelled, and the next loop waits for it
            // to end before the window is closed.
            w->GetTracker()->SetIsCancelled(true);
        } else {
            std::fprintf(stderr, "the long run ended before its picture was taken\n");
        }
        // Uses what is left of the same 60 seconds, not a new minute.
        while (alive && !alive->JobEnded() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (alive) w->close();
        QFile::remove(QString::fromStdString(data));
    }
    {
        // A longer run of the same by-group (up to 5 bendmarks, about a quarter of a minute),
        // caught twice three seconds apart in its permuted data sets' searches: the bar moves
        // between whole percents, so the two pictures differ though the percent may not.
        bmSession s;
        const std::string data = ui_run_test::WriteFile(folder, "shot_monthly.csv", ui_run_test::MonthlyData(120));
        ui_run_test::ConfigureSession(s, data, 1, 1, 120);
        s.SetInt(bmSession::DECIMAL_SEPARATOR, 0);
        s.SetInt(bmSession::THOUSANDS_SEPARATOR, 1);
        s.SetInt(bmSession::MAX_BENDMARKS, 5);
        s.SetInt(bmSession::NUM_PERMUTATIONS, 4499);
        auto* w = new frmProgress(1.0, false, nullptr, &main, index);
        w->SetSessionRunInfo(QStringLiteral("Bendmark Session - monthly_trends.bms"), 7);
        QPointer<frmProgress> alive(w);
        w->show();
        w->StartJob(s);
        QDeadlineTimer deadline(180000);
        // Stops earlier than the run above, at 40 %, to leave enough of the run for a second
        // picture three seconds later.
        while (alive && !alive->JobEnded() && !deadline.hasExpired() &&
               (alive->CohortBars().empty() || alive->CohortBars()[0]->value() < frmProgress::kCohortBarMaximum * 40 / 100))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        for (const char* name : {"/progress_longer_cohort_a.png", "/progress_longer_cohort_b.png"}) {
            // Asked before each picture, since the run may end or the window go away while pump
            // handles events.
            if (!alive || alive->JobEnded()) break;
            save(*w, folder + QString::fromLatin1(name));
            std::printf("cohort bar %d of %d\n", w->CohortBars()[0]->value(), frmProgress::kCohortBarMaximum);
            pump(3000);
        }
        if (alive && !alive->JobEnded()) w->GetTracker()->SetIsCancelled(true);
        else std::fprintf(stderr, "the longer run ended before its pictures were taken\n");
        while (alive && !alive->JobEnded() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (alive) w->close();
        QFile::remove(QString::fromStdString(data));
    }
    {
        // A run whose own copy of the workbook's text cannot be made as it starts; the error
        // dialog is answered without showing.
        AnsweringPrompter answers;
        // Declared after the prompter it refers to, so it is destroyed first.
        ScopedPrompter scope(answers);
        bmSession s;
        const std::string data = ui_run_test::WriteFile(folder, "shot_data.csv", ui_run_test::GroupData(2));
        ui_run_test::ConfigureSession(s, data, 2, 1);
        // The session was set up from this file; it is now pointed at a workbook and a text copy
        // that this program never writes.
        QFile::remove(QString::fromStdString(data));
        s.SetString(bmSession::STR_DATA_FILE, (folder + QStringLiteral("/trends.xlsx")).toUtf8().constData());
        s.SetTempInputFileName((folder + QStringLiteral("/gone.txt")).toUtf8().constData());
        // An empty factory leaves nothing to turn the workbook into text. It isn't put back, which
        // is of no matter here as the blocks after this one start no run.
        SetWorkbookConverterFactory({});
        auto* w = new frmProgress(1.0, false, nullptr, &main, index);
        w->SetSessionRunInfo(QStringLiteral("Bendmark Session - incidence_trends.bms"), 5);
        w->show();
        w->StartJob(s);
        save(*w, folder + QStringLiteral("/progress_failed_at_start.png"));
        w->close();
    }
    {
        frmCohortErrorList d(1.0);
        bmReadData::bmCohortErrorList cohorts;
        for (int i = 0; i < 12; ++i) {
            BmVector<BmString> row;
            row.AddElement(BmString(("Sex = Male, Site = Site " + std::to_string(i + 1)).c_str()));
            row.AddElement(BmString("The standard error is 0 or less in year 2011 (line 48 of the data file)."));
            cohorts.AddElement(row);
        }
        // The same list type as for cohorts, with "Data File" where a cohort's name would stand.
        bmReadData::bmCohortErrorList general;
        BmVector<BmString> g;
        g.AddElement(BmString("Data File"));
        g.AddElement(BmString("3 lines hold fewer values than the header line."));
        general.AddElement(g);
        d.SetData(cohorts, 40);
        d.SetGeneralError(general);
        d.SetSessionRunInfo(QStringLiteral("Bendmark Session - incidence_trends.bms"), 3);
        save(d, folder + QStringLiteral("/cohort_error_list.png"));
    }
    {
        // One cohort with many issues: each a row beside its cohort.
        frmCohortErrorList d(1.0);
        bmReadData::bmCohortErrorList cohorts;
        BmVector<BmString> row;
        row.AddElement(BmString("Sex = Female // Site = Lung and Bronchus"));
        std::string many;
        // All 25 issues go into one string, each ended by a line break, with row numbers 2 to 26.
        for (int i = 0; i < 25; ++i) many += "Standard error <= 0 (Row = " + std::to_string(i + 2) + ", Col = 5)  \n";
        row.AddElement(BmString(many.c_str()));
        cohorts.AddElement(row);
        d.SetData(cohorts, 8);
        d.SetSessionRunInfo(QStringLiteral("Bendmark Session - incidence_trends.bms"), 3);
        // Shown before scrolling, because the grid's scroll range depends on its laid-out size.
        d.show();
        d.CohortGrid()->scrollToBottom();
        save(d, folder + QStringLiteral("/cohort_error_list_many.png"));
    }
    {
        // The window keeps the addresses it is given, so both flags are declared before it and
        // outlive it.
        bool e = false, c = false;
        frmReadData d(nullptr, &e, &c, "Exporting Output", "Exporting Graph 4 of 12...", true);
        d.ProgressBar()->setValue(56);
        save(d, folder + QStringLiteral("/waiting_window.png"));
    }
    {
        bool e = false, c = false;
        frmReadData d(nullptr, &e, &c, "Multi-Group Clustering", "Processing Cohort Data...", true);
        d.ProcessLabel()->setText(QStringLiteral("Processing Cohort 1 of 2"));
        d.ProgressBar()->setValue(100);
        save(d, folder + QStringLiteral("/waiting_window_compression.png"));
    }
    // The run's output window owns its temporary output file: closing it removes the file.
    QApplication::closeAllWindows();
    // Deletions put off with deleteLater are normally done by a running event loop. main never
    // calls exec, so they are sent here, while the application and the main window still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
