// The by-group tasks of a run, their error policy, and the writer thread that stores results in cohort order.
#include "run/bmByGroupRun.h"

#include "run/CalcThreadPool.h"

#include <ctime>
#include <thread>

namespace {

const char* const kClass = "bmByGroupRun";

BmException fromStd(const std::exception& e, const char* sMethod) { return BmException(e, sMethod, kClass); }

BmException unknownFailure(const char* sWhat)
{
    return BmException(sWhat, kClass);
}

// The exception being handled, as the run records it: a BmException with this
// method on its call path (bCallpath), a standard exception with its text, or
// anything else as sUnknown. Call it only from inside a catch handler.
BmException currentFailure(const char* sMethod, const char* sUnknown, bool bCallpath = true)
{
    try {
        throw;
    } catch (BmException& e) {
        if (bCallpath) e.AddCallpath(sMethod, kClass);
        return e;
    } catch (const std::exception& e) {
        return fromStd(e, sMethod);
    } catch (...) {
        return unknownFailure(sUnknown);
    }
}

} // namespace

bmRunClock bmSystemRunClock()
{
    return [] { return static_cast<double>(std::time(nullptr)); };
}

// Joins the writer on every path: leaving the scope by an exception first tells
// the writer to stop and wakes it.
class bmByGroupRun::WriterThread {
public:
    explicit WriterThread(bmByGroupRun* pRun) : m_pRun(pRun), m_thread(&bmByGroupRun::WriterLoop, pRun) {}
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;
    ~WriterThread()
    {
        if (!m_thread.joinable()) return;
        m_pRun->m_bStop.store(true);
        m_pRun->m_pRegistry->WakeAll();
        m_thread.join();
    }
    void Join()
    {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    bmByGroupRun* m_pRun;
    std::thread m_thread;
};

bmByGroupRun::bmByGroupRun(const bmByGroupRunSettings& settings, bmByGroupRunSteps* pSteps,
                           BmProgressInterface* pTracker, std::function<void()> fnCancel, ResultRegistry* pRegistry)
    : m_settings(settings),
      m_pSteps(pSteps),
      m_pTracker(pTracker),
      m_fnCancel(std::move(fnCancel)),
      m_pRegistry(pRegistry != nullptr ? pRegistry : &ResultRegistry::Instance())
{
    if (m_pSteps == nullptr) BmException::Generate("The run has no by-group steps - invalid pointer.", kClass);
}

bool bmByGroupRun::StopRequested() const
{
    return m_bStop.load() || (m_pTracker != nullptr && m_pTracker->GetIsCancelled());
}

bool bmByGroupRun::GetHasRunError() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_bHasError;
}

BmException bmByGroupRun::GetRunError() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_runError;
}

void bmByGroupRun::SetRunError(const BmException& e)
{
    {
        // When several tasks fail, the last failure stored is the one raised.
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_runError = e;
        m_bHasError = true;
    }
    m_bStop.store(true);
    if (m_fnCancel) {
        try {
            m_fnCancel();
        } catch (...) {
            // The internal stop flag already stops the run.
        }
    }
    m_pRegistry->WakeAll();
}

void bmByGroupRun::RunTask(int32_t iTask)
{
    std::unique_ptr<bmByGroupJob> pJob;
    try {
        pJob = m_pSteps->CreateJob(iTask);
        if (!pJob) BmException::Generatef("By-group task %d has no work.", kClass, static_cast<int>(iTask));
    } catch (...) {
        SetRunError(currentFailure("RunTask()", "Unknown failure while creating a by-group task."));
        return;
    }
    // Releases the working data on every way out of this function.
    struct Releaser {
        bmByGroupJob* p;
        ~Releaser() { p->Release(); }
    } releaser{pJob.get()};

    if (StopRequested()) return;

    // The read: the input itself is broken when this fails, so the run ends.
    int32_t iCohort = -1;
    try {
        std::lock_guard<std::mutex> lock(bmRunMutex());
        iCohort = pJob->Read();
    } catch (...) {
        SetRunError(currentFailure("RunTask()", "Unknown failure while reading a by-group."));
        return;
    }
    if (iCohort < 0 || StopRequested()) return;

    // The fit: whatever it throws, the cohort is still stored (as unusable, with
    // the message), so the writer finds a record under every key.
    ResultRegistry::Record pRecord;
    bool bFailed = false;
    BmException failure;
    try {
        pRecord = pJob->Fit(iCohort);
    } catch (...) {
        failure = currentFailure("RunTask()", "Unknown failure while fitting the by-group.", false);
        bFailed = true;
    }
    try {
        if (bFailed || !pRecord) {
            if (!bFailed)
                failure = BmException(BmFormatText("The fit of cohort %d gave no result.", static_cast<int>(iCohort)).c_str(),
                                      kClass);
            pRecord = pJob->Unusable(iCohort, failure);
            if (!pRecord)
                BmException::Generatef("No record could be made for cohort %d.", kClass, static_cast<int>(iCohort));
        }
        if (StopRequested()) {
            if (m_pTracker != nullptr) m_pTracker->SetProcessText("Canceling...");
            return; // the record is discarded
        }
        if (!m_pRegistry->Insert(ResultRegistry::MakeKey(m_settings.lRunId, iCohort), std::move(pRecord)))
            BmException::Generatef("The result of cohort %d was registered twice.", kClass, static_cast<int>(iCohort));
        if (m_pTracker != nullptr) m_pTracker->StepBy(pJob->GetProgressUnits());
    } catch (...) {
        SetRunError(currentFailure("RunTask()", "Unknown failure while registering a by-group result."));
    }
}

void bmByGroupRun::WriterLoop()
{
    const auto fnStop = [this] { return StopRequested(); };
    for (int32_t i = 0; i < m_settings.lNumRecords; ++i) {
        ResultRegistry::Record pRecord =
            m_pRegistry->WaitAndTake(ResultRegistry::MakeKey(m_settings.lRunId, i), fnStop, m_settings.writerRecheck);
        if (!pRecord) return; // stopped
        try {
            m_pSteps->Store(*pRecord);
        } catch (...) {
            SetRunError(currentFailure("ResultWriterThread()", "Unknown failure while writing a by-group result."));
            return;
        }
        m_lStored.fetch_add(1);
    }
}

bool bmByGroupRun::Execute()
try {
    m_bStop.store(false);
    m_lStored.store(0);
    bool bNotCancelled = false;
    {
        WriterThread writer(this);
        {
            CalcThreadPool pool;
            for (int32_t i = 0; i < m_settings.lNumTasks; ++i) {
                if (StopRequested()) break;
                pool.Push([this, i] { RunTask(i); });
            }
            pool.Start(m_settings.nThreads, m_settings.uHardware);
            m_lWorkers = pool.GetNumWorkersStarted();
        }
        bNotCancelled = !StopRequested();
        writer.Join();
    }
    // A cancel that came while the writer was still storing also leaves the
    // file incomplete.
    const bool bComplete = m_lStored.load() == m_settings.lNumRecords;
    if (GetHasRunError() || !bNotCancelled || !bComplete) m_pRegistry->EraseRun(m_settings.lRunId);
    if (GetHasRunError()) throw GetRunError();
    return bNotCancelled && bComplete;
} catch (BmException& e) {
    m_pRegistry->EraseRun(m_settings.lRunId);
    e.AddCallpath("Execute()", kClass);
    throw;
} catch (const std::exception& e) {
    m_pRegistry->EraseRun(m_settings.lRunId);
    throw fromStd(e, "Execute()");
}
