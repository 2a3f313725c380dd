// A filled set of the report's Ledgerflow lists and parameter texts, as the
// report window would pass them, for the engine and renderer tests.
#pragma once

#include "ledgerflow/Items.h"
#include "report/ReportEngine.h"

#include <map>

struct CohortSpec {
    int id = 0;
    int bendmarks = 1;
    int comparisonId = -1;
    int comparisonBendmarks = -1;
    int relationship = -1;
    QString label = QStringLiteral("All");
    int points = 4;      // rows of the data table
    bool good = true;
    int interceptCols = 2;  // columns of each kind in the matrix tables
};

class ReportFixture {
public:
    ReportFixture();

    // One session row, as the report window adds once per printed cohort.
    void AddSession(const Ledgerflow::TextList& byVars);
    // The cohort row and a row set for every section of the cohort.
    void AddCohort(const CohortSpec& c);

    // Every section printed, every column shown, comparisons on.
    static std::map<QString, QString> AllShown();
    // Nothing printed but the session parameters (a session print).
    static std::map<QString, QString> SessionOnly();

    Report::RenderTree Build(const std::map<QString, QString>& params);
    QString Dump(const std::map<QString, QString>& params) { return Report::Dump(Build(params)); }

    // The observed value text of a data row, also what the PDF test expects.
    static QString Observed(int cohort, int row);
    static QString Year(int row) { return QString::number(2000 + row); }

    Report::MapDataSetProvider provider;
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
};

// A small PNG picture (a light frame with a line), for the graph rows.
Ledgerflow::Bytes SamplePng(int width, int height);
