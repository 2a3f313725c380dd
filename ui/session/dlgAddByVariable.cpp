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

#include <algorithm>

namespace {
// Lists the data file's columns that are still free and adds the selected ones to the session as
// by-variables. The constructor marks the positions already in use, fills the list with the rest
// and notes in m_vColumnOfRow which column each row stands for. PressOk, reached by the OK button
// or a double click, goes back through that vector to the session's variables. The session is held
// as a bare pointer and changed in place, so it must outlive the dialog.
constexpr const char* kClass = "dlgAddByVariable";
}

dlgAddByVariable::dlgAddByVariable(bmSession* pSession, const std::vector<BmString>& vsColumns, QWidget* parent,
                                   const std::vector<int>& vTaken)
try : QDialog(parent), m_pSession(pSession) {
    // Must come before the first use of the session further down, where its variables are counted.
    if (!pSession) BmException::Generatef("Null pointer passed to constructor.", kClass);
    setWindowTitle(QStringLiteral("Add By Variable"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("Available variables:"), this));
    lstVariables = new QListWidget(this);
    lstVariables->setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    // A role column or a by-variable made a by-variable (again) would split every cohort by
    // its own years or rates without a word: they are left out.
    std::vector<bool> bTaken(std::max(vsColumns.size(), static_cast<size_t>(pSession->GetNumVars())) + 1, false);
    // Positions are 1-based and bTaken is indexed by them directly, hence its one extra element;
    // element 0 stays unused. A position outside the range is ignored, so a role not yet chosen
    // may be passed as 0.
    for (const int iPosition : vTaken)
        if (iPosition >= 1 && static_cast<size_t>(iPosition) < bTaken.size()) bTaken[static_cast<size_t>(iPosition)] = true;
    for (int16_t i = 0; i < pSession->GetNumByVars(); ++i) {
        const int iPosition = pSession->GetByVar(i)->GetPosition();
        if (iPosition >= 1 && static_cast<size_t>(iPosition) < bTaken.size()) bTaken[static_cast<size_t>(iPosition)] = true;
    }
    const int nVars = pSession->GetNumVars();
    // The longer of the two lists decides. With 3 variables and 5 columns, five entries are
    // considered and the last two have no variable behind them.
    const int nShown = std::max(nVars, static_cast<int>(vsColumns.size()));
    for (int i = 0; i < nShown; ++i) {
        // i is 0-based, so column i has position i + 1.
        if (bTaken[static_cast<size_t>(i + 1)]) continue;
        if (i >= nVars)
            lstVariables->addItem(QStringLiteral("<MISSING HEADER>"));
        else
            lstVariables->addItem(static_cast<size_t>(i) < vsColumns.size()
                                      ? QString::fromUtf8(vsColumns[static_cast<size_t>(i)].GetCString())
                                      : QString::fromUtf8(pSession->GetVar(static_cast<int16_t>(i))->GetName()));
        // Keeps step with addItem, because skipped columns make rows and columns differ. With
        // position 2 of 4 taken, rows 0, 1, 2 stand for columns 0, 2, 3.
        m_vColumnOfRow.push_back(i);
    }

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
    // Gathered from top to bottom, so the by-variables are added in column order whatever order
    // they were clicked in.
    std::vector<int> rows;
    for (int r = 0; r < lstVariables->count(); ++r)
        if (lstVariables->item(r)->isSelected()) rows.push_back(r);
    if (rows.empty()) {
        Prompter::Current().Message(QStringLiteral("Note"), QStringLiteral("You must select at least one variable to add."),
                                    PromptIcon::Information);
        reject();
        return false;
    }
    try {
        for (const int iRow : rows) {
            const int iColumn = m_vColumnOfRow[static_cast<size_t>(iRow)];
            // Rows shown without a variable can be selected too, and their column is no valid
            // index for GetVar.
            if (iColumn >= m_pSession->GetNumVars())
                BmException::GenerateNotificationf("The column \"%s\" has no variable in the session and cannot be added.",
                                                   kClass, lstVariables->item(iRow)->text().toUtf8().constData());
            bmVariable* pVar = m_pSession->GetVar(static_cast<int16_t>(iColumn));
            // The name comes first, so that AddByVar is given a variable that already bears the
            // text shown in the list.
            pVar->SetName(lstVariables->item(iRow)->text().toUtf8().constData());
            m_pSession->AddByVar(*pVar);
        }
    } catch (BmException& e) {
        e.AddCallpath("PressOk()", kClass);
        DisplayBasisException(e);
    }
    accept();
    return true;
}
