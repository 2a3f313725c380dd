// bmReportContent: everything one printed report shows, copied out of the result server while it loads: the Ledgerflow lists filled from headless presentation objects, the graph pictures and the report's parameter texts.
#pragma once

#include "ledgerflow/Items.h"
#include "report/RenderTree.h"
#include "report/ReportEngine.h"
#include "report/bmPrintOptions.h"

#include <QSize>
#include <QString>

#include <array>
#include <map>
#include <string>
#include <vector>

class bmCalcHandler;
struct bmChartModel;
class bmOutputDisplayManager;
class bmOutputGraphManager;
class bmSession;

// What the print command knows of the output window when it prints: the model shown, the
// comparison shown, the sub-models checked, and the window title.
struct bmReportSelection {
    int iCurrentCohort = 0;
    int iCurrentBM = 0;          // model index (bendmarks less the session minimum)
    int iCurrentNonDelayBM = 0;  // model index of the non-delay model of a delay run
    std::array<int, 3> aiJCRBM{-1, -1, -1};                  // bendmarks of the three sub-models
    std::array<int, 6> aiJCRDelayBM{-1, -1, -1, -1, -1, -1};  // bendmarks of the six sub-cohorts
    int iComparisonCohort = -1;      // relative index of the second cohort of a pair
    int iComparisonBM = -1;          // model index of the second cohort
    int iComparisonRelationship = -1;
    int iComparisonActualCohort = -1;
    bool bDelayPrimary = true;    // delay display choice: the delay part shown
    bool bDelaySecondary = true;  // the non-delay part shown
    bool bSessionPrint = false;
    std::string sTitle;
};

class bmReportContent {
public:
    // The graph's size when the record asks for no high-resolution graph.
    static constexpr int GRAPH_WIDTH = 765;
    static constexpr int GRAPH_HEIGHT = 431;

    // Fills every list and parameter; reads the record and the server only here.
    bmReportContent(const bmPrintOptions& options, bmCalcHandler& handler, const bmReportSelection& selection);
    bmReportContent(const bmReportContent&) = delete;
    bmReportContent& operator=(const bmReportContent&) = delete;

    // The render tree of the report from the lists and parameters held.
    Report::RenderTree Build() const;
    const std::map<QString, QString>& Parameters() const { return m_parameters; }
    QSize GraphSize() const { return m_graphSize; }

    // The shortest text that reads back as the same number, in the C locale.
    static std::string NumberText(double d);
    // The job line of the report: " " for a session print, else "Job Submitted:  " and the
    // creation time (seconds since 1970) as local time "%m/%d/%Y %H:%M:%S".
    static std::string JobSubmittedText(bool bSessionPrint, double dCreationTime);

    Ledgerflow::Session_Info_Main session;
    Ledgerflow::Session_ByVars_Main byVars;
    Ledgerflow::Cohort_List_Main cohorts;
    Ledgerflow::GraphImageList images;
    Ledgerflow::Series_DataPoints series;
    Ledgerflow::DataPoints points;
    Ledgerflow::DataPoints_String data;
    Ledgerflow::ModelEst_ModelStatistics_List stats;
    Ledgerflow::ModelEst_JumpModel_List jump;
    Ledgerflow::ModelEst_CompRatio_List compRatio;
    Ledgerflow::ModelEst_EstimatedBM_List estBM;
    Ledgerflow::ModelEst_StndParam_List stndParam;
    Ledgerflow::ModelEst_GenParam_List genParam;
    Ledgerflow::ModelEst_CorrMatrixBeta_List corr, corr2;
    Ledgerflow::ModelEst_CovarMatrixBeta_List covar, covar2;
    Ledgerflow::Trend_EstBM_List trendBM;
    Ledgerflow::Trend_APC_List apc;
    Ledgerflow::Trend_AAPC_List aapc;
    Ledgerflow::Trend_AAPC_Comp_List aapcComp;
    Ledgerflow::Perm_TestNumBM_List perm;
    Ledgerflow::Perm_TestNumBM_Comp_List permComp;
    Ledgerflow::BIC_TestNumBM_List bic, bicComp;
    Ledgerflow::ModelSelMeth_List modelSel, modelSelComp;
    Ledgerflow::DDS_SelResults_List dds, ddsComp;
    Ledgerflow::MADWD_TestNumBM_List madwd, madwdComp;
    Ledgerflow::Comparison_Test_List comparison;

private:
    struct Filler;
    struct Keys {
        int iCohort, iBM, iCompCohort, iCompBM, iRelationship;
    };

    void registerDataSets();
    void addSessionInfo(const bmCalcHandler& h);
    void setParameters(const bmPrintOptions& o, const bmCalcHandler& h, const bmOutputDisplayManager& dm,
                       const bmOutputGraphManager& gm, const bmReportSelection& sel, const std::string& sJob);

    // What the report's parameters say once for every printed model, gathered over all of
    // them while the lists fill: the widest covariance matrix, the trends footnotes and the
    // tables' captions as the window shows them (the last printed model may have none: an
    // unusable cohort).
    struct Combined {
        int iMatrixColumns = 0;
        std::string sAPCFootnote, sAAPCFootnote, sAPCTitle, sAAPCTitle, sAPCHeader, sAAPCHeader, sDataAPCHeader;
    };
    Combined m_combined;
    std::map<QString, QString> m_parameters;
    mutable Report::MapDataSetProvider m_provider;
    QSize m_graphSize;
};
