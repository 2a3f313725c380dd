// bmCalculator: the run of a by-group over the user-defined cluster formats.
#include <cmath>
#include <memory>
#include <utility>

#include "datainput/bmCohortDataManager.h"
#include "engine/bmCalculator.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmException.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "session/bmSession.h"

namespace {

// The fields of a merged group's record that the fit reads (0-based).
constexpr size_t kValue = 0;
constexpr size_t kStdError = 1;
constexpr size_t kPopulation = 4;
constexpr double kPoissonScale = 1e10;

double Field(const std::vector<double>& record, size_t iField, size_t iGroup, int32_t iObs)
{
    if (iField >= record.size())
        BmException::Generatef("Record %d of merged group %d holds %d values; value %d is needed.", "bmCalculator",
                               static_cast<int>(iObs), static_cast<int>(iGroup + 1), static_cast<int>(record.size()),
                               static_cast<int>(iField + 1));
    return record[iField];
}

} // namespace

void bmCalculator::UserDefinedClusterMod(bmCalcData* pResult, BmProgressInterface* pTracker,
                                         bmCalcDataHandler* pHandler, int32_t iCohort, int32_t iResultNumber,
                                         std::vector<std::vector<std::vector<double>>> vGroups,
                                         std::vector<std::vector<std::vector<double>>> /*vUnused*/)
try {
    if (pResult == nullptr || pHandler == nullptr)
        BmException::Generate("Null result or result holder passed to UserDefinedClusterMod.", "bmCalculator");
    if (!gpmX || gpmX->Ncols() < 2 || gwNObs < 1 || gpmX->Nrows() < gwNObs)
        BmException::Generate("The design of the by-group is not loaded.", "bmCalculator");
    // The tracker is marked running by the run's task, which owns its type.
    BmNullProgress quiet;
    BmProgressInterface* pProgress = pTracker != nullptr ? pTracker : &quiet;
    const bmSession* pSession = GetSession();
    // The data manager only reads the session.
    bmCohortDataManager manager(const_cast<bmSession*>(pSession));
    const int32_t iErrorModel = SessionInt(bmSession::HETER_ERRORS);
    const bool bLog = SessionBool(bmSession::LOG_LINEAR);
    const double dPerN = static_cast<double>(SessionInt(bmSession::RATES_PER_N));
    std::vector<bmAdjustVarFormat> vFormats;
    for (int j = 0; j < pSession->GetNumAdjustmentFormats(); ++j) vFormats.push_back(pSession->GetAdjustmentFormat(j));
    const int32_t F = static_cast<int32_t>(vFormats.size());
    if (static_cast<int32_t>(vGroups.size()) != F)
        BmException::Generatef("The by-group holds %d merged groups for %d cluster formats.", "bmCalculator",
                               static_cast<int>(vGroups.size()), static_cast<int>(F));
    int32_t r = iResultNumber * F;
    const int32_t iFirstResult = pHandler->GetNumCalcData();
    const int32_t n = gwNObs;

    if (!pProgress->GetIsCancelled()) {
        // Every fit shifts the design's x down by the whole part of its minimum;
        // each group starts again from the by-group's own design (restoring the
        // copy is exact, where adding the whole part back need not be).
        const Matrix mDesign = *gpmX;
        bool bFitted = false;
        for (size_t g = 0; g < vGroups.size(); ++g) {
            pProgress->SetPosition(1);
            auto pGroup = std::make_unique<bmCalcData>(*pResult);
            manager.Reset();
            const std::vector<std::vector<double>>& records = vGroups[g];
            if (static_cast<int32_t>(records.size()) < n)
                BmException::Generatef("Merged group %d holds %d records; the by-group has %d observations.",
                                       "bmCalculator", static_cast<int>(g + 1), static_cast<int>(records.size()),
                                       static_cast<int>(n));
            BmString sInvalid;
            if (!manager.ValidateIndivAgeGroup(vGroups, static_cast<unsigned int>(g))) sInvalid = manager.GetMessages();
            Matrix mY(n, 1), mSE(n, 1);
            ColumnVector cvWgt(n);
            mY = 0.0;
            mSE = 0.0;
            cvWgt = 0.0;
            for (int32_t i = 1; i <= n && sInvalid.GetIsEmpty(); ++i) {
                const std::vector<double>& record = records[static_cast<size_t>(i - 1)];
                const double y0 = Field(record, kValue, g, i);
                const double se = Field(record, kStdError, g, i);
                mSE(i, 1) = se;
                double e = y0;
                double y = y0;
                double v = 1.0;
                if (iErrorModel == bmSession::HETER_STD_ERRORS) {
                    v = se * se;
                } else if (iErrorModel == bmSession::HETER_POISSON_NO_POP) {
                    v = e;
                } else if (iErrorModel == bmSession::HETER_POISSON) {
                    const double pop = Field(record, kPopulation, g, i);
                    if (!(pop > 0.0)) {
                        sInvalid.printf("Error in data file.  Population <= 0 (value=%g) at observation %d.", pop,
                                        static_cast<int>(i));
                        break;
                    }
                    v = e * kPoissonScale / (pop * pop);
                    // The response is the rate, as for an ordinary cohort.
                    e = e / pop * dPerN;
                    y = e;
                }
                if (bLog) {
                    if (!(e > 0.0)) {
                        sInvalid.printf("Illegal value for dependent variable.  Dependent value = %f at observation "
                                        "%d.",
                                        e, static_cast<int>(i));
                        break;
                    }
                    v = v / (e * e);
                    y = std::log(e);
                }
                // Constant variance: every observation weighs 1, as for an ordinary cohort.
                double w = 1.0;
                if (iErrorModel != bmSession::HETER_CONSTANT) {
                    if (!(v > 0.0) || !std::isfinite(v)) {
                        sInvalid.printf("Illegal value for weight.  The variance (value=%g) at observation %d is "
                                        "not a positive number.",
                                        v, static_cast<int>(i));
                        break;
                    }
                    w = 1.0 / v;
                }
                mY(i, 1) = y;
                cvWgt(i) = w;
            }
            if (!sInvalid.GetIsEmpty()) {
                pGroup->SetCohortBadDescription(sInvalid);
                pGroup->SetIsThisAGoodCohort(false);
                AddBadCohort(std::move(pGroup), pHandler);
                continue;
            }
            gpmY = std::make_unique<Matrix>(mY);
            gpmSE = std::make_unique<Matrix>(mSE);
            gpcvWgt = std::make_unique<ColumnVector>(cvWgt);
            if (bFitted) *gpmX = mDesign;
            bFitted = true;
            // The selection fills the group's result; the holder takes it once it is filled.
            SelMod(pGroup.get(), pProgress, iCohort, r, nullptr);
            pHandler->AddCalcData(std::move(pGroup));
            ++r;
        }
    }

    // Labels: the by-group's label parts followed by the format's label. They
    // reach the run's combinations through the ordered writer, in by-group order.
    pHandler->SetAllClusterAgeGroupLabels(BmVector<BmVector<BmString>>());
    const BmVector<BmString> vBase = pResult->GetCohortLabel();
    for (int32_t j = 0; j < F; ++j) {
        if (pProgress->GetIsCancelled()) break;
        BmVector<BmString> vParts = vBase;
        vParts.AddElement(vFormats[static_cast<size_t>(j)].sLabel);
        bmCalcData* pGroup = pHandler->GetCalcData(iFirstResult + j);
        if (pGroup != nullptr) {
            pGroup->SetCohortLabel(vParts);
            pGroup->SetClusterText(vFormats[static_cast<size_t>(j)].sLabel);
        }
        pHandler->AddPendingClusterCohortLabel(vParts);
    }
} catch (const std::exception& e) {
    // Every failure of the run is shown on its way out, a BmException too; its call path stays as it is.
    BmRethrowStandard(e, nullptr, nullptr, BmStdConversion::AnnounceOnly);
}
