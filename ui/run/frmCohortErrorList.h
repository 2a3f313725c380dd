// frmCohortErrorList: the issues that a run's verification found, with the choice to go on without the cohorts at fault
// or to stop.
#pragma once

#include "datainput/bmReadData.h"
#include "foundation/BmString.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QTableView;

class frmCohortErrorList : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 28;
    // Design sizes (pixels at 96 dpi): the grids' top, each grid's height, the window's width.
    static constexpr int kGridTop = 80;
    static constexpr int kGridHeight = 150;
    static constexpr int kWidth = 800;
    static constexpr int kBothGridsHeight = 493;

    // Where the layout puts the grids, the count labels and the buttons.
    struct Layout {
        bool bGeneral = false;
        int iGeneralY = 0;
        bool bCohort = false;
        int iCohortY = 0;
        int iCountY = 0;
        int iErrorCountY = 0;
        int iButtonY = 0;
        int iHeight = 0;
        int iWidth = 0;
    };
    // y starts at the grids' top; each grid with rows is placed at y and y grows by its
    // height + 6 x factor; the count labels go to y x factor and 19 below; the buttons 6 x
    // factor below the first; the height is the buttons' top + 71 x factor, the width the
    // design width x factor.
    static Layout ComputeLayout(bool bGeneralRows, int iGeneralHeight, bool bCohortRows, int iCohortHeight,
                                int iGridTop, int iWidth, double dFontFactor);

    explicit frmCohortErrorList(double dFontFactor, QWidget* parent = nullptr);

    // One row per entry (cohort, description); the table is consumed.
    void SetData(bmReadData::bmCohortErrorList& table, int iNumCohorts);
    void SetGeneralError(const bmReadData::bmCohortErrorList& table);
    void SetSessionRunInfo(const QString& label, int iRunNumber);
    void SetVerifyMessage();
    int GetButtonTop() const;

    QTableView* GeneralGrid() const { return m_general; }
    QTableView* CohortGrid() const { return m_cohorts; }
    QLabel* NumberOfCohortsLabel() const { return m_numCohorts; }
    QLabel* NumCohortErrorsLabel() const { return m_numErrors; }
    QLabel* SecondLine() const { return m_msg2; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* HelpButton() const { return m_help; }

    // Asks through the prompter (from any thread; the dialog lives on the user-interface
    // thread): true for OK.
    static bool Ask(bmReadData::bmCohortErrorList cohortErrors, int iNumCohorts,
                    const bmReadData::bmCohortErrorList& generalErrors, const QString& label, int iRunNumber,
                    bool bVerifyMessage, double dFontFactor);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLayout();

    double m_dFontFactor;
    QStandardItemModel* m_generalModel = nullptr;
    QStandardItemModel* m_cohortModel = nullptr;
    QTableView* m_general = nullptr;
    QTableView* m_cohorts = nullptr;
    QLabel* m_msg2 = nullptr;
    QLabel* m_numCohorts = nullptr;
    QLabel* m_numErrors = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
};
