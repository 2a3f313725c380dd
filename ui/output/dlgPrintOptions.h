// dlgPrintOptions: the "Print Options" dialog: which cohorts, models and sections to print, and the graph size.
#pragma once

#include <QDialog>

#include <string>

class bmPrintOptions;
class bmRegistry;
class bmSession;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class dlgPrintOptions : public QDialog {
    Q_OBJECT
public:
    // The record is written when the dialog closes: the choices on Print, the cancel flag on
    // Cancel and on any other close (the title bar's too). The settings give the
    // high-resolution defaults; without them the user's settings file is read.
    dlgPrintOptions(bmPrintOptions* pOptions, const bmSession& session, QWidget* pParent = nullptr);
    dlgPrintOptions(bmPrintOptions* pOptions, const bmSession& session, const bmRegistry& settings,
                    QWidget* pParent = nullptr);

    // "&Print": refuses a choice that prints nothing or a graph size out of range.
    void accept() override;
    // "&Cancel", Escape and the title bar's close button.
    void reject() override;

    const std::string& GetLastWarning() const { return m_sLastWarning; }

    QRadioButton* rbCurrentCohort = nullptr;
    QRadioButton* rbAllCohorts = nullptr;
    QRadioButton* rbCurrentModel = nullptr;
    QRadioButton* rbFinalModel = nullptr;
    QRadioButton* rbAllModels = nullptr;
    QCheckBox* cbSessionParams = nullptr;
    QCheckBox* cbGraph = nullptr;
    QCheckBox* cbData = nullptr;
    QCheckBox* cbModelEstimates = nullptr;
    QCheckBox* cbJumpModel = nullptr;
    QCheckBox* cbTrends = nullptr;
    QCheckBox* cbModelSelection = nullptr;
    QCheckBox* cbComparison = nullptr;
    QGroupBox* gbGraphs = nullptr;
    QCheckBox* cbHighResolution = nullptr;
    QLineEdit* txtWidth = nullptr;
    QLineEdit* txtHeight = nullptr;
    QPushButton* btnPrintAll = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

private:
    void init(const bmSession& session, const bmRegistry& settings);
    void setAccessibilityControls();
    void onCohortChoice();
    void onHelpClick();

    bmPrintOptions* m_pOptions;
    bool m_bSpecialRun = false;  // comparison, delay or jump run: one model at a time
    std::string m_sLastWarning;
};
