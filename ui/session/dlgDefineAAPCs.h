// dlgDefineAAPCs: the AAPC ranges dialog (entire range, two last-N ranges, three other ranges) with defaults in the settings file.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class bmSession;

// Edits the AAPC ranges of a session; used by the session editor and the output window,
// so it knows nothing of either. The session's ranges change only through a valid OK.
class dlgDefineAAPCs : public QDialog {
    Q_OBJECT
public:
    // `vdValues`: the independent variable's values in ascending order; `bFromOutput`:
    // opened by an output window; the jump location is kept only.
    dlgDefineAAPCs(bmSession& session, const std::vector<double>& vdValues, bool bFromOutput, double dJumpLocation,
                   QWidget* parent = nullptr);

    // The OK button: checks the rows, shows the problems or replaces the session's ranges
    // and closes. True when the dialog closed with OK.
    bool PressOk();
    void LoadDefaults();
    void SetAsDefault();
    bool IsLocked() const { return m_bLocked; }

    // Controls, public for the tests.
    QLabel *lblIntro = nullptr, *lblDisplay = nullptr, *lblLocked = nullptr;
    QCheckBox* chkFullRange = nullptr;
    QLineEdit *edtFullLower = nullptr, *edtFullUpper = nullptr;
    QCheckBox* chkEnd[2] = {nullptr, nullptr};
    QComboBox* cmbEnd[2] = {nullptr, nullptr};
    QLineEdit* edtEndLower[2] = {nullptr, nullptr};
    QLineEdit* edtEndUpper[2] = {nullptr, nullptr};
    QCheckBox* chkOther[3] = {nullptr, nullptr, nullptr};
    QComboBox* cmbOtherLower[3] = {nullptr, nullptr, nullptr};
    QComboBox* cmbOtherUpper[3] = {nullptr, nullptr, nullptr};
    QPushButton *btnLoadDefaults = nullptr, *btnSetAsDefault = nullptr, *btnOK = nullptr, *btnCancel = nullptr,
                *btnHelp = nullptr;

private:
    void buildControls();
    void fillLists();
    void loadFromSession();
    void setEndRange(int k, int iN, bool bWarn);
    void showEndBounds(int k);
    void followRows();
    void defaultsChanged();
    static QString ValueText(double d);

    bmSession& m_session;
    std::vector<double> m_vdValues; // the values less the zeros
    bool m_bFromOutput;
    double m_dJumpLocation;
    bool m_bLocked = false;
    bool m_bFilling = false;
    QString m_sAbbrev;
};
