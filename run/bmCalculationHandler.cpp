// The run handler: verification, the output file's block order, the by-group tasks and their results.
#include "run/bmCalculationHandler.h"

#include "engine/bmCalculator.h"
#include "foundation/BmFormat.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "run/CalcThreadPool.h"
#include "run/bmByGroupPreparation.h"
#include "session/bmVariable.h"

#include <algorithm>

namespace {

const char* const kClass = "bmCalculationHandler";

// Jump and comparability-ratio flags of run cohort k (option 27).
void jumpFlags(int32_t iType, int32_t k, bool& bJump, bool& bCR)
{
    bJump = false;
    bCR = false;
    switch (iType) {
    case 1: bJump = true; break;
    case 2: bCR = true; break;
    case 3: bJump = k % 2 == 0; bCR = k % 2 == 1; break;
    case 4: bJump = k % 2 == 0; break;
    case 5: bCR = k % 2 == 0; break;
    case 6: bJump = k % 3 == 0; bCR = k % 3 == 1; break;
    default: break;
    }
}

} // namespace

// ---- the work of one by-group task ------------------------------------------

class bmCalculationHandler::Job : public bmByGroupJob {
public:
    Job(bmCalculationHandler* pHandler, int32_t iTask)
        : m_h(pHandler), m_iTask(iTask), m_pCalc(std::make_unique<bmCalculator>(0, pHandler->m_pOutput.get()))
    {
    }

    int32_t Read() override
    {
        if (m_h->m_pTracker->GetIsCancelled()) return -1;
        int iCohort = -1;
        if (m_h->m_bRatesFromCounts) {
            bmReadData::bmAgeAdjClusterTable vAgeGroups;
            m_h->m_pReader->ReadDataAndCalcRates(iCohort, vAgeGroups);
        } else {
            m_h->m_pReader->ReadData(iCohort);
        }
        if (iCohort < 0) return -1;
        // What the task needs of the reader is copied here, under the run
        // mutex: other tasks use the reader while this one fits.
        m_bUsable = m_h->usable(iCohort);
        m_sMessage = m_h->m_pReader->GetCohortMessage(iCohort);
        m_vVcm = m_h->m_pReader->GetVarianceCovarianceMatrix();
        // The input was read; what fails from here on concerns this cohort's
        // data only, so the cohort is stored as unusable with the message.
        try {
            const bmSession& s = *m_h->m_pSession;
            const int32_t n = m_h->m_bRatesFromCounts ? m_h->m_pOutput->GetMaxByGroupNumObs()
                                                      : GetNumObsOfDataCohort(&s, iCohort);
            bmByGroupArrays a;
            bmPrepareCohortRecords(s, m_h->m_pReader->GetByGroupRecords(), iCohort, m_bUsable, n,
                                   m_h->m_bRatesFromCounts, a);
            m_bZeroAdded = a.bZeroAdded;
            m_pCalc->SetObservations(a.mX, a.mY, a.cvWgt, a.mSE);
            m_pCalc->SetMatrices(bmCountForSetMatrices(s, m_h->m_bRatesFromCounts ? a.lObsCounter : n,
                                                       m_h->m_bRatesFromCounts));
            m_pCalc->LoadCalcMembers(&s, iCohort);
        } catch (BmException& e) {
            e.AddCallpath("ReadCohortData", kClass);
            m_bPrepFailed = true;
            m_prepError = e;
        } catch (const std::exception& e) {
            m_bPrepFailed = true;
            m_prepError = BmException(e, "ReadCohortData", kClass);
        }
        return iCohort;
    }

    std::unique_ptr<bmCalcDataHandler> Fit(int32_t iCohort) override
    {
        if (m_bPrepFailed) throw m_prepError;
        auto pRecord = std::make_unique<bmCalcDataHandler>(m_iTask);
        auto pResult = std::make_unique<bmCalcData>();
        fillResult(*pResult, iCohort);
        if (m_bUsable) {
            bmBackgroundProgressTrackerWithBar* pCohort = m_h->m_pTracker->GetCohortProgress(iCohort);
            pCohort->SetPosition(1);
            pCohort->SetIsRunning(true);
            bmCalcData* pRaw = pResult.release();
            try {
                m_h->m_pFitter->FitCohort(*m_pCalc, pRaw, pCohort, pRecord.get(), iCohort, m_iTask);
            } catch (...) {
                if (!holds(*pRecord, pRaw)) delete pRaw;
                pCohort->SetIsRunning(false);
                throw;
            }
            if (!holds(*pRecord, pRaw)) delete pRaw;
            pCohort->SetPosition(100);
            pCohort->SetIsRunning(false);
        } else {
            m_pCalc->AddBadCohort(pResult.get(), pRecord.get());
            pResult.release();
        }
        storeBestFit(*pRecord, iCohort);
        return pRecord;
    }

    std::unique_ptr<bmCalcDataHandler> Unusable(int32_t iCohort, const BmException& failure) override
    {
        auto pRecord = std::make_unique<bmCalcDataHandler>(m_iTask);
        auto pResult = std::make_unique<bmCalcData>();
        fillResult(*pResult, iCohort);
        pResult->SetIsThisAGoodCohort(false);
        pResult->SetCohortBadDescription(BmString(failure.GetErrorMessage()));
        if (!m_pCalc->gpmX || !m_pCalc->gpmY || !m_pCalc->gpmSE) {
            m_pCalc->SetObservations(Matrix(0, 2), Matrix(0, 1), ColumnVector(0), Matrix(0, 1));
            m_pCalc->gwNObs = 0;
        }
        m_pCalc->gwNObs = std::min(m_pCalc->gwNObs, m_pCalc->gpmX->Nrows());
        m_pCalc->AddBadCohort(pResult.get(), pRecord.get());
        pResult.release();
        storeBestFit(*pRecord, iCohort);
        return pRecord;
    }

    void Release() noexcept override { m_pCalc.reset(); }

private:
    static bool holds(const bmCalcDataHandler& record, const bmCalcData* p)
    {
        for (int k = 0; k < record.GetNumCalcData(); ++k)
            if (record.GetCalcData(k) == p) return true;
        return false;
    }

    void storeBestFit(const bmCalcDataHandler& record, int32_t iCohort)
    {
        if (record.GetNumCalcData() == 0) return;
        std::lock_guard<std::mutex> lock(m_h->m_bestFitMutex);
        if (iCohort >= 0 && iCohort < m_h->m_cvBestFit.Nrows())
            m_h->m_cvBestFit(iCohort + 1) = record.GetCalcData(0)->GetBestFit();
    }

    void fillResult(bmCalcData& r, int32_t iCohort)
    {
        const bmSession& s = *m_h->m_pSession;
        const BmString& sMessage = m_sMessage;
        r.SetCohortBadDescription(sMessage);
        r.SetIsThisAGoodCohort(sMessage.GetIsEmpty() ||
                               (sMessage.Find("added to each zero count") >= 0 && sMessage.GetLength() < 130));
        r.SetCohortLabel(m_h->m_pOutput->GetCombos().GetCohortLabelEachLevel(iCohort, m_h->m_pOutput->GetSession()));
        r.SetCohortComparison(s.GetInt(bmSession::COMPARISON_TYPE) == 1);
        bool bJump = false;
        bool bCR = false;
        jumpFlags(s.GetInt(bmSession::JUMP_COMP_TYPE), iCohort, bJump, bCR);
        r.SetCohortJumpRun(bJump);
        r.SetCohortComparabilityRun(bCR);
        r.SetCohortHadPointFiveAddedToZeroCount(m_bZeroAdded);
        if (m_vVcm.GetNumElements() > 0 && m_pCalc->gpmY)
            r.SetVarianceCovarianceMatrix(m_vVcm, m_pCalc->gpmY.get(), s.GetBool(bmSession::LOG_LINEAR));
        r.SetMADWD(s.GetBool(bmSession::MADWD_ON));
        r.SetMADWDPsi(s.GetDouble(bmSession::MADWD_PSI));
        r.SetEta(s.GetDouble(bmSession::CLUSTER_ETA));
    }

    bmCalculationHandler* m_h;
    int32_t m_iTask;
    std::unique_ptr<bmCalculator> m_pCalc;
    bool m_bZeroAdded = false;
    bool m_bUsable = false;
    BmString m_sMessage;
    BmVector<BmVector<double>> m_vVcm;
    bool m_bPrepFailed = false;
    BmException m_prepError;
};

class bmCalculationHandler::Steps : public bmByGroupRunSteps {
public:
    explicit Steps(bmCalculationHandler* p) : m_h(p) {}
    std::unique_ptr<bmByGroupJob> CreateJob(int32_t iTask) override { return std::make_unique<Job>(m_h, iTask); }
    void Store(bmCalcDataHandler& record) override { m_h->m_pOutput->WriteCohortCalcData(&record); }

private:
    bmCalculationHandler* m_h;
};

// ---- the handler -------------------------------------------------------------

bmCalculationHandler::bmCalculationHandler(const bmSession* pSession)
try : m_clock(bmSystemRunClock()) {
    if (pSession == nullptr) BmException::Generate("Session does not exist - invalid pointer.", kClass);
    m_lRunId = bmTakeRunId();
    m_pOutput = std::make_unique<bmCalcHandler>(pSession);
    m_pSession = std::make_unique<bmSession>(*pSession);
    m_pReader = std::make_unique<bmReadData>(m_pSession.get(), m_pOutput.get());
    const bmSession& s = *m_pSession;
    m_bRatesFromCounts = s.GetBool(bmSession::DEP_VAR_CALCULATED) && s.GetInt(bmSession::DEP_VAR_TYPE) == 4;
    if (m_bRatesFromCounts) {
        const bmVariable* pAge =
            s.GetBMVarPosition(bmSession::VAR_ADJUSTMENT) > 0 ? s.GetBMVar(bmSession::VAR_ADJUSTMENT) : nullptr;
        m_lNumAgeGroups = pAge != nullptr && pAge->HasFormat() ? pAge->GetFormat()->GetNumLines() : -1;
    }
    m_bClusteringRun = s.GetInt(bmSession::COMPARISON_TYPE) == 2;
} catch (BmException& e) {
    e.AddCallpath("bmCalculationHandler()", kClass);
    throw;
}

bmCalculationHandler::~bmCalculationHandler()
{
    try {
        if (m_pReader && !m_bInputClosed) m_pReader->CloseInputFile();
        if (m_pOutput) m_pOutput->CloseOutFile();
    } catch (...) {
    }
}

bool bmCalculationHandler::usable(int32_t iCohort) const { return m_pReader->GetIsCohortGoodToUse(iCohort); }

bool bmCalculationHandler::Verify(bool bExitOnMessage)
try {
    BmString sMessage;
    const bool bOk = m_pReader->VerifyDelayRateCalc(sMessage);
    m_lNumCohorts = static_cast<uint32_t>(std::max(0, m_pReader->GetNumCohortFlags()));
    // The reader fills the message only right before it raises, so this is a
    // guard: a message without an exception is an error of the input, reported
    // like any other instead of ending the process.
    if (bExitOnMessage && !sMessage.GetIsEmpty())
        BmException::Generatef("Error:  %s", kClass, sMessage.GetCString());
    return bOk;
} catch (BmException& e) {
    e.AddCallpath("Verify()", kClass);
    throw;
}

int32_t bmCalculationHandler::GetNumThreads() const
{
    return CalcThreadPool::WorkerCount(m_pSession->GetNumCores(),
                                       m_uHardware != 0 ? m_uHardware : std::thread::hardware_concurrency());
}

void bmCalculationHandler::checkRunShape() const
{
    const bmSession& s = *m_pSession;
    if (s.GetBool(bmSession::CUSTOM_CLUSTER_FORMATS) && s.GetNumAdjustmentFormats() == 0)
        BmException::Generate("Custom cluster formats are switched on, but the session holds no custom format.", kClass);
    if (s.GetInt(bmSession::COMPARISON_TYPE) != 0 || s.GetBool(bmSession::CUSTOM_CLUSTER_FORMATS))
        BmException::Generatef("Runs with comparison type %d or custom cluster formats are not available in this build.",
                               kClass, static_cast<int>(s.GetInt(bmSession::COMPARISON_TYPE)));
    if (!m_pFitter) BmException::Generate("The model selection of the engine is not available in this build.", kClass);
}

bool bmCalculationHandler::ExecuteThreaded(BmString sTempOutputFile, bmMultiProgressTracker* pTracker)
try {
    if (pTracker == nullptr) BmException::Generate("No progress tracker passed to the run.", kClass);
    checkRunShape();
    m_pTracker = pTracker;
    const double dStart = m_clock();

    if (m_bRatesFromCounts && m_lNumAgeGroups > 0) {
        const int32_t lPerYear = m_pOutput->GetMaxByGroupNumObs() / m_lNumAgeGroups;
        m_pOutput->SetMaxByGroupNumObs(static_cast<int16_t>(lPerYear));
        m_pOutput->SetMinByGroupNumObs(static_cast<int16_t>(lPerYear));
    }
    m_pReader->OpenInputFile(true);
    m_bInputClosed = false;
    m_pOutput->SetOutFile(sTempOutputFile.GetCString());

    bmSession* pOutSession = m_pOutput->GetSession();
    pOutSession->ClearLastYValues();
    const BmVector<LastYValue> vLast = m_pSession->GetLastYValueVector();
    for (uint32_t k = 0; k < vLast.GetNumElements(); ++k) pOutSession->AddLastYValue(vLast.GetElement(k));

    m_pOutput->WriteSession();
    m_pOutput->WriteCombos();

    const int32_t c = std::max(1, m_pOutput->GetCombos().GetNumCombinations());
    const int32_t p = m_pOutput->GetCombos().GetNumComparisons();
    pTracker->SetRange(0, (c + p) * 1000);
    // A fresh tracker stands at 1; from there the last by-group would pass the maximum.
    pTracker->SetPosition(0);
    m_cvBestFit = ColumnVector(static_cast<int32_t>(m_lNumCohorts));
    for (int32_t i = 1; i <= m_cvBestFit.Nrows(); ++i) m_cvBestFit(i) = 0.0;

    bmByGroupRunSettings settings;
    settings.lRunId = m_lRunId;
    settings.lNumTasks = static_cast<int32_t>(m_lNumCohorts);
    settings.lNumRecords = static_cast<int32_t>(m_lNumCohorts);
    settings.nThreads = m_pSession->GetNumCores();
    settings.uHardware = m_uHardware;
    Steps steps(this);
    bmByGroupRun run(settings, &steps, pTracker, [pTracker] { pTracker->SetIsCancelled(true); }, m_pRegistry);
    const bool bNotCancelled = run.Execute();

    m_pReader->CloseInputFile();
    m_bInputClosed = true;

    if (bNotCancelled && !pTracker->GetIsCancelled()) {
        m_pOutput->WriteOffsets();
        const double dEnd = m_clock();
        m_pOutput->SetNumericData(bmCalcHandler::CREATION_TIME, dStart);
        m_pOutput->SetNumericData(bmCalcHandler::ELAPSED_SECONDS, dEnd - dStart);
        m_pOutput->WriteNumericData();
    }
    m_pOutput->CloseOutFile();
    return bNotCancelled;
} catch (BmException& e) {
    try {
        if (!m_bInputClosed) m_pReader->CloseInputFile();
        m_bInputClosed = true;
        m_pOutput->CloseOutFile();
    } catch (...) {
    }
    e.AddCallpath("ExecuteThreaded()", kClass);
    throw;
}
