// bmGraphExportHandlerSource: the export image series' view of an open output file and its graph manager.
#include "graphs/bmGraphExportHandlerSource.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "presentation/bmGraphRules.h"
#include "presentation/bmOutputGraphManager.h"

// Answers the questions an image series has about cohorts, labels and best fits by passing them to
// the calculation handler and the graph manager, and turns a finished plan into a chart model.
// Both pointers are used without a null check and must outlive this object. The queries leave the
// two helpers' chart alone, but DrawPlan swaps the manager's current graph for a local one while
// it draws, so nothing else may use that manager's graph during the call.
bmGraphExportHandlerSource::bmGraphExportHandlerSource(bmCalcHandler* pHandler, bmOutputGraphManager* pGraphManager)
    : m_pHandler(pHandler), m_pGraphManager(pGraphManager)
{
}

int bmGraphExportHandlerSource::GetNumComparisons() const { return m_pHandler->GetCombos().GetNumComparisons(); }

void bmGraphExportHandlerSource::GetComparison(int j, int& iFirst, int& iSecond) const
{
    // The vector has to hold at least two entries, the first and second result index of the
    // comparison; further ones are ignored.
    BmVector<int> v = m_pHandler->GetCombos().GetComparison(j);
    if (v.GetNumElements() < 2)
        BmException::Generatef("Comparison %d names %u combinations, not two.", "bmGraphExportHandlerSource", j,
                               static_cast<unsigned>(v.GetNumElements()));
    iFirst = v.GetElement(0);
    iSecond = v.GetElement(1);
}

int bmGraphExportHandlerSource::GetLastNumByVarCats() const { return m_pHandler->GetLastNumByVarCats(); }

void bmGraphExportHandlerSource::GetBestFitBendmarks(int iCohort, int iComparisonCohort, int& iBestFit,
                                                     std::array<int, 6>& vCounts, std::array<bool, 6>& vUsable) const
{
    m_pGraphManager->GetBestFitBendmarks(iCohort, iComparisonCohort, iBestFit, vCounts, vUsable);
}

std::string bmGraphExportHandlerSource::GetLabel(int iResultIndex, bool bNumericValues) const
{
    // A run without by-variables has no combinations: its one cohort is labelled by its result.
    if (iResultIndex >= m_pHandler->GetCombos().GetNumComboCompare()) {
        // An index at or past the number of combinations is looked up in the cohort results
        // instead, and a null label becomes an empty string.
        const char* s = m_pHandler->GetCohortCalcData(iResultIndex)->GetCohortLabelFull();
        return s == nullptr ? std::string() : std::string(s);
    }
    const char* s = m_pHandler->GetCombosToUpdate().GetLabel(iResultIndex, m_pHandler->GetSession(), bNumericValues);
    return s == nullptr ? std::string() : std::string(s);
}

int bmGraphExportHandlerSource::GetMaxNumberOfBendmarksForCohort(int iCohort) const
{
    // A session that kept no observation counts per cohort: the cohort's maximum is its
    // own largest model (the run's minimum plus its models less one).
    const bmSession* s = m_pHandler->GetSession();
    // The session's own figure is used only when it has an observation count for this cohort
    // index.
    if (iCohort >= 0 && iCohort < s->GetNumCohortNumObservations()) return s->GetMaxNumberOfBendmarksForCohort(iCohort);
    // Results are stored per sub-model, so the cohort index is multiplied up to reach the cohort's
    // first result.
    const bmCalcData* d = m_pHandler->GetCohortCalcData(iCohort * m_pGraphManager->GetSubModelsPerCohort());
    if (d->GetNumModels() == 0) return s->GetInt(bmSession::MAX_BENDMARKS);
    // With a minimum of 1 and 4 models the largest is 1 + 4 - 1 = 4. Without models the line above
    // falls back to the session's maximum.
    return s->GetInt(bmSession::MIN_BENDMARKS) + d->GetNumModels() - 1;
}

std::string bmGraphExportHandlerSource::GetJCRName(int i) const { return m_pGraphManager->GetJCRName(i).GetCString(); }

std::string bmGraphExportHandlerSource::GetJCRDelayNonDelayName(int i) const
{
    return m_pGraphManager->GetJCRDelayNonDelayName(i).GetCString();
}

bmChartModel bmGraphExportHandlerSource::DrawPlan(const bmGraphImagePlan& plan, const bmChartModel* pOnScreen) const
try {
    bmChartModel chart;
    if (plan.bOnScreenChart && pOnScreen != nullptr) {
        // Working on a copy leaves the window's chart at its own size and fonts. The graph manager
        // is not touched on this path.
        chart = *pOnScreen;
        chart.iWidth = plan.iWidth;
        chart.iHeight = plan.iHeight;
        bmGraphRules::ApplyLargeChartFonts(chart);
        return chart;
    }
    chart.iWidth = plan.iWidth;
    chart.iHeight = plan.iHeight;
    // The off-screen chart takes the on-screen one's place for this image only.
    bmChartModel* pBefore = m_pGraphManager->GetGraph();
    // The manager now points at a local variable, so the earlier pointer has to be put back on
    // every way out, before chart goes out of scope.
    m_pGraphManager->SetGraph(&chart);
    try {
        m_pGraphManager->CreateBaseGraph();
        // A relative index of 0 or below is handed over as -1.
        m_pGraphManager->GenerateGraph(plan.bMultiView, plan.iCohort, m_pHandler->GetNumBaseCohorts(),
                                       plan.iRelativeIndex > 0 ? plan.iRelativeIndex : -1, plan.iRelationship,
                                       plan.iBestFit, plan.vCounts, plan.sCohortLabel, plan.vLegends, plan.bHighResolution);
        if (plan.bHighResolution) m_pGraphManager->UpdateFontSizes();
    } catch (...) {
        // Catching everything, not just BmException, restores the graph whatever was thrown; the
        // rethrow keeps the original exception.
        m_pGraphManager->SetGraph(pBefore);
        throw;
    }
    m_pGraphManager->SetGraph(pBefore);
    return chart;
} catch (BmException& e) {
    e.AddCallpath("DrawPlan()", "bmGraphExportHandlerSource");
    throw;
}
