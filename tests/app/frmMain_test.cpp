// Tests of the application object: indexes, titles, opening by extension, recent files, locations.
#include "AppTestSupport.h"

#include "app/bmProgram.h"
#include "app/bmRegistry.h"
#include "app/frmMain.h"
#include "session/bmSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace {

// Drives the application object, frmMain, with fake windows and checks what it keeps about them.
// The fixture removes the settings and builds a new frmMain for each of its tests; opening calls
// on that object reach FakeFactory, which stores the windows it makes, and the tests compare the
// open-file list with what those fakes recorded. Prompts go to an AnsweringPrompter, so message
// texts can be checked and file choices scripted in advance. The static rules for comparing paths
// and placing windows are tested without the fixture.
struct FakeWindow : bmFileWindow {
    StartType kind;
    QString path, sessionFile, caption;
    QPoint location;
    bool shown = false, updateLink = false, unsaved = false;
    int recentsRefreshed = 0;
    void ShowUpdateLink() override { updateLink = true; }
    void ShowWindow() override { shown = true; }
    void RefreshFileMenuRecents() override { ++recentsRefreshed; }
    void UpdateTitleSave(bool u) override { unsaved = u; }
    void SetTitleSaveEnabled(bool) override {}
    void SetCaption(const QString& c) override { caption = c; }
    QRect Geometry() const override { return QRect(location, QSize(200, 100)); }
};

struct FakeFactory : bmFileWindowFactory {
    // Owns the windows in order of creation, and nothing here takes one out, so a test can still
    // inspect a window after its entry left the application's list. The position equals
    // iOpenFileIndex only while each index handed out also produced a window. The raw pointers
    // given to frmMain stay valid when the vector grows, because the windows themselves are on the
    // heap.
    std::vector<std::unique_ptr<FakeWindow>> windows;
    bool dispose = false;
    bmFileWindow* Create(frmMain&, StartType kind, int, const QString& path, const QString& sessionFile,
                         const QPoint& location) override
    {
        // Null plays a window that could not be built. Nothing is stored, so the size of windows
        // counts successes only.
        if (dispose) return nullptr;
        auto w = std::make_unique<FakeWindow>();
        w->kind = kind;
        w->path = path;
        w->sessionFile = sessionFile;
        w->location = location;
        windows.push_back(std::move(w));
        return windows.back().get();
    }
    bmFileWindow* CreateRetrieved(frmMain&, int, const bmSession&, const QString&, const QPoint& location) override
    {
        if (dispose) return nullptr;
        auto w = std::make_unique<FakeWindow>();
        // The caller passes no kind for a retrieved session, so it is fixed here; path and
        // sessionFile stay empty.
        w->kind = START_RETRIEVED_SESSION;
        w->location = location;
        windows.push_back(std::move(w));
        return windows.back().get();
    }
};

QString makeFile(const QString& folder, const QString& name)
{
    // The returned spelling is what titles and recent-file entries are later compared with,
    // character by character.
    const QString path = folder + "/" + name;
    app_test::WriteBytes(path, "x");
    return path;
}

class frmMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before frmMain is built, since its constructor reads the saved recent files
        // and the default data folder; leftovers from an earlier test would show up in the lists.
        app_test::RemoveSettings();
        folder = app_test::FreshFolder();
        main = std::make_unique<frmMain>(QStringList{}, factory);
    }
    AnsweringPrompter prompter;
    ScopedPrompter scope{prompter};
    // Declared before main so that it is destroyed after it: the windows in the application's list
    // outlive the object that points to them. The same order keeps prompter alive longer than
    // scope.
    FakeFactory factory;
    QString folder;
    std::unique_ptr<frmMain> main;
};

} // namespace

TEST_F(frmMainTest, FileIndexesStartAtZeroAndAreNeverReused)
{
    main->OpenStartWindow(QPoint(10, 10), true);
    const QString a = makeFile(folder, "a.bms");
    main->OpenBendmarkFile(a, QPoint(0, 0));
    ASSERT_EQ(main->GetOpenFilesVector().size(), 2u);
    EXPECT_EQ(main->GetOpenFilesVector()[0].iOpenFileIndex, 0);
    EXPECT_EQ(main->GetOpenFilesVector()[1].iOpenFileIndex, 1);
    // One entry is left after this, so an index taken from the list's size would be 1 again. The
    // expected 2 shows that the numbering goes on from the highest index given out.
    main->RemoveOpenFileIndex(1);
    main->OpenBendmarkFile(a, QPoint(0, 0));
    EXPECT_EQ(main->GetOpenFilesVector().back().iOpenFileIndex, 2);
}

TEST_F(frmMainTest, TitlesAndKindsByHowTheWindowCame)
{
    const QString session = makeFile(folder, "Rates.bms");
    // The upper-case extensions here and on the data file check that the kind is chosen without
    // regard to case.
    const QString output = makeFile(folder, "Rates.BMO");
    const QString data = makeFile(folder, "Data.TXT");
    main->OpenStartWindow(QPoint(0, 0), true);
    // With false the title carries the window's index, here 1; with true, as above, it has no
    // number.
    main->OpenStartWindow(QPoint(0, 0), false);
    main->OpenBendmarkFile(session, QPoint(0, 0));
    main->OpenBendmarkFile(output, QPoint(0, 0));
    main->OpenBendmarkFile(data, QPoint(0, 0));
    const bmSession retrieved;
    EXPECT_TRUE(main->RetrieveSession(retrieved, folder + "/Out.bmo", QPoint(0, 0)));

    struct Case {
        StartType kind;
        QString title;
    };
    // In order of opening, so the position is also the index: the retrieved session came sixth and
    // is titled with 5.
    const Case expected[] = {
        {START_PAGE, "Bendmark Regression Program"},      {START_PAGE, "Bendmark Regression Program - 1"},
        {START_SESSION, "Bendmark Session - " + session}, {START_OUTPUT_FILE, "Bendmark Output - " + output},
        {START_SESSION, "Bendmark Session - " + data},    {START_SESSION, "Bendmark Session - 5"},
    };
    const auto& list = main->GetOpenFilesVector();
    ASSERT_EQ(list.size(), 6u);
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].eWindowType, expected[i].kind);
        EXPECT_EQ(list[i].sTitle, expected[i].title);
        EXPECT_EQ(main->GetOpenFileTitle(list[i].iOpenFileIndex), expected[i].title);
    }
    // The windows got their kinds and session file names.
    EXPECT_EQ(factory.windows[2]->sessionFile, session);
    EXPECT_EQ(factory.windows[3]->kind, START_OUTPUT_FILE);
    // An output file is opened without a session file, while a session hands its own path over as
    // one.
    EXPECT_TRUE(factory.windows[3]->sessionFile.isEmpty());
    EXPECT_EQ(factory.windows[5]->kind, START_RETRIEVED_SESSION);
    // The caption takes just the file name from the path given to RetrieveSession, while the
    // list's title for the same window uses the index.
    EXPECT_EQ(factory.windows[5]->caption, "Bendmark - Out.bmo");
    EXPECT_TRUE(factory.windows[5]->shown);
    // An index that is not in the list gives a fallback name instead of failing.
    EXPECT_EQ(main->GetOpenFileTitle(99), "Unnamed File");
    main->SetOpenFileTitle(2, "/saved/as.bms");
    EXPECT_EQ(main->GetOpenFileTitle(2), "/saved/as.bms");
    // Renaming replaces the title alone; the kind stays what it was at opening.
    EXPECT_EQ(main->GetOpenFilesVector()[2].eWindowType, START_SESSION);
    main->SaveUnsaveTitle(2, true);
    EXPECT_TRUE(factory.windows[2]->unsaved);
    EXPECT_EQ(prompter.Count(), 0u);
}

TEST_F(frmMainTest, OpeningRefusesMissingFilesUnknownTypesAndFailedWindows)
{
    struct Case {
        QString path;
        bool dispose;
        const char* title;
        QString text;
    };
    const QString missing = folder + "/gone.bms";
    const QString latin = folder + "/Gr??e.bms";
    const QString odd = makeFile(folder, "notes.doc");
    const QString data = makeFile(folder, "d.csv");
    // The first three are refused for the path itself. The last is an existing file of a known
    // type, so it gets as far as the factory, which then returns null.
    const Case cases[] = {
        {missing, false, "Error",
         "Bendmark was unable to open the file \"" + missing + "\".  \n\nPlease double check that it still exists."},
        {latin, false, "Cannot Open File!",
         "Bendmark cannot open files with characters not in the Latin character set. Your file name: " + latin},
        {odd, false, "Error", "Bendmark cannot open this type of file."},
        {data, true, "", "Import of data file failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Cleared for each case, so that the count of one below belongs to this opening alone.
        prompter.Clear();
        factory.dispose = c.dispose;
        main->OpenBendmarkFile(c.path, QPoint(0, 0));
        EXPECT_FALSE(main->GetFileOpened());
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title.toStdString(), c.title);
        EXPECT_EQ(prompter.Last().text, c.text);
    }
    // A refused opening leaves no trace, neither an entry without a window nor a recent file that
    // could not be opened.
    EXPECT_TRUE(main->GetOpenFilesVector().empty());
    EXPECT_TRUE(main->GetMRUFiles().isEmpty());
}

TEST_F(frmMainTest, RecentFilesMoveToFrontKeepCaseAndHoldTen)
{
    QStringList paths;
    // Eleven files are made but ten opened, which fills the list exactly; paths[10] is kept back
    // to overflow it.
    for (int i = 0; i < 11; ++i) paths << makeFile(folder, QString("Mixed Case %1.bms").arg(i));
    for (int i = 0; i < 10; ++i) main->OpenBendmarkFile(paths[i], QPoint(0, 0));
    ASSERT_EQ(main->GetMRUFiles().size(), 10);
    EXPECT_EQ(main->GetMRUFiles().front(), paths[9]);
    EXPECT_EQ(main->GetMRUFiles().back(), paths[0]);
    // Opening one already listed moves it to the front without growing the list;
    // another spelling of the same path is the same file.
    main->OpenBendmarkFile(folder + "/./" + "Mixed Case 4.bms", QPoint(0, 0));
    EXPECT_EQ(main->GetMRUFiles().size(), 10);
    EXPECT_EQ(main->GetMRUFiles().front(), folder + "/./Mixed Case 4.bms");
    // The entry takes the spelling used last, and the earlier spelling goes with it instead of
    // staying as a second row.
    EXPECT_EQ(main->GetMRUFiles().count(paths[4]), 0);
    // An eleventh distinct file drops the oldest.
    main->OpenBendmarkFile(paths[10], QPoint(0, 0));
    EXPECT_EQ(main->GetMRUFiles().size(), 10);
    EXPECT_EQ(main->GetMRUFiles().front(), paths[10]);
    // The order is now 10, 4, 9, 8, 7, 6, 5, 3, 2, 1: file 4 had moved to the front, so file 0 was
    // still the oldest.
    EXPECT_FALSE(main->GetMRUFiles().contains(paths[0]));
    // Every open window refreshed its recent-file rows after each open.
    EXPECT_GT(factory.windows.front()->recentsRefreshed, 0);

    // The list was saved with its case, and a new application object reads it back.
    bmRegistry settings;
    // Read while main is still open, so the list must be saved on opening and not just at the end.
    EXPECT_EQ(settings.GetNumMRUs(), 10);
    EXPECT_EQ(QString::fromUtf8(settings.GetMRUFile(0).GetCString()), paths[10]);
    frmMain again(QStringList{}, factory);
    EXPECT_EQ(again.GetMRUFiles(), main->GetMRUFiles());
    EXPECT_EQ(again.GetNumThreads(), 9999);
}

TEST(frmMainStatic, SameFileRule)
{
    const QString folder = app_test::FreshFolder();
    app_test::WriteBytes(folder + "/A.bms", "x");
    // The folder sub is not created here, so the ".." has to be resolved in the text of the path;
    // asking the file system would fail.
    EXPECT_TRUE(frmMain::SameFile(folder + "/A.bms", folder + "/sub/../A.bms"));
    EXPECT_FALSE(frmMain::SameFile(folder + "/A.bms", folder + "/a.bms"));
    // Neither path exists, so there is no file to compare and the cleaned paths decide, with case
    // counting as in the next check.
    EXPECT_TRUE(frmMain::SameFile(folder + "/missing.bms", folder + "/./missing.bms"));
    EXPECT_FALSE(frmMain::SameFile(folder + "/missing.bms", folder + "/Missing.bms"));
    // The two names differ even when cleaned, so equality requires following the link. Without the
    // link the next check would mean nothing, hence the assert.
    ASSERT_TRUE(QFile::link(folder + "/A.bms", folder + "/link.bms"));
    EXPECT_TRUE(frmMain::SameFile(folder + "/A.bms", folder + "/link.bms"));
}

TEST(frmMainStatic, NewWindowLocationMovesBy34AndStaysOnTheScreen)
{
    struct Case {
        QPoint from;
        QPoint expected;
    };
    const QRect screen(0, 0, 1920, 1080);
    const QSize window(947, 741);
    // Both coordinates grow by 34 and are then held within the screen. From (1000, 0) the step
    // gives (1034, 34), and x falls back to 973; from (-500, -500) it gives (-466, -466), which is
    // raised to (0, 0).
    const Case cases[] = {
        {QPoint(0, 0), QPoint(34, 34)},         {QPoint(100, 200), QPoint(134, 234)},
        {QPoint(1000, 0), QPoint(973, 34)}, // right edge: 1920 - 947
        {QPoint(0, 500), QPoint(34, 339)},  // bottom edge: 1080 - 741
        {QPoint(-500, -500), QPoint(0, 0)}, // left and top edges
        {QPoint(5000, 5000), QPoint(973, 339)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.x()) + "," + std::to_string(c.from.y()));
        EXPECT_EQ(frmMain::NewFileLocation(c.from, screen, window), c.expected);
    }
    // A screen to the left of the primary one; a window larger than the screen.
    EXPECT_EQ(frmMain::NewFileLocation(QPoint(-1900, 10), QRect(-1920, 0, 3840, 1080), window), QPoint(-1866, 44));
    // Here the right and bottom limits are negative, 800 - 947 = -147 and 600 - 741 = -141. The
    // left and top limits must win, or the window's upper left corner would lie off the screen.
    EXPECT_EQ(frmMain::NewFileLocation(QPoint(10, 10), QRect(0, 0, 800, 600), window), QPoint(0, 0));
}

TEST_F(frmMainTest, ClosingTheLastWindowSavesTheRecentFilesAndEnds)
{
    const QString a = makeFile(folder, "a.bmo");
    main->OpenBendmarkFile(a, QPoint(0, 0));
    main->OpenStartWindow(QPoint(0, 0), false);
    int ended = 0;
    QObject::connect(main.get(), &frmMain::allWindowsClosed, [&] { ++ended; });
    // Opening a.bmo has already saved one recent file. Zeroing the count makes the 1 expected at
    // the end proof that closing wrote the list again.
    bmRegistry().SetNumMRUs(0);
    main->RemoveOpenFileIndex(0);
    EXPECT_EQ(ended, 0);
    main->RemoveOpenFileIndex(1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(bmRegistry().GetNumMRUs(), 1);
    EXPECT_EQ(main->GetFormStartPoint(1), QPoint(0, 0));
}

// The first window is in the list before any start-up notice (a file handed over while
// a notice is shown opens beside it, never as index 0), and is shown after the last one.
TEST_F(frmMainTest, TheFirstWindowExistsBeforeTheNoticesAndIsShownAfterThem)
{
    struct Seen {
        QString dialog;
        size_t windows;
        bool firstShown;
    };
    std::vector<Seen> seen;
    // Runs while a prompt is being shown and records the state at that moment. The check for an
    // empty factory guards front() in case a prompt comes before any window.
    AnsweringPrompter watching([&](const PromptRequest& r) {
        seen.push_back({r.dialog, main->GetOpenFilesVector().size(),
                        !factory.windows.empty() && factory.windows.front()->shown});
    });
    ScopedPrompter watch(watching);
    bmRegistry().SetNagOption(3, true); // the splash
    const QString session = makeFile(folder, "Argument.bms");
    StartFirstWindow(*main, QPoint(50, 60), session);

    // Without a notice the loop below would check nothing and the test would pass idly; the splash
    // option set above is there to bring one.
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.dialog.toStdString());
        // A count of one also shows that the session given as argument is not opened until the
        // notices are over.
        EXPECT_EQ(s.windows, 1u);
        EXPECT_FALSE(s.firstShown);
    }
    const auto& list = main->GetOpenFilesVector();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].iOpenFileIndex, 0);
    EXPECT_EQ(list[0].sTitle, "Bendmark Regression Program");
    EXPECT_EQ(factory.windows[0]->location, QPoint(50, 60));
    EXPECT_TRUE(factory.windows[0]->shown);
    EXPECT_EQ(list[1].sTitle, "Bendmark Session - " + session);
    EXPECT_TRUE(factory.windows[1]->shown);
}

// The settings' default data folder starts the file dialogs only while it exists.
TEST_F(frmMainTest, TheLastOpenFolderIsTheDefaultDataFolderOnlyWhenItExists)
{
    struct Case {
        QString setting;
        QString expected;
    };
    const Case cases[] = {{folder, folder}, {folder + "/gone", QString()}, {QString(), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        bmRegistry().SetUserDataPath(BmString(c.setting.toUtf8().constData()));
        // The folder is read at construction, so each case needs a new object built after the
        // setting is written.
        const frmMain fresh(QStringList{}, factory);
        EXPECT_EQ(fresh.GetLastOpenDirectory(), c.expected);
    }
}

TEST_F(frmMainTest, DialogsOpenEachChosenFileAtMovingPoints)
{
    const QString a = makeFile(folder, "a.bms");
    const QString b = makeFile(folder, "b.bmt");
    prompter.ScriptFiles({a, b});
    main->OnOpenFileClick(QPoint(100, 100));
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().kind, PromptKind::OpenFiles);
    EXPECT_EQ(prompter.Last().filter, frmMain::kProgramFilter);
    ASSERT_EQ(factory.windows.size(), 2u);
    // The expected points come from the application's own rule, so they hold on whatever screen
    // the test runs. Each further file starts 34 beyond the last: the first window is placed from
    // (100, 100), the second from (134, 134).
    EXPECT_EQ(factory.windows[0]->location, main->GetNewFileLocation(QPoint(100, 100)));
    EXPECT_EQ(factory.windows[1]->location, main->GetNewFileLocation(QPoint(134, 134)));
    EXPECT_EQ(main->GetLastOpenDirectory(), folder);

    // The scripted choice was used up by the dialog above, so this one gets no files.
    EXPECT_FALSE(main->OnNewSessionClickFromStart(QPoint(0, 0))); // cancelled
    EXPECT_EQ(prompter.Last().filter, frmMain::kDataFileFilter);
    prompter.ScriptFiles({folder + "/gone.csv"});
    // The result tells whether a file was chosen, not whether it opened; GetFileOpened reports the
    // latter.
    EXPECT_TRUE(main->OnNewSessionClickFromStart(QPoint(0, 0))); // chosen, then failed to open
    EXPECT_FALSE(main->GetFileOpened());
}
