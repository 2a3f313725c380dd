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
    // A null session raises "Null pointer passed to constructor.".
    dlgAddByVariable(bmSession* pSession, const std::vector<BmString>& vsColumns, QWidget* parent = nullptr);

    // OK: adds the selected column (or says none is selected) and closes. True when the
    // dialog closed with OK.
    bool PressOk();

    QListWidget* lstVariables = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

private:
    bmSession* m_pSession;
};
