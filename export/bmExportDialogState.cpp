// bmExportDialogState: the export dialog's choices and rules; messages and file dialogs go through the prompter.
#include "export/bmExportDialogState.h"

#include "foundation/BmException.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// Holds the choices of the export dialog and turns them into two results for the writers: a
// DataExportOptions record and one full file name per export file. The constructor derives a base
// name from the input, pre-ticks and enables the boxes, and lets LoadDefaults decode the stored
// settings; the setters change the members after that. Ok rebuilds the names, runs its checks and
// copies the members into the record as its last step, so until then record and names can lag
// behind the choices. The batch fills both through SetExportTextOnlySilent and then
// SetExportOptionsSilent, without a question to the user.
constexpr const char* kClass = "dlgExport";

// The file name parts of the export files, by ExportFiles value (the graph's comes with
// the graph extension, every other with the text extension).
const char* const kFileParts[NUM_EXPORT_FILES] = {
    ".Export.Graph",           ".Export.Data",          ".Export.APC",
    ".Export.AAPC",            ".Export.Model.Estimates", ".Export.Model.Selection",
    ".Export.Selection.Results", ".Export.Comparison",    ".Export.Jump.Model",
    ".Export.MADWD.Results",   ".Export.Final.Selected.Model",
};

using B = bmExportDialogState;

// The file of each box.
int fileOf(B::Box b)
{
    // Boxes and files are numbered differently (BOX_MODEL_ESTIMATES is 1, EXPORT_MODEL_ESTIMATES
    // is 4), so a box must go through this switch before it indexes m_sFileNames. The graph box
    // leaves the switch and gets EXPORT_GRAPH below.
    switch (b) {
    case B::BOX_DATA: return EXPORT_DATA;
    case B::BOX_MODEL_ESTIMATES: return EXPORT_MODEL_ESTIMATES;
    case B::BOX_APC: return EXPORT_APC;
    case B::BOX_AAPC: return EXPORT_AAPC;
    case B::BOX_MODEL_SELECTION: return EXPORT_MODEL_SELECTION;
    case B::BOX_COMPARISON: return EXPORT_COMPARISON;
    case B::BOX_JUMP_MODEL: return EXPORT_JUMP_MODEL;
    case B::BOX_SELECTION_RESULTS: return EXPORT_SELECTION_RESULTS;
    case B::BOX_FINAL_SELECTED_MODEL: return EXPORT_FINAL_SELECTED_MODEL;
    case B::BOX_MADWD_RESULTS: return EXPORT_MADWD_RESULTS;
    case B::BOX_GRAPH:
    case B::NUM_BOXES: break;
    }
    return EXPORT_GRAPH;
}

// A file name without its extension, whatever its length ("a.b.bmo" -> "a.b"; "a" -> "a").
QString withoutExtension(const QString& sPath)
{
    const QFileInfo info(sPath);
    // The suffix is taken from the last path part, so a dot in a folder name does no harm:
    // "/run.v2/out" has no suffix and comes back whole.
    if (info.suffix().isEmpty()) return sPath;
    const QString sName = info.completeBaseName();
    // The folder part is cut from the text as given, which keeps a relative path relative.
    const int iSlash = sPath.lastIndexOf('/');
    return iSlash < 0 ? sName : sPath.left(iSlash + 1) + sName;
}

}  // namespace

bmExportDialogState::bmExportDialogState(const bmExportDialogInput& input, bmExportSettingsStore* pStore)
    : m_input(input), m_pStore(pStore)
{
    // The record starts from the construction values of the export options.
    m_options = DataExportOptions();
    // The first letter of the interval name makes the caption: "Annual" gives "APC", "Monthly"
    // gives "MPC".
    m_sIntervalPC = (m_input.sIntervalName.left(1) + QStringLiteral("PC")).toUpper();

    if (!m_input.bTemporaryOutput) {
        // Made absolute here, once: a relative output name is relative to the working
        // folder it was saved from, and resolving it again against its own folder later
        // would double its folder part.
        const QString sOutput = m_input.sOutputFile.isEmpty() || QFileInfo(m_input.sOutputFile).isAbsolute()
                                    ? m_input.sOutputFile
                                    : QDir::cleanPath(QFileInfo(m_input.sOutputFile).absoluteFilePath());
        m_sDefaultBaseName = withoutExtension(sOutput);
    } else {
        const QString sFolder =
            !m_input.sUserDataPath.isEmpty() && QFileInfo(m_input.sUserDataPath).isDir() ? m_input.sUserDataPath
                                                                                         : m_input.sDocumentsPath;
        // An unsaved run has no name to borrow, so its files start with "export", as in
        // "export.Export.Data.txt".
        m_sDefaultBaseName = QDir(sFolder).filePath(QStringLiteral("export"));
    }
    m_sBaseName = m_sDefaultBaseName;

    // The tab the user came from decides the first ticks. A tab number outside 0 to 5 leaves every
    // box unticked.
    switch (m_input.iCurrentTab) {
    case 0: m_bTicked[BOX_GRAPH] = true; break;
    case 1: m_bTicked[BOX_DATA] = true; break;
    case 2:
        m_bTicked[BOX_MODEL_ESTIMATES] = true;
        if (m_input.bJumpModel) m_bTicked[BOX_JUMP_MODEL] = true;
        break;
    case 3: m_bTicked[BOX_APC] = m_bTicked[BOX_AAPC] = true; break;
    case 4:
        m_bTicked[BOX_MODEL_SELECTION] = true;
        if (m_input.bDataDependent) m_bTicked[BOX_SELECTION_RESULTS] = true;
        if (m_input.bMADWD) m_bTicked[BOX_MADWD_RESULTS] = true;
        break;
    case 5: m_bTicked[BOX_COMPARISON] = true; break;
    default: break;
    }
    // Everything starts enabled and is then narrowed by what the output holds. Data, Model
    // Estimates, Model Selection, Final Selected Model and the graph are not narrowed.
    m_bEnabled.fill(true);
    m_bEnabled[BOX_SELECTION_RESULTS] = m_input.bDataDependent;
    m_bEnabled[BOX_APC] = m_bEnabled[BOX_AAPC] = m_input.bTrends;
    m_bEnabled[BOX_COMPARISON] = m_input.bComparison;
    m_bEnabled[BOX_JUMP_MODEL] = m_input.bJumpModel;
    m_bEnabled[BOX_MADWD_RESULTS] = m_input.bMADWD;

    LoadDefaults();
    refreshControls();
    m_bDefaultsEnabled = false;
}

int bmExportDialogState::option(int index) const
{
    // Without a store each key reads as kMissingKey, so LoadDefaults needs no null check and ends
    // up in its fallback branches.
    return m_pStore != nullptr ? m_pStore->GetSingleExportOption(index, kSection) : kMissingKey;
}

void bmExportDialogState::LoadDefaults()
try {
    // The stored numbers are compared one by one, and whatever matches nothing, 99999 included,
    // takes the last branch. With no stored settings this gives numeric by-variables, CRLF, tab,
    // best fit only, "NA" for missing values and the displayed graph. These replace the initial
    // values of the members, which differ for the models and the missing string.
    const int iByVar = option(8);
    m_eByVarFormat = iByVar == 2   ? DataExportOptions::BYVAR_LABELS
                     : iByVar == 1 ? DataExportOptions::BYVAR_QUOTED_LABELS
                                   : DataExportOptions::BYVAR_NUMERIC;
    m_eLineDelimiter = option(5) == 1 ? DataExportOptions::LINE_LF : DataExportOptions::LINE_CRLF;
    const int iField = option(7);
    m_eFieldDelimiter = iField == 2   ? DataExportOptions::FIELD_SEMICOLON
                        : iField == 1 ? DataExportOptions::FIELD_COMMA
                                      : DataExportOptions::FIELD_TAB;
    // Tested against 0 and not against 1, so a missing key means best fit only.
    m_eModels = option(4) == 0 ? DataExportOptions::ALL_MODELS : DataExportOptions::BEST_FIT_ONLY;
    const int iMissing = option(6);
    m_eMissing = iMissing == 0   ? DataExportOptions::MISSING_BLANK
                 : iMissing == 1 ? DataExportOptions::MISSING_PERIOD
                                 : DataExportOptions::MISSING_NA;
    const int iGraphs = option(11);
    // A stored 2 counts only where all graphs may be exported; in a comparison view it falls back
    // to the displayed graph, the same rule SetGraphExportOptions keeps.
    m_eGraphs = iGraphs == 1                          ? DataExportOptions::GRAPH_BEST_FITS
                : iGraphs == 2 && AllGraphsEnabled() ? DataExportOptions::GRAPH_ALL
                                                      : DataExportOptions::GRAPH_DISPLAYED;
    // The flags are on for exactly 1, so a missing key reads as off.
    m_bAllModelsSameColumn = option(0) == 1;
    m_bByGroupHeaders = option(1) == 1;
    m_bRemoveBestModelFlags = option(2) == 1;
    m_bRemoveBMFlags = option(3) == 1;
    m_bHighResolution = option(12) == 1;
    const int iWidth = option(13);
    const int iHeight = option(14);
    // The sizes are kept as text because the user edits them as text. The missing key has to be
    // caught here, or 99999 would show up as a width.
    m_sWidth = iWidth == kMissingKey ? QStringLiteral("2100") : QString::number(iWidth);
    m_sHeight = iHeight == kMissingKey ? QStringLiteral("1500") : QString::number(iHeight);
    // Has to come after both the models and the same-column flag are loaded: with best fit only, a
    // stored 0 for the flag is overruled here.
    refreshControls();
    // The choices now equal the stored defaults, so there is nothing to save or to load again.
    m_bDefaultsEnabled = false;
} catch (BmException& e) {
    // Adds this method to the call path and passes the same exception on, so the final report can
    // show the way it took.
    e.AddCallpath("LoadDefaults()", kClass);
    throw;
}

void bmExportDialogState::SetDefaults()
try {
    // The record is filled first because the values below are read from it and not from the
    // members. This also turns the size texts into numbers: "2100" is stored as 2100, an empty
    // text as 0.
    setExportOptions();
    if (m_pStore != nullptr) {
        const DataExportOptions& o = m_options;
        // Pairs of key and value. The enumerators go out as plain numbers, so their values and the
        // numbers LoadDefaults compares with must stay in step, as must the key numbers.
        const std::pair<int, int> values[] = {
            {4, o.m_eModels},
            {5, o.m_eLineDelimiter},
            {6, o.m_eMissing},
            {7, o.m_eFieldDelimiter},
            {8, o.m_eByVarFormat},
            {9, o.m_eExportType},
            {11, o.m_eGraphs},
            {3, o.m_bRemoveBMFlags ? 1 : 0},
            {2, o.m_bRemoveBestModelFlags ? 1 : 0},
            {1, o.m_bByGroupHeaders ? 1 : 0},
            {0, o.m_bAllModelsSameColumn ? 1 : 0},
            {10, o.m_bIncludeBendmarkEstimates ? 1 : 0},
            {12, o.m_bHighResolution ? 1 : 0},
            {13, o.m_iWidth},
            {14, o.m_iHeight},
        };
        for (const auto& [index, value] : values) m_pStore->SetSingleExportOption(index, value, kSection);
    }
    Prompter::Current().Message(QStringLiteral("Notice"), QStringLiteral("Default settings saved."),
                                PromptIcon::Information);
    m_bDefaultsEnabled = false;
} catch (BmException& e) {
    e.AddCallpath("OnSetDefaults()", kClass);
    throw;
}

// ---- boxes and choices ----

void bmExportDialogState::SetTicked(Box b, bool bTicked)
{
    // The tick is stored without a look at m_bEnabled. The checks in Ok go by the ticks.
    m_bTicked[b] = bTicked;
    refreshControls();
}

void bmExportDialogState::SetExportAll(bool bTicked)
{
    m_bExportAll = bTicked;
    if (!bTicked) return;
    for (Box b : {BOX_DATA, BOX_GRAPH, BOX_MODEL_ESTIMATES, BOX_MODEL_SELECTION, BOX_FINAL_SELECTED_MODEL})
        m_bTicked[b] = true;
    // These boxes depend on the output, so they are ticked only where enabled. A disabled box
    // keeps the tick it had.
    for (Box b : {BOX_APC, BOX_AAPC, BOX_COMPARISON, BOX_JUMP_MODEL, BOX_SELECTION_RESULTS, BOX_MADWD_RESULTS})
        if (m_bEnabled[b]) m_bTicked[b] = true;
    refreshControls();
}

void bmExportDialogState::SetModels(DataExportOptions::Models e)
{
    m_eModels = e;
    m_bDefaultsEnabled = true;
    // Choosing best fit only switches the same-column flag on. Going back to all models does not
    // restore it: off, best fit, all models ends with the flag on.
    refreshControls();
}
void bmExportDialogState::SetByVarFormat(DataExportOptions::ByVarFormat e)
{
    m_eByVarFormat = e;
    m_bDefaultsEnabled = true;
}
void bmExportDialogState::SetLineDelimiter(DataExportOptions::LineDelimiter e)
{
    m_eLineDelimiter = e;
    m_bDefaultsEnabled = true;
}
void bmExportDialogState::SetFieldDelimiter(DataExportOptions::FieldDelimiter e)
{
    m_eFieldDelimiter = e;
    m_bDefaultsEnabled = true;
}
void bmExportDialogState::SetMissingString(DataExportOptions::MissingString e)
{
    m_eMissing = e;
    m_bDefaultsEnabled = true;
}
void bmExportDialogState::SetGraphExportOptions(DataExportOptions::GraphExportOptions e)
{
    // Refused without a message, and the default buttons stay as they were.
    if (e == DataExportOptions::GRAPH_ALL && !AllGraphsEnabled()) return;
    m_eGraphs = e;
    m_bDefaultsEnabled = true;
}
void bmExportDialogState::SetRemoveBendmarkFlags(bool b)
{
    m_bRemoveBMFlags = b;
    m_bDefaultsEnabled = true;
}
void bmExportDialogState::SetRemoveBestModelFlags(bool b)
{
    m_bRemoveBestModelFlags = b;
    m_bDefaultsEnabled = true;
}
void bmExportDialogState::SetAllModelsSameColumn(bool b)
{
    m_bAllModelsSameColumn = b;
    m_bDefaultsEnabled = true;
    // While best fit only is chosen, a false passed in above is turned back to true here.
    refreshControls();
}
void bmExportDialogState::SetByGroupHeaders(bool b)
{
    m_bByGroupHeaders = b;
    m_bDefaultsEnabled = true;
}
void bmExportDialogState::SetUseHighResolution(bool b)
{
    m_bHighResolution = b;
    m_bDefaultsEnabled = true;
}
// Five characters are enough for the largest size Ok accepts, 10000. "123456" is cut to "12345",
// which Ok then refuses while high resolution is on.
void bmExportDialogState::SetHighResolutionWidth(const QString& s) { m_sWidth = s.left(5); }
void bmExportDialogState::SetHighResolutionHeight(const QString& s) { m_sHeight = s.left(5); }

void bmExportDialogState::refreshControls()
{
    // Final Selected means one model per by-group: one column holds it.
    if (m_eModels == DataExportOptions::BEST_FIT_ONLY) m_bAllModelsSameColumn = true;
}

bool bmExportDialogState::GraphsGroupEnabled() const { return m_bTicked[BOX_GRAPH]; }

bool bmExportDialogState::FormatGroupsEnabled() const
{
    // kNumTableBoxes equals BOX_GRAPH, so the loop covers the table boxes as long as the graph
    // stays behind them in the enum. A new table box belongs before BOX_GRAPH.
    for (int b = 0; b < kNumTableBoxes; ++b)
        if (m_bTicked[b]) return true;
    return false;
}

bool bmExportDialogState::ModelGroupsEnabled() const
{
    // The Final Selected Model table on its own does not switch these groups on, since its model
    // is already settled.
    for (int b = 0; b < kNumTableBoxes; ++b)
        if (b != BOX_FINAL_SELECTED_MODEL && m_bTicked[b]) return true;
    return false;
}

bool bmExportDialogState::SameColumnEnabled() const
{
    // The choice of columns has a meaning only for the data table with several models in it; best
    // fit only forces the flag on.
    return m_bTicked[BOX_DATA] && m_eModels == DataExportOptions::ALL_MODELS;
}

// ---- names ----

const std::array<const char*, 4>& bmExportDialogState::GraphExtensions()
{
    static const std::array<const char*, 4> kExtensions = {".bmp", ".jpg", ".png", ".tiff"};
    return kExtensions;
}

void bmExportDialogState::SetGraphExtension(const QString& s)
try {
    // The match is exact, case and dot included: ".png" passes, "png" and ".PNG" do not. On a
    // refusal the former extension stays.
    for (const char* p : GraphExtensions())
        if (s == QLatin1String(p)) {
            m_sGraphExt = s;
            return;
        }
    BmException::Generatef("\"%s\" is no graph image format; the formats are .bmp, .jpg, .png and .tiff.", kClass,
                           s.toUtf8().constData());
} catch (BmException& e) {
    e.AddCallpath("SetGraphExtension()", kClass);
    throw;
}

QString bmExportDialogState::BrowseDirectory() const
{
    // A relative base is resolved against the output file's folder, as SetFileNames does, and an
    // absolute one stands for itself. With the output "/runs/a.bmo", the base "out/b" gives
    // "/runs/out" and "/tmp/b" gives "/tmp".
    return QFileInfo(QDir(QFileInfo(m_input.sOutputFile).absolutePath()).absoluteFilePath(m_sBaseName)).absolutePath();
}

QString bmExportDialogState::BrowseFileName() const { return QFileInfo(m_sBaseName).fileName(); }

void bmExportDialogState::ApplyBrowseChoice(const QString& sChosen)
{
    if (sChosen.isEmpty()) return;
    const QString sSuffix = QFileInfo(sChosen).suffix();
    // Only the last suffix goes: "/d/run.v2.csv" gives the base "/d/run.v2" and the extension
    // ".csv". The export file names do not change until SetFileNames runs again.
    m_sBaseName = withoutExtension(sChosen);
    m_sExt = sSuffix.isEmpty() ? QStringLiteral(".txt") : QStringLiteral(".") + sSuffix;
}

void bmExportDialogState::Browse()
try {
    ApplyBrowseChoice(Prompter::Current().SaveFile(QStringLiteral("Save Bendmark Export File As"), BrowseDirectory(),
                                                   QStringLiteral("Text File (*.txt)|*.txt|CSV File (*.csv)|*.csv"),
                                                   BrowseFileName()));
} catch (BmException& e) {
    e.AddCallpath("OnBrowseClick()", kClass);
    throw;
}

void bmExportDialogState::SetFileNames()
{
    // A relative base belongs beside the output file, never in the process's working folder.
    const QString sFolder = QFileInfo(m_input.sOutputFile).absolutePath();
    // Blanks around the typed name are dropped and parts such as ".." are resolved. With the
    // output "/runs/a.bmo", the base " b " gives "/runs/b.Export.Data.txt" for the data table.
    const QString sBase = QDir::cleanPath(QDir(sFolder).absoluteFilePath(m_sBaseName.trimmed()));
    for (int i = 0; i < NUM_EXPORT_FILES; ++i)
        m_sFileNames[i] = sBase + QLatin1String(kFileParts[i]) + (i == EXPORT_GRAPH ? m_sGraphExt : m_sExt);
}

QString bmExportDialogState::GetExportFilename(int eFile) const
{
    // The bounds are checked because callers pass a plain int. The names are also empty for valid
    // kinds until SetFileNames has run.
    if (eFile < 0 || eFile >= NUM_EXPORT_FILES) return QString();
    return m_sFileNames[eFile];
}

// ---- OK ----

int bmExportDialogState::LeadingDigits(const QString& s)
{
    int64_t n = 0;
    // Stops at the first character that is no digit: "12px" gives 12, while "-5", " 12" and an
    // empty text give 0, which Ok refuses as a size.
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        n = n * 10 + (c.unicode() - '0');
        // The test comes after the digit is added, so "99999999" ends as 9999999, which still fits
        // an int.
        if (n > 1000000) break;  // far beyond any limit; no overflow
    }
    return static_cast<int>(n);
}

bool bmExportDialogState::checkFieldDelimiter()
{
    // The question is asked for the ".csv" extension alone, in upper or lower case; with another
    // extension a field delimiter passes without it.
    if (m_sExt.compare(QLatin1String(".csv"), Qt::CaseInsensitive) != 0) return true;
    if (m_eFieldDelimiter == DataExportOptions::FIELD_COMMA) return true;
    const int iAnswer = Prompter::Current().Message(
        QStringLiteral("Warning"),
        QStringLiteral("The export files are comma seperated files, but you have not chosen 'Comma' for your field "
                       "delimiter:\n\n") +
            QStringLiteral("\nWould you like to continue with the export?"),
        PromptIcon::Warning, PromptYes | PromptNo, PromptYes);
    return iAnswer == PromptYes;
}

bool bmExportDialogState::checkFilesExist()
{
    // The order in which existing files are listed in the question. A box left out here would have
    // its file replaced without a question.
    const Box order[] = {BOX_DATA,       BOX_GRAPH,           BOX_APC,
                         BOX_AAPC,       BOX_COMPARISON,      BOX_JUMP_MODEL,
                         BOX_MODEL_ESTIMATES, BOX_MODEL_SELECTION, BOX_SELECTION_RESULTS,
                         BOX_FINAL_SELECTED_MODEL, BOX_MADWD_RESULTS};
    QStringList existing;
    // Reads m_sFileNames, so SetFileNames must have run for the current base name and extensions.
    // Unticked boxes are passed over because their files are not written.
    for (Box b : order) {
        if (!m_bTicked[b]) continue;
        const QString sFile = m_sFileNames[fileOf(b)];
        if (QFileInfo::exists(sFile)) existing << sFile;
    }
    if (existing.isEmpty()) return true;
    const QString sText = existing.size() == 1
                              ? existing.front() + QStringLiteral(" already exists.\n") +
                                    QStringLiteral("Would you like to replace?")
                              : existing.join(QStringLiteral(" and\n")) +
                                    QStringLiteral(" already exist.\n Would you like to replace?");
    return Prompter::Current().Message(QStringLiteral("Warning"), sText, PromptIcon::Warning, PromptYes | PromptNo,
                                       PromptYes) == PromptYes;
}

bool bmExportDialogState::Ok()
try {
    // The names come first because checkFilesExist looks them up.
    SetFileNames();
    if (!checkFieldDelimiter()) return false;
    bool bAny = false;
    for (bool b : m_bTicked) bAny = bAny || b;
    if (!bAny) {
        Prompter::Current().Message(QStringLiteral("Warning"),
                                    QStringLiteral("You must have at least one export option selected."),
                                    PromptIcon::Warning);
        return false;
    }
    // The sizes are checked only when they will be used; otherwise an odd text does not hold up
    // the export.
    if (m_bHighResolution) {
        const int w = LeadingDigits(m_sWidth);
        const int h = LeadingDigits(m_sHeight);
        // The limits are inclusive at the top: 10000 passes, 10001 does not. A text without
        // leading digits counts as 0 and is refused.
        if (w <= 0 || w > 10000 || h <= 0 || h > 10000) {
            Prompter::Current().Message(QStringLiteral("Warning"),
                                        QStringLiteral("High Resolution Graphs must have a width and height greater "
                                                       "than zero and less than or equal to 10000."),
                                        PromptIcon::Warning);
            return false;
        }
    }
    // Asked last, so nobody is asked about replacing files for an export that another check then
    // stops. The record is filled after it, and a refusal leaves the record as it was.
    if (!checkFilesExist()) return false;
    setExportOptions();
    return true;
} catch (BmException& e) {
    e.AddCallpath("btnOk_Click()", kClass);
    throw;
}

void bmExportDialogState::setExportOptions()
{
    // Copies the members over the record field by field. Fields not named here keep the values
    // they had, at first those of the constructor's DataExportOptions().
    DataExportOptions& o = m_options;
    o.m_eModels = m_eModels;
    o.m_eByVarFormat = m_eByVarFormat;
    o.m_eLineDelimiter = m_eLineDelimiter;
    o.m_eFieldDelimiter = m_eFieldDelimiter;
    o.m_eMissing = m_eMissing;
    o.m_eGraphs = m_eGraphs;
    o.m_bRemoveBMFlags = m_bRemoveBMFlags;
    o.m_bRemoveBestModelFlags = m_bRemoveBestModelFlags;
    o.m_bAllModelsSameColumn = m_bAllModelsSameColumn;
    o.m_bByGroupHeaders = m_bByGroupHeaders;
    o.m_bHighResolution = m_bHighResolution;
    o.m_iWidth = LeadingDigits(m_sWidth);
    o.m_iHeight = LeadingDigits(m_sHeight);
    o.m_eExportType = DataExportOptions::EXPORT_TEXT;
}

// ---- the batch ----

void bmExportDialogState::SetExportTextOnlySilent()
{
    m_bTicked[BOX_GRAPH] = false;
    // The tick is assigned and not merely added, so ticks set by the constructor for a disabled
    // box are taken away. Final Selected Model is not in the list and keeps its state.
    for (Box b : {BOX_DATA, BOX_APC, BOX_AAPC, BOX_COMPARISON, BOX_JUMP_MODEL, BOX_MODEL_ESTIMATES,
                  BOX_SELECTION_RESULTS, BOX_MODEL_SELECTION, BOX_MADWD_RESULTS})
        m_bTicked[b] = m_bEnabled[b];
    refreshControls();
}

void bmExportDialogState::SetExportOptionsSilent()
{
    // Fills the whole record first, then overrides the choices with fixed values, so a batch does
    // not depend on stored settings. The members stay untouched: a later Ok or SetDefaults would
    // write them over these values.
    setExportOptions();
    DataExportOptions& o = m_options;
    o.m_eByVarFormat = DataExportOptions::BYVAR_NUMERIC;
    o.m_eModels = DataExportOptions::ALL_MODELS;
    o.m_eLineDelimiter = DataExportOptions::LINE_CRLF;
    o.m_eMissing = DataExportOptions::MISSING_PERIOD;
    o.m_eFieldDelimiter = DataExportOptions::FIELD_TAB;
    o.m_eGraphs = DataExportOptions::GRAPH_BEST_FITS;
    o.m_bByGroupHeaders = false;
    o.m_bRemoveBMFlags = false;
    // Set directly in the record because refreshControls forces it only for best fit, and here all
    // models are exported.
    o.m_bAllModelsSameColumn = true;
    o.m_bRemoveBestModelFlags = false;
    o.m_bHighResolution = true;
    o.m_iWidth = 1024;
    o.m_iHeight = 1024;
    // Back to the name derived from the output file, then the names are built, since the driver
    // reads them from here without a call to Ok.
    m_sBaseName = m_sDefaultBaseName;
    SetFileNames();
}
