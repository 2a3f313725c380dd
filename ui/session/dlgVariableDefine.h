// dlgVariableDefine: the independent variable's name, calculation values and optional custom display labels.
#pragma once

#include "foundation/BmString.h"

#include <QDialog>
#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class bmVariable;

class dlgVariableDefine : public QDialog {
    Q_OBJECT
public:
    // `iButtonKind`: bmSession::Define_Button; the can-change-position flag has no effect.
    dlgVariableDefine(bmVariable& variable, int iButtonKind, bool bCanChangePosition, bool bCanChangeFormat, int iHelpKind,
                      bool bUseCustomLabels, double dFontFactor, const std::vector<BmString>& vsColumns,
                      const QString& sDataFile, char cDelimiter, bool bHasColumnHeaders, char cThousands, char cDecimal,
                      QWidget* parent = nullptr);

    bool GetUseDisplayLabels() const;
    // Fills the display labels from a column of the data file (index into the columns).
    void LoadDisplayLabelsFromColumn(int iColumn);
    bool PressOk();

    QLineEdit* edtName = nullptr;
    QWidget* pnlFormat = nullptr;
    std::vector<QLineEdit*> vValues, vCalculation, vDisplay;
    QCheckBox* chkUseCustomLabels = nullptr;
    QLabel* lblSource = nullptr;
    QComboBox* cmbSource = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

private:
    void followCustomLabels();
    bool refuse(const QString& sText);

    bmVariable& m_variable;
    std::vector<BmString> m_vsColumns;
    QString m_sDataFile;
    char m_cDelimiter;
    bool m_bHasColumnHeaders;
    char m_cThousands, m_cDecimal;
};
