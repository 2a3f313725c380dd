// How often the session window and its run open the data file, counted by the system's file events, and a file changed between steps.
#include "SessionTestSupport.h"
#include "tests/support/bmSessionWindowDriver.h"

#include "app/frmMain.h"
#include "ui/run/bmRunInterfaces.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bmSessionWindowTest;
using bmSessionDriver::AddSessionEntry;
using bmSessionDriver::NoWindows;
using bmSessionDriver::WaitFor;

namespace {

// Counts the openings of one file by any thread of the process, from the kernel's file
// events: no part of the program under test is asked. Its closings are watched too, so
// that two openings one after another are two events (the kernel joins equal neighbours).
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) m_wd = inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
    }
    ~OpenCounter()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Watching() const { return m_fd >= 0 && m_wd >= 0; }
    // The openings since the last call.
    int Take()
    {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++n;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return n;
    }

private:
    int m_fd = -1;
    int m_wd = -1;
};

void WriteText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Cohorts named by the given labels, 12 years each: a log-linear trend with standard errors.
std::string CohortText(const std::vector<std::string>& labels)
{
    std::string text = "Group\tYear\tRate\tSE\n";
    for (size_t g = 0; g < labels.size(); ++g)
        for (int k = 0; k < 12; ++k) {
            char line[128];
            std::snprintf(line, sizeof line, "\t%d\t%.4f\t%.4f\n", 2000 + k, 10.0 * std::exp(0.03 * k + 0.1 * double(g)),
                          0.5 + 0.01 * k);
            text += labels[g] + line;
        }
    return text;
}

// A saved session over the file: the group as by-variable (without a format, as a session
// made by hand has it), the year as independent variable, a rate with its standard error.
std::string SavedSession(const QString& folder, const std::string& data)
{
    bmSession s;
    CohortSession(s, data, 1);
    const std::string path = (folder + "/groups.bms").toStdString();
    s.Write(path.c_str());
    return path;
}

class RecordingShell : public bmRunShell {
public:
    void RunEnded(const bmRunEndReport& report) override { ends.push_back(report); }
    bmFileWindow* CreateRunOutputWindow(frmMain& main, int fileIndex, const QString& outputFile, const QString& sessionFile,
                                        const QPoint& location) override
    {
        window = bmRunShell::CreateRunOutputWindow(main, fileIndex, outputFile, sessionFile, location);
        return window;
    }
    std::vector<bmRunEndReport> ends;
    bmFileWindow* window = nullptr;
};

} // namespace

// Opening a session asks its data file for the preview, the values of the independent
// variable and of the by-variable, the cohort list (four times) and the checksum (twice):
// the window reads the lines once and the bytes once for the checksum. The checks of
// Execute ask again and read nothing; the run reads the file once to check it and once
// to fit it.
TEST(SessionDataReads, AnOpeningReadsTheDataFileOnceItsChecksOnceMoreNeverAndTheRunTwice)
{
    QTemporaryDir dir;
    const std::string data = (dir.path() + "/groups.txt").toStdString();
    WriteText(data, CohortText({"Bladder", "Colorectal cancer", "Stomach"}));
    const std::string session = SavedSession(dir.path(), data);
    OpenCounter opens(data);
    if (!opens.Watching()) GTEST_SKIP() << "the system gives no file events to count openings by";
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    RecordingShell shell;
    bmRunShell::Install(&shell);
    NoWindows factory;
    {
        frmMain main(QStringList(), factory);
        const int iIndex = AddSessionEntry(main, QString::fromStdString(session));
        auto w = std::make_unique<frmSession>(iIndex, &main);
        ASSERT_TRUE(w->SetupSession(QString::fromStdString(session), 1.0));
        EXPECT_EQ(opens.Take(), 2) << "opening: the lines once, the bytes for the checksum once";
        EXPECT_EQ(w->GetNumCohorts(), 3);
        w->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(opens.Take(), 0) << "showing the window";

        ASSERT_TRUE(w->VerifyControls(true));
        ASSERT_TRUE(w->UpdateSession());
        EXPECT_EQ(opens.Take(), 0) << "the checks before a run";

        ASSERT_TRUE(w->Execute(true));
        EXPECT_EQ(opens.Take(), 0) << "execute, up to the run's start";
        ASSERT_TRUE(WaitFor([&] { return w->ProgressWindowCount() == 0; }));
        ASSERT_EQ(shell.ends.size(), 1u);
        EXPECT_EQ(shell.ends[0].eEnd, bmRunEnd::Succeeded) << shell.ends[0].sError.toStdString();
        EXPECT_EQ(opens.Take(), 2) << "the run: its checks, its fit";
        for (const PromptRequest& r : prompter.Asked()) ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
        if (auto* out = dynamic_cast<QWidget*>(shell.window)) out->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bmRunShell::Install(nullptr);
}

// What the window keeps of its data file is the file's as long as the file on disk stays
// the same: a file written again (in place or replaced, longer or of the same length) is
// read again by the next step that asks for it.
TEST(SessionDataReads, ADataFileWrittenAgainIsReadAgainByTheNextStep)
{
    struct Case {
        const char* name;
        bool bReplace;              // a new file renamed over the old one, else written in place
        bool bSameLength;           // the new text as long as the old one
    };
    const Case cases[] = {
        {"written in place, longer", false, false},
        {"written in place, as long", false, true},
        {"replaced, longer", true, false},
        {"replaced, as long", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string data = (dir.path() + "/groups.txt").toStdString();
        WriteText(data, CohortText({"Bladder", "Stomach"}));
        const std::string session = SavedSession(dir.path(), data);
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        auto w = std::make_unique<frmSession>(0, nullptr);
        ASSERT_TRUE(w->SetupSession(QString::fromStdString(session), 1.0));
        ASSERT_EQ(w->GetNumCohorts(), 2);
        ASSERT_TRUE(w->UpdateSession());
        ASSERT_EQ(w->GetNumCohorts(), 2);

        // "Bladder" and "Stomach" become "Bladdex" and "Stomacx" (as long), or a third
        // cohort joins them (longer). The by-variable's format lists the values it met.
        const std::vector<std::string> labels = c.bSameLength ? std::vector<std::string>{"Bladdex", "Stomacx"}
                                                              : std::vector<std::string>{"Bladder", "Stomach", "Thyroid"};
        struct stat before {};
        ASSERT_EQ(::stat(data.c_str(), &before), 0);
        if (c.bReplace) {
            WriteText(data + ".new", CohortText(labels));
            ASSERT_EQ(std::rename((data + ".new").c_str(), data.c_str()), 0);
        } else {
            WriteText(data, CohortText(labels));
        }
        // A write within the file system's clock tick keeps the time: set a later one, as
        // any later write has.
        const timespec times[2] = {{before.st_atim.tv_sec + 2, 0}, {before.st_mtim.tv_sec + 2, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, data.c_str(), times, 0), 0);

        // The by-variable keeps the format made at the opening: the variables that decide
        // the cohorts are the same, only the file is another.
        ASSERT_TRUE(w->UpdateSession());
        EXPECT_EQ(w->GetNumCohorts(), static_cast<int>(labels.size()));
        const BmVector<BmString> shown = w->GetSession()->GetCohortLabelVector();
        ASSERT_EQ(shown.GetNumElements(), labels.size());
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(std::string(shown.GetElement(static_cast<uint32_t>(i)).GetCString()), labels[i]);
        // The checksum stored at the opening is the old file's: the new file's differs.
        EXPECT_FALSE(w->CheckSessionChecksumAgainstCurrentDatafile(BmString(data.c_str())));
    }
}

// Opening a data file itself guesses its delimiter and header, names the variables,
// estimates the bendmarks from the first cohort, shows the preview and sets the error
// model: the lines are read once, the bytes once more for the checksum.
TEST(SessionDataReads, OpeningADataFileReadsItOnceAndItsBytesOnceForTheChecksum)
{
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        int columns;
    };
    const Case cases[] = {
        {"tab-delimited", "groups.txt", CohortText({"Bladder", "Stomach"}), 4},
        {"comma-delimited, byte-order mark, CR LF", "years.csv", "\xEF\xBB\xBFYear,Rate\r\n2000,1.5\r\n2001,1.7\r\n2002,1.9\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string data = (dir.path() + "/" + c.file).toStdString();
        WriteText(data, c.text);
        OpenCounter opens(data);
        if (!opens.Watching()) GTEST_SKIP() << "the system gives no file events to count openings by";
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        auto w = std::make_unique<frmSession>(0, nullptr);
        ASSERT_TRUE(w->SetupSession(QString::fromStdString(data), 1.0));
        EXPECT_EQ(opens.Take(), 2);
        EXPECT_EQ(w->GetSession()->GetNumVars(), c.columns);
        EXPECT_TRUE(w->GetSession()->GetBool(S::HAS_HEADER_LINE));
    }
}

// The cache by itself: while a hold exists the lines of one reading serve every walk; once
// no hold is left only the first lines stay and a walk past them reads the file again; the
// cohort list kept for a key is found for that key and file only.
TEST(SessionDataReads, TheCacheKeepsLinesWhileHeldAndCohortsForTheirKeyAndFile)
{
    QTemporaryDir dir;
    const std::string data = (dir.path() + "/groups.txt").toStdString();
    const std::string text = CohortText({"Bladder", "Stomach"});
    WriteText(data, text);
    OpenCounter opens(data);
    if (!opens.Watching()) GTEST_SKIP() << "the system gives no file events to count openings by";
    const BmString path(data.c_str());
    auto walk = [](bmLineSource lines) {
        int n = 0;
        BmString line;
        while (lines.ReadLine(line)) ++n;
        return n;
    };
    bmDataFileCache cache;
    {
        const bmDataFileCache::Hold hold(cache);
        EXPECT_EQ(walk(cache.Lines(path)), 25);
        EXPECT_EQ(walk(cache.Lines(path)), 25);
        EXPECT_EQ(opens.Take(), 1) << "held";
    }
    // The whole file is within the first lines kept: nothing is read again.
    EXPECT_EQ(walk(cache.Lines(path)), 25);
    EXPECT_EQ(opens.Take(), 0) << "kept";
    // A file beyond what is kept once no hold is left: each walk past it reads again.
    const std::string big(bmDataFileCache::KEPT_BYTES, 'x');
    WriteText(data, "Group\tYear\n" + big + "\t1\n" + big + "\t2\n");
    opens.Take();  // the writing
    EXPECT_EQ(walk(cache.Lines(path)), 3);
    EXPECT_EQ(walk(cache.Lines(path)), 3);
    EXPECT_EQ(opens.Take(), 2) << "not held";
    {
        const bmDataFileCache::Hold hold(cache);
        EXPECT_EQ(walk(cache.Lines(path)), 3);
        EXPECT_EQ(walk(cache.Lines(path)), 3);
        EXPECT_EQ(opens.Take(), 1) << "held again";
    }

    WriteText(data, text);
    bmSession s;
    CohortSession(s, data, 1);
    const BmString tab("\t");
    const bmDataFileCache::CohortKey key = bmDataFileCache::CohortKeyOf(s, tab, true);
    auto cohorts = std::make_shared<bmCohortManager>(&s, path, tab, false, true);
    cohorts->ReadAllCohorts(cache.Lines(path));
    ASSERT_EQ(cohorts->GetNumCohorts(), 2);
    cache.KeepCohorts(path, key, cohorts);
    EXPECT_EQ(cache.FindCohorts(path, key), cohorts);
    EXPECT_EQ(cache.FindCohorts(path, bmDataFileCache::CohortKeyOf(s, tab, true)), cohorts);
    struct Change {
        const char* name;
        void (*apply)(bmSession&);
    };
    const Change changes[] = {
        {"another independent column", [](bmSession& t) { t.SetBMVarPosition(S::VAR_INDEPENDENT, 3); }},
        {"leading lines", [](bmSession& t) { t.SetInt(S::NUM_EXCLUDED_INDEP_LINES, 1); }},
        {"decimal comma", [](bmSession& t) { t.SetInt(S::DECIMAL_SEPARATOR, 1); }},
        {"a format of labels", [](bmSession& t) {
             BmFormat f;
             f.SetDataType('I');
             f.AddLine("1", "One", -1);
             t.GetByVar(0)->SetFormat(&f);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        bmSession changed(s);
        c.apply(changed);
        bmDataFileCache::CohortKey other = bmDataFileCache::CohortKeyOf(changed, tab, true);
        other.session = &s;  // the same session object, changed
        EXPECT_EQ(cache.FindCohorts(path, other), nullptr);
    }
    EXPECT_EQ(cache.FindCohorts(path, bmDataFileCache::CohortKeyOf(s, BmString(","), true)), nullptr);
    EXPECT_EQ(cache.FindCohorts(path, bmDataFileCache::CohortKeyOf(s, tab, false)), nullptr);
    // Written again (a later time, as any later write has): the kept list is no longer the file's.
    struct stat before {};
    ASSERT_EQ(::stat(data.c_str(), &before), 0);
    WriteText(data, text);
    const timespec times[2] = {{before.st_atim.tv_sec + 2, 0}, {before.st_mtim.tv_sec + 2, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
    EXPECT_EQ(cache.FindCohorts(path, key), nullptr);
}
