// The per-file window: resize hit test, titles by kind, tabs, File panel, options page, samples and help.
#include "AppTestSupport.h"

#include "app/bmHelpLinks.h"
#include "app/bmOptions.h"
#include "app/bmRegistry.h"
#include "app/dlgPreferences.h"
#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "app/frmMenuPanels.h"
#include "app/frmStart.h"
#include "platform/NetworkStatus.h"
#include "platform/UrlOpener.h"
#include "session/bmSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

TEST(frmStartHitTest, EdgesAndCornersAsATable)
{
    const QSize client(900, 700);
    struct Case {
        QPoint point;
        bool rightToLeft;
        Qt::Edges edges;
    };
    // A default-constructed Qt::Edges is the empty set, which here means that the point is not on
    // an edge.
    const Qt::Edges none;
    const Case cases[] = {
        {{450, 3}, false, Qt::TopEdge}, // 3 pixels below the top edge in the middle
        {{897, 3}, false, Qt::TopEdge | Qt::RightEdge},
        {{3, 3}, false, Qt::TopEdge | Qt::LeftEdge},
        {{3, 697}, false, Qt::BottomEdge | Qt::LeftEdge},
        {{897, 697}, false, Qt::BottomEdge | Qt::RightEdge},
        {{3, 350}, false, Qt::LeftEdge},
        {{897, 350}, false, Qt::RightEdge},
        {{450, 697}, false, Qt::BottomEdge},
        {{450, 350}, false, none},
        // The edge is 6 pixels wide, both ends counted.
        {{6, 350}, false, Qt::LeftEdge},
        {{7, 350}, false, none},
        {{894, 350}, false, Qt::RightEdge},
        {{893, 350}, false, none},
        {{450, 6}, false, Qt::TopEdge},
        {{450, 7}, false, none},
        {{450, 694}, false, Qt::BottomEdge},
        {{450, 693}, false, none},
        // A mirrored layout swaps left and right.
        {{3, 350}, true, Qt::RightEdge},
        {{897, 350}, true, Qt::LeftEdge},
        {{897, 3}, true, Qt::TopEdge | Qt::LeftEdge},
        {{3, 697}, true, Qt::BottomEdge | Qt::RightEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y() << (c.rightToLeft ? " rtl" : ""));
        // With a client of 900 x 700 and an edge of 6, the left edge takes x up to 6 and the right
        // edge x from 900 - 6 = 894; the bottom edge starts at y = 700 - 6 = 694. A point within
        // two edges gives both, which makes a corner.
        EXPECT_EQ(frmStart::EdgeHitTest(c.point, client, 6, c.rightToLeft), c.edges);
    }
    // A client lower than the edge is never resized through the hit test.
    EXPECT_EQ(frmStart::EdgeHitTest(QPoint(2, 2), QSize(900, 5), 6, false), none);
}

TEST(frmStartRows, IconsByExtensionAndDistinctFoldersInFirstSeenOrder)
{
    struct Case {
        const char* path;
        const char* kind;
    };
    // The extension is compared without regard to case, as "a.BMO" shows, and an extension with no
    // icon of its own, such as "gz", falls back to "page".
    const Case cases[] = {{"a.bms", "session"}, {"a.BMO", "output"},     {"a.dic", "dictionary"}, {"a.xls", "workbook"},
                          {"a.xlsx", "workbook"}, {"a.csv", "comma"}, {"a.txt", "page"},      {"a.gz", "page"}};
    for (const Case& c : cases) EXPECT_EQ(frmStart::IconKindOf(c.path), c.kind) << c.path;

    // Two of the four files share /d/one, so three folder rows are expected. The repeated folder
    // keeps the place of its first file.
    const QStringList files = {"/d/one/a.bms", "/d/two/b.bmo", "/d/one/c.txt", "/d/three/d.dic"};
    const std::vector<bmRecentRow> rows = frmStart::RecentFolderRows(files);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].path, "/d/one");
    EXPECT_EQ(rows[0].name, "one");
    EXPECT_EQ(rows[1].path, "/d/two");
    EXPECT_EQ(rows[2].path, "/d/three");
    // One file more than the list holds: eleven paths give ten rows.
    QStringList eleven;
    for (int i = 0; i < 11; ++i) eleven << "/d/f" + QString::number(i) + ".bms";
    EXPECT_EQ(frmStart::RecentFileRows(eleven).size(), 10u);
    EXPECT_EQ(frmStart::RecentFileRows(files)[1].name, "b.bmo");
}

namespace {

// Gives each test a main object without stored settings, a fresh folder and a prompter that
// answers from a script. Tests open windows through main and reach them through its list of open
// files.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings go before frmMain is built, so that values left by an earlier test cannot
        // reach it.
        app_test::RemoveSettings();
        folder = app_test::FreshFolder();
        main = std::make_unique<frmMain>(QStringList(), factory);
    }
    void TearDown() override
    {
        // The loop walks a copy of the list, because deleting a window may change the list that
        // main holds. The windows go before main, since they were built on a reference to it.
        for (const openFiles& entry : std::vector<openFiles>(main->GetOpenFilesVector())) {
            if (auto* w = dynamic_cast<frmStart*>(entry.theStartForm)) delete w;
        }
        // Reset here, while the scripted prompter is still in place. Left to the members' own
        // destruction, main would outlive scope and prompter, which are declared after it and so
        // destroyed first.
        main.reset();
    }
    // Creates a file in the test's folder and returns its full path. The single byte "x" is
    // enough, since these tests look at names, titles and lists and not at the file's contents.
    QString file(const QString& name)
    {
        const QString path = folder + '/' + name;
        app_test::WriteBytes(path, "x");
        return path;
    }
    // Takes a position in the list, not a window's iOpenFileIndex. A position past the end throws
    // from at(); an entry that is no frmStart gives null.
    frmStart* window(size_t i = 0) const
    {
        return dynamic_cast<frmStart*>(main->GetOpenFilesVector().at(i).theStartForm);
    }
    // Relies on a newly opened window being the last entry. The list must not be empty after the
    // call, since back() on an empty vector is undefined.
    frmStart* open(const QString& path)
    {
        main->OpenBendmarkFile(path, QPoint(0, 0));
        return dynamic_cast<frmStart*>(main->GetOpenFilesVector().back().theStartForm);
    }

    // Declared before main, which is built with it, so that the factory is destroyed after main.
    bmStartWindowFactory factory;
    std::unique_ptr<frmMain> main;
    QString folder;
    AnsweringPrompter prompter;
    // Declared after prompter, because it refers to it: construction runs in the order of
    // declaration and destruction in reverse.
    ScopedPrompter scope{prompter};
};

} // namespace

TEST_F(Window, TitlesByKindAndTheStarOfUnsavedChanges)
{
    main->OpenStartWindow(QPoint(0, 0), true);
    EXPECT_EQ(window()->GetTitle(), "Bendmark Regression Program");
    EXPECT_EQ(window()->TabButton(TAB_MAIN)->text(), "Start");

    // The upper-case extension checks that the kind is found without regard to case, while the
    // title keeps the path as written.
    const QString session = file("Run.BMS");
    const QString data = file("rates.txt");
    const QString output = file("out.bmo");
    struct Case {
        QString path;
        QString title;
        QString tab;
    };
    // A data file opens as a session that has not been saved yet, so its title carries the star
    // from the start. The session and output files open without one.
    const Case cases[] = {
        {session, "Bendmark Session - " + session, "Session"},
        {data, "Bendmark Session - " + data + "*", "Session"},
        {output, "Bendmark Output - " + output, "Output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        frmStart* w = open(c.path);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetTitle(), c.title);
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ(w->TabButton(TAB_MAIN)->text(), c.tab);
    }

    // The same path opened again has to give a new last entry; otherwise open() would return the
    // output window from the table and the titles below would not match.
    frmStart* w = open(session);
    // Marking the window as changed twice must still leave a single star, and one call with false
    // must remove it.
    w->UpdateTitleSave(true);
    w->UpdateTitleSave(true);
    EXPECT_EQ(w->GetTitle(), "Bendmark Session - " + session + "*");
    w->UpdateTitleSave(false);
    EXPECT_EQ(w->GetTitle(), "Bendmark Session - " + session);

    // A run's output and a session taken out of an output file.
    frmStart run(START_OUTPUT_RUN, folder + "/run.tmp", *main, 7, session, QPoint(0, 0));
    // The title names the session that was run and the output number, here 7, and leaves out the
    // temporary file that holds the output.
    EXPECT_EQ(run.GetTitle(), "Bendmark - " + session + " - Output 7");
    bmSession retrieved;
    // This window and the one before are locals, so both are destroyed before TearDown resets the
    // main object they refer to.
    frmStart taken(*main, 8, retrieved, output, QPoint(0, 0));
    // A retrieved session is titled by the output file's path without the kind's words, and starts
    // with a star.
    EXPECT_EQ(taken.GetTitle(), output + "*");
    EXPECT_EQ(taken.TabButton(TAB_MAIN)->text(), "Session");
}

TEST_F(Window, FilePanelButtonsByKindAndBackReturnsToTheTabBefore)
{
    main->OpenStartWindow(QPoint(0, 0), true);
    frmStart* page = window();
    // Help is chosen first so that Back has a tab to return to that differs from the File tab.
    page->SetMenuTabs(TAB_HELP);
    page->SetMenuTabs(TAB_FILE);
    EXPECT_EQ(page->GetMenuTab(), TAB_FILE);
    // A start page has nothing to save or print, but its options can still be set.
    for (const char* name : {"Save", "Save As", "Print"}) EXPECT_FALSE(page->FileButton(name)->isEnabled()) << name;
    EXPECT_TRUE(page->FileButton("Options")->isEnabled());
    page->FileButton("Back")->click();
    EXPECT_EQ(page->GetMenuTab(), TAB_HELP);

    frmStart* session = open(file("s.bms"));
    session->SetMenuTabs(TAB_FILE);
    for (const char* name : {"Save", "Save As", "Print", "Options"})
        EXPECT_TRUE(session->FileButton(name)->isEnabled()) << name;
    frmStart* output = open(file("o.bmo"));
    output->SetMenuTabs(TAB_FILE);
    // The reverse of the start page: an output can be saved, but offers no options.
    EXPECT_FALSE(output->FileButton("Options")->isEnabled());
    EXPECT_TRUE(output->FileButton("Save")->isEnabled());
}

namespace {

// One left click on the item's row, press and release as the window system sends them.
void SingleClick(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on
    // with its own checks.
    ASSERT_NE(item, nullptr);
    // visualItemRect is in the viewport's coordinates, so both events go to the viewport and not
    // to the tree. The row needs a laid-out rectangle, which is why callers show the window first.
    const QPointF at = QRectF(tree->visualItemRect(item)).center();
    const QPointF global = tree->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &press);
    // The last two button arguments differ on purpose: the left button is the one that changed,
    // and after its release no button is held down.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &release);
    // Runs the work that the click has queued, so that the caller can check its outcome at once.
    QApplication::processEvents();
}

} // namespace

TEST_F(Window, RecentRowsComeFromTheRecentFileList)
{
    const QString a = file("a.bms"), b = file("b.bmo");
    // b is recorded before a, and the newest file comes first, so row 0 is a.bms and row 1 is
    // b.bmo.
    main->UpdateMRUList(b);
    main->UpdateMRUList(a);
    main->OpenStartWindow(QPoint(0, 0), true);
    window()->SetMenuTabs(TAB_FILE);
    QTreeWidget* files = window()->RecentFiles();
    ASSERT_EQ(files->topLevelItemCount(), 2);
    // The full path is kept in the row's user data; the visible text puts the name on a first,
    // indented line and continues on a second.
    EXPECT_EQ(files->topLevelItem(0)->data(0, Qt::UserRole).toString(), a);
    EXPECT_TRUE(files->topLevelItem(0)->text(0).startsWith("        a.bms\n           "));
    // Both files lie in the same folder, which is listed once.
    EXPECT_EQ(window()->RecentFolders()->topLevelItemCount(), 1);

    window()->show();
    QApplication::processEvents();
    // One click on a recent file from the start page opens it and closes the start page.
    SingleClick(files, files->topLevelItem(1));
    ASSERT_EQ(main->GetOpenFilesVector().size(), 1u);
    // Row 1 was b.bmo, so the one window left is an output. The page that held the tree has been
    // replaced, so the files pointer must not be used from here on.
    EXPECT_EQ(main->GetOpenFilesVector().front().eWindowType, START_OUTPUT_FILE);
    // From a session window the window stays.
    frmStart* output = window();
    output->OpenFromHere(a, output->OpenPoint());
    EXPECT_EQ(main->GetOpenFilesVector().size(), 2u);
}

TEST_F(Window, OneClickOnARecentFolderOpensTheChosenFilesAndRemembersTheFolder)
{
    // This file serves to put its folder in the recent list; the files opened below are two
    // others.
    const QString a = file("a.bms");
    main->UpdateMRUList(a);
    main->OpenStartWindow(QPoint(100, 100), true);
    window()->SetMenuTabs(TAB_FILE);
    window()->show();
    QApplication::processEvents();
    QTreeWidget* folders = window()->RecentFolders();
    const QString c = file("c.bms"), d = file("d.bms");
    // The answer is scripted before the click, because the click itself brings up the file dialog.
    prompter.ScriptFiles({c, d});
    SingleClick(folders, folders->topLevelItem(0));
    EXPECT_EQ(prompter.Last().kind, PromptKind::OpenFiles);
    EXPECT_EQ(prompter.Last().directory, folder);
    ASSERT_EQ(main->GetOpenFilesVector().size(), 2u) << "the two files, in place of the start page";
    EXPECT_EQ(main->GetOpenFilesVector()[0].sTitle, "Bendmark Session - " + c);
    EXPECT_EQ(main->GetOpenFilesVector()[1].sTitle, "Bendmark Session - " + d);
    EXPECT_EQ(main->GetLastOpenDirectory(), folder);
}

TEST_F(Window, OptionsPageRefusesAMissingDirectoryAndSavesWithNativeSeparators)
{
    main->OpenStartWindow(QPoint(0, 0), true);
    frmStart* w = window();
    w->SetMenuTabs(TAB_FILE);
    w->OnOptionsClick();
    // A page just filled from the settings counts as unchanged.
    EXPECT_FALSE(w->OptionsChanged());

    // An empty directory is refused with the same message as one that does not exist, and the page
    // is not saved in either case.
    w->DirectoryEdit()->setText("");
    EXPECT_FALSE(w->OnFileOptionsSaveClick());
    EXPECT_EQ(prompter.Last().title, "Error");
    EXPECT_EQ(prompter.Last().text, "The data directory does not exist.");
    w->DirectoryEdit()->setText(folder + "/none");
    EXPECT_FALSE(w->OnFileOptionsSaveClick());
    EXPECT_EQ(prompter.Last().text, "The data directory does not exist.");

    // Leading spaces, the doubled slash and the trailing tab are all cleaned away before the
    // check, so the folder is found and stored in its plain form.
    w->DirectoryEdit()->setText("  " + folder + "//\t");
    // The list starts at one thread, so index 0 is saved as 1.
    w->ThreadList()->setCurrentIndex(0);
    w->SplashCheck()->setChecked(false);
    w->FSMCheck()->setChecked(true);
    EXPECT_TRUE(w->OnFileOptionsSaveClick());
    EXPECT_EQ(prompter.Last().text, "Options Saved");
    // Read back through a separate settings object, which shows that the values were stored and
    // not just kept in the page.
    bmRegistry settings;
    EXPECT_EQ(QString::fromUtf8(settings.GetUserDataPath().GetCString()), folder);
    EXPECT_EQ(settings.GetNumThreads(), 1);
    // Option 3 is the one behind the splash check box.
    EXPECT_FALSE(settings.GetNagOption(3));
    EXPECT_TRUE(settings.GetFSMDefault());
    // The running program takes the new thread count at once, without a restart.
    EXPECT_EQ(main->GetNumThreads(), 1);
}

TEST_F(Window, ClosingChangedOptionsAsksFirst)
{
    main->OpenStartWindow(QPoint(0, 0), true);
    frmStart* w = window();
    w->SetMenuTabs(TAB_FILE);
    w->OnOptionsClick();
    // Toggled rather than set, so that the value differs from the stored one whichever that is.
    w->SplashCheck()->toggle();
    EXPECT_TRUE(w->OptionsChanged());
    prompter.ScriptButton(PromptCancel); // "Do Not Close"
    EXPECT_FALSE(w->CloseOptionsPage());
    EXPECT_EQ(prompter.Last().text, "Options have been changed, do you want to close without saving?");
    EXPECT_EQ(prompter.Last().title, "Warning!");
    // Declining to close keeps the page and its unsaved changes; agreeing below drops them, and
    // the page no longer counts as changed.
    EXPECT_TRUE(w->OptionsChanged());
    prompter.ScriptButton(PromptOk); // "Yes"
    EXPECT_TRUE(w->CloseOptionsPage());
    EXPECT_FALSE(w->OptionsChanged());
}

TEST(Options, ThreadListPositionAndDirectoryCleaning)
{
    struct Case {
        int stored, processors, index;
    };
    // A stored count from 1 up to the number of processors maps to the index one below it: 3 of 4
    // gives 2. A count outside that range, such as 0, -1 or 9 of 8, selects the last entry, 8 - 1
    // = 7.
    const Case cases[] = {{9999, 8, 7}, {-1, 8, 7}, {0, 8, 7}, {9, 8, 7}, {8, 8, 7}, {1, 8, 0}, {3, 4, 2}, {1, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(bmOptions::ThreadListIndex(c.stored, c.processors), c.index) << c.stored << " of " << c.processors;

    struct Text {
        const char* in;
        const char* out;
    };
    // White space and control characters go from the ends and trailing slashes are dropped, except
    // that the root "/" stays as it is. The accented letter, two bytes in UTF-8, must come through
    // whole, and empty text stays empty.
    const Text texts[] = {{"  /home/a/data/ \t\r\n", "/home/a/data"}, {"/home/a//", "/home/a"}, {"/", "/"},
                          {"\x01/x", "/x"}, {"/caf\xc3\xa9 ", "/caf\xc3\xa9"}, {"", ""}};
    for (const Text& t : texts)
        EXPECT_EQ(bmOptions::CleanDataDirectory(QString::fromUtf8(t.in)), QString::fromUtf8(t.out)) << t.in;
}

TEST_F(Window, TurningOnAllWarningsKeepsTheSplashChoice)
{
    bmRegistry settings;
    // Every option starts off, so that each one found on at the end was turned on by the call
    // under test.
    for (int i = 0; i < bmRegistry::kNumNagOptions; ++i) settings.SetNagOption(i, false);
    main->OpenStartWindow(QPoint(0, 0), true);
    window()->OnOptionsClick();
    window()->SplashCheck()->setChecked(false);
    window()->TurnOnAllNagWarnings();
    EXPECT_EQ(prompter.Last().title, "Alert");
    EXPECT_EQ(prompter.Last().text, "All Bendmark warning messages have been turned on.");
    // The splash choice is stored among the warnings as option 3, so a plain loop that turned on
    // everything would overwrite it. It has to stay off while the others come on.
    for (int i = 0; i < bmRegistry::kNumNagOptions; ++i) EXPECT_EQ(settings.GetNagOption(i), i != 3) << i;
}

TEST_F(Window, ArrangeCloseAllExceptThisLeavesOnlyTheCurrentWindow)
{
    main->OpenStartWindow(QPoint(0, 0), true);
    open(file("a.bms"));
    open(file("b.bms"));
    // The index is the window's own number and not its place in the list, so it still identifies
    // the window after the others have gone and it has moved to the front.
    const int current = window(1)->GetOpenFileIndex();
    frmViewMenu::Arrange(*main, current, ARRANGE_CLOSE_OTHERS);
    // Lets closing work that was queued finish before the list is counted.
    QApplication::processEvents();
    ASSERT_EQ(main->GetOpenFilesVector().size(), 1u);
    EXPECT_EQ(main->GetOpenFilesVector().front().iOpenFileIndex, current);
}

TEST_F(Window, TheOfflineHelpOpensTheShippedHelpBook)
{
    // With the network reported as down, help has to come from the local book. Each scoped object
    // is declared after the object it installs, so it is undone before that object goes.
    FixedNetworkStatus offline(false);
    ScopedNetworkStatus network(offline);
    RecordingUrlOpener opener;
    ScopedUrlOpener openers(opener);
    ASSERT_TRUE(QFile::exists(BM_HELP_DOCUMENT));
    // Both sides are cleaned because the same path may be spelled with doubled separators or "..".
    EXPECT_EQ(QDir::cleanPath(HelpDocumentPath()), QDir::cleanPath(BM_HELP_DOCUMENT));
    // A PDF file starts with these five bytes, so this checks that the document is a PDF and not
    // merely a file of that name.
    EXPECT_EQ(app_test::ReadBytes(HelpDocumentPath()).substr(0, 5), "%PDF-");
    // The build tree's book beside the document: the help root is its contents page.
    const QString book = QFileInfo(QStringLiteral(BM_HELP_DOCUMENT)).path() + QStringLiteral("/help");
    EXPECT_EQ(QDir::cleanPath(HelpBookFolder()), QDir::cleanPath(book));
    EXPECT_TRUE(LoadHelpPage(HELP_ROOT));
    ASSERT_EQ(opener.Opened().size(), 1);
    // The opener is given a file URL, which is turned back into a local path before the two are
    // compared.
    EXPECT_EQ(QDir::cleanPath(QUrl(opener.Opened().front()).toLocalFile()), QDir::cleanPath(book + "/index.html"))
        << opener.Opened().front().toStdString();
    // Falling back to the local book must not bother the user with a message.
    EXPECT_EQ(prompter.Count(), 0u);
}

TEST_F(Window, SamplePanelCopiesOnlyTheMissingFileAndOpensTheSession)
{
    const QString bundle = folder + "/bundle";
    const QString samples = folder + "/Sample";
    // The bundled files get contents that differ from the user's file below, so that the checks
    // can tell which one ended up in the sample folder.
    for (const QString& name : {bmSamples::DataFile(SAMPLE_CRUDE), bmSamples::SessionFile(SAMPLE_CRUDE)})
        app_test::WriteBytes(bundle + '/' + name, "bundled " + name.toStdString());
    EXPECT_EQ(bmSamples::DataFile(SAMPLE_CRUDE), "Sample.Crude.Rate.Calculation.Data.txt");
    EXPECT_EQ(bmSamples::SessionFile(SAMPLE_JUMP), "Sample.Jump.CR.Standard.Session.bms");

    // A recent file is recorded first, to show later that opening a sample leaves the list alone.
    const QString recent = file("recent.bms");
    main->UpdateMRUList(recent);
    main->OpenStartWindow(QPoint(0, 0), true);
    auto* panel = dynamic_cast<frmSampleSessionMenu*>(window()->MenuPanel(TAB_SAMPLE));
    ASSERT_NE(panel, nullptr);

    // The session is there, its data file is not: only the data file is listed and copied.
    app_test::WriteBytes(samples + "/" + bmSamples::SessionFile(SAMPLE_CRUDE), "user's own session");
    // Answering No must copy nothing and open nothing; the data file is still missing afterwards.
    prompter.ScriptButton(PromptNo);
    EXPECT_FALSE(panel->OnLoadSampleClick(SAMPLE_CRUDE, samples, bundle));
    EXPECT_EQ(prompter.Last().title, "Missing Sample Files");
    EXPECT_EQ(prompter.Last().text, "Bendmark could not find the following files needed to load the sample session:\n\n" +
                                        samples + "/Sample.Crude.Rate.Calculation.Data.txt\n\nWould you like to restore "
                                                  "them from the installed samples and load the sample?");
    EXPECT_FALSE(QFile::exists(samples + "/" + bmSamples::DataFile(SAMPLE_CRUDE)));

    prompter.ScriptButton(PromptYes);
    EXPECT_TRUE(panel->OnLoadSampleClick(SAMPLE_CRUDE, samples, bundle));
    EXPECT_EQ(app_test::ReadBytes(samples + "/" + bmSamples::DataFile(SAMPLE_CRUDE)),
              "bundled Sample.Crude.Rate.Calculation.Data.txt");
    // The session file that was already there keeps its contents, so restoring must not overwrite
    // what the user has.
    EXPECT_EQ(app_test::ReadBytes(samples + "/" + bmSamples::SessionFile(SAMPLE_CRUDE)), "user's own session");
    // The session opened in place of the start page, its entry titled by the sample's path
    // alone; the recent files are as they were.
    ASSERT_EQ(main->GetOpenFilesVector().size(), 1u);
    EXPECT_EQ(main->GetOpenFilesVector().front().sTitle, samples + "/" + bmSamples::SessionFile(SAMPLE_CRUDE));
    EXPECT_EQ(main->GetMRUFiles(), QStringList{recent});

    // Both files there: no question, the session opens.
    const size_t asked = prompter.Count();
    // The window and its panel are fetched again because the start page, which owned the earlier
    // panel, has been replaced by the session window.
    frmStart* w = window();
    auto* sessionPanel = dynamic_cast<frmSampleSessionMenu*>(w->MenuPanel(TAB_SAMPLE));
    EXPECT_TRUE(sessionPanel->OnLoadSampleClick(SAMPLE_CRUDE, samples, bundle));
    EXPECT_EQ(prompter.Count(), asked);
    // From a session window the sample opens beside it, so the count grows from one to two; the
    // start page was replaced instead.
    EXPECT_EQ(main->GetOpenFilesVector().size(), 2u);

    // Nothing in the bundle either: the error message.
    prompter.ScriptButton(PromptYes);
    // The user agrees to the restore, but the source folder was never created, so the copy fails
    // and no sample is loaded.
    EXPECT_FALSE(sessionPanel->OnLoadSampleClick(SAMPLE_JUMP, samples, folder + "/empty"));
    EXPECT_EQ(prompter.Last().text, "An error occurred while restoring the sample files from the installed samples.");
}

TEST(frmStartRows, TheTitleAfterASaveCarriesTheKindsWordsOnce)
{
    // The kind's words are added to a bare path but not to a title that already starts with them,
    // so passing the result through again does not double them.
    EXPECT_EQ(frmStart::TitleWith("Bendmark Session - ", "/d/a.bms"), "Bendmark Session - /d/a.bms");
    EXPECT_EQ(frmStart::TitleWith("Bendmark Session - ", "Bendmark Session - /d/a.bms"), "Bendmark Session - /d/a.bms");
    EXPECT_EQ(frmStart::TitleWith("Bendmark Output - ", "/d/o.bmo"), "Bendmark Output - /d/o.bmo");
}

TEST(HelpLinks, TheWorkbookReaderIsBuiltIn) { EXPECT_TRUE(IsExcelInstalled()); }

TEST_F(Window, MaximiseTogglesAndTheRestoreButtonShowsOnlyWhileMaximised)
{
    main->OpenStartWindow(QPoint(10, 10), true);
    frmStart* w = window();
    w->show();
    // Taken after show(), since showing may still change the geometry that the window has to
    // return to.
    const QRect before = w->geometry();
    // Found by its object name, so renaming the button in the window breaks this lookup.
    auto* button = w->findChild<QPushButton*>("maximize");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Maximize");
    w->ToggleMaximize();
    EXPECT_TRUE(w->IsHomeMaximized());
    EXPECT_EQ(button->toolTip(), "Restore");
    w->ToggleMaximize();
    EXPECT_FALSE(w->IsHomeMaximized());
    EXPECT_EQ(button->toolTip(), "Maximize");
    // Restoring must bring back the exact position and size from before, not just leave the
    // maximised state.
    EXPECT_EQ(w->geometry(), before);
}

TEST_F(Window, HelpIsTheOptionsTopicWhileTheOptionsPageShows)
{
    // The help address is stored before the first request, and the network is reported as up, so
    // help goes to that site.
    bmRegistry().SetLocation(bmRegistry::HelpSite, BmString("https://help.example.org/bm"));
    FixedNetworkStatus online(true);
    ScopedNetworkStatus network(online);
    RecordingUrlOpener opener;
    ScopedUrlOpener openers(opener);
    main->OpenStartWindow(QPoint(0, 0), true);
    frmStart* w = window();
    // Asked first without the options page and then with it: the first request opens the site's
    // root, the second the root followed by the path of the options topic.
    w->OnHelpClick();
    w->SetMenuTabs(TAB_FILE);
    w->OnOptionsClick();
    w->OnHelpClick();
    EXPECT_EQ(opener.Opened(),
              QStringList({"https://help.example.org/bm", "https://help.example.org/bm/setting-parameters/preferences"}));
}

TEST_F(Window, NewWindowAndCascade)
{
    main->OpenStartWindow(QPoint(0, 0), true);
    auto* view = dynamic_cast<frmViewMenu*>(window()->MenuPanel(TAB_VIEW));
    ASSERT_NE(view, nullptr);
    view->OnNewWindowClick();
    view->OnNewWindowClick();
    ASSERT_EQ(main->GetOpenFilesVector().size(), 3u);
    // New start pages are numbered from 1 in their titles; the page opened first carries no
    // number.
    EXPECT_EQ(main->GetOpenFilesVector()[1].sTitle, "Bendmark Regression Program - 1");
    EXPECT_EQ(main->GetOpenFilesVector()[2].sTitle, "Bendmark Regression Program - 2");
    for (size_t i = 0; i < 3; ++i) window(i)->show();
    // Cascade from the first window: the others at (0,0), (34,34), this one last on top.
    frmViewMenu::Arrange(*main, window(0)->GetOpenFileIndex(), ARRANGE_CASCADE);
    EXPECT_EQ(window(1)->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(window(2)->geometry().topLeft(), QPoint(34, 34));
    // Each window is moved 34 pixels right and down from the one before, so the third is at 2 * 34
    // = 68. The window the command came from is placed last although it is first in the list.
    EXPECT_EQ(window(0)->geometry().topLeft(), QPoint(68, 68));
    // 947 x 741, unless the window's minimum size (949 wide for a start page) is larger.
    EXPECT_EQ(window(0)->size(), QSize(std::max(frmMain::DEFAULT_WIDTH, window(0)->minimumWidth()),
                                       frmMain::DEFAULT_HEIGHT));
    // Close All closes the start pages too, and with them the program.
    bool ended = false;
    // Connected before the command, because the signal has to be caught while the windows are
    // being closed.
    QObject::connect(main.get(), &frmMain::allWindowsClosed, [&]() { ended = true; });
    frmViewMenu::Arrange(*main, window(0)->GetOpenFileIndex(), ARRANGE_CLOSE_ALL);
    EXPECT_TRUE(main->GetOpenFilesVector().empty());
    EXPECT_TRUE(ended);
}

TEST_F(Window, PreferencesDialogSavesOrRefusesTheDirectory)
{
    // 9999 is more threads than the list offers, so the dialog selects its last entry, the highest
    // count.
    dlgPreferences dialog(9999);
    dialog.FormActivate();
    EXPECT_EQ(dialog.ThreadList()->currentIndex(), dialog.ThreadList()->count() - 1);
    // The accessible names tell a screen reader what the text field and the list are for, since
    // neither control states it by itself.
    EXPECT_EQ(dialog.DirectoryEdit()->accessibleName(), "Default user data directory");
    EXPECT_EQ(dialog.ThreadList()->accessibleName(), "Maximum number of threads");
    dialog.DirectoryEdit()->setText(folder + "/missing");
    // A refused directory keeps OK from succeeding; the second try below, with an existing folder,
    // goes through.
    EXPECT_FALSE(dialog.OnOkClick());
    EXPECT_EQ(prompter.Last().text, "The data directory does not exist.");
    dialog.DirectoryEdit()->setText(folder + "/");
    dialog.ThreadList()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.OnOkClick());
    // Index 0 gives one thread, and the trailing slash is gone from the stored folder.
    EXPECT_EQ(dialog.giNumberOfThreads, 1);
    EXPECT_EQ(QString::fromUtf8(bmRegistry().GetUserDataPath().GetCString()), folder);
}

TEST(Feedback, AddressBySubjectOrTheSupportPage)
{
    // The two flags choose the subject, which is percent-encoded because a mailto address cannot
    // hold plain spaces. With neither flag set there is no mail address and the result is empty.
    EXPECT_EQ(frmFeedback::FeedbackAddress(true, false, "team@example.org"),
              "mailto:team@example.org?subject=Bendmark%20Feedback%20-%20Uses%20of%20Bendmark");
    EXPECT_EQ(frmFeedback::FeedbackAddress(false, true, "team@example.org"),
              "mailto:team@example.org?subject=Bendmark%20Feedback%20-%20Suggestion");
    EXPECT_EQ(frmFeedback::FeedbackAddress(false, false, "team@example.org"), "");
}
