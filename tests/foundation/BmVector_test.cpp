// Tests of BmVector and BmSortedVector: checked access, removal, copies, ordered search and insertion.
#include "foundation/BmString.h"
#include "foundation/BmVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Runs the action and requires a BmException with exactly this text, the source BmVector and level
// 0. FAIL() only leaves this helper, so the calling test goes on to its next check. An exception
// of another type is not caught here and ends the test as a failure.
void ExpectIndexError(const std::function<void()>& action, const char* expected)
{
    try {
        action();
        FAIL() << "no error, expected " << expected;
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), expected);
        EXPECT_STREQ(e.GetSource(), "BmVector");
        EXPECT_EQ(e.GetLevel(), 0);
    }
}

} // namespace

TEST(BmVector, CheckedOperationsReportIndexAndRange)
{
    BmVector<int> empty;
    // The upper bound in the text is the count minus one, shown as a signed number, so an empty
    // vector reads "from 0 to -1".
    ExpectIndexError([&] { (void)empty.GetElement(0); }, "Index 0 out of range; vector is from 0 to -1");

    BmVector<int> v;
    v.AddElement(10);
    v.AddElement(20);
    v.AddElement(30);
    // The actions hold v by reference and run one after another on the same three elements, so a
    // refused call that changed the vector would also disturb the later cases. The index is
    // unsigned: -1 arrives as 4294967295, fails the range check and is shown as -1 again.
    struct Case {
        const char* name;
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {"read past end", [&] { (void)v.GetElement(3); }, "Index 3 out of range; vector is from 0 to 2"},
        {"read into caller's object", [&] { int x; v.GetElement(x, 5); }, "Index 5 out of range; vector is from 0 to 2"},
        {"put past end", [&] { v.PutElement(1, 3); }, "Index 3 out of range; vector is from 0 to 2"},
        {"remove past end", [&] { v.RemoveElement(3); }, "Index 3 out of range; vector is from 0 to 2"},
        {"negative index", [&] { (void)v.GetElement(static_cast<uint32_t>(-1)); },
         "Index -1 out of range; vector is from 0 to 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectIndexError(c.action, c.message);
        // A refused call must leave the elements as they were. The count is asserted first because
        // GetElement(2) would itself throw on a shorter vector.
        ASSERT_EQ(v.GetNumElements(), 3u);
        EXPECT_EQ(v.GetElement(0), 10);
        EXPECT_EQ(v.GetElement(2), 30);
    }
}

TEST(BmVector, AddPutGetRemove)
{
    BmVector<BmString> v;
    // AddElement returns the index of the new element, counted from 0.
    EXPECT_EQ(v.AddElement(BmString("a")), 0u);
    EXPECT_EQ(v.AddElement(BmString("b")), 1u);
    EXPECT_EQ(v.AddElement(BmString("c")), 2u);
    // The value comes first and the index second. The element is replaced in place, so the count
    // stays 3.
    v.PutElement(BmString("B"), 1);
    BmString out;
    // This form both fills the caller's object and returns the element, and the two must agree.
    EXPECT_STREQ(v.GetElement(out, 1).GetCString(), "B");
    EXPECT_STREQ(out.GetCString(), "B");

    v.RemoveElement(2); // the last one
    ASSERT_EQ(v.GetNumElements(), 2u);
    v.AddElement(BmString("d"));
    // The vector holds a, B, d here; removing index 0 leaves B at 0 and d at 1.
    v.RemoveElement(0); // the rest moves down in order
    ASSERT_EQ(v.GetNumElements(), 2u);
    EXPECT_STREQ(v.GetElement(0).GetCString(), "B");
    EXPECT_STREQ(v.GetElement(1).GetCString(), "d");

    v.RemoveAllElements();
    EXPECT_EQ(v.GetNumElements(), 0u);
}

// The arguments are count, an ignored number and the start value: (3, 99, 7) gives three elements
// of 7, not 99.
TEST(BmVector, CountedConstructorIgnoresSecondCount)
{
    BmVector<int> v(3, 99, 7);
    ASSERT_EQ(v.GetNumElements(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(v.GetElement(i), 7);
}

TEST(BmVector, NestedCopiesAreIndependent)
{
    BmVector<BmVector<double>> outer;
    outer.AddElement(BmVector<double>(2, 0, 1.5));
    BmVector<BmVector<double>> copy(outer);
    // GetElement gives access to the stored inner vector, so this writes into the copy itself.
    // With shared storage, outer would read 9.0 instead of 1.5.
    copy.GetElement(0).PutElement(9.0, 1);
    EXPECT_EQ(outer.GetElement(0).GetElement(1), 1.5);

    BmVector<BmVector<double>> assigned;
    assigned = outer;
    // Assignment is checked at index 0, which the copy constructor check above did not write, so
    // each check fails only for its own kind of copy.
    assigned.GetElement(0).PutElement(8.0, 0);
    EXPECT_EQ(outer.GetElement(0).GetElement(0), 1.5);

    const auto& same = assigned;
    assigned = same; // self-assignment, through a reference as in real code
    EXPECT_EQ(assigned.GetElement(0).GetElement(0), 8.0);
}

// A vector of raw pointers copies addresses and does not own what they point to. The int belongs
// to first; if either vector deleted its elements, that int would be freed again when first goes
// away.
TEST(BmVector, PointerCopiesLeaveTheObjectsAlone)
{
    auto first = std::make_shared<int>(5);
    std::weak_ptr<int> watch = first;
    {
        BmVector<int*> v;
        v.AddElement(first.get());
        // The copy is on the heap so that it can be destroyed while v still exists.
        auto* copy = new BmVector<int*>(v);
        EXPECT_EQ(copy->GetElement(0), first.get());
        delete copy;
    }
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(*first, 5);
}

TEST(BmVector, BoolFlags)
{
    BmVector<bool> flags(3, 0, false);
    flags.PutElement(true, 1);
    // Assigning through GetElement must reach the stored flag, so the bool vector has to hand out
    // something assignable, not a plain copy. The flags are then false, true, true, false.
    flags.GetElement(2) = true;
    flags.AddElement(false);
    const BmVector<bool>& cflags = flags;
    EXPECT_FALSE(cflags.GetElement(0));
    EXPECT_TRUE(cflags.GetElement(1));
    EXPECT_TRUE(cflags.GetElement(2));
    EXPECT_FALSE(cflags.GetElement(3));
    ExpectIndexError([&] { (void)cflags.GetElement(4); }, "Index 4 out of range; vector is from 0 to 3");
}

TEST(BmVector, DerivedVectorDestroyedThroughBase)
{
    BmVector<double>* p = new BmSortedDoubleVector();
    // The cast is valid because the object was created as a BmSortedDoubleVector. The inserted
    // element gives the destructor some content to release.
    static_cast<BmSortedDoubleVector*>(p)->InsertElement(1.0, true);
    delete p; // the destructor is virtual; the sanitizer build catches a mismatch
}

TEST(BmSortedVector, FindFirstOrLastOfEqualElements)
{
    BmSortedDoubleVector v;
    // Inserting 3, 2, 1, 2 must give 1, 2, 2, 3: order is kept on every insertion and equal values
    // are not merged.
    for (double x : {3.0, 2.0, 1.0, 2.0}) v.InsertElement(x, true);
    ASSERT_EQ(v.GetNumElements(), 4u);
    const double expectedOrder[] = {1.0, 2.0, 2.0, 3.0};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(v.GetElement(i), expectedOrder[i]);

    const uint32_t end = v.GetEndPosition();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The value 2.0 stands at indexes 1 and 2, so the flag decides which one is returned; for a
    // single match both directions agree. A value in a gap, below the first or above the last
    // gives the end position. NaN equals nothing, so it must not be taken for a match.
    struct Case {
        double value;
        bool first;
        uint32_t expected;
    } cases[] = {
        {2.0, true, 1}, {2.0, false, 2}, {1.0, true, 0}, {1.0, false, 0}, {3.0, true, 3}, {3.0, false, 3},
        {2.5, true, end}, {2.5, false, end}, {0.5, false, end}, {0.5, true, end}, {4.0, false, end},
        {nan, true, end}, {nan, false, end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.first ? " first" : " last"));
        EXPECT_EQ(v.BFind(c.value, c.first), c.expected);
    }

    BmSortedDoubleVector empty;
    EXPECT_EQ(empty.BFind(1.0, true), empty.GetEndPosition());
    // On an empty vector a search for the last equal element returns 0, so a result of 0 does not
    // prove a match unless the count is known to be above zero.
    EXPECT_EQ(empty.BFind(1.0, false), 0u);
}

// In 1, 2, 2, 3 a new 2.0 goes to index 1 before its equals or to index 3 after them. The
// resulting values look the same both ways, so only the returned index tells the cases apart.
TEST(BmSortedVector, InsertBeforeOrAfterEqualElements)
{
    struct Case {
        bool first;
        uint32_t expected;
    } cases[] = {{true, 1}, {false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        BmSortedDoubleVector v;
        for (double x : {1.0, 2.0, 2.0, 3.0}) v.AddElement(x);
        EXPECT_EQ(v.InsertElement(2.0, c.first), c.expected);
        ASSERT_EQ(v.GetNumElements(), 5u);
        const double expectedOrder[] = {1.0, 2.0, 2.0, 2.0, 3.0};
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(v.GetElement(i), expectedOrder[i]);
    }
}

TEST(BmSortedVector, DistinctCollectionAsTheDisplayUsesIt)
{
    BmSortedDoubleVector v;
    // InsertElement accepts duplicates, so the search beforehand is what keeps the values
    // distinct. Here the second 2001 and the second 1999 are found and skipped, leaving three.
    for (double x : {2001.0, 1999.0, 2001.0, 2000.0, 1999.0})
        if (v.BFind(x, true) == v.GetEndPosition()) v.InsertElement(x, true);
    ASSERT_EQ(v.GetNumElements(), 3u);
    EXPECT_EQ(v.GetElement(0), 1999.0);
    EXPECT_EQ(v.GetElement(1), 2000.0);
    EXPECT_EQ(v.GetElement(2), 2001.0);
}
