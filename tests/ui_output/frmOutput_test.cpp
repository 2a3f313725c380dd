// Tests of the output window: open errors, derived flags, stored defaults, titles, the model choice after a cohort change, the tabs, the close question.
#include "ui/output/frmOutput.h"

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "results/bmCalcHandler.h"
#include "results/bmDisplayOptions.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/output/bmOutputWindowContent.h"
#include "ui/output/bmSlotAdapters.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>

namespace {

using bm_fixture::Kind;
using M = bmOutputDisplayManager;

// Widgets, the clipboard and sendEvent all need a QApplication. Env's constructor calls this, so a
// test that starts with an Env has the application before it builds a window.
QApplication& app() { return bm_test::QtApp<QApplication>(); }

// A settings file of its own and a prompter that answers without showing.
struct Env {
    // Members are initialised in the order they are declared below, not in the order written here.
    // dir must come before registry, which takes a path inside it, and prompter before scoped,
    // which refers to it. Destruction runs the other way, so a window declared after its Env is
    // gone before the registry it was given and before the folder.
    Env() : registry(BmString(dir.Path("Settings.ini").c_str())), scoped(prompter) { app(); }
    bm_test::TempDir dir;
    bmRegistry registry;
    AnsweringPrompter prompter;
    ScopedPrompter scoped;

    // Builds a window as the tests need it: constructed over the file, filled by the three calls
    // below, but not shown. A BmException from any step goes on to the caller, and unwinding
    // destroys whatever was built, which is what OpenError relies on. The fixed session path is
    // where the name "s.bms" in TitlesAndNames comes from.
    std::unique_ptr<frmOutput> Open(const std::string& path, bool bSaved = true)
    {
        auto w = std::make_unique<frmOutput>(QString::fromStdString(path), bSaved, QStringLiteral("/data/s.bms"), 1.0,
                                             registry, 0);
        w->LoadDefaultsFromFile();
        w->SetupCohortTree();
        w->FormReadyToShow();
        return w;
    }
    // Writes the fixture into this Env's own folder and opens it by path, so the file disappears
    // with the Env.
    std::unique_ptr<frmOutput> Open(Kind kind, bool bSaved = true)
    {
        return Open(bm_fixture::WriteFixture(kind, dir.Path()), bSaved);
    }
};

// Turns an open attempt into text that a test can compare. A successful open gives "(opened)", so
// an expected error that does not come shows up as a readable mismatch. Exceptions of other types
// are not caught and fail the test.
std::string OpenError(Env& env, const std::string& path)
{
    try {
        env.Open(path);
    } catch (const BmException& e) {
        return e.GetErrorMessage();
    }
    return "(opened)";
}

TEST(frmOutputOpen, ErrorsLeaveNoWindow)
{
    Env env;
    EXPECT_EQ(OpenError(env, env.dir.Path("missing.bmo")), "Could not open the Bendmark output file: File does not exist.");

    // A file cut in half is damaged.
    const std::string good = bm_fixture::WriteFixture(Kind::ByVarsFormats, env.dir.Path());
    const auto size = std::filesystem::file_size(good);
    const std::string cut = env.dir.Path("cut.bmo");
    std::filesystem::copy_file(good, cut);
    std::filesystem::resize_file(cut, size / 2);
    // The operand after << is evaluated only when the check fails, so the file is opened a second
    // time just for the failure message.
    EXPECT_NE(OpenError(env, cut).find("Damaged output file"), std::string::npos) << OpenError(env, cut);

    // A file written by a newer program is refused with the reader's message: the writer
    // stamps the current file version ("5.02"), which is turned into "9.02" in the bytes.
    const std::string newer = env.dir.Path("newer.bmo");
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the first "5.02" is changed, and only its first character, so the file keeps its
        // length and everything after the stamp stays at its offset. If the stamp is not found,
        // the assertion ends the test instead of writing through an invalid index.
        const size_t at = bytes.find("5.02");
        ASSERT_NE(at, std::string::npos);
        bytes[at] = '9';
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before OpenError reads it.
        std::ofstream(newer, std::ios::binary) << bytes;
    }
    // rfind with start position 0 can match only at the very beginning, so comparing with 0 is a
    // prefix test. The rest of the message is left open.
    EXPECT_EQ(OpenError(env, newer).rfind("Bendmark cannot open this file.  The file you are trying to open was created by "
                                          "a more recent version of Bendmark (Version = 9.02)", 0),
              0u)
        << OpenError(env, newer);

    // A run that never finished left its numeric block empty.
    bmSession s2 = bm_fixture::MakeSession(env.dir.Path(), {});
    // This handler writes an output file by hand instead of running a calculation. It is given
    // display options, one cohort flagged as valid with an empty label, and the combos, all before
    // the output file is named and written.
    bmCalcHandler h(&s2);
    bmCombos combos(0);
    BmVector<bool> flags;
    flags.AddElement(true);
    BmVector<BmString> labels;
    labels.AddElement("");
    OutputDisplayOptions out;
    out.SetUninitializedToDefault();
    h.SetOutputDisplayOptions(&out);
    h.SetValidCohorts(flags, labels);
    h.SetupComparisonVector(0, &combos, false);
    h.SetCombos(&combos);
    const std::string incomplete = env.dir.Path("incomplete.bmo");
    h.SetOutFile(incomplete.c_str());
    // Only the session and the combos are written before the file is closed, with no call that
    // writes cohort results. The reader therefore gets past the start of the file and has to
    // notice that the results are absent.
    h.WriteSession();
    h.WriteCombos();
    h.CloseOutFile();
    EXPECT_NE(OpenError(env, incomplete).find("This is an incomplete output file"), std::string::npos)
        << OpenError(env, incomplete);
}

TEST(frmOutputOpen, DerivedFlagsAndFilterAvailability)
{
    // Each row gives a fixture and what the window should derive from its content. The flags are
    // not exclusive: JumpDelay sets both bDelay and bJCR, and its last tab is then called "Jump
    // Model", whereas Delay alone keeps "Comparison".
    struct Case {
        Kind kind;
        bool bComparison, bClustering, bDelay, bJCR, bMultiAvailable, bInvalidAvailable, bMADWDAvailable;
        const char* sAdvanced;
    };
    const Case cases[] = {
        {Kind::LogLinear, false, false, false, false, true, false, false, "Comparison"},
        {Kind::Unusable, false, false, false, false, true, true, false, "Comparison"},
        {Kind::MinOneVarying, false, false, false, false, true, false, true, "Comparison"},
        {Kind::Parallel, true, false, false, false, false, false, false, "Pairwise Comparison"},
        {Kind::Clustering, false, true, false, false, true, false, false, "Cross Cluster"},
        {Kind::Delay, false, false, true, false, false, false, false, "Comparison"},
        {Kind::Jump3, false, false, false, true, false, false, false, "Jump Model"},
        {Kind::JumpDelay, false, false, true, true, false, false, false, "Jump Model"},
    };
    Env env;
    // "Multiple" on in the settings: only the runs that allow it get the multiple-model view.
    env.registry.SetFilterOption(4, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(bm_fixture::KindName(c.kind));
        auto w = env.Open(c.kind);
        EXPECT_EQ(w->IsComparison(), c.bComparison);
        EXPECT_EQ(w->IsClusteringJob(), c.bClustering);
        EXPECT_EQ(w->IsDelay(), c.bDelay);
        EXPECT_EQ(w->IsJCR(), c.bJCR);
        // The enabled flag and the view flag are compared with the same column on purpose. The
        // setting asks for the multiple view in every case, so a run such as Parallel that does
        // not allow it must also switch the view itself off.
        EXPECT_EQ(w->GetDisplayFilter().bViewMultipleCohortsSimultaneouslyEnabled, c.bMultiAvailable);
        EXPECT_EQ(w->GetDisplayFilter().bViewMultipleCohortsSimultaneously, c.bMultiAvailable);
        EXPECT_EQ(w->GetDisplayFilter().bEnableInvalidCohorts, c.bInvalidAvailable);
        EXPECT_EQ(w->GetDisplayFilter().bEnableInvalidModels, c.bMADWDAvailable);
        EXPECT_FALSE(w->GetDisplayFilter().bEnableExcludedCohorts);
        EXPECT_EQ(w->TabButton(frmOutput::TabAdvanced)->text().toStdString(), c.sAdvanced);
        EXPECT_FALSE(w->IsCovidExclusion());
        // With the multiple view requested in the settings, printing is available exactly for the
        // runs that did not get that view: false for LogLinear, true for Jump3.
        EXPECT_EQ(w->IsPrintAvailable(), !c.bMultiAvailable);
    }
    EXPECT_TRUE(env.Open(Kind::ExcludedLast)->IsCovidExclusion());
}

TEST(frmOutputOpen, FilterDefaultsFromTheSettings)
{
    // The first two settings merge into one flag and one choice. Valid cohorts are shown when
    // either is on, and the choice is 1 only when the second is on alone. With both on the choice
    // is 0, and with both off the flag is false and the choice is again 0.
    struct Case {
        bool bValidAll, bValidFinal, bInvalid, bExcluded;
        bool bValid;
        int iChoice;
    };
    const Case cases[] = {
        {true, false, true, true, true, 0},
        {false, true, false, true, true, 1},
        {true, true, true, false, true, 0},
        {false, false, true, true, false, 0},
    };
    for (const Case& c : cases) {
        // A new Env for each case gives a new settings file, so options stored by one row cannot
        // reach the next.
        Env env;
        env.registry.SetFilterOption(0, c.bValidAll);
        env.registry.SetFilterOption(1, c.bValidFinal);
        env.registry.SetFilterOption(2, c.bInvalid);
        env.registry.SetFilterOption(3, c.bExcluded);
        auto w = env.Open(Kind::ByVarsFormats);
        const Cohort_Display_Filter& f = w->GetDisplayFilter();
        EXPECT_EQ(f.bViewValidCohorts, c.bValid);
        EXPECT_EQ(f.iValidCohortsToView, c.iChoice);
        EXPECT_EQ(f.bViewInvalidCohorts, c.bInvalid);
        EXPECT_EQ(f.bViewExcludedCohorts, c.bExcluded);
        EXPECT_TRUE(f.bViewInvalidModels);  // "MADWD" is not read at open
    }
}

TEST(frmOutputOpen, TitlesAndNames)
{
    Env env;
    const std::string path = bm_fixture::WriteFixture(Kind::LogLinear, env.dir.Path());
    // A window opened as saved is titled with its full path. The unsaved ones below get a running
    // number instead.
    EXPECT_EQ(env.Open(path)->GetTitle().toStdString(), path);
    // Read after the window above was opened, so the expected numbers hold whether or not a saved
    // window counts. Each window of the loop is destroyed before the next is opened, yet the
    // titles go on with n + 1, n + 2 and n + 3: a closed window's number is not used again.
    const int n = frmOutput::NumOutputWindows();
    for (int i = 1; i <= 3; ++i) {
        const std::string copy = env.dir.Path("run" + std::to_string(i) + ".bmo");
        std::filesystem::copy_file(path, copy);
        auto w = env.Open(copy, false);
        EXPECT_EQ(w->GetTitle().toStdString(), "Bendmark Output - " + std::to_string(n + i));
        EXPECT_EQ(w->GetSessionFileName().toStdString(), "s.bms");
        // The session number is the constructor's last argument plus one: Env passes 0, which
        // gives "Session-1".
        EXPECT_EQ(w->GetOrigBMOFilename().toStdString(), "Bendmark - Session-1");
        // These windows are unsaved, so closing asks. The scripted No lets the attempt succeed
        // without a save.
        env.prompter.ScriptButton(PromptNo);
        EXPECT_TRUE(w->OnCloseAttempt());
    }
}

// Building the window leaves the user's clipboard as it was: no chart image is put there.
TEST(frmOutputOpen, BuildingTheWindowLeavesTheClipboard)
{
    Env env;
    const QString sKept = QStringLiteral("text the user copied before opening the output");
    QApplication::clipboard()->setText(sKept);
    for (Kind kind : {Kind::LogLinear, Kind::Clustering}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto w = env.Open(kind);
        // The text check shows that the earlier content survived, and the image check that no
        // picture was added beside it.
        EXPECT_EQ(QApplication::clipboard()->text(), sKept);
        EXPECT_TRUE(QApplication::clipboard()->image().isNull());
    }
}

TEST(frmOutputOpen, StoredDisplayDefaults)
{
    Env env;
    using OO = OutputDisplayOptions;
    using GO = GraphDisplayOptions;
    // The rows as worked out: a shift of 0.25 with stored precision 0 gives 2 decimals, 1.125
    // gives 3 and 0.0 gives 0. The shift 0.5 would give 1, but the stored 3 is not 0 and wins.
    struct Case {
        double dShift;
        int iStoredXPrec;
        int iXPrec;
    };
    // The X precision follows the shift value's text only when the stored one is 0.
    const Case cases[] = {{0.25, 0, 2}, {0.0, 0, 0}, {0.5, 3, 3}, {1.125, 0, 3}};
    // These stored values differ in their fate. The Y precision, the model info switch and the
    // symbol size are expected to reach the opened output. The comparison symbol 5 and the legend
    // value 0 are not: the checks at the end of the loop expect 2 and true for them.
    env.registry.SetSingleOutputDisplayOption(OO::DATA_Y_PREC, 3);
    env.registry.SetSingleOutputDisplayOption(OO::MODEL_SHOW_INFO, 0);
    env.registry.SetSingleGraphDisplayOption(GO::REG_SYMBOL_SIZE, 9);
    env.registry.SetSingleGraphDisplayOption(GO::REG_COMP_SYMBOL, 5);
    env.registry.SetSingleGraphDisplayOption(GO::REG_SHOW_LEGEND, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        env.registry.SetSingleOutputDisplayOption(OO::DATA_X_PREC, cases[i].iStoredXPrec);
        bmSession s = bm_fixture::MakeSession(env.dir.Path(), {});
        // The shift and the decimal separator are set in the session that goes into the file, not
        // in the settings, so the checks also show that the separator is taken over from the
        // file's session.
        s.SetDouble(bmSession::SHIFT_DATA_POINTS, cases[i].dShift);
        s.SetInt(bmSession::DECIMAL_SEPARATOR, 1);
        bm_fixture::OutputContents c;
        bm_fixture::OutputContents ref;
        const std::string lin = bm_fixture::WriteFixture(Kind::LogLinear, env.dir.Path());
        // The results are borrowed from a ready fixture. This handler reads it back, and its first
        // cohort is then written to a new file together with the altered session, so no engine run
        // is needed to vary the session.
        bmCalcHandler h(lin.c_str(), nullptr);
        c.cohorts.push_back(*h.GetCohortCalcData(0));
        const std::string path = env.dir.Path("shift" + std::to_string(i) + ".bmo");
        bm_fixture::WriteOutput(path, s, c);
        auto w = env.Open(path);
        const bmCalcHandler* p = w->GetHandler();
        EXPECT_EQ(p->GetNumericDisplayOption(OO::DATA_X_PREC), cases[i].iXPrec);
        EXPECT_EQ(p->GetNumericDisplayOption(OO::DATA_Y_PREC), 3);
        EXPECT_FALSE(p->GetBoolDisplayOption(OO::MODEL_SHOW_INFO));
        EXPECT_EQ(p->GetNumericDisplayOption(OO::DECIMAL_SEPARATOR), 1);
        EXPECT_EQ(p->GetGraphDisplayOptions()->GetRegInt(GO::REG_SYMBOL_SIZE), 9);
        EXPECT_EQ(p->GetGraphDisplayOptions()->GetRegInt(GO::REG_COMP_SYMBOL), 2);
        EXPECT_TRUE(p->GetGraphDisplayOptions()->GetRegBool(GO::REG_SHOW_LEGEND));
    }
}

TEST(frmOutputTabs, FirstFillAndFootnote)
{
    Env env;
    auto w = env.Open(Kind::ByVarsFormats);
    // The first valid cohort's final model is checked and shown on every tab.
    EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({3}));
    EXPECT_EQ(w->GetCurrentTab(), frmOutput::TabGraph);
    // The Graph tab is the current one, so rows in these grids show that the other tabs are filled
    // at open and not when they are first visited.
    EXPECT_GT(w->Grid(M::dgvDataGrid)->GetRowCount(), 0);
    EXPECT_GT(w->Grid(M::dgvMEModelStatGrid)->GetRowCount(), 0);
    EXPECT_FALSE(w->Chart().vSeries.empty());
    EXPECT_TRUE(w->TabButton(frmOutput::TabTrends)->isEnabled());
    EXPECT_EQ(w->GetOverallFootnote().toStdString().rfind("Bendmark Version ", 0), 0u);
    EXPECT_NE(w->GetOverallFootnote().toStdString().find("Model Selection Method: BIC.   "), std::string::npos);
    w->OnTabButtonClick(frmOutput::TabTrends);
    EXPECT_EQ(w->GetCurrentTab(), frmOutput::TabTrends);
    // A model that is not log-linear keeps the Trends button disabled after every refresh.
    auto lin = env.Open(Kind::Linear);
    EXPECT_FALSE(lin->TabButton(frmOutput::TabTrends)->isEnabled());
    lin->TreeSearchNext();
    EXPECT_FALSE(lin->TabButton(frmOutput::TabTrends)->isEnabled());
}

TEST(frmOutputTabs, RatesFootnote)
{
    Env env;
    // The rates sentence needs three things at once: a calculated dependent variable, type 1 or 4,
    // and a nonzero RATES_PER_N. Each of the last three rows breaks one of them, and the footnote
    // then ends with the model selection sentence and its trailing blanks.
    struct Case {
        bool bCalculated;
        int iDep;
        double dPer;
        const char* sEnd;
    };
    const Case cases[] = {{true, 1, 100000, "Rates are per: 100,000."}, {true, 4, 1000, "Rates are per: 1,000."},
                          {false, 1, 100000, "BIC.   "}, {true, 2, 100000, "BIC.   "}, {true, 1, 0, "BIC.   "}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sEnd);
        bmSession s = bm_fixture::MakeSession(env.dir.Path(), {});
        s.SetBool(bmSession::DEP_VAR_CALCULATED, c.bCalculated);
        s.SetInt(bmSession::DEP_VAR_TYPE, c.iDep);
        s.SetInt(bmSession::RATES_PER_N, static_cast<int32_t>(c.dPer));
        const std::string lin = bm_fixture::WriteFixture(Kind::LogLinear, env.dir.Path());
        bmCalcHandler h(lin.c_str(), nullptr);
        bm_fixture::OutputContents oc;
        oc.cohorts.push_back(*h.GetCohortCalcData(0));
        const std::string path = env.dir.Path("rates" + std::to_string(i++) + ".bmo");
        bm_fixture::WriteOutput(path, s, oc);
        const std::string t = env.Open(path)->GetOverallFootnote().toStdString();
        // Compares just the end of the footnote. Should the text be shorter than the expected
        // ending, the unsigned subtraction wraps, substr throws std::out_of_range and the test
        // fails.
        EXPECT_EQ(t.substr(t.size() - std::strlen(c.sEnd)), c.sEnd);
    }
}

TEST(frmOutputTabs, ModelChoiceAfterACohortChange)
{
    Env env;
    {
        // More than one permutation and no option change: the new cohort's final model.
        auto w = env.Open(Kind::ByVarsFormats);
        // The permutation count is changed in the open window's session, so one fixture file
        // serves both branches of the rule.
        w->GetSession()->SetInt(bmSession::NUM_PERMUTATIONS, 20);
        // The click makes Female / Black the current cohort. Its models with 0, 1 and 2 bendmarks
        // are records 15, 16 and 17, so the record expected below is 15 plus the number of
        // bendmarks.
        w->NodeMouseClick(17);  // Female / Black, 2 bendmarks (final: 1)
        w->DisplayCalcData(2, false);
        EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({16}));
        // Options just changed: the given number of bendmarks stays.
        w->DisplayCalcData(2, true);
        EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({17}));
        // -1 stands for no particular number of bendmarks here, and the cohort's first model,
        // record 15, is checked.
        w->DisplayCalcData(-1, true);
        EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({15}));
        // One permutation: the given number.
        w->GetSession()->SetInt(bmSession::NUM_PERMUTATIONS, 1);
        w->DisplayCalcData(2, false);
        EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({17}));
    }
    {
        // Session minimum 1: Male's final model has 2 bendmarks and is record 2 (1 Bendmark is record 1).
        auto w = env.Open(Kind::MinOneVarying);
        w->GetSession()->SetInt(bmSession::NUM_PERMUTATIONS, 20);
        w->NodeMouseClick(1);
        w->DisplayCalcData(1, false);
        EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({2}));
        // The index is the number of bendmarks itself, not the position counted from the session's
        // minimum. Record 2 is the cohort's second model, and the value is 2, not 1.
        EXPECT_EQ(w->Tree().GetBendmarkIndex(), 2);
    }
    {
        // An invalid cohort selects its last (only) node.
        auto w = env.Open(Kind::Unusable);
        w->NodeMouseClick(5);
        w->DisplayCalcData(1, false);
        EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({5}));
    }
}

TEST(frmOutputTabs, NavigationAndKeys)
{
    Env env;
    auto w = env.Open(Kind::ByVarsFormats);
    // Every cohort of the fixture has 10 observations: the chart shows 10 observed points
    // whichever cohort it shows, never the points of the cohorts shown before.
    auto observed = [&] {
        // Without a series of this name the lambda gives 0, so a missing series fails the
        // comparison with 10 just as a wrong number of points does.
        for (const bmChartSeries& s : w->Chart().vSeries)
            if (s.sName == "Observed1") return s.vPoints.size();
        return size_t{0};
    };
    EXPECT_EQ(observed(), 10u);
    // Records 3 and 15 are twelve apart but eight steps suffice, because the search passes over
    // tree nodes that are not models.
    for (int i = 0; i < 8; ++i) w->TreeSearchNext();  // from record 3 to record 15 (Female / Black)
    EXPECT_EQ(w->Tree().GetCohortIndex(), 3);
    EXPECT_EQ(observed(), 10u);
    w->SelectNode(17);
    w->TreeSearchNext();  // wraps to the first model record
    EXPECT_EQ(w->SelectedRecord(), 2);
    EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({2}));
    // Stepping back from the first model record wraps to the last one, 17. That leaves the
    // selection where the Ctrl+Page Down below must wrap forward again.
    w->TreeSearchPrevious();
    EXPECT_EQ(w->SelectedRecord(), 17);
    EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({17}));
    // Ctrl+Page Down on the tree is Next; Space checks the selected node.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::ControlModifier);
    // sendEvent delivers the event before it returns and does not take ownership, so an event on
    // the stack will do and the result can be checked at once, with no event loop.
    QApplication::sendEvent(w->CohortTree(), &down);
    EXPECT_EQ(w->SelectedRecord(), 2);
    // Selecting a node and checking it are separate steps. Record 4 is selected first, and Space
    // then moves the check mark to it. The Ctrl+Page Up further down starts from this node and so
    // arrives at record 3.
    w->SelectNode(4);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(w->CohortTree(), &space);
    EXPECT_EQ(w->Tree().CheckedRecords(), std::vector<int>({4}));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::ControlModifier);
    QApplication::sendEvent(w->CohortTree(), &up);
    EXPECT_EQ(w->SelectedRecord(), 3);
    // Ctrl+C copies the chart with a message.
    env.prompter.Clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(w->CohortTree(), &copy);
    ASSERT_EQ(env.prompter.Count(), 1u);
    EXPECT_EQ(env.prompter.Last().title.toStdString(), "Copy Graph");
    EXPECT_EQ(env.prompter.Last().text.toStdString(), "Graph copied to clipboard.");
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
}

TEST(frmOutputTabs, GridCopyIsTabSeparated)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    bmGridView* g = w->Grid(M::dgvMEModelStatGrid);
    ASSERT_GT(g->GetRowCount(), 0);
    g->selectAll();
    // The argument true adds a heading line, which is why one line more than the row count is
    // expected and lines[1] is the first data row. SkipEmptyParts removes the empty piece after a
    // final line break.
    const QString s = g->SelectedText(true);
    const QStringList lines = s.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), g->GetRowCount() + 1);
    int nVisible = 0;
    for (int c = 0; c < g->GetColumnCount(); ++c) nVisible += g->IsColumnVisible(c) ? 1 : 0;
    // Hidden columns are left out of the copied text. The cells are split without skipping empty
    // ones, so a blank cell still counts towards the number of visible columns.
    EXPECT_EQ(lines[1].split('\t').size(), nVisible);
    // The first copied cell belongs to the first visible column, which need not be column 0, so
    // that column is looked up before the texts are compared.
    int iFirst = 0;
    while (!g->IsColumnVisible(iFirst)) ++iFirst;
    EXPECT_EQ(lines[1].split('\t')[0].toStdString(), g->GetCellText(iFirst, 0));
    // With false the heading line is left out, and the clipboard holds exactly one line for each
    // row.
    w->OnCopyClick(g, false);
    EXPECT_EQ(QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts).size(), g->GetRowCount());
}

TEST(frmOutputTabs, SavingTheChart)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    env.prompter.Clear();
    // A file type that is not supported is reported through the prompter and by the return value,
    // not by an exception. The upper-case "graph.PNG" below shows that the extension is matched
    // without regard to case.
    EXPECT_FALSE(w->SaveGraph(QString::fromStdString(env.dir.Path("graph.gif")), w->Chart()));
    EXPECT_EQ(env.prompter.Last().text.toStdString(), "Invalid graph file type: " + env.dir.Path("graph.gif") + "!");
    EXPECT_EQ(env.prompter.Last().title.toStdString(), "Error");
    EXPECT_TRUE(w->SaveGraph(QString::fromStdString(env.dir.Path("graph.PNG")), w->Chart()));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(env.dir.Path("graph.PNG"))));
    // Export: the file dialog's answer names the file.
    env.prompter.ScriptFiles({QString::fromStdString(env.dir.Path("g.bmp"))});
    w->OnExportGraphClick(false);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(env.dir.Path("g.bmp"))));
}

TEST(frmOutputClose, QuestionAndTemporaryFile)
{
    Env env;
    const std::string src = bm_fixture::WriteFixture(Kind::LogLinear, env.dir.Path());
    {
        // A saved file is not asked about.
        auto w = env.Open(src);
        env.prompter.Clear();
        EXPECT_TRUE(w->OnCloseAttempt());
        EXPECT_EQ(env.prompter.Count(), 0u);
    }
    EXPECT_TRUE(std::filesystem::exists(src));
    // The leading blank is deliberate: code that trimmed the name would fail to find the file when
    // it is to be deleted.
    const std::string run = env.dir.Path(" run output.bmo");
    std::filesystem::copy_file(src, run);
    {
        auto w = env.Open(run, false);
        EXPECT_EQ(w->GetTempOutputFileName().toStdString(), run);
        env.prompter.Clear();
        env.prompter.ScriptButton(PromptCancel);
        EXPECT_FALSE(w->OnCloseAttempt());
        // The request is copied, so the checks on it do not depend on what the prompter records
        // for later questions.
        const PromptRequest q = env.prompter.Last();
        EXPECT_EQ(q.title.toStdString(), "Confirm");
        EXPECT_EQ(q.text.toStdString(), "\"" + w->GetTitle().toStdString() +
                                            "\" has not been saved.  Would you like to save before closing?");
        EXPECT_EQ(q.buttons, PromptYes | PromptNo | PromptCancel);
        // Yes without a completed save keeps the window; with one it closes.
        env.prompter.ScriptButton(PromptYes);
        EXPECT_FALSE(w->OnCloseAttempt());
        // This handler reports success without writing anything. The close attempt looks at the
        // returned value, so that is enough for Yes to be accepted.
        w->SetSaveHandler([] { return true; });
        env.prompter.ScriptButton(PromptYes);
        EXPECT_TRUE(w->OnCloseAttempt());
        env.prompter.ScriptButton(PromptNo);
        EXPECT_TRUE(w->OnCloseAttempt());
        // An accepted close attempt does not delete the file. That happens when w is destroyed at
        // the end of this block, so the opposite check has to stand after the brace.
        EXPECT_TRUE(std::filesystem::exists(run));
    }
    // The run's temporary file goes with its window, by its exact name (a leading blank included).
    EXPECT_FALSE(std::filesystem::exists(run));
    // The source was opened as saved, and such a file outlives its window.
    EXPECT_TRUE(std::filesystem::exists(src));
}

}  // namespace

namespace {

TEST(frmOutputContent, HostedByThePerFileWindow)
{
    app();
    bm_test::TempDir dir;
    // The content reads the user's settings file: kept in the test's folder.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.Path("config")));
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    {
        bmOutputWindowContent c(0);
        // The frmOutput constructor's path throws for a missing file, as OpenError shows. Through
        // this wrapper the same message goes to the prompter, Setup returns false and no widget is
        // left.
        EXPECT_FALSE(c.Setup(QString::fromStdString(dir.Path("missing.bmo")), false, QString(), 1.0));
        EXPECT_EQ(c.Widget(), nullptr);
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().text.toStdString(), "Could not open the Bendmark output file: File does not exist.");
    }
    const std::string path = bm_fixture::WriteFixture(Kind::LogLinear, dir.Path());
    bmOutputWindowContent c(2);
    ASSERT_TRUE(c.Setup(QString::fromStdString(path), false, QStringLiteral("/x/y/run.bms"), 1.0));
    ASSERT_NE(c.Widget(), nullptr);
    EXPECT_EQ(c.SessionFileName().toStdString(), "run.bms");
    // The constructor's 2 is a zero-based number, so the name says "Session-3".
    EXPECT_EQ(c.Window()->GetOrigBMOFilename().toStdString(), "Bendmark - Session-3");
    // The window's own Save: a saved output file is written again in place.
    EXPECT_TRUE(c.Save()) << prompter.Last().text.toStdString();
    // Reads the rewritten file with a second handler and compares the number of cohorts with the
    // one the window holds, so a Save that reported success but left a broken or shorter file
    // would be noticed.
    EXPECT_EQ(bmCalcHandler(path.c_str(), nullptr).GetNumCalcData(), c.Window()->GetHandler()->GetNumCalcData());
    prompter.ScriptButton(PromptNo);
    EXPECT_TRUE(c.CloseAttempt());
}

}  // namespace

namespace {

TEST(frmOutputTabs, ColumnWidthFamiliesAndHelpTopics)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    bmGridView* stat = w->Grid(M::dgvMEModelStatGrid);
    bmGridView* bendmarks = w->Grid(M::dgvMEEstimatedBendmarksGrid);
    bmGridView* apc = w->Grid(M::dgvTrdAPCGrid);
    // Taken before any resizing, so that the last width check can show that this grid did not
    // change.
    const int iOtherFamily = apc->GetColumnWidth(1);
    // A width the program sets stays in its grid.
    stat->SetColumnWidth(1, 150);
    EXPECT_NE(bendmarks->GetColumnWidth(1), 150);
    // The user's width goes to the same column of the family, not to other families.
    emit stat->horizontalHeader()->sectionPressed(1);
    stat->horizontalHeader()->resizeSection(1, 222);
    EXPECT_EQ(bendmarks->GetColumnWidth(1), 222);
    EXPECT_EQ(w->Grid(M::dgvMECoeffsStdParamsGrid)->GetColumnWidth(1), 222);
    EXPECT_EQ(apc->GetColumnWidth(1), iOtherFamily);
    struct Case {
        int iTab, iTopic;
    };
    // The help topic is the tab number plus 15: tab 0 gives 15 and tab 5 gives 20. A tab inserted
    // in the middle would shift the topics of those after it.
    for (const Case& c : {Case{0, 15}, Case{1, 16}, Case{2, 17}, Case{3, 18}, Case{4, 19}, Case{5, 20}})
        EXPECT_EQ(frmOutput::HelpTopicOfTab(c.iTab), c.iTopic);
}

}  // namespace
