// dlgRenameVarGroup: one entry for the new name of a group.
#include "ui/session/dlgRenameVarGroup.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a small modal form around one line edit, which SetName fills beforehand and GetName reads
// back afterwards, with Ok and Cancel only setting the dialog's result.
dlgRenameVarGroup::dlgRenameVarGroup(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Rename Group"));
    auto* top = new QVBoxLayout(this);
    edtName = new QLineEdit(this);
    edtName->setMinimumWidth(280);
    top->addWidget(edtName);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    // Lets Enter in the name field confirm the dialog.
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void dlgRenameVarGroup::SetName(const QString& sName) { edtName->setText(sName); }
// Reads the live field, so after Cancel it still returns whatever was typed; callers must check
// the dialog's result first.
QString dlgRenameVarGroup::GetName() const { return edtName->text(); }
