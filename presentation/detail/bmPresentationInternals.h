// Private parts of the display manager: the text cache and the records of one tab body call.
#pragma once

#include "results/bmCalcData.h"
#include "presentation/bmPresentationSlots.h"

#include <memory>
#include <string>
#include <vector>

namespace bmPresentationDetail {

// A count as "%14d" prints it, without the leading blanks.
std::string CountText(int n);
// "%d"-style pattern with one or two numbers.
std::string Printf(const char* sFormat, int a);
std::string Printf(const char* sFormat, int a, int b);

// The text of every grid, label and panel slot that has no control. Rows grow on demand
// (to row + 1 + 50) and so do columns: a variance-covariance grid has one column per
// observation, more than the 30 a grid starts with.
class TextCache {
public:
    static constexpr int kInitialRows = 100;
    static constexpr int kInitialColumns = 30;

    struct Grid {
        std::vector<std::vector<std::string>> cells;  // [column][row]
        std::vector<std::string> headers;
        std::vector<bool> visible;
        std::vector<bmColour> colours;
        int rows = 0;
        int columns = 0;
    };
    struct Label {
        std::string text;
        bool visible = false;
    };

    TextCache(int nGrids, int nLabels, int nPanels) { Reset(nGrids, nLabels, nPanels); }
    void Reset(int nGrids, int nLabels, int nPanels);

    Grid& GetGrid(int i) { return m_grids[static_cast<size_t>(i)]; }
    const Grid& GetGrid(int i) const { return m_grids[static_cast<size_t>(i)]; }
    Label& GetLabel(int i) { return m_labels[static_cast<size_t>(i)]; }
    const Label& GetLabel(int i) const { return m_labels[static_cast<size_t>(i)]; }
    bool& PanelVisible(int i) { return m_panels[static_cast<size_t>(i)].visible; }
    bool GetPanelVisible(int i) const { return m_panels[static_cast<size_t>(i)].visible; }
    int GetRowCapacity() const { return m_iRowCapacity; }

    // Makes room for the cell; existing texts stay.
    void Reserve(int iGrid, int iColumn, int iRow);
    const std::string& Cell(int iGrid, int iColumn, int iRow) const;

private:
    void growColumns(Grid& g, int nColumns);
    std::vector<Grid> m_grids;
    std::vector<Label> m_labels;
    std::vector<Label> m_panels;
    int m_iRowCapacity = kInitialRows;
    int m_iColumnCapacity = kInitialColumns;
};

// One model row of a table: the result, the model position and how the row shows.
struct ShownModel {
    const bmCalcData* pData = nullptr;
    int iModel = -1;            // position in the result; -1 when the result has no such model
    int iBendmarks = -1;        // number of bendmarks of the model shown
    bool bUsable = false;       // the cohort is usable and the model exists
    bool bValid = false;        // usable and not failed by MADWD screening
    std::string sCohort;        // the cohort column text
    bmColour colour = bmColour::White();
    int iSub = 0;               // sub-model (or pair member) index
    const bmTable* Model() const { return iModel >= 0 ? &pData->GetModel(iModel) : nullptr; }
};

// One call of a tab body (one multi-view entry, or the plain arguments).
struct TabCall {
    bool bMultiView = false;
    int iCohort = 0;
    int iBendmarks = -1;
    int iCompCohort = -1;
    int iCompRelation = 0;
    int aiBendmarks[6] = {-1, -1, -1, -1, -1, -1};
    std::string sCohortName;
    std::string sCompCohortName;
    bmColour multiViewColour = bmColour::White();
    int nOffset = 1;            // sub-models per cohort
    // The calc-data list of each sub-model: the cohort alone, or for a comparison the two
    // cohorts and, last, the combined result.
    std::vector<std::vector<std::unique_ptr<bmCalcData>>> lists;
    bool bPair = false;         // a comparison pair is shown
    bool bCombined = false;     // the combined model of the pair (relation 0)
    const bmCalcData* Primary() const { return lists.empty() || lists[0].empty() ? nullptr : lists[0][0].get(); }
};

}  // namespace bmPresentationDetail
