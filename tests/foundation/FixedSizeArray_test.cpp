// Tests of OneDimensionArray and TwoDimensionArray: sizes, new-element values, deep copies, index errors.
#include "foundation/BmString.h"
#include "foundation/OneDimensionArray.h"
#include "foundation/TwoDimensionArray.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both texts are compared whole, so their odd spacing and wording are part of what the arrays must
// produce.
const char* const kOneText = "Index Limit Exceeded! inside MyOwnArray:: operator[]() of OneDimensionArray";
const char* const kTwoText = "Index Limit Exceeded! inside MyOwnArray:: operator[]() of TwoDimensionArray";

// Stand-in for an engine record (the real ones live in higher layers): it
// owns heap storage and follows the engine's record convention, and it counts
// live buffers so that leaks and shared storage show.
struct LocalRecord {
    // Goes up only in Fill and down only when a buffer is freed. It is shared by all records, so a
    // test sets it to 0 before it starts counting.
    static int s_liveBuffers;
    int32_t lIndex;
    double dValue;
    double* pBuffer;
    int32_t lBufferLength;

    LocalRecord() { _initToDefault(); }
    LocalRecord(const LocalRecord& other)
    {
        // The defaults must come first: assignment may free pBuffer, which in a new object would
        // otherwise be an indeterminate pointer.
        _initToDefault();
        *this = other;
    }
    ~LocalRecord() { _delete_Pointer(); }
    // Overwrites pBuffer without freeing it, so it may be called only on a new record or after
    // _delete_Pointer.
    void _initToDefault()
    {
        lIndex = -1;
        dValue = 0.0;
        pBuffer = nullptr;
        lBufferLength = 0;
    }
    void _delete_Pointer()
    {
        if (pBuffer != nullptr) {
            delete[] pBuffer;
            --s_liveBuffers;
        }
        // Clearing the pointer makes a second call harmless, for example the destructor running
        // after a reset.
        pBuffer = nullptr;
        lBufferLength = 0;
    }
    // Replaces any earlier buffer. n must not be negative, since it is converted to size_t; n of 0
    // still allocates a buffer that counts as live.
    void Fill(int32_t n, double v)
    {
        _delete_Pointer();
        pBuffer = new double[static_cast<size_t>(n)];
        ++s_liveBuffers;
        lBufferLength = n;
        for (int32_t i = 0; i < n; ++i) pBuffer[i] = v;
    }
    LocalRecord& operator=(const LocalRecord& other)
    {
        // Without this check Fill would free the very buffer that is about to be copied from.
        if (this == &other) return *this;
        lIndex = other.lIndex;
        dValue = other.dValue;
        if (other.pBuffer != nullptr) {
            // Fill allocates a separate buffer and sets lBufferLength, which the copy loop then
            // uses; the zeros are overwritten at once.
            Fill(other.lBufferLength, 0.0);
            for (int32_t i = 0; i < lBufferLength; ++i) pBuffer[i] = other.pBuffer[i];
        } else {
            _delete_Pointer();
        }
        return *this;
    }
    // The number is ignored: any int frees the buffer and restores the defaults. Freeing must come
    // first because _initToDefault drops the pointer.
    LocalRecord& operator=(int)
    {
        _delete_Pointer();
        _initToDefault();
        return *this;
    }
};
int LocalRecord::s_liveBuffers = 0;

// The array type is a template parameter so that a const array can be passed too, which makes the
// index expression use the const operator.
template <class A>
void ExpectOneDimensionIndexError(A& array, int32_t index)
{
    try {
        (void)array[index];
        FAIL() << "no error for index " << index;
    } catch (const BmArrayIndexException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), kOneText);
        EXPECT_STREQ(e.what(), kOneText);
        EXPECT_STREQ(e.GetSource(), "OneDimensionArray");
        EXPECT_EQ(e.GetLevel(), 0);
        // The message text is fixed, so the offending index is looked for in the call path, for
        // example "index -1".
        EXPECT_NE(std::string(e.GetCallpath()).find("index " + std::to_string(index)), std::string::npos)
            << e.GetCallpath();
    }
}

// Checks only the text and the source, and accepts any BmException.
template <class A>
void ExpectTwoDimensionIndexError(A& array, int32_t row)
{
    try {
        (void)array[row];
        FAIL() << "no error for row " << row;
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), kTwoText);
        EXPECT_STREQ(e.GetSource(), "TwoDimensionArray");
    }
}

} // namespace

TEST(OneDimensionSize, NegativeNumbersClampToZero)
{
    struct Case {
        int32_t given;
        int32_t expected;
        bool zero;
    } cases[] = {{-5, 0, true}, {0, 0, true}, {1, 1, false}, {7, 7, false}, {INT32_MIN, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        OneDimensionSize fromCtor(c.given);
        OneDimensionSize assigned;
        // Starting from 3 shows that a negative number is stored as 0: an assignment that merely
        // ignored it would leave 3 behind.
        assigned = 3;
        assigned = c.given;
        EXPECT_EQ(fromCtor.GetDimension(), c.expected);
        EXPECT_EQ(assigned.GetDimension(), c.expected);
        EXPECT_EQ(fromCtor.CheckZeroDim(), c.zero);
    }
}

TEST(TwoDimensionSize, CheckZeroDimAndDimensionAccess)
{
    // One zero dimension is enough to make the whole size zero. For -2 x 3 the rows are first
    // clamped to 0, so it counts as zero as well.
    struct Case {
        int32_t rows, columns;
        bool zero;
    } cases[] = {{4, 0, true}, {0, 4, true}, {1, 1, false}, {-2, 3, true}, {3, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        TwoDimensionSize size(c.rows, c.columns);
        EXPECT_EQ(size.CheckZeroDim(), c.zero);
        EXPECT_EQ(size.GetDimension(1), c.rows > 0 ? c.rows : 0);
        EXPECT_EQ(size.GetDimension(2), c.columns > 0 ? c.columns : 0);
        // Dimension 2 means the columns; a number that is neither 1 nor 2, such as 7, gives the
        // rows and no error.
        EXPECT_EQ(size.GetDimension(7), size.GetDimension(1));
    }
    TwoDimensionSize a;
    // Assigning one number sets both dimensions, with the same clamping of negatives.
    a = 5;
    EXPECT_TRUE(a == TwoDimensionSize(5, 5));
    a = -1;
    EXPECT_TRUE(a == TwoDimensionSize(0, 0));
    // Both sizes hold six elements, so equality has to compare the dimensions one by one and not
    // their product.
    EXPECT_FALSE(TwoDimensionSize(2, 3) == TwoDimensionSize(3, 2));
}

// The zero check must look at each dimension, because a 32-bit product would call this huge size
// empty.
TEST(TwoDimensionSize, OverflowingProductIsNotZero)
{
    // 65536 x 65536 wraps to 0 in 32 bits.
    EXPECT_FALSE(TwoDimensionSize(65536, 65536).CheckZeroDim());
}

TEST(OneDimensionArray, NegativeCountGivesEmptyArray)
{
    OneDimensionArray<double> a(-5);
    EXPECT_EQ(a.GetSize().GetDimension(), 0);
    EXPECT_EQ(a.GetPointer(), nullptr);
    ExpectOneDimensionIndexError(a, 0);
}

TEST(OneDimensionArray, IndexLimits)
{
    OneDimensionArray<int32_t> a(4);
    const OneDimensionArray<int32_t>& ca = a;
    // Covers both edges of the range 0 to 3 and the extreme integers. Valid elements are written
    // through the array and read through the const reference, and both must refuse the invalid
    // indexes.
    struct Case {
        int32_t index;
        bool valid;
    } cases[] = {{-1, false}, {0, true}, {3, true}, {4, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        if (c.valid) {
            a[c.index] = 11;
            EXPECT_EQ(ca[c.index], 11);
        } else {
            ExpectOneDimensionIndexError(a, c.index);
            ExpectOneDimensionIndexError(ca, c.index);
        }
    }
}

TEST(OneDimensionArray, NewElementValues)
{
    OneDimensionArray<BmString> texts(2);
    ASSERT_EQ(texts.GetSize().GetDimension(), 2);
    // A new text element reads "0" and not an empty string, so code that looks for unset texts
    // must not test for emptiness.
    EXPECT_STREQ(texts[0].GetCString(), "0");
    EXPECT_STREQ(texts[1].GetCString(), "0");

    OneDimensionArray<LocalRecord> records(1);
    // The -1 shows that a new record has its own default values and is not just zeroed memory.
    EXPECT_EQ(records[0].lIndex, -1);
    EXPECT_EQ(records[0].dValue, 0.0);

    OneDimensionArray<bool> flags(3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(flags[i]);

    OneDimensionArray<OneDimensionArray<int32_t>> nested(2);
    // Inner arrays start with no elements, so each one needs initialize before it can be indexed.
    EXPECT_EQ(nested[1].GetSize().GetDimension(), 0);
}

TEST(OneDimensionArray, InitializeReplacesElements)
{
    OneDimensionArray<double> a(10);
    for (int32_t i = 0; i < 10; ++i) a[i] = i + 0.5;
    // The old contents are dropped, not cut short: the first three elements read 0.0 instead of
    // 0.5, 1.5 and 2.5. Index 3, valid a moment ago, is now refused.
    a.initialize(3);
    ASSERT_EQ(a.GetSize().GetDimension(), 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a[i], 0.0);
    ExpectOneDimensionIndexError(a, 3);

    const double source[] = {1.5, 2.5};
    // With a source pointer the new elements are copied from it, so it must hold at least the
    // given count.
    a.initialize(2, source);
    EXPECT_EQ(a[0], 1.5);
    EXPECT_EQ(a[1], 2.5);

    // A negative count acts as 0 and also leaves the pointer null.
    a.initialize(-4);
    EXPECT_EQ(a.GetSize().GetDimension(), 0);
    EXPECT_EQ(a.GetPointer(), nullptr);
}

TEST(OneDimensionArray, CopiesOfNestedArraysAreIndependent)
{
    OneDimensionArray<OneDimensionArray<int32_t>> outer(2);
    outer[0].initialize(3);
    outer[0][2] = 42;

    OneDimensionArray<OneDimensionArray<int32_t>> copied(outer);
    OneDimensionArray<OneDimensionArray<int32_t>> assigned;
    assigned = outer;
    // Copy and assigned array each write their own value to the same place; with any shared inner
    // storage the 42 in outer would be lost.
    copied[0][2] = 7;
    assigned[0][2] = 8;
    EXPECT_EQ(outer[0][2], 42);
    EXPECT_EQ(copied[0][2], 7);
    EXPECT_EQ(assigned[0][2], 8);

    // Assigning 0 resets every element of every inner array.
    outer = 0;
    // The reset reaches the values only: the inner array keeps its three elements and the 42
    // becomes 0.
    EXPECT_EQ(outer[0].GetSize().GetDimension(), 3);
    EXPECT_EQ(outer[0][2], 0);
}

TEST(OneDimensionArray, RecordsAreDeepCopiedAndReleased)
{
    LocalRecord::s_liveBuffers = 0;
    {
        OneDimensionArray<LocalRecord> a(2);
        a[1].Fill(4, 2.5);
        a[1].lIndex = 9;
        OneDimensionArray<LocalRecord> b(a);
        // Only a[1] and its copy b[1] own a buffer, as the records at index 0 were never filled. A
        // count of 1 would mean that the copy shares the buffer.
        EXPECT_EQ(LocalRecord::s_liveBuffers, 2);
        b[1].pBuffer[0] = -1.0;
        EXPECT_EQ(a[1].pBuffer[0], 2.5);
        EXPECT_EQ(b[1].lIndex, 9);

        bm_test::AssignToItself(a); // self-assignment keeps the contents
        EXPECT_EQ(a[1].lIndex, 9);
        EXPECT_EQ(a[1].pBuffer[3], 2.5);

        b = 0; // releases what each record owns and resets it
        // The buffer of b[1] is gone and that of a[1] remains.
        EXPECT_EQ(LocalRecord::s_liveBuffers, 1);
        EXPECT_EQ(b[1].lIndex, -1);
        EXPECT_EQ(b[1].pBuffer, nullptr);
    }
    // Checked after the block, when the destructors of both arrays have run; anything above 0 is a
    // leak.
    EXPECT_EQ(LocalRecord::s_liveBuffers, 0);
}

// The array still reports 3 rows, yet every row is refused since there is no storage behind it. A
// check against the row count alone would let rows 0 and 2 through.
TEST(TwoDimensionArray, ZeroColumnsHasNoStorageAndRefusesRows)
{
    TwoDimensionArray<double> a(3, 0);
    EXPECT_EQ(a.GetNumRows(), 3);
    EXPECT_EQ(a.GetNumColumns(), 0);
    EXPECT_TRUE(a.GetSize().CheckZeroDim());
    ExpectTwoDimensionIndexError(a, 0);
    ExpectTwoDimensionIndexError(a, 2);
}

TEST(TwoDimensionArray, RowIndexLimits)
{
    TwoDimensionArray<double> empty;
    ExpectTwoDimensionIndexError(empty, 0);

    TwoDimensionArray<double> a(2, 3);
    struct Case {
        int32_t row;
        bool valid;
    } cases[] = {{-1, false}, {0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        if (c.valid) {
            // The elements of a new array start at 0.0 in every row.
            for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(a[c.row][j], 0.0);
        } else {
            ExpectTwoDimensionIndexError(a, c.row);
        }
    }
}

TEST(TwoDimensionArray, CopyIsDeepAndReinitialisationResets)
{
    TwoDimensionArray<double> a(2, 3);
    // The values encode their place: row 1, column 2 holds 12, so a mixed-up row or column would
    // show.
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j) a[i][j] = 10 * i + j;
    TwoDimensionArray<double> b;
    b = a;
    TwoDimensionArray<double> c(a);
    // The assigned and the constructed copy are changed in different cells, so a failure at
    // a[1][2] points to assignment and one at a[0][0] to the copy constructor.
    b[1][2] = -1.0;
    c[0][0] = -2.0;
    EXPECT_EQ(a[1][2], 12.0);
    EXPECT_EQ(a[0][0], 0.0);
    EXPECT_TRUE(b.GetSize() == TwoDimensionSize(2, 3));
    EXPECT_EQ(b[1][1], 11.0);

    a.initialize(1, 2);
    // This cell held 1.0 before, so 0.0 shows that the old values are not carried over.
    EXPECT_EQ(a[0][1], 0.0);
    ExpectTwoDimensionIndexError(a, 1);

    LocalRecord::s_liveBuffers = 0;
    {
        TwoDimensionArray<LocalRecord> r(2, 2);
        r[1][1].Fill(3, 1.0);
        TwoDimensionArray<LocalRecord> s(r);
        // One buffer each for r[1][1] and s[1][1]; the other six records have none.
        EXPECT_EQ(LocalRecord::s_liveBuffers, 2);
        EXPECT_NE(s[1][1].pBuffer, r[1][1].pBuffer);
        EXPECT_EQ(s[0][0].lIndex, -1);
    }
    EXPECT_EQ(LocalRecord::s_liveBuffers, 0);
}

TEST(FixedSizeArrays, SizePrintouts)
{
    // Capture has to start before the first print, because the three printouts are compared as one
    // text, in the order of the calls.
    testing::internal::CaptureStdout();
    OneDimensionSize(3).print();
    TwoDimensionSize(2, 5).print();
    OneDimensionArray<int32_t> a(2);
    a[1] = -4;
    a.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nThis is an OneDimensionSize object:\nThe dimension is : 3\n"
              "\nThis is a TwoDimensionSize object:\nThe first dimension is : 2\nThe Second dimension is : 5\n"
              "Data stored in the Pointer:\nPointer[0]=0\nPointer[1]=-4\n");
}
