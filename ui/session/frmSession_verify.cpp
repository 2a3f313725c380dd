// frmSession: the checks of the controls before a run or a save, each with its message, gathered into one text.
#include "ui/session/frmSession.h"

#include "app/bmNumberEntry.h"
#include "app/dlgWarning.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "session/bmTools.h"
#include "ui/session/bmSessionPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <set>

namespace {

// Each catch block below passes this name to AddCallpath with its method's name, so a BmException
// that climbs through several checks gathers the path it took.
const char* const kClass = "frmSession";

// The text of a box as a number with the given separators.
bool Number(const QString& sText, char cThousands, char cDecimal, double& dValue)
{
    // The result is set to 0 before anything can fail, so an empty or blank box returns false with
    // dValue at 0 and IsANumber is not asked.
    dValue = 0.0;
    const QByteArray b = sText.trimmed().toUtf8();
    if (b.isEmpty()) return false;
    return IsANumber(dValue, b.constData(), cThousands, cDecimal, false);
}

// A number is whole when it equals its own floor: 2.5 fails because its floor is 2, while -3
// passes. Sign and range are therefore left to the caller. The floor test stands after &&, so it
// judges dValue only when the text could be read.
bool WholeNumber(const QString& sText, char cThousands, char cDecimal, double& dValue)
{
    return Number(sText, cThousands, cDecimal, dValue) && dValue == std::floor(dValue);
}

// A box's number as the store reads it: "," or "." as its decimal mark.
bool Level(const QString& sText, double& dValue) { return bmNumberEntry::Read(sText, dValue); }

} // namespace

// The messages name the tab by its button's caption, so they follow a change of that caption. In
// Qt the & marks the shortcut key and would otherwise show up in the message text.
QString frmSession::AdvancedPrefix() const { return btnTabAdvancedAnalysisTools->text().remove(QChar('&')) + QStringLiteral(":"); }

// Just one radio button is asked, and anything but the period counts as a comma.
// decimalCharFromForm works the same way from its own button, so the two can return the same
// character; CheckParameters tests for that near its end.
char frmSession::thousandsCharFromForm() const { return rdoSeparatorThousandsPeriod->isChecked() ? '.' : ','; }
char frmSession::decimalCharFromForm() const { return rdoSeparatorDecimalComma->isChecked() ? ',' : '.'; }

// Returns true only when the checks that ran have passed. Each check appends its complaints to
// sText, so the user gets one message for them together. CheckInputFile is apart from this: it
// shows its own message, and its failure ends the method at once. With bCheckInputFile false the
// file is not looked at here.
bool frmSession::VerifyControls(bool bCheckInputFile)
try {
    QString sText;
    bool bShown = false;
    bool bOk = true;
    // A data file without data has said so itself; the other checks would only add to it.
    if (bCheckInputFile && !CheckInputFile()) return false;
    // The call stands to the left of && on purpose: written as bOk && CheckPositions(...), a
    // failed check would keep the later ones from running, and their complaints would be missing
    // from the text.
    bOk = CheckPositions(sText) && bOk;
    bOk = CheckParameters(sText, bShown) && bOk;
    bOk = CheckIndVar(sText) && bOk;
    // CheckParameters sets bShown when it has already put up a dialog of its own. No second
    // message follows then, but the result is still false.
    if (!bOk && !bShown) Prompter::Current().Message(QStringLiteral("Error - Invalid Settings"), sText, PromptIcon::Error);
    return bOk;
} catch (BmException& e) {
    // The exception is only marked here and goes on to the caller, so a caller has to be ready for
    // a BmException as well as for false.
    e.AddCallpath("VerifyControls()", kClass);
    throw;
}

// False means that an existing file gave no data rows and that the user has been told so. On the
// way the method may change the form, because a path that is not a file can be replaced through a
// prompt.
bool frmSession::CheckInputFile()
try {
    BmString sFile(edtInputFile->text().toUtf8().constData());
    // The order of the two conditions matters: the user is asked for another file only when the
    // path in the box is not an existing file. isFile() is also false for a folder and for an
    // empty box.
    if (!QFileInfo(edtInputFile->text()).isFile() && DemandValidDataFileFromUser(sFile, false)) {
        edtInputFile->setText(QString::fromUtf8(sFile.GetCString()));
        UseReplacementDataFile(sFile);
    }
    // A file without a data line would go on to ask for roles it cannot have.
    const QString sPath = edtInputFile->text();
    // sPath was read from the box after a possible replacement, so the new file is the one tested.
    // The isFile() test comes first and keeps ReadPreviewRows away from a path that cannot be read
    // as a file. The rows are split with the delimiter, missing character and header setting now
    // on the form, so changing one of these can change the outcome.
    if (QFileInfo(sPath).isFile() &&
        bmSessionPreview::ReadPreviewRows(m_dataCache.Lines(BmString(sPath.toUtf8().constData())), delimiterFromRadios(),
                                          missingFromRadios().toUtf8().constData(), chkHasColumnHeaders->isChecked(), 1, {})
            .rows.empty()) {
        Prompter::Current().Message(QStringLiteral("Error - No Data"),
                                    QStringLiteral("The data file \"%1\" holds no data: it is empty, or it holds only a "
                                                   "header line or blank lines.  Choose a data file with at least one line "
                                                   "of data on the Input File tab.")
                                        .arg(sPath),
                                    PromptIcon::Error);
        return false;
    }
    return true;
} catch (BmException& e) {
    e.AddCallpath("CheckInputFile()", kClass);
    throw;
}

// A QComboBox has the index -1 while nothing is selected. CheckPositions also names this variable
// in its list of missing positions, so with no selection the text holds both complaints.
bool frmSession::CheckIndVar(QString& sText)
{
    if (ddlIndependentVariable->currentIndex() >= 0) return true;
    sText += QStringLiteral("Input File Tab: An Independent Variable must be selected.\n");
    return false;
}

// Gathers the column of each filled role, counted from 0, and then looks for duplicates. A role
// without a column goes into sList instead of columns, so two empty roles are reported as missing
// and not as a clash.
bool frmSession::CheckPositions(QString& sText)
try {
    // The heading is put in ahead of time so that names can be added after it. The list reaches
    // sText only if bMissing has been set, so the heading does not appear alone.
    QString sList = QStringLiteral("Input File Tab:  You must enter a valid position for the following variables: \n\n");
    bool bMissing = false;
    std::vector<int> columns;
    if (ddlIndependentVariable->currentIndex() < 0) {
        sList += QStringLiteral("Independent Variable\n");
        bMissing = true;
    } else {
        columns.push_back(ddlIndependentVariable->currentIndex());
    }
    struct Role {
        QComboBox* list;
        QLabel* label;
        // Taken from the form's visibility flags. A role that is not offered is skipped
        // altogether.
        bool offered;
        // Whether the role's column takes part in the uniqueness test. It is false for the two
        // delay roles: they must be filled when offered, but their columns are not compared with
        // the others.
        bool counted;
    };
    const Role roles[] = {
        {ddlCountVariable, lblCountVariable, m_bCountVariableVisible, true},
        {ddlPopVariable, lblPopVariable, m_bPopVariableVisible, true},
        {ddlRatePropVariable, lblRatePropVariable, m_bRatePropVariableVisible, true},
        {ddlStdErrorVariable, lblStdErrorVariable, m_bStdErrorVariableVisible, true},
        {ddlAdjustmentVariable, lblAdjustmentVariable, m_bAdjustmentVariableVisible, true},
        {ddlStandardPopVariable, lblStandardPopVariable, m_bStandardPopVariableVisible, true},
        {ddlDelayVariable, lblDelayVariable, m_bDelayVariableVisible, false},
        {ddlDelaySE, lblDelaySE, m_bDelaySEVisible, false},
    };
    for (const Role& r : roles) {
        // A hidden or disabled list may still hold an old selection. Skipping it here keeps that
        // selection from being compared with the columns in use, and an empty one from being
        // reported as missing.
        if (!r.offered || !r.list->isEnabled()) continue;
        if (r.list->currentIndex() < 0) {
            sList += r.label->text() + QStringLiteral("\n");
            bMissing = true;
        } else if (r.counted) {
            columns.push_back(r.list->currentIndex());
        }
    }
    // By-variables come from the session and not from a list on the form, so without a session
    // there are none to check.
    if (m_pSession) {
        for (int16_t i = 0; i < m_pSession->GetNumByVars(); ++i) {
            const bmVariable* pVar = m_pSession->GetByVar(i);
            // Positions in the session count from 1, list indexes from 0. With five columns the
            // positions 1 to 5 are valid, and position 3 is stored as 2 so that it can be compared
            // with the lists. Without the subtraction a by-variable would be compared with its
            // neighbour's column.
            if (pVar->GetPosition() < 1 || pVar->GetPosition() > static_cast<int>(m_vsColumns.size())) {
                sList += QString::fromUtf8(pVar->GetName()) + QStringLiteral("\n");
                bMissing = true;
            } else {
                columns.push_back(pVar->GetPosition() - 1);
            }
        }
    }
    bool bUnique = true;
    // A set keeps each value once, so a smaller set means a column was used twice. With the
    // independent variable at index 0, the count at 2 and a by-variable at position 3, columns is
    // 0, 2, 2: three entries against two in the set, and the check fails.
    if (std::set<int>(columns.begin(), columns.end()).size() != columns.size()) {
        sText += QStringLiteral("Input File Tab:  All Variable Positions Must Be Unique.  Please verify that you have not used a "
                                "variable in two different places (e.g. used the same variable as a by-variable and as the "
                                "independent variable).\n");
        bUnique = false;
    }
    if (bMissing) sText += sList;
    return !bMissing && bUnique;
} catch (BmException& e) {
    e.AddCallpath("CheckPositions()", kClass);
    throw;
}

// Collects its complaints in s and appends them to sCaller only at the end, so text already
// gathered by CheckPositions stays in front. An empty s is the sole sign of success, so a new rule
// has to add text to s to make the check fail.
bool frmSession::CheckParameters(QString& sCaller, bool& bShown)
try {
    // Reset on entry, so the value the caller sees comes from this call alone.
    bShown = false;
    QString s;
    const QString sPrefix = AdvancedPrefix();
    const char cThousands = thousandsCharFromForm(), cDecimal = decimalCharFromForm();
    // Two pairs of separators are in use. The form's pair reads the bendmark limits and the
    // observation counts; the session's pair reads the permutation and resample counts and goes to
    // checkPairwise. Without a session the latter falls back to comma and period.
    const char cSessThousands = m_pSession ? m_pSession->GetThousandSeparatorChar() : ',';
    const char cSessDecimal = m_pSession ? m_pSession->GetDecimalSeparatorChar() : '.';
    const bool bAdvanced = !rdoStandardRun->isChecked();
    const int iRunType = cmbRunType->currentIndex();
    const int iType = cmbDependentVariableType->currentIndex();

    if (chkExcludeDataPoint->isChecked() && iRunType != RUN_PROVIDED)
        s += QStringLiteral("Input File Tab:  The Covid Exclusion Option can only be run with Run Type set to \"Provided\".\n");
    if (chkExcludeDataPoint->isChecked() && bAdvanced)
        s += QStringLiteral("Advanced Analysis Tab:  The Covid Exclusion Option is not avaiable when using any Advanced Analysis options.");
    if (m_bDataFileProblem)
        s += QStringLiteral("Data File:  There appears to be a problem with your data file.  This is likely caused by a missing "
                            "header row column.\n");
    // Two combinations pass: RUN_CALCULATED with the type at index 1, and RUN_PROVIDED with the
    // type at index 4. The type is compared by its place in the list, so reordering the entries of
    // cmbDependentVariableType would change what this rule accepts.
    if (cmbHetErrors->currentIndex() == HET_POISSON &&
        !((iRunType == RUN_CALCULATED && iType == 1) || (iRunType == RUN_PROVIDED && iType == 4)))
        s += QStringLiteral("Input File Tab:  Poisson Variance can only be run when Calculating Crude Rates or providing a Count.\n");
    // With a space in both parts, a missing value could not be told from a gap between fields.
    // Besides adding its text, this check calls setDelimiterAndMissingEnabled(true), so it also
    // acts on the form.
    if (rdoMCSpace->isChecked() && rdoSpace->isChecked()) {
        setDelimiterAndMissingEnabled(true);
        s += QStringLiteral("Input File Tab:  The field delimiter and missing character cannot both be \"space\".\n");
    }
    // The file matters only for this variance choice. An empty box and a path that is no file get
    // different texts, and a folder counts as no file.
    if (cmbHetErrors->currentIndex() == HET_VCM) {
        const QString sMatrix = edtVarianceCovarianceMatrix->text();
        if (sMatrix.isEmpty()) s += QStringLiteral("Input File Tab:  You must select a Variance-Covariance Matrix file.");
        else if (!QFileInfo(sMatrix).isFile())
            s += QStringLiteral("Input File Tab:  Variance-Covariance Matrix File '%1' does not exist.").arg(sMatrix);
    }
    if (cmbInterval->currentIndex() == INTERVAL_OTHER && edtOtherInterval->text().isEmpty())
        s += QStringLiteral("Input File Tab:  You must provide a name for your Other Interval Type.");
    const bool bSelection = rdoPermutationTest->isChecked() || rdoBICTest->isChecked() || rdoMBICTest->isChecked() ||
                            rdoBIC3->isChecked() || rdoWBIC2->isChecked() || rdoDDCMethod->isChecked();
    if (!bSelection)
        s += QStringLiteral("Method and Parameters Tab:  You must select a Model Selection Method before you can execute the session.");
    if (rdoHudsons->isChecked()) {
        s += QStringLiteral("Method and Parameters Tab:  Hudson's Method has been disabled.  On the Method and Parameters Tab, "
                            "change your Method option to Grid Search.");
        // Shows what s holds at this point, which includes the complaints of the checks above. The
        // answer is not used: s already has text, so the method returns false in either case.
        // bShown then keeps VerifyControls from putting up its own message.
        dlgWarning::Ask(s, -1);
        bShown = true;
    }
    // Declared outside the branches because checkMADWD needs both limits further down.
    double dMin = 0, dMax = 0;
    const QString sMin = edtMinBM->text().trimmed(), sMax = edtMaxBM->text().trimmed();
    if (sMin.isEmpty() || sMax.isEmpty()) {
        s += QStringLiteral("Method and Parameters Tab:  You must set minimum and maximum number of bendmarks.\n");
    } else {
        // Both results are kept so that the limits are compared only when both could be read;
        // otherwise a bad entry would also bring up a complaint about their order. Equal limits
        // pass: 2 and 2 are accepted, 3 and 2 are not.
        const bool bMinOk = WholeNumber(sMin, cThousands, cDecimal, dMin);
        const bool bMaxOk = WholeNumber(sMax, cThousands, cDecimal, dMax);
        if (bMaxOk && dMax > 9) s += QStringLiteral("Method and Parameters Tab:  The maximum number of bendmarks must be 9 or less.\n");
        if (bMinOk && bMaxOk && dMin > dMax)
            s += QStringLiteral("Method and Parameters Tab:  The minimum number of bendmarks must be less than the maximum.\n");
        if (bMaxOk && dMax > 4 && rdoHudsons->isChecked())
            s += QStringLiteral("Method and Parameters Tab:  The maximum number of bendmarks must be 4 or less when running "
                                "Hudson's Method.\n");
        if (!bMinOk) s += QStringLiteral("Method and Parameters Tab:  The minimum number of bendmarks must be a vaild integer.\n");
        if (!bMaxOk) s += QStringLiteral("Method and Parameters Tab:  The maximum number of bendmarks must be a vaild integer.\n");
    }
    if (edtNMIDPT->text().trimmed().isEmpty() || edtNBETW->text().trimmed().isEmpty() || edtNEND->text().trimmed().isEmpty()) {
        s += QStringLiteral("Method and Parameters Tab:  You must set all parameters on the Method and Parameters tab.\n");
    } else {
        double dEnd = 0, dBetween = 0;
        Number(edtNEND->text(), cThousands, cDecimal, dEnd);
        Number(edtNBETW->text(), cThousands, cDecimal, dBetween);
        if (dEnd < 1)
            s += QStringLiteral("Method and Parameters Tab:  The minimum number of observations from a bendmark to either end of "
                                "the data must be greater than or equal to 1.\n");
        if (dBetween < 0)
            s += QStringLiteral("Method and Parameters Tab:  The minimum number of observations between bendmarks must be greater "
                                "than or equal to 0.\n");
    }
    if (rdoAutoCorrErrorParam->isChecked()) {
        QString sPhi = edtPHI->text().trimmed();
        if (sPhi.isEmpty()) {
            s += QStringLiteral("Method and Parameters Tab:  You have selected auto-correlated errors model but did not specify "
                                "the parameter.\n");
        } else {
            double dPhi = 0.0;
            if (!Level(sPhi, dPhi))
                s += QStringLiteral("Method and Parameters Tab:  Auto-correlation parameter must be a valid number between -1 and 1.\n");
            // The range is tested in negated form so that a NaN, for which both comparisons are
            // false, is refused as well. The ends are excluded: 0.3 passes, 1 and -1 do not.
            if (!(dPhi > -1.0 && dPhi < 1.0))
                s += QStringLiteral("Method and Parameters Tab:  Auto-correlation parameter must be > -1 and < 1.\n");
        }
    }
    {
        // The level comes from the list when it is shown and from edtAlpha otherwise.
        // isVisibleTo(this) asks about visibility relative to the form, so the list does not count
        // as hidden merely because the form itself is not on screen.
        if (ddlAlpha->isVisibleTo(this) && ddlAlpha->currentIndex() < 0) {
            s += QStringLiteral("Method and Parameters Tab:  You must select an Overall Significance Level.\n");
        } else {
            double dAlpha = 0;
            const QString sAlpha = ddlAlpha->isVisibleTo(this) ? ddlAlpha->currentText() : edtAlpha->text();
            // Level stands first, so the range is judged only for a value that was read. Both ends
            // are excluded: 0.05 passes, 0 and 1 fail.
            if (!Level(sAlpha, dAlpha) || dAlpha <= 0 || dAlpha >= 1)
                s += QStringLiteral("Method and Parameters Tab:  Overall Significance Level Must Fall Between 0 and 1.\n");
        }
        // The tests form a chain from empty over unreadable to too large, so this box adds at most
        // one complaint.
        double dPerm = 0;
        if (edtNPERM->text().trimmed().isEmpty())
            s += QStringLiteral("Method and Parameters Tab:  Number of permutations cannot be empty.\n");
        else if (!WholeNumber(edtNPERM->text(), cSessThousands, cSessDecimal, dPerm))
            s += QStringLiteral("Method and Parameters Tab:  Number of permutations must be a valid integer.\n");
        else if (dPerm > 10000)
            s += QStringLiteral("Method and Parameters Tab:  Number of permutations must be less than 10000.\n");
    }
    // A disabled box is left out, so whatever it holds cannot block a run that makes no use of it.
    // The limits belong to the range: 10 and 15000 pass, 9 fails.
    if (edtResample->isEnabled()) {
        double dResamples = 0;
        if (edtResample->text().trimmed().isEmpty())
            s += QStringLiteral("Method and Parameters Tab:  Number of Resamples cannot be empty.\n");
        else if (!WholeNumber(edtResample->text(), cSessThousands, cSessDecimal, dResamples))
            s += QStringLiteral("Method and Parameters Tab:  Number of Resamples must be a valid integer.\n");
        else if (dResamples < 10 || dResamples > 15000)
            s += QStringLiteral("Method and Parameters Tab:  Number of Resamples must be between 10 and 15000.\n");
    }
    // Shared by both loops below; the first uses two entries, the second all three. The arrays are
    // matched by index, so the check boxes and lists must stand in the same order or a message
    // would name the wrong range.
    const char* const kOrdinal[] = {"1st", "2nd", "3rd"};
    QCheckBox* lastChecks[] = {chkEndRanges1, chkEndRanges2};
    QComboBox* lastLists[] = {cmbEndRanges1, cmbEndRanges2};
    for (int i = 0; i < 2; ++i)
        if (lastChecks[i]->isChecked() && lastLists[i]->currentText().trimmed().isEmpty())
            s += QStringLiteral("Method and Parameters Tab:  The %1 Last N Observations has been checked, but no value has been "
                                "specified.  Please uncheck the box or select the number of observations.\n")
                     .arg(QString::fromLatin1(kOrdinal[i]));
    QCheckBox* otherChecks[] = {chkOtherRange1, chkOtherRange2, chkOtherRange3};
    QComboBox* lowers[] = {cmbOthRange1Lower, cmbOthRange2Lower, cmbOthRange3Lower};
    QComboBox* uppers[] = {cmbOthRange1Upper, cmbOthRange2Upper, cmbOthRange3Upper};
    for (int i = 0; i < 3; ++i) {
        if (!otherChecks[i]->isChecked()) continue;
        const QString sOrd = QString::fromLatin1(kOrdinal[i]);
        const bool bLower = lowers[i]->currentIndex() >= 0, bUpper = uppers[i]->currentIndex() >= 0;
        if (!bLower)
            s += QStringLiteral("Method and Parameters Tab:  The %1 Other AAPC Range has been checked, but no lower range has been "
                                "specified.  Please uncheck the box or select the lower range.\n").arg(sOrd);
        if (!bUpper)
            s += QStringLiteral("Method and Parameters Tab:  The %1 Other AAPC Range has been checked, but no upper range has been "
                                "specified.  Please uncheck the box or select the upper range.\n").arg(sOrd);
        // Compares places in the lists, not the values shown, so it depends on both lists holding
        // the same entries in rising order. Lower index 5 with upper index 3 is refused; the same
        // index in both is accepted. The test needs both selections, since a missing one has the
        // index -1.
        if (bLower && bUpper && lowers[i]->currentIndex() > uppers[i]->currentIndex())
            s += QStringLiteral("Method and Parameters Tab:  The %1 Other AAPC Range lower range is higher than the upper range.  "
                                "Please select a higher upper range.\n").arg(sOrd);
    }
    // The remaining checks run only for the option they belong to. checkJump measures the jump
    // location against the independent values, so it is left out while there are none.
    if (rdoJumpCRModel->isChecked() && !m_vsIndependentValues.empty()) checkJump(s, sPrefix, cThousands, cDecimal);
    if (rdoComparison->isChecked()) checkPairwise(s, sPrefix, cSessThousands, cSessDecimal);
    // Has to come after the bendmark limits were read, since dMin and dMax decide whether the
    // option is allowed.
    if (chkMADWD->isChecked()) checkMADWD(s, sPrefix, dMin, dMax);
    if (rdoClusteringRun->isChecked()) checkClustering(s, sPrefix);
    if (decimalCharFromForm() == thousandsCharFromForm())
        s += QStringLiteral("Input File Tab:  The Decimal and Thousands separators cannot be the same.\n");
    if (s.isEmpty()) return true;
    // The extra line break sets this block apart from the line that CheckIndVar may add next.
    sCaller += s + QStringLiteral("\n");
    return false;
} catch (BmException& e) {
    e.AddCallpath("CheckParameters()", kClass);
    throw;
}

void frmSession::checkJump(QString& s, const QString& sPrefix, char cThousands, char cDecimal)
{
    (void)cThousands;
    (void)cDecimal;
    const bool bJump = chkJump->isChecked(), bCR = chkComparability->isChecked();
    if (!bJump && !bCR) s += sPrefix + QStringLiteral("  You must select either the Jump Model or Comparability Ratio options.\n");
    if (cmbLastObsOldCode->currentIndex() < 0) s += sPrefix + QStringLiteral("  The Last Observation of Old Coding must be set.\n");
    if (bJump || bCR) {
        if (rdoHudsons->isChecked())
            s += QStringLiteral("Method and Parameters Tab:  Hudson's Method cannot be run with the Jump Model or Comparabilty Ratio.\n");
        const int n = static_cast<int>(m_vsIndependentValues.size());
        // More than one element in the observations vector is taken to mean that the number of
        // observations varies. The pointer is tested first, so without a cohort manager the data
        // counts as not varying.
        const bool bVarying = m_pCohortManager && m_pCohortManager->GetObservationsVector().GetNumElements() > 1;
        if (bVarying) {
            s += sPrefix + QStringLiteral("  Data files with varying number of observations cannot be used with the Jump Model or "
                                          "Comparability Ratio options.\n");
        } else if (n < 4) {
            s += sPrefix + QStringLiteral("  The data file only contains %1 observations per cohort.  At least 4 observations are "
                                          "required to run the Jump Model or Comparability Ration options.\n").arg(n);
        } else {
            // This branch has at least four values, so the indexes 1 and n - 2 exist and the lower
            // one comes first. With fewer than two values they would fall outside the vector.
            const QString sLocation = edtJumpLocation->text().trimmed();
            auto value = [&](int i) { return bmSessionPreview::DisplayText(m_vsIndependentValues[static_cast<size_t>(i)]); };
            const double dLocation = sLocation.toDouble();
            // The location may lie from the second value to the last but one, both included. For
            // the years 1990 to 1999 n is 10, so dLow is 1991 and dHigh is value(8), 1998: 1991
            // passes and 1990 fails.
            const double dLow = value(1).toDouble(), dHigh = value(n - 2).toDouble();
            if (sLocation.isEmpty() || dLocation < dLow || dLocation > dHigh)
                s += sPrefix + QStringLiteral("  The Jump Location (%1) must be at least 4 observations from the beginning (%2) and "
                                              "end (%3) of the data.\n\n Valid range: %4 - %5.\n")
                                   .arg(sLocation, value(0), value(n - 1), value(1), value(n - 2));
        }
        if (rdoModelLinear->isChecked())
            s += QStringLiteral("Input File Tab:  Log Transformation cannot be set to \"No\" when using either Jump or "
                                "Comparability Model options.\n");
    }
    // The ratio and its variance are checked separately, so a fault in one does not hide a fault
    // in the other. With only the jump option ticked, neither box is read.
    if (bCR) {
        const QString sRatio = edtCompRatio->text().trimmed();
        if (sRatio.isEmpty()) {
            s += sPrefix + QStringLiteral("  The Comparability Ratio must be set.\n");
        } else if (sRatio == QStringLiteral(".")) {
            s += sPrefix + QStringLiteral("  The Comparability Ratio must be a valid number.\n");
        } else if (double d = 0.0; !Level(sRatio, d)) {
            s += sPrefix + QStringLiteral("  The Comparability Ratio must be a valid number between 0.010000 and 100.000000.\n");
        } else {
            // d is declared in the condition above and stays in scope in this branch, which is
            // reached only when Level could read the text. Both limits belong to the range: 0.01
            // and 100 pass.
            if (d < 0.01) s += sPrefix + QStringLiteral("  The Comparability Ratio must be greater than or equal to 0.010000.\n");
            if (d > 100) s += sPrefix + QStringLiteral("  The Comparability Ratio must be less than or equal to 100.000000.\n");
        }
        // The text N/A is accepted as it stands and skips the number tests. It must match exactly,
        // capitals included; any other text has to be readable as a number.
        const QString sVar = edtVarianceCR->text().trimmed();
        if (sVar.isEmpty()) {
            s += sPrefix + QStringLiteral("  The Variance of the Comparability Ratio must be set.\n");
        } else if (sVar != QStringLiteral("N/A")) {
            if (sVar == QStringLiteral(".")) {
                s += sPrefix + QStringLiteral("  The Variance of the Comparability Ratio must be a valid number.\n");
            } else if (double d = 0.0; !Level(sVar, d)) {
                s += sPrefix + QStringLiteral("  The Variance of the Comparability Ratio must be a valid number between 0.000000 and "
                                              "100.000000.\n");
            } else {
                // Constant variance leaves no room for a variance of the ratio: 0 passes with
                // HET_CONSTANT, while 0.5 is refused. With the other choices a value from 0 to 100
                // is accepted.
                if (d > 0 && cmbHetErrors->currentIndex() == HET_CONSTANT)
                    s += sPrefix + QStringLiteral("  The Variance of the Comparability Ratio must be zero when using Constant "
                                                  "Variance (Homoscedasticity).\n");
                if (d < 0) s += sPrefix + QStringLiteral(" The Variance of the Comparability Ratio must be greater than or equal to 0.000000.\n");
                if (d > 100) s += sPrefix + QStringLiteral(" The Variance of the Comparability Ratio must be less than or equal to 100.000000.\n");
            }
        }
    }
}

// The separators passed in are the session's, and they serve only the permutation count. The
// significance level goes through Level, which takes a comma or a period as the decimal mark.
void frmSession::checkPairwise(QString& s, const QString& sPrefix, char cThousands, char cDecimal)
{
    double dLevel = 0;
    if (!Level(edtPairwiseCompOverallSig->text(), dLevel) || dLevel <= 0 || dLevel >= 1)
        s += sPrefix + QStringLiteral("  Pairwise Comparison Overall Significance Level must fall between 0 and 1.\n");
    // One chain again, so the count adds at most one complaint. Both limits are included: 1000 and
    // 10000 pass, 999 and 10001 fail.
    double dPerm = 0;
    const QString sPerm = edtPairwiseCompMaxPerm->text().trimmed();
    if (sPerm.isEmpty())
        s += sPrefix + QStringLiteral("  Pairwise Comparison Number of Permutations cannot be empty.\n");
    else if (!WholeNumber(sPerm, cThousands, cDecimal, dPerm))
        s += sPrefix + QStringLiteral("  Pairwise Comparison Number of Permutations must be a valid integer.\n");
    else if (dPerm > 10000)
        s += sPrefix + QStringLiteral("  Pairwise Comparison Number of Permutations must be less than or equal to 10000.\n");
    else if (dPerm < 1000)
        s += sPrefix + QStringLiteral("  Pairwise Comparison Number of Permutations must be greater than or equal to 1000.\n");
    if (rdoDDCMethod->isChecked())
        s += sPrefix + QStringLiteral("  Pairwise Comparison cannot be run with the Data Dependent Selection Method.\n");
}

// First settles whether the option can be used with the other settings, and only then looks at the
// Psi value. dMin and dMax are the bendmark limits that CheckParameters read.
void frmSession::checkMADWD(QString& s, const QString& sPrefix, double dMin, double dMax)
{
    bool bFailed = false;
    // Adds the text and notes the failure in one step. A new rule that wrote to s directly would
    // leave bFailed false, and the Psi box would be checked as if the option were allowed.
    auto add = [&](const QString& t) {
        s += t;
        bFailed = true;
    };
    if (cmbRunType->currentIndex() == RUN_DELAY_NON_DELAY)
        add(QStringLiteral("Method and Parameters Tab:  MADWD cannot be used in a Delay & Non-Delay session.\n"));
    // Only the first rule that applies adds its text, while the run type test above stands outside
    // the chain and can add to it. Limits 0 and 0 stop at the first rule and 1 and 4 at the
    // second; 0 and 4 go on to the model and run options.
    if (dMin == 0 && dMax == 0)
        add(QStringLiteral("Method and Parameters Tab:  MADWD cannot be used if the Minimum and Maximum Number of Bendmarks is zero.\n"));
    else if (dMin > 0)
        add(QStringLiteral("Method and Parameters Tab:  MADWD cannot be used if the Minimum Number of Bendmarks is greater than zero.\n"));
    else if (rdoModelLinear->isChecked())
        add(QStringLiteral("Method and Parameters Tab:  MADWD cannot be used in a session with Log Transformation set to \"No\".\n"));
    else if (rdoComparison->isChecked())
        add(sPrefix + QStringLiteral("  Pairwise Comparison cannot be run with MADWD selected.\n"));
    else if (rdoJumpCRModel->isChecked())
        add(sPrefix + QStringLiteral("  Jump Model\\Comparability Ratio cannot be run with MADWD selected.\n"));
    if (bFailed) return;
    const QString sPsi = edtPSI->text().trimmed();
    if (sPsi.isEmpty()) {
        s += QStringLiteral("Method and Parameters Tab:  The Psi value must be set.\n");
    } else if (sPsi == QStringLiteral(".")) {
        s += QStringLiteral("Method and Parameters Tab:  The Psi value must be a valid number.\n");
    } else {
        double d = 0;
        const bool bOk = Level(sPsi, d);
        // Zero is excluded and 10 included. The negated comparison also refuses a NaN, which would
        // slip past a plain d <= 0.
        if (!bOk || !(d > 0) || d > 10)
            s += QStringLiteral("Method and Parameters Tab:  The Psi value must be greater than 0.0 and less than or equal to 10.0.\n");
    }
}

void frmSession::checkClustering(QString& s, const QString& sPrefix)
{
    bool bOk = false;
    // toInt reports failure through bOk for an empty box and for text such as 2.5, so a separate
    // test for an empty box is not needed.
    const int iClusters = edtNumClusters->text().trimmed().toInt(&bOk);
    if (!bOk || iClusters < 1 || iClusters > 10)
        s += sPrefix + QStringLiteral("  The Number of Clusters must be be a valid integer between 1 and 10.\n");
    if (chkClusterMADWD->isChecked()) {
        // bOk is used afresh here, so the result for the number of clusters does not carry over
        // and both complaints can appear. Zero is excluded and 5 included.
        double d = 0;
        bOk = Level(edtEta->text(), d);
        if (!bOk || !(d > 0) || d > 5)
            s += sPrefix + QStringLiteral("  The Minimum Difference Worth Detecting must be be a valid integer greater than 0 and "
                                          "less than or equal to 5.\n");
    }
}
