// frmSession: the variable commands of the Input File area (by-variables, variable definitions, the matrix file).
#include "ui/session/frmSession.h"

#include "app/bmErrorDisplay.h"
#include "app/bmGuardedHandler.h"
#include "app/frmMain.h"
#include "datainput/bmClusterCompression.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "foundation/BmFormat.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "ui/session/bmEditorDialog.h"
#include "ui/session/bmSessionPreview.h"
#include "ui/session/dlgAddByVariable.h"
#include "ui/session/dlgGroupCompression.h"
#include "ui/session/dlgStandardPops.h"
#include "ui/session/dlgVarianceCovarianceMatrix.h"
#include "ui/session/dlgVariableDefine.h"
#include "ui/session/frmFormatEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace {

// Turns button clicks and the Delete key into edits of m_pSession. A typical command reads the
// current row or drop-down index, runs an editor dialog through bmEditorDialog::Run and, only on
// an accepted answer, reloads the dependent controls and marks the session changed. By-variable
// and independent-variable definitions meet in OnDefineVariableClick, which needs a format on the
// variable before it can open an editor. Adding or removing a by-variable also drops
// m_pCohortManager. Drop-down and list indexes count from 0 while session column positions count
// from 1, so the handlers convert between them.
constexpr const char* kClass = "frmSession";

// The Delete key on the by-variable list removes the selected by-variable.
class DeleteKeyFilter : public QObject {
public:
    // The parent owns the filter through Qt's object tree, so it is deleted together with the list
    // it watches.
    DeleteKeyFilter(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}
    // Returning true consumes the key press, so the list itself does not handle Delete; other
    // events go on to the base class.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            m_action();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

// An empty path and a path that names a folder both count as missing.
bool FileExists(const QString& s) { return !s.isEmpty() && QFileInfo(s).isFile(); }

} // namespace

// Double-clicking a by-variable takes the same route as the Define button. Handlers that rethrow a
// BmException depend on the Guarded wrapper used here to stop it from leaving the Qt slot.
void frmSession::connectVariableCommands()
{
    connect(btnDeleteVar, &QPushButton::clicked, this,
            Guarded("btnDeleteVar clicked", kClass, [this] { OnRemoveByVarClick(); }));
    connect(btnDefineByVar, &QPushButton::clicked, this,
            Guarded("btnDefineByVar clicked", kClass, [this] { OnDefineByVarClick(); }));
    connect(lvwByVars, &QListWidget::itemDoubleClicked, this,
            Guarded("lvwByVars itemDoubleClicked", kClass, [this] { OnDefineByVarClick(); }));
    // This call does not pass through Guarded, so OnRemoveByVarClick has to deal with its
    // BmExceptions itself.
    lvwByVars->installEventFilter(new DeleteKeyFilter(lvwByVars, [this] { OnRemoveByVarClick(); }));
    connect(btnDefineIndVar, &QPushButton::clicked, this, Guarded("btnDefineIndVar clicked", kClass, [this] {
                OnDefineVariableClick(bmSession::DEFINE_INDEPENDENT);
            }));
    connect(btnBrowseVCM, &QPushButton::clicked, this,
            Guarded("btnBrowseVCM clicked", kClass, [this] { OnBrowseMatrixClick(); }));
}

// Anything but a checked period button yields a comma. With this button and the decimal comma both
// checked, the characters fit a number such as 1.234,5; with neither checked, they fit 1,234.5.
char frmSession::thousandsFromRadios() const { return rdoSeparatorThousandsPeriod->isChecked() ? '.' : ','; }
char frmSession::decimalFromRadios() const { return rdoSeparatorDecimalComma->isChecked() ? ',' : '.'; }

void frmSession::OnAddByVarClick()
try {
    if (!m_pSession) return;
    // The columns the window has given a role are no by-variables.
    std::vector<int> vTaken;
    // Only lists that are shown and enabled hold a role at present; a leftover choice in a hidden
    // list must not block its column. isVisibleTo(this) judges the list relative to this window,
    // even if the window itself is not on screen. The index becomes a 1-based column: index 0 is
    // stored as 1, and -1 (no choice) is skipped.
    for (const QComboBox* list : {ddlIndependentVariable, ddlStdErrorVariable, ddlPopVariable, ddlCountVariable,
                                  ddlRatePropVariable, ddlStandardPopVariable, ddlAdjustmentVariable, ddlDelayVariable,
                                  ddlDelaySE})
        if (list->isVisibleTo(this) && list->isEnabled() && list->currentIndex() >= 0) vTaken.push_back(list->currentIndex() + 1);
    dlgAddByVariable dialog(m_pSession.get(), m_vsColumns, this, vTaken);
    if (!bmEditorDialog::Run(dialog, QStringLiteral("dlgAddByVariable"), [&] { return dialog.PressOk(); })) return;
    loadByVarList();
    // The estimate is made after the dialog has been accepted, so it takes in the new by-variable.
    // It replaces the number in both the session and the edit box, including one the user typed.
    const int16_t iMax = m_pSession->GetEstimatedMaxBMsFromData(m_dataCache.Opener());
    m_pSession->SetInt(bmSession::MAX_BENDMARKS, iMax);
    edtMaxBM->setText(QString::number(iMax));
    markChanged();
    // Cohorts built for the earlier set of by-variables no longer fit. Code that uses the manager
    // must therefore allow for null, as Save does.
    m_pCohortManager.reset();
} catch (BmException& e) {
    e.AddCallpath("OnAddByVarClick()", kClass);
    throw;
}

void frmSession::OnRemoveByVarClick()
{
    try {
        if (!m_pSession) return;
        const int iRow = lvwByVars->currentRow();
        // A list can keep a current row while nothing is selected, so both are tested; otherwise a
        // by-variable that is not highlighted could be deleted.
        if (iRow < 0 || lvwByVars->selectedItems().isEmpty()) {
            showMessage(QStringLiteral("Warning"), QStringLiteral("Please Select the By Variable to be Deleted"));
            return;
        }
        // The format is cleared first, because after DeleteByVar this row number no longer stands
        // for the same by-variable.
        m_pSession->GetByVar(static_cast<int16_t>(iRow))->ClearFormat();
        m_pSession->DeleteByVar(static_cast<int16_t>(iRow));
        loadByVarList();
        markChanged();
        m_pCohortManager.reset();
    } catch (BmException& e) {
        e.AddCallpath("OnRemoveByVarClick()", kClass);
        DisplayBasisException(e);
    }
}

void frmSession::OnDefineByVarClick()
{
    try {
        if (!m_pSession) return;
        const int iRow = lvwByVars->currentRow();
        if (iRow < 0 || lvwByVars->selectedItems().isEmpty()) {
            showMessage(QStringLiteral("Warning"), QStringLiteral("Please Select the By Variable to be Modified"));
            return;
        }
        // A by-variable without a format gets one from its data values first; the
        // builder says so when it cannot make one.
        if (!m_pSession->GetByVar(static_cast<int16_t>(iRow))->HasFormat()) CheckForByVarFormats();
        // Tested again because CheckForByVarFormats may have failed to make a format; without one
        // the editor is not opened.
        if (!m_pSession->GetByVar(static_cast<int16_t>(iRow))->HasFormat()) return;
        OnDefineVariableClick(bmSession::DEFINE_BY_VARIABLE);
    } catch (BmException& e) {
        e.AddCallpath("OnDefineByVarClick()", kClass);
        DisplayBasisException(e);
    }
}

// Serves both kinds of variable: the independent one is found through its drop-down, a by-variable
// through the current row of its list. Exceptions get this method's name and go on to the caller.
void frmSession::OnDefineVariableClick(int iKind)
try {
    if (!m_pSession) return;
    int iColumn = -1; // 0-based column of the variable
    if (iKind == bmSession::DEFINE_INDEPENDENT) {
        iColumn = ddlIndependentVariable->currentIndex();
    } else {
        const int iRow = lvwByVars->currentRow();
        if (iRow < 0) return;
        // The session stores 1-based positions, so a by-variable at position 3 is column 2 here.
        iColumn = m_pSession->GetByVar(static_cast<int16_t>(iRow))->GetPosition() - 1;
    }
    // Also catches an independent variable that has not been chosen, where the drop-down gives -1.
    if (iColumn < 0 || iColumn >= m_pSession->GetNumVars()) return;
    bmVariable* pVar = m_pSession->GetVar(static_cast<int16_t>(iColumn));
    // The window's column name wins over the one held by the variable. The size is checked because
    // m_vsColumns may be shorter than the session's variable list.
    if (static_cast<size_t>(iColumn) < m_vsColumns.size()) pVar->SetName(m_vsColumns[iColumn].GetCString());

    if (iKind == bmSession::DEFINE_INDEPENDENT) {
        m_pSession->SetBMVarPosition(bmSession::VAR_INDEPENDENT, iColumn + 1);
        // A format is built only if there is none, so an existing definition is never replaced by
        // raw data values. If building fails, the user has already been told and the dialog stays
        // closed.
        if (!pVar->HasFormat() && !giveIndependentVariableAFormat(*pVar, iColumn + 1)) return;
        const QString sDataFile = QString::fromUtf8(dataFile().GetCString());
        dlgVariableDefine dialog(*pVar, iKind, true, true, 2, m_pSession->GetBool(bmSession::USE_DISPLAY_LABELS), m_dFontFactor,
                                 m_vsColumns, sDataFile, bmSession::GetDelimiterChar(delimiterFromRadios()),
                                 chkHasColumnHeaders->isChecked(), thousandsFromRadios(), decimalFromRadios(), this);
        if (!bmEditorDialog::Run(dialog, QStringLiteral("dlgVariableDefine"), [&] { return dialog.PressOk(); })) return;
        m_pSession->SetBool(bmSession::USE_DISPLAY_LABELS, dialog.GetUseDisplayLabels());
        // The possibly edited name must go back to m_vsColumns: the next call sets the variable's
        // name from there and would otherwise undo the change.
        if (static_cast<size_t>(iColumn) < m_vsColumns.size()) m_vsColumns[iColumn] = pVar->GetName();
        // The range lists show the new calculation values; the choices made so far are kept.
        UpdateAAPCRanges();
        loadByVarList();
        LoadVariableDropDownLists();
        readIndependentValues();
        LoadAAPCControls();
    } else {
        frmFormatEditor dialog(*pVar, iKind, true, true, 0, this);
        if (!bmEditorDialog::Run(dialog, QStringLiteral("frmFormatEditor"), [&] { return dialog.PressOk(); })) return;
        // Kept in step for the same reason as in the independent branch.
        if (static_cast<size_t>(iColumn) < m_vsColumns.size()) m_vsColumns[iColumn] = pVar->GetName();
        loadByVarList();
        LoadVariableDropDownLists();
    }
    markChanged();
} catch (BmException& e) {
    e.AddCallpath("OnDefineVariableClick()", kClass);
    throw;
}

// The definition dialog edits a format: an independent variable without one gets one line
// per value of the data file, value, label and display label alike. The lines are of text
// type, so that a value such as a header's name read as data does not stop the dialog.
bool frmSession::giveIndependentVariableAFormat(bmVariable& variable, int iColumn)
{
    // iColumn is 1-based here, unlike the caller's variable of the same name. False means that no
    // format was set.
    try {
        const std::vector<BmString> values =
            bmSessionPreview::ReadIndependentValues(m_dataCache.Lines(dataFile()), delimiterFromRadios(),
                                                    chkHasColumnHeaders->isChecked(), iColumn);
        // Thrown only to reach the catch below, so an empty column gives the same message as a
        // failed read.
        if (values.empty()) BmGenerateException("The independent variable has no values.", kClass);
        BmFormat format;
        format.SetDataType('A');
        for (const BmString& s : values) format.AddLine(s.GetCString(), s.GetCString(), s.GetCString(), -1);
        // Type 'A' applies only while the lines are added; the variable receives a format of type
        // 'N'. Switching before the loop would defeat the text handling.
        format.SetDataType('N');
        variable.SetFormat(&format);
        return true;
    } catch (BmException&) {
        Prompter::Current().Message(
            QStringLiteral("Error with Independent Variable"),
            QStringLiteral("Bendmark encountered a problem reading your independent variable values.  Does your file "
                           "contain column headers?  If so, please check the \"File contains column headers\" box and "
                           "try again."),
            PromptIcon::Error);
        return false;
    }
}

// A file already named in the box is opened directly in the preview dialog; the file prompt
// appears only when the box is empty or its file is missing.
void frmSession::OnBrowseMatrixClick()
try {
    if (!m_pSession) return;
    if (ddlIndependentVariable->currentIndex() < 0) {
        Prompter::Current().Message(QStringLiteral("Notice!"),
                                    QStringLiteral("Before you can select your Matrix File, please select your Independent Variable."),
                                    PromptIcon::Information);
        return;
    }
    const QString sDirectory = m_pMainForm ? m_pMainForm->GetLastOpenDirectory() : QString();
    QString sFile = edtVarianceCovarianceMatrix->text();
    if (!FileExists(sFile)) {
        if (!sFile.isEmpty())
            Prompter::Current().Message(QStringLiteral("Warning!"),
                                        QStringLiteral("The selected file: ") + sFile +
                                            QStringLiteral("\ndoes not exist.  Please browse for a new file."),
                                        PromptIcon::Warning);
        const QString sChosen = Prompter::Current().OpenFile(
            QStringLiteral("Open Variance-Covariance Matrix File"), sDirectory,
            QStringLiteral("Matrix Files (*.csv, *.gz, *.txt, *.xlsx, *.xls)|*.csv; *.gz; *.txt; *.xlsx; *.xls;"));
        if (sChosen.isEmpty()) return;
        sFile = sChosen;
        edtVarianceCovarianceMatrix->setText(sFile);
    }
    // Checks the path again, since the file prompt may return a name that is not an existing file.
    // The box and the button then go back to their empty state.
    if (!FileExists(sFile)) {
        Prompter::Current().Message(QStringLiteral("Warning!"),
                                    QStringLiteral("The selected file: ") + sFile + QStringLiteral(" does not exist."),
                                    PromptIcon::Warning);
        edtVarianceCovarianceMatrix->clear();
        btnBrowseVCM->setText(QStringLiteral("&Browse..."));
        return;
    }
    // Refreshes m_vsIndependentValues from the current settings before it is turned into text for
    // the dialog.
    readIndependentValues();
    QStringList vsValues;
    for (const BmString& s : m_vsIndependentValues) vsValues << bmSessionPreview::DisplayText(s);
    dlgVarianceCovarianceMatrix dialog(*m_pSession, sFile, vsValues, this);
    dialog.SetStartDirectory(sDirectory);
    if (bmEditorDialog::Run(dialog, QStringLiteral("dlgVarianceCovarianceMatrix"), [&] { return dialog.PressOk(); })) {
        edtVarianceCovarianceMatrix->setText(dialog.GetMatrixFilename());
        btnBrowseVCM->setText(QStringLiteral("Preview..."));
        // The button's caption doubles as state: "Preview..." is set once a matrix is accepted.
        // After a cancel, a box without that caption is emptied, so a file merely picked does not
        // stay. The caption tested here must match the one set above exactly.
        markChanged();
    } else if (btnBrowseVCM->text() != QStringLiteral("Preview...")) {
        edtVarianceCovarianceMatrix->clear();
        btnBrowseVCM->setText(QStringLiteral("&Browse..."));
    }
} catch (BmException& e) {
    e.AddCallpath("OnBrowseMatrixClick()", kClass);
    throw;
}

void frmSession::OnStandardPopsClick()
{
    // A viewer: nothing comes back from it.
    try {
        dlgStandardPops dialog(m_vsColumns, QString(), this);
        // The callback that presses OK in the other commands just returns false here, and the
        // result of Run is ignored.
        bmEditorDialog::Run(dialog, QStringLiteral("dlgStandardPops"), [] { return false; });
    } catch (BmException& e) {
        e.AddCallpath("OnStandardPopsClick()", kClass);
        DisplayBasisException(e);
    }
}

void frmSession::OnCustomizeGroupsClick()
{
    try {
        if (!m_pSession || ddlAdjustmentVariable->currentIndex() < 0) return;
        // Runs before the variable is fetched and the dialog is built, because both take their
        // data from the session.
        UpdateSession();
        const bmVariable* pAge = m_pSession->GetVar(static_cast<int16_t>(ddlAdjustmentVariable->currentIndex()));
        // With no compressor yet, the dialog starts from an empty group list and a null compressor
        // pointer.
        const BmVector<bmAdjustVarFormat> vGroups =
            m_pClusterCompression ? m_pClusterCompression->GetCompressionAgeDefinitions() : BmVector<bmAdjustVarFormat>();
        // toInt gives 0 when the compression number is empty or not a number.
        dlgGroupCompression dialog(*pAge, vGroups, QString::fromUtf8(dataFile().GetCString()), *m_pSession,
                                   m_pClusterCompression.get(), edtCompressionNumber->text().toInt(),
                                   rdoClusteringRun->isChecked(), this);
        // The answer is kept rather than acted on at once, because an early return would lose a
        // compressor made by Apply before a cancel.
        const bool bOk = bmEditorDialog::Run(dialog, QStringLiteral("dlgGroupCompression"), [&] { return dialog.PressOk(); });
        // The compressor an Apply made is the one used from now on, whatever the answer.
        if (std::unique_ptr<bmClusterCompression> pNew = dialog.TakeCompressor()) m_pClusterCompression = std::move(pNew);
        if (!bOk) return;
        // Reached only after OK, so a cancel leaves the session's custom-groups flag as it was,
        // even if the compressor was replaced.
        m_pSession->SetBool(bmSession::CUSTOM_CLUSTER_FORMATS, dialog.GetHasCustomOverallGroups());
        markChanged();
    } catch (BmException& e) {
        e.AddCallpath("OnCustomizeGroupsClick()", kClass);
        DisplayBasisException(e);
    }
}
