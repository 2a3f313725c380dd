// Tests of BmFileName: splitting Linux paths, the mapping of Windows-style paths, the part setters.
#include "foundation/BmFileName.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

// Gives the working directory, or an empty string when getcwd fails, for instance because the path
// does not fit the buffer.
std::string CurrentDirectory()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

TEST(BmFileName, SplitsFullPaths)
{
    struct Case {
        const char* path;
        const char* directory;
        const char* fileName;
        const char* extension;
    };
    // The last dot of the last path part starts the extension, so "file.tar.gz" gives "file.tar"
    // and ".gz", while the dot in "old.runs" counts for nothing. "." and ".." are resolved, ".."
    // at the root stays at the root, and trailing blanks are dropped. A drive letter disappears,
    // but a UNC name keeps its server and share behind "//" as part of the directory.
    const Case cases[] = {
        {"/data/trend.txt", "/data/", "trend", ".txt"},
        {"/data/file.tar.gz", "/data/", "file.tar", ".gz"},
        {"/data/old.runs/rates", "/data/old.runs/", "rates", ""},
        {"/data/noext", "/data/", "noext", ""},
        {"/data/./sub/../trend.txt", "/data/", "trend", ".txt"},
        {"/data//trend.txt", "/data/", "trend", ".txt"},
        {"/../x.bms", "/", "x", ".bms"},
        {"/data/dir/", "/data/dir/", "", ""},
        {"/data/trend.txt  ", "/data/", "trend", ".txt"},
        // Windows-style paths from old sessions and dictionaries.
        {"C:\\data\\trend.txt", "/data/", "trend", ".txt"},
        {"c:\\data\\old.runs\\rates", "/data/old.runs/", "rates", ""},
        {"\\\\srv\\pub\\dir\\f.dic", "//srv/pub/dir/", "f", ".dic"},
        {"\\\\srv\\p\\dir\\f.dic", "//srv/p/dir/", "f", ".dic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BmFileName name(c.path);
        EXPECT_STREQ(name.GetDrive(), "");
        EXPECT_STREQ(name.GetDirectory(), c.directory);
        EXPECT_STREQ(name.GetFileName(), c.fileName);
        EXPECT_STREQ(name.GetExtension(), c.extension);
        // The directory ends in its slash and the extension starts with its dot, so joining the
        // parts needs no separators.
        EXPECT_EQ(std::string(name.GetFullPath()), std::string(c.directory) + c.fileName + c.extension);
    }
}

TEST(BmFileName, RelativePathsResolveAgainstTheCurrentDirectory)
{
    const std::string cwd = CurrentDirectory();
    struct Case {
        const char* path;
        std::string full;
    };
    // "C:trend.txt" has no separator after the drive, so once the letter is dropped the rest is a
    // relative path and resolves like "trend.txt".
    const Case cases[] = {
        {"trend.txt", cwd + "/trend.txt"},
        {"sub/../trend.txt", cwd + "/trend.txt"},
        {"data\\trend.txt", cwd + "/data/trend.txt"},
        {"C:trend.txt", cwd + "/trend.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BmFileName name(c.path);
        EXPECT_EQ(std::string(name.GetFullPath()), c.full);
    }
}

TEST(BmFileName, ToLocalPathIsTheOneMappingOfWindowsPaths)
{
    struct Case {
        const char* path;
        const char* local;
    };
    // This step changes prefix and separators without resolving anything: "data\\x.txt" becomes
    // "data/x.txt" and stays relative. The colon in "/home/user/a:b.txt" survives because it does
    // not follow a leading drive letter.
    const Case cases[] = {
        {"C:\\data\\trend.txt", "/data/trend.txt"},
        {"D:/data/trend.txt", "/data/trend.txt"},
        {"data\\x.txt", "data/x.txt"},
        {"\\\\srv\\pub\\f.dic", "//srv/pub/f.dic"},
        {"/home/user/a:b.txt", "/home/user/a:b.txt"},
        {"relative/x.txt", "relative/x.txt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(BmFileName::ToLocalPath(c.path).GetCString(), c.local);
    }
}

TEST(BmFileName, ErrorsCarryTheirMessages)
{
    struct Case {
        const char* name;
        void (*call)();
        const char* message;
        const char* callpath;
    };
    // A UNC name needs a server, a share and a separator after the share, so "\\\\srv\\pub" is
    // refused as well as "\\\\srv". A null full path is reported as "Null pointer", a null part as
    // "Null parameter".
    const Case cases[] = {
        {"server only", [] { BmFileName n("\\\\srv"); }, "Invalid UNC name",
         "ToLocalPath() of BmFileName\r\nConstructor of BmFileName\r\nConstructor of BmFileName"},
        {"share without separator", [] { BmFileName n("\\\\srv\\pub"); }, "Invalid UNC name", nullptr},
        {"no server", [] { BmFileName n("\\\\\\pub\\x"); }, "Invalid UNC name", nullptr},
        {"null full path", [] { BmFileName().SetFullPath(nullptr); }, "Null pointer", "Constructor of BmFileName"},
        {"null drive", [] { BmFileName().SetDrive(nullptr); }, "Null parameter", "Constructor of BmFileName"},
        {"null directory", [] { BmFileName().SetDirectory(nullptr); }, "Null parameter", nullptr},
        {"null file name", [] { BmFileName().SetFileName(nullptr); }, "Null parameter", nullptr},
        {"null extension", [] { BmFileName().SetExtension(nullptr); }, "Null parameter", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            FAIL() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            EXPECT_STREQ(e.GetSource(), "BmFileName");
            // A null call path in the table means that the case leaves the path unchecked.
            if (c.callpath) {
                EXPECT_STREQ(e.GetCallpath(), c.callpath);
            }
        }
    }
}

TEST(BmFileName, SettersNormaliseTheirParts)
{
    BmFileName name;
    struct Case {
        void (BmFileName::*set)(const char*);
        const char* (BmFileName::*get)() const;
        const char* input;
        const char* stored;
    };
    // A missing dot, colon or closing slash is added, and one already there is not doubled. An
    // empty extension stays empty instead of becoming ".", and a drive given as "//srv/pub" gets
    // no colon.
    const Case cases[] = {
        {&BmFileName::SetExtension, &BmFileName::GetExtension, "txt", ".txt"},
        {&BmFileName::SetExtension, &BmFileName::GetExtension, ".txt", ".txt"},
        {&BmFileName::SetExtension, &BmFileName::GetExtension, "", ""},
        {&BmFileName::SetDrive, &BmFileName::GetDrive, "D", "D:"},
        {&BmFileName::SetDrive, &BmFileName::GetDrive, "//srv/pub", "//srv/pub"},
        {&BmFileName::SetDirectory, &BmFileName::GetDirectory, "tmp", "tmp/"},
        {&BmFileName::SetDirectory, &BmFileName::GetDirectory, "/tmp/", "/tmp/"},
        {&BmFileName::SetFileName, &BmFileName::GetFileName, "a b", "a b"},
    };
    for (const Case& c : cases) {
        // One object serves all rows, so each row reads back just the part it has set.
        SCOPED_TRACE(c.input);
        (name.*c.set)(c.input);
        EXPECT_STREQ((name.*c.get)(), c.stored);
    }
}

TEST(BmFileName, ComposingGettersReflectChangedParts)
{
    BmFileName name("/data/trend.txt");
    name.SetFileName("rates");
    name.SetExtension("bms");
    // The path must be built from the present parts; text kept from the constructor would still
    // say "trend.txt".
    EXPECT_STREQ(name.GetFullPath(), "/data/rates.bms");
    EXPECT_STREQ(name.GetCompleteFileName(), "rates.bms");
    EXPECT_STREQ(name.GetLocation(), "/data/");

    BmFileName copy(name);
    EXPECT_STREQ(copy.GetFullPath(), "/data/rates.bms");
    BmFileName assigned;
    assigned = name;
    EXPECT_STREQ(assigned.GetFullPath(), "/data/rates.bms");
}

TEST(BmFileName, EmptyAndNullPathsGiveEmptyParts)
{
    // The constructor takes null as an empty path, while SetFullPath raises on null. Neither null
    // nor "" resolves to the current directory, unlike other relative paths.
    BmFileName fromNull(nullptr);
    BmFileName fromEmpty("");
    for (BmFileName* name : {&fromNull, &fromEmpty}) {
        EXPECT_STREQ(name->GetDrive(), "");
        EXPECT_STREQ(name->GetDirectory(), "");
        EXPECT_STREQ(name->GetFileName(), "");
        EXPECT_STREQ(name->GetExtension(), "");
        EXPECT_STREQ(name->GetFullPath(), "");
    }
}

} // namespace
