// bmCalculator: the empirical-quantile APC and AAPC intervals of a cohort's fitted models during the run.
#include <exception>

#include "engine/bmCalculator.h"
#include "engine/detail/bmSelModWork.h"
#include "engine/detail/bmStepCoverage.h"
#include "foundation/BmCallpath.h"
#include "results/bmCalcData.h"
#include "results/bmTable.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"

using bm_engine_detail::StepCoverageScope;

// Goes through the fitted models of one cohort and has each compute its AAPC intervals range by
// range, then its APC intervals. The significance levels, the method and the requested ranges are
// read from the session once, so all models are treated alike. Within a model the AAPC calls and
// the closing APC call share one output array, and that is why the APC call comes last. Cancelling
// is looked at only between models, so a model that has been started is completed by this loop.
void bmCalculator::Compute_APC_AAPC_CIs(bmCalcData* pResult, BmProgressInterface* pTracker, int32_t iCohortNumber,
                                        bool bFinalOnly, bm_engine_detail::SelModWork* pSteps)
try {
    if (pResult == nullptr) BmException::Generate("Null result record passed to Compute_APC_AAPC_CIs.", "bmCalculator");
    // A final-only call uses method 3 whatever the session's setting is.
    const int32_t method = bFinalOnly ? 3 : SessionInt(bmSession::AAPC_CI_METHOD);
    const double a24 = SessionDouble(bmSession::AAPC_ALPHA);
    const double a12 = SessionDouble(bmSession::PERM_ALPHA);
    const double a22 = SessionDouble(bmSession::BENDMARK_ALPHA);
    const double a23 = SessionDouble(bmSession::APC_ALPHA);
    const double a47 = SessionDouble(bmSession::JUMP_CR_ALPHA);
    bmAAPCRanges ranges;
    GetSession()->GetAAPCRanges(ranges);

    UnitTestLineList recorder;
    if (gbUnitTest) {
        UnitTest_AddFileType(&recorder, "APC_AAPC_CI");
        UnitTest_AddSectionType(&recorder, "Parameters");
        UnitTest_AddLongVariable(&recorder, iCohortNumber, "lCohortNumber");
        UnitTest_AddLongVariable(&recorder, method, "iAAPC_CI_Method");
        UnitTest_AddDoubleVariable(&recorder, a24, "dAAPCSigLevel");
        UnitTest_AddDoubleVariable(&recorder, a12, "dAlphaSigLevel");
        UnitTest_AddDoubleVariable(&recorder, a22, "dBMSigLevel");
        UnitTest_AddDoubleVariable(&recorder, a23, "dAPCSigLevel");
        UnitTest_AddDoubleVariable(&recorder, a47, "dClstSigLevel");
    }
    const int32_t kMin = SessionInt(bmSession::MIN_BENDMARKS);
    const int32_t nModels = pResult->GetNumModels();
    for (int32_t i = 0; i < nModels; ++i) {
        if (pTracker && pTracker->GetIsCancelled()) break;
        // Models are stored from kMin bendmarks upwards, so the index is the best fit less kMin:
        // with kMin = 1 and a best fit of 3, only index 2 is computed.
        if (bFinalOnly && i != pResult->GetBestFit() - kMin) continue;
        if (gbUnitTest) {
            UnitTest_AddLongVariable(&recorder, i, "Model Number");
            UnitTest_AddSectionType(&recorder, "AAPC CI's");
        }
        // The model's resampling searches move the bar through its step as they go.
        const bool bStepped = method == 3 && pTracker && pSteps;
        // Lives to the end of the iteration, so it spans the AAPC and the APC calculations of this
        // model. Unless bStepped holds, it gets a null tracker and an empty step.
        const StepCoverageScope coverage(bStepped ? pTracker : nullptr, bStepped ? pSteps->StepFrom() : 0.0,
                                         bStepped ? pSteps->StepTo() : 0.0);
        bmTable& model = pResult->GetModel(i);
        model.SetUnitTest(gbUnitTest, gsUnitTestSuffix, gsUnitTestDir);
        // Created anew for each model, so the outputs of one model are not handed to the next.
        OneDimensionArray<BaseBMRegModel_ModelOutput> outputs;
        // Each model counts its own observations for the "last N" ranges.
        int32_t j = 0;
        for (const bmRange& r : model.BuildAAPCRanges(ranges)) {
            // The range is added with zero placeholders first, and CalculateAAPC then addresses it
            // by j. Since j restarts at 0, the model must hold no AAPC entries before this loop.
            model.AddAAPC(r.GetStart(), r.GetEnd(), 0.0, 0.0, 0.0, false, 0.0, 0.0);
            if (gbUnitTest) UnitTest_AddLongVariable(&recorder, j, "AAPC Index");
            model.CalculateAAPC(j, a24, a12, a22, a23, a47, GetSession(), iCohortNumber, i, method, outputs,
                                &recorder);
            ++j;
        }
        if (gbUnitTest) UnitTest_AddSectionType(&recorder, "APC CI's");
        model.CalculateAPC_CIs(a24, a12, a22, a23, a47, GetSession(), iCohortNumber, i, method, outputs, &recorder);
        // Advances only after a processed model; those skipped by bFinalOnly use up no step.
        if (bStepped) pSteps->Step();
    }
    // Also reached after a cancel, in which case the file holds the models recorded up to then.
    if (gbUnitTest)
        UnitTest_WriteResultsFile(gsUnitTestDir, BmString(BmString("UnitTest_APC_AAPC_CI") += gsUnitTestSuffix),
                                  recorder);
} catch (...) {
    BmRethrowWithCallpath("Compute_APC_AAPC_CIs()", "bmCalculator", BmStdConversion::Calculator);
}
