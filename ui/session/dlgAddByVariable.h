// dlgAddByVariable: turns one of the data file's columns into a by-variable of the session.
#pragma once

#include "foundation/BmString.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;
class bmSession;

class dlgAddByVariable : public QDialog {
    Q_OBJECT
public:
    // A null session raises "Null pointer passed to constructor.". The columns already
    // by-variables and those of `vTaken` (1-based: the roles the window has chosen, such as
    // the independent and the dependent variable) are not offered.
    dlgAddByVariable(bmSession* pSession, const std::vector<BmString>& vsColumns, QWidget* parent = nullptr,
                     const std::vector<int>& vTaken = {});

    // OK: adds the selected columns, in column order (or says none is selected), and
    // closes. True when the dialog closed with OK.
    bool PressOk();

    QListWidget* lstVariables = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

private:
    bmSession* m_pSession;
    // The 0-based column of each row of the list.
    std::vector<int> m_vColumnOfRow;
};
