// Tests of the cluster comparison records and the plain clustering records kept with a cohort's result.
#include "results/bmClusterMADWD.h"
#include "results/bmClusteringRecords.h"

#include "tests/results/bmResultsTestSupport.h"

using namespace bmtest;

// A cluster's comparisons share one block, so lookups take two kinds of key. GetClusterResults and
// GetClusterComparison take the block's position, while GetNumberComparisonsOfCluster and
// SetAgeGrpLabel take the cluster number.
TEST(bmClusterMADWD, ComparisonsAreGroupedByCluster)
{
    bmClusterMADWD m;
    m.AddComparison(2, 1, 3, 0.4, true);
    EXPECT_EQ(m.GetNumberClusterComparisons(), 1);
    int cluster = 0;
    std::vector<bmClusterMADWDResult> results;
    // Position 0 holds cluster 2, because that cluster was added first; the number comes back
    // through the second argument.
    ASSERT_TRUE(m.GetClusterResults(0, cluster, results));
    EXPECT_EQ(cluster, 2);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_STREQ(results[0].GetLabel().GetCString(), "Age Group 1 vs Age Group 3");
    m.AddComparison(2, 2, 3, 0.1, false);
    m.AddComparison(2, 1, 2, 0.2, true);
    EXPECT_EQ(m.GetNumberClusterComparisons(), 1);
    EXPECT_EQ(m.GetNumberComparisonsOfCluster(2), 3);
    m.AddComparison(5, 4, 5, 0.3, false);
    EXPECT_EQ(m.GetNumberClusterComparisons(), 2);
    EXPECT_EQ(m.GetNumberComparisonsOfCluster(9), 0);
    // A position past the last block returns false and sets the cluster to -1, so the 2 from the
    // earlier call does not linger.
    EXPECT_FALSE(m.GetClusterResults(7, cluster, results));
    EXPECT_EQ(cluster, -1);

    m.SetReference(1.75);
    BmVector<BmString> labels;
    BmVector<BmVector<double>> rows;
    int c = 0;
    m.GetClusterComparison(0, &c, &labels, &rows);
    EXPECT_EQ(c, 2);
    ASSERT_EQ(rows.GetNumElements(), 3u);
    // Each row is the comparison's value, the shared reference and the flag as 1.0 or 0.0. Rows
    // keep the order of adding, so row 1 is the second call for cluster 2: 0.1, 1.75, 0.0.
    for (const BmVector<double>& row : rows) EXPECT_EQ(row.GetNumElements(), 3u);
    EXPECT_EQ(rows.GetElement(1).GetElement(0), 0.1);
    EXPECT_EQ(rows.GetElement(1).GetElement(1), 1.75);
    EXPECT_EQ(rows.GetElement(1).GetElement(2), 0.0);
    EXPECT_EQ(rows.GetElement(0).GetElement(2), 1.0);
    // An unknown position leaves the output arguments as they were, so the three rows of the
    // previous call are still there.
    m.GetClusterComparison(9, &c, &labels, &rows);
    EXPECT_EQ(rows.GetNumElements(), 3u);
    m.SetAgeGrpLabel(2, 1, "05-09 vs 10-14");
    // Cluster 9 has no block; the call must do nothing rather than throw or add one.
    m.SetAgeGrpLabel(9, 0, "ignored");
    m.GetClusterResults(0, cluster, results);
    EXPECT_STREQ(results[1].GetLabel().GetCString(), "05-09 vs 10-14");
    m.ClearReference();
    EXPECT_EQ(m.GetReference(), 0.0);
}

TEST(bmClusterMADWD, BlockLayoutAndRoundTrip)
{
    TempDir dir;
    bmClusterMADWD m;
    m.AddComparison(3, 0, 1, kNaN, true);
    m.SetReference(0.5);
    const std::string bytes = Serialize(dir.File("c"), [&](BmIO_File* f) { m.Write(f); });
    // The block holds the cluster count and the reference, then per cluster its number and
    // comparison count, then per comparison the label, both age groups, the value and a one-byte
    // flag.
    const std::string expected =
        Bytes().i32(1).f64(0.5).i32(3).i32(1).text("Age Group 0 vs Age Group 1").i32(0).i32(1).f64(kNaN).i8(1).b;
    EXPECT_EQ(bytes, expected);
    bmClusterMADWD r;
    EXPECT_EQ(ReadFrom(dir.File("c"), bytes, [&](BmIO_File* f) { r.Read(f); }), static_cast<int32_t>(bytes.size()));
    // NaN never equals itself, so the record read back is checked by writing it again and
    // comparing bytes.
    EXPECT_EQ(Serialize(dir.File("d"), [&](BmIO_File* f) { r.Write(f); }), bytes);
    EXPECT_EQ(MessageOf([&] { m.Write(nullptr); }), "Invalid BmIO_File.");
    EXPECT_EQ(MessageOf([&] { bmClusterMADWDResult().Write(nullptr); }), "Invalid BmIO_File.");
    bmClusterMADWD huge;
    // The block ends right after a count of 1000000, and the error has to name that count.
    const std::string damaged = Bytes().i32(1).f64(0.5).i32(3).i32(1000000).b;
    const std::string msg = MessageOf([&] { ReadFrom(dir.File("c"), damaged, [&](BmIO_File* f) { huge.Read(f); }); });
    EXPECT_NE(msg.find("cluster comparison result count 1000000"), std::string::npos) << msg;
}

TEST(bmClusteringRecords, DefaultsAndDeepCopies)
{
    PartitionInfo p;
    EXPECT_EQ(p.dTotalSSE, kInf);
    EXPECT_EQ(p.vvlClusterGroups.GetSize(), 0);
    p.vvlClusterGroups.initialize(2);
    p.vvlClusterGroups[0].initialize(3);
    p.vvlClusterGroups[0][2] = 7;
    p.vClusterResults.initialize(1);
    p.vClusterResults[0].lCommonK = 2;
    p.vClusterResults[0].cvSSE.ReSize(2);
    p.cvClusterSSE.ReSize(2);
    p.dTotalSSE = 1.5;
    // The source is changed after the copy, both in a nested vector and in a result element.
    // Shared storage would show up here as 9 and 5 instead of 7 and 2.
    PartitionInfo copy(p);
    p.vvlClusterGroups[0][2] = 9;
    p.vClusterResults[0].lCommonK = 5;
    EXPECT_EQ(copy.vvlClusterGroups[0][2], 7);
    EXPECT_EQ(copy.vClusterResults[0].lCommonK, 2);
    EXPECT_EQ(copy.dTotalSSE, 1.5);
    // Assigning 0 returns the record to its defaults: infinite total and no results.
    copy = 0;
    EXPECT_EQ(copy.dTotalSSE, kInf);
    EXPECT_EQ(copy.vClusterResults.GetSize(), 0);

    MultipleGroupBMResults g;
    EXPECT_EQ(g.lCommonK, -1);
    g.lMinK = 1;
    g.lMaxK = 3;
    // _delete_Pointer empties the matrices but leaves plain numbers such as lMinK alone;
    // _initToDefault is what resets those.
    g._delete_Pointer();
    EXPECT_EQ(g.lMinK, 1);
    EXPECT_EQ(g.cvSSE.Nrows(), 0);
    g._initToDefault();
    EXPECT_EQ(g.lMinK, 0);
    EXPECT_EQ(g.lCommonK, -1);

    MDWDInfo info;
    ASSERT_EQ(info.cvEta.Nrows(), 1);
    EXPECT_EQ(info.cvEta(1), 0.0);
    info.mMDWD3.ReSize(2, 3);
    info.mMDWD3(2, 3) = 4.0;
    MDWDInfo infoCopy(info);
    info.mMDWD3(2, 3) = 5.0;
    EXPECT_EQ(infoCopy.mMDWD3(2, 3), 4.0);
    // Release leaves cvEta with no rows, which differs from a new record, where it has one row
    // holding 0.0.
    info._delete_Pointer();
    EXPECT_EQ(info.cvEta.Nrows(), 0);
    EXPECT_EQ(info.mMDWD3.Nrows(), 0);
}

TEST(bmClusteringRecords, SingleOutputFillsBothFits)
{
    BestBMRegModel_ModelOutput out;
    out.capcModelOutput.initialize(3);
    for (int k = 0; k < 3; ++k) {
        out.capcModelOutput[k].lBMNum = k + 1;
        out.capcModelOutput[k].dRSS = 10.0 - k;
    }
    // The best model is given by its number, not its index: number 2 is element 1, whose dRSS is
    // 10.0 - 1 = 9.0. That value must land in both fits.
    out.lBestBMNum = 2;
    MultipleGroupBMResults g;
    g.setFromSingleOutput(out);
    EXPECT_EQ(g.lMinK, 1);
    EXPECT_EQ(g.lMaxK, 3);
    EXPECT_EQ(g.lCommonK, 2);
    ASSERT_EQ(g.arrBestModelOutput.GetSize(), 2);
    ASSERT_EQ(g.cvSSE.Nrows(), 2);
    EXPECT_EQ(g.cvSSE(1), 9.0);
    EXPECT_EQ(g.cvSSE(2), 9.0);
}
