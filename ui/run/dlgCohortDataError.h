// dlgCohortDataError: the cohort errors that block running or saving a session; it only informs.
#pragma once

#include "datainput/bmCohort.h"
#include "foundation/BmVector.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

class dlgCohortDataError : public QDialog {
    Q_OBJECT
public:
    // One row per error message of each cohort, in cohort order and message order: the
    // cohort's full label and the message. The cohorts are not owned.
    dlgCohortDataError(const BmVector<bmCohort>& cohortsWithErrors, bool bSaving, QWidget* parent = nullptr);

    QLabel* MessageLabel() const { return m_message; }
    QTableView* Grid() const { return m_grid; }
    QPushButton* CloseButton() const { return m_close; }

    // Shows it through the prompter; always Cancel.
    static int Show(const BmVector<bmCohort>& cohortsWithErrors, bool bSaving);

protected:
    void showEvent(QShowEvent* event) override;

private:
    const BmVector<bmCohort>& m_cohorts;
    QLabel* m_message = nullptr;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QPushButton* m_close = nullptr;
};
