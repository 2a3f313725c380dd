// Tests of the shared count and offset checks of the output-file writers and readers.
#include "results/detail/bmBinaryChecks.h"

#include "tests/results/bmResultsTestSupport.h"

using namespace bmtest;

TEST(bmBinaryChecks, OffsetsBeyondTwoGiBAreRefused)
{
    TempDir dir;
    const std::string path = dir.File("big");
    {
        std::ofstream out(path, std::ios::binary);
    }
    std::error_code ec;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(INT32_MAX), ec);
    if (ec) GTEST_SKIP() << "no sparse file: " << ec.message();
    BmIO_File f(path.c_str(), BmIO_File::ModeWrite | BmIO_File::ModeAppend);
    f.WriteChar('x');
    f.Flush();
    EXPECT_EQ(MessageOf([&] { bmResultsDetail::CurrentOffset(&f); }),
              "Cannot write the output file '" + path +
                  "': it has grown beyond 2 GiB (2147483647 bytes), the largest position that its 32-bit offsets can "
                  "hold.");
    f.Close();
    std::filesystem::remove(path, ec);
}

TEST(bmBinaryChecks, CountsAgainstTheBytesLeft)
{
    TempDir dir;
    WriteBytes(dir.File("f"), std::string(16, '\0'));
    BmIO_File f(dir.File("f").c_str(), BmIO_File::ModeRead);
    f.ReadInt();
    struct Case {
        int64_t count, minBytes;
        bool ok;
    } cases[] = {{3, 4, true}, {4, 4, false}, {12, 1, true}, {13, 1, false}, {-1, 1, false}, {1000, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string msg = MessageOf([&] { bmResultsDetail::CheckStoredCount(&f, c.count, c.minBytes, "test"); });
        if (c.ok)
            EXPECT_EQ(msg, "<no exception>");
        else
            EXPECT_NE(msg.find("the test count " + std::to_string(c.count) + " at position 4"), std::string::npos) << msg;
    }
    EXPECT_EQ(bmResultsDetail::ShortCount(32767, "x"), 32767);
    EXPECT_EQ(MessageOf([] { bmResultsDetail::ShortCount(-1, "list size"); }),
              "Cannot write the output file: the list size (-1) does not fit into its 16-bit field, [0, 32767].");
}

// The size is remembered between checks; a count is refused only against the file as it is
// when the count is checked, so a file that has grown since the last check still takes it.
TEST(bmBinaryChecks, ARememberedSizeNeverRefusesACountTheFileHolds)
{
    TempDir dir;
    const std::string path = dir.File("f");
    WriteBytes(path, std::string(16, '\0'));
    BmIO_File f(path.c_str(), BmIO_File::ModeRead);
    f.ReadInt();
    EXPECT_EQ(MessageOf([&] { bmResultsDetail::CheckStoredCount(&f, 3, 4, "test"); }), "<no exception>");
    WriteBytes(path, std::string(32, '\0'));
    EXPECT_EQ(MessageOf([&] { bmResultsDetail::CheckStoredCount(&f, 7, 4, "test"); }), "<no exception>");
    const std::string msg = MessageOf([&] { bmResultsDetail::CheckStoredCount(&f, 8, 4, "test"); });
    EXPECT_NE(msg.find("the test count 8 at position 4 is outside [0, 7], the most that the 28 bytes"), std::string::npos)
        << msg;
}

// A file opened anew is measured anew: after the size is forgotten, a count that the file
// seen before held but the file now read does not hold is refused.
TEST(bmBinaryChecks, AForgottenSizeIsMeasuredAgain)
{
    TempDir dir;
    const std::string path = dir.File("f");
    WriteBytes(path, std::string(32, '\0'));
    BmIO_File f(path.c_str(), BmIO_File::ModeRead);
    f.ReadInt();
    EXPECT_EQ(MessageOf([&] { bmResultsDetail::CheckStoredCount(&f, 7, 4, "test"); }), "<no exception>");
    WriteBytes(path, std::string(16, '\0'));
    bmResultsDetail::ForgetFileSize();
    const std::string msg = MessageOf([&] { bmResultsDetail::CheckStoredCount(&f, 7, 4, "test"); });
    EXPECT_NE(msg.find("the test count 7 at position 4 is outside [0, 3]"), std::string::npos) << msg;
}
