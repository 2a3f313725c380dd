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
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class bmCalculateRates;
class bmCalculator;
class bmCalcData;
class bmCalcDataHandler;

// A stand-in for the engine entry that fits one usable cohort and adds its
// records to the by-group result. Without one the run calls the calculator's
// own entry (clustering, custom formats, Hudson's method or the grid-search
// selection); tests inject one to control timing and failures. The run calls
// exactly one FitCohort per usable by-group, on the task's own calculator,
// outside the run mutex; it must be callable from several workers at once.
// pResult is the by-group's result, filled with its label and flags: the
// stand-in owns it, and hands it to the record or lets it go. iResult is the
// result number the engine entries receive (the by-group's index); fnEngine
// runs the engine's own entry for this by-group, for stand-ins that wrap it:
// it takes the result and adds what the entry gives to the record.
class bmCohortFitter {
public:
    using EngineEntry = std::function<void(std::unique_ptr<bmCalcData> pResult)>;
    virtual ~bmCohortFitter() = default;
    virtual void FitCohort(bmCalculator& calculator, std::unique_ptr<bmCalcData> pResult,
                           bmBackgroundProgressTrackerWithBar* pTracker, bmCalcDataHandler* pRecord, int32_t iCohort,
                           int32_t iResult, const EngineEntry& fnEngine) = 0;
};

// One result entry of a run as the writer stored it, in cohort order: its label (the
// label parts joined by ", "), whether it was fitted, and the reason when it was not.
struct bmCohortOutcome {
    std::string sLabel;
    bool bFitted = false;
    std::string sReason;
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
    // The entries stored by the last ExecuteThreaded, in cohort order; read it after the
    // run has returned.
    const std::vector<bmCohortOutcome>& GetCohortOutcomes() const { return m_vOutcomes; }

    void GetCohortErrorList(bmReadData::bmCohortErrorList& out) const { out = m_pReader->GetAllCohortErrors(); }
    void GetGeneralErrorList(bmReadData::bmCohortErrorList& out) const { out = m_pReader->GetAllGeneralErrors(); }
    uint32_t GetNumCohorts() const { return m_lNumCohorts; }
    const char* GetWarningMessage() const { return m_pReader->GetWarningMessage(); }
    const char* GetNAGMessage() const { return m_pReader->GetNAGMessage(); }
    int GetNAGMsgType() const { return m_pReader->GetNAGMsgType(); }
    bmSession* GetSession() const { return m_pSession.get(); }
    uint32_t GetRunId() const { return m_lRunId; }
    bmCalcHandler* GetOutputHandler() const { return m_pOutput.get(); }

    // Reads every by-group again into the comparison data (the comparisons
    // after all cohorts); the data file must be open at its start.
    void ReadDataForAllByGroup(BmProgressInterface* pTracker);
    int32_t GetNumComparisonByGroups() const { return static_cast<int32_t>(m_vCompX.size()); }
    int32_t GetComparisonRowsPerByGroup() const { return m_lCompRows; }
    const Matrix& GetComparisonX(int32_t i) const { return m_vCompX.at(static_cast<size_t>(i)); }
    const Matrix& GetComparisonY(int32_t i) const { return m_vCompY.at(static_cast<size_t>(i)); }
    // Per by-group: the number of results a clustering run stored, -1 until known.
    const std::vector<int32_t>& GetClusterCounts() const { return m_vClusterCounts; }
    // The flags the comparisons received: the reader's usable flags, false also
    // for a cohort whose fit failed in the engine.
    const BmVector<bool>& GetComparisonValidFlags() const { return m_vCompValid; }

    // Test and wiring hooks: a stand-in for the engine entry (null: the engine), the wall clock of the run's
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
    void runComparisons(const BmString& sOutputFile, int32_t c);

    std::unique_ptr<bmCalcHandler> m_pOutput;
    std::unique_ptr<bmSession> m_pSession;
    std::unique_ptr<bmReadData> m_pReader;
    uint32_t m_lRunId = 0;
    bmMultiProgressTracker* m_pTracker = nullptr;
    uint32_t m_lNumCohorts = 0;
    ColumnVector m_cvBestFit;
    std::mutex m_bestFitMutex;
    bool m_bClusteringRun = false;
    bool m_bComparisonRun = false;
    bool m_bCustomFormats = false;
    // Custom cluster formats of the session (1 without custom formats).
    int32_t m_lNumFormats = 1;
    std::unique_ptr<bmCalculateRates> m_pRates;
    // Guarded by m_bestFitMutex, like the best fits.
    std::vector<int32_t> m_vClusterCounts;
    std::vector<char> m_vEngineFailed;
    // Written by the writer thread only, read once the run has ended.
    std::vector<bmCohortOutcome> m_vOutcomes;
    BmVector<bool> m_vCompValid;
    // The comparison data: per by-group X, Y, SE and weights.
    std::vector<Matrix> m_vCompX;
    std::vector<Matrix> m_vCompY;
    std::vector<Matrix> m_vCompSE;
    std::vector<ColumnVector> m_vCompWgt;
    int32_t m_lCompRows = 0;
    bool m_bInputClosed = true;
    bool m_bRatesFromCounts = false;
    int32_t m_lNumAgeGroups = -1;

    std::shared_ptr<bmCohortFitter> m_pFitter;
    bmRunClock m_clock;
    unsigned int m_uHardware = 0;
    ResultRegistry* m_pRegistry = nullptr;
};
