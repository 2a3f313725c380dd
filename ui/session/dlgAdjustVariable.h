// dlgAdjustVariable: start and end labels of the adjustment variable's values, for the names of combined groups.
#pragma once

#include "session/bmAdjGroupLabels.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QPushButton;
class bmVariable;

class dlgAdjustVariable : public QDialog {
    Q_OBJECT
public:
    explicit dlgAdjustVariable(const bmVariable& variable, QWidget* parent = nullptr);
    // The labels built on OK; empty with the flag clear when the dialog was cancelled.
    bmAdjGroupLabels GetAdjGroupLabels() const { return m_labels; }
    bool PressOk();

    std::vector<QLineEdit*> vStart, vEnd;
    QLineEdit* edtSuffix = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

private:
    bmAdjGroupLabels m_labels;
};
