// Tests of the fitted-model record: slots, lists, the output-file record across versions and its failures.
#include "results/bmTable.h"

#include "tests/results/bmResultsTestSupport.h"

using namespace bmtest;

namespace {

// Checks the fitted-model record mainly through its byte form. A model is written to a file in a
// temporary folder, or a record is laid out by hand with the Bytes builder, and bmTable::Read then
// runs over it with a chosen version number. The outcome is judged by the count of bytes read, by
// the getters or by the message of the exception raised. That version number decides which fields
// Read expects, so a hand-made record and its version have to change together. The last tests use
// models in memory to check accessors, error messages and the correlation matrix.
std::string ModelBytes(const TempDir& dir, const bmTable& m)
{
    return Serialize(dir.File("m"), [&](BmIO_File* f) { m.Write(f); });
}

// The record after its head (the fields every version has), for an empty model.
Bytes EmptyLists(bool bParallel)
{
    Bytes b;
    // Bendmark and line segment counts come first, then the parallel segment count where the
    // version has it, then one more 16-bit count. With bParallel this makes 8 bytes, the length at
    // which the huge matrix case below cuts the result to add its own sizes.
    b.i16(0).i16(0);
    if (bParallel) b.i16(0);
    b.i16(0);
    // Two sizes for each of two matrices, the graph matrix first; as they are zero, no elements
    // follow.
    b.i32(0).i32(0).i32(0).i32(0);
    return b;
}

} // namespace

TEST(bmTable, InitialState)
{
    bmTable m;
    EXPECT_EQ(m.GetNumStatistics(), 23);
    EXPECT_EQ(m.GetNumCounts(), 4);
    EXPECT_EQ(m.GetBIC(), 0.0);
    EXPECT_EQ(m.GetDF(), 0);
    EXPECT_TRUE(m.GetPassedMADWD());
    EXPECT_FALSE(m.GetSecondModelFlag());
    EXPECT_EQ(m.GetNumBendmarks() + m.GetNumLineSegments() + m.GetNumSlopeDiffs() + m.GetNumAAPCs(), 0);
    EXPECT_EQ(m.GetGraphMatrix().Nrows(), 0);
}

TEST(bmTable, RoundTripIsBitExactAndLeavesTheWorkingDataOut)
{
    TempDir dir;
    bmTable m = MakeModel(2, 0.5);
    BmVector<bmLineSegment> par;
    par.AddElement(m.GetLineSegment(0));
    m.AddParallelLineSegments(par);
    m.SetIntervalCovarMatrix(m.GetCovarMatrix());
    m.SetNumResamples(99);
    m.SetIntervalMethodName("FirstLastT");
    m.SetUnitTest(true, "s", "d");
    const std::string bytes = ModelBytes(dir, m);
    bmTable r;
    EXPECT_EQ(ReadFrom(dir.File("m"), bytes, [&](BmIO_File* f) { r.Read(f, 5.02); }), static_cast<int32_t>(bytes.size()));
    // Writing the model again compares the stored fields bit by bit, which also covers NaN values
    // that == could not match.
    EXPECT_EQ(ModelBytes(dir, r), bytes);
    EXPECT_TRUE(SameBits(r.GetJumpValue(), kNaN));
    EXPECT_EQ(r.GetSSE(), kInf);
    EXPECT_EQ(r.GetAAPC(0).GetAAPC().GetUpper(), kInf);
    EXPECT_EQ(r.GetNumParallelLineSegments(), 1);
    // The interval matrix, the resample count and the method name were set before writing but come
    // back at their defaults, because the record does not hold them.
    EXPECT_EQ(r.GetIntervalCovarMatrix().Nrows(), 0);
    EXPECT_EQ(r.GetNumResamples(), 0);
    EXPECT_TRUE(r.GetIntervalMethodName().empty());
    // Copies carry the working data.
    bmTable c(m);
    EXPECT_EQ(c.GetNumResamples(), 99);
    EXPECT_EQ(c.GetIntervalCovarMatrix().Nrows(), 4);
}

TEST(bmTable, StatisticCountsOfTheHead)
{
    TempDir dir;
    struct Case {
        // A count below 23 fills the first slots and leaves the list at 23, a larger one lengthens
        // it, and 100 is the highest accepted. The count is read as unsigned, so -1 is reported as
        // 65535.
        int nStat;
        int statsAfter;
        const char* error;  // null: accepted
    } cases[] = {
        {25, 25, nullptr}, {10, 23, nullptr}, {0, 23, nullptr}, {100, 100, nullptr},
        {101, 0, "This BMO is either corrupt or not compatible with this version of Bendmark.    The BMO read process is trying to read in 101 shorts."},
        {-1, 0, "This BMO is either corrupt or not compatible with this version of Bendmark.    The BMO read process is trying to read in 65535 shorts."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nStat);
        Bytes b;
        b.i16(c.nStat);
        for (int i = 0; i < std::max(c.nStat, 0); ++i) b.f64(i + 1.0);
        b.i16(4).i16(1).i16(2).i16(3).i16(4);
        b.raw(EmptyLists(true).b).i16(0).i8(1).i8(0);
        // Starts from a filled model, so the zero checks below also prove that Read drops the
        // earlier bendmark and statistics.
        bmTable m = MakeModel(1, 0.0);
        if (c.error != nullptr) {
            EXPECT_EQ(MessageOf([&] { ReadFrom(dir.File("m"), b.b, [&](BmIO_File* f) { m.Read(f, 5.02); }); }), c.error);
            continue;
        }
        EXPECT_EQ(ReadFrom(dir.File("m"), b.b, [&](BmIO_File* f) { m.Read(f, 5.02); }), static_cast<int32_t>(b.size()));
        EXPECT_EQ(m.GetNumStatistics(), c.statsAfter);
        // With a count of 10, slots 0 to 9 hold 1.0 to 10.0 and slots 10 to 22 hold 0.0.
        for (int i = 0; i < m.GetNumStatistics(); ++i) EXPECT_EQ(m.GetStatistic(i), i < c.nStat ? i + 1.0 : 0.0);
        EXPECT_EQ(m.GetNParm(), 4);
        EXPECT_EQ(m.GetNumBendmarks(), 0);
    }
}

TEST(bmTable, VersionGates)
{
    TempDir dir;
    struct Case {
        double version;
        bool oldHead, parallel, aapcs, flags;
    } cases[] = {
        {3.05, true, false, false, false}, {3.1, false, false, false, false}, {3.41, false, true, false, false},
        {4.05, false, true, true, false},  {4.7, false, true, true, false},   {4.702, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes b;
        if (c.oldHead) {
            // The old head has no counts in front: three statistics and four 16-bit values follow
            // directly. The newer one announces them with 3 and 4.
            b.f64(1.5).f64(2.5).f64(3.5).i16(10).i16(1).i16(12).i16(3);
        } else {
            b.i16(3).f64(1.5).f64(2.5).f64(3.5).i16(4).i16(10).i16(1).i16(12).i16(3);
        }
        b.raw(EmptyLists(c.parallel).b);
        if (c.aapcs) b.i16(0);
        // Both flags are written as the opposite of a new model's values, so a flag that was not
        // read cannot pass for one that was.
        if (c.flags) b.i8(0).i8(1);
        bmTable m;
        // A marker outside the three statistics supplied: the newer head resets it to 0.0, the old
        // one must leave 7.0.
        m.SetJumpValue(7.0);
        EXPECT_EQ(ReadFrom(dir.File("m"), b.b, [&](BmIO_File* f) { m.Read(f, c.version); }),
                  static_cast<int32_t>(b.size()));
        EXPECT_EQ(m.GetSSE(), 3.5);
        EXPECT_EQ(m.GetNObs(), 12);
        // The old head leaves the other statistics as they were.
        EXPECT_EQ(m.GetJumpValue(), c.oldHead ? 7.0 : 0.0);
        EXPECT_EQ(m.GetPassedMADWD(), !c.flags);
        EXPECT_EQ(m.GetSecondModelFlag(), c.flags);
    }
}

TEST(bmTable, DamagedRecordsFailBeforeAllocating)
{
    TempDir dir;
    // The two leading zeros stand for no statistics and no counts, which makes the next field the
    // bendmark count. The matrix case claims 100000 x 100000 elements, more than 32 bits can
    // count, and the last case announces three statistics but holds one.
    struct Case {
        const char* name;
        Bytes bytes;
        const char* fragment;
    } cases[] = {
        {"negative bendmark count", Bytes().i16(0).i16(0).i16(-3), "bendmark estimate count -3"},
        {"huge segment count", Bytes().i16(0).i16(0).i16(0).i16(30000), "line segment count 30000"},
        {"huge matrix", Bytes().i16(0).i16(0).raw(EmptyLists(true).b.substr(0, 8)).i32(100000).i32(100000),
         "graph matrix count"},
        {"cut short", Bytes().i16(3).f64(1.0), "Damaged file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmTable m;
        const std::string msg = MessageOf([&] { ReadFrom(dir.File("m"), c.bytes.b, [&](BmIO_File* f) { m.Read(f, 5.02); }); });
        EXPECT_NE(msg.find(c.fragment), std::string::npos) << msg;
    }
}

TEST(bmTable, WriterRefusesCountsBeyondSixteenBits)
{
    TempDir dir;
    bmTable m;
    // One entry more than the largest signed 16-bit value, 32767.
    for (int i = 0; i < 32768; ++i) m.AddSlopeDiff(0, 0, 0, 0, false);
    EXPECT_EQ(MessageOf([&] { ModelBytes(dir, m); }),
              "Cannot write the output file: the number of slope differences (32768) does not fit into its 16-bit field, "
              "[0, 32767].");
    // The refusal must leave no part of a record behind.
    EXPECT_EQ(ReadAll(dir.File("m")).size(), 0u);
}

TEST(bmTable, AccessorsAndTheirMessages)
{
    bmTable m = MakeModel(1, 0.0);
    m.SetBIC3(4.5);
    EXPECT_EQ(m.GetBICValue(bmTable::BIC_3), 4.5);
    EXPECT_EQ(MessageOf([&] { m.GetBICValue(static_cast<bmTable::BICType>(5)); }),
              "BIC type sent to GetBICValue() function not in the list.");
    EXPECT_EQ(MessageOf([&] { m.SetBICValue(static_cast<bmTable::BICType>(-1), 1.0); }),
              "BIC type sent to SetBICValue() function not in the list.");
    const int n = m.GetNumAAPCs();
    EXPECT_EQ(MessageOf([&] { m.GetAAPC(-1); }), "Invalid AAPC range requested.");
    EXPECT_EQ(MessageOf([&] { m.GetAAPC(n); }), "Invalid AAPC range requested.");
    EXPECT_EQ(MessageOf([&] { m.GetBendmark(1); }), "Index 1 out of range; vector is from 0 to 0");
    // Caught by hand because the call path is checked here, not the message.
    try {
        m.GetLineSegment(5);
        ADD_FAILURE();
    } catch (const BmException& e) {
        EXPECT_NE(std::string(e.GetCallpath()).find("GetLineSegment()"), std::string::npos);
    }
    // The flags are set from doubles: 0.999 reads back as false, so the value is neither rounded
    // nor merely tested for being non-zero.
    m.SetJumpIsSig(1.0);
    m.SetComparabilityIsSig(0.999);
    EXPECT_TRUE(m.GetJumpIsSig());
    EXPECT_FALSE(m.GetComparabilityIsSig());
    m.Clear_AAPC_CIs();
    EXPECT_EQ(m.GetNumAAPCs(), 0);
    EXPECT_EQ(MessageOf([&] { m.Read(nullptr, 5.02); }), "Invalid BmIO_File.");
}

TEST(bmTable, CorrelationMatrix)
{
    bmTable m;
    Matrix c(2, 2);
    // The variances 4 and 9 give standard deviations 2 and 3, so the correlation is 2 / (2 * 3) =
    // 1/3. Matrix indices start at 1.
    c(1, 1) = 4;
    c(1, 2) = 2;
    c(2, 1) = 2;
    c(2, 2) = 9;
    m.SetCovarMatrix(c);
    Matrix r;
    m.GetCorrMatrix(r);
    // Stops the test on a wrong size, since the element checks below would then index outside the
    // matrix.
    ASSERT_EQ(r.Nrows(), 2);
    EXPECT_EQ(r(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(r(1, 2), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(r(2, 1), 1.0 / 3.0);
    EXPECT_EQ(r(2, 2), 1.0);
}
