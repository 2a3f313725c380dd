// dlgAddByVariable: turns one of the data file's columns into a by-variable of the session.
#include "ui/session/dlgAddByVariable.h"

#include "app/bmErrorDisplay.h"
#include "app/bmGuardedHandler.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr const char* kClass = "dlgAddByVariable";
}

dlgAddByVariable::dlgAddByVariable(bmSession* pSession, const std::vector<BmString>& vsColumns, QWidget* parent)
try : QDialog(parent), m_pSession(pSession) {
    if (!pSession) BmException::Generatef("Null pointer passed to constructor.", kClass);
    setWindowTitle(QStringLiteral("Add By Variable"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Available variables:"), this));
    lstVariables = new QListWidget(this);
    lstVariables->setSelectionMode(QAbstractItemView::SingleSelection);
    lstVariables->setMinimumSize(260, 220);
    top->addWidget(lstVariables);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    btnOK->setDefault(true);

    // A variable is shown by its column's name; columns beyond the session's variables
    // have none and are shown, but cannot be added.
    const int nVars = pSession->GetNumVars();
    for (int16_t i = 0; i < nVars; ++i)
        lstVariables->addItem(static_cast<size_t>(i) < vsColumns.size() ? QString::fromUtf8(vsColumns[i].GetCString())
                                                                         : QString::fromUtf8(pSession->GetVar(i)->GetName()));
    for (size_t i = static_cast<size_t>(nVars); i < vsColumns.size(); ++i) lstVariables->addItem(QStringLiteral("<MISSING HEADER>"));

    connect(btnOK, &QPushButton::clicked, this, Guarded("btnOK clicked", kClass, [this] { PressOk(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstVariables, &QListWidget::itemDoubleClicked, this,
            Guarded("lstVariables itemDoubleClicked", kClass, [this] { PressOk(); }));
} catch (BmException& e) {
    e.AddCallpath("dlgAddByVariable()", kClass);
    throw;
}

bool dlgAddByVariable::PressOk()
{
    const int iRow = lstVariables->currentRow();
    if (iRow < 0 || lstVariables->selectedItems().isEmpty()) {
        Prompter::Current().Message(QStringLiteral("Note"), QStringLiteral("You must select at least one variable to add."),
                                    PromptIcon::Information);
        reject();
        return false;
    }
    try {
        if (iRow >= m_pSession->GetNumVars())
            BmException::GenerateNotificationf("The column \"%s\" has no variable in the session and cannot be added.", kClass,
                                               lstVariables->item(iRow)->text().toUtf8().constData());
        bmVariable* pVar = m_pSession->GetVar(static_cast<int16_t>(iRow));
        pVar->SetName(lstVariables->item(iRow)->text().toUtf8().constData());
        m_pSession->AddByVar(*pVar);
    } catch (BmException& e) {
        e.AddCallpath("PressOk()", kClass);
        DisplayBasisException(e);
    }
    accept();
    return true;
}
