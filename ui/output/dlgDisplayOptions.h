// dlgDisplayOptions: the "Display Options" dialog over the output window's graph and statistics options, with defaults in the settings file.
#pragma once

#include "results/bmDisplayOptions.h"

#include <QDialog>

#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class bmRegistry;
class bmSession;
struct bmChartModel;

// What the dialog is given of the output window; it edits the two option records in place
// (at Apply and OK) and tells the window which pages to refresh.
struct bmDisplayOptionsContext {
    bmSession* pSession = nullptr;
    const bmChartModel* pChart = nullptr;
    GraphDisplayOptions* pGraph = nullptr;
    OutputDisplayOptions* pOutput = nullptr;
    std::vector<double> vdXValues;  // the current model's X values
    bool bLogLinear = true;
    int iCurrentTab = 0;
    int iAdvancedType = 0;  // 0 none, 1 pairwise, 2 jump/CR, 3 clustering
    bool bStandardErrors = false;
    bool bJump = false;
    bool bRatio = false;
    bool bMultiView = false;
    bool bNumericValues = false;
    double dFontFactor = 1.0;
    bmRegistry* pRegistry = nullptr;
    // Pages that passed at Apply: the window refreshes those parts.
    std::function<void(unsigned)> fnApplied;
    std::function<void()> fnAddDataPointLabels;
    // The AAPC ranges dialog over the session and the X values.
    std::function<void(bmSession&, const std::vector<double>&)> fnSpecifyAAPCs;
};

class dlgDisplayOptions : public QDialog {
    Q_OBJECT
public:
    enum Page : unsigned { PageGraph = 1, PageData = 2, PageModel = 4, PageSelection = 8, PageTrends = 16, PageAdvanced = 32 };

    explicit dlgDisplayOptions(bmDisplayOptionsContext context, QWidget* pParent = nullptr);

    bool GetNumericValues() const;
    // The buttons' actions.
    void PressApply();
    bool PressOk();
    void SetGraphDefaults();
    void SetStatisticsDefaults();
    void LoadGraphDefaults();
    void LoadStatisticsDefaults();

    // The page checks; each writes its values into the records when it passes.
    bool GraphPageOK();
    bool DataPageOK();
    bool ModelEstimatesPageOK();
    bool ModelSelectionPageOK();
    bool TrendsPageOK();
    bool AdvancedPageOK();
    void GeneralPageOK();

    // Controls, public for the tests and the screenshots.
    QTabWidget* tbcDisplayOptions = nullptr;
    QLineEdit *txtTitle = nullptr, *txtXLabel = nullptr, *txtYLabel = nullptr;
    QCheckBox* chkShowLegend = nullptr;
    QComboBox* cmbLegendLocation = nullptr;
    QLineEdit *txtLegendX = nullptr, *txtLegendY = nullptr, *txtLegendPrec = nullptr;
    QCheckBox* chkShowAPCRanges = nullptr;
    QLineEdit *txtAPCSegmentPrec = nullptr, *txtCRPrec = nullptr;
    QComboBox *cmbColor = nullptr, *cmbSymbol = nullptr, *cmbCompSymbol = nullptr;
    QPushButton* btnSingleColor = nullptr;
    QLineEdit *txtSymbolSize = nullptr, *txtLineWidth = nullptr;
    QCheckBox* chkShowGrid = nullptr;
    QRadioButton *rbtnXBest = nullptr, *rbtnXManual = nullptr, *rbtnYBest = nullptr, *rbtnYManual = nullptr;
    QLineEdit *txtXMin = nullptr, *txtXMax = nullptr, *txtXStep = nullptr, *txtXPrec = nullptr;
    QLineEdit *txtYMin = nullptr, *txtYMax = nullptr, *txtYStep = nullptr, *txtYPrec = nullptr;
    QCheckBox *chkBendmarkLabels = nullptr, *chkCustomLabels = nullptr, *chkLogScale = nullptr, *chkYZero = nullptr;
    QLineEdit* txtLabelAngle = nullptr;
    QPushButton* btnAddDataPointLabels = nullptr;
    // Fonts: 0 titles, 1 footnotes, 2 legend; the name shown in its own face, the size beside it.
    QLabel* lblFontName[3] = {};
    QLabel* lblFontSize[3] = {};
    QPushButton* btnFont[3] = {};
    // The font dialog's answer for font f (used by "Change..."); false when it was cancelled.
    bool ChangeFont(int f);
    void SetFont(int f, const QString& sName, double dSize);

    // Statistics page: a show box (or none) and a decimal box per row.
    struct Row {
        QCheckBox* pShow = nullptr;
        QLineEdit* pPrec = nullptr;
        OutputDisplayOptions::OutputOption eShow;
        OutputDisplayOptions::OutputOption ePrec;
    };
    Row rowDataX, rowDataY, rowDataAPC, rowDataSE, rowDataMatrix;
    Row rowModel[5];
    Row rowTrendBendmarks;
    QCheckBox *chkTrendAPCs = nullptr, *chkTrendAAPCs = nullptr;
    QLineEdit *txtTrendAPCRange = nullptr, *txtTrendAPC = nullptr, *txtTrendProb = nullptr;
    QLineEdit *txtTrendAAPCRange = nullptr, *txtTrendAAPC = nullptr, *txtTrendPValue = nullptr;
    QPushButton* btnSpecifyAAPCs = nullptr;
    QLineEdit *txtSelectionTest = nullptr, *txtSelectionMADWD = nullptr;
    QGroupBox *grpTrends = nullptr, *grpPairwise = nullptr, *grpJump = nullptr, *grpCluster = nullptr;
    QLineEdit *txtCompPValue = nullptr, *txtCompSignificance = nullptr;
    Row rowJump, rowRatio;
    QLineEdit* txtCluster[6] = {};
    QCheckBox* chkNumericValues = nullptr;
    QRadioButton *rbtnPeriod = nullptr, *rbtnComma = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnApply = nullptr, *btnHelp = nullptr;
    QPushButton *btnGraphSetDefault = nullptr, *btnGraphLoadDefaults = nullptr;
    QPushButton *btnStatsSetDefault = nullptr, *btnStatsLoadDefaults = nullptr;

private:
    QWidget* buildGraphPage();
    QWidget* buildStatisticsPage();
    void showRecords();
    void updateEnabling();
    void changed(int iPage);
    void warn(const QString& sText, const QString& sTitle = QStringLiteral("Warning"));
    // A number box: a decimal mark where it takes a decimal, the minus sign where its range
    // holds negative values (the program's number-entry rule).
    QLineEdit* decimalBox(QWidget* pParent, bool bDecimal = false, bool bNegative = false);

    bmDisplayOptionsContext m_c;
    bool m_bLoading = false;
    unsigned m_iSingleColor = 0xff0000ffu;
    QString m_sFont[3];
    double m_dFontSize[3] = {8.25, 8.25, 8.25};
};
