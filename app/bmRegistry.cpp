// bmRegistry: creation, repair, locking and the typed getters and setters of the settings file.
#include "app/bmRegistry.h"

#include "app/bmErrorDisplay.h"
#include "app/bmStartup.h"
#include "foundation/BmException.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmIniFile.h"
#include "platform/bmPaths.h"
#include "session/bmConstantTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QString>

#include <charconv>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <sys/stat.h>

namespace {

// Stands between the format and its values in BmGenerateExceptionf, so the first placeholder of a
// format takes the argument after it.
constexpr const char* kClass = "bmRegistry";
// A second instance holding the lock longer than this is taken as hung: the change is
// refused with a message rather than waiting without end.
constexpr int kLockWaitMs = 10000;

// Indexed directly by a Location value, so the order here is tied to that enum. The texts are key
// names in the file: after a renaming, the value stored under the old name is no longer read.
const char* const kLocationKeys[bmRegistry::kNumLocations] = {
    "Help Site", "Product Site", "Maker Site", "Download Page", "Mail Address", "J:", "P:",
};

// GetUserDataSessionPref and SetUserDataSessionPref pair these by position with their four level
// arguments; the order must stay the same in all three places.
const char* const kAlphaKeys[4] = {
    "Alpha Level Bendmark Locations",
    "Alpha Level APC",
    "Alpha Level AAPC",
    "Alpha Level Jump And CR",
};

QString toQ(const BmString& text) { return QString::fromUtf8(text.GetCString()); }

// The folder is made when the settings file names it, so that the default is one that exists.
std::string documentsFolder() { return bmPaths::DefaultDataFolder().toStdString(); }

// Runs before a name table is indexed, because the tables themselves have no bounds check. With a
// count of 5, the indexes 0 to 4 pass and 5 throws "outside 0 to 4".
void checkIndex(int index, int count, const char* what)
{
    if (index < 0 || index >= count) {
        BmGenerateExceptionf("%s index %d is outside 0 to %d.", kClass, what, index, count - 1);
    }
}

// Presence of the key decides, not its value: a key with an empty value counts as there and is
// kept.
void addIfMissing(BmIniSection& section, const char* key, const std::string& value)
{
    if (section.FindKey(key) < 0) section.SetString(key, value.c_str());
}

// The reference points into the given object, so it must not outlive it. The flag is set anew by
// every call; repair uses it for the filter section only.
BmIniSection& sectionOrAppend(BmIniFile& ini, const char* name, bool& wasMissing)
{
    BmIniSection* section = ini.GetSection(name);
    wasMissing = section == nullptr;
    return wasMissing ? *ini.AddSection(name) : *section;
}

// Sections 1 to 9 with the values of a new file, then the empty addresses.
void buildNewFile(BmIniFile& ini)
{
    // Fills the object in memory and writes nothing. Keys left out here, such as the thread count,
    // the alpha levels and the seed, come from repair, which both callers run straight afterwards.
    BmIniSection* s = ini.AddSection(bmRegistry::kOutputDisplay);
    for (int i = 0; i < bmRegistry::kNumOutputOptions; ++i) {
        s->SetString(gvsOutputOptionsName[i].GetCString(), std::to_string(gviOutputOptionsDefaults[i]).c_str());
    }
    s = ini.AddSection(bmRegistry::kOutputString);
    for (int i = 0; i < bmRegistry::kNumOutputStrings; ++i) s->SetString(gvsOutputStringName[i].GetCString(), "");
    s = ini.AddSection(bmRegistry::kGraphDisplay);
    for (int i = 0; i < bmRegistry::kNumGraphOptions; ++i) {
        s->SetString(gvsGraphDisplayOptionsName[i].GetCString(),
                     std::to_string(gviGraphDisplayOptionsDefaults[i]).c_str());
    }
    s = ini.AddSection(bmRegistry::kFilter);
    // The same five values stand in repair for a file without the filter section; change both
    // together, or new and repaired files start out differently.
    const char* const filterDefaults[5] = {"true", "false", "true", "true", "false"};
    for (int i = 0; i < 5; ++i) s->SetString(gvsFilterOptionsName[i].GetCString(), filterDefaults[i]);
    s = ini.AddSection(bmRegistry::kNag);
    for (int i = 0; i < bmRegistry::kNumNagOptions; ++i) s->SetString(gvsNagOptionsName[i].GetCString(), "true");
    // 99999 is also what GetSingleExportOption answers without the section, so "not set" reads the
    // same either way.
    for (const char* name : {bmRegistry::kExportData, bmRegistry::kExportExcel}) {
        s = ini.AddSection(name);
        for (int i = 0; i < bmRegistry::kNumExportOptions; ++i) {
            s->SetString(gvsExportOptionsName[i].GetCString(), "99999");
        }
    }
    s = ini.AddSection(bmRegistry::kMRUList);
    s->SetString("Number MRUs", "0");
    s = ini.AddSection(bmRegistry::kUserData);
    s->SetString("Default Data Directory", documentsFolder().c_str());
    s = ini.AddSection(bmRegistry::kLocations);
    for (const char* key : kLocationKeys) s->SetString(key, "");
}

// Adds what an older or damaged-by-hand file lacks; keeps everything it has.
void repair(BmIniFile& ini, bool justCreated)
{
    // May only add sections and keys. CheckAndUpdateRegistry and repairAddsSomething detect its
    // work by comparing key counts, so a repair that altered a value in place would go unnoticed
    // and would not be written.
    bool missing = false;
    BmIniSection* s = &sectionOrAppend(ini, bmRegistry::kOutputDisplay, missing);
    for (int i = 0; i < bmRegistry::kNumOutputOptions; ++i) {
        addIfMissing(*s, gvsOutputOptionsName[i].GetCString(), std::to_string(gviOutputOptionsDefaults[i]));
    }
    s = &sectionOrAppend(ini, bmRegistry::kOutputString, missing);
    for (int i = 0; i < bmRegistry::kNumOutputStrings; ++i) addIfMissing(*s, gvsOutputStringName[i].GetCString(), "");
    // A repaired graph key means "not set"; only a new file holds the defaults themselves.
    s = &sectionOrAppend(ini, bmRegistry::kGraphDisplay, missing);
    for (int i = 0; i < bmRegistry::kNumGraphOptions; ++i) {
        addIfMissing(*s, gvsGraphDisplayOptionsName[i].GetCString(), "9999");
    }
    s = &sectionOrAppend(ini, bmRegistry::kFilter, missing);
    // A filter section that is present is left as it is, even if some of its keys are missing; the
    // output, graph and nag sections are filled key by key.
    if (missing) {
        const char* const filterDefaults[5] = {"true", "false", "true", "true", "false"};
        for (int i = 0; i < 5; ++i) addIfMissing(*s, gvsFilterOptionsName[i].GetCString(), filterDefaults[i]);
    }
    s = &sectionOrAppend(ini, bmRegistry::kNag, missing);
    for (int i = 0; i < bmRegistry::kNumNagOptions; ++i) addIfMissing(*s, gvsNagOptionsName[i].GetCString(), "true");
    for (const char* name : {bmRegistry::kExportData, bmRegistry::kExportExcel}) {
        s = &sectionOrAppend(ini, name, missing);
        for (int i = 0; i < bmRegistry::kNumExportOptions; ++i) {
            addIfMissing(*s, gvsExportOptionsName[i].GetCString(), "99999");
        }
    }
    s = &sectionOrAppend(ini, bmRegistry::kMRUList, missing);
    if (s->FindKey("Number MRUs") < 0) {
        // A count under "Num MRUs" is carried over: 6 there gives "Number MRUs" 6, and neither key
        // gives 0. The old key stays in the file but is not looked at again once the new one
        // exists.
        const int legacy = s->FindKey("Num MRUs") >= 0 ? bmRegistry::ReadInt(s->GetString("Num MRUs").GetCString()) : 0;
        s->SetString("Number MRUs", std::to_string(legacy).c_str());
    }
    s = &sectionOrAppend(ini, bmRegistry::kUserData, missing);
    // 9999 is the value for which ThreadListIndex selects the last entry of the thread list, that
    // is, all processors.
    addIfMissing(*s, "Number of Threads", "9999");
    // The key is looked for first because an argument is evaluated before addIfMissing can test
    // anything; documentsFolder() would otherwise run on every repair, even with a folder already
    // stored.
    if (s->FindKey("Default Data Directory") < 0) addIfMissing(*s, "Default Data Directory", documentsFolder());
    // Six decimals as WriteDouble produces them, so storing an unchanged 0.05 gives the same line
    // and Rewrite has nothing to write.
    for (const char* key : kAlphaKeys) addIfMissing(*s, key, "0.050000");
    addIfMissing(*s, "Random Number Seed", "7160");
    addIfMissing(*s, "BM Tip Index", "0");
    // A user of an older version has seen the first-start welcome already.
    addIfMissing(*s, "Welcome To Bendmark Shown#", justCreated ? "0" : "4");
    addIfMissing(*s, "Final Selected Model Default", "false");
    s = &sectionOrAppend(ini, bmRegistry::kLocations, missing);
    for (const char* key : kLocationKeys) addIfMissing(*s, key, "");
}

// The lock file of the settings file, held while a read-change-rewrite runs. Not having it
// is no error by itself: reading needs no lock (every write replaces the file whole by a
// rename); only a change asks for it (Require).
class SettingsLock {
public:
    // The constructor can block its thread for up to kLockWaitMs. It never throws for a lock it
    // did not get; the user of the object must ask Held() or call Require().
    explicit SettingsLock(const BmString& path) : m_path(path), m_lock(toQ(path) + QStringLiteral(".lock"))
    {
        // Past 30 seconds the lock file may be taken for one left by a dead process, so whatever
        // runs under the lock has to be short and must not wait for a user.
        m_lock.setStaleLockTime(30000);
        m_held = m_lock.tryLock(kLockWaitMs);
    }
    bool Held() const { return m_held; }
    void Require() const
    {
        if (m_held) return;
        // LockFailedError means that somebody else holds the lock. Another error, such as a
        // missing permission in the folder, means that the lock file could not be made, which
        // calls for a different message.
        if (m_lock.error() != QLockFile::LockFailedError) {
            BmGenerateExceptionf("The lock file '%s.lock' of the settings file could not be created; "
                                 "the settings were not changed.",
                                 kClass, m_path.GetCString());
        }
        BmGenerateExceptionf("The settings file '%s' is held by another program (lock file '%s.lock'); "
                             "the change was not saved.",
                             kClass, m_path.GetCString(), m_path.GetCString());
    }

private:
    BmString m_path;
    QLockFile m_lock;
    bool m_held = false;
};

// Each unusable file is reported once in the life of the process.
void reportUnusable(const BmString& path, const std::string& cause)
{
    // Function statics, so the memory of reported paths is shared by all registry objects and
    // threads.
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        // The block ends before the message is shown: a notice that waits for the user while the
        // mutex is held would stop every other thread that has a file to report. The path is
        // entered first, so a second report arriving meanwhile is dropped.
        std::lock_guard<std::mutex> lock(mutex);
        if (!reported.insert(path.GetCString()).second) return;
    }
    BmException notice(BmFormatText("The settings file '%s' cannot be read: %s\nBendmark runs on its default "
                                    "settings and leaves the file as it is.",
                                    path.GetCString(), cause.c_str())
                           .c_str(),
                       kClass, BmException::LevelWarning);
    DisplayBasisException(notice, BmString());
}

// A settings file is a few kilobytes. One far larger, with a line far longer than any setting
// or with a NUL byte (which would cut a value short and leave its key twice on the next
// rewrite) was not written by this program: it is taken as damaged before it is parsed.
constexpr long long kMaxSettingsBytes = 1024 * 1024;
constexpr size_t kMaxSettingsLine = 65536;

// Gives the cause as text, or an empty text when nothing is wrong. An absent path or one that is
// no regular file also gives an empty text; loadSnapshot has dealt with absence before it asks.
std::string damageOf(const BmString& path)
{
    struct stat status {};
    if (::stat(path.GetCString(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    // Tested before the read, so that a huge file is never loaded into memory.
    if (status.st_size > kMaxSettingsBytes) {
        return BmFormatText("it is %lld bytes long, more than the %lld bytes of a settings file",
                            static_cast<long long>(status.st_size), kMaxSettingsBytes);
    }
    std::ifstream in(path.GetCString(), std::ios::binary);
    std::string text(static_cast<size_t>(status.st_size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cut to what was really read. If the file shrank after the stat, the zero bytes the string
    // was filled with would otherwise be found as a NUL and a good file be called damaged.
    text.resize(static_cast<size_t>(in.gcount()));
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) return BmFormatText("it holds a NUL byte at byte %lld", static_cast<long long>(nul));
    size_t lineStart = 0;
    long long lineNumber = 1;
    for (;;) {
        // For "ab\ncd" the first round finds the end at 2 and a length of 2, then starts again at
        // 3; the second finds no line end and measures the remaining 2 bytes. The last line is
        // thus checked even without a line end.
        const size_t end = text.find('\n', lineStart);
        const size_t length = (end == std::string::npos ? text.size() : end) - lineStart;
        if (length > kMaxSettingsLine) {
            return BmFormatText("its line %lld is %lld bytes long, more than the %lld bytes of a setting", lineNumber,
                                static_cast<long long>(length), static_cast<long long>(kMaxSettingsLine));
        }
        // Leaves only after the length test above, which has covered the unfinished last line by
        // then.
        if (end == std::string::npos) return {};
        lineStart = end + 1;
        ++lineNumber;
    }
}

// The damaged file stays beside the new one under a name of its own, never over an earlier one.
QString moveAside(const BmString& path)
{
    const QString original = toQ(path);
    // Tries ".damaged", then ".damaged2" up to ".damaged999". An empty result means that all names
    // are taken or the rename failed; the file then still lies at its old place.
    for (int n = 1; n < 1000; ++n) {
        const QString aside = original + (n == 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged%1").arg(n));
        if (QFileInfo::exists(aside)) continue;
        return QFile::rename(original, aside) ? aside : QString();
    }
    return {};
}

// What identifies one version of the file: every rewrite is a new file (a rename), and an
// edit in place changes its size or its times.
struct FileIdentity {
    // The default state stands for a file that is not there. Two such identities compare equal, so
    // the default settings cached for an absent file are reused until the file appears.
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, changed = 0, modified = 0;
    bool operator==(const FileIdentity& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               changed == other.changed && modified == other.modified;
    }
};

FileIdentity identityOf(const BmString& path)
{
    FileIdentity identity;
    struct stat status {};
    // Any failure of stat counts as "not there", a folder that may not be searched included.
    if (::stat(path.GetCString(), &status) != 0) return identity;
    identity.exists = true;
    identity.device = static_cast<unsigned long long>(status.st_dev);
    identity.inode = static_cast<unsigned long long>(status.st_ino);
    identity.size = static_cast<long long>(status.st_size);
    // Seconds and nanoseconds in one number: 12 s and 5 ns give 12000000005. The change time is
    // kept beside the modification time because a program can set the latter back, which itself
    // moves the former.
    identity.changed = static_cast<long long>(status.st_ctim.tv_sec) * 1000000000LL + status.st_ctim.tv_nsec;
    identity.modified = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    return identity;
}

// Built without a path, for reading in memory only. Passing true gives the welcome count "0", as
// in a newly created file.
BmIniFile defaultSettings()
{
    BmIniFile defaults;
    buildNewFile(defaults);
    repair(defaults, true);
    return defaults;
}

// The settings as read: the file parsed once per version of it, for every registry object
// of the process (each lookup used to parse the whole file again).
struct SettingsSnapshot {
    FileIdentity identity;
    // Set in every snapshot that loadSnapshot returns, with the defaults standing in for an absent
    // or unusable file. It is const and shared: a reader keeps its version alive while the map
    // moves on to a newer one, and a writer must change a copy.
    std::shared_ptr<const BmIniFile> ini;
    // Set for a damaged file and for one the parser refused; no rewrite touches a file in this
    // state.
    bool unusable = false;
    bool damaged = false;  // unusable for its size, a line or a NUL: replaced when the lock is had
    std::string cause;
};

// Guards the map alone. Files are examined and parsed outside it, so a slow disk does not hold up
// lookups of other threads.
std::mutex g_snapshotMutex;
// The key is the path as text, so two spellings of one path are cached separately.
std::map<std::string, SettingsSnapshot> g_snapshots;

SettingsSnapshot loadSnapshot(const BmString& path)
{
    SettingsSnapshot snapshot;
    // Taken before the read: a file replaced meanwhile is read again at the next lookup.
    snapshot.identity = identityOf(path);
    // An absent file is not unusable: lookups get the defaults and no message appears.
    if (!snapshot.identity.exists) {
        snapshot.ini = std::make_shared<const BmIniFile>(defaultSettings());
        return snapshot;
    }
    snapshot.cause = damageOf(path);
    // Only the findings of damageOf set this flag. A file that fails in the parser below becomes
    // unusable without being damaged, and the constructor therefore leaves it in place instead of
    // moving it aside.
    snapshot.damaged = !snapshot.cause.empty();
    if (snapshot.cause.empty()) {
        // A parser failure is turned into a cause here, so that readers go on with defaults
        // instead of meeting an exception.
        try {
            snapshot.ini = std::make_shared<const BmIniFile>(BmIniFile(path.GetCString()));
        } catch (BmException& e) {
            snapshot.cause = e.GetErrorMessage();
        }
    }
    if (!snapshot.cause.empty()) {
        snapshot.unusable = true;
        snapshot.ini = std::make_shared<const BmIniFile>(defaultSettings());
    }
    return snapshot;
}

void storeSnapshot(const BmString& path, const SettingsSnapshot& snapshot)
{
    // Replaces an earlier entry for the path. Copying the snapshot copies the pointer to the
    // settings, not the settings.
    const std::lock_guard<std::mutex> lock(g_snapshotMutex);
    g_snapshots[path.GetCString()] = snapshot;
}

// The file as this process last read it, read again only when it is another version now.
SettingsSnapshot currentSnapshot(const BmString& path)
{
    // Each lookup costs one stat; only a changed identity costs a parse. Two threads that both see
    // a new version may both parse it, and the later one's entry stays.
    const FileIdentity now = identityOf(path);
    {
        const std::lock_guard<std::mutex> lock(g_snapshotMutex);
        const auto it = g_snapshots.find(path.GetCString());
        // Copied while the mutex is held, because another thread may overwrite the entry as soon
        // as it is released.
        if (it != g_snapshots.end() && it->second.identity == now) return it->second;
    }
    SettingsSnapshot snapshot = loadSnapshot(path);
    storeSnapshot(path, snapshot);
    return snapshot;
}

// Compares text, not meaning: "1" and "1.000000" differ, and so do the same keys in another order.
bool sameLines(const BmIniSection& a, const BmIniSection& b)
{
    if (a.GetNumKeys() != b.GetNumKeys()) return false;
    for (int32_t i = 0; i < a.GetNumKeys(); ++i) {
        if (!(a.GetLine(i) == b.GetLine(i))) return false;
    }
    return true;
}

// Sections are counted along with keys, so an added section shows even when it is empty: two
// sections with 3 and 4 keys give 9.
int32_t keyCount(const BmIniFile& ini)
{
    int32_t count = ini.GetNumSections();
    for (int32_t i = 0; i < ini.GetNumSections(); ++i) count += ini.GetSection(i).GetNumKeys();
    return count;
}

// Tries the repair on a copy and writes nothing. The flag passed does not matter for the answer,
// since it changes only the value of one added key, not the number of keys.
bool repairAddsSomething(const BmIniFile& ini)
{
    BmIniFile repaired = ini;
    repair(repaired, false);
    return keyCount(repaired) != keyCount(ini);
}

} // namespace

// An index outside the table gives an empty text here, whereas GetLocation and SetLocation throw
// for it.
const char* bmRegistry::LocationKey(Location location)
{
    return (location >= 0 && location < kNumLocations) ? kLocationKeys[location] : "";
}

bmRegistry::bmRegistry() : bmRegistry(BmString(bmPaths::SettingsFile().toUtf8().constData())) {}

// First asks whether this version of the file is already known, then loads it, and only if
// something is to be done takes the lock to create, replace or complete it. Messages wait until
// the lock is released, and Read() at the end sets the usable state. The try block covers the
// member initialisation too.
bmRegistry::bmRegistry(const BmString& path)
try : m_path(path) {
    // Set up and repaired once per version of the file: a registry object made for one
    // lookup reads nothing more and writes nothing.
    bool known = false;
    {
        const FileIdentity now = identityOf(m_path);
        const std::lock_guard<std::mutex> lock(g_snapshotMutex);
        const auto it = g_snapshots.find(m_path.GetCString());
        known = now.exists && it != g_snapshots.end() && it->second.identity == now;
    }
    // A file that is there, usable and complete needs neither the lock nor a write.
    bool needsSetup = false;
    // Uses loadSnapshot rather than currentSnapshot, since the latter would cache the file before
    // it is known to be complete.
    if (!known) {
        const SettingsSnapshot snapshot = loadSnapshot(m_path);
        // Three cases need work: no file, a damaged one, and a readable one that lacks keys. A
        // file refused by the parser is none of them and stays untouched.
        needsSetup = !snapshot.identity.exists || snapshot.damaged ||
                     (!snapshot.unusable && repairAddsSomething(*snapshot.ini));
        // A cached entry makes later objects skip the whole setup, so an incomplete version must
        // not be entered at this point.
        if (!needsSetup) storeSnapshot(m_path, snapshot);
    }
    QString movedAside;
    std::string damage;
    std::string setupFailure;
    if (needsSetup) {
        // The folder first: the lock file lies beside the settings file.
        QDir().mkpath(QFileInfo(toQ(m_path)).absolutePath());
        SettingsLock lock(m_path);
        // Without the lock (another instance hung on it, a folder that cannot be written) the
        // settings are only read: a run never fails for want of them.
        if (lock.Held()) {
            try {
                // Judged again under the lock: another instance may have replaced the file while
                // this one waited, and the new file must not be moved aside.
                damage = damageOf(m_path);
                if (!damage.empty()) movedAside = moveAside(m_path);
                // If the damaged file could not be moved, nothing is created; Read() below then
                // reports it and supplies the defaults.
                if (damage.empty() || !movedAside.isEmpty()) {
                    // The order matters: SetupRegistry makes the file and sets m_justCreated, and
                    // CheckAndUpdateRegistry loads that file and passes the flag on to repair.
                    SetupRegistry();
                    CheckAndUpdateRegistry();
                }
            } catch (BmException& e) {
                // Kept as text and not shown here, because the lock is still held.
                setupFailure = e.GetErrorMessage();
            }
        }
    }
    // The lock went out of scope above, so this notice can stay open without holding up another
    // instance.
    if (!movedAside.isEmpty()) {
        BmException notice(BmFormatText("The settings file '%s' is damaged: %s.\nBendmark starts from its default "
                                        "settings and keeps the old file as '%s'.",
                                        m_path.GetCString(), damage.c_str(), movedAside.toUtf8().constData())
                               .c_str(),
                           kClass, BmException::LevelWarning);
        DisplayBasisException(notice, BmString());
    }
    (void)Read();
    // Relies on m_unusable as Read() has just set it: an unusable file has been reported by that
    // call, so only a failed setup of a readable or absent file is left to tell.
    if (!setupFailure.empty() && !m_unusable) reportUnusable(m_path, setupFailure);
} catch (BmException& e) {
    e.AddCallpath("bmRegistry()", kClass);
    throw;
}

void bmRegistry::SetupRegistry()
try {
    // A file that exists is never rewritten here, which keeps a user's settings when another
    // instance created the file first. The function try block, as in the methods below, adds the
    // method's name to a passing exception and sends it on.
    if (QFileInfo::exists(toQ(m_path))) return;
    const QString folder = QFileInfo(toQ(m_path)).absolutePath();
    if (!QDir().mkpath(folder)) {
        BmGenerateExceptionf("The settings folder '%s' could not be created.", kClass, folder.toUtf8().constData());
    }
    // Given the path, unlike the object in defaultSettings, because this one is written. The file
    // itself does not exist yet.
    BmIniFile ini(m_path.GetCString());
    buildNewFile(ini);
    // Needed for a complete file, as buildNewFile leaves out most keys of the user data section.
    repair(ini, true);
    ini.Write();
    // Set after the write, so a failed creation does not leave the object claiming a new file.
    m_justCreated = true;
} catch (BmException& e) {
    e.AddCallpath("SetupRegistry()", kClass);
    throw;
}

void bmRegistry::CheckAndUpdateRegistry()
try {
    // Loaded afresh instead of taken from the cache: the constructor calls this under the lock,
    // right after the file may have been created or replaced.
    const SettingsSnapshot snapshot = loadSnapshot(m_path);
    storeSnapshot(m_path, snapshot);
    if (snapshot.unusable || !snapshot.identity.exists) return;
    // A copy, because other readers may share the snapshot's settings.
    BmIniFile ini = *snapshot.ini;
    const int32_t before = keyCount(ini);
    // The flag decides only the welcome count of a file without that key: "0" for one made by this
    // object, "4" for one found in place.
    repair(ini, m_justCreated);
    // The repair only adds: a file that lacks nothing is left untouched.
    if (keyCount(ini) == before) return;
    // The caller must hold the lock; without it, a change made by another instance since the load
    // would be overwritten.
    ini.Write();
    // The identity is taken after the write, since the rewrite makes a new file. Together with the
    // settings already in memory it spares the next lookup a parse.
    SettingsSnapshot written{identityOf(m_path), std::make_shared<const BmIniFile>(std::move(ini)), false, false, {}};
    storeSnapshot(m_path, written);
} catch (BmException& e) {
    e.AddCallpath("CheckAndUpdateRegistry()", kClass);
    throw;
}

// Read() calls this without the lock, and Rewrite calls it once its locked block has ended; a new
// caller has to keep to that.
void bmRegistry::ReportIfUnusable() const
{
    // Never while the lock is held: a dialog waiting for the user would hold up the
    // other instance.
    if (m_unusable) reportUnusable(m_path, m_unusableCause);
}

// Returns settings in every case, the defaults if the file is absent or unusable. As it may show a
// message, it must not be called with the lock held; Rewrite uses loadSnapshot there.
std::shared_ptr<const BmIniFile> bmRegistry::Read() const
{
    const SettingsSnapshot snapshot = currentSnapshot(m_path);
    // Renewed at each lookup, so an object sees it when a file becomes readable again or stops
    // being so.
    m_unusable = snapshot.unusable;
    m_unusableCause = snapshot.cause;
    ReportIfUnusable();
    return snapshot.ini;
}

// Works in two passes: a trial on a copy without the lock, then the real change under it. The
// given change may therefore run twice, on different sections, and must set values outright rather
// than, say, count one up outside the section.
template <class Change>
void bmRegistry::Rewrite(const char* sectionName, Change change)
try {
    // A setting that already holds the value writes nothing.
    {
        const std::shared_ptr<const BmIniFile> current = Read();
        // Read() has reported the file by now. It is not overwritten with defaults, so its content
        // stays there for the user to mend.
        if (m_unusable) return;
        const BmIniSection* section = current->GetSection(sectionName);
        if (section == nullptr) {
            // A section that an existing file lacks is not created here and the setting is
            // dropped; adding the known sections is the work of repair.
            if (identityOf(m_path).exists) return;
        } else {
            BmIniSection changed = *section;
            change(changed);
            // The usual case when a dialog is confirmed unchanged: it costs neither the lock nor a
            // write.
            if (sameLines(changed, *section)) return;
        }
    }
    {
        // Read, change and rewrite this key under the lock, so that what another instance
        // wrote meanwhile is kept.
        SettingsLock lock(m_path);
        // Throws if the wait was in vain, before anything is read or changed. The handler at the
        // end decides whether that reaches the caller.
        lock.Require();
        // Not the cached version: another instance may have written just before the lock was had,
        // and rewriting older content would lose its change.
        const SettingsSnapshot fresh = loadSnapshot(m_path);
        if (!fresh.unusable && fresh.identity.exists) {
            BmIniFile ini = *fresh.ini;
            // Points into the local copy, so the change lands in what is written below and not in
            // a snapshot others share.
            BmIniSection* section = ini.GetSection(sectionName);
            if (section == nullptr) {
                storeSnapshot(m_path, fresh);
                return;
            }
            const BmIniSection before = *section;
            change(*section);
            // Another instance may have stored the same value since the trial; then its version is
            // cached and no write follows.
            if (sameLines(before, *section)) {
                storeSnapshot(m_path, fresh);
                return;
            }
            ini.Write();
            // Cached after the write with the new identity, so the next Read() finds the value
            // without parsing the file.
            storeSnapshot(m_path, {identityOf(m_path), std::make_shared<const BmIniFile>(std::move(ini)), false, false, {}});
            return;
        }
        // Reached when the file vanished or became unusable after the trial. Nothing is written;
        // the state is noted here and reported only after the lock is released.
        storeSnapshot(m_path, fresh);
        m_unusable = fresh.unusable;
        m_unusableCause = fresh.cause;
    }
    ReportIfUnusable();
} catch (BmException& e) {
    // A batch goes on without the setting and says so in its log; a person is told by the caller.
    if (!IsMultiSessionExecuteInProgress()) throw;
    BmException notice(BmFormatText("%s\nThe run goes on with the setting unchanged.", e.GetErrorMessage()).c_str(),
                       kClass, BmException::LevelWarning);
    DisplayBasisException(notice, BmString());
}

void bmRegistry::SetValue(const char* sectionName, const char* key, const std::string& value)
{
    // Capturing by reference is enough, as Rewrite runs the change before it returns and does not
    // keep it.
    Rewrite(sectionName, [&](BmIniSection& section) { section.SetString(key, value.c_str()); });
}

std::string bmRegistry::GetValue(const char* sectionName, const char* key, bool& sectionFound) const
{
    // The local pointer keeps this version alive while the section is in use, even if another
    // thread caches a newer one meanwhile.
    const std::shared_ptr<const BmIniFile> ini = Read();
    const BmIniSection* section = ini->GetSection(sectionName);
    // Lets a caller tell a missing section from an empty value, which look the same in the
    // returned text.
    sectionFound = section != nullptr;
    return section ? std::string(section->GetString(key).GetCString()) : std::string();
}

int bmRegistry::ReadInt(const char* text)
{
    // atoi reads the leading digits only; a decimal point ends them.
    const char* p = text ? text : "";
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // from_chars takes a minus sign but no plus sign, so a plus is stepped over by hand.
    if (*p == '+') ++p;
    long long n = 0;
    const auto result = std::from_chars(p, p + std::char_traits<char>::length(p), n);
    // On overflow from_chars leaves n at 0, so the sign in the text decides which limit is
    // returned.
    if (result.ec == std::errc::result_out_of_range) return (*p == '-') ? INT_MIN : INT_MAX;
    // No digits at all, as in an empty text or "abc", reads as 0.
    if (result.ec != std::errc()) return 0;
    // Held to the int range instead of wrapping round: "3000000000" gives 2147483647. Within the
    // range, "12.7" gives 12.
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

// The decimal mark is a point under any locale, matching what WriteDouble stores. Characters after
// the number are ignored: "0.05x" gives 0.05.
double bmRegistry::ReadDouble(const char* text)
{
    const char* p = text ? text : "";
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // The plus is skipped only if no minus follows, so "+-5" fails to parse and gives 0.
    if (*p == '+' && p[1] != '-') ++p;
    double value = 0.0;
    const auto result = std::from_chars(p, p + std::char_traits<char>::length(p), value);
    // Also covers a number beyond the range of double: "1e999" gives 0, where ReadInt would answer
    // with a limit.
    if (result.ec != std::errc()) return 0.0;
    return value;
}

// Six decimals without an exponent: 0.05 becomes "0.050000" and 0.0000001 becomes "0.000000". A
// number too long for the 64 characters is stored as zero.
std::string bmRegistry::WriteDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000000");
}

// ---- Nag and filter options: true when the value contains "true" (case-sensitive). ----

bool bmRegistry::GetNagOption(int index) const
try {
    // Must come before the name table is indexed in the lookup below; the other indexed getters
    // and setters keep the same order.
    checkIndex(index, kNumNagOptions, "Nag option");
    bool found = false;
    // Without the section the text is empty, so the option reads as off.
    return GetValue(kNag, gvsNagOptionsName[index].GetCString(), found).find("true") != std::string::npos;
} catch (BmException& e) {
    e.AddCallpath("GetNagOption(int)", kClass);
    throw;
}

void bmRegistry::SetNagOption(int index, bool value)
try {
    checkIndex(index, kNumNagOptions, "Nag option");
    SetValue(kNag, gvsNagOptionsName[index].GetCString(), value ? "true" : "false");
} catch (BmException& e) {
    e.AddCallpath("SetNagOption(int, bool)", kClass);
    throw;
}

bool bmRegistry::GetFilterOption(int index) const
try {
    checkIndex(index, kNumFilterOptions, "Filter option");
    bool found = false;
    return GetValue(kFilter, gvsFilterOptionsName[index].GetCString(), found).find("true") != std::string::npos;
} catch (BmException& e) {
    e.AddCallpath("GetFilterOption(int)", kClass);
    throw;
}

void bmRegistry::SetFilterOption(int index, bool value)
try {
    checkIndex(index, kNumFilterOptions, "Filter option");
    SetValue(kFilter, gvsFilterOptionsName[index].GetCString(), value ? "true" : "false");
} catch (BmException& e) {
    e.AddCallpath("SetFilterOption(int, bool)", kClass);
    throw;
}

// ---- Output and graph display options: decimals; 9999 (not set) without the section. ----

double bmRegistry::GetSingleOutputDisplayOption(int index) const
try {
    checkIndex(index, kNumOutputOptions, "Output display option");
    bool found = false;
    const std::string value = GetValue(kOutputDisplay, gvsOutputOptionsName[index].GetCString(), found);
    // 9999 marks "not set" and is handed out as a number; callers have to compare with it
    // themselves.
    return found ? ReadDouble(value.c_str()) : 9999.0;
} catch (BmException& e) {
    e.AddCallpath("GetSingleOutputDisplayOption(int)", kClass);
    throw;
}

int bmRegistry::GetSingleOutputDisplayOptionInt(int index) const
{
    // Drops the fraction toward zero: 2.9 gives 2 and -0.5 gives 0.
    return static_cast<int>(GetSingleOutputDisplayOption(index));
}

bool bmRegistry::GetSingleOutputDisplayOptionBool(int index) const
{
    // Tested after the fraction is dropped, so 0.5 is false, while the "not set" value 9999 is
    // true.
    return GetSingleOutputDisplayOptionInt(index) != 0;
}

void bmRegistry::SetSingleOutputDisplayOption(int index, double value)
try {
    checkIndex(index, kNumOutputOptions, "Output display option");
    SetValue(kOutputDisplay, gvsOutputOptionsName[index].GetCString(), WriteDouble(value));
} catch (BmException& e) {
    e.AddCallpath("SetSingleOutputDisplayOption(int, double)", kClass);
    throw;
}

void bmRegistry::GetOutputDisplayOptions(std::vector<double>& values) const
try {
    // One read serves the whole list, so all values come from the same version of the file, which
    // single lookups could not promise.
    const std::shared_ptr<const BmIniFile> ini = Read();
    const BmIniSection* section = ini->GetSection(kOutputDisplay);
    // Filled before the section is looked for, so the caller gets the full number of entries in
    // either case.
    values.assign(kNumOutputOptions, 9999.0);
    if (section == nullptr) return;
    for (int i = 0; i < kNumOutputOptions; ++i) {
        values[static_cast<size_t>(i)] =
            ReadDouble(section->GetString(gvsOutputOptionsName[i].GetCString()).GetCString());
    }
} catch (BmException& e) {
    e.AddCallpath("GetOutputDisplayOptions()", kClass);
    throw;
}

void bmRegistry::SetOutputDisplayOptions(const std::vector<double>& values)
try {
    // Checked first because the change below indexes the list up to the full count.
    if (values.size() != static_cast<size_t>(kNumOutputOptions)) {
        BmGenerateExceptionf("%d output display options were given; the settings hold %d.", kClass,
                             static_cast<int>(values.size()), kNumOutputOptions);
    }
    // All values go in through one Rewrite: a single lock and write, so another instance never
    // reads a half-stored set.
    Rewrite(kOutputDisplay, [&](BmIniSection& section) {
        for (int i = 0; i < kNumOutputOptions; ++i) {
            section.SetString(gvsOutputOptionsName[i].GetCString(),
                              WriteDouble(values[static_cast<size_t>(i)]).c_str());
        }
    });
} catch (BmException& e) {
    e.AddCallpath("SetOutputDisplayOptions()", kClass);
    throw;
}

double bmRegistry::GetSingleGraphDisplayOption(int index) const
try {
    checkIndex(index, kNumGraphOptions, "Graph display option");
    bool found = false;
    const std::string value = GetValue(kGraphDisplay, gvsGraphDisplayOptionsName[index].GetCString(), found);
    // The same 9999 that repair writes for a missing graph key, so a missing section and a
    // repaired key read alike.
    return found ? ReadDouble(value.c_str()) : 9999.0;
} catch (BmException& e) {
    e.AddCallpath("GetSingleGraphDisplayOption(int)", kClass);
    throw;
}

int bmRegistry::GetSingleGraphDisplayOptionInt(int index) const
{
    return static_cast<int>(GetSingleGraphDisplayOption(index));
}

bool bmRegistry::GetSingleGraphDisplayOptionBool(int index) const { return GetSingleGraphDisplayOptionInt(index) != 0; }

void bmRegistry::SetSingleGraphDisplayOption(int index, double value)
try {
    checkIndex(index, kNumGraphOptions, "Graph display option");
    SetValue(kGraphDisplay, gvsGraphDisplayOptionsName[index].GetCString(), WriteDouble(value));
} catch (BmException& e) {
    e.AddCallpath("SetSingleGraphDisplayOption(int, double)", kClass);
    throw;
}

void bmRegistry::GetGraphDisplayOptions(std::vector<double>& values) const
try {
    const std::shared_ptr<const BmIniFile> ini = Read();
    const BmIniSection* section = ini->GetSection(kGraphDisplay);
    // As for the output options, the list has its full size even without the section.
    values.assign(kNumGraphOptions, 9999.0);
    if (section == nullptr) return;
    for (int i = 0; i < kNumGraphOptions; ++i) {
        values[static_cast<size_t>(i)] =
            ReadDouble(section->GetString(gvsGraphDisplayOptionsName[i].GetCString()).GetCString());
    }
} catch (BmException& e) {
    e.AddCallpath("GetGraphDisplayOptions()", kClass);
    throw;
}

void bmRegistry::SetGraphDisplayOptions(const std::vector<double>& values)
try {
    if (values.size() != static_cast<size_t>(kNumGraphOptions)) {
        BmGenerateExceptionf("%d graph display options were given; the settings hold %d.", kClass,
                             static_cast<int>(values.size()), kNumGraphOptions);
    }
    // One change for the whole list, and no write at all if every line stays the same.
    Rewrite(kGraphDisplay, [&](BmIniSection& section) {
        for (int i = 0; i < kNumGraphOptions; ++i) {
            section.SetString(gvsGraphDisplayOptionsName[i].GetCString(),
                              WriteDouble(values[static_cast<size_t>(i)]).c_str());
        }
    });
} catch (BmException& e) {
    e.AddCallpath("SetGraphDisplayOptions()", kClass);
    throw;
}

void bmRegistry::GetOutputDisplayOptionString(int index, BmString& value) const
try {
    checkIndex(index, kNumOutputStrings, "Output string option");
    bool found = false;
    // A missing section gives an empty text; there is no "not set" mark for strings.
    value = GetValue(kOutputString, gvsOutputStringName[index].GetCString(), found).c_str();
} catch (BmException& e) {
    e.AddCallpath("GetOutputDisplayOptionString(int)", kClass);
    throw;
}

void bmRegistry::SetOutputDisplayOptionString(int index, const BmString& value)
try {
    checkIndex(index, kNumOutputStrings, "Output string option");
    SetValue(kOutputString, gvsOutputStringName[index].GetCString(), value.GetCString());
} catch (BmException& e) {
    e.AddCallpath("SetOutputDisplayOptionString(int)", kClass);
    throw;
}

// ---- Export options: integers; 99999 (not set) without the section. ----

int bmRegistry::GetSingleExportOption(int index, const char* sectionName) const
try {
    checkIndex(index, kNumExportOptions, "Export option");
    bool found = false;
    // A null name is replaced by an empty one, so that the lookup always gets a text to search
    // for.
    const std::string value = GetValue(sectionName ? sectionName : "", gvsExportOptionsName[index].GetCString(), found);
    // Five nines here, against four for the display options; the two marks must not be mixed up.
    return found ? ReadInt(value.c_str()) : 99999;
} catch (BmException& e) {
    e.AddCallpath("GetSingleExportOption()", kClass);
    throw;
}

void bmRegistry::SetSingleExportOption(int index, int value, const char* sectionName)
try {
    checkIndex(index, kNumExportOptions, "Export option");
    SetValue(sectionName ? sectionName : "", gvsExportOptionsName[index].GetCString(), std::to_string(value));
} catch (BmException& e) {
    e.AddCallpath("SetSingleExportOption()", kClass);
    throw;
}

// ---- Recent files. ----

BmString bmRegistry::GetMRUFile(int index) const
try {
    // Bounded by the size of the name table, not by the stored count; which entries are in use is
    // told by GetNumMRUs.
    checkIndex(index, kMaxMRUs, "Recent file");
    bool found = false;
    return BmString(GetValue(kMRUList, gvsMRUFileName[index].GetCString(), found));
} catch (BmException& e) {
    e.AddCallpath("GetMRUFile(int)", kClass);
    throw;
}

void bmRegistry::SetMRUFile(int index, const BmString& path)
try {
    checkIndex(index, kMaxMRUs, "Recent file");
    // Stores the path alone. The count is a separate setting and a separate write, so a caller
    // that adds an entry must also call SetNumMRUs.
    SetValue(kMRUList, gvsMRUFileName[index].GetCString(), path.GetCString());
} catch (BmException& e) {
    e.AddCallpath("SetMRUFile(int)", kClass);
    throw;
}

int bmRegistry::GetNumMRUs() const
try {
    bool found = false;
    return ReadInt(GetValue(kMRUList, "Number MRUs", found).c_str());
} catch (BmException& e) {
    e.AddCallpath("GetNumMRUs()", kClass);
    throw;
}

void bmRegistry::SetNumMRUs(int count)
try {
    SetValue(kMRUList, "Number MRUs", std::to_string(count));
} catch (BmException& e) {
    e.AddCallpath("SetNumMRUs(int)", kClass);
    throw;
}

// ---- User data. ----

int bmRegistry::GetNumThreads() const
try {
    bool found = false;
    // Returned as stored, with no check against this machine's processors: it can be 9999 or
    // larger than their number.
    return ReadInt(GetValue(kUserData, "Number of Threads", found).c_str());
} catch (BmException& e) {
    e.AddCallpath("GetNumThreads()", kClass);
    throw;
}

void bmRegistry::SetNumThreads(int count)
try {
    SetValue(kUserData, "Number of Threads", std::to_string(count));
} catch (BmException& e) {
    e.AddCallpath("SetNumThreads(int)", kClass);
    throw;
}

BmString bmRegistry::GetUserDataPath() const
try {
    bool found = false;
    return BmString(GetValue(kUserData, "Default Data Directory", found));
} catch (BmException& e) {
    e.AddCallpath("GetUserDataPath()", kClass);
    throw;
}

void bmRegistry::SetUserDataPath(const BmString& path)
try {
    // Takes the text as given; whether the folder exists is checked by SaveOptions before it calls
    // this.
    SetValue(kUserData, "Default Data Directory", path.GetCString());
} catch (BmException& e) {
    e.AddCallpath("SetUserDataPath()", kClass);
    throw;
}

void bmRegistry::GetUserDataSessionPref(double& alphaBendmarks, double& alphaAPC, double& alphaAAPC,
                                        double& alphaJumpCR, double& seed) const
try {
    // Zeroed first, so that all five results are defined even if the section is missing.
    alphaBendmarks = alphaAPC = alphaAAPC = alphaJumpCR = seed = 0.0;
    const std::shared_ptr<const BmIniFile> ini = Read();
    const BmIniSection* section = ini->GetSection(kUserData);
    if (section == nullptr) return;
    // Pointers to the results in the order of kAlphaKeys, so one loop can fill them.
    double* const levels[4] = {&alphaBendmarks, &alphaAPC, &alphaAAPC, &alphaJumpCR};
    for (int i = 0; i < 4; ++i) *levels[i] = ReadDouble(section->GetString(kAlphaKeys[i]).GetCString());
    // Read as a whole number although it is passed on as a double, so the fraction of a value
    // edited by hand is ignored.
    seed = ReadInt(section->GetString("Random Number Seed").GetCString());
} catch (BmException& e) {
    e.AddCallpath("GetUserDataSessionPref()", kClass);
    throw;
}

void bmRegistry::SetUserDataSessionPref(double alphaBendmarks, double alphaAPC, double alphaAAPC, double alphaJumpCR,
                                        double seed)
try {
    const double levels[4] = {alphaBendmarks, alphaAPC, alphaAAPC, alphaJumpCR};
    // The four levels and the seed are stored together or not at all.
    Rewrite(kUserData, [&](BmIniSection& section) {
        for (int i = 0; i < 4; ++i) section.SetString(kAlphaKeys[i], WriteDouble(levels[i]).c_str());
        // Truncated and written without decimals: 7160.9 is stored as "7160" and -3.7 as "-3".
        section.SetString("Random Number Seed", std::to_string(static_cast<long long>(std::trunc(seed))).c_str());
    });
} catch (BmException& e) {
    e.AddCallpath("SetUserDataSessionPref()", kClass);
    throw;
}

bool bmRegistry::GetFSMDefault() const
try {
    bool found = false;
    BmString value(GetValue(kUserData, "Final Selected Model Default", found));
    value.ToLowercase();
    // The whole value must be the word, in any case: "TRUE" counts. The nag and filter options
    // differ, looking for a lowercase "true" anywhere in the value.
    return value == "true";
} catch (BmException& e) {
    e.AddCallpath("GetFSMDefault()", kClass);
    throw;
}

void bmRegistry::SetFSMDefault(bool value)
try {
    SetValue(kUserData, "Final Selected Model Default", value ? "true" : "false");
} catch (BmException& e) {
    e.AddCallpath("SetFSMDefault(bool)", kClass);
    throw;
}

int bmRegistry::GetTimesRun() const
try {
    bool found = false;
    // Starts at 0 in a newly created file and at 4 in an existing one that lacked the key.
    return ReadInt(GetValue(kUserData, "Welcome To Bendmark Shown#", found).c_str());
} catch (BmException& e) {
    e.AddCallpath("GetTimesRun()", kClass);
    throw;
}

void bmRegistry::SetTimesRun(int count)
try {
    SetValue(kUserData, "Welcome To Bendmark Shown#", std::to_string(count));
} catch (BmException& e) {
    e.AddCallpath("SetTimesRun(int)", kClass);
    throw;
}

int bmRegistry::GetTipIndex() const
try {
    bool found = false;
    return ReadInt(GetValue(kUserData, "BM Tip Index", found).c_str());
} catch (BmException& e) {
    e.AddCallpath("GetTipIndex()", kClass);
    throw;
}

void bmRegistry::SetTipIndex(int index)
try {
    SetValue(kUserData, "BM Tip Index", std::to_string(index));
} catch (BmException& e) {
    e.AddCallpath("SetTipIndex(int)", kClass);
    throw;
}

int bmRegistry::GetVersionToUpdate() const
try {
    bool found = false;
    // Neither buildNewFile nor repair adds this key; it enters the file with the first
    // SetVersionToUpdate.
    return ReadInt(GetValue(kUserData, "Version to Update", found).c_str());
} catch (BmException& e) {
    e.AddCallpath("GetVersionToUpdate()", kClass);
    throw;
}

void bmRegistry::SetVersionToUpdate(int version)
try {
    SetValue(kUserData, "Version to Update", std::to_string(version));
} catch (BmException& e) {
    e.AddCallpath("SetVersionToUpdate(int)", kClass);
    throw;
}

BmString bmRegistry::GetLocation(Location location) const
try {
    checkIndex(location, kNumLocations, "Location");
    bool found = false;
    BmString value(GetValue(kLocations, kLocationKeys[location], found));
    // Deblanked on reading only; SetLocation stores the text as it is given.
    value.Deblank();
    return value;
} catch (BmException& e) {
    e.AddCallpath("GetLocation()", kClass);
    throw;
}

void bmRegistry::SetLocation(Location location, const BmString& value)
try {
    checkIndex(location, kNumLocations, "Location");
    SetValue(kLocations, kLocationKeys[location], value.GetCString());
} catch (BmException& e) {
    e.AddCallpath("SetLocation()", kClass);
    throw;
}
