// The program's own temporary folder: what the start-up sweep removes (only what a process that is gone made) and every look-alike file it leaves.
#include "foundation/BmIO_File.h"
#include "foundation/BmIO_StaleFiles.h"

#include "tests/support/BmHeldChild.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bm_test::TempDir;

void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Last changed long ago: the old sweep took such files for a killed process's leftovers.
void MakeOld(const std::string& path)
{
    const struct timespec times[2] = {{std::time(nullptr) - 86400, 0}, {std::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool Exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Field 22 of /proc/<pid>/stat, read here on its own so that the test does not lean on the
// code it checks.
std::string StartTime(pid_t pid)
{
    const std::string line = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return field;
}

std::string BootId()
{
    std::string id = ReadAll("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
}

// The id of a process that has ended: a child that exits at once, reaped.
pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The program's own folder as a fresh start would find it, in a folder of the test's.
std::string MakeRoot(const TempDir& dir)
{
    const std::string root = dir.Path("bendmark-temp-" + std::to_string(::getuid()));
    EXPECT_EQ(::mkdir(root.c_str(), 0700), 0);
    return root;
}

std::string MakeProcessFolder(const std::string& root, const std::string& name, const std::string& marker)
{
    const std::string folder = root + '/' + name;
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
    if (!marker.empty()) Write(folder + "/process", marker);
    return folder;
}

std::string SaveRecord(const std::string& temporary)
{
    struct stat status {};
    EXPECT_EQ(::stat(temporary.c_str(), &status), 0);
    return std::to_string(static_cast<unsigned long long>(status.st_dev)) + ' ' +
           std::to_string(static_cast<unsigned long long>(status.st_ino)) + '\n' + temporary + '\n';
}

} // namespace

// A process folder goes only when its marker names a process that is gone: ended, its id
// since taken by another process, or from before a reboot. Everything else stays.
TEST(BmIO_StaleFiles, TheSweepRemovesOnlyTheFoldersOfProcessesThatAreGone)
{
    TempDir dir;
    const std::string root = MakeRoot(dir);
    const std::string self = std::to_string(::getpid());
    const std::string ended = std::to_string(EndedProcess());
    struct Case {
        const char* folder;
        std::string marker;
        bool removed;
    } cases[] = {
        {"run-ended", "bendmark process " + ended + ' ' + "12345 " + BootId() + '\n', true},
        {"run-reused", "bendmark process " + self + " 1 " + BootId() + '\n', true},  // this id, another start
        {"run-reboot", "bendmark process " + self + ' ' + StartTime(::getpid()) + " another-boot\n", true},
        {"run-alive", "bendmark process " + self + ' ' + StartTime(::getpid()) + ' ' + BootId() + '\n', false},
        {"run-unmarked", "", false},                       // a marker not yet written
        {"run-garbled", "bendmark_report\n", false},       // nothing this program wrote
        {"run-zero", "bendmark process 0 1 x\n", false},
    };
    for (const Case& c : cases) {
        const std::string folder = MakeProcessFolder(root, c.folder, c.marker);
        for (const char* name : {"bendmark_a1B2c3.bmo", "workbook-x1Y2z3.txt", "bm-AbCd1234"}) {
            Write(folder + '/' + name, "left");
            MakeOld(folder + '/' + name);
        }
    }
    // Files of the program's own names directly in the temporary folder and in the root are nobody's proof.
    Write(root + "/bendmark_a1B2c3.bmo", "not in a process folder");
    Write(dir.Path("bendmark_a1B2c3.bmo"), "a user's");

    EXPECT_EQ(BmIO_RemoveStaleTemporaries(root), 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(Exists(root + '/' + c.folder), !c.removed);
        EXPECT_EQ(Exists(root + '/' + c.folder + "/workbook-x1Y2z3.txt"), !c.removed);
    }
    EXPECT_TRUE(Exists(root + "/bendmark_a1B2c3.bmo"));
    EXPECT_TRUE(Exists(dir.Path("bendmark_a1B2c3.bmo")));
}

// A folder of that name that is not this user's private one (open to others, or a link
// planted by someone else) is never swept.
TEST(BmIO_StaleFiles, ARootThatIsNotPrivateRemovesNothing)
{
    TempDir dir;
    const std::string root = MakeRoot(dir);
    const std::string folder =
        MakeProcessFolder(root, "run-ended", "bendmark process " + std::to_string(EndedProcess()) + " 1 x\n");
    Write(folder + "/bendmark_a1B2c3.bmo", "left");
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(root), 0);
    EXPECT_TRUE(Exists(folder + "/bendmark_a1B2c3.bmo"));

    ASSERT_EQ(::chmod(root.c_str(), 0700), 0);
    const std::string link = dir.Path("link");
    ASSERT_EQ(::symlink(root.c_str(), link.c_str()), 0);
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(link), 0);
    EXPECT_TRUE(Exists(folder + "/bendmark_a1B2c3.bmo"));
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(dir.Path("missing")), 0);
}

// A killed save's partial file beside its target goes by the record naming that very file;
// a file standing under that name that is another file (the user's), and every hidden file
// beside a session that merely looks like a partial file, stay.
TEST(BmIO_StaleFiles, ASaveRecordRemovesOnlyTheVeryFileItNames)
{
    TempDir dir;
    const std::string root = MakeRoot(dir);
    const std::string session = dir.Path("sessions");
    ASSERT_EQ(::mkdir(session.c_str(), 0755), 0);
    const std::string partial = session + "/.x.bmo.Q1w2E3r4";
    Write(partial, "partial");
    const std::string replaced = session + "/.x.bms.Z9y8X7w6";
    Write(replaced, "partial");
    const std::string record = SaveRecord(replaced);
    // Another file renamed over it: the name is the same, the file is not.
    Write(session + "/mine", "a user's file that took the name");
    ASSERT_EQ(std::rename((session + "/mine").c_str(), replaced.c_str()), 0);

    const std::string folder =
        MakeProcessFolder(root, "run-ended", "bendmark process " + std::to_string(EndedProcess()) + " 1 x\n");
    Write(folder + "/save-aaaaaa", SaveRecord(partial));
    Write(folder + "/save-bbbbbb", record);
    Write(folder + "/save-cccccc", "garbage");
    const char* const lookAlikes[] = {".x.bms.20261216", ".x.bmo.original", ".x.bmo.AbCd1234", ".Settings.ini.abcdEFGH",
                                      "bendmark_report.txt"};
    for (const char* name : lookAlikes) {
        Write(session + '/' + name, "a user's");
        MakeOld(session + '/' + name);
    }

    BmIO_RemoveStaleTemporaries(root);
    EXPECT_FALSE(Exists(partial));
    EXPECT_EQ(ReadAll(replaced), "a user's file that took the name");
    for (const char* name : lookAlikes) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Exists(session + '/' + name));
    }
    EXPECT_FALSE(Exists(folder));
}

// A save (the first into its folder) leaves every look-alike file beside its target: the
// names the old sweep took for its own ("report", "output", "20261216", "original" fit its
// pattern of six or eight letters and digits).
TEST(BmIO_StaleFiles, ASaveLeavesEveryLookAlikeFileBesideItsTarget)
{
    TempDir dir;
    const char* const lookAlikes[] = {".x.bms.20261216",  ".x.bmo.original",      ".x.bmo.AbCd1234",
                                      ".Settings.ini.abcdEFGH", ".x.Export.Data.txt.Zz99Yy88",
                                      "bendmark_report.txt", "bendmark_output.bmo"};
    for (const char* name : lookAlikes) {
        Write(dir.Path(name), "a user's");
        MakeOld(dir.Path(name));
    }
    {
        BmIO_SaveFile save(dir.Path("x.bmo").c_str());
        Write(save.GetTemporaryName(), "new");
        save.Commit();
    }
    for (const char* name : lookAlikes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadAll(dir.Path(name)), "a user's");
    }
    EXPECT_EQ(ReadAll(dir.Path("x.bmo")), "new");
}

// This process's folder: private, marked with this process, inside the program's own
// folder; a save in progress is recorded there and the record goes with the save.
TEST(BmIO_StaleFiles, TheProcessFolderIsPrivateMarkedAndRecordsTheSavesInProgress)
{
    const std::string folder = BmIO_ProcessTemporaryFolder();
    EXPECT_EQ(folder.rfind(BmIO_TemporaryRoot() + '/', 0), 0u) << folder;
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadAll(folder + "/process"),
              "bendmark process " + std::to_string(::getpid()) + ' ' + StartTime(::getpid()) + ' ' + BootId() + '\n');
    // A sweep by another instance now leaves it.
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(), 0);
    EXPECT_TRUE(Exists(folder + "/process"));

    TempDir dir;
    auto records = [&folder]() {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().filename().string().rfind("save-", 0) == 0 ? 1 : 0;
        return count;
    };
    const int before = records();
    {
        BmIO_SaveFile save(dir.Path("x.bms").c_str());
        EXPECT_EQ(records(), before + 1);
        Write(save.GetTemporaryName(), "new");
        save.Commit();
        EXPECT_EQ(records(), before);
    }
    {
        BmIO_SaveFile abandoned(dir.Path("y.bms").c_str());
        EXPECT_EQ(records(), before + 1);
    }
    EXPECT_EQ(records(), before);
    EXPECT_EQ(dir.CountEntries(), 1u);
}

// A process killed in the middle of a save: the next start removes its partial file (and
// its own folder with the run files in it); while it lives, nothing of it goes.
TEST(BmIO_StaleFiles, AKilledSaveLeavesNothingAfterTheNextStartAndALiveOneKeepsEverything)
{
    TempDir dir;
    const std::string target = dir.Path("x.bmo");
    Write(target, "old");
    bm_test::HeldChild child([&dir, &target]() {
        ::setenv("TMPDIR", dir.Path().c_str(), 1);
        BmIO_SaveFile* save = new BmIO_SaveFile(target.c_str());  // never ended: the process is "killed"
        Write(save->GetTemporaryName(), "half");
        BmString text;
        BmIO_GetTemporaryFileName(text);
        return std::string(save->GetTemporaryName()) + '\n' + text.GetCString() + '\n';
    });
    const std::string names = child.Text();
    ASSERT_FALSE(names.empty());
    const std::string partial = names.substr(0, names.find('\n'));
    const std::string runFile = names.substr(partial.size() + 1, names.size() - partial.size() - 2);
    const std::string root = dir.Path("bendmark-temp-" + std::to_string(::getuid()));
    ASSERT_TRUE(Exists(partial));
    ASSERT_EQ(runFile.rfind(root + '/', 0), 0u) << runFile;

    EXPECT_EQ(BmIO_RemoveStaleTemporaries(root), 0);
    EXPECT_TRUE(Exists(partial));
    EXPECT_TRUE(Exists(runFile));

    child.End();
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(root), 2);
    EXPECT_FALSE(Exists(partial));
    EXPECT_FALSE(Exists(runFile));
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator()), 0);
}
