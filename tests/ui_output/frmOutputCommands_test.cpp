// Tests of the output panel and the output window's commands: the strip, retrieve, save and close, print, options' model lookup, the shortcuts, the session print's report.
#include "ui/output/frmOutputMenu.h"

#include "app/bmFileContent.h"
#include "app/bmRegistry.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "platform/AnsweringPrompter.h"
#include "report/bmPrintOptions.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/output/bmOutputWindowContent.h"
#include "ui/output/bmSessionPrint.h"
#include "ui/output/dlgDisplayOptions.h"
#include "ui/output/dlgExport.h"
#include "ui/output/dlgPrintOptions.h"
#include "ui/output/frmOutput.h"
#include "ui/output/frmReportCohort.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using bm_fixture::Kind;

QApplication& app() { return bm_test::QtApp<QApplication>(); }

// A settings file of its own and a prompter that answers without showing.
struct Env {
    Env() : registry(BmString(dir.Path("Settings.ini").c_str())), scoped(prompter) { app(); }
    bm_test::TempDir dir;
    bmRegistry registry;
    AnsweringPrompter prompter;
    ScopedPrompter scoped;

    std::unique_ptr<frmOutput> Open(const std::string& path, int iIndex = 0, bool bSaved = true)
    {
        auto w = std::make_unique<frmOutput>(QString::fromStdString(path), bSaved, QStringLiteral("/data/s.bms"), 1.0,
                                             registry, iIndex);
        w->LoadDefaultsFromFile();
        w->SetupCohortTree();
        w->FormReadyToShow();
        return w;
    }
    std::unique_ptr<frmOutput> Open(Kind kind) { return Open(bm_fixture::WriteFixture(kind, dir.Path())); }

    // The message boxes asked so far (dialogs left out).
    std::vector<PromptRequest> Messages() const
    {
        std::vector<PromptRequest> v;
        for (const PromptRequest& r : prompter.Asked())
            if (r.kind != PromptKind::Dialog) v.push_back(r);
        return v;
    }
    size_t Dialogs(const QString& sName) const
    {
        size_t n = 0;
        for (const PromptRequest& r : prompter.Asked()) n += r.kind == PromptKind::Dialog && r.dialog == sName;
        return n;
    }
};

// The print options dialog answered as a person would: the choice, then "&Print".
void PrintWith(frmOutput& w, std::function<void(dlgPrintOptions&)> choose)
{
    w.SetPrintOptionsRunner([choose](dlgPrintOptions& d) {
        choose(d);
        d.accept();
    });
}

// The application object with real per-file windows around real output windows.
struct Shell : Env {
    Shell()
    {
        RegisterContentFactories({nullptr, MakeOutputWindowContent});
        main = std::make_unique<frmMain>(QStringList{}, factory);
    }
    ~Shell()
    {
        for (const openFiles& f : std::vector<openFiles>(main->GetOpenFilesVector()))
            if (auto* s = dynamic_cast<frmStart*>(f.theStartForm)) {
                s->setAttribute(Qt::WA_DeleteOnClose, false);
                delete s;
            }
        RegisterContentFactories({});
    }
    // A per-file window of that kind on the file, listed in the application object.
    frmStart* OpenWindow(StartType kind, const std::string& path)
    {
        openFiles e;
        e.iOpenFileIndex = main->GetNextFileIndex();
        e.eWindowType = kind;
        e.sTitle = frmMain::EntryTitle(kind, e.iOpenFileIndex, QString::fromStdString(path));
        auto* s = new frmStart(kind, QString::fromStdString(path), *main, e.iOpenFileIndex, QStringLiteral("/data/s.bms"),
                               QPoint(40, 40));
        e.theStartForm = s;
        main->AddOpenFile(e);
        s->show();
        return s;
    }
    static frmOutput* OutputOf(frmStart* s) { return dynamic_cast<bmOutputWindowContent*>(s->GetFrmOutput())->Window(); }
    // The panel as the per-file window gets it from its content.
    std::unique_ptr<frmOutputMenu> PanelOf(frmStart* s)
    {
        auto* c = dynamic_cast<bmOutputWindowContent*>(s->GetFrmOutput());
        return std::unique_ptr<frmOutputMenu>(
            qobject_cast<frmOutputMenu*>(c->CreateMenuPanel(*main, s->GetMainLabel(), *s, nullptr)));
    }
    bool IsListed(int iIndex) const
    {
        for (const openFiles& f : main->GetOpenFilesVector())
            if (f.iOpenFileIndex == iIndex) return true;
        return false;
    }
    bmStartWindowFactory factory;
    std::unique_ptr<frmMain> main;
};

}  // namespace

TEST(frmOutputMenu, TheStripHoldsTheTenCommandsInOrderWithTheirCaptions)
{
    Shell sh;
    frmStart* s = sh.OpenWindow(START_OUTPUT_FILE, bm_fixture::WriteFixture(Kind::LogLinear, sh.dir.Path()));
    auto panel = sh.PanelOf(s);
    const char* names[] = {"btnOutputRetrieveSession", "btnOutputNew", "btnOutputOpen", "btnOutputSave",
                           "btnOutputClose", "btnSaveClose", "btnOutputPrint", "btnOutputExport",
                           "btnOutputOptions", "btnOutputAbout"};
    const char* captions[] = {"Retrieve Session", "New", "Open", "Save", "Close", "Save && Close", "Print", "Export",
                              "Options", "About"};
    std::vector<QString> order;
    for (QAction* a : panel->Strip()->actions())
        if (auto* b = qobject_cast<QToolButton*>(panel->Strip()->widgetForAction(a))) order.push_back(b->objectName());
        else if (a->isSeparator()) order.push_back("|");
    const std::vector<QString> expected{names[0], "|", names[1], names[2], names[3], names[4],
                                        names[5], names[6], names[7], names[8], names[9]};
    EXPECT_EQ(order, expected);
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        QToolButton* b = panel->Button(names[i]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), captions[i]);
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    EXPECT_TRUE(panel->Button("btnOutputSave")->toolTip().isEmpty());
}

TEST(frmOutputMenu, RetrieveSessionOpensTheSessionUnderTheWindowsOwnName)
{
    Shell sh;
    const std::string path = bm_fixture::WriteFixture(Kind::LogLinear, sh.dir.Path());
    // Indexes 0 and 1 go to other windows: this output window is index 2.
    sh.main->GetNextFileIndex();
    sh.main->GetNextFileIndex();
    frmStart* s = sh.OpenWindow(START_OUTPUT_FILE, path);
    ASSERT_EQ(s->GetOpenFileIndex(), 2);
    const QString sTitleBefore = s->GetTitle();
    auto panel = sh.PanelOf(s);
    const size_t nBefore = sh.main->GetOpenFilesVector().size();
    panel->Button("btnOutputRetrieveSession")->click();
    ASSERT_EQ(sh.main->GetOpenFilesVector().size(), nBefore + 1) << sh.prompter.Last().text.toStdString();
    const openFiles& e = sh.main->GetOpenFilesVector().back();
    EXPECT_EQ(e.eWindowType, START_SESSION);
    auto* retrieved = dynamic_cast<frmStart*>(e.theStartForm);
    ASSERT_NE(retrieved, nullptr);
    EXPECT_EQ(retrieved->GetStartType(), START_RETRIEVED_SESSION);
    // The name handed over is "Bendmark - Session-" and the index plus one; the window keeps
    // the "*" of a session not yet saved, and the caption handed over later does not take it.
    EXPECT_EQ(Shell::OutputOf(s)->GetOrigBMOFilename(), "Bendmark - Session-3");
    EXPECT_EQ(retrieved->GetTitle(), "Bendmark - Session-3*");
    EXPECT_EQ(retrieved->windowTitle(), "Bendmark - Session-3*");
    // The output window is left as it was.
    EXPECT_EQ(s->GetTitle(), sTitleBefore);
    EXPECT_TRUE(sh.IsListed(2));
}

TEST(frmOutputMenu, SaveAndCloseWithTheSaveCancelledKeepsTheWindowAndItsTitle)
{
    Shell sh;
    // A run's output: its temporary file is saved through Save As, whose file dialog is cancelled.
    const std::string path = bm_fixture::WriteFixture(Kind::LogLinear, sh.dir.Path());
    frmStart* s = sh.OpenWindow(START_OUTPUT_RUN, path);
    const int iIndex = s->GetOpenFileIndex();
    const QString sTitle = s->GetTitle();
    auto panel = sh.PanelOf(s);
    sh.prompter.ScriptFiles({QString()});
    panel->Button("btnSaveClose")->click();
    EXPECT_TRUE(sh.IsListed(iIndex));
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->GetTitle(), sTitle);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
}

TEST(frmOutputMenu, SaveOfASavedOutputRetitlesTheWindowByItsEntry)
{
    Shell sh;
    const std::string path = bm_fixture::WriteFixture(Kind::LogLinear, sh.dir.Path());
    frmStart* s = sh.OpenWindow(START_OUTPUT_FILE, path);
    auto panel = sh.PanelOf(s);
    s->SetTitle("changed");
    ASSERT_TRUE(panel->OnSaveClick()) << sh.prompter.Last().text.toStdString();
    EXPECT_EQ(s->GetTitle(), "Bendmark Output - " + QString::fromStdString(path));
    EXPECT_TRUE(sh.IsListed(s->GetOpenFileIndex()));
}

TEST(frmOutputCommands, PrintWhileSeveralModelsAreShownGivesTheNoteAndNoDialog)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    w->Tree().SetMultiView(true);
    w->UpdateAfterTreeSelectionChange();
    bool bDialog = false;
    w->SetPrintOptionsRunner([&](dlgPrintOptions&) { bDialog = true; });
    env.prompter.Clear();
    // A refusal: the print did not go ahead.
    EXPECT_FALSE(w->PrintOutput());
    EXPECT_FALSE(bDialog);
    ASSERT_EQ(env.prompter.Count(), 1u);
    EXPECT_EQ(env.prompter.Last().title, "Note!");
    EXPECT_EQ(env.prompter.Last().text, "Print options not available when viewing multiple models.");
    EXPECT_EQ(w->LastReportWindow(), nullptr);
}

TEST(frmOutputCommands, PrintRefusalsAndTheCancelledDialog)
{
    Env env;
    {
        // Cancel (or the title bar's close): nothing printed, the command says so.
        auto w = env.Open(Kind::LogLinear);
        w->SetPrintOptionsRunner([](dlgPrintOptions& d) { d.reject(); });
        EXPECT_FALSE(w->PrintOutput());
        EXPECT_EQ(w->LastReportWindow(), nullptr);
        // Without a runner the prompter that shows nothing answers Cancel.
        w->SetPrintOptionsRunner(nullptr);
        EXPECT_FALSE(w->PrintOutput());
        EXPECT_EQ(env.Dialogs("dlgPrintOptions"), 1u);
    }
    {
        // The current cohort with nothing checked.
        auto w = env.Open(Kind::LogLinear);
        w->Tree().ClearAllTreeChecks();
        PrintWith(*w, [](dlgPrintOptions&) {});
        env.prompter.Clear();
        EXPECT_FALSE(w->PrintOutput());
        ASSERT_EQ(env.Messages().size(), 1u);
        EXPECT_EQ(env.prompter.Last().title, "Warning!");
        EXPECT_EQ(env.prompter.Last().text, "There is no currently selected Cohort for printing.");
        EXPECT_EQ(w->LastReportWindow(), nullptr);
    }
    {
        // All cohorts of 101 cohort results.
        auto w = env.Open(bm_fixture::WriteManyCohorts(101, env.dir.Path()));
        PrintWith(*w, [](dlgPrintOptions& d) { d.rbAllCohorts->click(); });
        env.prompter.Clear();
        EXPECT_FALSE(w->PrintOutput());
        ASSERT_EQ(env.Messages().size(), 1u);
        EXPECT_EQ(env.prompter.Last().title, "Warning!");
        EXPECT_EQ(env.prompter.Last().text,
                  "When printing information from all cohorts, the total number of cohorts cannot exceed 100.  Your "
                  "current output contains 101 cohorts.");
        EXPECT_EQ(w->LastReportWindow(), nullptr);
    }
}

TEST(frmOutputCommands, ThePrintedReportOutlivesItsOutputWindowAndExportsItsPdf)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    // The fixture's final selected model has one bendmark; the viewed one is that model.
    ASSERT_EQ(w->Tree().GetBendmarkIndex(), 1);
    PrintWith(*w, [](dlgPrintOptions& d) {
        d.rbCurrentModel->click();
        d.cbData->setChecked(true);
    });
    ASSERT_TRUE(w->PrintOutput()) << env.prompter.Last().text.toStdString();
    QPointer<frmReportCohort> report = w->LastReportWindow();
    ASSERT_FALSE(report.isNull());
    ASSERT_TRUE(report->IsLoaded()) << env.prompter.Last().text.toStdString();
    EXPECT_TRUE(report->isVisible());
    EXPECT_EQ(report->parent(), nullptr);
    const bmReportContent& c = *report->GetContent();
    ASSERT_EQ(c.cohorts.Count(), 1u);
    EXPECT_EQ(c.Parameters().at("Report_Title"), w->windowTitle());

    // The output window (and its handler) goes; the report stays and exports from its own copy.
    w.reset();
    app().processEvents();
    ASSERT_FALSE(report.isNull());
    const QString pdf = QString::fromStdString(env.dir.Path()) + "/after_close.pdf";
    env.prompter.ScriptFiles({pdf});
    ASSERT_TRUE(report->ExportPdf()) << env.prompter.Last().text.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF-"));
    EXPECT_GE(report->WritePdf(pdf), 1);
    delete report.data();
}

TEST(frmOutputCommands, TheViewedModelOfAPlainRunIsTheCheckedModel)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    const frmOutput::ViewedModel v = w->GetViewedModel();
    EXPECT_EQ(v.iResult, 0);
    EXPECT_EQ(v.iBendmarks, 1);
    // Options opens the dialog on it; the dialog is answered by the prompter.
    int nRuns = 0;
    w->SetDisplayOptionsRunner([&](dlgDisplayOptions&) { ++nRuns; return 0; });
    w->DisplayOptions();
    EXPECT_EQ(nRuns, 1) << env.prompter.Last().text.toStdString() << env.prompter.Last().detail.toStdString();
    EXPECT_EQ(w->GetLastOptionsModel().iResult, 0);
    EXPECT_EQ(w->GetLastOptionsModel().iBendmarks, 1);

    // Nothing checked: the result's invalid-model error is shown and no dialog opens.
    w->Tree().ClearAllTreeChecks();
    env.prompter.Clear();
    w->DisplayOptions();
    EXPECT_EQ(nRuns, 1);
    ASSERT_GE(env.prompter.Count(), 1u);
    const QString shown = env.prompter.Last().text + env.prompter.Last().detail;
    EXPECT_TRUE(shown.contains("OnOutputOptionsClick()")) << shown.toStdString();
}

namespace {

// A jump run with delay whose cohort has two sub-models (jump kind 3: jump model and
// comparability ratio), so six result slots hold four: delay jump, delay ratio,
// non-delay jump, non-delay ratio (the delay series first, each by sub-model).
std::string WriteJumpDelayTwoSubModels(const std::string& folder)
{
    bmSession s = bm_fixture::MakeSession(folder, {});
    s.SetInt(bmSession::JUMP_COMP_TYPE, 3);
    s.SetDouble(bmSession::JUMP_LOCATION, 2004.0);
    s.SetInt(bmSession::MAX_BENDMARKS, 1);
    s.SetInt(bmSession::DELAY_SESSION, 1);
    s.SetInt(bmSession::DELAY_RUN_TYPE, 2);
    s.SetString(bmSession::STR_FILE_VERSION, "5.02");
    bm_fixture::OutputContents c;
    for (int dly = 0; dly < 2; ++dly)
        for (int k = 0; k < 2; ++k) {
            bmCalcData d;
            // A different final selected model per slot shows which one was taken.
            for (int m = 0; m <= 1; ++m) d.AddModel(bm_fixture::MakeModel(m, 10, dly + 0.5 * k));
            d.SetBestFit(static_cast<int16_t>((dly * 2 + k) % 2));
            d.SetIsThisAGoodCohort(true);
            BmVector<BmString> label;
            label.AddElement("All");
            d.SetCohortLabel(label);
            d.SetSelectedModelSelTest(1);
            d.SetCohortJumpRun(k == 0);
            d.SetCohortComparabilityRun(k == 1);
            c.cohorts.push_back(d);
            c.levels.push_back({dly, k});
        }
    s.AddByVarJump();
    s.AddByVarDelay();
    const std::string path = folder + "/JumpDelay3.bmo";
    bm_fixture::WriteOutput(path, s, c);
    return path;
}

}  // namespace

TEST(frmOutputCommands, OptionsOnAJumpRunWithDelayOpensOnTheOnlyCheckedSlot)
{
    Env env;
    auto w = env.Open(WriteJumpDelayTwoSubModels(env.dir.Path()));
    ASSERT_EQ(w->GraphManager().GetCohortOffsetForJCR(), 2);
    bmCohortTree& t = w->Tree();
    // Check only the non-delay series of the second sub-model (slot 3), model 0.
    int iPick = -1;
    for (int i = 0; i < t.Count(); ++i) {
        const Cohort_Tree_Storage& r = t.Records()[static_cast<size_t>(i)];
        if (r.gbHasCheckbox && !r.gbDelay && r.giJCRIndex == 1 && r.giBendmarkIndex == 0) iPick = i;
    }
    ASSERT_GE(iPick, 0) << t.Dump();
    t.ClearAllTreeChecks();
    t.SetTreeCheck(iPick, true);
    const frmOutput::ViewedModel v = w->GetViewedModel();
    // Slot 3 of cohort 0: result 0 x 2 x 2 + 3, with the checked model's bendmarks.
    EXPECT_EQ(v.iResult, 3);
    EXPECT_EQ(v.iBendmarks, 0);
    EXPECT_EQ(t.Records()[static_cast<size_t>(iPick)].giJCRDelayNonDelayCohortIndex, 3);
    int nRuns = 0;
    w->SetDisplayOptionsRunner([&](dlgDisplayOptions&) { ++nRuns; return 0; });
    env.prompter.Clear();
    w->DisplayOptions();
    EXPECT_EQ(nRuns, 1) << env.prompter.Last().text.toStdString() << env.prompter.Last().detail.toStdString();
    EXPECT_EQ(w->GetLastOptionsModel().iResult, 3);
}

TEST(frmOutputCommands, CtrlPageDownAndUpMoveBetweenModels)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    w->show();
    ASSERT_EQ(w->Tree().GetBendmarkIndex(), 1);
    // With the filter panel open, Ctrl+Page Down closes it and shows the next model.
    w->ToggleDisplayFilterControls();
    ASSERT_TRUE(w->IsDisplayFilterVisible());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::ControlModifier);
    QApplication::sendEvent(w.get(), &down);
    EXPECT_FALSE(w->IsDisplayFilterVisible());
    EXPECT_EQ(w->Tree().GetBendmarkIndex(), 2);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::ControlModifier);
    QApplication::sendEvent(w.get(), &up);
    QApplication::sendEvent(w.get(), &up);
    EXPECT_EQ(w->Tree().GetBendmarkIndex(), 0);
}

TEST(frmOutputCommands, ExportRunsItsHandlerOrTheWindowsOwnExport)
{
    Env env;
    auto w = env.Open(Kind::LogLinear);
    env.prompter.Clear();
    // Without a handler the window's own export dialog opens; no note says it is missing.
    int nDialogs = 0;
    w->SetExportDialogRunner([&](dlgExport&) {
        ++nDialogs;
        return int(QDialog::Rejected);
    });
    w->ExportClick();
    EXPECT_EQ(nDialogs, 1);
    EXPECT_EQ(env.prompter.Count(), 0u);
    int n = 0;
    w->SetExportHandler([&] { ++n; });
    env.prompter.Clear();
    w->ExportClick();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(env.prompter.Count(), 0u);
}

// The export dialog answered as a person would: exactly these boxes ticked, the base name
// typed, the graph format chosen, then OK.
std::function<int(dlgExport&)> ExportWith(std::set<bmExportDialogState::Box> ticked, const QString& sBase,
                                          const QString& sGraphExt = QStringLiteral(".png"))
{
    return [ticked, sBase, sGraphExt](dlgExport& d) {
        if (d.ExportAllBox()->isChecked()) d.ExportAllBox()->click();
        for (int b = 0; b < bmExportDialogState::NUM_BOXES; ++b) {
            QCheckBox* box = d.Box(static_cast<bmExportDialogState::Box>(b));
            const bool bWant = ticked.count(static_cast<bmExportDialogState::Box>(b)) > 0;
            if (box->isEnabled() && box->isChecked() != bWant) box->click();
        }
        d.GraphExtensionBox()->setCurrentText(sGraphExt);
        d.FileNameBox()->setText(sBase);
        d.accept();
        return d.result();
    };
}

QStringList FilesIn(const QString& sFolder)
{
    return QDir(sFolder).entryList(QDir::Files, QDir::Name);
}

TEST(frmOutputMenu, ThePerFileWindowHostsTheOutputPanelAndItsExportWritesTheChosenFiles)
{
    Shell sh;
    const std::string path = bm_fixture::WriteFixture(Kind::LogLinear, sh.dir.Path());
    frmStart* s = sh.OpenWindow(START_OUTPUT_FILE, path);
    // The "Output" tab shows the output window's own panel over this window.
    auto* panel = qobject_cast<frmOutputMenu*>(s->MenuPanel(TAB_MAIN));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisibleTo(s));
    EXPECT_EQ(s->TabButton(TAB_MAIN)->text(), "Output");

    const QString out = QString::fromStdString(sh.dir.Path()) + "/exported";
    QDir().mkpath(out);
    using B = bmExportDialogState;
    frmOutput* w = Shell::OutputOf(s);
    w->SetExportDialogRunner(ExportWith({B::BOX_DATA, B::BOX_MODEL_ESTIMATES, B::BOX_GRAPH}, out + "/res"));
    sh.prompter.Clear();
    panel->Button("btnOutputExport")->click();
    // The tables on the waiting window, then the displayed graph.
    EXPECT_EQ(sh.Dialogs("frmReadData"), 1u);
    EXPECT_EQ(FilesIn(out), (QStringList{"res.Export.Data.txt", "res.Export.Graph.png", "res.Export.Model.Estimates.txt"}));
    ASSERT_EQ(sh.Messages().size(), 1u) << sh.prompter.Last().text.toStdString();
    EXPECT_EQ(sh.prompter.Last().title, "Export Complete");
    EXPECT_EQ(sh.prompter.Last().text, "All export files have been created.");
    QFile data(out + "/res.Export.Data.txt");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_GT(data.size(), 0);
    QImage image(out + "/res.Export.Graph.png");
    EXPECT_EQ(image.size(), QSize(w->Chart().iWidth, w->Chart().iHeight));
}

TEST(frmOutputMenu, TheCheckedNodeShowsWithItsCohortsNameAboveItInThePerFileWindow)
{
    Shell sh;
    // Two by-variables: the first cohort's model nodes stand two levels below its name.
    frmStart* s = sh.OpenWindow(START_OUTPUT_FILE, bm_fixture::WriteFixture(Kind::ByVarsFormats, sh.dir.Path()));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QTreeWidget* tree = Shell::OutputOf(s)->CohortTree();
    QTreeWidgetItem* node = tree->currentItem();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->parent(), nullptr);
    QTreeWidgetItem* top = node;
    while (top->parent() != nullptr) top = top->parent();
    for (QTreeWidgetItem* it : {top, node}) {
        const QRect r = tree->visualItemRect(it);
        EXPECT_GE(r.top(), 0) << it->text(0).toStdString();
        EXPECT_LE(r.bottom(), tree->viewport()->height()) << it->text(0).toStdString();
    }
}

TEST(frmOutputCommands, ExportRefusalsCancelAndAFailingStep)
{
    Env env;
    using B = bmExportDialogState;
    const QString out = QString::fromStdString(env.dir.Path()) + "/exported";
    QDir().mkpath(out);
    auto w = env.Open(Kind::LogLinear);
    {
        // Cancel: nothing written, nothing said.
        w->SetExportDialogRunner([](dlgExport& d) {
            d.reject();
            return d.result();
        });
        env.prompter.Clear();
        w->OnExportClick();
        EXPECT_EQ(env.Messages().size(), 0u);
        EXPECT_EQ(env.Dialogs("frmReadData"), 0u);
        // Without a runner the prompter that shows nothing answers Cancel.
        w->SetExportDialogRunner(nullptr);
        w->OnExportClick();
        EXPECT_EQ(env.Dialogs("dlgExport"), 1u);
        EXPECT_EQ(env.Dialogs("frmReadData"), 0u);
        EXPECT_TRUE(FilesIn(out).isEmpty());
    }
    {
        // The displayed graph with no model checked: the warning, and no file at all.
        w->Tree().ClearAllTreeChecks();
        w->SetExportDialogRunner(ExportWith({B::BOX_DATA, B::BOX_GRAPH}, out + "/none"));
        env.prompter.Clear();
        w->OnExportClick();
        ASSERT_EQ(env.Messages().size(), 1u);
        EXPECT_EQ(env.prompter.Last().title, "Warning!");
        EXPECT_EQ(env.prompter.Last().text, "There is no currently displayed graph to export.");
        EXPECT_EQ(env.Dialogs("frmReadData"), 0u);
        EXPECT_TRUE(FilesIn(out).isEmpty());
    }
    {
        // A table that cannot be written (its name is a folder): the step's error, the
        // later step still written, no completion message.
        QDir().mkpath(out + "/bad.Export.Data.txt");
        w = env.Open(Kind::LogLinear);
        w->SetExportDialogRunner(ExportWith({B::BOX_DATA, B::BOX_MODEL_ESTIMATES}, out + "/bad"));
        // Replacing the "existing" file is answered Yes.
        env.prompter.ScriptButton(PromptYes);
        env.prompter.Clear();
        w->OnExportClick();
        EXPECT_TRUE(QFile::exists(out + "/bad.Export.Model.Estimates.txt"));
        bool bError = false, bComplete = false;
        for (const PromptRequest& r : env.Messages()) {
            bError = bError || (r.title == "Error" && r.text.endsWith("\n\nNo Export Files Created."));
            bComplete = bComplete || r.title == "Export Complete";
        }
        EXPECT_TRUE(bError);
        EXPECT_FALSE(bComplete);
    }
}

TEST(frmOutputMenu, ThePerFileWindowsSaveAndSaveAsAreTheWindowsOwn)
{
    Shell sh;
    const std::string path = bm_fixture::WriteFixture(Kind::LogLinear, sh.dir.Path());
    frmStart* s = sh.OpenWindow(START_OUTPUT_FILE, path);
    const QString sPath = QString::fromStdString(path);
    // Save rewrites the open file in place.
    frmOutput* w = Shell::OutputOf(s);
    w->SetHasChanged(true);
    s->SetTitle("changed");
    s->OnSaveClick();
    EXPECT_FALSE(w->HasChanged());
    EXPECT_EQ(s->GetTitle(), "Bendmark Output - " + sPath);
    EXPECT_EQ(sh.Messages().size(), 0u) << sh.prompter.Last().text.toStdString();

    // Save As to another name: the file, the title, the entry and the recent files follow it.
    const QString sCopy = QString::fromStdString(sh.dir.Path()) + "/copy.bmo";
    sh.prompter.ScriptFiles({sCopy});
    s->OnSaveAsClick();
    ASSERT_TRUE(QFile::exists(sCopy));
    EXPECT_EQ(bmCalcHandler(sCopy.toUtf8().constData(), nullptr).GetNumCalcData(),
              bmCalcHandler(path.c_str(), nullptr).GetNumCalcData());
    EXPECT_EQ(s->GetTitle(), "Bendmark Output - " + sCopy);
    // The recent files hold paths only, never a window's title.
    EXPECT_EQ(sh.main->GetMRUFiles().value(0), sCopy);
    EXPECT_FALSE(sh.main->GetMRUFiles().contains("Bendmark Output - " + sCopy));

    // A run's unsaved output: Save asks for a name; cancelled, nothing changes.
    QDir().mkpath(QString::fromStdString(sh.dir.Path() + "/run"));
    const std::string run = bm_fixture::WriteFixture(Kind::LogLinear, sh.dir.Path() + "/run");
    frmStart* r = sh.OpenWindow(START_OUTPUT_RUN, run);
    const QString sRunTitle = r->GetTitle();
    sh.prompter.ScriptFiles({QString()});
    r->OnSaveClick();
    EXPECT_EQ(r->GetTitle(), sRunTitle);
    EXPECT_TRUE(Shell::OutputOf(r)->IsBMOTempFile());
}

TEST(frmOutputMenu, YesToTheCloseQuestionOfARunsOutputSavesItFirst)
{
    Shell sh;
    QDir().mkpath(QString::fromStdString(sh.dir.Path() + "/run"));
    const std::string run = bm_fixture::WriteFixture(Kind::LogLinear, sh.dir.Path() + "/run");
    frmStart* r = sh.OpenWindow(START_OUTPUT_RUN, run);
    const int iIndex = r->GetOpenFileIndex();
    const QString sSaved = QString::fromStdString(sh.dir.Path()) + "/kept.bmo";
    sh.prompter.ScriptButton(PromptYes);
    sh.prompter.ScriptFiles({sSaved});
    r->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(r->close());
    EXPECT_TRUE(QFile::exists(sSaved));
    EXPECT_FALSE(sh.IsListed(iIndex));
    delete r;
}

TEST(bmSessionPrint, TheSessionsReportHoldsTheSessionAndOneBareCohortRow)
{
    Env env;
    bmCalcHandler h(bm_fixture::WriteFixture(Kind::Parallel, env.dir.Path()).c_str(), nullptr);
    bmCalcHandler sessionOnly(h.GetSession());
    QPointer<frmReportCohort> report = OpenSessionReport(sessionOnly, "Bendmark Session - s.bms");
    ASSERT_FALSE(report.isNull()) << env.prompter.Last().text.toStdString();
    const bmReportContent& c = *report->GetContent();
    EXPECT_EQ(c.Parameters().at("Report_Title"), "Bendmark Session - s.bms");
    EXPECT_EQ(c.Parameters().at("bShowSessionInfo"), "false");
    for (const char* p : {"bShowGraph", "bShowDataTab", "bShowModelEstTabInfo", "bShowTrendTabInfo",
                          "bShowPermutations", "bShowComparison"})
        EXPECT_EQ(c.Parameters().at(p), "true") << p;
    EXPECT_EQ(c.Parameters().at("sJobSubmitted"), " ");
    EXPECT_EQ(c.cohorts.Count(), 1u);
    delete report.data();
}

TEST(frmOutputMenu, ShotOfThePanelAboveItsWindow)
{
    // Pictures for a person to look at, only when asked for.
    const QByteArray shots = qgetenv("BM_SHOTS_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "BM_SHOTS_DIR not set";
    Shell sh;
    frmStart* s = sh.OpenWindow(START_OUTPUT_FILE, bm_fixture::WriteFixture(Kind::LogLinear, sh.dir.Path()));
    auto panel = sh.PanelOf(s);
    panel->resize(1114, 62);
    panel->show();
    app().processEvents();
    QDir().mkpath(QString::fromLocal8Bit(shots));
    EXPECT_TRUE(panel->grab().save(QString::fromLocal8Bit(shots) + "/output_panel.png"));
    // The report of the current cohort, exported after its output window closed.
    frmOutput* w = Shell::OutputOf(s);
    PrintWith(*w, [](dlgPrintOptions& d) {
        d.btnPrintAll->click();
    });
    ASSERT_TRUE(w->PrintOutput());
    QPointer<frmReportCohort> report = w->LastReportWindow();
    ASSERT_FALSE(report.isNull());
    s->setAttribute(Qt::WA_DeleteOnClose, false);
    sh.main->RemoveOpenFileIndex(s->GetOpenFileIndex());
    delete s;
    ASSERT_FALSE(report.isNull());
    EXPECT_GE(report->WritePdf(QString::fromLocal8Bit(shots) + "/report_after_close.pdf"), 1);
    report->resize(900, 1000);
    app().processEvents();
    report->grab().save(QString::fromLocal8Bit(shots) + "/report_after_close.png");
    delete report.data();
}

namespace {

std::string Field(const Ledgerflow::Item& item, size_t f)
{
    const Ledgerflow::FieldValue v = item.Value(f);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<int32_t>(&v)) return std::to_string(*p);
    return "";
}

// The cohort row's model label of a print of the current cohort's viewed model.
std::string PrintedModelLabel(Env& env, frmOutput& w, size_t iField = 3)
{
    PrintWith(w, [](dlgPrintOptions& d) { d.rbCurrentModel->click(); });
    if (!w.PrintOutput()) return "(cancelled)";
    QPointer<frmReportCohort> report = w.LastReportWindow();
    if (report.isNull() || !report->IsLoaded()) return "(not built: " + env.prompter.Last().text.toStdString() + ")";
    const std::string s = report->GetContent()->cohorts.Count() == 1 ? Field(report->GetContent()->cohorts.At(0), 3) + (iField == 3 ? "" : " | " + Field(report->GetContent()->cohorts.At(0), iField))
                                                                      : "(rows: " + std::to_string(report->GetContent()->cohorts.Count()) + ")";
    delete report.data();
    return s;
}

}  // namespace

TEST(frmOutputCommands, TheReportPrintsTheModelTheWindowShows)
{
    Env env;
    {
        // Minimum 1 bendmark: the tree counts bendmarks, the report takes models from the minimum.
        auto w = env.Open(Kind::MinOneVarying);
        const int iFinal = w->Tree().GetBendmarkIndex();
        w->TreeSearchNext();
        const int iShown = w->Tree().GetBendmarkIndex();
        ASSERT_NE(iShown, iFinal);
        ASSERT_GE(iShown, 1);
        EXPECT_EQ(PrintedModelLabel(env, *w), "Number of Bendmarks:  " + std::to_string(iShown));
    }
    {
        // A delay run: both series as the tree checks them.
        auto w = env.Open(Kind::Delay);
        const int iDelay = w->Tree().GetDelayBendmarkIndex();
        const int iNonDelay = w->Tree().GetNonDelayBendmarkIndex();
        ASSERT_GE(iDelay, 0);
        ASSERT_GE(iNonDelay, 0);
        const std::string s = PrintedModelLabel(env, *w);
        EXPECT_NE(s.find("Delay  Bendmark:  " + std::to_string(iDelay)), std::string::npos) << s;
        EXPECT_NE(s.find("Non-Delay  Bendmark:  " + std::to_string(iNonDelay)), std::string::npos) << s;
    }
    {
        // A comparison: the pair the tree shows, each with its model.
        auto w = env.Open(Kind::Parallel);
        const int iFirst = w->Tree().GetBendmarkIndex();
        const int iSecond = w->Tree().GetComparisonBendmarkIndex();
        ASSERT_GE(iFirst, 0);
        ASSERT_GE(iSecond, 0);
        const std::string s = PrintedModelLabel(env, *w, 2);
        EXPECT_NE(s.find("Bendmark:  " + std::to_string(iSecond)), std::string::npos) << s;
        EXPECT_NE(s.find("Parallel"), std::string::npos) << s;
        EXPECT_NE(s.find(" | "), std::string::npos) << s;
        EXPECT_NE(s.substr(s.find(" | ")).find("Bendmark:  " + std::to_string(iFirst)), std::string::npos) << s;
    }
}
