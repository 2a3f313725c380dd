// The run handler: verification, the output file's block order, the by-group tasks and their results.
#include "run/bmCalculationHandler.h"

#include "engine/bmCalculator.h"
#include "engine/bmEngineServices.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmFormat.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "datainput/bmCalculateRates.h"
#include "datainput/bmReadData.h"
#include "run/CalcThreadPool.h"
#include "run/bmByGroupPreparation.h"
#include "session/bmVariable.h"

#include <algorithm>

namespace {

const char* const kClass = "bmCalculationHandler";
// A message this long or longer holds more than the zero-count note: the by-group is unusable.
constexpr int kLongestUsableNote = 130;

// Jump and comparability-ratio flags of run cohort k: the kinds that mix runs alternate them over
// the run's cohorts.
void jumpFlags(int32_t iType, int32_t k, bool& bJump, bool& bCR)
{
    bJump = false;
    bCR = false;
    switch (iType) {
    case bmSession::JUMP_MODEL: bJump = true; break;
    case bmSession::JUMP_COMPARABILITY: bCR = true; break;
    case bmSession::JUMP_AND_COMPARABILITY: bJump = k % 2 == 0; bCR = k % 2 == 1; break;
    case bmSession::JUMP_AND_STANDARD: bJump = k % 2 == 0; break;
    case bmSession::COMPARABILITY_AND_STANDARD: bCR = k % 2 == 0; break;
    case bmSession::JUMP_COMPARABILITY_STANDARD: bJump = k % 3 == 0; bCR = k % 3 == 1; break;
    default: break;
    }
}

BmVector<int32_t> clusterCounts(const std::vector<int32_t>& v)
{
    BmVector<int32_t> out;
    for (int32_t n : v) out.AddElement(n);
    return out;
}

} // namespace

// ---- the work of one by-group task ------------------------------------------

class bmCalculationHandler::Job : public bmByGroupJob {
public:
    // The task's place in the queue does not decide which by-group it reads.
    Job(bmCalculationHandler* pHandler, int32_t /*iTask*/)
        : m_h(pHandler), m_pCalc(std::make_unique<bmCalculator>(0, pHandler->m_pOutput.get()))
    {
    }

    // ReadCohortData: under the run mutex.
    int32_t Read() override
    {
        if (m_h->m_pTracker->GetIsCancelled()) return -1;
        bmSession& s = *m_h->m_pSession;
        bmReadData& reader = *m_h->m_pReader;
        const bool bAgeGroups = m_h->m_bClusteringRun || m_h->m_bCustomFormats;
        int iCohort = -1;
        if (m_h->m_bRatesFromCounts || bAgeGroups) {
            bmReadData::bmAgeAdjClusterTable vAgeGroups;
            reader.ReadDataAndCalcRates(iCohort, vAgeGroups);
            if (bAgeGroups) m_vAgeGroups = std::move(vAgeGroups);
        } else {
            reader.ReadData(iCohort);
        }
        if (iCohort < 0) return -1;
        // What the task needs of the reader and of the combinations is copied
        // here, under the run mutex: other tasks use the reader while this one
        // fits, and the writer appends cluster labels to the combinations.
        m_iMessage = m_h->m_bCustomFormats && !m_h->m_bClusteringRun ? iCohort * m_h->m_lNumFormats : iCohort;
        m_bUsable = m_h->usable(m_iMessage);
        m_sMessage = reader.GetCohortMessage(m_iMessage);
        // The reader's own matrix, set up before the run and never changed during it: not copied per task.
        m_pVcm = &reader.GetVarianceCovarianceMatrix();
        m_vLabel = m_h->m_pOutput->GetCombos().GetCohortLabelEachLevel(m_iMessage, m_h->m_pOutput->GetSession());
        // A by-group that the verification found and accepted has records; none
        // now means the data file changed or broke since: the run ends.
        if (m_bUsable && reader.GetByGroupRecords().GetNumElements() == 0)
            BmException::Generatef("By-group %d of the data file holds no records now; the file has changed or is "
                                   "damaged since it was verified.",
                                   kClass, static_cast<int>(iCohort + 1));
        // The input was read; what fails from here on concerns this cohort's
        // data only, so the cohort is stored as unusable with the message.
        try {
            const bool bFromRecords = m_h->m_bRatesFromCounts || bAgeGroups;
            // The preparation takes the count with the excluded last point in it; the
            // verified count of age-adjusted data has already lost that point.
            const int32_t n =
                bFromRecords && m_h->m_bRatesFromCounts
                    ? bmCountForSetMatrices(s, m_h->m_pOutput->GetMaxByGroupNumObs(), true)
                    : GetNumObsOfDataCohort(&s, iCohort);
            bmByGroupArrays a;
            bmPrepareCohortRecords(s, reader.GetByGroupRecords(), iCohort, m_bUsable, n, m_h->m_bRatesFromCounts, a);
            m_bZeroAdded = a.bZeroAdded;
            m_pCalc->SetObservations(a.mX, a.mY, a.cvWgt, a.mSE);
            if (bAgeGroups || m_h->m_bRatesFromCounts)
                m_pCalc->SetMatrices(bmCountForSetMatrices(s, a.lObsCounter, true));
            else
                m_pCalc->SetMatrices(bmCountForSetMatrices(s, n, false));
            if (m_h->m_bClusteringRun && m_bUsable) {
                bmClusterCohortData d;
                bmPrepareClusterCohortData(s, m_vAgeGroups, *m_h->m_pRates, d);
                m_pCalc->SetClusterFormats(d.vFormats);
                m_pCalc->SetClusterMatrix(d.lNumTimePoints, &d.mCluster, d.vLabels);
            } else if (m_h->m_bCustomFormats && m_bUsable) {
                buildFormatGroups(s);
            }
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
        auto pRecord = std::make_unique<bmCalcDataHandler>(resultNumber(iCohort));
        auto pResult = std::make_unique<bmCalcData>();
        fillResult(*pResult, iCohort);
        if (m_bUsable) {
            bmBackgroundProgressTrackerWithBar* pCohort = m_h->m_pTracker->GetCohortProgress(iCohort);
            pCohort->SetPosition(1);
            pCohort->SetIsRunning(true);
            try {
                fitUsable(std::move(pResult), pCohort, *pRecord, iCohort);
            } catch (...) {
                pCohort->SetIsRunning(false);
                throw;
            }
            pCohort->SetPosition(100);
            pCohort->SetIsRunning(false);
        } else {
            addBadCohort(std::move(pResult), *pRecord);
        }
        storeOutcome(*pRecord, iCohort, false);
        return pRecord;
    }

    std::unique_ptr<bmCalcDataHandler> Unusable(int32_t iCohort, const BmException& failure) override
    {
        auto pRecord = std::make_unique<bmCalcDataHandler>(resultNumber(iCohort));
        auto pResult = std::make_unique<bmCalcData>();
        fillResult(*pResult, iCohort);
        pResult->SetIsThisAGoodCohort(false);
        pResult->SetCohortBadDescription(BmString(failure.GetErrorMessage()));
        if (!m_pCalc->gpmX || !m_pCalc->gpmY || !m_pCalc->gpmSE) {
            m_pCalc->SetObservations(Matrix(0, 2), Matrix(0, 1), ColumnVector(0), Matrix(0, 1));
            m_pCalc->gwNObs = 0;
        }
        m_pCalc->gwNObs = std::min(m_pCalc->gwNObs, m_pCalc->gpmX->Nrows());
        // The engine may have left the design shifted or the observations
        // replaced; the placeholder shows what the by-group holds.
        addBadCohort(std::move(pResult), *pRecord);
        storeOutcome(*pRecord, iCohort, true);
        return pRecord;
    }

    int32_t GetProgressUnits() const override
    {
        return m_h->m_bCustomFormats && !m_h->m_bClusteringRun ? m_h->m_lNumFormats * 1000 : 1000;
    }

    void Release() noexcept override { m_pCalc.reset(); }

private:
    // The result number handed to the engine (it seeds the empirical-quantile
    // intervals of varying seeds and numbers the results of custom formats):
    // the by-group's index, not the task's place in the queue, since which
    // task reads which by-group depends on the order the workers take the run
    // mutex, and the results must not.
    static int32_t resultNumber(int32_t iCohort) { return iCohort; }

    // Exactly one engine entry for a usable by-group. The selections fill the by-group's result,
    // which the record then takes; the cluster runs add records of their own made from it, and
    // it goes with the entry.
    void fitUsable(std::unique_ptr<bmCalcData> pResult, bmBackgroundProgressTrackerWithBar* pCohort,
                   bmCalcDataHandler& record, int32_t iCohort)
    {
        const bmSession& s = *m_h->m_pSession;
        const int32_t iResult = resultNumber(iCohort);
        const auto engine = [&](std::unique_ptr<bmCalcData> p) {
            if (m_h->m_bClusteringRun) {
                m_pCalc->ClusterMod(p.get(), pCohort, &record, iCohort, iResult, {}, m_vAgeGroups);
                return;
            }
            if (m_h->m_bCustomFormats) {
                m_pCalc->UserDefinedClusterMod(p.get(), pCohort, &record, iCohort, iResult, m_vFormatGroups,
                                               m_vAgeGroups);
                return;
            }
            if (s.GetInt(bmSession::FIT_METHOD) == bmSession::METHOD_HUDSON) {
                m_pCalc->SelModESR(p.get(), pCohort, iCohort, iResult, nullptr);
            } else {
                // The grid-search selection; the task sets and clears the
                // tracker's running flag around it.
                m_pCalc->SelMod(p.get(), pCohort, iCohort, iResult, nullptr);
            }
            record.AddCalcData(std::move(p));
        };
        if (m_h->m_pFitter)
            m_h->m_pFitter->FitCohort(*m_pCalc, std::move(pResult), pCohort, &record, iCohort, iResult, engine);
        else
            engine(std::move(pResult));
    }

    // An unusable by-group: once per custom format (its label ends with the
    // format's name), otherwise once.
    void addBadCohort(std::unique_ptr<bmCalcData> pResult, bmCalcDataHandler& record)
    {
        if (m_h->m_bCustomFormats && !m_h->m_bClusteringRun) {
            const bmSession& s = *m_h->m_pSession;
            for (int32_t j = 0; j < m_h->m_lNumFormats; ++j) {
                auto pFormat = std::make_unique<bmCalcData>(*pResult);
                BmVector<BmString> vParts = pResult->GetCohortLabel();
                BmString sLast;
                if (vParts.GetNumElements() > 0) {
                    sLast = vParts.GetElement(vParts.GetNumElements() - 1);
                    vParts.RemoveElement(vParts.GetNumElements() - 1);
                }
                sLast << " " << s.GetAdjustmentFormat(j).sLabel;
                vParts.AddElement(sLast);
                pFormat->SetCohortLabel(vParts);
                m_pCalc->AddBadCohort(std::move(pFormat), &record);
            }
            return;
        }
        m_pCalc->AddBadCohort(std::move(pResult), &record);
    }

    // Per custom format and time point the record the custom-format run reads:
    // {rate, standard error, total count, total standard population, total
    // population} (it reads the first, the second and the fifth).
    void buildFormatGroups(const bmSession& s)
    {
        std::vector<std::vector<int32_t>> vMembers;
        for (int32_t j = 0; j < m_h->m_lNumFormats; ++j) {
            std::vector<int32_t> v;
            for (int g : s.GetAdjustmentFormat(j).vGroupIndices) v.push_back(g);
            vMembers.push_back(v);
        }
        std::vector<std::vector<std::vector<double>>> vRates;
        bmProcessAgeGroupCohortData(m_vAgeGroups, vRates, vMembers, static_cast<double>(s.GetInt(bmSession::RATES_PER_N)));
        m_vFormatGroups.assign(vMembers.size(), {});
        for (size_t f = 0; f < vMembers.size(); ++f) {
            for (size_t t = 0; t < m_vAgeGroups.size(); ++t) {
                double dCount = 0.0, dStd = 0.0, dPop = 0.0;
                for (int32_t g : vMembers[f]) {
                    const auto& groups = m_vAgeGroups[t];
                    if (g < 0 || static_cast<size_t>(g) >= groups.size() || groups[static_cast<size_t>(g)].size() < 4)
                        continue; // refused above with its message
                    dCount += groups[static_cast<size_t>(g)][1];
                    dPop += groups[static_cast<size_t>(g)][2];
                    dStd += groups[static_cast<size_t>(g)][3];
                }
                m_vFormatGroups[f].push_back({vRates[f][t][0], vRates[f][t][1], dCount, dStd, dPop});
            }
        }
    }

    void storeOutcome(const bmCalcDataHandler& record, int32_t iCohort, bool bEngineFailed)
    {
        std::lock_guard<std::mutex> lock(m_h->m_bestFitMutex);
        if (iCohort < 0) return;
        if (iCohort < m_h->m_cvBestFit.Nrows() && record.GetNumCalcData() > 0)
            m_h->m_cvBestFit(iCohort + 1) = record.GetCalcData(0)->GetBestFit();
        if (static_cast<size_t>(iCohort) < m_h->m_vEngineFailed.size())
            m_h->m_vEngineFailed[static_cast<size_t>(iCohort)] = bEngineFailed ? 1 : 0;
        if (m_h->m_bClusteringRun && static_cast<size_t>(iCohort) < m_h->m_vClusterCounts.size())
            m_h->m_vClusterCounts[static_cast<size_t>(iCohort)] = record.GetNumCalcData();
    }

    void fillResult(bmCalcData& r, int32_t iCohort)
    {
        const bmSession& s = *m_h->m_pSession;
        const BmString& sMessage = m_sMessage;
        r.SetCohortBadDescription(sMessage);
        r.SetIsThisAGoodCohort(sMessage.GetIsEmpty() ||
                               (sMessage.Find(kZeroCountAddedNote) >= 0 && sMessage.GetLength() < kLongestUsableNote));
        r.SetCohortLabel(m_vLabel);
        r.SetCohortComparison(m_h->m_bComparisonRun);
        bool bJump = false;
        bool bCR = false;
        jumpFlags(s.GetInt(bmSession::JUMP_COMP_TYPE), iCohort, bJump, bCR);
        r.SetCohortJumpRun(bJump);
        r.SetCohortComparabilityRun(bCR);
        r.SetCohortHadPointFiveAddedToZeroCount(m_bZeroAdded);
        if (m_pVcm != nullptr && m_pVcm->GetNumElements() > 0 && m_pCalc->gpmY)
            r.SetVarianceCovarianceMatrix(*m_pVcm, m_pCalc->gpmY.get(), s.GetBool(bmSession::LOG_LINEAR));
        r.SetMADWD(s.GetBool(bmSession::MADWD_ON));
        r.SetMADWDPsi(s.GetDouble(bmSession::MADWD_PSI));
        r.SetEta(s.GetDouble(bmSession::CLUSTER_ETA));
    }

    bmCalculationHandler* m_h;
    std::unique_ptr<bmCalculator> m_pCalc;
    bool m_bZeroAdded = false;
    bool m_bUsable = false;
    int32_t m_iMessage = 0;
    BmString m_sMessage;
    BmVector<BmString> m_vLabel;
    const BmVector<BmVector<double>>* m_pVcm = nullptr;
    bmReadData::bmAgeAdjClusterTable m_vAgeGroups;
    std::vector<std::vector<std::vector<double>>> m_vFormatGroups;
    bool m_bPrepFailed = false;
    BmException m_prepError;
};

class bmCalculationHandler::Steps : public bmByGroupRunSteps {
public:
    explicit Steps(bmCalculationHandler* p) : m_h(p) {}
    std::unique_ptr<bmByGroupJob> CreateJob(int32_t iTask) override { return std::make_unique<Job>(m_h, iTask); }
    // On the writer thread, in by-group order: the labels of the by-group's
    // cluster cohorts join the combinations here, so they stand in by-group
    // order whatever order the workers finished in.
    void Store(bmCalcDataHandler& record) override
    {
        if (record.GetNumPendingClusterCohortLabels() > 0) {
            std::lock_guard<std::mutex> lock(bmRunMutex());
            record.AppendPendingClusterCohortLabels(m_h->m_pOutput->GetCombosToUpdate());
        }
        m_h->m_pOutput->WriteCohortCalcData(&record);
        for (int i = 0; i < record.GetNumCalcData(); ++i) {
            const bmCalcData* pData = record.GetCalcData(i);
            bmCohortOutcome outcome;
            const BmVector<BmString> vParts = pData->GetCohortLabel();
            for (uint32_t k = 0; k < vParts.GetNumElements(); ++k) {
                if (k > 0) outcome.sLabel += ", ";
                outcome.sLabel += vParts.GetElement(k).GetCString();
            }
            outcome.bFitted = pData->GetIsThisAGoodCohort();
            BmString sReason(pData->GetCohortBadDescriptionUnmarked());
            sReason.Deblank();
            outcome.sReason = sReason.GetCString();
            m_h->m_vOutcomes.push_back(std::move(outcome));
        }
    }

private:
    bmCalculationHandler* m_h;
};

// ---- the handler -------------------------------------------------------------

bmCalculationHandler::bmCalculationHandler(const bmSession* pSession)
try : m_clock(bmSystemRunClock()) {
    if (pSession == nullptr) BmException::Generate("Session does not exist - invalid pointer.", kClass);
    // The output windows of this run's file ask the engine for comparability-ratio
    // intervals through the result records; registering is idempotent.
    bmRegisterEngineServices();
    m_lRunId = bmTakeRunId();
    m_pOutput = std::make_unique<bmCalcHandler>(pSession);
    m_pSession = std::make_unique<bmSession>(*pSession);
    m_pReader = std::make_unique<bmReadData>(m_pSession.get(), m_pOutput.get());
    const bmSession& s = *m_pSession;
    m_bRatesFromCounts = s.GetBool(bmSession::DEP_VAR_CALCULATED) &&
                         s.GetInt(bmSession::DEP_VAR_TYPE) == bmSession::DEP_AGE_ADJUSTED_RATE;
    if (m_bRatesFromCounts) {
        const bmVariable* pAge =
            s.GetBMVarPosition(bmSession::VAR_ADJUSTMENT) > 0 ? s.GetBMVar(bmSession::VAR_ADJUSTMENT) : nullptr;
        m_lNumAgeGroups = pAge != nullptr && pAge->HasFormat() ? pAge->GetFormat()->GetNumLines() : -1;
    }
    m_bClusteringRun = s.GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_CLUSTER;
    m_bComparisonRun = s.GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE;
    m_bCustomFormats = s.GetBool(bmSession::CUSTOM_CLUSTER_FORMATS);
    if (m_bClusteringRun || m_bCustomFormats) m_pRates = std::make_unique<bmCalculateRates>(m_pSession.get());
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
    // A run over nothing would end in an output file without a single result; the error
    // is the data file's, and the message says which file.
    if (m_lNumCohorts == 0) {
        BmString sDataFile;
        m_pSession->GetString(bmSession::STR_DATA_FILE, &sDataFile);
        // The user's data, not a fault of the program: a notification, which no display
        // sends to technical support.
        BmException::GenerateNotificationf("The data file \"%s\" holds no data: it is empty, or it holds only a header "
                                           "line, blank lines or lines not used in calculations.",
                                           kClass, sDataFile.GetCString());
    }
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
    // Checked before the task count is divided by the number of formats.
    if (m_bCustomFormats && !m_bClusteringRun && m_pSession->GetNumAdjustmentFormats() == 0)
        BmException::Generate("Custom cluster formats are switched on, but the session holds no custom format.", kClass);
}

bool bmCalculationHandler::ExecuteThreaded(BmString sTempOutputFile, bmMultiProgressTracker* pTracker)
try {
    if (pTracker == nullptr) BmException::Generate("No progress tracker passed to the run.", kClass);
    checkRunShape();
    m_pTracker = pTracker;
    m_vOutcomes.clear();
    const double dStart = m_clock();
    m_lNumFormats = m_bCustomFormats && !m_bClusteringRun ? m_pSession->GetNumAdjustmentFormats() : 1;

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
    if (m_bClusteringRun) m_pOutput->WriteSpaceForClusterNumbers();
    m_pOutput->WriteCombos();

    const int32_t c = std::max(1, m_pOutput->GetCombos().GetNumCombinations());
    const int32_t p = m_pOutput->GetCombos().GetNumComparisons();
    pTracker->SetRange(0, (c + p) * 1000);
    // A fresh tracker stands at 1; from there the last by-group would pass the maximum.
    pTracker->SetPosition(0);
    m_cvBestFit = ColumnVector(static_cast<int32_t>(m_lNumCohorts));
    for (int32_t i = 1; i <= m_cvBestFit.Nrows(); ++i) m_cvBestFit(i) = 0.0;
    m_vEngineFailed.assign(m_lNumCohorts, 0);
    m_vClusterCounts.assign(m_bClusteringRun ? m_lNumCohorts : 0, -1);
    if (m_bClusteringRun)
        m_pOutput->SetClusterNumbers(clusterCounts(m_vClusterCounts));

    const int32_t lTasks = static_cast<int32_t>(m_lNumCohorts / static_cast<uint32_t>(m_lNumFormats));
    bmByGroupRunSettings settings;
    settings.lRunId = m_lRunId;
    settings.lNumTasks = lTasks;
    settings.lNumRecords = lTasks;
    settings.nThreads = m_pSession->GetNumCores();
    settings.uHardware = m_uHardware;
    Steps steps(this);
    bmByGroupRun run(settings, &steps, pTracker, [pTracker] { pTracker->SetIsCancelled(true); }, m_pRegistry);
    // Joins the writer on every path and raises a stored run error afterwards.
    const bool bNotCancelled = run.Execute();

    m_pReader->CloseInputFile();
    m_bInputClosed = true;

    if (m_bComparisonRun && bNotCancelled && !pTracker->GetIsCancelled()) runComparisons(sTempOutputFile, c);

    if (bNotCancelled && !pTracker->GetIsCancelled()) {
        if (m_bClusteringRun) {
            m_pOutput->SetClusterNumbers(clusterCounts(m_vClusterCounts));
            m_pOutput->WriteClusterNumbers();
        }
        m_pOutput->WriteOffsets();
        const double dEnd = m_clock();
        m_pOutput->SetNumericData(bmCalcHandler::CREATION_TIME, dStart);
        m_pOutput->SetNumericData(bmCalcHandler::ELAPSED_SECONDS, dEnd - dStart);
        m_pOutput->WriteNumericData();
    }
    m_pOutput->CloseOutFile();
    return bNotCancelled;
} catch (...) {
    // The files are closed on the way out; a failure to close adds nothing to the error.
    try {
        if (!m_bInputClosed) m_pReader->CloseInputFile();
        m_bInputClosed = true;
        m_pOutput->CloseOutFile();
    } catch (...) {
    }
    BmRethrowWithCallpath("ExecuteThreaded()", kClass, BmStdConversion::Carry);
}

// The pairwise comparisons after all cohorts: every by-group read again, then
// every pair, each written to the output file by the engine.
void bmCalculationHandler::runComparisons(const BmString& sOutputFile, int32_t c)
try {
    m_pReader->ResetDataFile();
    m_bInputClosed = false;
    // A fresh calculator loaded like a by-group's: the result must not depend
    // on which task's calculator happened to be created first.
    bmCalculator comparison(0, m_pOutput.get());
    comparison.LoadCalcMembers(m_pSession.get(), 0);
    m_pTracker->SetProcessText("Reading By-group Data For Comparison Analysis");
    m_pTracker->SetPosition(c * 1000);
    ReadDataForAllByGroup(m_pTracker);
    const int32_t lGroups = static_cast<int32_t>(m_vCompX.size());
    std::vector<const Matrix*> apX, apY, apSE;
    std::vector<const ColumnVector*> apWgt;
    for (int32_t i = 0; i < lGroups; ++i) {
        apX.push_back(&m_vCompX[static_cast<size_t>(i)]);
        apY.push_back(&m_vCompY[static_cast<size_t>(i)]);
        apWgt.push_back(&m_vCompWgt[static_cast<size_t>(i)]);
        apSE.push_back(&m_vCompSE[static_cast<size_t>(i)]);
    }
    comparison.SetTwoGroupMatrices(lGroups, m_lCompRows, apX.data(), apY.data(), apWgt.data(), apSE.data());
    m_pTracker->SetPosition(c * 1000);
    // A cohort whose fit failed in the engine is unusable for the comparisons too.
    m_vCompValid = m_pReader->GetCohortGoodToUseVector();
    for (uint32_t i = 0; i < m_vCompValid.GetNumElements() && i < m_vEngineFailed.size(); ++i)
        if (m_vEngineFailed[i] != 0) m_vCompValid.PutElement(false, i);
    comparison.TwoGroupComp(sOutputFile, m_pTracker, m_cvBestFit, m_vCompValid);
    m_pReader->CloseInputFile();
    m_bInputClosed = true;
} catch (BmException& e) {
    e.AddCallpath("runComparisons()", kClass);
    throw;
}

void bmCalculationHandler::ReadDataForAllByGroup(BmProgressInterface* pTracker)
try {
    const bmSession& s = *m_pSession;
    const int32_t lCount = std::max(1, m_pOutput->GetCombos().GetNumCombinations());
    const int32_t n = m_pOutput->GetMaxByGroupNumObs();
    m_vCompX.assign(static_cast<size_t>(lCount), Matrix(n, 2));
    m_vCompY.assign(static_cast<size_t>(lCount), Matrix(n, 1));
    m_vCompSE.assign(static_cast<size_t>(lCount), Matrix(n, 1));
    m_vCompWgt.assign(static_cast<size_t>(lCount), ColumnVector(n));
    for (size_t i = 0; i < static_cast<size_t>(lCount); ++i) {
        m_vCompX[i] = 0.0;
        m_vCompY[i] = 0.0;
        m_vCompSE[i] = 0.0;
        m_vCompWgt[i] = 0.0;
    }
    m_lCompRows = 0;
    const auto cancelled = [pTracker] { return pTracker != nullptr && pTracker->GetIsCancelled(); };
    if (pTracker != nullptr) pTracker->SetPosition(0);
    int32_t k = 0;
    for (int32_t i = 0; i < lCount && !cancelled(); ++i) {
        int iCohort = -1;
        {
            // The reader is the run's shared object: read under the run mutex,
            // as the tasks do.
            std::lock_guard<std::mutex> lock(bmRunMutex());
            if (m_bRatesFromCounts) {
                bmReadData::bmAgeAdjClusterTable vAgeGroups;
                m_pReader->ReadDataAndCalcRates(iCohort, vAgeGroups);
            } else {
                m_pReader->ReadData(iCohort);
            }
        }
        if (iCohort < 0) break;
        const int32_t lObs = m_bRatesFromCounts ? bmCountForSetMatrices(s, n, true) : GetNumObsOfDataCohort(&s, iCohort);
        bmByGroupArrays a;
        bool bPrepared = true;
        try {
            bmPrepareCohortRecords(s, m_pReader->GetByGroupRecords(), iCohort, usable(iCohort), lObs,
                                   m_bRatesFromCounts, a);
        } catch (const BmException&) {
            // Its cohort is already stored as unusable; its entry stays zero
            // and the comparisons with it are stored as invalid.
            bPrepared = false;
            if (static_cast<size_t>(iCohort) < m_vEngineFailed.size()) m_vEngineFailed[static_cast<size_t>(iCohort)] = 1;
        }
        if (bPrepared) m_lCompRows = std::min(a.lObsCounter, a.mX.Nrows());
        if (cancelled()) {
            if (pTracker != nullptr) pTracker->SetProcessText("Canceling...");
            break;
        }
        ++k;
        if (pTracker != nullptr) {
            BmString sText("Reading Data By-group ");
            sText << static_cast<int>(k) << " of " << static_cast<int>(lCount);
            pTracker->SetProcessText(sText.GetCString());
        }
        if (bPrepared) {
            const size_t e = static_cast<size_t>(i);
            m_vCompX[e] = a.mX;
            m_vCompY[e] = a.mY;
            m_vCompSE[e] = a.mSE;
            m_vCompWgt[e] = a.cvWgt;
        }
        if (pTracker != nullptr) pTracker->SetPosition(std::min<int32_t>(100, static_cast<int32_t>(100LL * k / lCount)));
    }
    if (pTracker != nullptr) pTracker->SetPosition(100);
} catch (BmException& e) {
    e.AddCallpath("ReadDataForAllByGroup()", kClass);
    throw;
}
