// The first graph the output window shows for an output file, drawn into a chart model, for the graph tests.
#pragma once

#include "results/bmCalcHandler.h"
#include "presentation/bmOutputGraphManager.h"

#include <array>
#include <string>

namespace bm_test {

// Cohort 0 with the final selected model of each sub-model or pair member (relative
// index 1 for a pair); iBendmark >= 0 asks for that model of the first one instead.
inline bmChartModel DrawFirstGraph(bmCalcHandler& h, int iWidth = 765, int iHeight = 431, int iRelationship = -1,
                                   bool bHighResolution = false, int iBendmark = -1,
                                   const std::string& sCohortName = "")
{
    bmChartModel chart;
    chart.iWidth = iWidth;
    chart.iHeight = iHeight;
    bmOutputGraphManager gm;
    gm.SetCalcHandler(&h);
    gm.SetGraph(&chart);
    gm.CreateBaseGraph();
    int iCompare = gm.IsComparisonRun() ? 1 : -1;
    int iBest = -1;
    std::array<int, 6> sub{};
    std::array<bool, 6> usable{};
    gm.GetBestFitBendmarks(0, iCompare, iBest, sub, usable);
    if (iBendmark >= 0) sub[0] = iBendmark;
    gm.GenerateGraph(false, 0, h.GetNumBaseCohorts(), iCompare, iRelationship, iBendmark, sub, sCohortName, {},
                     bHighResolution);
    return chart;
}

}  // namespace bm_test
