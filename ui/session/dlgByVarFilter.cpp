// dlgByVarFilter: which values of each real by-variable the output window's cohort tree shows.
#include "ui/session/dlgByVarFilter.h"

#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "foundation/BmException.h"
#include "foundation/BmFormat.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

namespace {
// Lets the user tick, by-variable by by-variable, the values to show, and exchanges the ticks with
// the caller as parallel lists of names and labels. m_vEntries holds the ticks of all
// by-variables, while lstValues shows only those of by-variable m_iShown. storeShown copies ticks
// from the list to the entries and refreshValues copies them back, so whatever changes m_iShown or
// judges the entries must call storeShown first. The usual order is construction,
// SetListOfByVarsToDisplay, the user's clicks, PressOk and then GetListOfByVarsToDisplay.
constexpr const char* kClass = "dlgByVarFilter";
constexpr int kHelpTopic = 42;
QString Text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }
} // namespace

int dlgByVarFilter::NumRealByVars(const bmSession& session)
{
    int iPseudo = 0;
    // Only the runs of several jump and ratio types carry their pseudo by-variable; a
    // jump-only or ratio-only run has none, and its last by-variable is a real one.
    if (session.IsJumpRunWithMultipleTypes()) ++iPseudo;
    if (session.GetInt(bmSession::DELAY_SESSION) == 1 && session.GetInt(bmSession::DELAY_RUN_TYPE) == 2) ++iPseudo;
    // A session with 3 by-variables, one of them pseudo, gives 2. The result is never negative,
    // even when the session has fewer by-variables than the tests above count.
    const int n = session.GetNumByVars() - iPseudo;
    return n > 0 ? n : 0;
}

dlgByVarFilter::dlgByVarFilter(const bmSession& session, QWidget* parent)
try : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select By-Var Values To Show"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("By-Var"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Value To Display"), this), 0, 1);
    lstByVars = new QListWidget(this);
    lstValues = new QListWidget(this);
    lstByVars->setMinimumSize(180, 200);
    lstValues->setMinimumSize(220, 200);
    grid->addWidget(lstByVars, 1, 0);
    grid->addWidget(lstValues, 1, 1);
    auto* select = new QHBoxLayout;
    btnSelectAll = new QPushButton(QStringLiteral("Select &All"), this);
    btnSelectNone = new QPushButton(QStringLiteral("Select &None"), this);
    select->addStretch();
    select->addWidget(btnSelectAll);
    select->addWidget(btnSelectNone);
    grid->addLayout(select, 2, 1);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    buttons->addStretch();
    for (QPushButton* b : {btnOK, btnCancel, btnHelp}) buttons->addWidget(b);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    btnOK->setDefault(true);

    const int nReal = NumRealByVars(session);
    // The pseudo by-variables come last, so the first nReal are the real ones.
    for (int16_t i = 0; i < nReal; ++i) {
        const bmVariable* pVar = session.GetByVar(i);
        const QString sName = QString::fromUtf8(pVar->GetName());
        m_vsByVars << sName;
        lstByVars->addItem(sName);
        // Entries are stored in format line order and start ticked, so a dialog opened without a
        // list shows everything selected.
        if (const BmFormat* pFormat = pVar->GetFormat())
            for (int32_t l = 0; l < pFormat->GetNumLines(); ++l) m_vEntries.push_back({sName, Text(pFormat->GetLabel(l)), true});
    }
    connect(lstByVars, &QListWidget::currentRowChanged, this,
            Guarded("lstByVars currentRowChanged", kClass, [this](int iRow) { ShowByVar(iRow); }));
    // A click toggles a value once: on its check box the list toggles it itself (and then
    // reports no press), anywhere else on the row the click does.
    auto toggledByList = std::make_shared<QListWidgetItem*>(nullptr);
    // The shared pointer is owned by the lambdas and so outlives the constructor. Clearing it on a
    // press drops an item left there by refreshValues, whose setCheckState calls also raise
    // itemChanged.
    connect(lstValues, &QListWidget::itemPressed, this, [toggledByList] { *toggledByList = nullptr; });
    connect(lstValues, &QListWidget::itemChanged, this, [toggledByList](QListWidgetItem* item) { *toggledByList = item; });
    connect(lstValues, &QListWidget::itemClicked, this,
            Guarded("lstValues itemClicked", kClass, [toggledByList](QListWidgetItem* item) {
                // If the list has just changed this very item, toggling again would undo the
                // user's click.
                const bool bToggledByList = *toggledByList == item;
                if (!bToggledByList)
                    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                *toggledByList = nullptr;
            }));
    connect(btnSelectAll, &QPushButton::clicked, this,
            Guarded("btnSelectAll clicked", kClass, [this] { SelectAll(true); }));
    connect(btnSelectNone, &QPushButton::clicked, this,
            Guarded("btnSelectNone clicked", kClass, [this] { SelectAll(false); }));
    connect(btnOK, &QPushButton::clicked, this, Guarded("btnOK clicked", kClass, [this] { PressOk(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, Guarded("btnHelp clicked", kClass, [] { LoadHelpPage(kHelpTopic); }));
    // Comes after the connections because the change of row is what calls ShowByVar(0) and fills
    // the value list.
    if (nReal > 0) lstByVars->setCurrentRow(0);
} catch (BmException& e) {
    e.AddCallpath("dlgByVarFilter()", kClass);
    throw;
}

void dlgByVarFilter::storeShown()
{
    // Nothing is shown before the first ShowByVar, so there are no ticks to save.
    if (m_iShown < 0) return;
    int iItem = 0;
    // Pairs by order: refreshValues adds the rows in entry order, so the n-th entry of the shown
    // by-variable belongs to row n. The count check stops at the end of the list.
    for (Entry& entry : m_vEntries)
        if (entry.sByVar == m_vsByVars[m_iShown] && iItem < lstValues->count())
            entry.bChecked = lstValues->item(iItem++)->checkState() == Qt::Checked;
}

void dlgByVarFilter::refreshValues()
{
    lstValues->clear();
    if (m_iShown < 0) return;
    for (const Entry& entry : m_vEntries) {
        if (entry.sByVar != m_vsByVars[m_iShown]) continue;
        auto* item = new QListWidgetItem(entry.sValue, lstValues);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.bChecked ? Qt::Checked : Qt::Unchecked);
    }
}

void dlgByVarFilter::ShowByVar(int iByVar)
{
    // Must run while m_iShown still names the by-variable whose rows are in the list; after the
    // next line the ticks would be stored under the new one.
    storeShown();
    // An index out of range, such as the -1 the list reports when it has no current row, shows no
    // by-variable and leaves the value list empty.
    m_iShown = iByVar >= 0 && iByVar < m_vsByVars.size() ? iByVar : -1;
    refreshValues();
    // Needed when the call comes from code and not from a click in the list. The blocker keeps
    // setCurrentRow from calling ShowByVar a second time.
    if (m_iShown >= 0 && lstByVars->currentRow() != m_iShown) {
        const QSignalBlocker block(lstByVars);
        lstByVars->setCurrentRow(m_iShown);
    }
}

void dlgByVarFilter::SelectAll(bool bChecked)
{
    // Touches only the by-variable on show. storeShown is not needed, as each of its ticks is
    // overwritten anyway.
    if (m_iShown < 0) return;
    for (Entry& entry : m_vEntries)
        if (entry.sByVar == m_vsByVars[m_iShown]) entry.bChecked = bChecked;
    refreshValues();
}

void dlgByVarFilter::SetListOfByVarsToDisplay(const QStringList& vsByVars, const QStringList& vsValues)
try {
    if (vsByVars.isEmpty()) return;
    for (Entry& entry : m_vEntries) {
        entry.bChecked = false;
        // Stops at the shorter list, so a name without a value is ignored, as is a pair that
        // matches no entry.
        for (qsizetype i = 0; i < vsByVars.size() && i < vsValues.size(); ++i)
            if (vsByVars[i] == entry.sByVar && vsValues[i] == entry.sValue) entry.bChecked = true;
    }
    // No storeShown before this: the ticks still in the list would overwrite the ones just set.
    refreshValues();
} catch (BmException& e) {
    e.AddCallpath("SetListOfByVarsToDisplay()", kClass);
    throw;
}

void dlgByVarFilter::GetListOfByVarsToDisplay(QStringList& vsByVars, QStringList& vsValues) const
{
    vsByVars.clear();
    vsValues.clear();
    // Reads the entries, not the list on screen. A tick the user has just clicked gets here only
    // after PressOk or a change of by-variable has stored it.
    for (const Entry& entry : m_vEntries)
        if (entry.bChecked) {
            vsByVars << entry.sByVar;
            vsValues << entry.sValue;
        }
}

bool dlgByVarFilter::PressOk()
try {
    // Brings the latest clicks into the entries, so that the check below and the caller's later
    // GetListOfByVarsToDisplay see them.
    storeShown();
    for (const QString& sByVar : m_vsByVars) {
        bool bAny = false;
        for (const Entry& entry : m_vEntries) bAny = bAny || (entry.sByVar == sByVar && entry.bChecked);
        if (!bAny) {
            Prompter::Current().Message(QStringLiteral("Invalid Selection"),
                                        QStringLiteral("At least 1 value must be selected for each By-Variable."),
                                        PromptIcon::Warning);
            // The dialog stays open with its ticks kept, and the user can correct the by-variable
            // that has none.
            return false;
        }
    }
    accept();
    return true;
} catch (BmException& e) {
    e.AddCallpath("PressOk()", kClass);
    throw;
}
