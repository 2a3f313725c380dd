// bmOutputGraphManager: builds the chart model of the bendmark graph of a cohort, a pair, the sub-models of a run or several models.
#pragma once

#include "presentation/bmChartModel.h"
#include "presentation/bmGraphTextServices.h"
#include "presentation/bmOutputDisplayManager.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class bmCalcHandler;
class bmCalcData;
class bmTable;

// The drawing builds on the graph texts that the tables share (names, footnotes, best fits).
class bmOutputGraphManager : public bmGraphTextServices {
public:
    // The most bendmarks one graph can show.
    static constexpr int MAX_GRAPH_BENDMARKS = 9;

    bmOutputGraphManager();
    ~bmOutputGraphManager();

    // The chart drawn on (not owned) and the result server (not owned; caches the run flags).
    void SetGraph(bmChartModel* pChart) { m_pChart = pChart; }
    bmChartModel* GetGraph() const { return m_pChart; }
    void SetCalcHandler(bmCalcHandler* pHandler);
    void SetCustomAgeGroupName(const std::string& s) { m_sCustomAgeGroupName = s; }

    // Sub-models of one cohort: the jump/CR offset, doubled in a delay run.
    int GetSubModelsPerCohort() const;
    // The final selected bendmarks of cohort c (of the pair c / relative index iCompare when
    // iCompare > 0): the best fit and six counts, -1 and not usable where a sub-model
    // (or pair member) could not be analysed.
    void GetBestFitBendmarks(int iCohort, int iCompare, int& iBestFit, std::array<int, 6>& vCounts,
                             std::array<bool, 6>& vUsable) const;
    using bmGraphTextServices::GetBestFitBendmarks;

    // The series of the run, then the display settings.
    void CreateBaseGraph();
    // Draws one graph into the chart (see the text of each step in the .cpp).
    void GenerateGraph(bool bMultiView, int iCohort, int iCohortCount, int iCompareCohort, int iRelationship,
                       int iBendmark, const std::array<int, 6>& vSubModels, const std::string& sCohortName,
                       const std::array<std::string, 6>& vSubModelNames, bool bHighResolution);
    void SetYAxisLabelFormat();
    // The large-chart enlargement of the chart, from the base sizes.
    void UpdateFontSizes();

    void AddMultiViewCohort(const MultiView_Cohort_Storage& e) { m_vMultiView.push_back(e); }
    void ClearMultiViewCohorts() { m_vMultiView.clear(); }
    const std::vector<MultiView_Cohort_Storage>& GetMultiViewCohortList() const { return m_vMultiView; }
    // Recolours the series of each multi-view entry with the chosen entries of the colour list.
    void SetCustomGraphColors(const std::vector<int>& vColourIndexes);

    // Series per group in the base graph: the observed series and one per segment position.
    int GetSeriesPerGroup() const { return m_iMaxBendmarks + 2; }

private:
    // The groups of series of the run's own graph (sub-models, pair members, or one).
    int runGroups() const;
    // bForList: one group per entry of the multiple-model list, each with its own marker.
    void createBaseGraph(int iGroups, bool bForList);
    struct Group {
        const bmTable* pModel = nullptr;   // nullptr: nothing modelled (unusable)
        const bmCalcData* pData = nullptr;
        std::string sName;                 // prefix of legend texts ("" for a single group)
        bool bUsable = true;
        bool bShown = true;
        int iLastValueCohort = -1;         // cohort whose last-value point joins the observed series
    };
    void applyDisplaySettings();
    void fillGroup(int iGroup, const Group& g, bool bMultiView, int iEntry);
    void setAxes(const std::vector<const bmCalcData*>& vResults, const std::vector<int>& vLastValueCohorts);
    void setLegend();
    std::string segmentLegend(const bmTable& model, int iSegment) const;
    std::string modelPart(const Group& g) const;
    const bmTable* modelOf(const bmCalcData& d, int iBendmarks) const;

    bmChartModel* m_pChart = nullptr;
    bmCalcHandler* m_pHandler = nullptr;   // the base's server, kept for the drawing
    bool m_bJumpCR = false;
    bool m_bDelay = false;
    bool m_bComparison = false;
    bool m_bLogLinear = true;
    int m_iMinBendmarks = 0;
    int m_iMaxBendmarks = 0;
    int m_iGroups = 1;
    bool m_bBaseForList = false;
    std::string m_sCustomAgeGroupName;
    std::vector<MultiView_Cohort_Storage> m_vMultiView;
    // Owned copies of the records of the graph being drawn.
    std::vector<std::unique_ptr<bmCalcData>> m_vOwned;
};
