// frmSession: the control rules: what each change does to the other controls, refused combinations, key filters.
#include "ui/session/frmSession.h"

#include "app/bmGuardedHandler.h"
#include "app/bmNumberEntry.h"
#include "app/dlgSessionError.h"
#include "app/dlgWarning.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "foundation/BmFileKind.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "stats/EarlyStopper.h"
#include "stats/EarlyStopperSet.h"
#include "ui/session/bmSessionPreview.h"
#include "ui/session/detail/bmKeyFilter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using bmSessionUi::KeyFilter;

namespace {
// Fills the session window from a session and keeps its controls in combinations that can run.
// SetupSession() copies the session, lets setupRetrieved() settle the data file of a stored one,
// then loads the controls. connectRules() ties each control to a rule method, and those methods
// show, enable, caption or reset other controls. The methods call one another and read the current
// widget states, so the widgets themselves are the shared state, beside m_pSession,
// m_vsIndependentValues and m_iPreviousHeterIndex. A refused choice is set back in code, which
// runs the rules again unless signals are blocked. While m_bLoading is true the rules still run,
// but most messages and re-reads are left out.
constexpr const char* kClass = "frmSession";
} // namespace

// ---------------------------------------------------------------- setup

bool frmSession::SetupSession(const bmSession& session, double dFontFactor, short iNumCores, const QString& sOutputFile)
try {
    // A local object, so it lasts until the function returns or throws and spans the data file
    // reads of the whole setup: the preview, the cohorts and the checksum check.
    const bmDataFileCache::Hold hold(m_dataCache);
    m_dFontFactor = dFontFactor <= 0.0 ? 1.0 : dFontFactor;
    m_iNumCores = iNumCores;
    m_sOriginalBMOFileName = sOutputFile.toUtf8().constData();
    // The window works on its own copy: rules and edits change this object and leave the caller's
    // session as it was. Smart pointers replace it as a whole, so a raw pointer taken from
    // m_pSession before this line must not be used after it.
    m_pSession = std::make_unique<bmSession>(session);
    m_pSession->SetNumCores(iNumCores);
    // Set before the controls are loaded, because ReloadPreviewDisplay() takes the column names
    // from the session's variables for this file type and passes no names for other types than
    // session and template.
    m_iFileType = bmSession::SESSION_FILE;
    // An output file name is what tells a stored session being reopened from a new one. The flag
    // decides whether the data file is checked, whether the window starts as changed and whether
    // the file format controls are locked.
    const bool bRetrieved = !sOutputFile.isEmpty();
    m_bRetrievedSession = bRetrieved;
    m_bShowLastObsJumpMessage = false;
    if (bRetrieved && !setupRetrieved()) {
        // When the stored session cannot be opened, an empty one takes its place so that
        // m_pSession is not null while the window closes. The caller learns of it from the false
        // result, not from an exception.
        m_pSession = std::make_unique<bmSession>();
        removeTemporaryTextFile();
        close();
        return false;
    }
    // Loading sets many controls and each one fires its signal. With the flag up, the handlers
    // that would re-read the file, refill a list over a loaded choice or show a message hold back.
    // It must go down again on every way out, which is why the catch block clears it too.
    m_bLoading = true;
    loadIntoControls(false);
    m_bMaxBMSet = true;
    m_bJumpLocationSet = true;
    m_bLoading = false;
    // Comes after the loading because several rules call markChanged() even while m_bLoading is
    // true, UpdatePermOptions() for one. Here the state gets its real starting value: changed for
    // a reopened session, unchanged for a new one.
    SetHasChanged(bRetrieved);
    if (bRetrieved) {
        // The header, delimiter and missing-value settings of a reopened session are locked, since
        // its variables were set up for columns read in that way.
        chkHasColumnHeaders->setEnabled(false);
        setDelimiterAndMissingEnabled(false);
        // Needs the loaded controls: createCohortManager() takes the delimiter and the header
        // setting from the widgets, not from the session. The label is written after the cohorts
        // have been built.
        buildCohortsForOpen();
        SetCohortsSelectedLabel();
        // dataFile() gives the temporary text file when the session names a workbook, so the
        // comparison is made on the text the window reads.
        CheckSessionChecksumAgainstCurrentDatafile(dataFile());
    }
    return true;
} catch (BmException& e) {
    // An exception during loadIntoControls() skips the normal reset. Left at true, the flag would
    // make handlers such as the delimiter and run type ones ignore the user from then on.
    m_bLoading = false;
    e.AddCallpath("Setup(const bmSession*)", "frmSession");
    throw;
}

bool frmSession::setupRetrieved()
{
    // Works in three steps: find the data file, turn a workbook into text, and report what went
    // wrong. The stored path is resolved with the help of the session file's own name, and the
    // user is asked for a file only when nothing exists at the resolved path.
    BmString sData;
    m_pSession->GetString(bmSession::STR_DATA_FILE, &sData);
    sData = ResolveStoredPath(sData, m_sOriginalBMOFileName);
    bool bOk = true;
    if (!QFileInfo::exists(QString::fromUtf8(sData.GetCString()))) bOk = DemandValidDataFileFromUser(sData, false);
    if (bOk) {
        // The path is stored before the workbook is read, and dataFile() looks at this same string
        // to decide whether to use the temporary text file.
        m_pSession->SetString(bmSession::STR_DATA_FILE, sData.GetCString());
        bool bCancelled = false;
        if (BmIsWorkbookFileName(sData.GetCString())) bOk = readDataFromExcel(bCancelled);
    }
    // The general text is added only when no load error is recorded yet, so a more exact message
    // is not joined by this one. After this block a failure of either step is a load error, and
    // the test below handles both kinds in one place.
    if (!bOk && !m_pSession->IsLoadError()) {
        BmString s;
        s << "Could not find the data file \"" << sData << "\". You cannot open the session without a valid data file.";
        m_pSession->AddLoadErrorText(s);
    }
    if (m_pSession->IsLoadError()) {
        dlgSessionError::Ask(QString::fromUtf8(m_pSession->GetLoadErrorText().GetCString()));
        // The errors are cleared once they have been shown. The false result makes SetupSession()
        // drop this session and close the window.
        m_pSession->ClearLoadErrorValues();
        return false;
    }
    // The pseudo by-variables a run adds (the models of a jump run with several model
    // kinds, the delay of a delay and non-delay run) are no data columns: they go before
    // the column names are read, so that the role lists hold exactly the data's columns.
    if (m_pSession->IsJumpRunWithMultipleTypes()) m_pSession->RemoveJumpVariable();
    // Tested separately from the jump variable because a session can meet either condition without
    // the other. Both removals come before loadIntoControls(), while the session's variables are
    // not yet shown in any list.
    if (m_pSession->GetInt(bmSession::DELAY_RUN_TYPE) == 2) m_pSession->RemoveDelayNonDelayVariable();
    return true;
}

// ---------------------------------------------------------------- wiring

void frmSession::connectRules()
{
    // The handlers are wrapped by Guarded, which is given the signal's name and the class name
    // along with the action. A new handler should be wired in the same way, with a name that tells
    // where it came from.
    connect(btnTabInputFile, &QPushButton::clicked, this,
            Guarded("btnTabInputFile clicked", kClass, [this] { SetSessionTabs(TAB_INPUT_FILE); }));
    connect(
        btnTabMethodAndParameters, &QPushButton::clicked, this,
        Guarded("btnTabMethodAndParameters clicked", kClass, [this] { SetSessionTabs(TAB_METHOD_AND_PARAMETERS); }));
    connect(btnTabAdvancedAnalysisTools, &QPushButton::clicked, this,
            Guarded("btnTabAdvancedAnalysisTools clicked", kClass,
                    [this] { SetSessionTabs(TAB_ADVANCED_ANALYSIS_TOOLS); }));

    // The index picks the number of rows, so index 2 gives 20; -1, which Qt sends when nothing is
    // selected, is ignored. The number of rows does not alter the column names, so redrawing is
    // enough and the role lists are left alone.
    connect(cmbPreviewLines, &QComboBox::currentIndexChanged, this,
            Guarded("cmbPreviewLines currentIndexChanged", kClass, [this](int i) {
                static const int kLines[] = {5, 10, 20, 50, 100};
                if (i < 0 || i > 4) return;
                m_iPreviewLines = kLines[i];
                DrawPreview();
            }));
    // toggled fires for the button that is left and for the one that is taken; the test of "on"
    // keeps it to one reload per switch. Another delimiter splits the lines into other columns, so
    // the names and role lists are rebuilt too, where DrawPreview() alone would go on with the old
    // names.
    for (QRadioButton* r : {rdoTab, rdoSpace, rdoComma, rdoSemiColon})
        connect(r, &QRadioButton::toggled, this, Guarded("option toggled", kClass, [this](bool on) {
                    if (!on || m_bLoading) return;
                    ReloadPreviewDisplay();
                    markChanged();
                }));
    connect(chkHasColumnHeaders, &QCheckBox::toggled, this, Guarded("chkHasColumnHeaders toggled", kClass, [this] {
                if (m_bLoading) return;
                ReloadPreviewDisplay();
                loadByVarList();
                markChanged();
            }));
    for (QRadioButton* r :
         {rdoMCSpace, rdoPeriod, rdoNA, rdoSeparatorDecimalPeriod, rdoSeparatorDecimalComma, rdoSeparatorThousandsComma,
          rdoSeparatorThousandsPeriod, rdoModelLog, rdoModelLinear, rdoParallel, rdoCoincident, rdoForwardCompression,
          rdoBackwardCompression, rdoJWBIC, rdoJBIC, rdoJPerm, rdoOrdinal, rdoNominal})
        connect(r, &QRadioButton::toggled, this, Guarded("option toggled", kClass, [this] { markChanged(); }));
    // The preview is only for looking at, so a press leaves no cell selected.
    connect(dgvPreview, &QTableView::pressed, dgvPreview, &QTableView::clearSelection);
    connect(ddlIndependentVariable, &QComboBox::currentIndexChanged, this,
            Guarded("ddlIndependentVariable currentIndexChanged", kClass, [this] { onIndependentVariableChanged(); }));

    // OnRunTypeChange() refills the dependent variable list and selects its first entry. Without
    // the loading test, it could replace the type that is being loaded from the session.
    connect(cmbRunType, &QComboBox::currentIndexChanged, this,
            Guarded("cmbRunType currentIndexChanged", kClass, [this] {
                if (m_bLoading) return;
                OnRunTypeChange();
                markChanged();
            }));
    // Has no loading test, unlike the run type handler: the role lists on show must follow the
    // type while a session is being loaded as well.
    connect(cmbDependentVariableType, &QComboBox::currentIndexChanged, this,
            Guarded("cmbDependentVariableType currentIndexChanged", kClass, [this] {
                OnTypeOfVariableChange();
                markChanged();
            }));
    connect(cmbHetErrors, &QComboBox::currentIndexChanged, this,
            Guarded("cmbHetErrors currentIndexChanged", kClass, [this] { OnHetErrorsChange(); }));
    for (QRadioButton* r : {rdoUncorrelated, rdoAutoCorrErrorData, rdoAutoCorrErrorParam})
        connect(r, &QRadioButton::toggled, this, Guarded("option toggled", kClass, [this](bool on) {
                    if (on) OnCorrelationClick();
                }));
    for (QRadioButton* r : {rdoGridSearch, rdoHudsons})
        connect(r, &QRadioButton::toggled, this, Guarded("option toggled", kClass, [this](bool on) {
                    if (on) OnMethodClick();
                }));
    for (QAbstractButton* b : grpModelSelection->buttons())
        connect(b, &QAbstractButton::toggled, this, Guarded("option toggled", kClass, [this](bool on) {
                    if (on) OnModelSelectionClick();
                }));
    for (QRadioButton* r : {rdoFixed, rdoCurtailed, rdoBValue})
        connect(r, &QRadioButton::toggled, this, Guarded("option toggled", kClass, [this](bool on) {
                    if (on) UpdatePermOptions();
                }));
    // Copies the chosen level into edtAlpha, which UpdatePermOptions() hides while the list is on
    // show, so both hold the same level whichever is visible. The copy is also made during
    // loading; only the update of the permutation options waits.
    connect(ddlAlpha, &QComboBox::currentIndexChanged, this,
            Guarded("ddlAlpha currentIndexChanged", kClass, [this](int i) {
                if (i == 0)
                    edtAlpha->setText(QStringLiteral(".05"));
                else if (i == 1)
                    edtAlpha->setText(QStringLiteral(".10"));
                if (!m_bLoading) UpdatePermOptions();
            }));
    for (QRadioButton* r : {rdoAAPCOldMethod, rdoAAPCResamplingEmpirical, rdoAAPCResamplingT, rdoAAPCResamplingZ})
        connect(r, &QRadioButton::toggled, this, Guarded("option toggled", kClass, [this](bool on) {
                    if (!on) return;
                    OnAAPCMethodClick();
                    markChanged();
                }));
    connect(chkMADWD, &QCheckBox::toggled, this, Guarded("chkMADWD toggled", kClass, [this](bool on) {
                edtPSI->setEnabled(on);
                markChanged();
            }));
    for (QCheckBox* c : {chkJump, chkComparability, chkIncludeStdAnalysis})
        connect(c, &QCheckBox::toggled, this, Guarded("option toggled", kClass, [this] {
                    OnJumpModelChecked();
                    markChanged();
                }));
    connect(cmbLastObsOldCode, &QComboBox::currentIndexChanged, this,
            Guarded("cmbLastObsOldCode currentIndexChanged", kClass, [this] { OnLastObsOldCodeChanged(); }));
    // The button is captured so that one method can serve all four. OnAdvancedAnalysisClick() may
    // refuse the choice and check rdoStandardRun, in which case this handler runs a second time
    // for that button before the first call has ended.
    for (QRadioButton* r : {rdoStandardRun, rdoComparison, rdoJumpCRModel, rdoClusteringRun})
        connect(r, &QRadioButton::toggled, this, Guarded("option toggled", kClass, [this, r](bool on) {
                    if (on && !m_bLoading) OnAdvancedAnalysisClick(r);
                    if (on) markChanged();
                }));
    connect(cmbInterval, &QComboBox::currentIndexChanged, this,
            Guarded("cmbInterval currentIndexChanged", kClass, [this] {
                OnIntervalChange();
                markChanged();
            }));
    connect(chkFullRange, &QCheckBox::toggled, this, Guarded("chkFullRange toggled", kClass, [this](bool on) {
                edtFullRangeLower->setEnabled(on);
                edtFullRangeUpper->setEnabled(on);
                markChanged();
            }));
    connect(chkEndRanges1, &QCheckBox::toggled, this, Guarded("chkEndRanges1 toggled", kClass, [this](bool on) {
                for (QWidget* w : {static_cast<QWidget*>(cmbEndRanges1), static_cast<QWidget*>(edtEndRanges1Lower),
                                   static_cast<QWidget*>(edtEndRanges1Upper)})
                    w->setEnabled(on);
                markChanged();
            }));
    connect(chkEndRanges2, &QCheckBox::toggled, this, Guarded("chkEndRanges2 toggled", kClass, [this](bool on) {
                for (QWidget* w : {static_cast<QWidget*>(cmbEndRanges2), static_cast<QWidget*>(edtEndRanges2Lower),
                                   static_cast<QWidget*>(edtEndRanges2Upper)})
                    w->setEnabled(on);
                markChanged();
            }));
    connect(cmbEndRanges1, &QComboBox::currentIndexChanged, this,
            Guarded("cmbEndRanges1 currentIndexChanged", kClass, [this] {
                OnEndRangeChanged(0);
                markChanged();
            }));
    connect(cmbEndRanges2, &QComboBox::currentIndexChanged, this,
            Guarded("cmbEndRanges2 currentIndexChanged", kClass, [this] {
                OnEndRangeChanged(1);
                markChanged();
            }));
    QCheckBox* others[] = {chkOtherRange1, chkOtherRange2, chkOtherRange3};
    QComboBox* lows[] = {cmbOthRange1Lower, cmbOthRange2Lower, cmbOthRange3Lower};
    QComboBox* highs[] = {cmbOthRange1Upper, cmbOthRange2Upper, cmbOthRange3Upper};
    // The lambda keeps copies of the two pointers, as lows, highs and the loop variables are gone
    // by the time a box is toggled. The widgets they point to outlive the connection's use.
    for (int i = 0; i < 3; ++i) {
        QComboBox* lo = lows[i];
        QComboBox* hi = highs[i];
        connect(others[i], &QCheckBox::toggled, this, Guarded("option toggled", kClass, [this, lo, hi](bool on) {
                    lo->setEnabled(on);
                    hi->setEnabled(on);
                    markChanged();
                }));
        connect(lo, &QComboBox::currentIndexChanged, this,
                Guarded("option currentIndexChanged", kClass, [this] { markChanged(); }));
        connect(hi, &QComboBox::currentIndexChanged, this,
                Guarded("option currentIndexChanged", kClass, [this] { markChanged(); }));
    }
    // textEdited fires for typing but not for setText(), so m_bMaxBMSet is raised here by the
    // user's own entry and not by a value that the program puts in.
    connect(edtMaxBM, &QLineEdit::textEdited, this, Guarded("edtMaxBM textEdited", kClass, [this] {
                m_bMaxBMSet = true;
                markChanged();
            }));
    // textChanged, in contrast, also fires for setText(). The permutation maximum depends on the
    // difference of the two limits, so it has to be looked up again however one of them changes.
    connect(edtMinBM, &QLineEdit::textChanged, this,
            Guarded("edtMinBM textChanged", kClass, [this] { UpdatePermOptions(); }));
    connect(edtMaxBM, &QLineEdit::textChanged, this,
            Guarded("edtMaxBM textChanged", kClass, [this] { UpdatePermOptions(); }));
    connect(btnAddVar, &QPushButton::clicked, this, Guarded("btnAddVar clicked", kClass, [this] {
                if (ddlIndependentVariable->currentIndex() < 0)
                    Prompter::Current().Message(
                        QStringLiteral("Notice!"),
                        QStringLiteral("Before you can add By-Variables, please select your Independent Variable."),
                        PromptIcon::Information);
                else
                    OnAddByVarClick();
            }));
    connectVariableCommands();

    // Every option box marks the window changed.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!e->isReadOnly())
            connect(e, &QLineEdit::textEdited, this, Guarded("option textEdited", kClass, [this] { markChanged(); }));
    // LoadVariableDropDownLists() blocks the signals of the role lists while it refills them, so
    // new column names alone do not get here. The independent variable is not in this list because
    // its own handler does more than mark the change.
    for (QComboBox* c : {ddlCountVariable, ddlPopVariable, ddlRatePropVariable, ddlAdjustmentVariable,
                         ddlStandardPopVariable, ddlDelayVariable, ddlStdErrorVariable, ddlDelaySE, ddlRatesPerN})
        connect(c, &QComboBox::currentIndexChanged, this,
                Guarded("option currentIndexChanged", kClass, [this] { markChanged(); }));
    for (QCheckBox* c : {chkEmpQFSMOnly, chkExcludeDataPoint, chkClusterMADWD})
        connect(c, &QCheckBox::toggled, this, Guarded("option toggled", kClass, [this] { markChanged(); }));

    // The number boxes take what the one number-entry rule of the program lets through: "," and
    // "." alike as the decimal mark, so that a decimal comma is never dropped from the digits.
    for (QLineEdit* e :
         {edtMinBM, edtMaxBM, edtNMIDPT, edtNBETW, edtNEND, edtNPERM, edtResample, edtPairwiseCompMaxPerm})
        bmNumberEntry::Install(e, NumberEntry::Whole);
    for (QLineEdit* e : {edtShiftDataPoints, edtAlpha, edtPairwiseCompOverallSig, edtPHI})
        bmNumberEntry::Install(e, NumberEntry::Signed);
    for (QLineEdit* e : {edtCompRatio, edtVarianceCR, edtNumClusters, edtCompressionNumber, edtPSI, edtEta})
        bmNumberEntry::Install(e, NumberEntry::Unsigned);
    edtVarianceCovarianceMatrix->installEventFilter(new KeyFilter(edtVarianceCovarianceMatrix));

    // The other interval's name: at most 40 characters, with a note while one more is typed.
    edtOtherInterval->installEventFilter(this);
    // The mouse presses of an item view arrive at its viewport, not at the list widget, so
    // eventFilter() looks for the viewport when it checks for a click.
    lvwByVars->installEventFilter(this);
    lvwByVars->viewport()->installEventFilter(this);
}

bool frmSession::eventFilter(QObject* watched, QEvent* event)
{
    // By-variables belong to an independent variable: a click on their list before one is
    // chosen (or while the box is disabled) says so.
    if (event->type() == QEvent::MouseButtonPress && watched == lvwByVars->viewport() &&
        (!gbxByVars->isEnabled() || ddlIndependentVariable->currentIndex() < 0)) {
        // Returning true ends the event here, so the press neither selects an item nor moves the
        // focus within the list.
        showMessage(QStringLiteral("Error"),
                    QStringLiteral("You must choose your independent variable before setting the by-variables"));
        return true;
    }
    // Only a key that would make the text longer is stopped: it has printable text, the box
    // already holds 40 characters and no selection would be replaced. With 39 characters the next
    // letter is accepted as the 40th; the one after it is swallowed and the note appears.
    // Backspace, arrows and control keys pass, and any key that passes hides the note again.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == edtOtherInterval) {
            const bool backspace = key->key() == Qt::Key_Backspace;
            if (!backspace && !key->text().isEmpty() && key->text().at(0).isPrint() &&
                edtOtherInterval->text().size() >= 40 && !edtOtherInterval->hasSelectedText()) {
                lblOtherIntervalMax->setVisible(true);
                return true;
            }
            lblOtherIntervalMax->setVisible(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the rules

void frmSession::OnRunTypeChange()
{
    const int iRunType = cmbRunType->currentIndex();
    {
        // Clearing and refilling would send index changes, among them -1 for the empty list. They
        // are blocked, and OnTypeOfVariableChange() is called once below when both lists are
        // complete. The scope ends the block before that call.
        const QSignalBlocker block(cmbDependentVariableType);
        cmbDependentVariableType->clear();
        if (iRunType == RUN_CALCULATED)
            cmbDependentVariableType->addItems({QStringLiteral("Age-Adjusted Rate"), QStringLiteral("Crude Rate"),
                                                QStringLiteral("Percent"), QStringLiteral("Proportion")});
        else if (iRunType == RUN_PROVIDED)
            cmbDependentVariableType->addItems({QStringLiteral("Age-Adjusted Rate"), QStringLiteral("Crude Rate"),
                                                QStringLiteral("Percent"), QStringLiteral("Proportion"),
                                                QStringLiteral("Count"), QStringLiteral("Other")});
        else
            cmbDependentVariableType->addItems({QStringLiteral("Age-Adjusted Rate"), QStringLiteral("Crude Rate"), QStringLiteral("Count")});
        // Entry 0 is "Age-Adjusted Rate" in all three lists. ageAdjustedCalculation() and
        // SetComparisonControls() test for index 0 rather than for the text, so that entry must
        // stay first. The other entries are told apart by their text and may stand at different
        // positions.
        cmbDependentVariableType->setCurrentIndex(0);
    }
    {
        const QSignalBlocker block(cmbHetErrors);
        // Calculated runs have no matrix choice: it is taken out of the list here and put back for
        // the other run types. The length check on either side makes repeated calls harmless,
        // since an entry that is gone is not removed again and one that is there is not added
        // twice.
        if (iRunType == RUN_CALCULATED) {
            cmbHetErrors->setItemText(HET_STD_ERROR, QStringLiteral("Standard Error (Calculated)"));
            if (cmbHetErrors->count() > HET_VCM) {
                // The selection is moved off the matrix entry before the entry is removed, so that
                // Qt does not pick a neighbour by itself. The remembered index is used if it lies
                // before the matrix; otherwise, as when the matrix was itself the last accepted
                // choice, constant variance is taken.
                if (cmbHetErrors->currentIndex() == HET_VCM) cmbHetErrors->setCurrentIndex(m_iPreviousHeterIndex < HET_VCM ? m_iPreviousHeterIndex : HET_CONSTANT);
                cmbHetErrors->removeItem(HET_VCM);
            }
            for (QWidget* w : {static_cast<QWidget*>(lblVarianceCovarianceMatrix), static_cast<QWidget*>(edtVarianceCovarianceMatrix),
                               static_cast<QWidget*>(btnBrowseVCM), static_cast<QWidget*>(lnkVCMHelp)}) {
                // With the signals of cmbHetErrors blocked, OnHetErrorsChange() does not run for
                // the new selection, so the matrix controls have to be hidden and disabled here.
                w->setVisible(false);
                w->setEnabled(false);
            }
        } else {
            cmbHetErrors->setItemText(HET_STD_ERROR, QStringLiteral("Standard Error (Provided)"));
            if (cmbHetErrors->count() == 3) cmbHetErrors->addItem(QStringLiteral("Variance-Covariance Matrix"));
        }
    }
    OnTypeOfVariableChange();
    SetComparisonControls();
}

void frmSession::OnTypeOfVariableChange()
{
    // Each role joins a list, its label and its visibility flag so that the three change together.
    // The flags keep the rule's decision: isVisible() in Qt is also false while a parent, such as
    // a tab page that is not in front, is hidden. The code below picks roles by position, so the
    // order of the entries matters.
    struct Role {
        QComboBox* list;
        QLabel* label;
        bool* visible;
    } roles[] = {
        {ddlCountVariable, lblCountVariable, &m_bCountVariableVisible},
        {ddlPopVariable, lblPopVariable, &m_bPopVariableVisible},
        {ddlRatePropVariable, lblRatePropVariable, &m_bRatePropVariableVisible},
        {ddlAdjustmentVariable, lblAdjustmentVariable, &m_bAdjustmentVariableVisible},
        {ddlStandardPopVariable, lblStandardPopVariable, &m_bStandardPopVariableVisible},
        {ddlDelayVariable, lblDelayVariable, &m_bDelayVariableVisible},
        {ddlStdErrorVariable, lblStdErrorVariable, &m_bStdErrorVariableVisible},
        {ddlDelaySE, lblDelaySE, &m_bDelaySEVisible},
    };
    // Everything is hidden first and then only the roles of the present combination are shown. A
    // new case therefore needs to name what it shows, not what it has to hide.
    for (Role& r : roles) {
        r.list->setVisible(false);
        r.label->setVisible(false);
        *r.visible = false;
    }
    // The caption is also set as the accessible name, because one list can stand for different
    // things: ddlCountVariable appears as count, numerator or "Other" depending on the run and
    // variable type.
    auto show = [](Role& r, const QString& caption) {
        r.list->setVisible(true);
        r.label->setVisible(true);
        r.label->setText(caption);
        r.list->setAccessibleName(caption);
        *r.visible = true;
    };
    Role& count = roles[0];
    Role& pop = roles[1];
    Role& rate = roles[2];
    Role& adjust = roles[3];
    Role& stdpop = roles[4];
    Role& delay = roles[5];
    const int iRunType = cmbRunType->currentIndex();
    const QString sType = cmbDependentVariableType->currentText();
    bool bRatesPerN = false;
    // The type is compared by its text, which has to match the entries that OnRunTypeChange() puts
    // into the list. Percent and proportion share the last branch, asking for a numerator and a
    // denominator and showing no choice for rates per N.
    if (iRunType == RUN_CALCULATED) {
        if (sType == QStringLiteral("Age-Adjusted Rate")) {
            show(count, QStringLiteral("Count Variable"));
            show(pop, QStringLiteral("Population Variable"));
            show(adjust, QStringLiteral("Adjustment Variable"));
            show(stdpop, QStringLiteral("Standard Population"));
            bRatesPerN = true;
        } else if (sType == QStringLiteral("Crude Rate")) {
            show(count, QStringLiteral("Count Variable"));
            show(pop, QStringLiteral("Population Variable"));
            bRatesPerN = true;
        } else {
            show(count, QStringLiteral("Numerator"));
            show(pop, QStringLiteral("Denominator"));
        }
    } else if (iRunType == RUN_PROVIDED) {
        if (sType == QStringLiteral("Other")) show(count, QStringLiteral("Other"));
        else if (sType == QStringLiteral("Count")) show(count, QStringLiteral("Count"));
        else show(rate, sType);
    } else if (iRunType == RUN_DELAY_NON_DELAY) {
        show(delay, QStringLiteral("Delay Variable"));
        if (sType == QStringLiteral("Count")) show(count, QStringLiteral("Count"));
        else show(rate, sType);
    } else {
        show(delay, QStringLiteral("Delay Variable"));
    }
    // The standard error lists depend on the variance choice as well as on the run type. A run
    // with and without delay, type "Count" and standard error chosen, ends with four lists: Delay
    // Variable, Count, Delay Standard Error and Standard Error. OnHetErrorsChange() applies the
    // same two conditions, so a change to one place must be made in the other.
    const bool bStdError = cmbHetErrors->currentIndex() == HET_STD_ERROR;
    if (bStdError && iRunType >= RUN_DELAY) show(roles[7], QStringLiteral("Delay Standard Error"));
    if (bStdError && (iRunType == RUN_PROVIDED || iRunType == RUN_DELAY_NON_DELAY)) show(roles[6], QStringLiteral("Standard Error"));
    lblRatesPerN->setVisible(bRatesPerN);
    ddlRatesPerN->setVisible(bRatesPerN);
    SetComparisonControls();
}

void frmSession::OnHetErrorsChange()
{
    const int iChoice = cmbHetErrors->currentIndex();
    QString sRefusal;
    // The cohorts are read anew for any choice, not just the matrix, because their number decides
    // whether the matrix can be used. The old manager is dropped first, so if no independent
    // variable is set, GetNumCohorts() returns 0 rather than an outdated count.
    m_pCohortManager.reset();
    if (ddlIndependentVariable->currentIndex() >= 0 && m_pSession) {
        try {
            createCohortManager(ageAdjustedCalculation());
        } catch (BmException&) {
            // a file the cohort list cannot read is reported by the checks before a run
        }
        if (GetNumCohorts() > 1)
            sRefusal = QStringLiteral("You cannot use the Variance-Covariance Matrix with a data file that has multiple cohorts at this time.");
    } else {
        sRefusal = QStringLiteral("Please set your Independent Variable before selecting a Variance-Covariance Matrix file.");
    }
    // sRefusal may be filled for any choice but counts only for the matrix. With three cohorts,
    // picking it shows the message and restores the last accepted index. Signals are blocked so
    // that this does not start the method again, and the early return leaves the other controls
    // and the change mark untouched. During loading the choice is refused without a message.
    if (iChoice == HET_VCM && !sRefusal.isEmpty()) {
        if (!m_bLoading) Prompter::Current().Message(QStringLiteral("Cannot Use Variance-Covariance Matrix"), sRefusal, PromptIcon::Warning);
        const QSignalBlocker block(cmbHetErrors);
        cmbHetErrors->setCurrentIndex(m_iPreviousHeterIndex);
        return;
    }
    const int iRunType = cmbRunType->currentIndex();
    const bool bStdError = iChoice == HET_STD_ERROR;
    const bool bShowStd = bStdError && (iRunType == RUN_PROVIDED || iRunType == RUN_DELAY_NON_DELAY);
    ddlStdErrorVariable->setVisible(bShowStd);
    lblStdErrorVariable->setVisible(bShowStd);
    m_bStdErrorVariableVisible = bShowStd;
    const bool bShowDelaySE = bStdError && iRunType >= RUN_DELAY;
    ddlDelaySE->setVisible(bShowDelaySE);
    lblDelaySE->setVisible(bShowDelaySE);
    m_bDelaySEVisible = bShowDelaySE;
    const bool bVcm = iChoice == HET_VCM && iRunType != RUN_CALCULATED;
    for (QWidget* w : {static_cast<QWidget*>(lblVarianceCovarianceMatrix), static_cast<QWidget*>(edtVarianceCovarianceMatrix),
                       static_cast<QWidget*>(btnBrowseVCM), static_cast<QWidget*>(lnkVCMHelp)}) {
        // Visibility follows the choice alone, while use also requires a run type other than the
        // calculated one.
        w->setEnabled(bVcm);
        w->setVisible(iChoice == HET_VCM);
    }
    // A matrix file belongs to the matrix choice and is forgotten when another one is made. During
    // loading the text is kept, since the path may already have been put in when this handler
    // runs.
    if (iChoice != HET_VCM && !m_bLoading) edtVarianceCovarianceMatrix->clear();
    // Constant variance has no use for a variance of the comparability ratio, so the box shows
    // "N/A". The text is taken out again for the other choices, and only that text, so a number
    // the user typed survives. OnJumpModelChecked() follows the same convention.
    if (iChoice == HET_CONSTANT) {
        edtVarianceCR->setEnabled(false);
        edtVarianceCR->setText(QStringLiteral("N/A"));
    } else {
        if (edtVarianceCR->text() == QStringLiteral("N/A")) edtVarianceCR->clear();
        edtVarianceCR->setEnabled(chkComparability->isChecked());
    }
    // Reached only by an accepted choice, which makes this the index that a later refused matrix
    // choice goes back to.
    m_iPreviousHeterIndex = iChoice;
    gbxErrorsModel->setVisible(iChoice == HET_CONSTANT || iChoice == HET_STD_ERROR);
    markChanged();
}

void frmSession::OnCorrelationClick()
{
    // Autocorrelated errors and pairwise comparison exclude each other, and here the correlation
    // gives way; OnAdvancedAnalysisClick() handles the opposite order, where the comparison does.
    // Checking rdoUncorrelated runs this method again, and that inner call disables edtPHI and
    // marks the change, so the outer one can simply return.
    if (!rdoUncorrelated->isChecked() && rdoComparison->isChecked()) {
        if (!m_bLoading)
            Prompter::Current().Message(QStringLiteral("Notice!!"),
                                        QStringLiteral("Cannot fit an autocorrelated errors model with comparison options."),
                                        PromptIcon::Information);
        rdoUncorrelated->setChecked(true);
        return;
    }
    edtPHI->setEnabled(rdoAutoCorrErrorParam->isChecked());
    if (rdoAutoCorrErrorParam->isChecked() && !m_bLoading) edtPHI->setFocus();
    markChanged();
}

void frmSession::OnMethodClick()
{
    // Grid search goes with a fixed number of permutations, so the stopping rule is reset to Fixed
    // and its group disabled. Hudson's method takes no phi value and offers the stopping rules
    // only together with the permutation test. UpdatePermOptions() comes last because it reads the
    // state of that group.
    if (rdoGridSearch->isChecked()) {
        rdoFixed->setChecked(true);
        gbxEarlyStopping->setEnabled(false);
    } else if (rdoHudsons->isChecked()) {
        edtPHI->setEnabled(false);
        gbxEarlyStopping->setEnabled(rdoPermutationTest->isChecked());
    }
    UpdatePermOptions();
    markChanged();
}

void frmSession::OnModelSelectionClick()
{
    // The permutation controls are first switched by the selection method alone.
    // UpdatePermOptions() at the end refines this, for instance by locking edtNPERM when the
    // number comes from a table, so it has to stay after the loop.
    const bool bPerm = rdoPermutationTest->isChecked();
    if (bPerm && rdoHudsons->isChecked()) gbxEarlyStopping->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(edtAlpha), static_cast<QWidget*>(lblAlpha), static_cast<QWidget*>(ddlAlpha),
                       static_cast<QWidget*>(edtNPERM), static_cast<QWidget*>(lblNPERM)})
        w->setEnabled(bPerm);
    QString sLabel = QStringLiteral("Permutation Test");
    if (rdoBICTest->isChecked()) sLabel = QStringLiteral("BIC");
    else if (rdoMBICTest->isChecked()) sLabel = QStringLiteral("Modified BIC");
    else if (rdoBIC3->isChecked()) sLabel = QStringLiteral("BIC3");
    else if (rdoWBIC2->isChecked()) sLabel = QStringLiteral("Weighted BIC");
    else if (rdoDDCMethod->isChecked()) sLabel = QStringLiteral("Data Dependent Selection");
    // The label is more than decoration: OnAdvancedAnalysisClick() puts its text into the message
    // that refuses clustering.
    lblModelSelectionMethod->setText(sLabel);
    UpdatePermOptions();
}

void frmSession::UpdatePermOptions()
{
    // Chooses between two ways of giving the permutations. With a curtailed or B-value rule the
    // level comes from a list and the maximum from a table; with a fixed number both are typed. In
    // other states, such as grid search without the permutation test, neither branch applies and
    // the controls stay as they are.
    const bool bEarly = gbxEarlyStopping->isEnabled();
    if ((rdoCurtailed->isChecked() || rdoBValue->isChecked()) && bEarly) {
        edtNPERM->setEnabled(false);
        ddlAlpha->setVisible(true);
        edtAlpha->setVisible(false);
        lblNPERM->setText(QStringLiteral("Max number of permutations:"));
        QString sPerm = QStringLiteral("0");
        // The number of tests is the maximum less the minimum: 0 and 3 give 3 tests, and the table
        // is looked up for that number and the chosen level. An empty or unreadable box counts as
        // 0. If the difference is not positive, no level is selected or no table is found, the box
        // shows 0.
        const int iTests = edtMaxBM->text().toInt() - edtMinBM->text().toInt();
        if (iTests > 0 && ddlAlpha->currentIndex() >= 0) {
            try {
                const EarlyStopper* pTable = EarlyStopperSet::Instance().GetEarlyStopper(
                    ddlAlpha->currentText().toDouble(), iTests, rdoCurtailed->isChecked());
                if (pTable != nullptr) sPerm = QString::number(pTable->GetMaxTrials());
            } catch (BmException&) {
                // no table for this number of tests: no number to show
            }
        }
        edtNPERM->setText(sPerm);
    } else if ((rdoFixed->isChecked() && bEarly) || (rdoGridSearch->isChecked() && rdoPermutationTest->isChecked())) {
        edtNPERM->setEnabled(true);
        ddlAlpha->setVisible(false);
        edtAlpha->setVisible(true);
        lblNPERM->setText(QStringLiteral("Number of permutations:"));
    }
    markChanged();
}

void frmSession::OnAAPCMethodClick()
{
    const bool bEmpirical = rdoAAPCResamplingEmpirical->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblResample), static_cast<QWidget*>(edtResample),
                       static_cast<QWidget*>(pnlEmpQOptions), static_cast<QWidget*>(chkEmpQFSMOnly)})
        w->setEnabled(bEmpirical);
}

void frmSession::OnJumpModelChecked()
{
    const bool bJump = chkJump->isChecked();
    const bool bRatio = chkComparability->isChecked();
    // The jump location cannot be typed: OnLastObsOldCodeChanged() works it out from the chosen
    // observation.
    edtJumpLocation->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(lblLastObsOldCode), static_cast<QWidget*>(cmbLastObsOldCode),
                       static_cast<QWidget*>(lblFirstObsNewCode), static_cast<QWidget*>(edtFirstObsNewCode)})
        w->setEnabled(bJump || bRatio);
    lblCompRatio->setEnabled(bRatio);
    edtCompRatio->setEnabled(bRatio);
    lblVarianceCR->setEnabled(bRatio);
    const bool bConstant = cmbHetErrors->currentIndex() == HET_CONSTANT;
    // The variance needs both the ratio to be chosen and a variance that is not constant.
    // SetComparisonControls() sets the same box by the same condition.
    edtVarianceCR->setEnabled(bRatio && !bConstant);
    if (bConstant) edtVarianceCR->setText(QStringLiteral("N/A"));
    else if (edtVarianceCR->text() == QStringLiteral("N/A")) edtVarianceCR->clear();
    if (bJump || bRatio) {
        chkIncludeStdAnalysis->setEnabled(true);
    } else {
        // The standard analysis is an addition to a jump or ratio model, so it is dropped when
        // both are off. Without the block, unchecking the box would call this method again through
        // its toggled handler.
        const QSignalBlocker block(chkIncludeStdAnalysis);
        chkIncludeStdAnalysis->setChecked(false);
        chkIncludeStdAnalysis->setEnabled(false);
    }
}

void frmSession::OnLastObsOldCodeChanged()
{
    const int iSel = cmbLastObsOldCode->currentIndex();
    if (iSel < 0 || m_vsIndependentValues.empty()) return;
    // The item's value and the independent value that follows it in the data.
    const QString sOld = cmbLastObsOldCode->currentText();
    // The list entry is found by its displayed text, not its position. If the same text occurs
    // twice, the later one counts. The last value has no successor, so for it the method stops
    // before any box is changed.
    int iIndex = -1;
    for (size_t i = 0; i < m_vsIndependentValues.size(); ++i)
        if (bmSessionPreview::DisplayText(m_vsIndependentValues[i]) == sOld) iIndex = static_cast<int>(i);
    if (iIndex < 0 || iIndex + 1 >= static_cast<int>(m_vsIndependentValues.size())) return;
    const QString sNew = bmSessionPreview::DisplayText(m_vsIndependentValues[static_cast<size_t>(iIndex) + 1]);
    edtFirstObsNewCode->setText(sNew);
    // The jump lies halfway between the two observations: 1990 followed by 1991 gives 1990.5, and
    // 2000 followed by 2002 gives 2001. Fifteen significant digits keep decimal values from being
    // cut to the six that QString::number uses by default.
    const double dOld = sOld.toDouble();
    const double dNew = sNew.toDouble();
    edtJumpLocation->setText(QString::number(dOld + (dNew - dOld) / 2.0, 'g', 15));
    // The note is for the first and last entries of the list, those nearest the ends of the data.
    // It is held back during loading and until this method has once run to its end, because
    // SetupSession() clears the flag and the end of this method sets it.
    if (!m_bLoading && m_bShowLastObsJumpMessage && (iSel == 0 || iSel == cmbLastObsOldCode->count() - 1)) {
        const QString sFirst = bmSessionPreview::DisplayText(m_vsIndependentValues.front());
        const QString sLast = bmSessionPreview::DisplayText(m_vsIndependentValues.back());
        dlgWarning::Ask(QStringLiteral("The software now allows the jump location to be no less than 2 data points away from "
                                       "either end of the data. Your data file has observations from %1 to %2. In general, "
                                       "it is not recommended to place a jump too close to the ends because that tends to "
                                       "cause unstable results resulting from a confounding of the locations of the "
                                       "bendmarks and size of the jumps. For example, instead of finding a bendmak, the "
                                       "model makes an large jump. Even though the software allows the jump location to be "
                                       "as close as to 2 data points away, the users need to be cautious about whether the "
                                       "jump size is due to confounding.")
                            .arg(sFirst, sLast),
                        HELP_LINK_JUMP_MODEL);
    }
    m_bShowLastObsJumpMessage = true;
    markChanged();
}

bool frmSession::UpdateJumpModelOptions(const QString& sSource)
{
    bool bShown = false;
    if (rdoGridSearch->isChecked()) {
        chkJump->setEnabled(true);
        chkComparability->setEnabled(true);
    } else if (rdoHudsons->isChecked()) {
        // Both states are read before the boxes are unchecked below, since the message has to name
        // what was switched off. With only the jump model set, the user reads about that option
        // alone.
        const bool j = chkJump->isChecked(), r = chkComparability->isChecked();
        QString sText;
        if (j && r) sText = QStringLiteral("Cannot perform %1 and Jump Model\\Comparability Ratio. \nThe Jump Model and Comparability Ratio Options have been disabled.");
        else if (j) sText = QStringLiteral("Cannot perform %1 and Jump Model. \nThe Jump Model Option has been disabled.");
        else if (r) sText = QStringLiteral("Cannot perform %1 and Comparability Ratio. \nThe Comparability Ratio Option has been disabled.");
        if (!sText.isEmpty()) {
            Prompter::Current().Message(QStringLiteral("Notice!!"), sText.arg(sSource), PromptIcon::Information);
            bShown = true;
        }
        for (QCheckBox* c : {chkJump, chkComparability}) {
            // Unchecking a set box fires its toggled handler, which calls OnJumpModelChecked() and
            // marks the change. The direct call after the branches is still needed for the cases
            // where no box changes its state.
            c->setChecked(false);
            c->setEnabled(false);
        }
    }
    OnJumpModelChecked();
    // Tells the caller whether the user has just seen a message; the clustering branch of
    // OnAdvancedAnalysisClick() uses it to avoid a second one.
    return bShown;
}

void frmSession::OnAdvancedAnalysisClick(QRadioButton* pChoice)
{
    auto notice = [](const QString& title, const QString& text) {
        Prompter::Current().Message(title, text, PromptIcon::Information);
    };
    // The jump model button has no branch of its own and goes straight to SetComparisonControls(),
    // which opens its group. Each refusal below checks rdoStandardRun, and that runs this method
    // for the standard choice before the current call continues.
    if (pChoice == rdoStandardRun) {
        UpdateJumpModelOptions(QString());
    } else if (pChoice == rdoComparison) {
        if (cmbRunType->currentIndex() == RUN_DELAY_NON_DELAY) {
            notice(QStringLiteral("Invalid Control Combination"),
                   QStringLiteral("You cannot run a Delay & Non-Delay session with Pairwise Comparison selected."));
            rdoStandardRun->setChecked(true);
        }
        // Asked again because the refusal above may have moved the choice to the standard run. Of
        // the three obstacles that follow only the first found is reported, so a user with several
        // of them meets the next one on the next try.
        if (rdoComparison->isChecked()) {
            UpdateJumpModelOptions(QStringLiteral("Pairwise Comparison"));
            QString sText;
            if (!rdoUncorrelated->isChecked()) sText = QStringLiteral("Cannot fit an autocorrelated errors model with Pairwise Comparison option set.");
            else if (rdoHudsons->isChecked()) sText = QStringLiteral("Cannot run Hudson's Method with Pairwise Comparison option set.");
            else if (m_pSession && m_pSession->GetNumExcludedCohorts() > 0)
                sText = QStringLiteral("Cannot exclude any cohorts with Pairwise Comparison option set.");
            if (!sText.isEmpty()) {
                notice(QStringLiteral("Notice!!"), sText);
                rdoStandardRun->setChecked(true);
            }
        }
    } else if (pChoice == rdoClusteringRun) {
        // Permutation test and BIC bring up advice but leave clustering selected. The data
        // dependent, BIC3 and modified BIC methods refuse it, and weighted BIC passes without a
        // message.
        if (rdoPermutationTest->isChecked() || rdoBICTest->isChecked()) {
            notice(QStringLiteral("Multi-Group Clustering"),
                   QStringLiteral("Multi-Group Clustering can be run with the Model Selection Method set to Weighted BIC "
                                  "(recommended), BIC, or Permutation Test.\n\nThe Model Selection Method can be changed on "
                                  "the Method and Parameters tab."));
        } else if (rdoDDCMethod->isChecked() || rdoBIC3->isChecked() || rdoMBICTest->isChecked()) {
            notice(QStringLiteral("Multi - Group Clustering"),
                   QStringLiteral("Multi-Group Clustering cannot be run with the Model Selection Method set to ") +
                       lblModelSelectionMethod->text() +
                       QStringLiteral("\n\nThe Model Selection Method can be changed on the Method and Parameters tab."));
            rdoStandardRun->setChecked(true);
        }
        // The first test skips the rest when clustering was refused just above. Unlike the
        // pairwise branch, this one keeps the analysis and resets the correlation instead.
        if (rdoClusteringRun->isChecked() && !UpdateJumpModelOptions(QStringLiteral("Multi-Group Clustering")) &&
            !rdoUncorrelated->isChecked()) {
            notice(QStringLiteral("Notice!!"),
                   QStringLiteral("Cannot fit an autocorrelated errors model with comparison options. \nAuto Correlation "
                                  "Options have been disabled."));
            rdoUncorrelated->setChecked(true);
        }
    }
    SetComparisonControls();
}

void frmSession::SetComparisonControls()
{
    // Clustering is offered only for a calculated age-adjusted rate, the same condition as in
    // ageAdjustedCalculation(). If the run or variable type moves away from it, the choice falls
    // back to the standard run before its button is disabled, so that no disabled button stays
    // checked.
    const bool bClusterOffered = cmbRunType->currentIndex() == RUN_CALCULATED && cmbDependentVariableType->currentIndex() == 0;
    if (!bClusterOffered && rdoClusteringRun->isChecked()) rdoStandardRun->setChecked(true);
    rdoClusteringRun->setEnabled(bClusterOffered);
    gbxPairwise->setEnabled(rdoComparison->isChecked());
    gbxJump->setEnabled(rdoJumpCRModel->isChecked());
    cmbLastObsOldCode->setEnabled(chkJump->isChecked() || chkComparability->isChecked());
    edtCompRatio->setEnabled(chkComparability->isChecked());
    edtVarianceCR->setEnabled(chkComparability->isChecked() && cmbHetErrors->currentIndex() != HET_CONSTANT);
    gbxClustering->setEnabled(rdoClusteringRun->isChecked() && bClusterOffered);
    // isEnabled() is also false when a parent widget is disabled, so the group can be closed
    // although clustering is offered. The choice then falls back as well.
    if (rdoClusteringRun->isChecked() && !gbxClustering->isEnabled()) rdoStandardRun->setChecked(true);
    if (gbxClustering->isEnabled()) lblCompressionVariable->setText(ddlAdjustmentVariable->currentText());
    // Six distinct entries in m_vsIndependentValues keep the jump model closed, seven open it. The
    // vector must therefore be filled before this method is called, as
    // onIndependentVariableChanged() does. The note speaks of the number of values only and stays
    // hidden when Hudson's method is what closes the button.
    const bool bEnoughValues = m_vsIndependentValues.size() >= 7;
    rdoJumpCRModel->setEnabled(!rdoHudsons->isChecked() && bEnoughValues);
    lblJumpRequires->setVisible(!bEnoughValues);
}

void frmSession::SetCohortsSelectedLabel()
{
    lblCohortsSelected->setText(CohortsSelectedText());
}

QString frmSession::CohortsSelectedText() const
{
    if (!m_pSession) return QStringLiteral("All cohorts to be executed.");
    // Counts the flags that are set: three out of five give "3 of 5 cohorts selected for
    // execution." Without any flags both numbers are 0, which reads as all cohorts, the same
    // answer as when every flag is set.
    const int m = m_pSession->GetUserSelectedUseCohortSize();
    int n = 0;
    for (int i = 0; i < m; ++i)
        if (m_pSession->GetUserSelectedUseCohort(i)) ++n;
    if (n != m) return QStringLiteral("%1 of %2 cohorts selected for execution.").arg(n).arg(m);
    return QStringLiteral("All cohorts to be executed.");
}

void frmSession::OnIntervalChange()
{
    const bool bOther = cmbInterval->currentIndex() == INTERVAL_OTHER;
    lblOtherInterval->setEnabled(bOther);
    edtOtherInterval->setEnabled(bOther);
}

void frmSession::OnEndRangeChanged(int iWhich)
{
    QComboBox* list = iWhich == 0 ? cmbEndRanges1 : cmbEndRanges2;
    QLineEdit* lo = iWhich == 0 ? edtEndRanges1Lower : edtEndRanges2Lower;
    QLineEdit* hi = iWhich == 0 ? edtEndRanges1Upper : edtEndRanges2Upper;
    // Fills the range with the last k values of the data. With 30 values from 1990 to 2019 and k =
    // 10, the lower end is entry 20, which is 2010, and the upper end 2019. A text that is no
    // number reads as 0, and like any k below 2 or above the number of values it leaves both boxes
    // as they are.
    const int k = list->currentText().toInt();
    const int n = static_cast<int>(m_vsIndependentValues.size());
    if (k < 2 || k > n) return;
    lo->setText(bmSessionPreview::DisplayText(m_vsIndependentValues[static_cast<size_t>(n - k)]));
    hi->setText(bmSessionPreview::DisplayText(m_vsIndependentValues.back()));
}
