// bmRegistry: typed access to the user's settings file, created with every default and repaired on opening.
#pragma once

#include "foundation/BmString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BmIniFile;

// The file is read once per version of it in a process (all registry objects share what was
// read) and a setter that changes a value reads, changes and rewrites that key alone while
// holding the lock file "<settings>.lock", so that two instances never lose each other's
// changes nor tear the file (the last writer of a key wins); a value set to what it holds
// writes nothing. Reading needs no lock and never fails: without the lock a new or damaged
// file is not set up and the defaults serve. A setter that cannot write raises a
// BmException, except in a batch, which goes on and says so in its log.
// A file that exists but cannot be parsed is never rewritten: this object then works on
// the defaults of a new file, says so once per file and process, and leaves the file to
// the user. A file far larger than settings are, with an overlong line or a NUL byte is
// damaged: it is moved aside (".damaged") and a new file with the defaults takes its place,
// with one warning.
class bmRegistry {
public:
    // The sections, in the order a new file writes them; the tenth holds the addresses
    // and batch path substitutions, all empty (that feature off) on a new file.
    static constexpr const char* kOutputDisplay = "Output Display Options";
    static constexpr const char* kOutputString = "Output String Options";
    static constexpr const char* kGraphDisplay = "Graph Display Options";
    static constexpr const char* kFilter = "Filter Options";
    static constexpr const char* kNag = "Nag Options";
    static constexpr const char* kExportData = "Export Data Options";
    static constexpr const char* kExportExcel = "Export Excel Options";
    static constexpr const char* kMRUList = "MRU List";
    static constexpr const char* kUserData = "UserData";
    static constexpr const char* kLocations = "Locations";

    static constexpr int kNumOutputOptions = 51;
    static constexpr int kNumOutputStrings = 4;
    static constexpr int kNumGraphOptions = 19;
    static constexpr int kNumFilterOptions = 6;
    static constexpr int kNumNagOptions = 11;
    static constexpr int kNumExportOptions = 16;
    static constexpr int kMaxMRUs = 10;

    enum Location { HelpSite, ProductSite, MakerSite, DownloadPage, MailAddress, PathJ, PathP, kNumLocations };
    static const char* LocationKey(Location location);

    // The user's settings file (bmPaths::SettingsFile()).
    bmRegistry();
    // Another settings file (tests; the folder is created with the file).
    explicit bmRegistry(const BmString& path);

    const BmString& GetPath() const { return m_path; }
    // True only when this object's constructor created the file.
    bool GetJustCreated() const { return m_justCreated; }
    // True when the file exists but could not be read or parsed the last time.
    bool GetFileUnusable() const { return m_unusable; }

    bool GetNagOption(int index) const;
    void SetNagOption(int index, bool value);
    bool GetFilterOption(int index) const;
    void SetFilterOption(int index, bool value);

    double GetSingleOutputDisplayOption(int index) const;
    int GetSingleOutputDisplayOptionInt(int index) const;
    bool GetSingleOutputDisplayOptionBool(int index) const;
    void SetSingleOutputDisplayOption(int index, double value);
    void GetOutputDisplayOptions(std::vector<double>& values) const;
    void SetOutputDisplayOptions(const std::vector<double>& values);

    double GetSingleGraphDisplayOption(int index) const;
    int GetSingleGraphDisplayOptionInt(int index) const;
    bool GetSingleGraphDisplayOptionBool(int index) const;
    void SetSingleGraphDisplayOption(int index, double value);
    void GetGraphDisplayOptions(std::vector<double>& values) const;
    void SetGraphDisplayOptions(const std::vector<double>& values);

    void GetOutputDisplayOptionString(int index, BmString& value) const;
    void SetOutputDisplayOptionString(int index, const BmString& value);

    // sectionName is "Export Data Options" or "Export Excel Options".
    int GetSingleExportOption(int index, const char* sectionName) const;
    void SetSingleExportOption(int index, int value, const char* sectionName);

    BmString GetMRUFile(int index) const;
    void SetMRUFile(int index, const BmString& path);
    int GetNumMRUs() const;
    void SetNumMRUs(int count);

    int GetNumThreads() const;
    void SetNumThreads(int count);
    BmString GetUserDataPath() const;
    void SetUserDataPath(const BmString& path);
    void GetUserDataSessionPref(double& alphaBendmarks, double& alphaAPC, double& alphaAAPC, double& alphaJumpCR,
                                double& seed) const;
    void SetUserDataSessionPref(double alphaBendmarks, double alphaAPC, double alphaAAPC, double alphaJumpCR,
                                double seed);
    bool GetFSMDefault() const;
    void SetFSMDefault(bool value);
    int GetTimesRun() const;
    void SetTimesRun(int count);
    int GetTipIndex() const;
    void SetTipIndex(int index);
    int GetVersionToUpdate() const;
    void SetVersionToUpdate(int version);

    BmString GetLocation(Location location) const;
    void SetLocation(Location location, const BmString& value);

    // How the file's texts read: leading number only, as the C library's atoi and atof
    // read them, whatever the locale; anything unreadable gives 0.
    static int ReadInt(const char* text);
    static double ReadDouble(const char* text);
    // A fixed-point decimal with six places and a point.
    static std::string WriteDouble(double value);

private:
    void SetupRegistry();
    void CheckAndUpdateRegistry();
    // The file as this process last read it (read again only when the file on disk is
    // another version), or the defaults of a new file when it is missing or cannot be used.
    std::shared_ptr<const BmIniFile> Read() const;
    void ReportIfUnusable() const;
    template <class Change>
    void Rewrite(const char* sectionName, Change change);
    void SetValue(const char* sectionName, const char* key, const std::string& value);
    std::string GetValue(const char* sectionName, const char* key, bool& sectionFound) const;

    BmString m_path;
    bool m_justCreated = false;
    mutable bool m_unusable = false;
    mutable std::string m_unusableCause;
};
