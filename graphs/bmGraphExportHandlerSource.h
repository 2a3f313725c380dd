// bmGraphExportHandlerSource: the export image series' view of an open output file and its graph manager.
#pragma once

#include "graphs/bmGraphExportSeries.h"

class bmCalcHandler;
class bmOutputGraphManager;

class bmGraphExportHandlerSource : public bmGraphExportSource {
public:
    // Neither is owned; the graph manager is the one the images are drawn with.
    bmGraphExportHandlerSource(bmCalcHandler* pHandler, bmOutputGraphManager* pGraphManager);

    int GetNumComparisons() const override;
    void GetComparison(int j, int& iFirst, int& iSecond) const override;
    int GetLastNumByVarCats() const override;
    void GetBestFitBendmarks(int iCohort, int iComparisonCohort, int& iBestFit, std::array<int, 6>& vCounts,
                             std::array<bool, 6>& vUsable) const override;
    std::string GetLabel(int iResultIndex, bool bNumericValues) const override;
    int GetMaxNumberOfBendmarksForCohort(int iCohort) const override;
    std::string GetJCRName(int i) const override;
    std::string GetJCRDelayNonDelayName(int i) const override;

    // Draws the graph of a plan: the on-screen chart (choice 0) laid out again at the plan's
    // size with the large-chart fonts for that size, or a new chart of the plan's cohort and models.
    bmChartModel DrawPlan(const bmGraphImagePlan& plan, const bmChartModel* pOnScreen) const;

private:
    bmCalcHandler* m_pHandler;
    bmOutputGraphManager* m_pGraphManager;
};
