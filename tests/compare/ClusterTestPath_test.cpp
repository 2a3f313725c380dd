// Clustering test path: the strict reader of the test file of groups and the fixed clustering of its groups.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "compare/ClusterTestPath.h"
#include "compare/MultipleGroupCluestering.h"

namespace {

// A file of its own in the system's temporary folder, removed at the end of the test.
class TempFile {
public:
    // The stream is local to the constructor, so it is flushed and closed before a reader can open
    // the path.
    explicit TempFile(const std::string& content)
    {
        // The process id separates test processes running side by side and the counter separates
        // objects within one process, so no two files share a name.
        static std::atomic<int> counter{0};
        m_path = (std::filesystem::temp_directory_path() /
                  ("bm_cluster_groups_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".csv"))
                     .string();
        // Binary mode keeps the line ends as given, which the test with "\r\n" depends on.
        std::ofstream out(m_path, std::ios::binary);
        out << content;
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Passes only if the reader throws a BmException whose message contains the fragment. The whole
// message is returned for further checks; without an error the test is marked failed and the
// result is empty.
std::string expectError(const std::string& content, const std::string& fragment)
{
    TempFile f(content);
    bmRateTableList records;
    try {
        ReadGroupTestFile(f.path(), records);
    } catch (const BmException& e) {
        const std::string m = e.GetErrorMessage();
        EXPECT_NE(m.find(fragment), std::string::npos) << m;
        return m;
    }
    ADD_FAILURE() << "no error for: " << content;
    return "";
}

}  // namespace

TEST(ClusterTestPathReader, HeaderOnlyFileHasNoGroups)
{
    TempFile f("group,x,count,pop,std\n");
    // Starting from -1 shows that the zeros below were written by the call.
    int rows = -1, groups = -1;
    CountGroupsInFile(f.path(), rows, groups);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(groups, 0);
    // The list starts with an entry so that the check below proves the reader clears old content.
    bmRateTableList records{{{1.0}}};
    const GroupDataFromFile d = ReadGroupTestFile(f.path(), records);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(d.vGroupIDs.empty());
    EXPECT_EQ(d.mData.Nrows(), 0);
    // Even without rows the matrix keeps its three columns.
    EXPECT_EQ(d.mData.Ncols(), 3);
}

TEST(ClusterTestPathReader, TwoGroupsOfThreeLines)
{
    // The input covers carriage returns, a blank line between groups and surplus fields after the
    // fifth, all of which the reader must accept.
    TempFile f("header\r\n"
               "1,2000,10,1000,50,ignored,too\r\n"
               "1,2001,12,1000,50\r\n"
               "1,2002,14,1000,50\r\n"
               "\r\n"
               "2,2000,30,3000,60\r\n"
               "2,2001,33,3000,60\r\n"
               "2,2002,36,3000,60\r\n");
    int rows = 0, groups = 0;
    CountGroupsInFile(f.path(), rows, groups);
    // Rows are counted for each group, not for the file: six data lines in two groups give 3.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(groups, 2);
    bmRateTableList records;
    const GroupDataFromFile d = ReadGroupTestFile(f.path(), records);
    ASSERT_EQ(d.vGroupIDs.size(), 6u);
    EXPECT_EQ(d.vGroupIDs[0], "1");
    EXPECT_EQ(d.vGroupIDs[5], "2");
    ASSERT_EQ(d.mData.Nrows(), 6);
    EXPECT_EQ(d.mData(2, 1), 2001.0);
    // Column 2 is the plain ratio of count to population, 0.012 here, with no scaling to 100,000.
    EXPECT_DOUBLE_EQ(d.mData(2, 2), 12.0 / 1000.0);
    EXPECT_EQ(d.mData(2, 3), 12.0);
    EXPECT_EQ(d.mData(6, 3), 36.0);
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(records[0].size(), 2u);
    // Records are indexed by time and then by group, so [1][0] is the 2001 line of group 1. The
    // first slot is filled with -1, followed by count, population and standard.
    EXPECT_EQ(records[1][0], std::vector<double>({-1.0, 12.0, 1000.0, 50.0}));
    EXPECT_EQ(records[2][1], std::vector<double>({-1.0, 36.0, 3000.0, 60.0}));
}

TEST(ClusterTestPathReader, MalformedFilesAreRefusedWithTheLine)
{
    const std::string h = "header\n";
    struct Case {
        std::string content;
        const char* fragment;
    };
    // The last two cases break rules across lines: groups must have equally many rows, and the
    // rows of a group must be contiguous.
    const Case cases[] = {
        {h + "1,2000,10,1000\n", "Line 2 of the clustering test file holds 4 fields"},
        {h + "1,2000,10,1000,50\n1,2001,ten,1000,50\n", "Line 3 of the clustering test file: field 3 (count) \"ten\""},
        {h + "1,2000,10,0,50\n", "population (value=0) must be above 0"},
        {h + "a,2000,10,1000,50\n", "field 1 (group) \"a\""},
        {h + "1,2000,10,1000,50\n1,2001,10,1000,50\n2,2000,10,1000,50\n", "Group 2 of the clustering test file has 1 rows"},
        {h + "1,2000,10,1000,50\n2,2000,10,1000,50\n1,2001,10,1000,50\n", "group 1 comes back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        expectError(c.content, c.fragment);
    }
    bmRateTableList records;
    EXPECT_THROW(ReadGroupTestFile((std::filesystem::temp_directory_path() / "bm_no_such_dir/none.csv").string(),
                                   records),
                 BmException);
}

TEST(ClusterTestPath, FixedClusteringOfTheTestFile)
{
    const std::string path = std::string(BM_TEST_DATA_DIR) + "/cluster_test_groups.csv";
    MultipleGroupCluestering_ModelOutput out;
    MultipleGroupCluestering::RunGroupClusteringTest(BmString(path.c_str()), out);
    // Groups 1 and 2 rise, group 3 falls: the falling group is a cluster of its own.
    const int32_t K = out.lNumClusters;
    // These bounds must hold before K - 1 is used as an index below.
    ASSERT_GE(K, 2);
    ASSERT_LE(K, 3);
    // Partitions are stored by their number of clusters, so the one with K clusters sits at K - 1.
    const PartitionInfo& P = out.vPartitions[K - 1];
    const OneDimensionArray<int32_t>& last = P.vvlClusterGroups[K - 1];
    ASSERT_EQ(last.GetSize(), 1);
    EXPECT_EQ(last[0], 3);

    // The merged series: per time point the rate calculator's age adjustment over the cluster's
    // groups, recomputed here from the file's numbers (rates per 100,000 of the default session).
    bmRateTableList records;
    ReadGroupTestFile(path, records);
    ASSERT_EQ(out.mergedData.capcvY.GetSize(), K);
    for (int32_t c = 0; c < K; ++c) {
        const OneDimensionArray<int32_t>& groups = P.vvlClusterGroups[c];
        for (int32_t t = 0; t < 10; ++t) {
            SCOPED_TRACE(c * 100 + t);
            double S = 0.0, rate = 0.0, var = 0.0;
            // The weights are divided by the total standard of this cluster's groups only, so they
            // add up to 1 inside each cluster. Group numbers count from 1, hence the - 1.
            for (int32_t i = 0; i < groups.GetSize(); ++i) S += records[static_cast<size_t>(t)][static_cast<size_t>(groups[i] - 1)][3];
            for (int32_t i = 0; i < groups.GetSize(); ++i) {
                const std::vector<double>& r = records[static_cast<size_t>(t)][static_cast<size_t>(groups[i] - 1)];
                const double w = r[3] / S;
                // With standards 50 and 60, counts 12 and 33 and populations 1000 and 3000, this
                // gives 1200 * 50/110 + 1100 * 60/110, about 1145.5.
                rate += 100000.0 * w * r[1] / r[2];
                var += w * w * r[1] / (r[2] * r[2]);
            }
            EXPECT_NEAR(out.mergedData.capcvY[c](t + 1), rate, 1e-9 * rate);
            // The variances of all clusters lie on one diagonal in blocks of 10: cluster 1 at t =
            // 3 is entry 14. The factor 1e10 is 100,000 squared, which brings the variance to the
            // scale of the rates.
            const int32_t d = c * 10 + t + 1;
            EXPECT_NEAR(out.mergedData.mV(d, d), 1e10 * var, 1e-9 * 1e10 * var);
        }
    }
    ASSERT_EQ(out.vCandidateResults.GetSize(), 1);
    EXPECT_EQ(out.vCandidateResults[0].arrBestModelOutput.GetSize(), K);
    for (int32_t c = 0; c < K; ++c) {
        const BestBMRegModel_ModelOutput& fit = out.vCandidateResults[0].arrBestModelOutput[c];
        // Only the allowed range of 0 to 2 is checked, not which number the selection picks.
        EXPECT_GE(fit.lBestBMNum, 0);
        EXPECT_LE(fit.lBestBMNum, 2);
    }
}

TEST(ClusterTestPath, GroupClusteringRefusesANullSession)
{
    MultipleGroupCluestering_ModelOutput out;
    MultipleGroupCluestering_ModelInfo in;
    MultipleGroupCluestering m;
    // A null session must end in a BmException and not in a dereference.
    EXPECT_THROW(m.GroupClustering({}, in, out, nullptr), BmException);
}
