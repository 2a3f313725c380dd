// Stale temporary files of a killed process: which names are this program's, and which files the next save removes.
#include "foundation/BmIO_File.h"
#include "foundation/BmIO_StaleFiles.h"

#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bm_test::TempDir;

void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Last changed an hour before this process started: left by an earlier process.
void MakeOld(const std::string& path)
{
    const struct timespec times[2] = {{BmIO_ProcessStartTime() - 3600, 0}, {BmIO_ProcessStartTime() - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool Exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

TEST(BmIO_StaleFiles, TheNamePatternsAreOnlyThoseThisProgramMakes)
{
    struct Case {
        const char* name;
        bool save;
        bool run;
    } cases[] = {
        {".x.bmo.AbCd1234", true, false},
        {".My Run.BMS.zzzzzzzz", true, false},
        {".t.bmt.00000000", true, false},
        {".x.Export.Data.txt.Zz99Yy88", true, false},
        {".x.Export.APC.csv.Zz99Yy88", true, false},
        {".x.Export.Workbook.xlsx.Zz99Yy88", true, false},
        {".Settings.ini.abcdEFGH", true, false},
        {"x.bmo.AbCd1234", false, false},        // not hidden
        {".x.bmo.AbCd123", false, false},        // seven characters
        {".x.bmo.AbCd12345", false, false},      // nine
        {".x.bmo.AbCd-234", false, false},       // not a letter or digit
        {"..bmo.AbCd1234", false, false},        // no name before the extension
        {".notes.txt.Backup01", false, false},   // a hidden text file of someone else's
        {".bashrc.AbCd1234", false, false},
        {".other.ini.abcdEFGH", false, false},
        {"bendmark_a1B2c3.bmo", false, true},
        {"bendmark_a1B2c3.txt", false, true},
        {"bendmark_a1B2c3.bms", false, false},
        {"bendmark_a1B2c.bmo", false, false},
        {"bendmark-a1B2c3", false, false},       // the workbook reader's private folder
        {"bendmark-0", false, false},            // the single-instance folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BmIO_IsSaveTemporaryName(c.name), c.save);
        EXPECT_EQ(BmIO_IsRunTemporaryName(c.name), c.run);
    }
}

// A save into a folder removes the hidden partial files that earlier, killed saves left
// there, and nothing else: no file of another pattern, age, kind or in use.
TEST(BmIO_StaleFiles, TheFirstSaveIntoAFolderRemovesOnlyStalePartialFiles)
{
    TempDir dir;
    struct Case {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {".x.bmo.AbCd1234", true, true},
        {".x.Export.Data.txt.Zz99Yy88", true, true},
        {".Settings.ini.abcdEFGH", true, true},
        {".y.bmo.AbCd1234", false, false},       // made after this process started
        {".notes.txt.Backup01", true, false},    // not this program's
        {"x.bmo.AbCd1234", true, false},
        {"x.bmo", true, false},                  // the target itself
    };
    for (const Case& c : cases) {
        Write(dir.Path(c.name), "partial");
        if (c.old) MakeOld(dir.Path(c.name));
    }
    // One held open, as another running instance's save in progress holds its own.
    Write(dir.Path(".z.bmo.InUse001"), "writing");
    MakeOld(dir.Path(".z.bmo.InUse001"));
    const int held = ::open(dir.Path(".z.bmo.InUse001").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A link of the pattern's name to a file elsewhere is no temporary of ours.
    Write(dir.Path("elsewhere"), "keep");
    ASSERT_EQ(::symlink(dir.Path("elsewhere").c_str(), dir.Path(".w.bmo.LinkLink").c_str()), 0);
    MakeOld(dir.Path(".w.bmo.LinkLink"));

    {
        BmIO_SaveFile save(dir.Path("x.bmo").c_str());
        Write(save.GetTemporaryName(), "new");
        save.Commit();
    }
    ::close(held);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exists(dir.Path(c.name)), !c.removed);
    }
    EXPECT_TRUE(Exists(dir.Path(".z.bmo.InUse001")));
    EXPECT_TRUE(Exists(dir.Path(".w.bmo.LinkLink")));
    EXPECT_TRUE(Exists(dir.Path("elsewhere")));
    std::ifstream in(dir.Path("x.bmo"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
}

TEST(BmIO_StaleFiles, RunTemporariesGoUnlessInUseAndAFolderThatCannotBeReadRemovesNothing)
{
    TempDir dir;
    for (const char* name : {"bendmark_a1B2c3.bmo", "bendmark_d4E5f6.txt", "bendmark_g7H8i9.bmo", "bendmark_a1B2c3.bms"}) {
        Write(dir.Path(name), "run");
        MakeOld(dir.Path(name));
    }
    const int held = ::open(dir.Path("bendmark_g7H8i9.bmo").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(dir.Path(), BmIO_IsRunTemporaryName), 2);
    ::close(held);
    EXPECT_FALSE(Exists(dir.Path("bendmark_a1B2c3.bmo")));
    EXPECT_FALSE(Exists(dir.Path("bendmark_d4E5f6.txt")));
    EXPECT_TRUE(Exists(dir.Path("bendmark_g7H8i9.bmo")));
    EXPECT_TRUE(Exists(dir.Path("bendmark_a1B2c3.bms")));
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(dir.Path("missing"), BmIO_IsRunTemporaryName), 0);
}

namespace {

// Whether this process has the file open, as another process's sweep would find it.
bool OpenHere(const std::string& path)
{
    struct stat wanted {};
    if (::stat(path.c_str(), &wanted) != 0) return false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) == 0 && status.st_dev == wanted.st_dev &&
            status.st_ino == wanted.st_ino)
            return true;
    }
    return false;
}

} // namespace

// A run's output that a window of a running instance still shows is closed between reads: a
// second instance started meanwhile must not take it for a killed run's leftover. The run
// holds it open while it stands under its name, and lets go once it was saved elsewhere or
// removed, so the holds never pile up over a long batch.
TEST(BmIO_StaleFiles, ARunTemporaryHeldByItsRunStaysAndTheHoldEndsWhenTheFileIsGone)
{
    TempDir dir;
    const std::string shown = dir.Path("bendmark_h1J2k3.bmo");
    Write(shown, "run");
    BmIO_HoldTemporary(shown);
    MakeOld(shown);
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(dir.Path(), BmIO_IsRunTemporaryName), 0);
    EXPECT_TRUE(Exists(shown));

    // Saved by a rename: the next hold lets the renamed file go.
    const std::string saved = dir.Path("saved.bmo");
    ASSERT_EQ(std::rename(shown.c_str(), saved.c_str()), 0);
    const std::string next = dir.Path("bendmark_m4N5p6.bmo");
    Write(next, "run");
    BmIO_HoldTemporary(next);
    EXPECT_FALSE(OpenHere(saved));
    EXPECT_TRUE(OpenHere(next));

    // Removed (an unsaved output closed): its hold ends at the next one too.
    struct stat removed {};
    ASSERT_EQ(::stat(next.c_str(), &removed), 0);
    ASSERT_EQ(std::remove(next.c_str()), 0);
    const std::string third = dir.Path("bendmark_q7R8s9.txt");
    Write(third, "text");
    BmIO_HoldTemporary(third);
    bool stillHeld = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) == 0 && status.st_ino == removed.st_ino &&
            status.st_dev == removed.st_dev && status.st_nlink == 0)
            stillHeld = true;
    }
    EXPECT_FALSE(stillHeld);
    EXPECT_TRUE(OpenHere(third));

    // Rewritten in place of itself by a save (a new file under the run's name): held again.
    {
        BmIO_SaveFile save(third.c_str());
        Write(save.GetTemporaryName(), "rewritten");
        save.Commit();
    }
    EXPECT_TRUE(OpenHere(third));
    MakeOld(third);
    EXPECT_EQ(BmIO_RemoveStaleTemporaries(dir.Path(), BmIO_IsRunTemporaryName), 0);
    EXPECT_TRUE(Exists(third));
}
