// A run's output window as the run opens it: the progress window runs a session through the engine and opens a per-file window of kind 3 on its temporary output; its name, its close question and printed title, its properties and its graph export.
#include "ui/output/frmOutput.h"

#include "app/bmFileContent.h"
#include "app/bmRegistry.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "platform/AnsweringPrompter.h"
#include "report/bmReportContent.h"
#include "session/bmSession.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/ui_output/EngineRunOutputs.h"
#include "ui/output/bmOutputWindowContent.h"
#include "ui/output/bmChartView.h"
#include "ui/output/dlgGraphSize.h"
#include "ui/output/dlgOutputProperties.h"
#include "ui/output/dlgPrintOptions.h"
#include "ui/output/frmReportCohort.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/run/frmProgress.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool WaitFor(const std::function<bool()>& condition, int iSeconds = 60)
{
    QDeadlineTimer deadline(iSeconds * 1000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Answers like the answering prompter, but shows the dialogs a test looks into: the test's
// look runs once the dialog is up, then the dialog is cancelled.
class LookingPrompter : public AnsweringPrompter {
public:
    std::function<void(QDialog&)> look;
    int RunDialog(const PromptRequest& request, const std::function<int()>& show) override
    {
        if (!look || (request.dialog != QLatin1String("dlgOutputProperties") &&
                      request.dialog != QLatin1String("dlgGraphSize")))
            return AnsweringPrompter::RunDialog(request, show);
        QTimer::singleShot(0, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (d == nullptr) return;
            look(*d);
            d->reject();
        });
        Record(request);
        return show();
    }
    void Record(const PromptRequest& request) { m_looked.push_back(request.dialog); }
    std::vector<QString> m_looked;
};

// The run's per-file window as the program opens it: a real frmStart around a real output
// window.
class OpeningShell : public bmRunShell {
public:
    bmFileWindow* CreateRunOutputWindow(frmMain& main, int fileIndex, const QString& outputFile,
                                        const QString& sessionFile, const QPoint& location) override
    {
        return m_windows.Create(main, START_OUTPUT_RUN, fileIndex, outputFile, sessionFile, location);
    }

private:
    bmStartWindowFactory m_windows;
};

class Owner : public bmProgressOwner {
public:
    void ProgressCompleted() override {}
};

struct RunShell {
    RunShell() : scoped(prompter)
    {
        bm_test::QtApp<QApplication>();
        // The windows read the user's settings file: this test's own, so that what it
        // stores there meets no other test.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.Path("config")));
        RegisterContentFactories({nullptr, MakeOutputWindowContent});
        bmRunShell::Install(&shell);
        main = std::make_unique<frmMain>(QStringList{}, factory);
        // The session window the run comes from, under its entry's title.
        iSessionIndex = main->GetNextFileIndex();
        openFiles entry;
        entry.iOpenFileIndex = iSessionIndex;
        entry.eWindowType = START_SESSION;
        entry.sTitle = frmMain::EntryTitle(START_SESSION, iSessionIndex, QString::fromStdString(dir.Path("trend.bms")));
        main->AddOpenFile(entry);
    }
    ~RunShell()
    {
        for (const openFiles& f : std::vector<openFiles>(main->GetOpenFilesVector()))
            if (auto* s = dynamic_cast<frmStart*>(f.theStartForm)) {
                s->setAttribute(Qt::WA_DeleteOnClose, false);
                delete s;
            }
        main.reset();
        bmRunShell::Install(nullptr);
        RegisterContentFactories({});
    }
    // Runs the colorectal session through a progress window; the kind-3 window it opened.
    frmStart* Run()
    {
        bmSession s;
        ui_output_test::ColorectalSession(s);
        QPointer<frmProgress> w = new frmProgress(1.0, false, &owner, main.get(), iSessionIndex);
        w->SetSessionRunInfo(QStringLiteral("Bendmark Session - trend.bms"), 1);
        w->show();
        w->StartJob(s);
        EXPECT_TRUE(WaitFor([&] { return w.isNull(); }));
        for (const openFiles& e : main->GetOpenFilesVector())
            if (e.eWindowType == START_OUTPUT_RUN) {
                iRunIndex = e.iOpenFileIndex;
                return dynamic_cast<frmStart*>(e.theStartForm);
            }
        ADD_FAILURE() << "the run opened no output window: " << prompter.Last().text.toStdString();
        return nullptr;
    }
    static frmOutput* OutputOf(frmStart* s) { return dynamic_cast<bmOutputWindowContent*>(s->GetFrmOutput())->Window(); }
    static QToolButton* Command(frmStart* s, const char* sName)
    {
        QToolButton* b = s->findChild<QToolButton*>(QString::fromLatin1(sName));
        EXPECT_NE(b, nullptr) << sName;
        return b;
    }
    bm_test::TempDir dir;
    LookingPrompter prompter;
    ScopedPrompter scoped;
    OpeningShell shell;
    bmStartWindowFactory factory;
    std::unique_ptr<frmMain> main;
    Owner owner;
    int iSessionIndex = -1;
    int iRunIndex = -1;
};

}  // namespace

TEST(frmOutputRunWindow, TheRunsWindowKeepsItsNameForTheTitleBarTheCloseQuestionAndThePrintedReport)
{
    RunShell sh;
    frmStart* s = sh.Run();
    ASSERT_NE(s, nullptr);
    const QString sName = QStringLiteral("Bendmark - trend.bms - Output ") + QString::number(sh.iRunIndex);
    EXPECT_EQ(s->GetTitle(), sName);
    EXPECT_EQ(s->windowTitle(), sName);
    EXPECT_EQ(s->GetMainLabel()->text(), sName);

    // Closing asks about the window by that name; Cancel keeps it.
    sh.prompter.ScriptButton(PromptCancel);
    s->close();
    ASSERT_TRUE(s->isVisible());
    ASSERT_GE(sh.prompter.Count(), 1u);
    EXPECT_EQ(sh.prompter.Last().title.toStdString(), "Confirm");
    EXPECT_EQ(sh.prompter.Last().text, "\"" + sName + "\" has not been saved.  Would you like to save before closing?");

    // The printed report carries the same name.
    frmOutput* o = RunShell::OutputOf(s);
    o->SetPrintOptionsRunner([](dlgPrintOptions& d) {
        d.cbData->setChecked(true);
        d.accept();
    });
    RunShell::Command(s, "btnOutputPrint")->click();
    QPointer<frmReportCohort> report = o->LastReportWindow();
    ASSERT_FALSE(report.isNull()) << sh.prompter.Last().text.toStdString();
    ASSERT_TRUE(report->IsLoaded()) << sh.prompter.Last().text.toStdString();
    EXPECT_EQ(report->GetContent()->Parameters().at("Report_Title"), sName);
    // The report's heading, which also titles its PDF.
    const Report::RenderTree& tree = report->GetRenderTree();
    ASSERT_FALSE(tree.root.children.empty());
    EXPECT_EQ(tree.root.children.front().text, sName);
    delete report.data();
}

TEST(frmOutputRunWindow, PropertiesOfTheUnsavedRunOutputSayUnsavedFile)
{
    RunShell sh;
    frmStart* s = sh.Run();
    ASSERT_NE(s, nullptr);
    // The run's temporary output is named as the run names it, not ".tmp".
    const QString sTemp = RunShell::OutputOf(s)->GetTempOutputFileName();
    ASSERT_TRUE(QFileInfo(sTemp).fileName().startsWith(QLatin1String("bendmark_"))) << sTemp.toStdString();
    ASSERT_EQ(QFileInfo(sTemp).suffix(), "bmo");
    QString sFile, sFolder;
    sh.prompter.look = [&](QDialog& d) {
        auto* p = qobject_cast<dlgOutputProperties*>(&d);
        ASSERT_NE(p, nullptr);
        sFile = p->lblFileName->text();
        sFolder = p->lblDirectory->text();
    };
    RunShell::Command(s, "btnOutputAbout")->click();
    ASSERT_EQ(sh.prompter.m_looked.size(), 1u);
    EXPECT_EQ(sFile.toStdString(), "\"unsaved file\"");
    EXPECT_EQ(sFolder.toStdString(), "\"unsaved file\"");
}

namespace {

// The chart's context menu as the right mouse button opens it; the command is chosen in it.
void ChooseFromChartMenu(frmOutput& w, const QString& sCommand)
{
    bmChartView* chart = w.findChild<bmChartView*>(QStringLiteral("bmGraph"));
    ASSERT_NE(chart, nullptr);
    bool bChosen = false;
    QTimer::singleShot(0, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (m == nullptr) return;
        for (QAction* a : m->actions())
            if (a->text() == sCommand) {
                bChosen = true;
                m->setActiveAction(a);
                a->trigger();
            }
        m->close();
    });
    const QPoint at(chart->width() / 2, chart->height() / 2);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, chart->mapToGlobal(at));
    QApplication::sendEvent(chart, &e);
    EXPECT_TRUE(bChosen) << sCommand.toStdString();
}

}  // namespace

TEST(frmOutputRunWindow, ExportGraphStartsBesideTheOutputAndNamesABitmapWithoutExtension)
{
    RunShell sh;
    frmStart* s = sh.Run();
    ASSERT_NE(s, nullptr);
    frmOutput* o = RunShell::OutputOf(s);
    // An unsaved run's output lies in the temporary folder: its graphs start in the data
    // folder of the settings.
    const QString sData = QString::fromStdString(sh.dir.Path("data"));
    ASSERT_TRUE(QDir().mkpath(sData));
    bmRegistry().SetUserDataPath(BmString(sData.toUtf8().constData()));
    const QString sTyped = QString::fromStdString(sh.dir.Path("chosen/graph of the run"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(sTyped).path()));
    sh.prompter.ScriptFiles({sTyped});
    ChooseFromChartMenu(*o, QStringLiteral("Export Graph..."));
    bmRegistry().SetUserDataPath(BmString(""));
    PromptRequest asked;
    for (const PromptRequest& r : sh.prompter.Asked())
        if (r.kind == PromptKind::SaveFile) asked = r;
    EXPECT_EQ(asked.title.toStdString(), "Save Graph As...");
    EXPECT_EQ(asked.directory, sData);
    EXPECT_EQ(asked.fileName.toStdString(), "graph.bmp");
    // No "Invalid graph file type": the name typed without an extension is a bitmap.
    for (const PromptRequest& r : sh.prompter.Asked()) EXPECT_FALSE(r.text.startsWith(QLatin1String("Invalid graph")));
    EXPECT_TRUE(QFileInfo(sTyped + ".bmp").isFile());
    EXPECT_GT(QFileInfo(sTyped + ".bmp").size(), 0);

    // Saved, the output's graphs start beside its file.
    const QString sSaved = QString::fromStdString(sh.dir.Path("saved/run.bmo"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(sSaved).path()));
    sh.prompter.ScriptFiles({sSaved});
    ASSERT_TRUE(o->SaveAs());
    sh.prompter.Clear();
    sh.prompter.ScriptFiles({QString()});
    ChooseFromChartMenu(*o, QStringLiteral("Export Graph..."));
    ASSERT_GE(sh.prompter.Count(), 1u);
    EXPECT_EQ(sh.prompter.Last().kind, PromptKind::SaveFile);
    EXPECT_EQ(sh.prompter.Last().directory, QFileInfo(sSaved).absolutePath());
}

TEST(frmOutputRunWindow, TheHighResolutionSizeStartsFromTheExportSettings)
{
    RunShell sh;
    frmStart* s = sh.Run();
    ASSERT_NE(s, nullptr);
    frmOutput* o = RunShell::OutputOf(s);
    struct Case {
        int iWidth, iHeight;
        const char* sWidth;
        const char* sHeight;
    };
    const Case cases[] = {
        {1600, 1200, "1600", "1200"},
        {99999, 99999, "1024", "768"},  // not set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWidth);
        bmRegistry().SetSingleExportOption(13, c.iWidth, bmRegistry::kExportData);
        bmRegistry().SetSingleExportOption(14, c.iHeight, bmRegistry::kExportData);
        QString sWidth, sHeight;
        sh.prompter.look = [&](QDialog& d) {
            auto* g = qobject_cast<dlgGraphSize*>(&d);
            ASSERT_NE(g, nullptr);
            sWidth = g->GetWidthBox()->text();
            sHeight = g->GetHeightBox()->text();
        };
        ChooseFromChartMenu(*o, QStringLiteral("Export High Resolution Graph..."));
        EXPECT_EQ(sWidth.toStdString(), c.sWidth);
        EXPECT_EQ(sHeight.toStdString(), c.sHeight);
    }
}
