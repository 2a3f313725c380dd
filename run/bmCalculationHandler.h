// bmCalculationHandler: one analysis run of a session into an output file, on the worker pool with an ordered writer.
#pragma once

#include "datainput/bmReadData.h"
#include "foundation/BmException.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "results/bmCalcHandler.h"
#include "run/bmByGroupRun.h"
#include "run/bmMultiProgressTracker.h"
#include "session/bmSession.h"

#include <cstdint>
#include <memory>
#include <mutex>

class bmCalculator;
class bmCalcData;
class bmCalcDataHandler;

// The engine entry that fits one usable cohort and adds its records to the
// by-group result (the calculator's model selection: by grid search or by
// Hudson's method, clustering, custom formats). The run calls exactly one
// FitCohort per usable by-group, on the task's own calculator, outside the run
// mutex; it must be callable from several workers at once.
class bmCohortFitter {
public:
    virtual ~bmCohortFitter() = default;
    virtual void FitCohort(bmCalculator& calculator, bmCalcData* pResult, bmBackgroundProgressTrackerWithBar* pTracker,
                           bmCalcDataHandler* pRecord, int32_t iCohort, int32_t iTask) = 0;
};

class bmCalculationHandler {
public:
    // "Session does not exist - invalid pointer." for a null session.
    explicit bmCalculationHandler(const bmSession* pSession);
    bmCalculationHandler(const bmCalculationHandler&) = delete;
    bmCalculationHandler& operator=(const bmCalculationHandler&) = delete;
    ~bmCalculationHandler();

    // The reader's verification of the run's input; true when no cohort has an
    // error. A message left by the reader without an exception is raised as a
    // BmException (the process is never ended from here); bExitOnMessage is
    // kept for the callers' signature.
    bool Verify(bool bExitOnMessage);
    // Writes the complete output file; false when the run was cancelled.
    bool ExecuteThreaded(BmString sTempOutputFile, bmMultiProgressTracker* pTracker);
    int32_t GetNumThreads() const;

    void GetCohortErrorList(bmReadData::bmCohortErrorList& out) const { out = m_pReader->GetAllCohortErrors(); }
    void GetGeneralErrorList(bmReadData::bmCohortErrorList& out) const { out = m_pReader->GetAllGeneralErrors(); }
    uint32_t GetNumCohorts() const { return m_lNumCohorts; }
    const char* GetWarningMessage() const { return m_pReader->GetWarningMessage(); }
    const char* GetNAGMessage() const { return m_pReader->GetNAGMessage(); }
    int GetNAGMsgType() const { return m_pReader->GetNAGMsgType(); }
    bmSession* GetSession() const { return m_pSession.get(); }
    uint32_t GetRunId() const { return m_lRunId; }
    bmCalcHandler* GetOutputHandler() const { return m_pOutput.get(); }

    // Test and wiring hooks: the engine entry, the wall clock of the run's
    // time slots, the machine's hardware threads (0: ask the system) and the
    // registry (null: the process-wide one).
    void SetCohortFitter(std::shared_ptr<bmCohortFitter> pFitter) { m_pFitter = std::move(pFitter); }
    void SetClock(bmRunClock clock) { m_clock = std::move(clock); }
    void SetHardwareConcurrency(unsigned int u) { m_uHardware = u; }
    void SetRegistry(ResultRegistry* p) { m_pRegistry = p; }
    const ColumnVector& GetBestFitNumbers() const { return m_cvBestFit; }

private:
    class Steps;
    class Job;

    void checkRunShape() const;
    bool usable(int32_t iCohort) const;

    std::unique_ptr<bmCalcHandler> m_pOutput;
    std::unique_ptr<bmSession> m_pSession;
    std::unique_ptr<bmReadData> m_pReader;
    uint32_t m_lRunId = 0;
    bmMultiProgressTracker* m_pTracker = nullptr;
    uint32_t m_lNumCohorts = 0;
    ColumnVector m_cvBestFit;
    std::mutex m_bestFitMutex;
    bool m_bClusteringRun = false;
    bool m_bInputClosed = true;
    bool m_bRatesFromCounts = false;
    int32_t m_lNumAgeGroups = -1;

    std::shared_ptr<bmCohortFitter> m_pFitter;
    bmRunClock m_clock;
    unsigned int m_uHardware = 0;
    ResultRegistry* m_pRegistry = nullptr;
};
