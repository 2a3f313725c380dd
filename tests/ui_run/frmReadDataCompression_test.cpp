// The waiting window's compression job: every cohort of an age-group data file compressed into the caller's
// compressor, a cancel, and data that does not verify.
#include "ui/run/frmReadData.h"

#include "AgeGroupSession.h"
#include "UiRunTestSupport.h"

#include "datainput/bmClusterCompression.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using S = bmSession;
using ui_run_test::Scope;

// Counts by year (2000 .. 2002) and age group (0 .. 3) of the two cohorts.
const double kMale[3][4] = {{2, 3, 10, 20}, {1, 4, 12, 22}, {3, 3, 9, 25}};
// The two older age groups carry the same counts as in kMale, so the cohorts differ in ages 0 and
// 1. The smallest count here is 6, just above the threshold of 5 that the tests use.
const double kFemale[3][4] = {{6, 7, 10, 20}, {8, 9, 12, 22}, {7, 6, 9, 25}};

// The data file: Sex, Year, Age, Count, Population, StdPop; data line iShortLine (0-based)
// lacks its last field.
std::string AgeData(int iShortLine = -1)
{
    std::string s = "Sex,Year,Age,Count,Population,StdPop\n";
    const std::pair<const char*, const double (*)[4]> cohorts[] = {{"Male", kMale}, {"Female", kFemale}};
    int iLine = 0;
    for (const auto& [sSex, counts] : cohorts)
        for (int y = 0; y < 3; ++y)
            for (int a = 0; a < 4; ++a, ++iLine) {
                // Population and StdPop depend on the age group alone. Male, 2000, age 2 gives
                // "Male,2000,2,10,1200,300".
                s += BmFormatText("%s,%d,%d,%g,%d", sSex, 2000 + y, a, counts[y][a], 1000 + 100 * a);
                // The comma goes with the field, so the short line has five fields rather than six
                // with an empty last one.
                if (iLine != iShortLine) s += BmFormatText(",%d", 100 * (a + 1));
                s += "\n";
            }
    return s;
}

// Indexed by the Age code 0 to 3 of the data file. A merged group is expected to be named from its
// first and last label, as in "00-04 years to 10-14 years".
const std::initializer_list<const char*> kAgeLabels = {"00-04 years", "05-09 years", "10-14 years", "15+ years"};

// Fills the caller's session in place. The threshold is inclusive: at 5 a sum of exactly 5 still
// takes in the next age group, while the tests pass -1 for no merging.
void AgeSession(bmSession& s, const std::string& file, double dThreshold)
{
    ui_run_test::AgeGroupSession(s, file, kAgeLabels);
    s.SetDouble(S::COMPRESSION_THRESHOLD, dThreshold);
}

// The two values of a cluster format that the tests compare, in a plain form so that expected
// groups can be written as brace lists.
struct Group {
    std::string sLabel;
    double dMin;
};

std::vector<Group> Groups(const bmClusterFormat& f)
{
    std::vector<Group> v;
    for (int g = 0; g < f.GetNumFormats(); ++g) v.push_back({f.GetFormat(g).sLabel.GetCString(), f.GetFormat(g).dMinCount});
    return v;
}

// Compares in order, so a group in the wrong place fails too. The size check leaves this helper
// before the loop could index past either vector; the calling test goes on. Exact comparison of
// the doubles is sound because the minimums are small whole numbers.
void ExpectGroups(const bmClusterFormat& f, const std::vector<Group>& expected)
{
    const std::vector<Group> got = Groups(f);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t g = 0; g < got.size(); ++g) {
        EXPECT_EQ(got[g].sLabel, expected[g].sLabel) << "group " << g;
        EXPECT_EQ(got[g].dMin, expected[g].dMin) << "group " << g;
    }
}

// The compressor keeps no reader after the job: a further pass has none to read from.
void ExpectNoDataSource(bmClusterCompression& compressor)
{
    BmNullProgress progress;
    try {
        // The call is expected to throw. The message is checked as well, since a BmException for
        // another cause would not show that the reader is gone.
        compressor.VerifyRateCalc(progress);
        ADD_FAILURE() << "the compressor still had a data source";
    } catch (const BmException& e) {
        EXPECT_NE(std::string(e.what()).find("no data reader"), std::string::npos) << e.what();
    }
}

TEST(frmReadDataCompression, EveryCohortIsCompressedIntoTheCallersCompressor)
{
    // Expected groups by hand from the count tables above. Without a threshold every age group
    // stays; its minimum is the smallest of its three yearly counts. With threshold 5 (forward):
    // male age 0 (2, 1, 3) takes in age 1 (sums 5, 5, 6, still <= 5 in 2000), then age 2 (sums
    // 15, 17, 15); age 3 keeps 20. No female count is <= 5, so the female groups stay.
    struct Case {
        // Each case gives the threshold and then the groups expected for the first and second
        // cohort of the file.
        double dThreshold;
        std::vector<Group> male, female;
    } cases[] = {
        {-1,
         {{"00-04 years", 1}, {"05-09 years", 3}, {"10-14 years", 9}, {"15+ years", 20}},
         {{"00-04 years", 6}, {"05-09 years", 6}, {"10-14 years", 9}, {"15+ years", 20}}},
        {5,
         {{"00-04 years to 10-14 years", 15}, {"15+ years", 20}},
         {{"00-04 years", 6}, {"05-09 years", 6}, {"10-14 years", 9}, {"15+ years", 20}}},
    };
    const QString folder = ui_run_test::FreshFolder();
    const std::string file = ui_run_test::WriteFile(folder, "agegroups.csv", AgeData());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dThreshold);
        // Made anew for each case, so that the count of dialogs asked, expected to be 1 below,
        // does not include the previous case's.
        Scope scope;
        bmSession session;
        AgeSession(session, file, c.dThreshold);
        // Declared before the window, which is given a pointer to it, so that it is destroyed
        // after the window.
        bmClusterCompression compressor(&session);
        // Both flags start at the opposite of the expected result, so the checks pass only if the
        // job really writes them.
        bool bDataError = true, bCancelled = true;
        frmReadData window(&session, &bDataError, &bCancelled, "Multi-Group Clustering", "Processing Cohort Data...",
                           true);
        // This starts the job; ShowDialog then waits for its end and returns the result.
        window.SetClusterCompression(&compressor);
        EXPECT_EQ(window.ShowDialog(), QDialog::Accepted);
        EXPECT_FALSE(bDataError);
        EXPECT_FALSE(bCancelled);
        // Asked of the prompter as the waiting window, answered without showing.
        ASSERT_EQ(scope.Answers().Count(), 1u);
        EXPECT_EQ(scope.Answers().Last().dialog.toStdString(), "frmReadData");
        EXPECT_EQ(scope.Answers().Last().title.toStdString(), "Multi-Group Clustering");
        EXPECT_EQ(scope.Answers().Last().text.toStdString(), "Processing Cohort Data...");
        EXPECT_FALSE(window.isVisible());
        // The text of the last cohort stays after a successful end, which also shows that both
        // cohorts were counted before the work on them.
        EXPECT_EQ(window.GetTracker()->GetProcessText().GetCString(), std::string("Processing Cohort 2 of 2"));

        const BmVector<bmClusterFormat> results = compressor.GetClusterFormats();
        // Results come in the order of the cohorts in the file: Male at 0, Female at 1.
        ASSERT_EQ(results.GetNumElements(), 2u);
        ExpectGroups(results.GetElement(0), c.male);
        ExpectGroups(results.GetElement(1), c.female);
        ASSERT_EQ(compressor.GetNumCohortMessages(), 2);
        EXPECT_STREQ(compressor.GetCohortErrorMessage(0).GetCString(), "");
        EXPECT_STREQ(compressor.GetCohortErrorMessage(1).GetCString(), "");
        // Year by age-group counts as the data file has them.
        const auto& counts = compressor.GetYearAgeGroupCountsbyCohort();
        // Indexed by cohort, then year, then age group: counts[1][2] is Female in 2002, that is 7,
        // 6, 9, 25.
        ASSERT_EQ(counts.size(), 2u);
        ASSERT_EQ(counts[0].size(), 3u);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(counts[0][static_cast<size_t>(y)], std::vector<double>(kMale[y], kMale[y] + 4)) << "year " << y;
        EXPECT_EQ(counts[1][2], std::vector<double>(kFemale[2], kFemale[2] + 4));
        // The verification worked on a copy: the caller's labels stay.
        EXPECT_STREQ(session.GetVar(2)->GetFormat()->GetLabel(0).GetCString(), "00-04 years");
        ExpectNoDataSource(compressor);
    }
}

// A prompter that shows every dialog, as the desktop's does.
class ShowingPrompter : public AnsweringPrompter {
public:
    int RunDialog(const PromptRequest& request, const std::function<int()>& show) override
    {
        // The base call is made for its record of the request. Its scripted answer is dropped, and
        // the shown dialog's own result is returned instead.
        AnsweringPrompter::RunDialog(request, show);
        return show();
    }
};

// Covers both orders of two events, the job's end and the showing of the window. If the job has
// already ended, ShowDialog must still return Accepted rather than wait for an end that will not
// come again.
TEST(frmReadDataCompression, AShownWindowRunsModallyAndClosesAtTheJobsEnd)
{
    Scope scope;
    ShowingPrompter showing;
    // Placed over the prompter that Scope set up. Being declared last of the three, it is undone
    // first, while the prompter it refers to still exists.
    ScopedPrompter showingScope(showing);
    const std::string file = ui_run_test::WriteFile(ui_run_test::FreshFolder(), "agegroups.csv", AgeData());
    for (bool bEndedBeforeShown : {false, true}) {
        SCOPED_TRACE(bEndedBeforeShown ? "ended before it was shown" : "shown while running");
        bmSession session;
        AgeSession(session, file, 5);
        bmClusterCompression compressor(&session);
        bool bDataError = true, bCancelled = true;
        frmReadData window(&session, &bDataError, &bCancelled, "Multi-Group Clustering", "Processing Cohort Data...",
                           true);
        bool bVisibleAtEnd = false;
        // Connected before the job is started, so that the signal of a very short job cannot be
        // missed.
        QObject::connect(&window, &frmReadData::jobCompleted, [&] { bVisibleAtEnd = window.isVisible(); });
        // Never waits for a person: a window still open after a long while is closed as a failure.
        QTimer::singleShot(30000, &window, [&] { window.done(-1); });
        window.SetClusterCompression(&compressor);
        if (bEndedBeforeShown) {
            ASSERT_TRUE(ui_run_test::WaitFor([&] { return !window.JobRunning(); }));
            // Lets the window handle events queued by the job's end while it is still hidden, so
            // jobCompleted finds it not visible.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(window.ShowDialog(), QDialog::Accepted);
        // In the running case the window must still be open when jobCompleted is emitted, and
        // closed by the time ShowDialog has returned.
        EXPECT_EQ(bVisibleAtEnd, !bEndedBeforeShown);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(bDataError);
        EXPECT_FALSE(bCancelled);
        EXPECT_EQ(compressor.GetClusterFormats().GetNumElements(), 2u);
    }
}

// Cancelling has its own outcome: Rejected like a data error, but told apart by the two flags.
TEST(frmReadDataCompression, CancelStopsTheCompressionAsCancelledNotAsADataError)
{
    Scope scope;
    const std::string file = ui_run_test::WriteFile(ui_run_test::FreshFolder(), "agegroups.csv", AgeData());
    bmSession session;
    AgeSession(session, file, 5);
    bmClusterCompression compressor(&session);
    bool bDataError = true, bCancelled = false;
    frmReadData window(&session, &bDataError, &bCancelled, "Multi-Group Clustering", "Processing Cohort Data...", true);
    // The data has verified: the person presses Cancel before the first cohort is read.
    QPushButton* cancel = window.CancelButton();
    // Must be set before the job starts. The hook runs on the job's thread and blocks until the
    // window's thread has handled the click, so the cancel is in place before the first cohort.
    // The click is delivered by the event loop that ShowDialog runs; called on the window's own
    // thread, a blocking queued call would deadlock.
    frmReadData::SetCompressionStartedHook([cancel](bmProgressTracker*) {
        QMetaObject::invokeMethod(cancel, [cancel] { cancel->click(); }, Qt::BlockingQueuedConnection);
    });
    window.SetClusterCompression(&compressor);
    const int result = window.ShowDialog();
    // The hook is static and holds a pointer to this window's button, so it is cleared before the
    // window goes and before another test starts a job.
    frmReadData::SetCompressionStartedHook({});
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(bCancelled);
    EXPECT_FALSE(bDataError);
    EXPECT_EQ(window.ProcessLabel()->text().toStdString(), "BMO Load Cancelled by User!");
    EXPECT_EQ(window.GetTracker()->GetProcessText().GetCString(), std::string("BMO Load Cancelled by User!"));
    // The cancel came before the first cohort, so not even a partial result may be there.
    EXPECT_EQ(compressor.GetClusterFormats().GetNumElements(), 0u);
    ExpectNoDataSource(compressor);
}

// Failure takes two routes. A short line is reported in a message box and leaves the window's
// first text standing; a missing file ends in the exception dialog and replaces that text. Both
// give Rejected with the data error flag set and the cancelled flag clear.
TEST(frmReadDataCompression, DataThatDoesNotVerifyIsADataErrorAndCompressesNothing)
{
    struct Case {
        const char* sName;
        // 0-based data line handed to AgeData; -1 matches no line and leaves the file whole.
        int iShortLine;
        bool bMissingFile;
        // What told the failure: the dialog asked and a text in its message or details.
        const char* sDialog;
        const char* sFound;
        const char* sProcessText;
    } cases[] = {
        {"a line one field short", 4, false, "message box", "Too few data columns in Input Data File.",
         "Processing Cohort Data..."},
        {"a missing data file", -1, true, "dlgException", "ClusterCompressAge()", "Abnormal Termination!"},
    };
    const QString folder = ui_run_test::FreshFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        Scope scope;
        const std::string file = ui_run_test::WriteFile(folder, "agegroups.csv", AgeData(c.iShortLine));
        bmSession session;
        AgeSession(session, file, 5);
        // The session is set up on a file that exists, and then pointed at a name that does not.
        if (c.bMissingFile) session.SetString(S::STR_DATA_FILE, (file + ".gone").c_str());
        bmClusterCompression compressor(&session);
        bool bDataError = false, bCancelled = true;
        frmReadData window(&session, &bDataError, &bCancelled, "Multi-Group Clustering", "Processing Cohort Data...",
                           true);
        window.SetClusterCompression(&compressor);
        EXPECT_EQ(window.ShowDialog(), QDialog::Rejected);
        EXPECT_TRUE(bDataError);
        EXPECT_FALSE(bCancelled);
        EXPECT_EQ(window.ProcessLabel()->text().toStdString(), c.sProcessText);
        EXPECT_EQ(compressor.GetClusterFormats().GetNumElements(), 0u);
        // The waiting window, then what told the failure.
        const std::vector<PromptRequest> asked = scope.Answers().Asked();
        // Stops the test here on a wrong count, as the lines below index both entries.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].dialog.toStdString(), "frmReadData");
        EXPECT_EQ(asked[1].dialog.toStdString(), c.sDialog);
        if (std::string(c.sDialog) == "message box") {
            EXPECT_EQ(asked[1].title.toStdString(), "ERROR!!!");
        }
        // Text and detail are searched together, because the two kinds of dialog need not put the
        // telling words in the same place.
        EXPECT_TRUE((asked[1].text + asked[1].detail).contains(QString::fromUtf8(c.sFound)))
            << asked[1].text.toStdString() << "\n" << asked[1].detail.toStdString();
        ExpectNoDataSource(compressor);
    }
}

// A missing session or compressor must come back as an ordinary failed job, with a dialog naming
// what is missing, and not as a crash or a window that stays open.
TEST(frmReadDataCompression, AJobWithoutItsSessionOrCompressorEndsAbnormallyWithAMessage)
{
    struct Case {
        const char* sName;
        // With both false the case runs the plain verification through ProcessFile instead of the
        // compression.
        bool bSession, bCompressor;
        const char* sMessage;
    } cases[] = {
        {"compression without a session", false, true, "without a session"},
        {"compression without a compressor", true, false, "without a compressor"},
        {"verification without a session", false, false, "without a session"},
    };
    const std::string file = ui_run_test::WriteFile(ui_run_test::FreshFolder(), "agegroups.csv", AgeData());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        Scope scope;
        bmSession session;
        AgeSession(session, file, 5);
        // Built on a valid session in every case. In the first case the window alone lacks its
        // session, and that is enough for the failure.
        bmClusterCompression compressor(&session);
        bool bDataError = false, bCancelled = true;
        frmReadData window(c.bSession ? &session : nullptr, &bDataError, &bCancelled, nullptr, nullptr, true);
        // Case one passes the compressor to a window with no session, case two passes null to a
        // window with one, and case three goes to the else branch.
        if (c.bSession || c.bCompressor)
            window.SetClusterCompression(c.bCompressor ? &compressor : nullptr);
        else
            window.ProcessFile();
        EXPECT_EQ(window.ShowDialog(), QDialog::Rejected);
        EXPECT_TRUE(bDataError);
        EXPECT_EQ(window.ProcessLabel()->text().toStdString(), "Abnormal Termination!");
        EXPECT_EQ(scope.Answers().Last().dialog.toStdString(), "dlgException");
        const PromptRequest shown = scope.Answers().Last();
        EXPECT_TRUE((shown.text + shown.detail).contains(QString::fromUtf8(c.sMessage)))
            << shown.text.toStdString() << "\n" << shown.detail.toStdString();
    }
}

} // namespace
