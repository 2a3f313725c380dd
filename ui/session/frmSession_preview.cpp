// frmSession: the data preview, the column lists of the role selections, the value scans and the cohort list.
#include "ui/session/frmSession.h"

#include "app/bmStartup.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "foundation/BmFileKind.h"
#include "foundation/BmFormat.h"
#include "session/bmSession.h"
#include "session/bmTextLimits.h"
#include "session/bmTools.h"
#include "ui/session/bmSessionPreview.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <string>

using namespace bmSessionPreview;

namespace {

// A cell or header of the preview shows a bounded prefix of its text: a label of megabytes
// laid out at full length took minutes and gigabytes.
QString PreviewText(const BmString& s)
{
    const size_t bytes = BmTextPrefixBytes(s.GetCString(), static_cast<size_t>(s.GetLength()), kBmShownTextCharacters);
    if (bytes >= static_cast<size_t>(s.GetLength())) return DisplayText(s);
    return DisplayText(std::string(s.GetCString(), bytes).c_str()) + QChar(0x2026);
}

bool IsWholeNumber(const BmString& s)
{
    if (s.GetIsEmpty()) return false;
    for (int32_t i = 0; i < s.GetLength(); ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || (i == 0 && c == '-' && s.GetLength() > 1))) return false;
    }
    return true;
}

} // namespace

void frmSession::fitPreviewHeight()
{
    const QHeaderView* header = dgvPreview->horizontalHeader();
    const int iMargin = dgvPreview->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int iHeader = std::max(header->sizeHint().height(), header->fontMetrics().height() + 2 * iMargin);
    const int iScrollBar = dgvPreview->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dgvPreview);
    dgvPreview->setMinimumHeight(iHeader + kPreviewRowsShown * kPreviewRowHeight + iScrollBar + 2 * dgvPreview->frameWidth());
}

int frmSession::delimiterFromRadios() const
{
    if (rdoTab->isChecked()) return bmSession::DELIM_TAB;
    if (rdoSpace->isChecked()) return bmSession::DELIM_SPACE;
    if (rdoComma->isChecked()) return bmSession::DELIM_COMMA;
    return bmSession::DELIM_SEMICOLON;
}

void frmSession::setDelimiterRadios(int iDelimiter)
{
    QRadioButton* radios[] = {rdoTab, rdoSpace, rdoComma, rdoSemiColon};
    if (iDelimiter >= 0 && iDelimiter < 4) radios[iDelimiter]->setChecked(true);
}

QString frmSession::missingFromRadios() const
{
    if (rdoPeriod->isChecked()) return QStringLiteral(".");
    if (rdoNA->isChecked()) return QStringLiteral("NA");
    return QStringLiteral(" ");
}

BmString frmSession::dataFile() const
{
    if (!m_pSession) return BmString();
    BmString s;
    m_pSession->GetString(bmSession::STR_DATA_FILE, &s);
    if (BmIsWorkbookFileName(s.GetCString())) s = m_pSession->GetTempInputFileName();
    return s;
}

void frmSession::loadColumnsFromSession()
try {
    if (!m_pSession) BmGenerateException("The gpSession object is undefined.  Cannot populate data columns.", "frmSession");
    m_vsColumns.clear();
    for (int16_t i = 0; i < m_pSession->GetNumVars(); ++i) m_vsColumns.push_back(BmString(m_pSession->GetVar(i)->GetName()));
} catch (BmException& e) {
    e.AddCallpath("LoadColumnsVector()", "frmSession");
    throw;
}

void frmSession::ReloadPreviewDisplay()
try {
    const BmString sFile = dataFile();
    if (sFile.GetIsEmpty()) return;
    std::vector<BmString> names;
    const bool bSessionNames = m_iFileType == bmSession::SESSION_FILE || m_iFileType == bmSession::TEMPLATE_FILE;
    if (bSessionNames && m_pSession)
        for (int16_t i = 0; i < m_pSession->GetNumVars(); ++i) names.push_back(BmString(m_pSession->GetVar(i)->GetName()));
    m_vsColumns = ColumnNames(m_dataCache.Lines(sFile), delimiterFromRadios(), chkHasColumnHeaders->isChecked(),
                              bSessionNames ? &names : nullptr);
    DrawPreview();
    LoadVariableDropDownLists();
} catch (BmException& e) {
    e.AddCallpath("ReloadPreviewDisplay()", "frmSession");
    throw;
}

void frmSession::DrawPreview()
try {
    const BmString sFile = dataFile();
    m_pPreviewModel->clear();
    if (sFile.GetIsEmpty()) return;
    PreviewRows preview;
    try {
        preview = ReadPreviewRows(m_dataCache.Lines(sFile), delimiterFromRadios(), missingFromRadios().toUtf8().constData(),
                                  chkHasColumnHeaders->isChecked(), m_iPreviewLines, m_vsColumns);
    } catch (BmException& e) {
        // A file that cannot be read shows what it has: the checks before a run report it.
        if (BmString(e.GetCallpath()).Find("BmLineReader") < 0) throw;
    }
    QStringList headers;
    for (const BmString& s : preview.columns) headers << PreviewText(s);
    m_pPreviewModel->setColumnCount(static_cast<int>(headers.size()));
    m_pPreviewModel->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < headers.size(); ++c)
        m_pPreviewModel->horizontalHeaderItem(c)->setData(QStringLiteral("Column%1").arg(c), Qt::UserRole);
    for (const std::vector<BmString>& row : preview.rows) {
        QList<QStandardItem*> items;
        for (const BmString& field : row) items << new QStandardItem(PreviewText(field));
        m_pPreviewModel->appendRow(items);
    }
    // Nobody looks at a batch's preview: it is filled (the checks read it) but not laid out.
    if (!IsMultiSessionExecuteInProgress()) {
        dgvPreview->resizeColumnsToContents();
        // No column wider than sixty characters (or half the grid, when that is more): a
        // long label is elided, and the columns beside it and its centred header stay in sight.
        const int iWidest =
            std::max(60 * dgvPreview->fontMetrics().averageCharWidth(), dgvPreview->viewport()->width() / 2);
        for (int c = 0; c < m_pPreviewModel->columnCount(); ++c)
            if (dgvPreview->columnWidth(c) > iWidest) dgvPreview->setColumnWidth(c, iWidest);
        fitPreviewHeight();
    }
    dgvPreview->clearSelection();
    if (preview.missingHeaderAdded) {
        m_vsColumns = preview.columns;
        m_bDataFileProblem = true;
        LoadVariableDropDownLists();
    }
} catch (BmException& e) {
    e.AddCallpath("DrawPreview()", "frmSession");
    throw;
}

void frmSession::LoadVariableDropDownLists()
{
    QComboBox* lists[] = {ddlIndependentVariable, ddlStdErrorVariable,  ddlPopVariable,        ddlCountVariable, ddlRatePropVariable,
                          ddlStandardPopVariable, ddlAdjustmentVariable, ddlDelayVariable, ddlDelaySE};
    const bool bWasLoading = m_bLoading;
    m_bLoading = true;
    QStringList names;
    for (const BmString& s : m_vsColumns) names << DisplayText(s);
    for (QComboBox* list : lists) {
        const int iSelected = list->currentIndex();
        const QSignalBlocker block(list);
        list->clear();
        list->addItems(names);
        list->setCurrentIndex(iSelected < list->count() ? iSelected : -1);
    }
    m_bRetrievedSession = false;
    m_bLoading = bWasLoading;
}

void frmSession::readIndependentValues()
try {
    m_vsIndependentValues.clear();
    if (!m_pSession) return;
    const int iColumn = ddlIndependentVariable->currentIndex() + 1;
    if (iColumn <= 0) return;
    const bmVariable* pVar = m_pSession->GetVar(static_cast<int16_t>(iColumn - 1));
    if (pVar != nullptr && pVar->HasFormat()) {
        const BmFormat* pFormat = pVar->GetFormat();
        for (int32_t i = 0; i < pFormat->GetNumLines(); ++i) m_vsIndependentValues.push_back(pFormat->GetLabel(i));
        return;
    }
    m_vsIndependentValues = ReadIndependentValues(m_dataCache.Lines(dataFile()), delimiterFromRadios(), chkHasColumnHeaders->isChecked(), iColumn);
} catch (BmException& e) {
    e.AddCallpath("ReadIndependentValues()", "frmSession");
    throw;
}

bool frmSession::ageAdjustedCalculation() const
{
    return cmbRunType->currentIndex() == RUN_CALCULATED && cmbDependentVariableType->currentIndex() == 0;
}

void frmSession::createCohortManager(bool bAgeAdjusted)
try {
    m_pCohortManager.reset();
    if (!m_pSession) return;
    const BmString sDelimiter(bmSession::GetDelimiterChar(delimiterFromRadios()));
    const BmString sFile = dataFile();
    const bool bHeader = chkHasColumnHeaders->isChecked();
    try {
        // The cohorts of an unchanged file under unchanged variables are those read before.
        const bmDataFileCache::CohortKey key = bmDataFileCache::CohortKeyOf(*m_pSession, sDelimiter, bHeader);
        m_pCohortManager = m_dataCache.FindCohorts(sFile, key);
        if (m_pCohortManager) {
            m_pCohortManager->StoreCohortNumObservations();
        } else {
            m_pCohortManager = std::make_shared<bmCohortManager>(m_pSession.get(), sFile, sDelimiter, false, bHeader);
            m_pCohortManager->ReadAllCohorts(m_dataCache.Lines(sFile));
            m_dataCache.KeepCohorts(sFile, key, m_pCohortManager);
        }
        // Age groups taken together into years change the list: the kept one stays as read.
        if (bAgeAdjusted) m_pCohortManager = std::make_shared<bmCohortManager>(*m_pCohortManager);
        m_pCohortManager->SetCreationSuccessful(m_pCohortManager->VerifyCohorts(bAgeAdjusted));
    } catch (BmException&) {
        if (m_pCohortManager) m_pCohortManager->SetCreationSuccessful(false);
        throw;
    }
} catch (BmException& e) {
    e.AddCallpath("CreateCohortManager()", "frmSession");
    throw;
}

void frmSession::createCohortLabelVector()
{
    if (!m_pSession) return;
    m_pSession->ClearCohortLabelVector();
    if (m_pSession->GetNumByVars() == 0 || !m_pCohortManager) return;
    for (int i = 0; i < m_pCohortManager->GetNumCohorts(); ++i) m_pSession->AddCohortLabel(m_pCohortManager->GetCohortFormat(i));
}

int frmSession::GetNumCohorts() const { return m_pCohortManager ? m_pCohortManager->GetNumCohorts() : 0; }

void frmSession::loadByVarList()
{
    lvwByVars->clear();
    if (!m_pSession) return;
    for (int16_t i = 0; i < m_pSession->GetNumByVars(); ++i)
        lvwByVars->addItem(DisplayText(m_pSession->GetByVar(i)->GetName()));
    const bool bAny = lvwByVars->count() > 0;
    btnDeleteVar->setEnabled(bAny);
    btnDefineByVar->setEnabled(bAny);
    rdoComparison->setEnabled(bAny);
    btnSelectCohortsToRun->setVisible(bAny);
    lblCohortsSelected->setVisible(bAny);
}

// A by-variable value longer than a format's text value can hold is listed shortened;
// its format line keeps the full value as the label, which is what both the cohort list
// and the data reader match the data against, and the shortened text as the value.
void frmSession::CheckForByVarFormats()
try {
    if (!m_pSession) return;
    const auto formatProblem = [this] {
        showMessage(QStringLiteral("Error"),
                    QStringLiteral("There was a problem creating a format for your selected variable.  By Variables can "
                                   "only be non-decimal integer values such as 1, 2, 3, 4, etc."));
    };
    for (int16_t i = 0; i < m_pSession->GetNumByVars(); ++i) {
        bmVariable* pVar = m_pSession->GetByVar(i);
        if (pVar->HasFormat()) continue;
        std::vector<BmString> vTrimmed;
        std::vector<BmString> values;
        try {
            // The variable refuses a format with a label over the limit, so a value of
            // megabytes ends the reading, before the rest of the file is read and kept.
            values = ReadByVarValues(m_dataCache.Lines(dataFile()), delimiterFromRadios(),
                                     missingFromRadios().toUtf8().constData(), chkHasColumnHeaders->isChecked(),
                                     pVar->GetPosition(), &vTrimmed, bmTextLimits::kLabel);
        } catch (ValueTooLongException&) {
            formatProblem();
            continue;
        }
        char cType = 'I';
        for (const BmString& s : values)
            if (!IsWholeNumber(s)) cType = 'A';
        try {
            BmFormat format;
            format.SetDataType(cType);
            size_t iTrimmed = 0;
            for (const BmString& s : values) {
                const BmString* pLabel = &s;
                if (s.EndsWith("...") && s.GetLength() == BYVAR_SHOWN_LENGTH + 3 && iTrimmed < vTrimmed.size() &&
                    ShortenedByVarValue(vTrimmed[iTrimmed]) == s)
                    pLabel = &vTrimmed[iTrimmed++];
                format.AddLine(s.GetCString(), pLabel->GetCString(), -1);
            }
            pVar->SetFormat(&format);
        } catch (BmException&) {
            formatProblem();
        }
        keepTrimmedValues(vTrimmed);
    }
} catch (BmException& e) {
    e.AddCallpath("CheckForByVarFormats()", "frmSession");
    throw;
}

// The warning before a run names each trimmed value once, in first-seen order, by its
// first 256 characters: a list of values of megabytes is not kept for it. A value of up
// to 256 characters is its own key; a longer one is told from the others by its length, a
// hash of its bytes and its first characters (a value read from the file has no blank at
// its start, so no key of a shorter value begins with "\x01").
void frmSession::keepTrimmedValues(const std::vector<BmString>& vTrimmed)
{
    for (const BmString& v : vTrimmed) {
        BmString sShown = BmShortened(v);
        std::string sKey(v.GetCString(), static_cast<size_t>(v.GetLength()));
        if (sShown.GetLength() != v.GetLength()) {
            const std::string sPrefix(sShown.GetCString(), static_cast<size_t>(sShown.GetLength()));
            sKey = "\x01" + std::to_string(sKey.size()) + ":" + std::to_string(std::hash<std::string>{}(sKey)) + ":" + sPrefix;
        }
        if (!m_trimmedKeys.insert(std::move(sKey)).second) continue;
        m_vsFormatsTrimmed.push_back(std::move(sShown));
    }
}

void frmSession::onIndependentVariableChanged()
{
    if (m_bLoading || !m_pSession) return;
    const int iColumn = ddlIndependentVariable->currentIndex() + 1;
    if (iColumn <= 0) return;
    try {
        m_pSession->SetBMVarPosition(bmSession::VAR_INDEPENDENT, iColumn);
        bmVariable* pVar = m_pSession->GetVar(static_cast<int16_t>(iColumn - 1));
        m_vsIndependentValues.clear();
        if (pVar != nullptr && !pVar->HasFormat()) {
            const std::vector<BmString> values = ReadIndependentValues(m_dataCache.Lines(dataFile()), delimiterFromRadios(),
                                                                       chkHasColumnHeaders->isChecked(), iColumn);
            BmFormat format;
            format.SetDataType('N');
            for (const BmString& s : values) {
                BmString sLine;
                sLine << s << "=" << s;
                format.AddLine(sLine.GetCString(), -1, false);
            }
            pVar->SetFormat(&format);
            m_vsIndependentValues = values;
        } else if (pVar != nullptr) {
            const BmFormat* pFormat = pVar->GetFormat();
            for (int32_t i = 0; i < pFormat->GetNumLines(); ++i) {
                BmString sLabel = pFormat->GetLabel(i);
                if (sLabel.Find("-") >= 0) continue;
                sLabel.Replace("=", "", true);
                m_vsIndependentValues.push_back(sLabel);
            }
        }
    } catch (BmException&) {
        return; // a format that cannot be built leaves the controls as they are
    }
    btnDefineIndVar->setEnabled(true);
    LoadAAPCControls();
    SetComparisonControls();
    markChanged();
}
