// Every output window and dialog, and the session side's dialogs and progress window, opened on a 1024 x 768 screen (the suite runs again at a scale of 1.5): each lies within the screen's available area with its buttons inside.
#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "report/bmPrintOptions.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/output/bmDisplayFilterPanel.h"
#include "ui/output/dlgDisplayOptions.h"
#include "ui/output/dlgExport.h"
#include "ui/output/dlgGraphSize.h"
#include "ui/output/dlgPrintOptions.h"
#include "ui/output/frmOutput.h"
#include "ui/output/frmReportCohort.h"
#include "presentation/bmChartModel.h"
#include "tests/ui_run/AgeGroupSession.h"
#include "tests/ui_session/SessionTestSupport.h"
#include "ui/run/frmCohortErrorList.h"
#include "ui/run/frmProgress.h"
#include "ui/session/dlgAddByVariable.h"
#include "ui/session/dlgAdjustVariable.h"
#include "ui/session/dlgByVarFilter.h"
#include "ui/session/dlgDefineAAPCs.h"
#include "ui/session/dlgSessionPreferences.h"
#include "ui/session/dlgVarianceCovarianceMatrix.h"
#include "ui/session/dlgVariableDefine.h"
#include "ui/session/frmFormatEditor.h"
#include "ui/session/frmTextImport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Qt needs an application object before the first widget is built, so each test comes through here
// first, either directly or through Env's constructor.
QApplication& app() { return bm_test::QtApp<QApplication>(); }

// Measured in Qt's device-independent pixels, so the same screen gets smaller as the scale grows:
// at 1.5, a width of 1024 becomes 683 and a height of 768 becomes 512.
QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Position, then size, for messages: a full screen at the origin reads "0,0 1024x768".
std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// With BM_SHOTS_DIR set, the window as it is drawn, for a person to look at (scale in the name).
void Shot(QWidget* window, const std::string& name)
{
    const QString dir = qEnvironmentVariable("BM_SHOTS_DIR");
    if (dir.isEmpty()) return;
    // Pending layout and resize events are handled before the grab, so the picture shows the
    // window in its settled state.
    QCoreApplication::processEvents();
    // The suite runs once per scale, and the suffix keeps the second run from overwriting the
    // first: "Export_x1.png" beside "Export_x1.5.png".
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR") : "1";
    window->grab().save(dir + "/" + QString::fromStdString(name) + "_x" + scale + ".png");
}

// True when the widget lies in a scrolling area below the window: there it may be scrolled out of sight.
bool Scrolls(const QWidget* w, const QWidget* window)
{
    // The walk starts at the parent and stops short of the window, so neither a widget that is
    // itself a scrolling area nor a window that is one counts. Only an area strictly between the
    // two does.
    for (const QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p) != nullptr) return true;
    return false;
}

// The window inside the available area, and each of its buttons outside a scrolling area whole
// inside the window and the area.
void ExpectWithinTheScreen(QWidget* window, const char* name)
{
    SCOPED_TRACE(name);
    // The window is shown and its events handled before anything is measured, because layouts and
    // the window frame get their final geometry only then.
    window->show();
    QCoreApplication::processEvents();
    const QRect area = Available();
    // The frame rectangle includes a title bar and borders where the platform draws them, so a
    // window whose inner part just fits can still fail.
    const QRect frame = window->frameGeometry();
    // Printed on success too, so the log shows how much room is left. The least size is the
    // layout's minimum hint, which tells whether a window that is too large could have been made
    // smaller.
    std::printf("%-34s %s in %s (inner %s, least %s)\n", name, Text(frame).c_str(), Text(area).c_str(),
                Text(window->geometry()).c_str(), Text(QRect(QPoint(), window->minimumSizeHint())).c_str());
    EXPECT_TRUE(area.contains(frame)) << Text(frame) << " not within " << Text(area);
    int nButtons = 0;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // Visibility is asked relative to the window, which skips buttons on tab pages or panels
        // that are currently hidden. A page is therefore checked only if the caller opens the
        // window on it.
        if (!b->isVisibleTo(window) || Scrolls(b, window)) continue;
        ++nButtons;
        // Both rectangles are taken to screen coordinates, since a button's own position is
        // relative to its parent, which may be nested several levels deep.
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        const QRect inWindow(window->mapToGlobal(QPoint(0, 0)), window->size());
        EXPECT_TRUE(inWindow.contains(r) && area.contains(r))
            << b->text().toStdString() << " at " << Text(r) << " outside " << Text(inWindow);
        // A button that shows less than its caption's height is cut.
        EXPECT_GE(b->height(), b->minimumSizeHint().height()) << b->text().toStdString();
    }
    // Without this, a window whose buttons were all hidden or scrolled would pass with nothing
    // checked.
    EXPECT_GT(nButtons, 0);
    std::string file = name;
    // Each space and comma becomes its own underscore, so "Display Options, Graph" is saved as
    // "Display_Options__Graph".
    for (char& c : file)
        if (c == ' ' || c == ',') c = '_';
    Shot(window, file);
}

// What a dialog test needs around it: a temporary folder, settings kept in that folder, and a
// prompter that answers in place of a person. The member order matters: the registry's path comes
// from dir, and scoped is built on prompter, so each must be declared after the one it uses.
// Destruction then runs the other way round.
struct Env {
    Env() : registry(BmString(dir.Path("Settings.ini").c_str())), scoped(prompter) { app(); }
    bm_test::TempDir dir;
    bmRegistry registry;
    AnsweringPrompter prompter;
    ScopedPrompter scoped;
};

// Guards the other tests: on a larger screen they could pass without proving anything. At a scale
// of 1.5 the expected area is 683 x 512, from 682.67 rounded and 512 exactly.
TEST(ScreenFit, TheScreenIsTheOneConfigured)
{
    app();
    std::printf("scale %s: available %s\n", qgetenv("QT_SCALE_FACTOR").constData(), Text(Available()).c_str());
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    EXPECT_EQ(Available().width(), qRound(1024 / scale));
    EXPECT_EQ(Available().height(), qRound(768 / scale));
}

TEST(ScreenFit, DisplayOptionsEachPage)
{
    Env env;
    bmCalcHandler handler(bm_fixture::WriteFixture(bm_fixture::Kind::LogLinear, env.dir.Path()).c_str(), nullptr);
    bmChartModel chart;
    // A new dialog is built for each page, because the page is chosen through the context. The
    // handler and chart stay outside the loop, as the context only points to them.
    for (int tab : {0, 1}) {
        bmDisplayOptionsContext c;
        c.pSession = handler.GetSession();
        c.pChart = &chart;
        c.pGraph = handler.GetGraphDisplayOptions();
        c.pOutput = handler.GetOutputDisplayOptions();
        c.bLogLinear = true;
        c.iCurrentTab = tab;
        c.iAdvancedType = c.pSession->GetAdvancedAnalysisType();
        c.pRegistry = &env.registry;
        dlgDisplayOptions d(c);
        ExpectWithinTheScreen(&d, tab == 0 ? "Display Options, Graph" : "Display Options, Statistics");
    }
}

TEST(ScreenFit, ExportPrintOptionsAndGraphSize)
{
    Env env;
    bmExportDialogInput in;
    in.sOutputFile = QString::fromStdString(env.dir.Path("run.bmo"));
    in.iCurrentTab = 3;
    dlgExport exportDialog(in, 1.0, nullptr);
    ExpectWithinTheScreen(&exportDialog, "Export");
    bmSession session;
    session.SetBool(bmSession::LOG_LINEAR, true);
    bmPrintOptions options;
    dlgPrintOptions print(&options, session, env.registry);
    ExpectWithinTheScreen(&print, "Print Options");
    dlgGraphSize size(2100, 1500);
    ExpectWithinTheScreen(&size, "Graph Size");
    dlgSessionPreferences preferences(session, "APC");
    ExpectWithinTheScreen(&preferences, "Session Preferences");
}

TEST(ScreenFit, OutputWindowFilterPanelAndReportViewer)
{
    Env env;
    const std::string path = bm_fixture::WriteFixture(bm_fixture::Kind::LogLinear, env.dir.Path());
    // The output window as the per-file window (frameless) holds it: the whole available area at most.
    QWidget host(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // The host owns the output window as its child, so there is no delete here.
    auto* w = new frmOutput(QString::fromStdString(path), true, QStringLiteral("/data/s.bms"), 1.0, env.registry, 0, &host);
    w->LoadDefaultsFromFile();
    w->SetupCohortTree();
    w->FormReadyToShow();
    host.setMinimumSize(QSize());
    // The smaller value is taken for width and height separately: a hint of 1200 x 700 on a 1024 x
    // 768 area gives 1024 x 700.
    host.resize(w->sizeHint().boundedTo(Available().size()));
    // The host is given no layout here, so the child has to be sized to it by hand.
    w->resize(host.size());
    ExpectWithinTheScreen(&host, "Output window");
    // Each tab's caption readable: every word of it within its button (two lines where narrow).
    for (const char* name : {"btnTabGraph", "btnTabData", "btnTabModelEstimates", "btnTabTrends", "btnTabModelSelection",
                             "btnTabAdvancedAnalysis"}) {
        auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        for (const QString& word : b->text().split(' '))
            EXPECT_LE(b->fontMetrics().horizontalAdvance(word), b->width()) << name << " " << word.toStdString();
        // A caption wider than its button has to wrap, which needs the height of two lines: with a
        // font height of 15, at least 30.
        if (b->fontMetrics().horizontalAdvance(b->text()) > b->width()) {
            EXPECT_GE(b->height(), 2 * b->fontMetrics().height()) << name;
        }
    }
    // Only takes pictures. The counter is cast back to a tab, so the enumerators between these two
    // must be consecutive.
    for (int tab = frmOutput::TabGraph; tab <= frmOutput::TabModelSelection; ++tab) {
        w->OnTabButtonClick(static_cast<frmOutput::OutputTab>(tab));
        Shot(&host, "Output_tab" + std::to_string(tab));
    }
    w->OnTabButtonClick(frmOutput::TabGraph);
    w->ToggleDisplayFilterControls();
    QCoreApplication::processEvents();
    bmDisplayFilterPanel* panel = w->FilterPanel();
    ASSERT_TRUE(panel->isVisible());
    // The panel lies inside the host, so it is measured in the host's coordinates instead of going
    // through ExpectWithinTheScreen. Its buttons then get the same checks against the panel's own
    // rectangle.
    const QRect inHost(panel->mapTo(&host, QPoint(0, 0)), panel->size());
    EXPECT_TRUE(host.rect().contains(inHost)) << Text(inHost);
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(panel) || Scrolls(b, panel)) continue;
        EXPECT_TRUE(panel->rect().contains(QRect(b->mapTo(panel, QPoint(0, 0)), b->size()))) << b->text().toStdString();
        EXPECT_GE(b->height(), b->minimumSizeHint().height()) << b->text().toStdString();
    }
    Shot(&host, "Filter_panel");
    bmPrintOptions options;
    // Created on the heap with the host as parent: the viewer may delete itself on close, which a
    // local object would not survive, and otherwise the host frees it.
    auto* viewer = new frmReportCohort(options, w->GetHandler(), &host);
    ExpectWithinTheScreen(viewer, "Report Viewer");
    viewer->close();
}

TEST(ScreenFit, CohortErrorListWithACohortOfManyIssues)
{
    Env env;
    frmCohortErrorList d(1.0);
    bmReadData::bmCohortErrorList cohorts;
    BmVector<BmString> row;
    row.AddElement(BmString("Sex = Female // Site = Lung and Bronchus"));
    std::string many;
    // Twenty-five lines, for rows 2 to 26, make a text tall enough to push the window past the
    // screen if its height followed the content.
    for (int i = 0; i < 25; ++i) many += "Standard error <= 0 (Row = " + std::to_string(i + 2) + ", Col = 5)\n";
    row.AddElement(BmString(many.c_str()));
    cohorts.AddElement(row);
    d.SetData(cohorts, 8);
    ExpectWithinTheScreen(&d, "Cohort error list");
}

// The session side's dialogs over the sample sessions of the session tests, each as the editor
// opens it, and the progress window.
TEST(ScreenFit, SessionDialogsAndTheProgressWindow)
{
    using bmSessionWindowTest::Data;
    using S = bmSession;
    Env env;
    bmSession s;
    const std::vector<double> years = bmSessionWindowTest::DialogSession(s);
    {
        dlgDefineAAPCs d(s, years, false, 0);
        ExpectWithinTheScreen(&d, "AAPC ranges");
        // Changed after the first dialog is built and before the second, so only the locked one is
        // constructed with this interval method.
        s.SetInt(S::AAPC_CI_METHOD, S::CI_EMPIRICAL_QUANTILE);
        dlgDefineAAPCs locked(s, years, true, 0);
        ExpectWithinTheScreen(&locked, "AAPC ranges, locked");
    }
    {
        dlgByVarFilter d(s);
        ExpectWithinTheScreen(&d, "By-variable filter");
        dlgAddByVariable a(&s, {"Site", "Sex", "Year", "Rate", "StandardError"});
        ExpectWithinTheScreen(&a, "Add by-variable");
    }
    {
        BmFormat f;
        f.SetDataType('N');
        for (int y = 1997; y <= 2006; ++y) f.AddLine(std::to_string(y).c_str(), std::to_string(y).c_str(), -1);
        bmVariable v("Year", 3, &f);
        dlgVariableDefine d(v, 0, true, true, 2, true, 1.0, {"Site", "Sex", "Year", "Rate", "StandardError"},
                            QString::fromStdString(Data("incidence_rates.txt")), '\t', true, ',', '.');
        ExpectWithinTheScreen(&d, "Variable definition");
        frmFormatEditor e(*s.GetVar(0), 2, true, true, 2);
        ExpectWithinTheScreen(&e, "Format editor");
    }
    {
        QStringList values;
        for (int y = 2001; y <= 2010; ++y) values << QString::number(y);
        dlgVarianceCovarianceMatrix d(s, QString::fromStdString(Data("vcm10.txt")), values);
        d.Open();
        ExpectWithinTheScreen(&d, "Variance-covariance matrix");
    }
    {
        bmSession a;
        // The four labels become the age values 0 to 3, in the order given.
        ui_run_test::AgeGroupSession(a, Data("agegroups.csv"), {"00-04 years", "05-09 years", "10-14 years", "15+ years"});
        // Age is the file's third column: index 2 here, where counting starts at zero, but
        // position 3 in AgeGroupSession's SetBMVarPosition call.
        dlgAdjustVariable adj(*a.GetVar(2));
        ExpectWithinTheScreen(&adj, "Adjust variable");
        frmTextImport wizard(a, QString::fromStdString(Data("agegroups.csv")),
                             {"Sex", "Year", "Age", "Count", "Population", "StdPop"});
        // One wizard goes through all the steps and stays open, so each later step is measured at
        // the size the window has after the change, not as freshly opened.
        for (int step : {0, 1, 2}) {
            wizard.ShowStep(step);
            ExpectWithinTheScreen(&wizard, ("Text import, step " + std::to_string(step + 1)).c_str());
        }
    }
    frmProgress progress(1.0, false, nullptr, nullptr, -1);
    ExpectWithinTheScreen(&progress, "Progress window");
}

} // namespace
