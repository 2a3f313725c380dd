// Tests of a by-group's result holder: the cluster cohort labels it keeps for the ordered writer.
#include "results/bmCalcDataHandler.h"

#include "tests/results/bmResultsTestSupport.h"

using namespace bmtest;

namespace {

BmVector<BmString> Parts(std::initializer_list<const char*> texts)
{
    BmVector<BmString> v;
    for (const char* t : texts) v.AddElement(BmString(t));
    return v;
}

std::vector<std::string> Joined(bmCombos& c, const bmSession& s)
{
    std::vector<std::string> out;
    BmString full;
    for (int i = 0; i < c.GetNumClusterCohortLabels(); ++i) {
        c.GetLabelParts(i, &s, false, full);
        out.emplace_back(full.GetCString());
    }
    return out;
}

} // namespace

// Workers finish by-groups in any order; the combinations must list the
// cluster cohorts in the order the writer stores the holders.
TEST(bmCalcDataHandler, PendingClusterLabelsFollowTheStoringOrder)
{
    TempDir dir;
    bmSession s = MakeSession(dir, {{"Female", "Male"}});
    s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_CLUSTER);
    bmCalcDataHandler first(0), second(1);
    // The second by-group finishes first.
    second.AddPendingClusterCohortLabel(Parts({"Male", "Young"}));
    second.AddPendingClusterCohortLabel(Parts({"Male", "Old"}));
    first.AddPendingClusterCohortLabel(Parts({"Female", "Young"}));
    first.AddPendingClusterCohortLabel(Parts({"Female", "Old"}));
    EXPECT_EQ(first.GetNumPendingClusterCohortLabels(), 2);
    EXPECT_EQ(second.GetPendingClusterCohortLabels().GetElement(1).GetElement(1), BmString("Old"));

    bmCombos combos(1);
    EXPECT_EQ(first.AppendPendingClusterCohortLabels(combos), 2);
    EXPECT_EQ(second.AppendPendingClusterCohortLabels(combos), 2);
    EXPECT_EQ(Joined(combos, s),
              (std::vector<std::string>{"Female / Young", "Female / Old", "Male / Young", "Male / Old"}));

    // Appending empties the list: storing a holder twice never doubles its cohorts.
    EXPECT_EQ(first.GetNumPendingClusterCohortLabels(), 0);
    EXPECT_EQ(first.AppendPendingClusterCohortLabels(combos), 0);
    EXPECT_EQ(combos.GetNumClusterCohortLabels(), 4);
}

TEST(bmCalcDataHandler, ReleasingResultsKeepsPendingLabels)
{
    bmCalcDataHandler h(3);
    h.AddCalcData(new bmCalcData());
    h.AddPendingClusterCohortLabel(Parts({"All", "Cluster 1"}));
    EXPECT_EQ(h.ReleaseAll(), 1);
    EXPECT_EQ(h.GetNumPendingClusterCohortLabels(), 1);
}
