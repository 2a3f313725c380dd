// The progress window of a run: the job on the worker, the cohort rows on the timer, the end of the run.
#include "ui/run/frmProgress.h"

#include "ui/run/frmCohortErrorList.h"

#include "app/bmErrorDisplay.h"
#include "app/bmRegistry.h"
#include "app/dlgNagWarning.h"
#include "app/frmMain.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <exception>

using namespace bm_ui_run_detail;

namespace {

// Carries one run from a copied session to its opened output or to a reported failure. StartJob
// prepares the input and starts a worker, which verifies the data, may ask the user whether to go
// on, and then executes. The worker touches no widget itself: it writes to the tracker, which a
// timer polls, and queues the building of the cohort rows to the window's thread. At the end the
// window joins the worker, settles one outcome and reports it to the shell. Until the button reads
// "Close", closing the window only requests a cancel.
const char* const kClass = "frmProgress";
constexpr int kMargin = 12;
constexpr int kTableTop = 92;
constexpr int kBaseHeight = 136;

// Goes by the name's ending alone, in either case: "Data.XLSX" counts as a workbook, "data.xlsm"
// does not.
bool isWorkbook(const QString& file)
{
    return file.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive) ||
           file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

void convertWorkbook(const bmSession& session, const QString& textFile)
try {
    std::unique_ptr<bmWorkbookConverter> converter = CreateWorkbookConverter(session);
    const QByteArray name = textFile.toUtf8();
    int32_t lRows = 0;
    bool ok = converter->CreateTextFileBegin(name.constData(), &lRows);
    // The work happens in the condition. The loop ends at the first false, which may or may not
    // mean success, so the answer of CreateTextFileEnd decides.
    while (ok && converter->CreateTextFileProcessLine()) {
    }
    if (ok) ok = converter->CreateTextFileEnd();
    if (!ok)
        BmException::Generatef("The workbook could not be converted into the text file %s.", kClass, name.constData());
} catch (BmException& e) {
    e.AddCallpath("CreateTextFile()", kClass);
    throw;
}

// An empty run fitted nothing either.
bool anyCohortFitted(const std::vector<bmCohortOutcome>& vOutcomes)
{
    for (const bmCohortOutcome& outcome : vOutcomes)
        if (outcome.bFitted) return true;
    return false;
}

} // namespace

frmProgress::frmProgress(double dFontFactor, bool bSuppressErrorWindows, bmProgressOwner* pSessionWin,
                         frmMain* pMainForm, int iFileIndex, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_bSuppressErrorWindows(bSuppressErrorWindows), m_dFontFactor(dFontFactor), m_pMainForm(pMainForm),
      m_pSessionWin(pSessionWin), m_iFileIndex(iFileIndex)
{
    // Qt deletes the window once a close is accepted, so it has to be created with new, and a
    // pointer to it is not to be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Job Status"));
    // Without a main form both names stay empty, and a run that succeeds cannot be opened:
    // openResult throws in that case.
    if (m_pMainForm) m_sSessionFileNameFull = m_pMainForm->GetOpenFileTitle(iFileIndex);
    m_sSessionFileName = QFileInfo(m_sSessionFileNameFull).fileName();

    m_lblCurrentStep = new QLabel(QStringLiteral("Current Operation:"), this);
    m_lblCurrentStep->setObjectName(QStringLiteral("lblCurrentStep"));
    QFont bold = m_lblCurrentStep->font();
    bold.setBold(true);
    m_lblCurrentStep->setFont(bold);
    m_lblCurrentStep->setGeometry(kMargin, 10, kWidth - 2 * kMargin, 20);
    m_lblProgessText = new QLabel(this);
    m_lblProgessText->setObjectName(QStringLiteral("lblProgessText"));
    m_lblProgessText->setGeometry(kMargin, 34, kWidth - 2 * kMargin, 20);
    m_lblOverall = new QLabel(QStringLiteral("Overall:"), this);
    m_lblOverall->setObjectName(QStringLiteral("lblOverall"));
    m_lblOverall->setGeometry(kMargin, 62, 64, 20);
    m_progressBarOverall = new QProgressBar(this);
    m_progressBarOverall->setObjectName(QStringLiteral("progressBar_Overall"));
    m_progressBarOverall->setGeometry(kMargin + 70, 62, kWidth - 2 * kMargin - 70, 20);
    m_progressBarOverall->setValue(0);

    m_table = new QWidget(this);
    m_table->setObjectName(QStringLiteral("tableLayoutPanel1"));
    m_tableLayout = new QGridLayout(m_table);
    m_tableLayout->setColumnStretch(0, 20);
    m_tableLayout->setColumnStretch(1, 80);
    m_tableLayout->setVerticalSpacing(4);
    m_table->hide();

    m_progressBarSub = new QProgressBar(this);
    m_progressBarSub->setObjectName(QStringLiteral("progressBarSub"));
    m_progressBarSub->hide();

    m_btnCancel = new QPushButton(QStringLiteral("&Cancel Job"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_btnCancel, &QPushButton::clicked, this, &frmProgress::onCancel);
    resize(kWidth, kBaseHeight);
    placeButton();

    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);
    connect(m_timer, &QTimer::timeout, this, &frmProgress::onTimer);
    // Ticks before StartJob has made the tracker do nothing; onTimer tests for it.
    m_timer->start();
}

// The job uses this object's members, so the worker is told to stop and joined before they go.
frmProgress::~frmProgress()
{
    if (m_pWorker) {
        if (m_pTracker) m_pTracker->SetIsCancelled(true);
        m_pWorker->wait();
    }
    // The job deletes the input copy itself; this covers a window destroyed before its job ever
    // started. Removing a file that is already gone merely returns false.
    if (m_pSession && !m_sRunInputCopy.isEmpty()) QFile::remove(m_sRunInputCopy);
}

// Has to come before StartJob, as the worker reads the label and the run number without a lock
// when it asks about cohort errors.
void frmProgress::SetSessionRunInfo(const QString& label, int iRunNumber)
{
    m_sSessionLabel = label;
    m_iSessionRunNumber = iRunNumber;
    setWindowTitle(QStringLiteral("Bendmark Progress - ") + m_sSessionFileName + QStringLiteral(" - ") +
                   QStringLiteral(" Job-") + QString::number(iRunNumber));
    SetProcessText(QStringLiteral("Validating cohort data... Please wait..."));
}

void frmProgress::SetProcessText(const QString& text)
{
    // An empty text keeps the previous one on display.
    if (!text.isEmpty()) m_lblProgessText->setText(text);
}

// Keeps the button at the lower right, at least 110 wide and wider if its text needs it. In a
// window 400 wide, a hint of 90 gives a left edge of 400 - 12 - 110 = 278. resizeEvent repeats
// this whenever the size changes.
void frmProgress::placeButton()
{
    const QSize hint = m_btnCancel->sizeHint();
    const int w = std::max(110, hint.width());
    m_btnCancel->setGeometry(width() - kMargin - w, height() - 12 - hint.height(), w, hint.height());
}

void frmProgress::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

// Errors of the preparation do not reach the caller. A standard exception is wrapped in a
// BmException, with "std::exception" as its text where what() is empty, and both kinds end in
// endBeforeStart.
void frmProgress::StartJob(const bmSession& session)
{
    try {
        prepareJob(session);
    } catch (BmException& e) {
        // Nothing runs yet, so nothing would ever end the job: the window ends it here.
        e.AddCallpath("StartJob()", kClass);
        endBeforeStart(e);
        return;
    } catch (const std::exception& error) {
        // Copying the session or the text can run out of memory as well.
        BmException e(error.what()[0] != '\0' ? error.what() : "std::exception", kClass);
        e.AddCallpath("StartJob()", kClass);
        endBeforeStart(e);
        return;
    }
    // Made only after the preparation succeeded; until then the pointer is null, which onTimer,
    // onCancel and the destructor test for. The worker's number of cohorts is not known yet, so it
    // starts with zero.
    m_pTracker = std::make_unique<bmMultiProgressTracker>(0);
    m_timer->start();
    // What the job throws is kept in m_failure, which onJobEnd reads after joining the worker.
    m_pWorker = StartGuardedJob(
        this, [this] { computeBendMarks(); }, kClass, m_failure, *m_pTracker, [this] { onJobEnd(); });
}

// Does for a run without a worker what onJobEnd does for the others: bad end on display, report to
// the shell, signal, and in a batch the log lines and the close. There is no thread to join and no
// output file to delete.
void frmProgress::endBeforeStart(BmException& e)
{
    m_bJobEnded = true;
    m_timer->stop();
    ShowBadEnd(m_lblCurrentStep, m_progressBarOverall, m_btnCancel, QStringLiteral("Job Terminated!"));
    m_lblProgessText->setText(QString::fromUtf8(e.GetErrorMessage()));
    // A long message (a folder's path) may not fit the line: the whole of it on hovering.
    m_lblProgessText->setToolTip(QString::fromUtf8(e.GetErrorMessage()));
    // Set before any close(), since closeEvent refuses to close under another text.
    m_btnCancel->setText(QStringLiteral("Close"));
    bmRunShell& shell = bmRunShell::Current();
    bmRunEndReport report;
    report.iFileIndex = m_iFileIndex;
    report.iRunNumber = m_iSessionRunNumber;
    report.eEnd = bmRunEnd::Failed;
    report.sText = QStringLiteral("Job Terminated!");
    report.sError = QString::fromUtf8(e.GetErrorMessage());
    DisplayBasisException(e, BmString(m_sSessionFileName.toUtf8().constData()), m_iSessionRunNumber, BmString());
    if (!m_bReported) {
        m_bReported = true;
        shell.RunEnded(report);
    }
    emit jobEnded();
    // Outside a batch the window stays open with the message until the user presses Close.
    if (shell.IsBatch()) {
        const QString where = m_sSessionFileName + QStringLiteral(" Job-") + QString::number(m_iSessionRunNumber);
        shell.WriteErrorLine(where + QStringLiteral(": ") + report.sText);
        shell.WriteErrorLine(where + QStringLiteral(": ") + report.sError);
        close();
    }
}

void frmProgress::prepareJob(const bmSession& session)
try {
    // The run works on its own copy, so changes made to the caller's session after this point do
    // not reach the worker. The by-variables below are added to the copy alone.
    m_pSession = std::make_unique<bmSession>(session);
    if (m_pSession->GetInt(bmSession::DELAY_RUN_TYPE) == 2) m_pSession->AddByVarDelay();
    if (m_pSession->GetInt(bmSession::JUMP_COMP_TYPE) != 0) m_pSession->AddByVarJump();

    BmString sData;
    m_pSession->GetString(bmSession::STR_DATA_FILE, &sData);
    if (isWorkbook(QString::fromUtf8(sData.GetCString()))) {
        // The run owns its own text file: a copy of the editor's, or a new conversion.
        const QString copy = CreateTemporaryFile(QStringLiteral(".txt"));
        // Recorded before the file is filled, so that the destructor knows the name whatever
        // happens next.
        m_sRunInputCopy = copy;
        const QString editors = QString::fromUtf8(m_pSession->GetTempInputFileName());
        try {
            // The text that the session already has is preferred; the workbook is converted only
            // when that file is missing.
            if (!editors.isEmpty() && QFile::exists(editors)) {
                // QFile::copy does not overwrite, so a file already standing under the temporary
                // name has to go first.
                QFile::remove(copy);
                if (!QFile::copy(editors, copy))
                    BmException::Generatef("The text file %s cannot be copied to %s.", kClass,
                                           editors.toUtf8().constData(), copy.toUtf8().constData());
            } else {
                convertWorkbook(*m_pSession, copy);
            }
        } catch (...) {
            // A half-written copy is removed before the error travels on to StartJob.
            QFile::remove(copy);
            throw;
        }
        // Has to be set before the worker starts, because the calculation handler is built from
        // this session copy.
        m_pSession->SetTempInputFileName(copy.toUtf8().constData());
    }
} catch (BmException& e) {
    e.AddCallpath("PrepareJob()", kClass);
    throw;
}

// ---- the job, on the worker ----

void frmProgress::computeBendMarks()
try {
    // From here on the code runs on the worker. Success is assumed false and is set to true only
    // by execute, so every early exit counts as not succeeded.
    m_bJobEndedWithoutError = false;
    m_sTempOutputFileName.clear();
    m_pTracker->SetShowSubProgress(false);
    m_pTracker->SetProcessText("Validating cohort data... Please wait...");
    // The run's copy of the workbook text goes on every end of the job.
    struct InputCopyGuard {
        // Empty when the run reads a text file directly; then nothing is deleted, and the user's
        // own data file stays.
        QString sFile;
        ~InputCopyGuard()
        {
            if (!sFile.isEmpty()) QFile::remove(sFile);
        }
    } guard{m_sRunInputCopy};
    // Declared after the guard and so destroyed before it: the handler is gone by the time its
    // input file is deleted, on an exception as well.
    bmCalculationHandler handler(m_pSession.get());
    if (m_pFitter) handler.SetCohortFitter(m_pFitter);
    if (m_clock) handler.SetClock(m_clock);
    // A false result does not end the job. The branches below decide between running anyway,
    // asking and stopping.
    const bool bVerified = handler.Verify(true);

    auto nagSaysGoOn = [&] {
        // Answers true without asking unless the handler raised this very message, windows are
        // allowed and the registry option is on. Only a "no" from the user gives false.
        if (handler.GetNAGMsgType() != kNagManyCohorts || m_bSuppressErrorWindows) return true;
        if (!bmRegistry().GetNagOption(kNagManyCohorts)) return true;
        return dlgNagWarning::Ask(QStringLiteral("Warning!!"), QString::fromUtf8(handler.GetNAGMessage()),
                                  kNagManyCohorts, true);
    };
    auto stop = [&] {
        // The order matters: prepareDisplay resets the tracker, so the cancel flag is set after
        // it. onJobEnd then takes its cancelled branch, as if Cancel had been pressed.
        prepareDisplay(handler);
        m_pTracker->SetIsCancelled(true);
    };

    if (bVerified) {
        const QString warning = QString::fromUtf8(handler.GetWarningMessage());
        if (!warning.isEmpty()) Prompter::Current().Message(QStringLiteral("Warning"), warning, PromptIcon::Warning);
        if (nagSaysGoOn())
            execute(handler);
        else
            stop();
    } else if (!m_bVerifyDataPriorToExecution) {
        // With checking before execution switched off, a failed verification is neither shown nor
        // asked about.
        execute(handler);
    } else if (!nagSaysGoOn()) {
        // The nag question comes before the error list, so a "no" here spares the user the second
        // question.
        stop();
    } else {
        // With error windows suppressed the run goes on without asking.
        bool bGoOn = true;
        if (!m_bSuppressErrorWindows) {
            bmReadData::bmCohortErrorList cohortErrors;
            bmReadData::bmCohortErrorList generalErrors;
            handler.GetCohortErrorList(cohortErrors);
            handler.GetGeneralErrorList(generalErrors);
            // The worker waits here for the answer, and no cohort is computed meanwhile.
            bGoOn = frmCohortErrorList::Ask(cohortErrors, static_cast<int>(handler.GetNumCohorts()), generalErrors,
                                            m_sSessionLabel, m_iSessionRunNumber, false, m_dFontFactor);
        }
        if (bGoOn)
            execute(handler);
        else
            stop();
    }
} catch (BmException& e) {
    e.AddCallpath("ComputeBendMarks()", kClass);
    throw;
}

void frmProgress::execute(bmCalculationHandler& handler)
{
    prepareDisplay(handler);
    // Kept in a member because onJobEnd either opens this file or deletes it.
    m_sTempOutputFileName = CreateTemporaryFile(QStringLiteral(".bmo"));
    m_pTracker->SetProcessText("Processing cohorts...");
    const QByteArray name = m_sTempOutputFileName.toUtf8();
    // Cleared first, so that an exception from the execution leaves an empty list and not stale
    // results.
    m_vOutcomes.clear();
    const bool bComplete = handler.ExecuteThreaded(BmString(name.constData()), m_pTracker.get());
    // Fetched even when the run is incomplete: the batch log names the cohorts that were not
    // fitted in either case.
    m_vOutcomes = handler.GetCohortOutcomes();
    // A false return without an exception or a cancel leaves the flag false, and onJobEnd reports
    // the job as terminated.
    if (bComplete) m_bJobEndedWithoutError = true;
}

void frmProgress::prepareDisplay(bmCalculationHandler& handler)
{
    // Making the cohort trackers resets the tracker: a Cancel pressed during the
    // verification must survive it.
    const bool bCancelled = m_pTracker->GetIsCancelled();
    m_pTracker->SetNumOfCohorts(static_cast<int32_t>(handler.GetNumCohorts()));
    if (bCancelled) m_pTracker->SetIsCancelled(true);
    // Set after the cohort trackers exist, since it switches the timer from showing the step text
    // alone to ShowProgress, which reads those trackers.
    m_bCohortsReady = true;
    // One row per thread, not per cohort: 20 cohorts on 4 threads share 4 rows, which pass from
    // cohort to cohort. A count of zero still gives one row.
    const int rows = std::max<int>(1, handler.GetNumThreads());
    // Widgets belong to the user-interface thread: the table is built there, without waiting.
    QMetaObject::invokeMethod(
        this, [this, rows] { PrepareProgressDisplay(rows); }, Qt::QueuedConnection);
}

// ---- the user-interface thread ----

void frmProgress::PrepareProgressDisplay(int iRows)
{
    // Makes a repeated call possible: deleting a widget also takes it out of its Qt layout, so the
    // rows can be built afresh.
    for (QProgressBar* b : m_bars) delete b;
    for (QLabel* l : m_labels) delete l;
    m_bars.clear();
    m_labels.clear();
    for (int r = 0; r < iRows; ++r) {
        auto* label = new QLabel(m_table);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* bar = new QProgressBar(m_table);
        bar->setFixedWidth(350);
        bar->setRange(0, kCohortBarMaximum);
        bar->setValue(0);
        label->hide();
        bar->hide();
        m_tableLayout->addWidget(label, r, 0);
        m_tableLayout->addWidget(bar, r, 1, Qt::AlignLeft);
        // The layout's vertical spacing of 4 makes up the rest of kRowHeight, which the table
        // height computed below counts per row.
        m_tableLayout->setRowMinimumHeight(r, kRowHeight - 4);
        m_labels.push_back(label);
        m_bars.push_back(bar);
    }
    const int vbar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int hthumb = style()->pixelMetric(QStyle::PM_ScrollBarSliderMin) / 2;
    m_tableLayout->setContentsMargins(0, 0, vbar, hthumb);
    m_iProgressBarsHeight = iRows * kRowHeight + hthumb;
    m_table->setGeometry(kMargin, kTableTop, kWidth - 2 * kMargin, m_iProgressBarsHeight);
    // Centres the bar roughly on the table: a table 100 high gives 92 + 50 - 68 = 74. The lower
    // bound keeps the bar inside the window.
    m_progressBarSub->setGeometry(kMargin, std::max(0, kTableTop + m_iProgressBarsHeight / 2 - 68),
                                  kWidth - 2 * kMargin, 16);
    // Stays hidden until ShowProgress first sees a running cohort.
    m_table->hide();
}

// Called from the timer and once more from onJobEnd, always on the thread that owns the widgets.
// It only reads the tracker.
void frmProgress::ShowProgress(const bmMultiProgressTracker& tracker)
{
    const BmString text = tracker.GetProcessText();
    if (text.GetLength() > 0) m_lblProgessText->setText(QString::fromUtf8(text.GetCString()));
    // A copy taken once, so that the rows and the overall bar are drawn from the same set of
    // cohorts even if the worker moves on meanwhile.
    const std::vector<int32_t> running = tracker.GetCohortsRunning();
    const size_t rows = m_bars.size();
    if (rows > 0 && !running.empty()) {
        // The window grows only once, at the first running cohort; later calls leave its size
        // alone. A table 100 high makes the window 270 high.
        if (!m_bJobInitiated) {
            m_bJobInitiated = true;
            m_table->show();
            resize(width(), m_iProgressBarsHeight + 170);
        }
        // Running cohorts beyond the number of rows are not shown, though overallDone still counts
        // them.
        const size_t shown = std::min(running.size(), rows);
        for (size_t r = 0; r < rows; ++r) {
            if (r < shown) {
                const bmBackgroundProgressTrackerWithBar* cohort = tracker.GetCohortProgress(running[r]);
                // Cohort indices start at 0, labels at 1: index 0 reads "Cohort 1".
                m_labels[r]->setText(QStringLiteral("Cohort ") + QString::number(running[r] + 1));
                const int64_t fine = cohort->GetFinePosition();
                const int32_t p = cohort->GetPosition();
                m_bars[r]->setRange(0, kCohortBarMaximum);
                // The coarse position decides whether the bar is updated, the fine one gives its
                // value. A coarse position of zero or outside the range leaves the bar as it was.
                if (p > 0 && p >= cohort->GetMinimum() && p <= cohort->GetMaximum())
                    m_bars[r]->setValue(static_cast<int>(std::clamp<int64_t>(fine, 0, kCohortBarMaximum)));
                m_labels[r]->show();
                m_bars[r]->show();
            } else {
                m_bars[r]->setValue(0);
                m_labels[r]->setText(QString());
                m_labels[r]->hide();
                m_bars[r]->hide();
            }
        }
    } else if (running.empty()) {
        // Reached when no cohort is running. The remaining case, cohorts running while the queued
        // building of the rows has not happened yet, draws no rows at all until a later tick.
        for (size_t r = 0; r < rows; ++r) {
            m_bars[r]->setValue(0);
            m_labels[r]->setText(QString());
            m_labels[r]->hide();
            m_bars[r]->hide();
        }
        // Once cohorts have run, the table itself stays, and only its rows are hidden.
        if (!m_bJobInitiated) m_table->hide();
    }
    m_progressBarSub->setVisible(tracker.ShowSubProgress());
    // The pair's own range, which the comparison sets for each pair.
    if (const bmBackgroundProgressTrackerWithBar* pSub = tracker.ShowSubProgress() ? tracker.GetSubProgress() : nullptr;
        pSub != nullptr && pSub->GetPosition() >= 0)
        FollowTracker(m_progressBarSub, pSub->GetMinimum(), pSub->GetMaximum(), pSub->GetPosition());
    // A negative position leaves the overall bar untouched.
    if (tracker.GetPosition() >= 0) {
        FollowTracker(m_progressBarOverall, tracker.GetMinimum(), tracker.GetMaximum(), overallDone(tracker, running));
    }
}

// Returns the value for the overall bar: the run's position plus the shares of the running
// cohorts, never lower than what was shown before within the same range.
int32_t frmProgress::overallDone(const bmMultiProgressTracker& tracker, const std::vector<int32_t>& running)
{
    // The run's position counts the cohorts written; the running ones add their share, so that
    // a run of one long cohort moves the overall bar too.
    const int32_t lMinimum = tracker.GetMinimum(), lMaximum = tracker.GetMaximum();
    // Wider than the result, so that the products and the sum below cannot overflow before they
    // are limited to the range.
    int64_t done = tracker.GetPosition();
    // A position outside the range is shown as the bar's minimum, as it stands.
    if (done < lMinimum || done > lMaximum) return static_cast<int32_t>(done);
    // Multiplies before dividing, as the integer division would otherwise drop the fraction.
    // Cohorts at a half and at a quarter together add about 0.75 of kOverallUnitsPerCohort.
    for (int32_t iCohort : running)
        if (const bmBackgroundProgressTrackerWithBar* cohort = tracker.GetCohortProgress(iCohort))
            done += std::clamp<int64_t>(cohort->GetFinePosition(), 0, kCohortBarMaximum) * kOverallUnitsPerCohort /
                    kCohortBarMaximum;
    if (done > lMaximum) done = lMaximum;
    // A cohort that has ended but is not yet written is in neither count for a moment, and the
    // reading of the by-groups for the comparisons starts the run's position afresh: the bar
    // holds what it showed, until the run's range changes.
    if (lMinimum != m_lOverallMinimum || lMaximum != m_lOverallMaximum) {
        m_lOverallMinimum = lMinimum;
        m_lOverallMaximum = lMaximum;
        // A new range starts again at its minimum; otherwise a high value from the old range would
        // hold the bar there.
        m_lOverallShown = lMinimum;
    }
    // With 40 on display, a sum of 35 keeps 40 and a sum of 41 moves the bar to 41.
    if (done > m_lOverallShown) m_lOverallShown = static_cast<int32_t>(done);
    return m_lOverallShown;
}

void frmProgress::onTimer()
try {
    if (!m_pTracker) return;
    // During the verification there are no cohort trackers yet, so only the step text is shown.
    if (!m_bCohortsReady) {
        const BmString text = m_pTracker->GetProcessText();
        if (text.GetLength() > 0) m_lblProgessText->setText(QString::fromUtf8(text.GetCString()));
        return;
    }
    ShowProgress(*m_pTracker);
} catch (BmException& e) {
    e.AddCallpath("timer1_Tick()", kClass);
    DisplayBasisException(e);
}

// Settles the end in a fixed order: join, last redraw, outcome, clean-up, report to the shell,
// signal, log, close. The outcome tests run from failure through cancel to success, and the first
// that holds wins.
void frmProgress::onJobEnd()
{
    m_bJobEnded = true;
    // The failure record, the outcomes and the output name are written by the worker, so they are
    // read only after it has finished.
    m_pWorker->wait();
    m_timer->stop();
    bmRunShell& shell = bmRunShell::Current();
    bmRunEndReport report;
    report.iFileIndex = m_iFileIndex;
    report.iRunNumber = m_iSessionRunNumber;
    try {
        const BmString sSession(m_sSessionFileName.toUtf8().constData());
        // The timer is stopped, so this catches what changed since the last tick. The cancelled
        // branch relies on it, as it keeps the overall bar's value.
        if (m_bCohortsReady) ShowProgress(*m_pTracker);
        if (m_failure.Failed()) {
            m_pTracker->SetProcessText("Job Terminated");
            ShowBadEnd(m_lblCurrentStep, m_progressBarOverall, m_btnCancel, QStringLiteral("Job Terminated!"));
            report.eEnd = bmRunEnd::Failed;
            report.sText = QStringLiteral("Job Terminated!");
            report.sError = m_failure.Message();
            if (m_failure.pException)
                DisplayBasisException(*m_failure.pException, sSession, m_iSessionRunNumber, BmString(), true);
            else
                Prompter::Current().Message(windowTitle(), m_failure.Message(), PromptIcon::Error);
        } else if (m_pTracker->GetIsCancelled()) {
            const QString text = m_pTracker->GetExceptionThrown() ? QStringLiteral("Job Terminated!")
                                                                  : QStringLiteral("Job Cancelled by User!");
            m_pTracker->SetProcessText(text.toUtf8().constData());
            // The bar keeps the share the run had done when it stopped: a full bar would read as
            // a finished run. The step text of the stopped run ("Validating cohort data...",
            // "Canceling...") no longer holds under the end's text.
            const int iFrom = m_progressBarOverall->minimum(), iTo = m_progressBarOverall->maximum();
            // Read before ShowBadEnd changes the bar, then put back. A QProgressBar that was reset
            // holds a value below its minimum, hence the lower limit when it is restored.
            const int iDone = m_progressBarOverall->value();
            ShowBadEnd(m_lblCurrentStep, m_progressBarOverall, m_btnCancel, text);
            m_progressBarOverall->setRange(iFrom, iTo);
            m_progressBarOverall->setValue(std::max(iFrom, iDone));
            m_lblProgessText->clear();
            // Tests the same flag as the text above: a stop caused by an exception counts as a
            // failure, one by the user as a cancel.
            report.eEnd = m_pTracker->GetExceptionThrown() ? bmRunEnd::Failed : bmRunEnd::Cancelled;
            report.sText = text;
        } else if (m_bJobEndedWithoutError && shell.IsBatch() && !anyCohortFitted(m_vOutcomes)) {
            // A batch entry that fitted nothing has computed nothing: it fails, and the log
            // tells each cohort's reason (below), where a person at the desktop would read
            // them in the output window.
            ShowBadEnd(m_lblCurrentStep, m_progressBarOverall, m_btnCancel, QStringLiteral("Job Terminated!"));
            report.eEnd = bmRunEnd::Failed;
            report.sText = QStringLiteral("Job Terminated!");
            report.sError = QStringLiteral("Not one cohort could be fitted.");
        } else if (m_bJobEndedWithoutError) {
            // Comes before the outcome is set, because it may throw: the handler below then
            // reports the run as failed, and the output file is deleted with those of other failed
            // runs.
            openResult();
            report.eEnd = bmRunEnd::Succeeded;
        } else {
            // The job ended without exception or cancel, but the execution did not report itself
            // complete.
            ShowBadEnd(m_lblCurrentStep, m_progressBarOverall, m_btnCancel, QStringLiteral("Job Terminated!"));
            report.eEnd = bmRunEnd::Failed;
            report.sText = QStringLiteral("Job Terminated!");
        }
    } catch (BmException& e) {
        e.AddCallpath("backgroundWorker1_RunWorkerCompleted()", kClass);
        report.eEnd = bmRunEnd::Failed;
        report.sText = QStringLiteral("Job Terminated!");
        report.sError = QString::fromUtf8(e.GetErrorMessage());
        m_bJobEndedWithoutError = false;
        DisplayBasisException(e, BmString(m_sSessionFileName.toUtf8().constData()), m_iSessionRunNumber, BmString(),
                              true);
    }
    // Needed on every path, success included, because closeEvent refuses to close under another
    // text.
    m_btnCancel->setText(QStringLiteral("Close"));
    // A run that did not succeed leaves no output behind: nothing will ever open it.
    if (report.eEnd != bmRunEnd::Succeeded && !m_sTempOutputFileName.isEmpty()) QFile::remove(m_sTempOutputFileName);
    // The shell hears of a run's end at most once; endBeforeStart honours the same flag.
    if (!m_bReported) {
        m_bReported = true;
        shell.RunEnded(report);
    }
    emit jobEnded();
    const QString where = m_sSessionFileName + QStringLiteral(" Job-") + QString::number(m_iSessionRunNumber);
    if (shell.IsBatch()) {
        // Every entry that was not fitted gets one line naming it and why, whether the
        // run as a whole succeeded or not.
        for (size_t i = 0; i < m_vOutcomes.size(); ++i) {
            const bmCohortOutcome& outcome = m_vOutcomes[i];
            if (outcome.bFitted) continue;
            // simplified() turns line breaks and runs of blanks into single spaces, so that a
            // reason stays on one log line.
            QString reason = QString::fromUtf8(outcome.sReason.c_str()).simplified();
            if (reason.isEmpty()) reason = QStringLiteral("(no reason was recorded)");
            shell.WriteErrorLine(where + QStringLiteral(": Cohort ") + QString::number(i + 1) + QStringLiteral(" (") +
                                 QString::fromUtf8(BmShortenedText(outcome.sLabel).c_str()) + QStringLiteral(") was not fitted: ") +
                                 reason);
        }
    }
    if (report.eEnd == bmRunEnd::Succeeded) {
        // closeEvent tells the session window, and Qt deletes this window later, from the event
        // loop. After a bad end outside a batch no close happens, so the user can read the
        // message.
        close();
    } else if (shell.IsBatch()) {
        // A batch never waits for a person: the end goes to the log, and the window closes.
        shell.WriteErrorLine(where + QStringLiteral(": ") + report.sText);
        if (!report.sError.isEmpty()) shell.WriteErrorLine(where + QStringLiteral(": ") + report.sError);
        close();
    }
}

void frmProgress::openResult()
try {
    // Thrown and not ignored, so that a run whose output cannot be shown is reported as failed.
    if (!m_pMainForm)
        BmException::Generate("The run's output cannot be opened without the application object.", kClass);
    frmMain& main = *m_pMainForm;
    // The same index goes into the title, the list entry and the window: index 3 gives "Bendmark -
    // Output Results - 3".
    const int index = main.GetNextFileIndex();
    openFiles entry;
    entry.iOpenFileIndex = index;
    entry.sTitle = QStringLiteral("Bendmark - Output Results - ") + QString::number(index);
    entry.eWindowType = START_OUTPUT_RUN;
    const QPoint location = main.GetNewFileLocation(main.GetFormStartPoint(m_iFileIndex));
    bmFileWindow* window = bmRunShell::Current().CreateRunOutputWindow(main, index, m_sTempOutputFileName,
                                                                       m_sSessionFileNameFull, location);
    // Tested before the entry is added, so the list of open files never gets an entry without a
    // window from here.
    if (!window)
        BmException::Generatef("The output file %s could not be opened.", kClass,
                               m_sTempOutputFileName.toUtf8().constData());
    window->SetCaption(entry.sTitle);
    entry.theStartForm = window;
    // Registered before the window is shown, so the main form already knows it when its first
    // events arrive.
    main.AddOpenFile(entry);
    window->ShowWindow();
    main.SetFileOpened(true);
} catch (BmException& e) {
    e.AddCallpath("OpenResult()", kClass);
    throw;
}

// Only asks the run to stop. The window stays until the worker has ended and onJobEnd has changed
// the button. Before a tracker exists a press has no effect.
void frmProgress::onCancel()
{
    if (m_btnCancel->text() == QStringLiteral("Close")) {
        close();
        return;
    }
    if (m_pTracker) m_pTracker->SetIsCancelled(true);
}

void frmProgress::closeEvent(QCloseEvent* event)
try {
    if (m_btnCancel->text() != QStringLiteral("Close")) {
        // While the job runs the window stays; closing asks the run to stop.
        event->ignore();
        // Cannot come back here through close(): onCancel closes only under the text "Close",
        // which was just ruled out.
        onCancel();
        return;
    }
    m_timer->stop();
    event->accept();
    // Sent only for an accepted close, thus not while the job runs. The session window may be
    // null.
    if (m_pSessionWin) m_pSessionWin->ProgressCompleted();
} catch (BmException& e) {
    e.AddCallpath("frmProgress_FormClosing()", kClass);
    throw;
}
