// bmPrintOptions: what one print is to show (cohorts, models, sections, graph size), and the rules that refuse a choice.
#pragma once

#include "foundation/BmString.h"

#include <string>

class bmSession;

class bmPrintOptions {
public:
    enum CohortSelection : int { CURRENT_COHORT = 0, ALL_COHORTS = 1 };
    enum Models : int { CURRENTLY_VIEWED_MODEL = 0, FINAL_SELECTED_MODEL = 1, ALL_MODELS = 2 };
    // Kept with the record; nothing reads it.
    enum Location : int { LOCATION_DEFAULT = 0 };

    // The most cohort results a print of all cohorts takes.
    static constexpr int MAX_PRINT_ALL_COHORTS = 100;
    // The largest side of a high-resolution graph, in pixels.
    static constexpr int MAX_GRAPH_SIDE = 10000;
    // The output file version from which standard errors are stored with the results.
    static constexpr double OUTPUT_SE_INTRODUCED = 4.03;

    bmPrintOptions() = default;
    void Init();

    void SetCancelPrinting(bool b) { m_bCancel = b; }
    void SetIsSEPresent(bool b) { m_bSEPresent = b; }
    void SetPrintSessionParams(bool b) { m_bSessionParams = b; }
    void SetCohortToPrint(CohortSelection e) { m_eCohorts = e; }
    void SetModelToPrint(Models e) { m_eModels = e; }
    void SetPrintLocation(Location e) { m_eLocation = e; }
    void SetPDF_FileName(const BmString& s) { m_sPDFFileName = s; }
    void SetPrintGraph(bool b) { m_bGraph = b; }
    void SetPrintData(bool b) { m_bData = b; }
    void SetPrintModelEstimates(bool b) { m_bModelEstimates = b; }
    void SetPrintJumpModel(bool b) { m_bJumpModel = b; }
    void SetPrintTrends(bool b) { m_bTrends = b; }
    void SetPrintPermTests(bool b) { m_bPermTests = b; }
    void SetPrintComparisons(bool b) { m_bComparisons = b; }
    // Sets the flag too.
    void SetUseHighResolutionGraphs(int iWidth, int iHeight);

    bool GetCancelPrinting() const { return m_bCancel; }
    bool GetIsSEPresent() const { return m_bSEPresent; }
    CohortSelection GetCohortSelection() const { return m_eCohorts; }
    Models GetModelSelection() const { return m_eModels; }
    Location GetPrintLocation() const { return m_eLocation; }
    const BmString& GetPDF_FileName() const { return m_sPDFFileName; }
    bool PrintSessionParams() const { return m_bSessionParams; }
    bool PrintGraph() const { return m_bGraph; }
    bool PrintData() const { return m_bData; }
    bool PrintModelEstimates() const { return m_bModelEstimates; }
    bool PrintJumpModel() const { return m_bJumpModel; }
    bool PrintTrends() const { return m_bTrends; }
    bool PrintPermTests() const { return m_bPermTests; }
    bool PrintComparisons() const { return m_bComparisons; }
    bool UseHighResolutionGraphs() const { return m_bHighResolution; }
    int GetHighResolutionGraphWidth() const { return m_iWidth; }
    int GetHighResolutionGraphHeight() const { return m_iHeight; }
    // Any of the cohort sections (graph, data, model estimates, trends, model selection, comparison).
    bool PrintsAnyCohortSection() const;

    // ---- the rules of the dialog and the print command ----
    // The warning that keeps the dialog open when it would print nothing or a graph size is
    // out of range (width and height as typed); empty when the choice can be printed.
    static std::string CheckDialogChoice(bool bAnySection, bool bHighResolution, const std::string& sWidth,
                                         const std::string& sHeight);
    // A side typed into the dialog: its value when it is a whole number in 1 .. 10000, else 0.
    static int ParseGraphSide(const std::string& sText);
    // The refusal of a print of all cohorts of an output with that many cohort results; empty when allowed.
    static std::string CheckAllCohortsCount(int nCohortResults);
    // Whether the records hold standard errors: an error model that gives them, computed by a
    // program that stored them (the results' computing version, which a save never changes).
    static bool HasStandardErrors(const bmSession& session, double dComputingVersion);

private:
    bool m_bCancel = false;
    bool m_bSEPresent = false;
    bool m_bSessionParams = false;
    CohortSelection m_eCohorts = CURRENT_COHORT;
    Models m_eModels = CURRENTLY_VIEWED_MODEL;
    Location m_eLocation = LOCATION_DEFAULT;
    BmString m_sPDFFileName;
    bool m_bGraph = true;
    bool m_bData = true;
    bool m_bModelEstimates = true;
    bool m_bJumpModel = false;
    bool m_bTrends = false;
    bool m_bPermTests = false;
    bool m_bComparisons = false;
    bool m_bHighResolution = false;
    int m_iWidth = 0;
    int m_iHeight = 0;
};
