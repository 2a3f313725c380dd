// Logged clustering run: the log block as golden text, the log file's folder and name, appends, and the cluster results.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ClusterCohortSupport.h"
#include "compare/ClusterLog.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"

using namespace cluster_cohort;

namespace {

// The values stay group numbers counted from 1; only their positions in the array count from 0.
OneDimensionArray<int32_t> groupsOf(const std::vector<int32_t>& v)
{
    OneDimensionArray<int32_t> g;
    g.initialize(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) g[static_cast<int32_t>(i)] = v[i];
    return g;
}

// Only the group lists are filled, as the log block is built from these alone. Clusters may differ
// in length.
PartitionInfo partitionOf(const std::vector<std::vector<int32_t>>& clusters)
{
    PartitionInfo p;
    p.vvlClusterGroups.initialize(static_cast<int32_t>(clusters.size()));
    for (size_t c = 0; c < clusters.size(); ++c) p.vvlClusterGroups[static_cast<int32_t>(c)] = groupsOf(clusters[c]);
    return p;
}

// Binary mode keeps line ends as written, so the golden text is compared byte for byte. A file
// that can't be opened gives an empty string, and the counts taken from it are then 0.
std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t i = text.find(part); i != std::string::npos; i = text.find(part, i + 1)) ++n;
    return n;
}

// Six age groups, three rising and three falling: two clusters.
const std::vector<AgeGroup> kTwoTrends = {{20.0, 0.04, 50000, 9000},  {35.0, 0.04, 60000, 8000},
                                          {50.0, 0.04, 40000, 7000},  {300.0, -0.05, 30000, 6000},
                                          {420.0, -0.05, 25000, 5000}, {600.0, -0.05, 20000, 4000}};

// Runs the test body in a fresh temporary folder as the current folder.
class InTempFolder {
public:
    // The process id keeps parallel test processes apart and the counter keeps the folders within
    // one process apart. The old folder must be read before the switch, or the destructor could
    // not go back to it. The current folder belongs to the whole process, so two of these objects
    // must not be in use on different threads at once.
    InTempFolder()
    {
        static std::atomic<int> counter{0};
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() /
                ("bm_cluster_log_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    // Leaves the folder before deleting it, because some platforms refuse to remove the current
    // folder. The error_code form keeps a failed removal from throwing out of the destructor.
    ~InTempFolder()
    {
        std::filesystem::current_path(m_old);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_old, m_dir;
};

}  // namespace

TEST(ClusterLog, MatrixBlockAndRunBlockAsGoldenText)
{
    Matrix four(1, 1);
    four(1, 1) = 4.0;
    // Each value is printed with ten decimals and a comma, the last one in a row included.
    EXPECT_EQ(ClusterLog::matrixBlock("lKMax is ", four), "\nlKMax is \nDinmenstions:(1,1)\n4.0000000000,\n");

    OneDimensionArray<BmString> ids;
    ids.initialize(3);
    ids[0] = "1";
    ids[1] = "2";
    ids[2] = "G3";
    // Entry p holds the partition into p + 1 clusters, the order in which the block numbers them.
    OneDimensionArray<PartitionInfo> parts;
    parts.initialize(3);
    parts[0] = partitionOf({{1, 2, 3}});
    parts[1] = partitionOf({{1, 2}, {3}});
    parts[2] = partitionOf({{1}, {2}, {3}});
    // Each partition becomes a matrix with one row per cluster and as many columns as its largest
    // cluster has groups. The partition {1, 2}, {3} is therefore 2 by 2, with its second row
    // filled up by a 0, which can't be mistaken for a group because groups count from 1.
    const std::string expected = "\nlKMax is \nDinmenstions:(1,1)\n2.0000000000,\n"
                                 "\nlKMin is \nDinmenstions:(1,1)\n0.0000000000,\n"
                                 "\nlNumAllPerm is \nDinmenstions:(1,1)\n10.0000000000,\n"
                                 "\nlMaxNumClust is \nDinmenstions:(1,1)\n5.0000000000,\n"
                                 "(Group Index, Group ID) = (1, 1)\n"
                                 "(Group Index, Group ID) = (2, 2)\n"
                                 "(Group Index, Group ID) = (3, G3)\n"
                                 "\nlBestNumClusters is \nDinmenstions:(1,1)\n2.0000000000,\n"
                                 "\nlNumClust : --- \nDinmenstions:(1,1)\n1.0000000000,\n"
                                 "\nBest clusters: \nDinmenstions:(1,3)\n1.0000000000,2.0000000000,3.0000000000,\n"
                                 "\nlNumClust : --- \nDinmenstions:(1,1)\n2.0000000000,\n"
                                 "\nBest clusters: \nDinmenstions:(2,2)\n1.0000000000,2.0000000000,\n"
                                 "3.0000000000,0.0000000000,\n"
                                 "\nlNumClust : --- \nDinmenstions:(1,1)\n3.0000000000,\n"
                                 "\nBest clusters: \nDinmenstions:(3,1)\n1.0000000000,\n2.0000000000,\n3.0000000000,\n";
    // The first four numbers appear in the log in argument order, and the 2 after the identifiers
    // is the best number of clusters. It does not limit the output: all three partitions are
    // printed.
    EXPECT_EQ(ClusterLog::runBlock(2, 0, 10, 5, ids, 2, parts), expected);

    EXPECT_EQ(ClusterLog::fileName(BmString("jwbic-cbic"), BmString("unordered")),
              "ClusteringResult-jwbic-cbic-Type-unordered.txt");
}

TEST(ClusterLog, FolderIsMadeSafelyInTheCurrentFolder)
{
    InTempFolder here;
    const std::filesystem::path dir = ClusterLog::folder(nullptr);
    EXPECT_EQ(dir, here.dir() / "clustering");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(ClusterLog::append(dir / "a.txt", "x\n"));
    // The second call must add to the file and not replace it, which the comparison with both
    // lines shows.
    EXPECT_TRUE(ClusterLog::append(dir / "a.txt", "y\n"));
    EXPECT_EQ(slurp(dir / "a.txt"), "x\ny\n");
    // A link named "clustering" is never written through.
    std::filesystem::remove_all(dir);
    // The link's target is a real directory, so a plain test for a directory that follows links
    // would accept it.
    std::filesystem::create_directory(here.dir() / "elsewhere");
    std::filesystem::create_directory_symlink(here.dir() / "elsewhere", dir);
    // An empty path is how the refusal is reported.
    EXPECT_TRUE(ClusterLog::folder(nullptr).empty());
}

TEST(ClusterModWithLog, LogsEachRunAndStoresLabelledClusters)
{
    InTempFolder here;
    const Cohort c = makeCohort(kTwoTrends, 12, 0.01);
    // At most one bendmark, which is the 1 logged as lKMax and the reason each result has two
    // models.
    auto configure = [](bmSession& s) { s.SetInt(bmSession::MAX_BENDMARKS, 1); };
    // Both passes share one folder, so the log grows and every expected count is a multiple of
    // run. The calculator and the handler are made anew in each pass, so the number of results
    // stays at 2.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        auto calc = makeCalculator(c, configure);
        bmCalcDataHandler h(0);
        bmCalcData tmpl;
        BmVector<BmString> label;
        label.AddElement(BmString("Total"));
        tmpl.SetCohortLabel(label);
        calc->ClusterModWithLog(&tmpl, nullptr, &h, 0, c.records);

        const std::string log = slurp(here.dir() / "clustering" / "ClusteringResult-JBIC-CBIC-Type-ordered.txt");
        EXPECT_EQ(count(log, "\nlKMax is \nDinmenstions:(1,1)\n1.0000000000,\n"), static_cast<size_t>(run));
        EXPECT_EQ(count(log, "\nlNumAllPerm is \nDinmenstions:(1,1)\n10.0000000000,\n"), static_cast<size_t>(run));
        EXPECT_EQ(count(log, "(Group Index, Group ID) = (6, 6)\n"), static_cast<size_t>(run));
        EXPECT_EQ(count(log, "\nlBestNumClusters is \nDinmenstions:(1,1)\n2.0000000000,\n"), static_cast<size_t>(run));
        // The rising groups 1 to 3 and the falling groups 4 to 6 must each form one row.
        EXPECT_EQ(count(log, "\nBest clusters: \nDinmenstions:(2,3)\n"
                             "1.0000000000,2.0000000000,3.0000000000,\n4.0000000000,5.0000000000,6.0000000000,\n"),
                  static_cast<size_t>(run));
        // Three partitions are logged per run, one more than the chosen two, so the file holds 6
        // headings after the second run.
        EXPECT_EQ(count(log, "lNumClust : --- "), static_cast<size_t>(3 * run));

        ASSERT_EQ(h.GetNumCalcData(), 2);
        // Both clusters are made of neighbouring groups, so each label runs from the first start
        // to the last end.
        const char* labels[] = {"Cluster 1 (0 to 14)", "Cluster 2 (15 to 29)"};
        for (int j = 0; j < 2; ++j) {
            const bmCalcData& r = *h.GetCalcData(j);
            EXPECT_EQ(std::string(r.GetClusterText().GetCString()), labels[j]);
            EXPECT_EQ(r.GetBestNumClusters(), 2);
            // One table per number of bendmarks, 0 and 1.
            ASSERT_EQ(r.GetNumModels(), 2);
            EXPECT_EQ(r.GetModel(0).GetNumBendmarks(), 0);
            EXPECT_EQ(r.GetModel(1).GetNumBendmarks(), 1);
            EXPECT_EQ(r.GetModel(0).GetNumLineSegments(), 1);
            EXPECT_EQ(r.GetModel(0).GetGraphMatrix().Nrows(), 12);
            // The graph's x axis starts at the calendar year, not at a time index.
            EXPECT_DOUBLE_EQ(r.GetModel(0).GetGraphMatrix()(1, 1), 2000.0);
            EXPECT_EQ(r.GetClusterQValues().GetNumElements(), 2u);
        }
        // The Q value of result c is the first cluster's error in the best partition into c + 1.
        EXPECT_GT(h.GetCalcData(0)->GetClusterQValue(), h.GetCalcData(1)->GetClusterQValue());
        EXPECT_EQ(h.GetNumPendingClusterCohortLabels(), 2);
    }
}

TEST(ClusterModWithLog, ExactFitIsLoggedThenRefused)
{
    InTempFolder here;
    const std::vector<AgeGroup> ages = {{20.0, 0.04, 50000, 9000}, {35.0, 0.04, 60000, 8000}, {50.0, -0.04, 40000, 7000}};
    Cohort c = makeCohort(ages, 8, 0.01);
    // Rates of 0 on a linear scale: every fit has an error of exactly 0.
    for (int32_t r = 1; r <= c.cluster.Nrows(); ++r) c.cluster(r, 2) = 0.0;
    // The linear scale is needed here, since the logarithm of a rate of 0 is not finite.
    auto calc = makeCalculator(c, [](bmSession& s) { s.SetBool(bmSession::LOG_LINEAR, false); });
    bmCalcDataHandler h(0);
    bmCalcData tmpl;
    EXPECT_THROW(calc->ClusterModWithLog(&tmpl, nullptr, &h, 0, c.records), BmException);
    // The refusal comes before any result is stored.
    EXPECT_EQ(h.GetNumCalcData(), 0);
    const std::string log = slurp(here.dir() / "clustering" / "ClusteringResult-JBIC-CBIC-Type-ordered.txt");
    // The block is written before the exception is thrown, with -1 as the best number of clusters.
    // The folder is fresh, so it occurs exactly once.
    EXPECT_EQ(count(log, "\nlBestNumClusters is \nDinmenstions:(1,1)\n-1.0000000000,\n"), 1u);
}

// A formatted independent variable: the graph's x values are the leading numbers of the
// labels of the format lines that hold the design's years (here each year's label names the
// middle of the year before it: 2000 is "1999.5 mid-year"), and a year with no line keeps
// its own value.
TEST(ClusterModWithLog, AFormattedIndependentVariableGivesTheLabelsLeadingNumbers)
{
    InTempFolder here;
    const Cohort c = makeCohort(kTwoTrends, 12, 0.01);
    auto configure = [](bmSession& s) {
        BmFormat years;
        years.SetDataType('I');
        // Lines for 2000 .. 2009; 2010 and 2011 have none; 2005 a label without a number.
        for (int y = 2000; y < 2010; ++y) {
            const std::string label = y == 2005 ? "unknown" : std::to_string(y - 1) + ".5 mid-year";
            years.AddLine(std::to_string(y).c_str(), label.c_str(), -1);
        }
        bmVariable* v = s.GetBMVar(bmSession::VAR_INDEPENDENT);
        // A failed ASSERT returns from the lambda only, not from the test. It still guards the
        // call on the next line from a null pointer.
        ASSERT_NE(v, nullptr);
        v->SetFormat(&years);
    };
    auto calc = makeCalculator(c, configure);
    bmCalcDataHandler h(0);
    bmCalcData tmpl;
    calc->ClusterModWithLog(&tmpl, nullptr, &h, 0, c.records);
    ASSERT_GE(h.GetNumCalcData(), 1);
    // The reference points into a result held by the handler, so h has to outlive it.
    const Matrix& g = h.GetCalcData(0)->GetModel(0).GetGraphMatrix();
    ASSERT_EQ(g.Nrows(), 12);
    for (int32_t i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        const int year = 2000 + i - 1;
        // For example, 2003 has the label "2002.5 mid-year" and gives 2002.5, 2005 has no leading
        // number and gives 0, and 2010 has no line and stays 2010.
        const double expected = year >= 2010 ? year : year == 2005 ? 0.0 : year - 0.5;
        // Exact comparison works because whole years and halves have exact binary forms.
        EXPECT_EQ(g(i, 1), expected);
    }
}
