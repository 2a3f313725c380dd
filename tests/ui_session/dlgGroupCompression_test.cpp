// Tests of the group compression dialog: combining, uncombining and labelling the overall groups, and the compression after Apply.
#include "SessionTestSupport.h"
#include "tests/ui_run/AgeGroupSession.h"
#include "datainput/bmClusterCompression.h"
#include "foundation/BmFormat.h"
#include "platform/AnsweringPrompter.h"
#include "run/bmProgressTracker.h"
#include "ui/run/frmReadData.h"
#include "ui/session/bmEditorDialog.h"
#include "ui/session/dlgAdjustVariable.h"
#include "ui/session/dlgGroupCompression.h"
#include "ui/session/dlgRenameVarGroup.h"
#include "tests/support/NumberBoxEvents.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace bmSessionWindowTest;

// The age-group fixture: a calculated age-adjusted rate by sex, four age groups.
void AgeSession(bmSession& s, std::initializer_list<const char*> ageLabels)
{
    // The position of a label in the list is the age value it stands for: the first label belongs
    // to age 0, the last to age 3.
    ui_run_test::AgeGroupSession(s, Data("agegroups.csv"), ageLabels);
}

// Reads column 0 from top to bottom, so one comparison with a list checks number, order and text
// of the rows. Each row needs an item in column 0, because item() returns null for a cell that was
// never filled and the result is used unchecked.
QStringList Texts(const QTableWidget* g)
{
    QStringList v;
    for (int r = 0; r < g->rowCount(); ++r) v << g->item(r, 0)->text();
    return v;
}

// Variable 2 is the age variable, and the empty vector means that the dialog starts without
// earlier groups. The dialog works on the caller's session, which the tests read afterwards; they
// declare the session before the dialog, so the dialog is destroyed first.
std::unique_ptr<dlgGroupCompression> Dialog(bmSession& s, bool bCluster = true)
{
    return std::make_unique<dlgGroupCompression>(*s.GetVar(2), BmVector<bmAdjustVarFormat>(), QString(), s, nullptr, 5,
                                                 bCluster);
}

TEST(dlgGroupCompression, AgeLabelsDerivedAndCombinedGroupsNamed)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    AgeSession(s, {"70-74 years", "75-79 years", "80-84 years", "85+ years"});
    auto d = Dialog(s);
    EXPECT_EQ(d->windowTitle().toStdString(), "Customize Groupings");
    // Building the dialog is enough to derive the age bounds from the labels; no step by the user
    // is needed.
    EXPECT_TRUE(s.GetAdjGroupLabels().GetHasAdjustGroupLabels());
    EXPECT_EQ(Texts(d->dgvNewFormat), QStringList({"70-74 years", "75-79 years", "80-84 years", "85+ years"}));
    d->SelectGroups({2, 3});
    EXPECT_TRUE(d->btnCombine->isEnabled());
    EXPECT_FALSE(d->btnUncombine->isEnabled());
    d->CombineGroups();
    // The merged name is worked out from the bounds: the start of "80-84 years" and the open end
    // of "85+ years" give "80+ years".
    EXPECT_EQ(Texts(d->dgvNewFormat), QStringList({"70-74 years", "75-79 years", "80+ years"}));
    // Uncombine becomes available straight after the merge, without another SelectGroups call.
    EXPECT_TRUE(d->btnUncombine->isEnabled());
    // Not consecutive: a warning and no change.
    d->SelectGroups({0, 2});
    // The rows now count the three groups left by the merge: 0 is 70-74 and 2 is 80+, with 75-79
    // between them.
    d->CombineGroups();
    EXPECT_EQ(prompter.Last().title.toStdString(), "Warning");
    EXPECT_EQ(prompter.Last().text.toStdString(), "Selected Groups Must Be Sequential");
    EXPECT_EQ(d->OverallGroups().size(), 3u);
}

TEST(dlgGroupCompression, CombineAndUncombineInPlace)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    // One label that does not parse: no group labels, stored labels shown.
    AgeSession(s, {"young", "05-09 years", "10-14 years", "15+ years"});
    auto d = Dialog(s);
    EXPECT_FALSE(s.GetAdjGroupLabels().GetHasAdjustGroupLabels());
    d->SelectGroups({0, 1, 2});
    d->CombineGroups();
    ASSERT_EQ(d->OverallGroups().size(), 2u);
    // Read only up to the next CombineGroups, which changes the list that this reference points
    // into.
    const bmAdjustVarFormat& g = d->OverallGroups()[0];
    // Without bounds the name joins the labels of the first and last member. "05-09 years" in the
    // middle is missing from the name, but its index is among the three members checked below.
    EXPECT_STREQ(g.sLabel.GetCString(), "young - 10-14 years");
    ASSERT_EQ(g.vGroupIndices.GetNumElements(), 3u);
    EXPECT_EQ(g.vGroupIndices.GetElement(2), 2);
    EXPECT_TRUE(g.bUserDefined);
    EXPECT_STREQ(d->OverallGroups()[1].sLabel.GetCString(), "15+ years");
    // With its neighbour: all members together, nothing else changes.
    d->SelectGroups({0, 1});
    d->CombineGroups();
    ASSERT_EQ(d->OverallGroups().size(), 1u);
    EXPECT_EQ(d->OverallGroups()[0].vGroupIndices.GetNumElements(), 4u);
    d->SelectGroups({0});
    d->UncombineGroups();
    // Uncombining goes back to single values, not to the previous step: the group made of a group
    // of three and its neighbour falls apart into four, not two.
    EXPECT_EQ(Texts(d->dgvNewFormat), QStringList({"young", "05-09 years", "10-14 years", "15+ years"}));
    // Each group holds the index of its own value again, in the order of the data.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d->OverallGroups()[static_cast<size_t>(i)].vGroupIndices.GetElement(0), i);

    // OK: fewer groups than values means custom overall groups.
    d->SelectGroups({1, 2});
    d->CombineGroups();
    // Values 1 and 2 are merged here, which leaves three groups for four values.
    EXPECT_TRUE(d->PressOk());
    EXPECT_TRUE(d->GetHasCustomOverallGroups());
    // OK without an Apply leaves no user-defined cohort groupings.
    EXPECT_EQ(s.GetUserDefinedClusterFormats().GetNumElements(), 0u);
}

// When a label such as "young" gives no bounds, the user can enter them in the regroup dialog.
// Cancel must leave the session without group labels; OK must store them, and later merges must
// take their names from them.
TEST(dlgGroupCompression, GroupLabelsFromTheRegroupDialog)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    AgeSession(s, {"young", "05-09 years", "10-14 years", "15+ years"});
    auto d = Dialog(s);
    // Cancel keeps the session's labels.
    prompter.ScriptButton(PromptCancel);
    d->DefineGroupLabels();
    EXPECT_FALSE(s.GetAdjGroupLabels().GetHasAdjustGroupLabels());
    // The preparer gets the dialog that DefineGroupLabels opens and fills it in as a user would. A
    // failed ASSERT leaves only the lambda, not the test, so the checks that follow still run.
    bmEditorDialog::SetPreparer([](QDialog& dialog) {
        auto* a = qobject_cast<dlgAdjustVariable*>(&dialog);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->vStart.size(), 4u);
        // Labels that do parse fill their boxes beforehand, with the leading zero of "05" and the
        // blank before "years" kept. Only the row for "young" needs typing.
        EXPECT_EQ(a->vStart[1]->text().toStdString(), "05");
        EXPECT_EQ(a->edtSuffix->text().toStdString(), " years");
        a->vStart[0]->setText("00");
        a->vEnd[0]->setText("04");
    });
    // Scripted before the call, because the dialog is opened and answered inside
    // DefineGroupLabels.
    prompter.ScriptButton(PromptOk);
    d->DefineGroupLabels();
    // The preparer is static and would otherwise act on editor dialogs opened later, in other
    // tests as well.
    bmEditorDialog::SetPreparer({});
    EXPECT_TRUE(s.GetAdjGroupLabels().GetHasAdjustGroupLabels());
    d->SelectGroups({0, 1});
    d->CombineGroups();
    // The typed start "00" of the first group and the end "09" of the second make the name;
    // "young" no longer appears in it.
    EXPECT_EQ(Texts(d->dgvNewFormat).front().toStdString(), "00-09 years");
}

TEST(dlgGroupCompression, ApplyCompressesEveryCohortWithoutDoublingTheStartGroups)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    AgeSession(s, {"00-04 years", "05-09 years", "10-14 years", "15+ years"});
    auto d = Dialog(s);
    // With false the threshold box plays no part: the session stores -1 and no groups are merged.
    // With true, Apply takes the threshold from the box.
    d->Apply(false);
    // The compression ran in the waiting window, and nothing else was asked.
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().dialog.toStdString(), "frmReadData");
    EXPECT_EQ(prompter.Last().title.toStdString(), "Multi-Group Clustering");
    EXPECT_EQ(prompter.Last().text.toStdString(), "Processing Cohort Data...");
    EXPECT_EQ(s.GetClusterFormats().GetNumElements(), 4u);
    EXPECT_EQ(s.GetDouble(S::COMPRESSION_THRESHOLD), -1.0);
    d->Apply(false);
    EXPECT_EQ(s.GetClusterFormats().GetNumElements(), 4u); // replaced, not appended
    // Checked with ASSERT, since the loop below goes through this pointer.
    ASSERT_NE(d->CurrentCompressor(), nullptr);
    for (int c = 0; c < d->CurrentCompressor()->GetNumCohortMessages(); ++c)
        EXPECT_STREQ(d->CurrentCompressor()->GetCohortErrorMessage(c).GetCString(), "");
    // The cohorts are the values of the by-variable sex, and the first one is shown after Apply.
    EXPECT_EQ(d->CohortEntries(), QStringList({"Male", "Female"}));
    EXPECT_EQ(d->cmbCohort->count(), 2);
    EXPECT_EQ(d->ShownCohort(), 0);
    // No threshold: every start group stays a group of its own.
    EXPECT_EQ(d->AutoGroups(0).GetNumFormats(), 4);
    EXPECT_TRUE(d->btnCompress->isEnabled());
    // Male, ages 0 and 1 together: 5, 5 and 6 over the three years.
    d->SelectUserGroups({0, 1});
    d->Compress();
    // Four start groups less one merge make three for the shown cohort, Male.
    ASSERT_EQ(d->UserGroups(0).GetNumFormats(), 3);
    const bmAdjustVarFormat g = d->UserGroups(0).GetFormat(0);
    EXPECT_EQ(g.dMinCount, 5.0);
    EXPECT_EQ(g.dMaxCount, 6.0);
    // The counts of a merged group are added up year by year before minimum, maximum and mean are
    // taken: (5 + 5 + 6) / 3 = 16/3, kept unrounded.
    EXPECT_DOUBLE_EQ(g.dAvgCount, 16.0 / 3.0);
    EXPECT_EQ(d->dgvUser->item(0, 0)->text().toStdString(), "00-09 years");
    // Column 1 of the grid holds the group's minimum count.
    EXPECT_EQ(d->dgvUser->item(0, 1)->text().toStdString(), "5");
    // The open last group: "10" to "+".
    d->SelectUserGroups({1, 2});
    d->Compress();
    // The first merge moved the rows up: 1 was "10-14 years" and 2 was "15+ years". After this
    // merge two groups are left.
    EXPECT_EQ(d->dgvUser->item(1, 0)->text().toStdString(), "10+ years");
    d->SelectUserGroups({1});
    d->Uncompress(); // back to one group per value, named by the variable's labels
    // Only the selected group is split. "00-09 years" stays merged, so the total goes from two to
    // three, not back to four.
    ASSERT_EQ(d->UserGroups(0).GetNumFormats(), 3);
    EXPECT_STREQ(d->UserGroups(0).GetFormat(2).sLabel.GetCString(), "15+ years");
    // The split group has its own minimum of 20 again, not that of the merged group.
    EXPECT_EQ(d->UserGroups(0).GetFormat(2).dMinCount, 20.0);
    // The compression read the data without touching the editor's labels.
    EXPECT_STREQ(s.GetVar(2)->GetFormat()->GetLabel(0).GetCString(), "00-04 years");
    EXPECT_EQ(d->dgvOriginalFormat->item(3, 0)->text().toStdString(), "15+ years");
    // Rename through its dialog.
    bmEditorDialog::SetPreparer([](QDialog& dialog) {
        auto* r = qobject_cast<dlgRenameVarGroup*>(&dialog);
        ASSERT_NE(r, nullptr);
        // The rename dialog offers the stored label, which joins both members' labels, although
        // the grid showed "00-09 years" for this group.
        EXPECT_EQ(r->GetName().toStdString(), "00-04 years - 05-09 years");
        r->SetName(" Under 10 ");
    });
    prompter.ScriptButton(PromptOk);
    d->SelectUserGroups({0});
    d->RenameUserGroup();
    bmEditorDialog::SetPreparer({});
    // The name is stored exactly as entered, outer blanks included.
    EXPECT_STREQ(d->UserGroups(0).GetFormat(0).sLabel.GetCString(), " Under 10 ");
    // OK stores the changed cohort only.
    EXPECT_TRUE(d->PressOk());
    // Only Male was regrouped by hand, so only its three groups are stored; Female has no entry.
    ASSERT_EQ(s.GetUserDefinedClusterFormats().GetNumElements(), 1u);
    EXPECT_EQ(s.GetUserDefinedClusterFormats().GetElement(0).GetNumFormats(), 3);
    // Groups of single cohorts do not count as overall groups, which were never combined in this
    // test.
    EXPECT_FALSE(d->GetHasCustomOverallGroups());
    EXPECT_NE(d->TakeCompressor(), nullptr);
}

TEST(dlgGroupCompression, AThresholdThatIsNoWholeNumberChangesNothing)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    AgeSession(s, {"00-04 years", "05-09 years", "10-14 years", "15+ years"});
    // Taken before the dialog is built, so start groups added by the constructor would show up as
    // a difference too.
    const uint32_t nBefore = s.GetClusterFormats().GetNumElements();
    auto d = Dialog(s);
    for (const char* sEntry : {"2.5", "five", ""}) {
        SCOPED_TRACE(sEntry);
        // setText goes past the checks on typing and pasting, so the refusal tested here is the
        // one made by Apply.
        d->edtThreshold->setText(sEntry);
        d->Apply(true);
        EXPECT_EQ(s.GetClusterFormats().GetNumElements(), nBefore);
    }
    // One warning per refused entry, and no waiting window.
    EXPECT_EQ(prompter.Count(), 3u);
}

TEST(dlgGroupCompression, AutoCompressShowsEachCohortsMergedGroups)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    AgeSession(s, {"00-04 years", "05-09 years", "10-14 years", "15+ years"});
    auto d = Dialog(s);
    // The entry must be in the box before Apply(true), which reads it.
    d->edtThreshold->setText("5");
    d->Apply(true);
    ASSERT_EQ(prompter.Count(), 1u);
    // By hand from the fixture (data/README.md), forward: male age 0 (2, 1, 3) is <= 5 and
    // takes in age 1 (5, 5, 6), still <= 5, then age 2 (15, 17, 15); age 3 keeps 20. No female
    // count is <= 5: the four groups stay, minima 6, 6, 9, 20.
    struct Case {
        // Index into CohortEntries: 0 is Male, 1 is Female.
        int iCohort;
        // One entry per row of the automatic grid, so both lists have the same length.
        QStringList labels, minima;
    } cases[] = {
        {0, {"00-04 years to 10-14 years", "15+ years"}, {"15", "20"}},
        {1, {"00-04 years", "05-09 years", "10-14 years", "15+ years"}, {"6", "6", "9", "20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iCohort);
        // The grids show one cohort at a time, so each case must switch before it reads them.
        d->ShowCohort(c.iCohort);
        // The dialog is never shown, so isVisible() would be false for every child. isVisibleTo
        // asks whether the child would appear along with the dialog.
        EXPECT_TRUE(d->dgvAuto->isVisibleTo(d.get()));
        EXPECT_FALSE(d->lblError->isVisibleTo(d.get()));
        // An automatic merge joins the first and last label with "to". The merged male group has
        // 15, 17 and 15, hence the minimum "15" below.
        EXPECT_EQ(Texts(d->dgvAuto), c.labels);
        QStringList minima;
        for (int r = 0; r < d->dgvAuto->rowCount(); ++r) minima << d->dgvAuto->item(r, 1)->text();
        EXPECT_EQ(minima, c.minima);
        // The user's groups start out with as many groups as the automatic ones: two for Male,
        // four for Female.
        EXPECT_EQ(d->UserGroups(c.iCohort).GetNumFormats(), static_cast<int>(c.labels.size()));
    }
}

// The fixture with data line 5 (Male, 2000, age 3) one field short, in the folder; its path.
std::string ShortLineCopy(const QTemporaryDir& dir)
{
    std::ifstream in(Data("agegroups.csv"));
    const std::string path = dir.filePath(QStringLiteral("short.csv")).toStdString();
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i) out << (i == 5 ? line.substr(0, line.rfind(',')) : line) << "\n";
    return path;
}

TEST(dlgGroupCompression, ACancelledOrFailingApplyLeavesTheCohortHalfAsItWas)
{
    // Declared outside the loop and before the sessions, so the shortened copy exists for as long
    // as a session may read it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* sName;
        bool bCancel;
        bool bShortLine;
        // The prompt after the waiting window's, if any.
        const char* sTitle;
    } cases[] = {
        {"cancelled", true, false, nullptr},
        {"a data line one field short", false, true, "ERROR!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        bmSession s;
        AgeSession(s, {"00-04 years", "05-09 years", "10-14 years", "15+ years"});
        auto d = Dialog(s);
        // This successful run without threshold provides the state to be kept: two cohorts with
        // four groups each.
        d->Apply(false);
        ASSERT_EQ(d->cmbCohort->count(), 2);
        ASSERT_EQ(d->AutoGroups(1).GetNumFormats(), 4);
        // Cohort 1 is chosen because 0 is shown after a first Apply; a reset to the start would
        // otherwise go unnoticed.
        d->ShowCohort(1);
        prompter.Clear();
        if (c.bCancel)
            frmReadData::SetCompressionStartedHook([](bmProgressTracker* pTracker) { pTracker->SetIsCancelled(true); });
        // Switched only after the first Apply, which needs the complete file.
        if (c.bShortLine) s.SetString(S::STR_DATA_FILE, ShortLineCopy(dir).c_str());
        // With threshold 5 the male groups 0 .. 2 would merge; they do not.
        d->edtThreshold->setText("5");
        d->Apply(true);
        // The hook is static; left in place, it would cancel the next case as well.
        frmReadData::SetCompressionStartedHook({});
        ASSERT_EQ(prompter.Count(), c.sTitle ? 2u : 1u);
        EXPECT_EQ(prompter.Asked()[0].dialog.toStdString(), "frmReadData");
        if (c.sTitle) {
            EXPECT_EQ(prompter.Last().title.toStdString(), c.sTitle);
        }
        EXPECT_EQ(d->CohortEntries(), QStringList({"Male", "Female"}));
        EXPECT_EQ(d->cmbCohort->count(), 2);
        EXPECT_EQ(d->ShownCohort(), 1);
        // A finished run with threshold 5 would leave Male two groups, so four proves that the
        // earlier result was kept.
        EXPECT_EQ(d->AutoGroups(0).GetNumFormats(), 4);
        EXPECT_EQ(d->UserGroups(0).GetNumFormats(), 4);
        // The start groups were replaced, not appended, and the threshold is the entry's.
        EXPECT_EQ(s.GetClusterFormats().GetNumElements(), 4u);
        EXPECT_EQ(s.GetDouble(S::COMPRESSION_THRESHOLD), 5.0);
    }
}

TEST(dlgGroupCompression, ValuesInsideAGroupAreSilverOnGreyTheOthersPlain)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    AgeSession(s, {"00-04 years", "05-09 years", "10-14 years", "15+ years"});
    // One group of the first two values; the last two belong to none.
    bmAdjustVarFormat g;
    g.sLabel = "00-09 years";
    // First and last group are both inclusive and must agree with the indices 0 and 1 added below.
    g.iFirstGroup = 0;
    g.iLastGroup = 1;
    for (int i : {0, 1}) {
        g.vGroupIndices.AddElement(i);
        g.vGroupLabels.AddElement(BmString(i == 0 ? "00-04 years" : "05-09 years"));
    }
    BmVector<bmAdjustVarFormat> groups;
    groups.AddElement(g);
    // Built directly, because Dialog() passes no groups and this test needs one from the start.
    dlgGroupCompression d(*s.GetVar(2), groups, QString(), s, nullptr, 5, true);
    // Windows Forms' Silver and Gray.
    const QColor silver(0xC0, 0xC0, 0xC0), grey(0x80, 0x80, 0x80);
    const struct Case {
        int row;
        QColor text, back;
    } cases[] = {{0, silver, grey},
                 {1, silver, grey},
                 {2, d.palette().color(QPalette::Text), d.palette().color(QPalette::Base)},
                 {3, d.palette().color(QPalette::Text), d.palette().color(QPalette::Base)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const QTableWidgetItem* item = d.dgvOriginalFormat->item(c.row, 0);
        // name() gives the colour as text such as "#c0c0c0", so only red, green and blue are
        // compared.
        EXPECT_EQ(item->foreground().color().name(), c.text.name());
        EXPECT_EQ(item->background().color().name(), c.back.name());
    }
    // Nothing is selected in the values grid.
    EXPECT_TRUE(d.dgvOriginalFormat->selectedItems().isEmpty());
}

TEST(dlgGroupCompression, NarrowWithoutClusterAndOneCohortWithoutByVars)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    AgeSession(s, {"00-04 years", "05-09 years", "10-14 years", "15+ years"});
    // Must come before the dialog is built. Without sex as by-variable there is nothing to split
    // the data by, which leaves one cohort with a fixed name.
    s.DeleteByVar(0);
    auto d = Dialog(s, false);
    EXPECT_EQ(d->CohortEntries(), QStringList({"One Cohort"}));
    EXPECT_FALSE(d->btnApply->isVisibleTo(d.get()));
}

} // namespace

namespace {

// The count threshold is a whole number: a typed or pasted decimal is refused with the box's caption.
TEST(SessionNumberBoxes, GroupCompressionThreshold)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    AgeSession(s, {"00-04 years", "05-09 years", "10-14 years", "15+ years"});
    auto d = Dialog(s);
    // The box can take the focus, and with it key events, only in a window that is shown.
    d->show();
    QLineEdit* box = d->edtThreshold;
    box->setFocus();
    box->clear();
    number_box_test::Type(box, "2,5");
    // Typing is judged key by key: "2" is taken, "," is refused and "5" is taken, which gives "25"
    // and one message. The message quotes "2,", the text the refused key would have produced.
    EXPECT_EQ(box->text(), "25");
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().text, "Count Compression Auto-compress groups with minimum counts less than or equal to: \"2,\" is "
                                    "not a whole number. Type digits only.");
    box->clear();
    number_box_test::Paste(box, "1.000");
    // A paste is refused as a whole, so nothing of "1.000" reaches the box, whereas typing lost
    // only the one bad character.
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(prompter.Count(), 2u);
}

} // namespace
