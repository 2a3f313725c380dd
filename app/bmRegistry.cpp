// bmRegistry: creation, repair, locking and the typed getters and setters of the settings file.
#include "app/bmRegistry.h"

#include "app/bmErrorDisplay.h"
#include "foundation/BmException.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmIniFile.h"
#include "platform/bmPaths.h"
#include "session/bmConstantTables.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QString>

#include <charconv>
#include <climits>
#include <cmath>
#include <mutex>
#include <set>

namespace {

constexpr const char* kClass = "bmRegistry";
// A second instance holding the lock longer than this is taken as hung: the change is
// refused with a message rather than waiting without end.
constexpr int kLockWaitMs = 10000;

const char* const kLocationKeys[bmRegistry::kNumLocations] = {
    "Help Site", "Product Site", "Maker Site", "Download Page", "Mail Address", "J:", "P:",
};

const char* const kAlphaKeys[4] = {
    "Alpha Level Bendmark Locations",
    "Alpha Level APC",
    "Alpha Level AAPC",
    "Alpha Level Jump And CR",
};

QString toQ(const BmString& text) { return QString::fromUtf8(text.GetCString()); }

// The folder is made when the settings file names it, so that the default is one that exists.
std::string documentsFolder() { return bmPaths::DefaultDataFolder().toStdString(); }

void checkIndex(int index, int count, const char* what)
{
    if (index < 0 || index >= count) {
        BmGenerateExceptionf("%s index %d is outside 0 to %d.", kClass, what, index, count - 1);
    }
}

void addIfMissing(BmIniSection& section, const char* key, const std::string& value)
{
    if (section.FindKey(key) < 0) section.SetString(key, value.c_str());
}

BmIniSection& sectionOrAppend(BmIniFile& ini, const char* name, bool& wasMissing)
{
    BmIniSection* section = ini.GetSection(name);
    wasMissing = section == nullptr;
    return wasMissing ? *ini.AddSection(name) : *section;
}

// Sections 1 to 9 with the values of a new file, then the empty addresses.
void buildNewFile(BmIniFile& ini)
{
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
    const char* const filterDefaults[5] = {"true", "false", "true", "true", "false"};
    for (int i = 0; i < 5; ++i) s->SetString(gvsFilterOptionsName[i].GetCString(), filterDefaults[i]);
    s = ini.AddSection(bmRegistry::kNag);
    for (int i = 0; i < bmRegistry::kNumNagOptions; ++i) s->SetString(gvsNagOptionsName[i].GetCString(), "true");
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
        const int legacy = s->FindKey("Num MRUs") >= 0 ? bmRegistry::ReadInt(s->GetString("Num MRUs").GetCString()) : 0;
        s->SetString("Number MRUs", std::to_string(legacy).c_str());
    }
    s = &sectionOrAppend(ini, bmRegistry::kUserData, missing);
    addIfMissing(*s, "Number of Threads", "9999");
    if (s->FindKey("Default Data Directory") < 0) addIfMissing(*s, "Default Data Directory", documentsFolder());
    for (const char* key : kAlphaKeys) addIfMissing(*s, key, "0.050000");
    addIfMissing(*s, "Random Number Seed", "7160");
    addIfMissing(*s, "BM Tip Index", "0");
    // A user of an older version has seen the first-start welcome already.
    addIfMissing(*s, "Welcome To Bendmark Shown#", justCreated ? "0" : "4");
    addIfMissing(*s, "Final Selected Model Default", "false");
    s = &sectionOrAppend(ini, bmRegistry::kLocations, missing);
    for (const char* key : kLocationKeys) addIfMissing(*s, key, "");
}

// The lock file of the settings file, held while a read-change-rewrite runs.
class SettingsLock {
public:
    explicit SettingsLock(const BmString& path) : m_lock(toQ(path) + QStringLiteral(".lock"))
    {
        m_lock.setStaleLockTime(30000);
        if (m_lock.tryLock(kLockWaitMs)) return;
        if (m_lock.error() != QLockFile::LockFailedError) {
            BmGenerateExceptionf("The lock file '%s.lock' of the settings file could not be created; "
                                 "the settings were not changed.",
                                 kClass, path.GetCString());
        }
        {
            BmGenerateExceptionf("The settings file '%s' is held by another program (lock file '%s.lock'); "
                                 "the change was not saved.",
                                 kClass, path.GetCString(), path.GetCString());
        }
    }

private:
    QLockFile m_lock;
};

// Each unusable file is reported once in the life of the process.
void reportUnusable(const BmString& path, const std::string& cause)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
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

} // namespace

const char* bmRegistry::LocationKey(Location location)
{
    return (location >= 0 && location < kNumLocations) ? kLocationKeys[location] : "";
}

bmRegistry::bmRegistry() : bmRegistry(BmString(bmPaths::SettingsFile().toUtf8().constData())) {}

bmRegistry::bmRegistry(const BmString& path)
try : m_path(path) {
    // The folder first: the lock file lies beside the settings file.
    QDir().mkpath(QFileInfo(toQ(m_path)).absolutePath());
    {
        SettingsLock lock(m_path);
        SetupRegistry();
        CheckAndUpdateRegistry();
    }
    ReportIfUnusable();
} catch (BmException& e) {
    e.AddCallpath("bmRegistry()", kClass);
    throw;
}

void bmRegistry::SetupRegistry()
try {
    if (QFileInfo::exists(toQ(m_path))) return;
    const QString folder = QFileInfo(toQ(m_path)).absolutePath();
    if (!QDir().mkpath(folder)) {
        BmGenerateExceptionf("The settings folder '%s' could not be created.", kClass, folder.toUtf8().constData());
    }
    BmIniFile ini(m_path.GetCString());
    buildNewFile(ini);
    ini.Write();
    m_justCreated = true;
} catch (BmException& e) {
    e.AddCallpath("SetupRegistry()", kClass);
    throw;
}

void bmRegistry::CheckAndUpdateRegistry()
try {
    BmIniFile ini;
    if (!ReadUsable(ini)) return;
    repair(ini, m_justCreated);
    ini.Write();
} catch (BmException& e) {
    e.AddCallpath("CheckAndUpdateRegistry()", kClass);
    throw;
}

bool bmRegistry::ReadUsable(BmIniFile& ini) const
{
    try {
        ini = BmIniFile(m_path.GetCString());
        m_unusable = false;
        return true;
    } catch (BmException& e) {
        m_unusable = true;
        m_unusableCause = e.GetErrorMessage();
        return false;
    }
}

void bmRegistry::ReportIfUnusable() const
{
    // Never while the lock is held: a dialog waiting for the user would hold up the
    // other instance.
    if (m_unusable) reportUnusable(m_path, m_unusableCause);
}

BmIniFile bmRegistry::Read() const
{
    BmIniFile ini;
    if (ReadUsable(ini)) return ini;
    ReportIfUnusable();
    BmIniFile defaults;
    buildNewFile(defaults);
    repair(defaults, true);
    return defaults;
}

template <class Change>
void bmRegistry::Rewrite(const char* sectionName, Change change)
{
    {
        SettingsLock lock(m_path);
        BmIniFile ini;
        if (ReadUsable(ini)) {
            // A missing section changes nothing, but the file is still rewritten.
            if (BmIniSection* section = ini.GetSection(sectionName)) change(*section);
            ini.Write();
            return;
        }
    }
    ReportIfUnusable();
}

void bmRegistry::SetValue(const char* sectionName, const char* key, const std::string& value)
{
    Rewrite(sectionName, [&](BmIniSection& section) { section.SetString(key, value.c_str()); });
}

std::string bmRegistry::GetValue(const char* sectionName, const char* key, bool& sectionFound) const
{
    const BmIniFile ini = Read();
    const BmIniSection* section = ini.GetSection(sectionName);
    sectionFound = section != nullptr;
    return section ? std::string(section->GetString(key).GetCString()) : std::string();
}

int bmRegistry::ReadInt(const char* text)
{
    // atoi reads the leading digits only; a decimal point ends them.
    const char* p = text ? text : "";
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+') ++p;
    long long n = 0;
    const auto result = std::from_chars(p, p + std::char_traits<char>::length(p), n);
    if (result.ec == std::errc::result_out_of_range) return (*p == '-') ? INT_MIN : INT_MAX;
    if (result.ec != std::errc()) return 0;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

double bmRegistry::ReadDouble(const char* text)
{
    const char* p = text ? text : "";
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+' && p[1] != '-') ++p;
    double value = 0.0;
    const auto result = std::from_chars(p, p + std::char_traits<char>::length(p), value);
    if (result.ec != std::errc()) return 0.0;
    return value;
}

std::string bmRegistry::WriteDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000000");
}

// ---- Nag and filter options: true when the value contains "true" (case-sensitive). ----

bool bmRegistry::GetNagOption(int index) const
try {
    checkIndex(index, kNumNagOptions, "Nag option");
    bool found = false;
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
    return found ? ReadDouble(value.c_str()) : 9999.0;
} catch (BmException& e) {
    e.AddCallpath("GetSingleOutputDisplayOption(int)", kClass);
    throw;
}

int bmRegistry::GetSingleOutputDisplayOptionInt(int index) const
{
    return static_cast<int>(GetSingleOutputDisplayOption(index));
}

bool bmRegistry::GetSingleOutputDisplayOptionBool(int index) const
{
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
    const BmIniFile ini = Read();
    const BmIniSection* section = ini.GetSection(kOutputDisplay);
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
    if (values.size() != static_cast<size_t>(kNumOutputOptions)) {
        BmGenerateExceptionf("%d output display options were given; the settings hold %d.", kClass,
                             static_cast<int>(values.size()), kNumOutputOptions);
    }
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
    const BmIniFile ini = Read();
    const BmIniSection* section = ini.GetSection(kGraphDisplay);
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
    const std::string value = GetValue(sectionName ? sectionName : "", gvsExportOptionsName[index].GetCString(), found);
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
    SetValue(kUserData, "Default Data Directory", path.GetCString());
} catch (BmException& e) {
    e.AddCallpath("SetUserDataPath()", kClass);
    throw;
}

void bmRegistry::GetUserDataSessionPref(double& alphaBendmarks, double& alphaAPC, double& alphaAAPC,
                                        double& alphaJumpCR, double& seed) const
try {
    alphaBendmarks = alphaAPC = alphaAAPC = alphaJumpCR = seed = 0.0;
    const BmIniFile ini = Read();
    const BmIniSection* section = ini.GetSection(kUserData);
    if (section == nullptr) return;
    double* const levels[4] = {&alphaBendmarks, &alphaAPC, &alphaAAPC, &alphaJumpCR};
    for (int i = 0; i < 4; ++i) *levels[i] = ReadDouble(section->GetString(kAlphaKeys[i]).GetCString());
    seed = ReadInt(section->GetString("Random Number Seed").GetCString());
} catch (BmException& e) {
    e.AddCallpath("GetUserDataSessionPref()", kClass);
    throw;
}

void bmRegistry::SetUserDataSessionPref(double alphaBendmarks, double alphaAPC, double alphaAAPC, double alphaJumpCR,
                                        double seed)
try {
    const double levels[4] = {alphaBendmarks, alphaAPC, alphaAAPC, alphaJumpCR};
    Rewrite(kUserData, [&](BmIniSection& section) {
        for (int i = 0; i < 4; ++i) section.SetString(kAlphaKeys[i], WriteDouble(levels[i]).c_str());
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
