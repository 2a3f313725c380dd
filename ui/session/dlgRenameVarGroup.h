// dlgRenameVarGroup: one entry for the new name of a group.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class dlgRenameVarGroup : public QDialog {
    Q_OBJECT
public:
    explicit dlgRenameVarGroup(QWidget* parent = nullptr);
    void SetName(const QString& sName);
    // As typed: not trimmed, and the empty text is accepted.
    QString GetName() const;

    QLineEdit* edtName = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;
};
