// bmGraphExportSeries: the graph images of one export: how many, which graph image N shows, its size and its file name.
#pragma once

#include "results/bmDisplayOptions.h"
#include "presentation/bmChartModel.h"

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

// What the image series needs to know of the output being exported; the output window
// answers from its handler and graph manager, tests from a table.
class bmGraphExportSource {
public:
    virtual ~bmGraphExportSource() = default;
    virtual int GetNumComparisons() const = 0;
    // The two combinations a comparison names.
    virtual void GetComparison(int j, int& iFirst, int& iSecond) const = 0;
    // Categories of the last by-variable (0 when there is none).
    virtual int GetLastNumByVarCats() const = 0;
    // The final selected bendmarks of cohort c (and of the comparison cohort, -1 none):
    // the best fit and up to six sub-model counts, each with a usable flag.
    virtual void GetBestFitBendmarks(int iCohort, int iComparisonCohort, int& iBestFit, std::array<int, 6>& vCounts,
                                     std::array<bool, 6>& vUsable) const = 0;
    // The label of result index i (numbers or labels as the numeric-value setting says).
    virtual std::string GetLabel(int iResultIndex, bool bNumericValues) const = 0;
    virtual int GetMaxNumberOfBendmarksForCohort(int iCohort) const = 0;
    virtual std::string GetJCRName(int i) const = 0;
    virtual std::string GetJCRDelayNonDelayName(int i) const = 0;
};

// The facts of the output that fix the image count.
struct bmGraphExportRun {
    int iNumCohorts = 0;        // K
    int iMinBendmarks = 0;      // session int option 3
    int iMaxBendmarks = 0;      // session int option 4
    bool bJumpCR = false;
    int iJCROffset = 1;         // GetCohortOffsetForJCR: 3, 2 or 1
    bool bDelay = false;
    bool bComparison = false;
    int iOnScreenWidth = 765;   // the on-screen chart
    int iOnScreenHeight = 431;
    bool bNumericValues = false;     // the window's numeric-value display setting
    int iCheckedRelationship = -1;   // comparison relationship of the checked tree node
    bool bMultiView = false;         // the display filter's multi-view flag

    int ModelsPerCohort() const { return iMaxBendmarks - iMinBendmarks + 1; }   // M
    int SubModelsPerCohort() const { return (bJumpCR ? iJCROffset : 1) * (bDelay ? 2 : 1); }   // S
};

// Everything the graph manager needs to draw image N, and where it goes.
struct bmGraphImagePlan {
    bool bSkip = false;          // no file is written; the image still counts as a step
    bool bOnScreenChart = false; // choice 0 (or no options): the displayed graph
    int iWidth = 0;
    int iHeight = 0;
    bool bHighResolution = false;
    int iCohort = 0;
    int iComparisonCohort = -1;  // relative index inside the comparison
    int iRelativeIndex = 0;
    int iRelationship = -1;
    bool bMultiView = false;
    int iBestFit = -1;
    std::array<int, 6> vCounts{-1, -1, -1, -1, -1, -1};
    std::array<std::string, 6> vLegends;
    std::string sCohortLabel;
    std::string sFileName;
};

class bmGraphExportSeries {
public:
    // Draws the chart of a plan, laid out for the plan's size.
    using ChartBuilder = std::function<bmChartModel(const bmGraphImagePlan&)>;

    bmGraphExportSeries(const bmGraphExportRun& run, const bmGraphExportSource* pSource);

    int GetExportGraphCount(bool bGraphBoxTicked, const DataExportOptions* pOptions);
    void ExportSpecificGraphBegin();
    // What image N (from 1) shows and its file name; no drawing.
    bmGraphImagePlan PlanImage(const std::string& sGraphFileName, const DataExportOptions* pOptions, int N);
    // Draws and saves image N; returns the file written, "" for a skipped image. A failure
    // raises an error and marks the export failed.
    std::string ExportSpecificGraph(const std::string& sGraphFileName, const DataExportOptions* pOptions, int N,
                                    const ChartBuilder& build);
    void ExportSpecificGraphEnd();
    bool HasFailed() const { return m_bFailed; }
    void SetFailed() { m_bFailed = true; }

    static std::string GetBendmarkName(bool bUsable, const std::string& sPrefix, int n);
    static std::string SanitizeFilename(const std::string& sText);
    // sGraphFileName with the part inserted before its extension (".tiff" or a four-character
    // one), the file name capped below 255 bytes.
    static std::string InsertPart(const std::string& sGraphFileName, const std::string& sPart);

private:
    void computeComparisonLists();
    std::string uniqueName(const std::string& sName);

    bmGraphExportRun m_Run;
    const bmGraphExportSource* m_pSource;
    std::vector<int> m_vListFirst;
    std::vector<int> m_vListSecond;
    std::vector<int> m_vListRelative;
    std::set<std::string> m_vUsedNames;
    bool m_bFailed = false;
};
