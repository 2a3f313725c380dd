// Tests of the export dialog's rules: defaults, pre-ticks and enabling by tab, file names, the OK checks and the batch settings.
#include "export/bmExportDialogState.h"

#include "platform/AnsweringPrompter.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <map>
#include <string>

namespace {

using B = bmExportDialogState;
using O = DataExportOptions;

// The settings file's export section: a missing key reads 99999.
class FakeStore : public bmExportSettingsStore {
public:
    // Each read checks the section name as well as the key. EXPECT_STREQ does not stop the test,
    // so a wrong section is reported and the lookup still returns its value.
    int GetSingleExportOption(int index, const char* sectionName) const override
    {
        EXPECT_STREQ("Export Data Options", sectionName);
        const auto it = values.find(index);
        return it == values.end() ? 99999 : it->second;
    }
    // Writing a key that is already there replaces its value, so after a save the map holds one
    // entry for each key.
    void SetSingleExportOption(int index, int value, const char* sectionName) override
    {
        EXPECT_STREQ("Export Data Options", sectionName);
        values[index] = value;
    }
    // Public so that a test can seed the stored settings before it builds a dialog and compare the
    // whole map after a save.
    std::map<int, int> values;
};

// The trends flag is set here because the APC and AAPC boxes are enabled by it. The flags for jump
// model, comparison, data-dependent selection and MADWD are left as the struct sets them, and a
// test that needs one turns it on itself.
bmExportDialogInput SavedOutput(const QString& file, int tab = 1)
{
    bmExportDialogInput in;
    in.sOutputFile = file;
    in.iCurrentTab = tab;
    in.bTrends = true;
    return in;
}

// The scoped member takes the prompter in its constructor, so the prompter must stay declared
// first: members are built in declaration order and destroyed in reverse. Declare a Prompts before
// the call that is expected to show a message.
struct Prompts {
    Prompts() : scoped(prompter) {}
    AnsweringPrompter prompter;
    ScopedPrompter scoped;
};

TEST(bmExportDialogState, EmptySettingsGiveTheDefaultChoices)
{
    // With no keys stored, each read gives 99999, so the values below must come from the dialog's
    // own fallbacks and not from a stored number.
    FakeStore store;
    B d(SavedOutput("/data/run.bmo"), &store);
    EXPECT_EQ(O::BEST_FIT_ONLY, d.Models());
    EXPECT_EQ(O::MISSING_NA, d.MissingString());
    EXPECT_EQ(O::BYVAR_NUMERIC, d.ByVarFormat());
    EXPECT_EQ(O::LINE_CRLF, d.LineDelimiter());
    EXPECT_EQ(O::FIELD_TAB, d.FieldDelimiter());
    EXPECT_EQ(O::GRAPH_DISPLAYED, d.GraphExportOptions());
    EXPECT_FALSE(d.UseHighResolution());
    EXPECT_EQ("2100", d.HighResolutionWidth());
    EXPECT_EQ("1500", d.HighResolutionHeight());
    // Final Selected: one model per by-group, so one column, and the box cannot be changed.
    EXPECT_TRUE(d.AllModelsSameColumn());
    EXPECT_FALSE(d.SameColumnEnabled());
    EXPECT_FALSE(d.DefaultButtonsEnabled());
    EXPECT_EQ(".txt", d.TextExtension());
    EXPECT_EQ(".bmp", d.GraphExtension());
    EXPECT_EQ("/data/run", d.BaseName());
    EXPECT_EQ("*.Export.APCs", d.APCCaption());
    EXPECT_EQ("*.Export.AAPCs", d.AAPCCaption());
}

TEST(bmExportDialogState, StoredDefaultsAreLoadedKeyByKeyAndWrittenBack)
{
    FakeStore store;
    // The choices checked first below all differ from those of an empty store: key 7 holds 2 and
    // gives semicolon where the fallback is tab, key 5 holds 1 and gives LF where it is CR LF. A
    // key that was not loaded would therefore show. Keys 9 and 10 are left out, yet the save
    // further down writes both as 0.
    store.values = {{8, 1}, {5, 1}, {7, 2}, {4, 0}, {6, 1}, {11, 2}, {0, 1},
                    {1, 1}, {2, 1}, {3, 1}, {12, 1}, {13, 800}, {14, 600}};
    B d(SavedOutput("/data/run.bmo"), &store);
    EXPECT_EQ(O::BYVAR_QUOTED_LABELS, d.ByVarFormat());
    EXPECT_EQ(O::LINE_LF, d.LineDelimiter());
    EXPECT_EQ(O::FIELD_SEMICOLON, d.FieldDelimiter());
    EXPECT_EQ(O::ALL_MODELS, d.Models());
    EXPECT_EQ(O::MISSING_PERIOD, d.MissingString());
    EXPECT_EQ(O::GRAPH_ALL, d.GraphExportOptions());
    EXPECT_TRUE(d.AllModelsSameColumn());
    EXPECT_TRUE(d.ByGroupHeaders());
    EXPECT_TRUE(d.RemoveBestModelFlags());
    EXPECT_TRUE(d.RemoveBendmarkFlags());
    EXPECT_TRUE(d.UseHighResolution());
    EXPECT_EQ("800", d.HighResolutionWidth());
    EXPECT_EQ("600", d.HighResolutionHeight());

    // "All Graphs" is not offered for comparison output: the stored choice falls back.
    bmExportDialogInput comparison = SavedOutput("/data/run.bmo");
    comparison.bComparisonView = true;
    EXPECT_EQ(O::GRAPH_DISPLAYED, B(comparison, &store).GraphExportOptions());

    // A change of a choice enables the default buttons; ticking a table box does not.
    d.SetTicked(B::BOX_MODEL_ESTIMATES, true);
    EXPECT_FALSE(d.DefaultButtonsEnabled());
    // The two edits are chosen so that the save can be told from the load: key 7 goes from 2 to 1
    // and key 13 from 800 to 1234, while the other stored choices keep their loaded values.
    d.SetFieldDelimiter(O::FIELD_COMMA);
    d.SetHighResolutionWidth("1234");
    EXPECT_TRUE(d.DefaultButtonsEnabled());

    Prompts p;
    // Emptying the store first makes the map comparison below prove that the save writes all the
    // keys 0 to 14 afresh, and not just the two that were edited.
    store.values.clear();
    d.SetDefaults();
    EXPECT_FALSE(d.DefaultButtonsEnabled());
    const std::map<int, int> expected = {{0, 1}, {1, 1}, {2, 1},   {3, 1},    {4, 0},   {5, 1},   {6, 1}, {7, 1},
                                         {8, 1}, {9, 0}, {10, 0}, {11, 2}, {12, 1}, {13, 1234}, {14, 600}};
    EXPECT_EQ(expected, store.values);
    ASSERT_EQ(1u, p.prompter.Count());
    EXPECT_EQ("Notice", p.prompter.Last().title);
    EXPECT_EQ("Default settings saved.", p.prompter.Last().text);
}

TEST(bmExportDialogState, TheCurrentTabPreTicksItsTablesAndTheOutputEnablesThem)
{
    struct Case {
        int tab;
        bool trends, jump, dataDependent, madwd, comparison;
        // The full list for the row: a box that is not named here must come out unticked.
        std::vector<B::Box> ticked;
    } cases[] = {
        {0, true, false, false, false, false, {B::BOX_GRAPH}},
        {1, true, false, false, false, false, {B::BOX_DATA}},
        {2, true, false, false, false, false, {B::BOX_MODEL_ESTIMATES}},
        {2, true, true, false, false, false, {B::BOX_MODEL_ESTIMATES, B::BOX_JUMP_MODEL}},
        {3, true, false, false, false, false, {B::BOX_APC, B::BOX_AAPC}},
        // A linear model has no APCs: the boxes stay ticked but cannot be changed.
        {3, false, false, false, false, false, {B::BOX_APC, B::BOX_AAPC}},
        {4, true, false, false, false, false, {B::BOX_MODEL_SELECTION}},
        {4, true, false, true, true, false, {B::BOX_MODEL_SELECTION, B::BOX_SELECTION_RESULTS, B::BOX_MADWD_RESULTS}},
        {5, true, false, false, false, true, {B::BOX_COMPARISON}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << " trends " << c.trends);
        bmExportDialogInput in = SavedOutput("/d/r.bmo", c.tab);
        in.bTrends = c.trends;
        in.bJumpModel = c.jump;
        in.bDataDependent = c.dataDependent;
        in.bMADWD = c.madwd;
        in.bComparison = c.comparison;
        // No settings store is given here, so the dialog has to work with a null one.
        B d(in, nullptr);
        // Going through all box numbers, and not just the listed ones, also catches a box that is
        // ticked by mistake. On tab 0, for example, the graph box is expected and the data box
        // must be off.
        for (int b = 0; b < B::NUM_BOXES; ++b) {
            const bool bExpected = std::find(c.ticked.begin(), c.ticked.end(), b) != c.ticked.end();
            EXPECT_EQ(bExpected, d.IsTicked(static_cast<B::Box>(b))) << "box " << b;
        }
        // Enabling depends on what the output contains and not on the tab. The tab 0 row has
        // trends, so its APC box is enabled although it is not ticked.
        EXPECT_EQ(c.trends, d.IsEnabled(B::BOX_APC));
        EXPECT_EQ(c.trends, d.IsEnabled(B::BOX_AAPC));
        EXPECT_EQ(c.jump, d.IsEnabled(B::BOX_JUMP_MODEL));
        EXPECT_EQ(c.dataDependent, d.IsEnabled(B::BOX_SELECTION_RESULTS));
        EXPECT_EQ(c.madwd, d.IsEnabled(B::BOX_MADWD_RESULTS));
        EXPECT_EQ(c.comparison, d.IsEnabled(B::BOX_COMPARISON));
        // The final selected model is offered for each of these outputs, but no tab ticks it in
        // advance.
        EXPECT_TRUE(d.IsEnabled(B::BOX_FINAL_SELECTED_MODEL));
        EXPECT_FALSE(d.IsTicked(B::BOX_FINAL_SELECTED_MODEL));
    }
}

TEST(bmExportDialogState, GroupsFollowTheTickedBoxesAndExportAllTicksWhatIsEnabled)
{
    B d(SavedOutput("/d/r.bmo", 0), nullptr);  // only the graph box
    EXPECT_TRUE(d.GraphsGroupEnabled());
    EXPECT_FALSE(d.FormatGroupsEnabled());
    EXPECT_FALSE(d.ModelGroupsEnabled());
    // This table needs the format choices but not the choice of models, so it enables the first
    // group and leaves the second disabled. The data box, ticked next, enables both.
    d.SetTicked(B::BOX_FINAL_SELECTED_MODEL, true);
    EXPECT_TRUE(d.FormatGroupsEnabled());
    EXPECT_FALSE(d.ModelGroupsEnabled());
    d.SetTicked(B::BOX_DATA, true);
    EXPECT_TRUE(d.ModelGroupsEnabled());
    EXPECT_FALSE(d.SameColumnEnabled());  // "Final Selected" is chosen
    d.SetModels(O::ALL_MODELS);
    EXPECT_TRUE(d.SameColumnEnabled());
    // The size boxes follow the high resolution tick, which is off at the start. The graph box is
    // still ticked from tab 0 at this point.
    EXPECT_FALSE(d.SizeBoxesEnabled());
    d.SetUseHighResolution(true);
    EXPECT_TRUE(d.SizeBoxesEnabled());

    bmExportDialogInput in = SavedOutput("/d/r.bmo", 1);
    // Trends off disables the APC and AAPC boxes, and the jump model flag enables its own box.
    // Ticking everything must respect both: the jump model gets ticked, the APC tables do not.
    in.bTrends = false;
    in.bJumpModel = true;
    B all(in, nullptr);
    all.SetExportAll(true);
    for (B::Box b : {B::BOX_DATA, B::BOX_GRAPH, B::BOX_MODEL_ESTIMATES, B::BOX_MODEL_SELECTION,
                     B::BOX_FINAL_SELECTED_MODEL, B::BOX_JUMP_MODEL})
        EXPECT_TRUE(all.IsTicked(b)) << b;
    for (B::Box b : {B::BOX_APC, B::BOX_AAPC, B::BOX_COMPARISON, B::BOX_SELECTION_RESULTS, B::BOX_MADWD_RESULTS})
        EXPECT_FALSE(all.IsTicked(b)) << b;
    all.SetExportAll(false);
    EXPECT_TRUE(all.IsTicked(B::BOX_DATA));  // unticking changes nothing
}

TEST(bmExportDialogState, TheBaseNameDropsTheRealExtensionAndResolvesBesideTheOutputFile)
{
    struct Case {
        const char* output;
        const char* typed;  // null: the starting base name
        const char* dataFile;
    } cases[] = {
        {"/d/run.bmo", nullptr, "/d/run.Export.Data.txt"},
        {"/d/My.Run.BMO", nullptr, "/d/My.Run.Export.Data.txt"},   // the entry's case kept
        {"/d/results.output", nullptr, "/d/results.Export.Data.txt"},  // an extension of any length
        {"/d.v2/noext", nullptr, "/d.v2/noext.Export.Data.txt"},     // none at all; a dot in the folder
        {"/d/run.bmo", "/out/res.final", "/out/res.final.Export.Data.txt"},
        {"/d/run.bmo", "sub/res", "/d/sub/res.Export.Data.txt"},   // relative: beside the output file
        {"/d/run.bmo", "../x", "/x.Export.Data.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        B d(SavedOutput(c.output), nullptr);
        // Only the output file's name loses its extension. A typed base name is kept whole, so
        // "/out/res.final" gives "/out/res.final.Export.Data.txt".
        if (c.typed != nullptr) d.SetBaseName(c.typed);
        // The export names are worked out by this call, so it comes after the base name is set. A
        // relative name is joined to the output's folder and then cleaned: "/d" with "../x"
        // becomes "/x".
        d.SetFileNames();
        EXPECT_EQ(c.dataFile, d.GetExportFilename(EXPORT_DATA).toStdString());
    }
    B d(SavedOutput("/d/run.bmo"), nullptr);
    // The graph extension applies to the first name alone; the ten table files keep ".txt".
    d.SetGraphExtension(".png");
    d.SetFileNames();
    // The entries stand in the order of the export file indexes, since the loop below uses the
    // position as the index. A file type added to the list needs its name at the same position
    // here.
    const char* names[NUM_EXPORT_FILES] = {
        "/d/run.Export.Graph.png",           "/d/run.Export.Data.txt",
        "/d/run.Export.APC.txt",             "/d/run.Export.AAPC.txt",
        "/d/run.Export.Model.Estimates.txt", "/d/run.Export.Model.Selection.txt",
        "/d/run.Export.Selection.Results.txt", "/d/run.Export.Comparison.txt",
        "/d/run.Export.Jump.Model.txt",      "/d/run.Export.MADWD.Results.txt",
        "/d/run.Export.Final.Selected.Model.txt",
    };
    for (int i = 0; i < NUM_EXPORT_FILES; ++i) EXPECT_EQ(names[i], d.GetExportFilename(i).toStdString());
    // The valid indexes are 0 to 10. An index on either side gives a null string, not merely an
    // empty one, and does not throw.
    EXPECT_TRUE(d.GetExportFilename(11).isNull());
    EXPECT_TRUE(d.GetExportFilename(-1).isNull());
    EXPECT_THROW(d.SetGraphExtension(".gif"), BmException);
}

// An output saved under a relative name ("sub/x.bmo", from the working folder): its exports
// go beside it, once resolved, never into "sub/sub".
TEST(bmExportDialogState, ARelativeOutputNameExportsBesideTheOutputNotInADoubledFolder)
{
    // The expected paths are built from the folder the test runs in, so the result does not depend
    // on where it is started. In the last row "b/.." cancels out, which leaves "/a" below that
    // folder, and neither folder has to exist.
    const QString cwd = QDir::currentPath();
    struct Case {
        const char* output;
        const char* dataFile;  // below the working folder
        const char* browse;    // the folder the browse dialog opens in
    } cases[] = {
        {"sub/x.bmo", "/sub/x.Export.Data.txt", "/sub"},
        {"x.bmo", "/x.Export.Data.txt", ""},
        {"./a/b/../x.bmo", "/a/x.Export.Data.txt", "/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        B d(SavedOutput(c.output), nullptr);
        d.SetFileNames();
        EXPECT_EQ((cwd + c.dataFile).toStdString(), d.GetExportFilename(EXPORT_DATA).toStdString());
        EXPECT_EQ((cwd + c.browse).toStdString(), d.BrowseDirectory().toStdString());
    }
}

TEST(bmExportDialogState, TheExportOfAnUnsavedRunGoesToTheUserDataFolderOrTheDocuments)
{
    bm_test::TempDir dir;
    // The temporary file's own name must not show up in the result: the base name becomes
    // "export", not "run-123".
    bmExportDialogInput in = SavedOutput("/tmp/run-123.bmo");
    in.bTemporaryOutput = true;
    in.sUserDataPath = QString::fromStdString(dir.Path());
    in.sDocumentsPath = "/home/u/Documents";
    EXPECT_EQ(QString::fromStdString(dir.Path("export")), B(in, nullptr).BaseName());
    // This folder is never created, so the user data path cannot be used and the documents folder
    // takes its place.
    in.sUserDataPath = QString::fromStdString(dir.Path("gone"));
    EXPECT_EQ("/home/u/Documents/export", B(in, nullptr).BaseName());
}

TEST(bmExportDialogState, BrowseTakesTheChosenExtensionAndOkAsksTheCommaQuestionFirst)
{
    bm_test::TempDir dir;
    Prompts p;
    B d(SavedOutput(QString::fromStdString(dir.Path("run.bmo"))), nullptr);
    // The answer has to be scripted before Browse runs. The chosen "report.csv" is then split in
    // two: "report" becomes the base name and ".csv" the extension of the text files.
    p.prompter.ScriptFiles({QString::fromStdString(dir.Path("report.csv"))});
    d.Browse();
    ASSERT_EQ(1u, p.prompter.Count());
    EXPECT_EQ("Save Bendmark Export File As", p.prompter.Last().title);
    EXPECT_EQ(QString::fromStdString(dir.Path()), p.prompter.Last().directory);
    EXPECT_EQ("run", p.prompter.Last().fileName);
    EXPECT_EQ(QString::fromStdString(dir.Path("report")), d.BaseName());
    EXPECT_EQ(".csv", d.TextExtension());

    // Tab is chosen: the question comes first; No keeps the dialog open.
    d.SetTicked(B::BOX_DATA, false);  // nothing ticked: the second check would fail too
    p.prompter.Clear();
    p.prompter.ScriptButton(PromptNo);
    EXPECT_FALSE(d.Ok());
    ASSERT_EQ(1u, p.prompter.Count());
    EXPECT_EQ("Warning", p.prompter.Last().title);
    EXPECT_EQ("The export files are comma seperated files, but you have not chosen 'Comma' for your field "
              "delimiter:\n\n\nWould you like to continue with the export?",
              p.prompter.Last().text);
    // Ok returned false, yet the names already carry the new base name and extension, so they are
    // set before the first question is asked.
    EXPECT_EQ(QString::fromStdString(dir.Path("report.Export.Data.csv")), d.GetExportFilename(EXPORT_DATA));

    // Yes goes on to the next check.
    p.prompter.Clear();
    p.prompter.ScriptButton(PromptYes);
    EXPECT_FALSE(d.Ok());
    // Two messages in one call: the comma question, answered Yes, and then the error about the
    // empty selection, which is the last one recorded.
    ASSERT_EQ(2u, p.prompter.Count());
    EXPECT_EQ("You must have at least one export option selected.", p.prompter.Last().text);

    // With Comma chosen no question is asked.
    d.SetFieldDelimiter(O::FIELD_COMMA);
    d.SetTicked(B::BOX_GRAPH, true);  // the graph box alone passes the at-least-one check
    p.prompter.Clear();
    EXPECT_TRUE(d.Ok());
    EXPECT_EQ(0u, p.prompter.Count());
    EXPECT_EQ(O::FIELD_COMMA, d.GetExportOptions().m_eFieldDelimiter);
    // The graph box is the only one ticked and the type is still 0, so graphs do not count in it.
    EXPECT_EQ(0, d.GetExportType());
}

TEST(bmExportDialogState, HighResolutionSizesAreCheckedOnlyWhenTicked)
{
    struct Case {
        const char* width;
        const char* height;
        bool highRes;
        bool ok;
    } cases[] = {
        {"0", "100", true, false},     {"10001", "100", true, false}, {"100", "", true, false},
        {"10000", "1", true, true},    {"12ab", "5", true, true},     {"0", "10001", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " high " << c.highRes);
        Prompts p;
        // The folder does not exist, so no export file can be there already and no replace
        // question can add to the message count. Ok still accepts such a folder.
        B d(SavedOutput("/nonexistent-folder/run.bmo", 1), nullptr);
        d.SetUseHighResolution(c.highRes);
        d.SetHighResolutionWidth(c.width);
        d.SetHighResolutionHeight(c.height);
        EXPECT_EQ(c.ok, d.Ok());
        if (!c.ok) {
            EXPECT_EQ("High Resolution Graphs must have a width and height greater than zero and less than or equal to "
                      "10000.",
                      p.prompter.Last().text);
        } else {
            EXPECT_EQ(0u, p.prompter.Count());
            if (c.highRes) {
                // The typed text is read up to the first character that is not a digit, so "12ab"
                // is accepted as 12. Empty text counts as zero and is refused.
                EXPECT_EQ(B::LeadingDigits(c.width), d.GetExportOptions().m_iWidth);
            }
        }
    }
    EXPECT_EQ(12, B::LeadingDigits("12ab"));
    EXPECT_EQ(0, B::LeadingDigits("x1"));
}

TEST(bmExportDialogState, ExistingFilesAreAskedAboutOnce)
{
    bm_test::TempDir dir;
    dir.Write("run.Export.Data.txt", "old");
    dir.Write("run.Export.Model.Estimates.txt", "old");
    Prompts p;
    // Tab 2 ticks the model estimates and the next line adds the data table, so both existing
    // files are among those to be written and one question names them together.
    B d(SavedOutput(QString::fromStdString(dir.Path("run.bmo")), 2), nullptr);
    d.SetTicked(B::BOX_DATA, true);
    p.prompter.ScriptButton(PromptNo);
    EXPECT_FALSE(d.Ok());
    ASSERT_EQ(1u, p.prompter.Count());
    EXPECT_EQ("Warning", p.prompter.Last().title);
    EXPECT_EQ(QString::fromStdString(dir.Path("run.Export.Data.txt") + " and\n" +
                                     dir.Path("run.Export.Model.Estimates.txt") +
                                     " already exist.\n Would you like to replace?"),
              p.prompter.Last().text);

    // The old data file is still in the folder but is no longer to be written, so the question
    // names one file. The singular text has no space after its line break, while the plural one
    // has.
    d.SetTicked(B::BOX_DATA, false);
    p.prompter.Clear();
    p.prompter.ScriptButton(PromptYes);
    EXPECT_TRUE(d.Ok());
    EXPECT_EQ(QString::fromStdString(dir.Path("run.Export.Model.Estimates.txt") +
                                     " already exists.\nWould you like to replace?"),
              p.prompter.Last().text);
}

TEST(bmExportDialogState, TheBatchExportsEveryEnabledTableWithFixedOptions)
{
    FakeStore store;
    // These values conflict with the batch's fixed options, so one that leaked through would show.
    // Key 7 holds 1, which is comma, where the batch uses tab; key 4 holds 1 where all models is
    // 0; key 11 holds 2, all graphs, where the batch uses the best fits.
    store.values = {{4, 1}, {6, 0}, {7, 1}, {5, 1}, {8, 2}, {11, 2}, {1, 1}, {3, 1}, {0, 0}, {2, 1}, {12, 0}};
    bmExportDialogInput in = SavedOutput("/runs/Entry.One.bmo", 0);
    in.bTrends = true;
    in.bJumpModel = true;
    B d(in, &store);
    d.SetTicked(B::BOX_FINAL_SELECTED_MODEL, false);
    // Tab 0 ticked the graph box in advance, so this call has to untick it as well as tick the
    // enabled tables. The final selected model is enabled too but is left alone.
    d.SetExportTextOnlySilent();
    d.SetExportOptionsSilent();
    for (B::Box b : {B::BOX_DATA, B::BOX_MODEL_ESTIMATES, B::BOX_APC, B::BOX_AAPC, B::BOX_MODEL_SELECTION,
                     B::BOX_JUMP_MODEL})
        EXPECT_TRUE(d.IsTicked(b)) << b;
    for (B::Box b : {B::BOX_GRAPH, B::BOX_COMPARISON, B::BOX_SELECTION_RESULTS, B::BOX_MADWD_RESULTS,
                     B::BOX_FINAL_SELECTED_MODEL})
        EXPECT_FALSE(d.IsTicked(b)) << b;
    const O& o = d.GetExportOptions();
    EXPECT_EQ(O::BYVAR_NUMERIC, o.m_eByVarFormat);
    EXPECT_EQ(O::ALL_MODELS, o.m_eModels);
    EXPECT_EQ(O::LINE_CRLF, o.m_eLineDelimiter);
    EXPECT_EQ(O::MISSING_PERIOD, o.m_eMissing);
    EXPECT_EQ(O::FIELD_TAB, o.m_eFieldDelimiter);
    EXPECT_EQ(O::GRAPH_BEST_FITS, o.m_eGraphs);
    EXPECT_FALSE(o.m_bByGroupHeaders);
    EXPECT_FALSE(o.m_bRemoveBMFlags);
    EXPECT_TRUE(o.m_bAllModelsSameColumn);
    EXPECT_FALSE(o.m_bRemoveBestModelFlags);
    EXPECT_TRUE(o.m_bHighResolution);
    // The batch sets its own image size, not the 2100 by 1500 of the dialog's defaults, although
    // its graph box is off.
    EXPECT_EQ(1024, o.m_iWidth);
    EXPECT_EQ(1024, o.m_iHeight);
    EXPECT_TRUE(o.m_bExportBadCohorts);
    EXPECT_TRUE(o.m_bHeaderRow);
    // Only the last extension is dropped, so the dot within "Entry.One" stays. The names are ready
    // after the two silent calls, without a separate call to SetFileNames.
    EXPECT_EQ("/runs/Entry.One.Export.Data.txt", d.GetExportFilename(EXPORT_DATA).toStdString());
    EXPECT_EQ("/runs/Entry.One.Export.AAPC.txt", d.GetExportFilename(EXPORT_AAPC).toStdString());
}

}  // namespace
