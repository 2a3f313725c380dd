// frmFormatEditor: renames a by-variable or the adjustment variable and edits the labels of its values.
#pragma once

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class bmVariable;

// Used by the session editor and by the output window; changes the variable only on a
// valid OK.
class frmFormatEditor : public QDialog {
    Q_OBJECT
public:
    // `iButtonKind`: bmSession::Define_Button; `iHelpKind` picks the help topic (0, 1, 2).
    // The two "can change" flags have no visible effect.
    frmFormatEditor(bmVariable& variable, int iButtonKind, bool bCanChangePosition, bool bCanChangeFormat, int iHelpKind,
                    QWidget* parent = nullptr);

    bool PressOk();
    static int HelpTopic(int iHelpKind);

    QLineEdit* edtName = nullptr;
    std::vector<QLabel*> vCaptions;
    std::vector<QLineEdit*> vLabels;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

private:
    bmVariable& m_variable;
    int m_iHelpKind;
};
