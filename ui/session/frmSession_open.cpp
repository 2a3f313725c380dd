// frmSession: opening a session, template, dictionary, delimited text file or workbook, and the data file's checksum.
#include "ui/session/frmSession.h"

#include "app/bmErrorDisplay.h"
#include "app/bmRegistry.h"
#include "app/dlgSessionError.h"
#include "app/dlgWarning.h"
#include "app/frmMain.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "foundation/BmFileKind.h"
#include "foundation/BmFileName.h"
#include "foundation/BmFormat.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmIniFile.h"
#include "foundation/BmStringTokenizer.h"
#include "platform/Prompter.h"
#include "platform/bmReadExcel.h"
#include "session/RDKExportDict.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/run/frmReadData.h"
#include "ui/session/bmSessionPreview.h"
#include "ui/session/bmBatchPath.h"
#include "ui/session/bmDataFileCache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>

using namespace bmSessionPreview;

namespace {

// The class part of each call path entry: the methods below catch BmException, add their own name
// with this one and rethrow, so the exception collects the chain of callers on its way up.
const char* const kClass = "frmSession";

// Both directions go through UTF-8, so a path with letters outside ASCII comes back unchanged
// after a round trip between BmString and QString.
QString Q(const BmString& s) { return QString::fromUtf8(s.GetCString()); }
BmString B(const QString& s) { return BmString(s.toUtf8().constData()); }

// An empty name and a folder both count as not existing; only a file passes.
bool Exists(const BmString& s) { return !s.GetIsEmpty() && QFileInfo(Q(s)).isFile(); }

// Gives the name the session stores. For a workbook that is the workbook itself, not the text file
// converted from it, which the session holds apart through SetTempInputFileName.
BmString DataFileOf(const bmSession& s)
{
    BmString sFile;
    s.GetString(bmSession::STR_DATA_FILE, &sFile);
    return sFile;
}

bool IsWorkbookName(const BmString& s)
{
    return BmIsWorkbookFileName(s.GetCString());
}

// Up to ten values of a list, quoted and shown as the window shows them.
QString NamedValues(const std::vector<BmString>& values)
{
    QStringList names;
    for (size_t i = 0; i < values.size() && i < 10; ++i) names << QStringLiteral("\"%1\"").arg(DisplayText(values[i]));
    // With 12 values the text holds the first ten and then "... (12 in all)".
    if (values.size() > 10) names << QStringLiteral("... (%1 in all)").arg(values.size());
    return names.join(QStringLiteral(", "));
}

// A session saved from a file whose quoted labels hold the delimiter holds the pieces of
// those labels in its text by-variable formats (and cohort flags for a cohort list of
// another length). Its formats are brought in line with the data file, as a template's
// are, and each change is named; the text is empty when the formats matched the data.
QString ReconcileStoredFormats(bmSession& session, const BmString& sDataFile, bmDataFileCache& data)
{
    QString sText;
    for (int16_t i = 0; i < session.GetNumByVars(); ++i) {
        bmVariable* pVar = session.GetByVar(i);
        // Only by-variables with a format of type 'A' are compared; the others keep what the
        // session stored.
        if (!pVar->HasFormat() || pVar->GetFormat()->GetDataType() != 'A') continue;
        // The work is done on a copy, so the variable's own format stays as it was for the
        // comparison below and is replaced only when a value differs.
        BmFormat format(*pVar->GetFormat());
        if (!ReconcileFormatWithData(data.Lines(sDataFile), session.GetInt(bmSession::DELIMITER),
                                     session.GetBool(bmSession::HAS_HEADER_LINE), session.GetNumVars(), pVar->GetPosition(),
                                     format))
            continue;  // lines of another length: the cohort checks report them
        std::vector<BmString> removed, added;
        const BmFormat& before = *pVar->GetFormat();
        // A blank field is a missing value, not a value of the by-variable.
        for (int32_t k = format.GetNumLines() - 1; k >= 0; --k) {
            BmString sValue = format.GetValue(k);
            sValue.Deblank();
            // The loop goes from the last line to the first, so removing line k does not move the
            // lines still to be visited.
            if (sValue.GetIsEmpty()) format.RemoveLine(k);
        }
        // Values are matched exactly and wherever they stand in the format, so a different order
        // of the same values is no difference.
        auto holds = [](const BmFormat& f, const BmString& sValue) {
            for (int32_t k = 0; k < f.GetNumLines(); ++k)
                if (f.GetValue(k) == sValue) return true;
            return false;
        };
        // The two passes give both directions of the difference: stored values A, B against data
        // values B, C leave A in removed and C in added.
        for (int32_t k = 0; k < before.GetNumLines(); ++k)
            if (!holds(format, before.GetValue(k))) removed.push_back(before.GetValue(k));
        for (int32_t k = 0; k < format.GetNumLines(); ++k)
            if (!holds(before, format.GetValue(k))) added.push_back(format.GetValue(k));
        // With the same values on both sides the stored format is kept. A blank that came only
        // from the data has been dropped by now, so it does not count as a change.
        if (removed.empty() && added.empty()) continue;
        sText += QStringLiteral("\nBy-variable %1:").arg(DisplayText(pVar->GetName()));
        if (!removed.empty()) sText += QStringLiteral("\n  not in the data file: %1").arg(NamedValues(removed));
        if (!added.empty()) sText += QStringLiteral("\n  new in the data file: %1").arg(NamedValues(added));
        pVar->SetFormat(&format);
    }
    return sText;
}

// The workbook reader of this folder serves the run windows' conversions too.
class ReadExcelConverter : public bmWorkbookConverter {
public:
    // Adapts bmReadExcel to the bmWorkbookConverter interface: the reader is made for one session,
    // lives as long as the converter, and gets the three calls below unchanged.
    explicit ReadExcelConverter(const bmSession& session) : m_reader(session) {}
    bool CreateTextFileBegin(const char* sTextFileName, int32_t* piRows) override
    {
        return m_reader.CreateTextFileBegin(sTextFileName, piRows);
    }
    bool CreateTextFileProcessLine() override { return m_reader.CreateTextFileProcessLine(); }
    bool CreateTextFileEnd() override { return m_reader.CreateTextFileEnd(); }

private:
    bmReadExcel m_reader;
};

// One hook for the whole process, created at the first call. It is empty until
// SetConversionStartedHook fills it, so it has to be tested before it is called.
std::function<void(bmProgressTracker*)>& ConversionStartedHook()
{
    static std::function<void(bmProgressTracker*)> hook;
    return hook;
}

} // namespace

void frmSession::RegisterWorkbookReader()
{
    // The factory makes a new converter at each request and hands its ownership to the caller, so
    // no reader state passes from one conversion to the next.
    SetWorkbookConverterFactory([](const bmSession& session) -> std::unique_ptr<bmWorkbookConverter> {
        return std::make_unique<ReadExcelConverter>(session);
    });
}

// Replaces the hook set before; an empty function turns it off. ConvertWorkbook calls the hook
// with the tracker of a dialog that is local to that conversion.
void frmSession::SetConversionStartedHook(std::function<void(bmProgressTracker*)> hook)
{
    ConversionStartedHook() = std::move(hook);
}

// ---------------------------------------------------------------- the data file's path

BmString frmSession::StoredPathInPlace(const BmString& sStored, const BmString& sBesideFile)
try {
    // Without this test an empty name would count as relative and come out as the folder of the
    // naming file.
    if (sStored.GetIsEmpty()) return sStored;
    // The substitution comes first because the test for a relative path must see the path that
    // will really be used.
    const BmString sLocal = BmFileName::ToLocalPath(bmSessionUi::BatchPathSubstitution(sStored).GetCString());
    // A relative path (a bare name too) belongs to the folder of the file that names it,
    // never to the process's working directory.
    if (sBesideFile.GetIsEmpty() || !QFileInfo(Q(sLocal)).isRelative()) return sLocal;
    // cleanPath folds the dots: "../data/a.txt" named by a file in /home/s becomes
    // /home/data/a.txt. Nothing here tests that the file exists.
    return B(QDir::cleanPath(QFileInfo(Q(sBesideFile)).absolutePath() + QChar('/') + Q(sLocal)));
} catch (BmException& e) {
    e.AddCallpath("StoredPathInPlace()", kClass);
    throw;
}

BmString frmSession::ResolveStoredPath(const BmString& sStored, const BmString& sBesideFile)
try {
    if (sStored.GetIsEmpty()) return sStored;
    // StoredPathInPlace gives the first candidate, which is also the answer when neither place
    // holds the file, so a caller must still test the result for existence.
    const BmString sInPlace = StoredPathInPlace(sStored, sBesideFile);
    const QString sPath = Q(sInPlace);
    if (QFileInfo(sPath).isFile()) return sInPlace;
    // Not where it was stored: the file of that name beside the naming file, else the place
    // it names, which the caller reports missing.
    if (!sBesideFile.GetIsEmpty()) {
        // Only the last part of the stored path is kept: for /old/sub/rates.csv named by a session
        // in /new the file tried is /new/rates.csv.
        const QString sBeside = QFileInfo(Q(sBesideFile)).absolutePath() + QChar('/') + QFileInfo(sPath).fileName();
        if (QFileInfo(sBeside).isFile()) return B(sBeside);
    }
    return sInPlace;
} catch (BmException& e) {
    e.AddCallpath("ResolveStoredPath()", kClass);
    throw;
}

// Tells the user why a file is needed and asks for one. On true sFile holds the chosen file; on
// false the user chose none and sFile is unchanged. A choice that is not a file ends in a
// notification exception instead.
bool frmSession::DemandValidDataFileFromUser(BmString& sFile, bool bTemplate)
try {
    const QString sName = Q(sFile);
    // A template asks for a new data file whether or not the old one exists, so its text speaks of
    // replacing; the other text is for a file that was not found.
    if (bTemplate)
        dlgWarning::Ask(QStringLiteral("Choose a new Data file to replace \"%1\".\n\nIf there are any changes to a variable's name "
                                       "or format, you will have to adjust them through the appropriate variable Define buttons.")
                            .arg(sName),
                        -1);
    else
        Prompter::Current().Message(
            QStringLiteral("Warning"),
            QStringLiteral("Data file \"%1\" does not exist or has been moved.\nYou will have to browse to find it.").arg(sName),
            PromptIcon::Warning);
    m_bNeedsToBeSaved = true;
    const QFileInfo info(sName);
    // absolutePath() of a bare name would give the process's working directory, so the folder is
    // taken only from a name with a slash. Otherwise the main window's last open folder is
    // offered.
    QString sDirectory = sName.contains(QChar('/')) ? info.absolutePath() : QString();
    if (sDirectory.isEmpty() && m_pMainForm != nullptr) sDirectory = m_pMainForm->GetLastOpenDirectory();
    PromptRequest request;
    request.kind = PromptKind::OpenFile;
    request.title = QStringLiteral("Select Input Data File");
    request.directory = sDirectory;
    request.fileName = info.fileName();
    request.filter = QStringLiteral("Input Data Files (*.csv, *.gz, *.txt, *.xlsx, *.xls)|*.csv; *.gz; *.txt; *.xlsx; *.xls;");
    const QStringList chosen = Prompter::Current().AskFiles(request);
    if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
    if (!QFileInfo(chosen.front()).isFile())
        BmException::GenerateNotification("You cannot open the session without a valid data file.", kClass);
    sFile = B(chosen.front());
    return true;
} catch (BmException& e) {
    e.AddCallpath("DemandValidDataFileFromUser()", kClass);
    throw;
}

// The file chosen in place of a missing one is the session's data file from now on, before
// anything reads it: the cohort list, the preview and the run read the session's file (for
// a workbook, its text file, converted here as at opening).
bool frmSession::UseReplacementDataFile(const BmString& sFile)
try {
    if (!m_pSession) return false;
    m_pSession->SetString(bmSession::STR_DATA_FILE, sFile.GetCString());
    // The cohort manager was made for the former data file, so it is dropped together with that
    // file's name.
    m_pCohortManager.reset();
    if (!BmIsWorkbookFileName(sFile.GetCString())) return true;
    bool bCancelled = false;
    // The session already names the new workbook at this point, which ConvertWorkbook needs, since
    // it takes the name from the session.
    if (ConvertWorkbook(bCancelled)) return true;
    if (!bCancelled)
        Prompter::Current().Message(QStringLiteral("Error"), QStringLiteral("Unable to import Excel spreadsheet."),
                                    PromptIcon::Error);
    // The session keeps the new name on this path too, though there is no converted text to read.
    // A cancel comes here without a message.
    return false;
} catch (BmException& e) {
    e.AddCallpath("UseReplacementDataFile()", kClass);
    throw;
}

// ---------------------------------------------------------------- checksum

QString frmSession::ComputeChecksumForFile(const QString& sFileName)
try {
    // Works from the file name alone and does not use the window's m_dataCache, unlike the two
    // methods below.
    return bmDataFileCache::ChecksumOfFile(sFileName);
} catch (BmException& e) {
    e.AddCallpath("ComputeChecksumForFile()", kClass);
    throw;
}

// Replaces the session's checksum with that of the current data file, so a comparison with the
// stored one has to come first. setupFromFileName calls this last, after setupFromSessionFile has
// compared. Without a session or a data file the old value stays.
void frmSession::StoreSessionChecksum()
try {
    const BmString sFile = dataFile();
    if (!m_pSession || !Exists(sFile)) return;
    m_pSession->SetDataFileChecksum(m_dataCache.Checksum(Q(sFile)).toUtf8().constData());
} catch (BmException& e) {
    e.AddCallpath("StoreSessionChecksum()", kClass);
    throw;
}

// True means no difference was found, which includes the cases with nothing to compare: a file
// version below 4.6, no stored checksum, or no data file. A difference is also kept in
// m_bShowCheckSumMessage, so the caller may ignore the result.
bool frmSession::CheckSessionChecksumAgainstCurrentDatafile(const BmString& sDataFile)
try {
    if (!m_pSession || m_pSession->GetFileVersionAsDouble() < 4.6) return true;
    BmString sStored;
    m_pSession->GetDataFileChecksum(&sStored);
    if (sStored.GetIsEmpty() || !Exists(sDataFile)) return true;
    if (Q(sStored) == m_dataCache.Checksum(Q(sDataFile))) return true;
    m_bShowCheckSumMessage = true;
    return false;
} catch (BmException& e) {
    e.AddCallpath("CheckSessionChecksumAgainstCurrentDatafile()", kClass);
    throw;
}

// ---------------------------------------------------------------- workbooks

bool frmSession::ConvertWorkbook(bool& bCancelled)
try {
    // A false result has two meanings that callers tell apart by this flag: set, the user stopped
    // the import and no error is shown; clear, the import failed.
    bCancelled = false;
    if (!bmReadExcel::ServesFileKind(DataFileOf(*m_pSession).GetCString())) return false;
    // The window keeps one temporary text file at a time. The former one must go before its name
    // is overwritten below, or nothing would remember to delete it.
    removeTemporaryTextFile();
    BmString sTemp;
    bmReadExcel::CreateTemporaryTextFile(sTemp);
    // The name is kept before the conversion starts, so that each failure path below can delete a
    // half-written file through removeTemporaryTextFile().
    m_sTemporaryTextFile = sTemp;
    bool bError = false;
    frmReadData dlg(m_pSession.get(), &bError, &bCancelled, "Import Excel", "Importing Excel Spreadsheet...", false, this);
    const bool bBatch = bmRunShell::Current().IsBatch();
    if (bBatch) dlg.SetSilentExecution();
    bool bCompleted = false;
    QEventLoop loop;
    // The job may finish before loop.exec() is reached, and quitting a loop that is not running
    // has no effect. The flag remembers the end of the job, so the wait below is skipped instead
    // of lasting forever.
    connect(&dlg, &frmReadData::jobCompleted, &loop, [&] {
        bCompleted = true;
        loop.quit();
    });
    dlg.SetExcelCreateTextFile(Q(sTemp));
    // Called when the job has been handed to the dialog but before a window is shown or a loop
    // waits.
    if (ConversionStartedHook()) ConversionStartedHook()(dlg.GetTracker());
    if (!bBatch) {
        PromptRequest request;
        request.kind = PromptKind::Dialog;
        request.dialog = QStringLiteral("frmReadData");
        request.title = QStringLiteral("Import Excel");
        request.text = QStringLiteral("Importing Excel Spreadsheet...");
        request.buttons = PromptCancel;
        request.defaultButton = PromptOk;
        // The dialog is run only if the job is still open when the prompter gets to it; a job that
        // is already done answers OK at once.
        Prompter::Current().RunDialog(request, [&] { return bCompleted ? int(PromptOk) : dlg.exec(); });
    }
    // A prompter that does not show the window (a test) waits for the job here.
    if (!bCompleted) loop.exec();
    // The flags alone are not enough: a job that reports no error but leaves no text file counts
    // as failed as well.
    if (bCancelled || bError || !QFileInfo(Q(sTemp)).isFile()) {
        removeTemporaryTextFile();
        return false;
    }
    // The session learns of the text file only after a complete conversion, so it is not pointed
    // at one that was removed above.
    m_pSession->SetTempInputFileName(sTemp.GetCString());
    return true;
} catch (BmException& e) {
    removeTemporaryTextFile();
    e.AddCallpath("ReadDataFromExcel()", kClass);
    throw;
}

void frmSession::setDelimiterAndMissingEnabled(bool bEnabled)
{
    for (QRadioButton* r : {rdoTab, rdoSpace, rdoComma, rdoSemiColon, rdoMCSpace, rdoPeriod, rdoNA}) r->setEnabled(bEnabled);
}

void frmSession::removeTemporaryTextFile()
{
    if (m_sTemporaryTextFile.GetIsEmpty()) return;
    QFile::remove(Q(m_sTemporaryTextFile));
    // Clearing the name makes a second call do nothing, so error paths may call this without
    // knowing whether a file was made.
    m_sTemporaryTextFile.Clear();
}

// ConvertWorkbook for stored sessions: a failure is written to the session's load error text,
// which setupFromFileName shows at the end. A cancel adds no text.
bool frmSession::readDataFromExcel(bool& bCancelled)
{
    bCancelled = false;
    // ConvertWorkbook makes the same test but answers with a plain false; testing here first gives
    // this case its own message.
    if (!bmReadExcel::ServesFileKind(DataFileOf(*m_pSession).GetCString())) {
        m_pSession->AddLoadErrorText(
            "You must have Excel (Office 2013 or later) installed on your machine to import an excel spreadsheet.");
        return false;
    }
    if (ConvertWorkbook(bCancelled)) return true;
    if (!bCancelled) m_pSession->AddLoadErrorText("Unable to import Excel spreadsheet.");
    return false;
}

// ---------------------------------------------------------------- setup by kind

void frmSession::buildCohortsForOpen()
{
    // A data file that does not make cohorts still opens: the checks before a save or a
    // run report its errors. A label the session cannot keep is refused here, as when the
    // list is handed to the session.
    try {
        createCohortManager(ageAdjustedCalculation());
    } catch (bmCohortLabelTooLongException&) {
        // This handler stands before the one for BmException, which would otherwise swallow the
        // exception and let the file open.
        throw;
    } catch (BmException&) {
        // Leaves before the label vector and the selection are touched, so the stored cohort
        // selection stays as it was loaded.
        return;
    }
    // The labels must be made before the counts below are compared, since the number of cohorts is
    // taken from the label vector.
    createCohortLabelVector();
    const int iStored = m_pSession->GetUserSelectedUseCohortSize();
    const int iCohorts = static_cast<int>(m_pSession->GetCohortLabelVector().GetNumElements());
    // A stored size of 0 means there is no selection to protect, and 0 cohorts give nothing to
    // compare with. A stored selection for 6 cohorts against data that makes 8 is reset.
    if (iStored > 0 && iCohorts > 0 && iStored != iCohorts) {
        // Flags for a cohort list of another length would land on other cohorts.
        Prompter::Current().Message(
            QStringLiteral("Cohort Selection Reset"),
            QStringLiteral("The session stores a selection for %1 cohorts, but its data file makes %2 cohorts.  Every "
                           "cohort is selected for execution again; use Exclude... on the Input tab to exclude cohorts.")
                .arg(iStored)
                .arg(iCohorts),
            PromptIcon::Warning);
        m_pSession->ClearUserSelectedCohortsVector();
        m_vSelectedNodes.clear();
        m_bNeedsToBeSaved = true;
    }
    // With no selection, whether none was stored or it was just cleared, every cohort is selected.
    // A selection of the right length passes untouched.
    if (m_pSession->GetUserSelectedUseCohortSize() == 0) m_pSession->SetSelectCohortsVector(true);
}

bool frmSession::SetupSession(const QString& sFileName, double dFontFactor)
try {
    // A factor of zero or below means no scaling.
    m_dFontFactor = dFontFactor <= 0.0 ? 1.0 : dFontFactor;
    m_iNumCores = static_cast<short>(bmRegistry().GetNumThreads());
    const bool bOk = setupFromFileName(B(sFileName));
    if (!bOk) {
        // A failed opening leaves an empty session rather than the half-loaded one, so m_pSession
        // can still be used while the window closes.
        m_pSession = std::make_unique<bmSession>();
        removeTemporaryTextFile();
        close();
        return false;
    }
    // The current version is written only after the opening, because the tests for versions below
    // 4.6 and 4.7 need the one the session was loaded with.
    m_pSession->SetString(bmSession::STR_FILE_VERSION, FILE_VERSION);
    m_sSessionFileName = B(sFileName);
    SetCohortsSelectedLabel();
    SetSessionFootnote();
    return true;
} catch (BmException& e) {
    e.AddCallpath("Setup(const char*)", kClass);
    throw;
}

bool frmSession::setupFromFileName(const BmString& sFileName)
{
    // Every step of the opening asks the same lines: they are read once.
    const bmDataFileCache::Hold hold(m_dataCache);
    // Collects the errors found here. They join those the setup methods add to the session itself,
    // and both are shown in one dialog at the end.
    BmString sError;
    if (sFileName.GetIsEmpty()) sError << "Invalid filename./n";
    else if (!Exists(sFileName)) sError << "File " << sFileName << " does not exist./n";
    m_dPreviousShiftValue = 0.0;
    m_vsColumns.clear();
    m_bShowLastObsJumpMessage = false;
    m_bLoading = true;
    bool bSessionOpened = true;
    bool bCancelled = false;
    bool bNewSession = true;
    m_pSession = std::make_unique<bmSession>();
    int iType = bmSession::UNKNOWN_FILE;
    if (sError.GetIsEmpty()) {
        try {
            iType = bmSession::GetFileType(sFileName);
        } catch (BmException& e) {
            m_bLoading = false;
            // A notification goes on to the caller, with the loading flag already taken back. Any
            // other error makes the type unknown, which ends in the "unable to open" text below.
            if (e.GetLevel() == BmException::LevelNotification) throw;
            iType = bmSession::UNKNOWN_FILE;
        }
    }
    m_iFileType = iType;
    if (!sError.GetIsEmpty()) {
        // Reported below.
    } else if (iType == bmSession::SESSION_FILE || iType == bmSession::TEMPLATE_FILE) {
        bNewSession = false;
        // The result can be false with no error text, for example when the user does not choose a
        // data file; the opening then fails without the error dialog.
        bSessionOpened = setupFromSessionFile(sFileName, iType == bmSession::TEMPLATE_FILE, sError, bCancelled);
    } else if (iType == bmSession::RDK_DIC_FILE) {
        if (setupFromDictionary(sFileName)) {
            m_bNeedsToBeSaved = true;
            m_pSession->SetString(bmSession::STR_PROGRAM_VERSION, PROGRAM_VERSION);
        }
    } else if (iType == bmSession::DATA_FILE) {
        setupFromDataFile(sFileName, false);
    } else if (iType == bmSession::EXCEL_FILE) {
        // ConvertWorkbook takes the workbook's name from the session, so it must be there first.
        // setupFromDataFile then builds another session, which replaces this one.
        m_pSession->SetString(bmSession::STR_DATA_FILE, sFileName.GetCString());
        if (!bmReadExcel::ServesFileKind(sFileName.GetCString())) {
            sError << "You must have Excel (Office 2013 or later) installed on your machine to perform this action.";
        } else if (ConvertWorkbook(bCancelled)) {
            setupFromDataFile(sFileName, true);
        } else if (!bCancelled) {
            sError << "Unable to import Excel spreadsheet.";
        }
        m_pSession->SetString(bmSession::STR_PROGRAM_VERSION, PROGRAM_VERSION);
    } else {
        sError << "Bendmark is unable to open this file:  " << sFileName;
    }
    // The defaults come after the setup, because the setup methods replace m_pSession and would
    // discard anything written earlier. A stored session or template keeps its own settings.
    if (bNewSession && m_pSession) loadNewSessionDefaults();
    m_bLoading = false;
    if (!sError.GetIsEmpty()) m_pSession->AddLoadErrorText(sError);
    if (m_pSession->IsLoadError()) {
        dlgSessionError::Ask(Q(m_pSession->GetLoadErrorText()));
        m_pSession->ClearLoadErrorValues();
        return false;
    }
    // Covers the endings without a load error: a cancelled import, or a setup method that returned
    // false without a text.
    const bool bOk = sError.GetIsEmpty() && !bCancelled && bSessionOpened;
    // By now a stored session has been compared with its data file, so its old checksum may be
    // replaced.
    if (bOk) StoreSessionChecksum();
    m_pSession->SetNumCores(m_iNumCores);
    return bOk;
}

void frmSession::loadNewSessionDefaults()
{
    const bmRegistry registry;
    bmAAPCRanges ranges;
    // The entire-range default is the output display option "AAPC Full Range".
    ranges.SetFullRange(registry.GetSingleOutputDisplayOptionBool(19));
    BmString sList;
    registry.GetOutputDisplayOptionString(0, sList);
    BmVector<int32_t> vLast;
    for (const QString& s : Q(sList).split(QChar(','), Qt::SkipEmptyParts)) {
        bool bOk = false;
        const int i = s.trimmed().toInt(&bOk);
        // Parts that are not whole numbers are skipped: "3, x,,5" gives 3 and 5.
        if (bOk) vLast.AddElement(i);
    }
    ranges.SetLastObsVector(vLast);
    m_pSession->SetAAPCRanges(ranges);
    double dBM = 0, dAPC = 0, dAAPC = 0, dJump = 0, dSeed = 0;
    registry.GetUserDataSessionPref(dBM, dAPC, dAAPC, dJump, dSeed);
    m_pSession->SetInt(bmSession::RANDOM_SEED, static_cast<int32_t>(dSeed));
    m_pSession->SetDouble(bmSession::BENDMARK_ALPHA, dBM);
    m_pSession->SetDouble(bmSession::APC_ALPHA, dAPC);
    m_pSession->SetDouble(bmSession::AAPC_ALPHA, dAAPC);
    m_pSession->SetDouble(bmSession::JUMP_CR_ALPHA, dJump);
    // The flag is saved and put back rather than cleared, since setupFromFileName is still loading
    // when it calls this.
    const bool bWasLoading = m_bLoading;
    m_bLoading = true;
    // The controls were filled from the session before these defaults were set, so they are loaded
    // again here.
    LoadAAPCControls();
    m_bLoading = bWasLoading;
    // The settings' final-selected-model default is for sessions made here; a stored
    // session keeps its own choice, or a batch run would use another one than its file holds.
    if (m_pSession->GetInt(bmSession::AAPC_CI_METHOD) == bmSession::CI_EMPIRICAL_QUANTILE) {
        // Keeps the box from sending its signals while the program, not the user, sets it.
        const QSignalBlocker block(chkEmpQFSMOnly);
        chkEmpQFSMOnly->setChecked(registry.GetFSMDefault());
    }
}

void frmSession::setupFromDataFile(const BmString& sFileName, bool bWorkbook)
try {
    edtInputFile->setText(Q(sFileName));
    const BmString sData = bWorkbook ? m_sTemporaryTextFile : sFileName;
    // The session is built apart and moved into m_pSession only when its variables have been read,
    // so an exception before that leaves the window's session as it was.
    auto pSession = std::make_unique<bmSession>();
    pSession->SetString(bmSession::STR_DATA_FILE, sFileName.GetCString());
    if (bWorkbook) pSession->SetTempInputFileName(sData.GetCString());
    // The delimiter is guessed first, because the guess about the header line needs it to split
    // the lines into columns.
    const int iDelimiter = GuessInitialDelimiter(m_dataCache.Lines(sData));
    pSession->SetInt(bmSession::DELIMITER, iDelimiter);
    pSession->SetBool(bmSession::HAS_HEADER_LINE, GuessColumnHeaders(m_dataCache.Lines(sData), iDelimiter));
    pSession->SetBool(bmSession::DEP_VAR_CALCULATED, false);
    pSession->SetInt(bmSession::HETER_ERRORS, bmSession::HETER_CONSTANT);
    pSession->SetString(bmSession::STR_FILE_VERSION, FILE_VERSION);
    pSession->SetString(bmSession::STR_PROGRAM_VERSION, PROGRAM_VERSION);
    // The variables are read from the text file the data reader will read.
    if (bWorkbook) pSession->SetString(bmSession::STR_DATA_FILE, sData.GetCString());
    pSession->CreateVariblesFromDataFile(m_dataCache.Opener());
    // The name is put back at once, so the session refers to the user's workbook and not to a
    // temporary file that will be deleted.
    if (bWorkbook) pSession->SetString(bmSession::STR_DATA_FILE, sFileName.GetCString());
    pSession->SetNumCores(m_iNumCores);
    m_pSession = std::move(pSession);
    loadIntoControls(true);
    // Set after loadIntoControls, which fills the window from the session and could undo an
    // earlier choice.
    if (HasOnlyTwoColumns(m_dataCache.Lines(sData), iDelimiter)) cmbHetErrors->setCurrentIndex(HET_CONSTANT);
    if (bWorkbook) {
        // The text of a converted workbook has a fixed delimiter. Unlike
        // setDelimiterAndMissingEnabled, this leaves the buttons for missing values as they are.
        for (QRadioButton* r : {rdoTab, rdoSpace, rdoComma, rdoSemiColon}) r->setEnabled(false);
    }
    m_bNeedsToBeSaved = true;
} catch (BmException& e) {
    e.AddCallpath("SetupFromDataFile()", kClass);
    throw;
}

// Fills the window from m_pSession, which must be complete by now: the callers set delimiter,
// header line and formats first. Node selections kept in the window are replaced by those of the
// session.
void frmSession::loadIntoControls(bool bFromNewDataFile)
{
    m_dPreviousShiftValue = m_pSession->GetDouble(bmSession::SHIFT_DATA_POINTS);
    m_wIndVarPrec = static_cast<short>(m_pSession->GetInt(bmSession::INDEP_VAR_PRECISION));
    m_vSelectedNodes.clear();
    for (int i = 0; i < m_pSession->GetSelectedNodesVectorSize(); ++i) {
        std::vector<BmString> nodes;
        const BmVector<BmString> v = m_pSession->GetSelectedNodesVector(i);
        for (uint32_t k = 0; k < v.GetNumElements(); ++k) nodes.push_back(v.GetElement(k));
        m_vSelectedNodes.push_back(nodes);
    }
    const bool bWasLoading = m_bLoading;
    // Marks the changes to the controls below as loading. The former value is put back at the end,
    // because this also runs inside an opening that has the flag set.
    m_bLoading = true;
    setDelimiterRadios(m_pSession->GetInt(bmSession::DELIMITER));
    chkHasColumnHeaders->setChecked(m_pSession->GetBool(bmSession::HAS_HEADER_LINE));
    loadColumnsFromSession();
    LoadVariableDropDownLists();
    DrawPreview();
    UpdateControls(bFromNewDataFile);
    // Emptied before reading, so that values of a former data file do not stay in the list.
    m_vsIndependentValues.clear();
    readIndependentValues();
    LoadAAPCControls();
    loadJumpOptions();
    SetComparisonControls();
    SetSessionFootnote();
    m_bLoading = bWasLoading;
}

bool frmSession::setupFromSessionFile(const BmString& sFileName, bool bTemplate, BmString& sError, bool& bCancelled)
try {
    try {
        m_pSession = std::make_unique<bmSession>(sFileName.GetCString());
    } catch (BmFileOpenFailedException&) {
        // An empty session takes the place of the one that could not be read, and the false result
        // carries no error text.
        m_pSession = std::make_unique<bmSession>();
        return false;
    }
    m_bSaveThisFile = false;
    BmString sData = DataFileOf(*m_pSession);
    bool bDelimiterAgain = false;
    if (bTemplate) {
        if (!DemandValidDataFileFromUser(sData, true)) return false;
        bDelimiterAgain = true;
    } else {
        // Found where the session names it (a relative path under its folder) is no move.
        const BmString sInPlace = StoredPathInPlace(sData, sFileName);
        // Compared with sInPlace below to see whether the file was found elsewhere: the two are
        // equal when it lies where the session names it.
        sData = ResolveStoredPath(sData, sFileName);
        BmIO_RequireRegularFile(sData.GetCString(), "data file");
        if (!Exists(sData)) {
            if (!DemandValidDataFileFromUser(sData, false)) return false;
            bDelimiterAgain = true;
        } else if (sData != sInPlace) {
            // The stored path is gone and the file was found beside the session: the session
            // now names another file, so it is unsaved.
            bDelimiterAgain = true;
            m_bNeedsToBeSaved = true;
        }
    }
    // Must come before the reading: readDataFromExcel takes the name from the session, and the
    // formats are checked against the file found, not the one stored.
    m_pSession->SetString(bmSession::STR_DATA_FILE, sData.GetCString());
    if (IsWorkbookName(sData)) {
        if (!readDataFromExcel(bCancelled)) return false;
    }
    // From here on the text is what gets read. sData keeps the name the user knows, which for a
    // workbook is the workbook's.
    const BmString sText = dataFile();
    if (bDelimiterAgain) {
        // Another data file may use another delimiter than the stored one, so it is guessed from
        // the new lines.
        m_pSession->SetInt(bmSession::DELIMITER, GuessInitialDelimiter(m_dataCache.Lines(sText)));
        m_bNeedsToBeSaved = true;
    }
    if (bTemplate)
        m_pSession->SetBool(bmSession::HAS_HEADER_LINE,
                            GuessColumnHeaders(m_dataCache.Lines(sText), m_pSession->GetInt(bmSession::DELIMITER)));
    // Formats for by-variables that have none: each value maps to itself.
    if (m_pSession->GetFileVersionAsDouble() < 4.7 && m_pSession->GetBMVar(bmSession::VAR_INDEPENDENT) != nullptr) {
        const bmVariable* pInd = m_pSession->GetBMVar(bmSession::VAR_INDEPENDENT);
        // The count is rebuilt from the labels for files older than 4.7: ten format lines with the
        // flag in two labels give 2, and a variable without a format gives 0.
        int iExcluded = 0;
        if (pInd->HasFormat()) {
            const BmFormat* pFormat = pInd->GetFormat();
            for (int32_t i = 0; i < pFormat->GetNumLines(); ++i)
                if (pFormat->GetLabel(i).Find(bmSession::DELETE_LINE_FLAG) >= 0) ++iExcluded;
        }
        m_pSession->SetInt(bmSession::NUM_EXCLUDED_INDEP_LINES, iExcluded);
    }
    if (bTemplate) {
        for (int16_t i = 0; i < m_pSession->GetNumByVars(); ++i) {
            bmVariable* pVar = m_pSession->GetByVar(i);
            if (!pVar->HasFormat()) continue;
            // The copy is handed to the variable only when it could be matched to the data.
            BmFormat format(*pVar->GetFormat());
            if (!ReconcileFormatWithData(m_dataCache.Lines(sText), m_pSession->GetInt(bmSession::DELIMITER),
                                         m_pSession->GetBool(bmSession::HAS_HEADER_LINE), m_pSession->GetNumVars(),
                                         pVar->GetPosition(), format)) {
                // Formats of earlier by-variables may already be changed here; that does not
                // matter, as SetupSession drops the session when the opening fails.
                sError << "The new data file must have the same number of data columns as the one used to create this template.";
                return false;
            }
            pVar->SetFormat(&format);
        }
    }
    if (!bTemplate) {
        // Runs before loadIntoControls, so the window shows the corrected formats and takes over
        // the cleared selection.
        const QString sChanges = ReconcileStoredFormats(*m_pSession, sText, m_dataCache);
        if (!sChanges.isEmpty()) {
            // The stored flags belong to the cohorts of the old values: applied to the
            // cohorts of the new ones they would exclude others than the user chose.
            m_pSession->ClearUserSelectedCohortsVector();
            m_vSelectedNodes.clear();
            m_bNeedsToBeSaved = true;
            Prompter::Current().Message(
                QStringLiteral("By-Variable Values Changed"),
                QStringLiteral("The by-variable values stored in the session \"%1\" do not match the data file \"%2\"."
                               "%3\n\nThe formats now list the values of the data file, and every cohort is selected "
                               "for execution again.  Check the by-variable formats and the excluded cohorts, then "
                               "save the session.")
                    .arg(DisplayText(sFileName), DisplayText(sText), sChanges),
                PromptIcon::Warning);
        }
    }
    loadIntoControls(false);
    CheckForByVarFormats();
    edtInputFile->setText(Q(sData));
    if (m_bDataFileProblem) {
        // A preview column headed "<MISSING HEADER>" was found while drawing.
    }
    m_bMaxBMSet = true;
    m_bJumpLocationSet = true;
    buildCohortsForOpen();
    chkHasColumnHeaders->setEnabled(false);
    // The delimiter may be changed by hand only where it was guessed again, and not for a
    // workbook, whose text was written by the conversion.
    setDelimiterAndMissingEnabled(bDelimiterAgain && !IsWorkbookName(sData));
    // Reasons to save found during the opening, such as a moved data file or changed formats, are
    // kept across SetHasChanged(false). A template counts as unsaved in any case.
    const bool bUnsaved = m_bNeedsToBeSaved;
    SetHasChanged(false);
    m_bNeedsToBeSaved = bUnsaved || bTemplate;
    if (!bTemplate) {
        // Only a stored session gives the window its name. A template is a starting point, and its
        // checksum would belong to another data file.
        m_sWindowSessionName = sFileName;
        CheckSessionChecksumAgainstCurrentDatafile(sText);
    }
    return true;
} catch (BmException& e) {
    e.AddCallpath("SetupFromSessionFile()", kClass);
    throw;
}

bool frmSession::setupFromDictionary(const BmString& sDictionary)
try {
    RDKExportDict dictionary(sDictionary.GetCString());
    // A data file named without a folder lies beside the dictionary, whatever the
    // program's working directory.
    {
        // The dictionary file is read once more to get the name as it is written there, which
        // ResolveStoredPath needs to tell a relative path from a full one.
        const BmIniFile ini(sDictionary.GetCString());
        const BmIniSection* pSystem = ini.GetSection("System");
        const BmString sNamed = pSystem != nullptr ? BmString(pSystem->GetString("Output filename")) : BmString();
        const BmString sResolved = ResolveStoredPath(sNamed, sDictionary);
        // If the entry is absent or empty, the name RDKExportDict found by itself is kept.
        if (!sResolved.GetIsEmpty()) dictionary.SetDataFileName(sResolved);
    }
    BmString sData(dictionary.GetDataFileName());
    BmIO_RequireRegularFile(sData.GetCString(), "data file");
    if (!Exists(sData)) {
        BmString sAsked = sData;
        if (!DemandValidDataFileFromUser(sAsked, false)) {
            // Without a data file the real session is not built; this empty one only carries the
            // error text to setupFromFileName, which shows it.
            m_pSession = std::make_unique<bmSession>();
            BmString s;
            s << "Could not find the data file \"" << sData << "\". You cannot open the session without a valid data file.";
            m_pSession->AddLoadErrorText(s);
            return false;
        }
        // The new name goes into the dictionary because the session is built from the dictionary,
        // not from sData.
        dictionary.SetDataFileName(sAsked);
        sData = BmString(dictionary.GetDataFileName());
    }
    m_pSession = std::make_unique<bmSession>(dictionary, false, false);
    if (m_pSession->GetCountPopStdFound()) {
        const int iAnswer = Prompter::Current().Message(
            QStringLiteral("Question About Data"),
            QStringLiteral("Your Ratedesk Dictionary file indicates that the data you are attempting to import into Bendmark "
                           "contains values for Count, Population, and Standard Populations.\n\nDo you want to use this data "
                           "file to calculate Age-Adjusted Rates in Bendmark?"),
            PromptIcon::Question, PromptYes | PromptNo, PromptYes);
        // Only the answer No builds the session a second time, with the last argument changed; Yes
        // keeps the one already made.
        if (iAnswer == PromptNo) m_pSession = std::make_unique<bmSession>(dictionary, false, true);
    }
    // Left before the controls are loaded. The error text stays in the session and is shown by
    // setupFromFileName.
    if (m_pSession->IsLoadError()) return false;
    m_pSession->SetNumCores(m_iNumCores);
    const char c = dictionary.GetFieldDelimiter();
    // Turns the character into the session's delimiter number: a comma gives 2. Any other
    // character gives -1, and the session then keeps the value it has.
    const int iDelimiter = c == '\t' ? 0 : c == ' ' ? 1 : c == ',' ? 2 : c == ';' ? 3 : -1;
    if (iDelimiter >= 0) m_pSession->SetInt(bmSession::DELIMITER, iDelimiter);
    m_pSession->SetBool(bmSession::HAS_HEADER_LINE, dictionary.VarNamesIncluded());
    if (m_pSession->GetBMVarPosition(bmSession::VAR_DISPARITY) > 0) m_pSession->SetBool(bmSession::LOG_LINEAR, false);
    if (m_pSession->GetBool(bmSession::DISPARITY_DICTIONARY)) m_pSession->SetBool(bmSession::USE_DISPLAY_LABELS, true);
    loadIntoControls(false);
    edtInputFile->setText(Q(sData));
    if (HasOnlyTwoColumns(m_dataCache.Lines(sData), m_pSession->GetInt(bmSession::DELIMITER))) cmbHetErrors->setCurrentIndex(HET_CONSTANT);
    const QString sMissing = QString::fromUtf8(dictionary.GetMissingString());
    // A missing string other than "." or "NA", including an empty one, selects rdoMCSpace.
    if (sMissing == QStringLiteral(".")) rdoPeriod->setChecked(true);
    else if (sMissing == QStringLiteral("NA")) rdoNA->setChecked(true);
    else rdoMCSpace->setChecked(true);
    chkHasColumnHeaders->setEnabled(false);
    // The dictionary states the delimiter, the header line and the missing string, so the user
    // cannot change them here.
    setDelimiterAndMissingEnabled(false);
    if (m_pSession->GetFoundRangesInIndepVar())
        Prompter::Current().Message(QStringLiteral("Warning"),
                                    QStringLiteral("One or more year ranges were found in your independent variable.  Bendmark "
                                                   "will skip these entries during calculation."),
                                    PromptIcon::Warning);
    // Comes last, when the session and the controls both hold the dictionary's settings. Data that
    // makes no cohorts does not stop the opening, but a label that is too long does.
    buildCohortsForOpen();
    return true;
} catch (BmException& e) {
    e.AddCallpath("SetupFromDictionary()", kClass);
    throw;
}
