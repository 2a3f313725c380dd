// frmMain: open-window list, titles, opening by extension, recent files and the new-window location.
#include "app/frmMain.h"

#include "app/bmErrorDisplay.h"
#include "app/bmRegistry.h"
#include "app/bmStartup.h"
#include "app/dlgPreferences.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// Keeps the list of open windows by index, opens files into new windows through the factory, and
// keeps the recent-file list and the batch. An opening takes the next index, has the factory build
// the window, adds the entry and then shows it; the title and position methods look entries up by
// that index. A timer drives the batch: LoadAndExecuteMultipleSessions fills entries and statuses,
// MultipleSessionsUpdate moves the first unfinished entry on through multipleSessionsStep, and
// MultipleSessionsRunEnded reports the end of a run. The recent files are read at construction and
// written back by SaveMRUList.
constexpr const char* kClass = "frmMain";

// Text goes to the settings as UTF-8, which matches the fromUtf8 that reads the paths back in
// SetMRUListAndThreads.
BmString bm(const QString& text) { return BmString(text.toUtf8().constData()); }

} // namespace

// Labels and pattern lists alternate between the bars, so an entry has to be added or removed as a
// pair.
const char* const frmMain::kProgramFilter =
    "Bendmark Files (*.bms,*.bmo, *.bmt)|*.bms;*.bmo;*.bmt|Bendmark Session Files (*.bms)|*.bms|"
    "Bendmark Output Files (*.bmo)|*.bmo|Bendmark Template Files (*.bmt)|*.bmt";
const char* const frmMain::kDataFileFilter =
    "Valid Input Files (*.dic,*.csv, *.gz, *.txt, *.xls, *.xlsx)|*.dic;*.csv;*.gz;*.txt;*.xls;*.xlsx|"
    "Ratedesk Dictionary (*.dic)|*.dic|Text File (*.csv, *.gz, *.txt)|*.csv;*.gz;*.txt|"
    "Excel File (*.xls, *.xlsx)|*.xls;*.xlsx";

frmMain::frmMain(const QStringList& arguments, bmFileWindowFactory& factory)
    : QWidget(nullptr), m_arguments(arguments), m_factory(factory)
{
    setWindowTitle(QStringLiteral("Bendmark"));
    resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
    // This widget owns the window list but is not itself meant to be seen, even if something shows
    // it.
    setAttribute(Qt::WA_DontShowOnScreen);
    // Settings that cannot be read are reported here, and construction still completes, so the
    // program can start without them.
    try {
        SetMRUListAndThreads();
        // A default folder that has gone would start every file dialog nowhere.
        const QString folder = QString::fromUtf8(bmRegistry().GetUserDataPath().GetCString());
        if (QFileInfo(folder).isDir()) m_lastOpenDirectory = folder;
    } catch (BmException& e) {
        e.AddCallpath("frmMain()", kClass);
        DisplayBasisException(e);
    }
}

frmMain::~frmMain()
{
    // An exception that left a destructor would end the program at once, so a failed save is
    // swallowed.
    try {
        SaveMRUList();
    } catch (BmException&) {
        // Nothing can be shown while the program ends.
    }
}

// Indexes are not handed out twice. A window that could not be created leaves a gap, and an old
// index cannot come to mean a newer window.
int frmMain::GetNextFileIndex() { return m_nextFileIndex++; }

void frmMain::AddOpenFile(const openFiles& entry) { m_openFiles.push_back(entry); }

// The pointer leads into m_openFiles: use it before the list changes, and expect null for an index
// that has been removed.
openFiles* frmMain::find(int index)
{
    for (openFiles& entry : m_openFiles) {
        if (entry.iOpenFileIndex == index) return &entry;
    }
    return nullptr;
}

// The cast is sound because the other overload only reads, and the result is const again for the
// caller.
const openFiles* frmMain::find(int index) const { return const_cast<frmMain*>(this)->find(index); }

void frmMain::RemoveOpenFileIndex(int index)
{
    const auto it = std::find_if(m_openFiles.begin(), m_openFiles.end(),
                                 [&](const openFiles& entry) { return entry.iOpenFileIndex == index; });
    // An unknown index ends here, so a second removal of the same window does not send
    // allWindowsClosed again.
    if (it == m_openFiles.end()) return;
    m_openFiles.erase(it);
    if (m_openFiles.empty()) {
        // The error is handled before the signal, so a failed save of the recent files does not
        // keep allWindowsClosed from being sent.
        try {
            SaveMRUList();
        } catch (BmException& e) {
            e.AddCallpath("RemoveOpenFileIndex(int)", kClass);
            DisplayBasisException(e);
        }
        emit allWindowsClosed();
    }
}

QString frmMain::GetOpenFileTitle(int index) const
{
    const openFiles* entry = find(index);
    return entry ? entry->sTitle : QStringLiteral("Unnamed File");
}

void frmMain::SetOpenFileTitle(int index, const QString& title)
{
    // A title for an index not yet in the list is dropped. The entry is added after the factory
    // returns, so a title set during creation has no effect.
    if (openFiles* entry = find(index)) entry->sTitle = title;
}

void frmMain::UpdateFileTitle(int index, const QString& title) { SetOpenFileTitle(index, title); }

void frmMain::SaveUnsaveTitle(int index, bool unsaved)
{
    if (openFiles* entry = find(index); entry && entry->theStartForm) entry->theStartForm->UpdateTitleSave(unsaved);
}

void frmMain::SetStartTitleSaveEnabled(int index, bool enabled)
{
    if (openFiles* entry = find(index); entry && entry->theStartForm) entry->theStartForm->SetTitleSaveEnabled(enabled);
}

QPoint frmMain::GetFormStartPoint(int index) const
{
    const openFiles* entry = find(index);
    return (entry && entry->theStartForm) ? entry->theStartForm->Geometry().topLeft() : QPoint(0, 0);
}

QPoint frmMain::GetFormCenterPoint(int index) const
{
    const openFiles* entry = find(index);
    if (!entry || !entry->theStartForm) return QPoint(0, 0);
    const QRect r = entry->theStartForm->Geometry();
    // Half the size is added by whole-number division: left 100 and width 801 give x = 500.
    return r.topLeft() + QPoint(r.width() / 2, r.height() / 2);
}

// Shifts the new window from the calling one so that both can be seen, then moves it back inside
// the screen.
QPoint frmMain::NewFileLocation(const QPoint& point, const QRect& screen, const QSize& window)
{
    QPoint p = point + QPoint(LEFT_OFFSET, TOP_OFFSET);
    // The right and bottom edges first, so that a window larger than the screen keeps its
    // top-left corner on the screen.
    p.setX(std::min(p.x(), screen.left() + screen.width() - window.width()));
    p.setY(std::min(p.y(), screen.top() + screen.height() - window.height()));
    // For a 1000 wide window on an 800 wide screen starting at 0, the right-edge limit gives at
    // most x = -200, and this step raises it to 0.
    p.setX(std::max(p.x(), screen.left()));
    p.setY(std::max(p.y(), screen.top()));
    return p;
}

QPoint frmMain::GetNewFileLocation(const QPoint& point) const
{
    // The available area of the screen the calling window is on, with a new window's default
    // size: its own size is known once its content is set, and the window keeps itself inside
    // this area then.
    const QScreen* screen = QGuiApplication::screenAt(point);
    // The point can lie outside all screens, for example after a monitor was unplugged. Without a
    // primary screen either, the default window size serves as the area.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, DEFAULT_WIDTH, DEFAULT_HEIGHT);
    // The size is cut to the area, so a small screen is not treated as if the window were larger
    // than it.
    return NewFileLocation(point, area, QSize(DEFAULT_WIDTH, DEFAULT_HEIGHT).boundedTo(area.size()));
}

QString frmMain::EntryTitle(StartType kind, int index, const QString& path, bool firstWindow)
{
    switch (kind) {
    case START_PAGE:
        // The first start window has no number; later ones show their index so that they can be
        // told apart.
        return firstWindow ? QStringLiteral("Bendmark Regression Program")
                           : QStringLiteral("Bendmark Regression Program - ") + QString::number(index);
    case START_SESSION: return QStringLiteral("Bendmark Session - ") + path;
    case START_OUTPUT_FILE: return QStringLiteral("Bendmark Output - ") + path;
    // A retrieved session has no file path of its own yet, so its index stands in the title.
    case START_RETRIEVED_SESSION: return QStringLiteral("Bendmark Session - ") + QString::number(index);
    default: return QString(); // a run's output window is titled by its progress window
    }
}

// Opens one file in its own window. Failures are shown here and not returned; a caller learns the
// result from the opened flag.
void frmMain::OpenBendmarkFile(const QString& path, const QPoint& point, bool sample)
try {
    // Cleared first, so that the early returns and an error before the window is listed all read
    // as not opened, whatever the previous file did.
    m_opened = false;
    Prompter& prompter = Prompter::Current();
    if (!QFileInfo(path).isFile()) {
        // A question mark in the path of a missing file is taken as the trace of a character that
        // could not be represented, which gets its own message.
        if (path.contains('?')) {
            prompter.Message(QStringLiteral("Cannot Open File!"),
                             QStringLiteral("Bendmark cannot open files with characters not in the Latin character "
                                            "set. Your file name: ") +
                                 path,
                             PromptIcon::Error);
        } else {
            prompter.Message(QStringLiteral("Error"),
                             QStringLiteral("Bendmark was unable to open the file \"") + path +
                                 QStringLiteral("\".  \n\nPlease double check that it still exists."),
                             PromptIcon::Error);
        }
        return;
    }
    // Only the last suffix counts and case does not matter: "Data.TXT.GZ" is judged as "gz".
    const QString extension = QFileInfo(path).suffix().toLower();
    // IsBatchRunnableEntry holds the same list. Change both together, or the batch will refuse a
    // type that opens here, or accept one that does not.
    const QStringList sessionKinds = {"bms", "dic", "txt", "csv", "gz", "xls", "xlsx", "bmt"};
    StartType kind;
    if (sessionKinds.contains(extension)) {
        kind = START_SESSION;
    } else if (extension == QLatin1String("bmo")) {
        kind = START_OUTPUT_FILE;
    } else {
        prompter.Message(QStringLiteral("Error"), QStringLiteral("Bendmark cannot open this type of file."),
                         PromptIcon::Error);
        return;
    }
    openFiles entry;
    entry.iOpenFileIndex = GetNextFileIndex();
    entry.eWindowType = kind;
    entry.sTitle = sample ? path : EntryTitle(kind, entry.iOpenFileIndex, path);
    // The session argument is filled for session kinds alone; an output file passes an empty one.
    entry.theStartForm = m_factory.Create(*this, kind, entry.iOpenFileIndex, path,
                                          kind == START_SESSION ? path : QString(), GetNewFileLocation(point));
    if (entry.theStartForm == nullptr) {
        prompter.Message(QString(), QStringLiteral("Import of data file failed."), PromptIcon::Error);
        return;
    }
    // Listed before it is shown, so that calls made by index while the window comes up find their
    // entry.
    AddOpenFile(entry);
    // Set before the window is shown and the recent list is saved: an error in those later steps
    // still counts the file as opened.
    m_opened = true;
    if (m_updateAvailable) entry.theStartForm->ShowUpdateLink();
    entry.theStartForm->ShowWindow();
    // Reached only after the window was created, so a path that failed to open does not enter the
    // recent files.
    UpdateMRUList(path);
    SaveMRUList();
} catch (BmException& e) {
    e.AddCallpath("OpenBendmarkFile()", kClass);
    DisplayBasisException(e);
}

void frmMain::OpenStartWindow(const QPoint& point, bool firstWindow)
try {
    openFiles entry;
    entry.iOpenFileIndex = GetNextFileIndex();
    entry.eWindowType = START_PAGE;
    entry.sTitle = EntryTitle(START_PAGE, entry.iOpenFileIndex, QString(), firstWindow);
    // The first window takes the point as it is; later ones are shifted from the calling window
    // and kept on the screen.
    entry.theStartForm = m_factory.Create(*this, START_PAGE, entry.iOpenFileIndex, QString(), QString(),
                                          firstWindow ? point : GetNewFileLocation(point));
    if (entry.theStartForm == nullptr) return;
    AddOpenFile(entry);
    // A held first window is already created and listed, but stays hidden until ShowFirstWindow.
    if (firstWindow && m_firstWindowHeld) return;
    if (m_updateAvailable) entry.theStartForm->ShowUpdateLink();
    entry.theStartForm->ShowWindow();
} catch (BmException& e) {
    e.AddCallpath("OpenStartWindow()", kClass);
    DisplayBasisException(e);
}

void frmMain::CreateFirstWindow(const QPoint& point)
{
    // Has to be raised before OpenStartWindow, which tests it to decide whether to show the
    // window.
    m_firstWindowHeld = true;
    OpenStartWindow(point, true);
}

void frmMain::ShowFirstWindow()
{
    if (!m_firstWindowHeld) return;
    // Lowered at once, so a second call returns without showing the window again.
    m_firstWindowHeld = false;
    for (const openFiles& entry : m_openFiles) {
        // The held window is found by index 0, so it must be the first to take an index. Its
        // window pointer needs no test, because OpenStartWindow does not list an entry without
        // one.
        if (entry.iOpenFileIndex != 0) continue;
        if (m_updateAvailable) entry.theStartForm->ShowUpdateLink();
        entry.theStartForm->ShowWindow();
    }
}

void frmMain::OnOpenFileClick(const QPoint& point)
try {
    const QStringList files =
        Prompter::Current().OpenFiles(QStringLiteral("Open"), m_lastOpenDirectory, QString::fromLatin1(kProgramFilter));
    (void)OpenChosenFiles(files, point);
} catch (BmException& e) {
    e.AddCallpath("OnOpenFileClick()", kClass);
    DisplayBasisException(e);
}

// Opens the files one by one and returns how many opened: three files with one missing give 2. A
// failed file has shown its message already and does not stop the rest.
int frmMain::OpenChosenFiles(const QStringList& files, const QPoint& point)
{
    if (!files.isEmpty()) m_lastOpenDirectory = QFileInfo(files.back()).absolutePath();
    QPoint at = point;
    int opened = 0;
    for (const QString& file : files) {
        OpenBendmarkFile(file, at);
        if (GetFileOpened()) ++opened;
        // The point moves on even after a failure. The third file starts from two offsets, and
        // GetNewFileLocation adds one more before it limits the position to the screen.
        at += QPoint(LEFT_OFFSET, TOP_OFFSET);
    }
    return opened;
}

bool frmMain::OnNewSessionClickFromStart(const QPoint& point)
try {
    const QString file = Prompter::Current().OpenFile(QStringLiteral("New Session"), m_lastOpenDirectory,
                                                      QString::fromLatin1(kDataFileFilter));
    // An empty name means that the user cancelled. True below tells that a file was chosen, not
    // that it opened.
    if (file.isEmpty()) return false;
    OpenBendmarkFile(file, point);
    m_lastOpenDirectory = QFileInfo(file).absolutePath();
    return true;
} catch (BmException& e) {
    e.AddCallpath("OnNewSessionClickFromStart()", kClass);
    DisplayBasisException(e);
    return false;
}

bool frmMain::RetrieveSession(const bmSession& session, const QString& outputFile, const QPoint& point)
try {
    openFiles entry;
    entry.iOpenFileIndex = GetNextFileIndex();
    // Listed as a plain session, so that lookups by START_SESSION find it; the retrieved kind
    // serves only to pick the numbered title.
    entry.eWindowType = START_SESSION;
    entry.sTitle = EntryTitle(START_RETRIEVED_SESSION, entry.iOpenFileIndex, QString());
    entry.theStartForm =
        m_factory.CreateRetrieved(*this, entry.iOpenFileIndex, session, outputFile, GetNewFileLocation(point));
    if (entry.theStartForm == nullptr) {
        Prompter::Current().Message(QString(), QStringLiteral("Import of data file failed."), PromptIcon::Error);
        return false;
    }
    AddOpenFile(entry);
    entry.theStartForm->SetCaption(QStringLiteral("Bendmark - ") + QFileInfo(outputFile).fileName());
    if (m_updateAvailable) entry.theStartForm->ShowUpdateLink();
    entry.theStartForm->ShowWindow();
    return true;
} catch (BmException& e) {
    e.AddCallpath("RetrieveSession(BmString)", kClass);
    // Passed on after the call path is added, unlike in the opening methods above: the caller has
    // to handle the error.
    throw;
}

bool frmMain::SameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    // The canonical path resolves links and is empty for a file that does not exist. If either is
    // missing, the cleaned absolute paths are compared, so "/data/./a.bms" still equals
    // "/data/a.bms".
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

void frmMain::UpdateMRUList(const QString& path)
try {
    // Paths keep their case: on this system two spellings are two files.
    const auto it =
        std::find_if(m_mruFiles.begin(), m_mruFiles.end(), [&](const QString& entry) { return SameFile(entry, path); });
    // Removing the old entry before adding the path at the front moves a reopened file to the top
    // instead of listing it twice.
    if (it != m_mruFiles.end()) m_mruFiles.erase(it);
    m_mruFiles.prepend(path);
    while (m_mruFiles.size() > kMaxMRUFiles) m_mruFiles.removeLast();
    refreshRecents();
} catch (BmException& e) {
    e.AddCallpath("UpdateMRUList()", kClass);
    DisplayBasisException(e);
}

void frmMain::refreshRecents()
{
    for (const openFiles& entry : m_openFiles) {
        if (entry.theStartForm) entry.theStartForm->RefreshFileMenuRecents();
    }
}

void frmMain::SaveMRUList()
try {
    bmRegistry settings;
    for (int i = 0; i < m_mruFiles.size(); ++i) settings.SetMRUFile(i, bm(m_mruFiles[i]));
    // The count is written after the paths, and reading stops at it. When the list shrinks from 3
    // to 2, the third stored path may remain but is not read.
    settings.SetNumMRUs(static_cast<int>(m_mruFiles.size()));
} catch (BmException& e) {
    e.AddCallpath("SaveMRUList()", kClass);
    throw;
}

void frmMain::SetMRUListAndThreads()
try {
    bmRegistry settings;
    // The stored count is held within 0 and the limit, so a damaged setting can neither make the
    // loop run on nor overfill the list.
    const int count = std::clamp(settings.GetNumMRUs(), 0, kMaxMRUFiles);
    m_mruFiles.clear();
    for (int i = 0; i < count; ++i) {
        const QString path = QString::fromUtf8(settings.GetMRUFile(i).GetCString());
        // Empty slots are skipped, so the list in memory can be shorter than the stored count.
        if (!path.isEmpty()) m_mruFiles << path;
    }
    m_numberOfThreads = settings.GetNumThreads();
} catch (BmException& e) {
    e.AddCallpath("SetMRUListAndThreads()", kClass);
    throw;
}

// Stores the state for windows opened or shown from now on; windows already on screen are not
// told.
void frmMain::SetUpdate(bool available, const QString& version, const QString& minVersion)
{
    m_updateAvailable = available;
    m_updateVersion = version;
    m_minUpdateVersion = minVersion;
}

// Relative to 96 dots per inch and not below 1: 144 gives 1.5, while 72 stays at 1.0.
double frmMain::GetFontFactor() const { return std::max(1.0, logicalDpiX() / 96.0); }

// Prepares the batch and returns; the entries are run later by the timer. A single file is its own
// one-entry list, otherwise the file holds one path per line.
void frmMain::LoadAndExecuteMultipleSessions(const QString& path, bool exportBMO, bool singleFile, bool debugLog)
try {
    GoogleTestDebugLogActivate(debugLog);
    GoogleTestDebug(QStringLiteral("  frmMain::LoadAndExecuteMultipleSessions - Start"));
    if (!QFileInfo(path).isFile()) {
        m_batchFailed = true;
        // The flag is not raised: the line goes out whatever the state of the batch.
        const bool was = IsMultiSessionExecuteInProgress();
        SetMultiSessionExecuteInProgress(true);
        GoogleTestException(QStringLiteral("  The batch file does not exist: ") + path);
        SetMultiSessionExecuteInProgress(was);
    } else {
        m_batchEntries.clear();
        m_batchStatus.clear();
        m_batchExport = exportBMO;
        if (singleFile) {
            m_batchEntries << path;
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                throw BmException(("The batch list \"" + path + "\" could not be read.").toUtf8().constData(), "frmMain");
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                // Blank lines and surrounding spaces are dropped, so an empty last line does not
                // become a failed entry.
                if (!line.isEmpty()) m_batchEntries << line;
            }
        }
        // Every entry is made absolute once, here, against the folder the batch was started
        // from: the session, its output and every export file then name the same folder,
        // whichever folder a later step resolves them against.
        for (QString& entry : m_batchEntries) entry = QDir::cleanPath(QFileInfo(entry).absoluteFilePath());
        // One status per entry at the same position, all starting at 0. The list has to be
        // complete by now, since MultipleSessionsUpdate uses one index for both.
        m_batchStatus.assign(static_cast<size_t>(m_batchEntries.size()), 0);
        // Lets the next tick act at once instead of waiting out the delay count.
        m_batchActNow = true;
        SetMultiSessionExecuteInProgress(true);
    }
    GoogleTestDebug(QStringLiteral("  frmMain::LoadAndExecuteMultipleSessions - End"));
} catch (BmException& e) {
    e.AddCallpath("LoadAndExecuteSessions()", kClass);
    DisplayBasisException(e);
}

// To be called once: a further call would connect the timer again, and the handler would then run
// twice per tick.
void frmMain::StartMultipleSessionsTimer()
{
    m_batchTimer.setInterval(1);
    connect(&m_batchTimer, &QTimer::timeout, this, [this]() {
        // Ticks that come before a batch has been prepared do nothing.
        if (IsMultiSessionExecuteInProgress()) MultipleSessionsUpdate();
    });
    m_batchTimer.start();
}

void frmMain::MultipleSessionsRunEnded(bool succeeded)
{
    ++m_batchRunsEnded;
    // Failure sticks: a later run that succeeds does not clear it. The flag is reset when the next
    // entry starts.
    if (!succeeded) m_batchRunFailed = true;
    m_batchActNow = true;
}

void frmMain::CloseAllWindows()
{
    while (!m_openFiles.empty()) {
        const size_t before = m_openFiles.size();
        // A copy, because closing the window can remove the entry from the list, and a reference
        // would then point to nothing.
        const openFiles first = m_openFiles.front();
        if (first.theStartForm) first.theStartForm->CloseWindow();
        // A window that refused to close (or has no window) leaves the list all the same,
        // so that the loop always ends.
        if (m_openFiles.size() == before) RemoveOpenFileIndex(first.iOpenFileIndex);
    }
}

void frmMain::BringToFront()
{
    if (!m_openFiles.empty() && m_openFiles.front().theStartForm) m_openFiles.front().theStartForm->BringToFront();
}

void frmMain::failEntry(const QString& entry, const QString& why)
{
    // Two marks with different spans: the entry flag is cleared at the start of the next entry,
    // while the batch flag stays set.
    m_batchEntryFailed = true;
    m_batchFailed = true;
    GoogleTestException(QStringLiteral("  ") + why + QStringLiteral(": ") + entry);
}

bool frmMain::IsBatchRunnableEntry(const QString& entry)
{
    // What the batch can execute is a session: a session or template file, a dictionary or
    // a data file opened as a new session. An output file has nothing to run.
    const QString extension = QFileInfo(entry).suffix().toLower();
    static const QStringList kinds = {"bms", "dic", "txt", "csv", "gz", "xls", "xlsx", "bmt"};
    return kinds.contains(extension);
}

// Returns the windows that were not there when the entry started. They are copies, so callers can
// close windows while looping over the result.
std::vector<openFiles> frmMain::entryWindows() const
{
    std::vector<openFiles> found;
    for (const openFiles& w : m_openFiles) {
        if (m_batchWindowsBefore.count(w.iOpenFileIndex) == 0) found.push_back(w);
    }
    return found;
}

std::vector<openFiles> frmMain::entryWindows(StartType kind) const
{
    std::vector<openFiles> found = entryWindows();
    found.erase(std::remove_if(found.begin(), found.end(), [kind](const openFiles& w) { return w.eWindowType != kind; }),
                found.end());
    return found;
}

// Does one step of an entry and returns its next status; the same status back means wait and try
// again. The normal path is 0 open, 1 start runs, 2 save, 3 wait for the output windows to go, 4
// close, 5 confirm, 99 done. Failures go to 4, or straight to 99 if nothing was opened.
int frmMain::multipleSessionsStep(int status, const QString& entry)
{
    switch (status) {
    case 0:
        m_batchSessionSaved = false;
        m_batchRunFailed = false;
        m_batchEntryFailed = false;
        m_batchRunsStarted = 0;
        m_batchRunsEnded = 0;
        m_batchEntryStart = QDateTime::currentDateTime();
        // The windows that are there before the entry (the start page) stay; whatever the
        // entry opens goes again when it ends.
        m_batchWindowsBefore.clear();
        // Must be recorded before the file is opened, or the entry's own window would count as an
        // old one and would be neither run nor closed.
        for (const openFiles& w : m_openFiles) m_batchWindowsBefore.insert(w.iOpenFileIndex);
        // An entry refused before it opened anything has no window to close: it ends here.
        if (!IsBatchRunnableEntry(entry)) {
            failEntry(entry, QStringLiteral("The batch entry is of a kind the batch cannot run"));
            return entryWindows().empty() ? 99 : 4;
        }
        OpenBendmarkFile(entry, QPoint(0, 0));
        if (!GetFileOpened()) {
            failEntry(entry, QStringLiteral("The batch entry did not open"));
            return entryWindows().empty() ? 99 : 4;
        }
        return 1;
    case 1: {
        const std::vector<openFiles> sessions = entryWindows(START_SESSION);
        for (const openFiles& w : sessions) {
            // A window that refuses to run is not counted, so the later comparison with the ended
            // runs covers just those that did start.
            if (w.theStartForm && w.theStartForm->ExecuteSilent()) ++m_batchRunsStarted;
        }
        if (m_batchRunsStarted == 0) {
            failEntry(entry, QStringLiteral("The batch entry started no run"));
            return 4;
        }
        return 2;
    }
    case 2: {
        if (m_batchRunFailed) {
            failEntry(entry, QStringLiteral("The run of the batch entry was cancelled or failed"));
            return 4;
        }
        if (IsDictionaryEntry(entry) && !m_batchSessionSaved) {
            // Marked before saving, because status 2 is visited repeatedly while a run is going on
            // and the session is to be saved once.
            m_batchSessionSaved = true;
            for (const openFiles& w : entryWindows(START_SESSION)) {
                if (w.theStartForm && !w.theStartForm->SaveSessionSilent(BatchSessionName(entry))) {
                    failEntry(entry, QStringLiteral("The session of the batch entry was not saved"));
                    return 4;
                }
            }
        }
        const std::vector<openFiles> outputs = entryWindows(START_OUTPUT_RUN);
        const QString outputName = BatchOutputName(entry);
        for (const openFiles& w : outputs) {
            if (w.theStartForm && !w.theStartForm->SaveOutputSilent(outputName, m_batchExport)) {
                // The output is saved before the export starts: a failed export leaves a
                // saved output, and the log says which of the two failed.
                const QFileInfo saved(outputName);
                // An output left by an earlier batch must not pass for a new one, so its time is
                // compared with the entry's start. The second of slack covers file times without
                // fractions: a start at 10:00:05.400 still accepts a file stamped 10:00:05.
                const bool outputSaved = saved.isFile() && saved.lastModified() >= m_batchEntryStart.addSecs(-1);
                failEntry(entry, outputSaved ? QStringLiteral("The output of the batch entry was saved to ") +
                                                   outputName + QStringLiteral(", but its export failed")
                                             : QStringLiteral("The output of the batch entry was not saved"));
                return 4;
            }
        }
        // With two runs started and one ended, a missing output is no error yet, and the entry
        // stays at 2.
        if (outputs.empty() && m_batchRunsEnded >= m_batchRunsStarted) {
            // Every run has ended well, yet none left its output window.
            failEntry(entry, QStringLiteral("The run of the batch entry left no output"));
            return 4;
        }
        return outputs.empty() ? 2 : 3;
    }
    // Closes nothing itself; it waits until the entry's output windows have left the list.
    case 3: return entryWindows(START_OUTPUT_RUN).empty() ? 4 : 3;
    case 4: {
        // Every window the entry opened, of whatever kind: its session, an output file, the
        // run's output.
        for (const openFiles& w : entryWindows()) {
            if (w.theStartForm) {
                w.theStartForm->CloseWindow();
            } else {
                RemoveOpenFileIndex(w.iOpenFileIndex);
            }
        }
        // A window still listed keeps the entry at 4, so closing is tried again on a later tick.
        return entryWindows().empty() ? 5 : 4;
    }
    case 5: return entryWindows().empty() ? 99 : 5;
    default: return status;
    }
}

void frmMain::MultipleSessionsUpdate()
{
    // A step that lets the event loop run would allow the timer to call in again; the inner call
    // leaves here, so one step is not started inside another.
    if (m_batchUpdateInProgress) return;
    // Without a request to act, ten ticks are skipped and the eleventh acts. The count does not
    // rise while m_batchActNow is set.
    if (!m_batchActNow && ++m_batchDelayTimer <= 10) return;
    m_batchActNow = false;
    m_batchDelayTimer = 0;
    m_batchUpdateInProgress = true;
    try {
        for (;;) {
            // Entries run strictly in order: the first one below 99 is the current one, and the
            // next has to wait for it.
            size_t current = 0;
            while (current < m_batchStatus.size() && m_batchStatus[current] >= 99) ++current;
            if (current == m_batchStatus.size()) {
                // The timer stops before the windows close, so no further tick starts while they
                // go. An empty list also arrives here at once.
                m_batchTimer.stop();
                CloseAllWindows();
                break;
            }
            const int before = m_batchStatus[current];
            const int next = multipleSessionsStep(before, m_batchEntries[static_cast<int>(current)]);
            GoogleTestDebug(QStringLiteral("  frmMain::MultipleSessionsUpdate - entry ") + QString::number(current) +
                            QStringLiteral(" status ") + QString::number(before) + QStringLiteral(" -> ") +
                            QString::number(next));
            // A step that moved the entry on is followed by the next one at once.
            if (next != before) m_batchActNow = true;
            m_batchStatus[current] = next;
            // An entry that ended at its first step opened nothing the event loop has to
            // finish: the next entry starts in this same call, so that a list of missing
            // entries costs only their messages.
            if (before != 0 || next != 99) break;
        }
    } catch (BmException& e) {
        // Logged before this method adds itself to the call path, so the line shows where the
        // error came from.
        GoogleTestException(QStringLiteral("  MultipleSessionsUpdate - Exception: ") +
                            QString::fromUtf8(e.GetCallpath()));
        e.AddCallpath("LoadAndExecuteSessions()", kClass);
        DisplayBasisException(e);
        // Without this the entry would keep its status and the same failing step would be
        // repeated.
        failCurrent();
    } catch (std::exception& e) {
        GoogleTestException(QStringLiteral("  frmMain::MultipleSessionsUpdate - Exception: ") +
                            QString::fromUtf8(e.what()));
        GoogleTestException(QStringLiteral("                                     Source:    ") +
                            QStringLiteral("frmMain"));
        GoogleTestException(QStringLiteral("                                     Inner:     "));
        failCurrent();
    }
    // Cleared also after an error: the failed entry has moved on to closing its windows.
    m_batchUpdateInProgress = false;
}

void frmMain::failCurrent()
{
    m_batchFailed = true;
    m_batchActNow = true;
    for (size_t i = 0; i < m_batchStatus.size(); ++i) {
        if (m_batchStatus[i] < 99) {
            // An entry at 0 to 3 jumps to closing its windows, while one at 5 stays there, so an
            // error does not send it backwards. Entries after it are left untouched and still run.
            m_batchStatus[i] = std::max(m_batchStatus[i], 4);
            return;
        }
    }
}

void frmMain::SetMRUFiles(const QStringList& files)
{
    // Entries beyond the limit are cut off the end. The settings are not written here; a later
    // SaveMRUList does that.
    m_mruFiles = files.mid(0, kMaxMRUFiles);
    refreshRecents();
}

void frmMain::OnPreferencesClick() { dlgPreferences::Show(*this); }
