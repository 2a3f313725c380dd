// dlgEmpQFSMNag and EmpQFSMOResult: the question before an empirical-quantile run of all models.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

enum EmpQFSMOResult : int {
    EMPQ_FSM_ONLY = 0,
    EMPQ_ALL_MODELS = 1,
    EMPQ_CANCEL = 2,
};

class dlgEmpQFSMNag : public QDialog {
    Q_OBJECT
public:
    static const char* const kTitle;

    explicit dlgEmpQFSMNag(QWidget* parent = nullptr);

    // Closing the window otherwise than by a button answers EMPQ_CANCEL.
    EmpQFSMOResult GetResult() const { return m_result; }
    bool GetNagCheck() const;
    bool GetSetDefault() const;

    void Choose(EmpQFSMOResult result);

    // Through the prompter; a prompter that answers without showing gives its answer
    // as the result and both checks unset.
    static EmpQFSMOResult Ask(bool& nagCheck, bool& setDefault);

    QPushButton* Button(EmpQFSMOResult result) const { return m_buttons[result]; }

private:
    EmpQFSMOResult m_result = EMPQ_CANCEL;
    QCheckBox* m_nag = nullptr;
    QCheckBox* m_default = nullptr;
    QPushButton* m_buttons[3] = {};
};
