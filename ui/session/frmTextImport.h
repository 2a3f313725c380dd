// frmTextImport: a three-step wizard that sets a session up from a delimited data file.
#pragma once

#include "foundation/BmString.h"

#include <QDialog>
#include <QString>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class bmSession;

class frmTextImport : public QDialog {
    Q_OBJECT
public:
    // Roles a remaining column can take.
    enum Role : int { ROLE_NONE = 0, ROLE_INDEPENDENT, ROLE_COUNT, ROLE_POPULATION, ROLE_STD_POPULATION, ROLE_RESPONSE,
                      ROLE_STD_ERROR, ROLE_ADJUSTMENT, kNumRoles };

    frmTextImport(bmSession& session, const QString& sDataFile, const std::vector<BmString>& vsColumns,
                  QWidget* parent = nullptr);

    // A role guessed from a column's name.
    static Role GuessRole(const QString& sName);
    // A first line is a header when one of its fields is not a number.
    static bool GuessHeader(const QString& sFirstLine, QChar cDelimiter);

    void ShowStep(int iStep);
    void Preview();
    // Checks and stores the choices, verifies the file; true when the wizard closed with OK.
    bool PressOk();

    QRadioButton *rdoTab = nullptr, *rdoSpace = nullptr, *rdoComma = nullptr, *rdoSemiColon = nullptr;
    QRadioButton *rdoMissingSpace = nullptr, *rdoPeriod = nullptr, *rdoNA = nullptr;
    QCheckBox* chkHeaders = nullptr;
    QTableWidget* grdPreview = nullptr;
    QStackedWidget* stkSteps = nullptr;
    QComboBox* cmbIndependent = nullptr;
    QRadioButton *rdoByVarsYes = nullptr, *rdoByVarsNo = nullptr;
    QListWidget* lstByVars = nullptr;
    QComboBox* cmbByVarColumn = nullptr;
    QPushButton *btnAdd = nullptr, *btnRemove = nullptr, *btnUp = nullptr, *btnDown = nullptr;
    std::vector<QComboBox*> vRoles;
    QRadioButton *rdoProvided = nullptr, *rdoCalculated = nullptr;
    QComboBox* cmbType = nullptr;
    QPushButton *btnPrevious = nullptr, *btnNext = nullptr, *btnOk = nullptr, *btnCancel = nullptr;

private:
    int delimiter() const;
    int missing() const;
    QString previewFile() const;

    bmSession& m_session;
    QString m_sDataFile;
    std::vector<BmString> m_vsColumns;
};
