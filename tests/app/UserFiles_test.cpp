// The user-file corpus end to end: each file through the real session window (roles, one cohort excluded in the selection dialog, a run) and, saved by that window, through the real batch; the exported numbers against an independent script's and against the same data as a clean tab-delimited file.
#include "AppTestSupport.h"
#include "BatchRunSupport.h"

#include "foundation/BmFormat.h"
#include "report/bmReportContent.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "tests/support/bmSessionWindowDriver.h"
#include "ui/session/frmSession.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using S = bmSession;
using app_test::Fields;
using app_test::Lines;
using app_test::RunBatch;
using app_test::Text;
using namespace bmSessionDriver;

QString Corpus() { return QStringLiteral(BM_SOURCE_DIR "/tests/data/userfiles"); }

// The cohorts of the corpus in file order, each with the APC of expected.tsv (written by
// make_userfiles.py from the rates themselves, without project code).
struct Expected {
    std::vector<std::string> labels;  // "Region / Sex" in UTF-8
    std::vector<double> apc;
};

Expected ReadExpected(const char* name)
{
    Expected e;
    const std::vector<std::string> lines = Lines(Text(Corpus() + '/' + name));
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        if (f.size() < 3) continue;
        e.labels.push_back(f[0] + " / " + f[1]);
        e.apc.push_back(std::stod(f[2]));
    }
    return e;
}

// The APC column of the export's model without bendmarks: one segment a cohort.
std::vector<double> ExportedApc(const QString& folder, const QString& stem)
{
    std::vector<double> apc;
    const std::vector<std::string> lines = Lines(Text(folder + '/' + stem + ".Export.APC.txt"));
    if (lines.empty()) return apc;
    const std::vector<std::string> header = Fields(lines[0]);
    size_t iApc = header.size(), iModel = header.size();
    for (size_t k = 0; k < header.size(); ++k) {
        if (header[k] == "\"APC\"") iApc = k;
        if (header[k] == "\"Model\"") iModel = k;
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        if (iApc < f.size() && iModel < f.size() && f[iModel] == "0") apc.push_back(std::stod(f[iApc]));
    }
    return apc;
}

// A corpus file as a user opens it: where its columns are and how its numbers are written.
struct UserFile {
    const char* name;
    int iDelimiter;
    bool bDecimalComma;
    int iFirst;          // 1-based column of the first by-variable
    const char* regionBytes[3];  // the region labels as the file's bytes
    const char* expected;
};

constexpr const char* kUtf8Regions[3] = {"Z\xC3\xBCrich", "Bern, Stadt", "Gen\xC3\xA8ve"};

bmSession CorpusSession(const std::string& file, const UserFile& f)
{
    bmSession s;
    s.SetString(S::STR_DATA_FILE, file.c_str());
    s.SetInt(S::DELIMITER, f.iDelimiter);
    s.SetBool(S::HAS_HEADER_LINE, true);
    if (f.bDecimalComma) {
        s.SetInt(S::DECIMAL_SEPARATOR, 1);
        s.SetInt(S::THOUSANDS_SEPARATOR, 0);
    }
    s.CreateVariblesFromDataFile();
    const int p = f.iFirst;
    s.AddByVar(*s.GetVar(static_cast<int16_t>(p - 1)));
    s.AddByVar(*s.GetVar(static_cast<int16_t>(p)));
    s.SetBMVarPosition(S::VAR_INDEPENDENT, p + 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, p + 3);
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, p + 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, p + 4);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::MIN_BENDMARKS, 0);
    s.SetInt(S::MAX_BENDMARKS, 0);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    return s;
}

// Opens the file in the session window, excludes the third region in the selection dialog,
// runs the session and saves it where the batch will run it; the labels the run fitted.
std::set<std::string> ThroughTheWindow(frmMain& main, const QString& folder, const UserFile& f, const QString& bms)
{
    const std::string file = (folder + '/' + QString::fromLatin1(f.name)).toStdString();
    SelectingPrompter prompter;
    ScopedPrompter scope(prompter);
    ReadingShell shell;
    bmRunShell::Install(&shell);
    const int iIndex = AddSessionEntry(main, bms);
    auto w = std::make_unique<frmSession>(iIndex, &main);
    if (QString::fromLatin1(f.name).endsWith(QLatin1String(".xlsx"))) {
        // A workbook is opened as a session file names it: the window converts it to text.
        // Its columns are those of the clean file, which names the session's variables.
        QFile::copy(Corpus() + "/clean.txt", folder + "/clean.txt");
        bmSession s = CorpusSession((folder + "/clean.txt").toStdString(), f);
        s.SetString(S::STR_DATA_FILE, file.c_str());
        s.Write(bms.toUtf8().constData());
        EXPECT_TRUE(w->SetupSession(bms, 1.0));
    } else {
        EXPECT_TRUE(w->SetupSession(CorpusSession(file, f), 1.0, 1, QString()));
    }
    w->show();
    EXPECT_EQ(w->ddlIndependentVariable->itemText(f.iFirst + 1),
              std::string(f.expected) == "expected_monthly.tsv" ? "Month" : "Year");
    EXPECT_EQ(w->ddlIndependentVariable->itemText(f.iFirst - 1), "Region");
    prompter.untick = QString::fromUtf8(kUtf8Regions[2]);
    w->OnExcludeClick();
    EXPECT_FALSE(prompter.bStillOpenAfterOk);
    EXPECT_TRUE(prompter.shown.contains(QString::fromUtf8(kUtf8Regions[1]))) << prompter.shown.join('|').toStdString();
    EXPECT_EQ(w->lblCohortsSelected->text(), "4 of 6 cohorts selected for execution.");
    prompter.Clear();
    const bool bStarted = w->Execute(true);
    for (const PromptRequest& r : prompter.Asked()) ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
    std::set<std::string> fitted;
    if (bStarted && WaitFor([&] { return w->ProgressWindowCount() == 0; })) {
        EXPECT_EQ(shell.ends.size(), 1u);
        fitted = shell.fitted;
        prompter.ScriptFiles({bms});
        EXPECT_TRUE(w->SaveAs(0));
    } else {
        ADD_FAILURE() << "the run did not start or end";
    }
    if (auto* out = dynamic_cast<QWidget*>(shell.window)) out->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bmRunShell::Install(nullptr);
    return fitted;
}

class UserFiles : public ::testing::Test {
protected:
    void SetUp() override { root = app_test::FreshFolder(); }
    QString home() const { return root + "/home"; }
    // The corpus file copied into a folder of its own (the batch writes its exports beside it).
    QString Place(const char* name, const QString& as)
    {
        QDir().mkpath(root + '/' + as);
        const QString to = root + '/' + as + '/' + QString::fromLatin1(name);
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(Corpus() + '/' + QString::fromLatin1(name), to)) << name;
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        return root + '/' + as;
    }
    QString root;
};

void ExpectApc(const std::vector<double>& got, const Expected& e, const std::vector<size_t>& which)
{
    ASSERT_EQ(got.size(), which.size());
    for (size_t i = 0; i < which.size(); ++i) {
        SCOPED_TRACE(e.labels[which[i]]);
        // The rates are rounded to six decimals off an exact trend: every sound fit of the
        // line gives the script's APC to 1e-6.
        EXPECT_NEAR(got[i], e.apc[which[i]], 1e-6);
    }
}

}  // namespace

// Every delimited corpus file: the window shows its labels as the file has them, the
// selection keeps four cohorts, the run fits exactly those, and the saved session run by
// the batch exports the script's APC of each, the same as the clean tab-delimited file.
TEST_F(UserFiles, EveryDelimitedFileRunsThroughTheWindowAndTheBatchToTheScriptsNumbers)
{
    const UserFile files[] = {
        {"clean.txt", S::DELIM_TAB, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]}, "expected.tsv"},
        {"quoted_comma.csv", S::DELIM_COMMA, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]}, "expected.tsv"},
        {"quoted_comma.csv.gz", S::DELIM_COMMA, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]}, "expected.tsv"},
        {"utf8_bom_crlf.csv", S::DELIM_COMMA, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]}, "expected.tsv"},
        {"windows1252.csv", S::DELIM_COMMA, false, 1, {"Z\xFCrich", "Bern, Stadt", "Gen\xE8ve"}, "expected.tsv"},
        {"cr_only.csv", S::DELIM_COMMA, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]}, "expected.tsv"},
        {"semicolon_decimal_comma.csv", S::DELIM_SEMICOLON, true, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]},
         "expected.tsv"},
        {"tab_empty_first.txt", S::DELIM_TAB, false, 2, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]}, "expected.tsv"},
        {"workbook.xlsx", S::DELIM_TAB, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]}, "expected.tsv"},
        {"monthly.csv", S::DELIM_COMMA, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]},
         "expected_monthly.tsv"},
    };
    const Expected yearly = ReadExpected("expected.tsv");
    const Expected monthly = ReadExpected("expected_monthly.tsv");
    ASSERT_EQ(yearly.labels.size(), 6u);
    ASSERT_EQ(monthly.labels.size(), 6u);
    // Cohorts in file order: the first region's two, the second's two (the third excluded).
    const std::vector<size_t> kept{0, 1, 2, 3};
    NoWindows factory;
    frmMain main(QStringList(), factory);
    std::vector<double> clean;
    for (const UserFile& f : files) {
        SCOPED_TRACE(f.name);
        const QString stem = QString::fromLatin1(f.name).replace('.', '_');
        const QString folder = Place(f.name, stem);
        const QString bms = folder + '/' + stem + ".bms";
        const std::set<std::string> fitted = ThroughTheWindow(main, folder, f, bms);
        std::set<std::string> labels;
        for (size_t r = 0; r < 2; ++r)
            for (const char* sex : {"Male", "Female"}) labels.insert(std::string(f.regionBytes[r]) + " / " + sex);
        EXPECT_EQ(fitted, labels);

        const app_test::BatchRun run = RunBatch(home(), bms, QStringLiteral("C"));
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
        const std::vector<double> apc = ExportedApc(folder, stem);
        const bool bMonthly = std::string(f.expected) == "expected_monthly.tsv";
        ExpectApc(apc, bMonthly ? monthly : yearly, kept);
        if (bMonthly) continue;
        if (clean.empty()) clean = apc;
        EXPECT_EQ(apc, clean) << "the numbers of the clean tab-delimited file";
    }
}

// The registry tool's exports: labels in the data with and without format sections (the
// label "Bern, Stadt" holds a comma, which once made "," the decimal separator), and values
// with formats. Each runs in the batch to the script's APC of every cohort.
TEST_F(UserFiles, EveryDictionaryRunsInTheBatchToTheScriptsNumbers)
{
    const Expected expected = ReadExpected("expected.tsv");
    for (const char* name : {"labels_formats", "labels_noformats", "numeric"}) {
        SCOPED_TRACE(name);
        const QString stem = QString::fromLatin1(name);
        const QString folder = Place((std::string(name) + ".dic").c_str(), stem);
        Place((std::string(name) + ".txt").c_str(), stem);
        const app_test::BatchRun run = RunBatch(home(), folder + '/' + stem + ".dic", QStringLiteral("C"));
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
        ExpectApc(ExportedApc(folder, stem), expected, {0, 1, 2, 3, 4, 5});
        // The rates as the file has them (not a thousand times as large).
        const std::vector<std::string> data = Lines(Text(folder + '/' + stem + ".Export.Data.txt"));
        ASSERT_GE(data.size(), 2u);
        EXPECT_NEAR(std::stod(Fields(data[1]).at(3)), 100.0, 1e-9) << data[1];
    }
}

// A mistake in a user's file is named where an editor shows it: beside the stored text and
// its 0-based "(Row = r, Col = c)", the file, the cohort by its labels, the column by its
// header, the value, the line counted from the header as line 1, and what to do. The lines
// of the Male cohort of "Bern, Stadt" are 26 to 37 of the file (years 2000 to 2011). A
// standard error not above 0 leaves out its cohort; a repeated or unsorted year stops the entry.
TEST_F(UserFiles, AMistakeInTheFileIsNamedByItsLineCohortAndColumn)
{
    struct Case {
        const char* name;
        std::map<size_t, std::pair<std::string, std::string>> edits;  // 1-based line: its text, what replaces it
        bool bRuns;
        std::vector<std::string> texts;  // "<file>" stands for the data file's path
    } cases[] = {
        {"a negative standard error",
         {{28, {",2.496960", ",-2.496960"}}},
         true,
         {"  Bendmark cannot process records with weight variable <= 0.  Bendmark will not analyze by-groups that "
          "have this error. (Row = 26, Col = 4)  The standard error \"-2.496960\" in the column \"SE\" of the cohort "
          "\"Bern, Stadt // Male\" on line 28 of the data file \"<file>\" is not greater than 0.  Standard errors "
          "must be greater than 0: correct the value in the data file, or exclude the cohort."}},
        {"a zero standard error",
         {{37, {",2.984098", ",0"}}},
         true,
         {"(Row = 35, Col = 4)  The standard error \"0\" in the column \"SE\" of the cohort \"Bern, Stadt // Male\" "
          "on line 37 of the data file \"<file>\" is not greater than 0."}},
        // The session's own cohort list refuses the entry before a run.
        {"a repeated year",
         {{29, {",2003,", ",2002,"}}},
         false,
         {"The Independent variable values are not properly sorted.  Values must be in ascending order with no "
          "duplicates within the cohort.\nCohort: 3 (Bern, Stadt/Male)\n  In the cohort \"Bern, Stadt/Male\" the value "
          "\"2002\" in the column \"Year\" on line 29 repeats the value \"2002\" on line 28 of the data file "
          "\"<file>\".  Sort the file by the by-variables and then by the independent variable, with each value once "
          "per cohort."}},
        {"an unsorted year",
         {{28, {",2002,", ",2003,"}}, {29, {",2003,", ",2002,"}}},
         false,
         {"In the cohort \"Bern, Stadt/Male\" the value \"2002\" in the column \"Year\" on line 29 comes after the "
          "value \"2003\" on line 28 of the data file \"<file>\"."}},
    };
    const UserFile f{"quoted_comma.csv", S::DELIM_COMMA, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]},
                     "expected.tsv"};
    int iCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Place(f.name, QStringLiteral("mistake%1").arg(++iCase));
        const QString data = folder + '/' + QString::fromLatin1(f.name);
        std::vector<std::string> lines = Lines(Text(data));
        for (const auto& [iLine, edit] : c.edits) {
            std::string& line = lines.at(iLine - 1);
            ASSERT_EQ(line.rfind("\"Bern, Stadt\",\"Male\",", 0), 0u) << line;
            const size_t at = line.find(edit.first);
            ASSERT_NE(at, std::string::npos) << line;
            line.replace(at, edit.first.size(), edit.second);
        }
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        app_test::WriteBytes(data, text);
        const QString bms = folder + "/mistake.bms";
        CorpusSession(data.toStdString(), f).Write(bms.toUtf8().constData());

        const app_test::BatchRun run = RunBatch(home(), bms, QStringLiteral("C"));
        EXPECT_EQ(run.exitCode == 0, c.bRuns) << run.out.toStdString();
        // The batch's log gives a message with its runs of blanks and line ends as one blank.
        const QString out = run.out.simplified();
        for (std::string expected : c.texts) {
            const size_t at = expected.find("<file>");
            expected.replace(at, 6, data.toStdString());
            EXPECT_TRUE(out.contains(QString::fromStdString(expected).simplified())) << expected << "\n---\n"
                                                                                    << run.out.toStdString();
        }
    }
}

// The printed report of the batch's output names the cohorts as the file has them: a quoted
// label that holds the delimiter stays whole with its blank, and an accented one keeps its
// letters; no quote of the file stays in a label.
TEST_F(UserFiles, ThePrintedReportNamesTheCohortsAsTheFileHasThem)
{
    const UserFile f{"quoted_comma.csv", S::DELIM_COMMA, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]},
                     "expected.tsv"};
    const QString folder = Place(f.name, QStringLiteral("report"));
    const QString bms = folder + "/report.bms";
    CorpusSession((folder + '/' + QString::fromLatin1(f.name)).toStdString(), f).Write(bms.toUtf8().constData());
    const app_test::BatchRun run = RunBatch(home(), bms, QStringLiteral("C"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();

    bmCalcHandler h((folder + "/report.bmo").toUtf8().constData(), nullptr);
    bmPrintOptions o;
    o.SetPrintSessionParams(true);
    o.SetPrintTrends(true);
    o.SetCohortToPrint(bmPrintOptions::ALL_COHORTS);
    bmReportSelection sel;
    sel.sTitle = "Bendmark Output - report.bmo";
    const bmReportContent report(o, h, sel);
    const QString text = Report::Dump(report.Build());
    // Each cohort's heading, in the dump's quoting (a backslash doubled): its labels joined by " \\ ".
    for (const char* heading :
         {"heading 2 \"Z\xC3\xBCrich \\\\ Male\"", "heading 2 \"Z\xC3\xBCrich \\\\ Female\"",
          "heading 2 \"Bern, Stadt \\\\ Male\"", "heading 2 \"Bern, Stadt \\\\ Female\"",
          "heading 2 \"Gen\xC3\xA8ve \\\\ Male\"", "heading 2 \"Gen\xC3\xA8ve \\\\ Female\""})
        EXPECT_EQ(text.count(QString::fromUtf8(heading)), 1) << heading << "\n---\n" << text.left(3000).toStdString();
    for (const char* split : {"Bern,Stadt", "\\\"Bern", "\xEF\xBF\xBD"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(split))) << split;
}

// A workbook the reader cannot take is the file's fault, not the program's: the batch's log
// names the file and what is wrong with it as a notice, with no request to call technical
// support. The corpus workbook cut short (a damaged package), and a text file saved under a
// workbook's name of either kind, each opened as a session names it.
TEST_F(UserFiles, AWorkbookTheReaderCannotTakeIsNamedAsTheFilesFault)
{
    struct Case {
        const char* name;
        const char* as;                                        // the workbook's file name
        std::function<std::string(const std::string&)> edit;  // the corpus workbook's bytes -> the file's
        const char* fault;                                     // after "The workbook '<file>' "
    } cases[] = {
        {"cut short", "workbook.xlsx", [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); },
         "cannot be read: it is not an .xlsx workbook"},
        {"a text file as .xlsx", "workbook.xlsx",
         [](const std::string&) { return std::string("Region\tYear\tRate\n\"Bern\"\t2001\t1.5\n"); },
         "cannot be read: it is not an .xlsx workbook"},
        {"a text file as .xls", "workbook.xls",
         [](const std::string&) { return std::string("Region\tYear\tRate\n\"Bern\"\t2001\t1.5\n"); },
         "cannot be read: it is not an .xls workbook"},
    };
    const UserFile f{"workbook.xlsx", S::DELIM_TAB, false, 1, {kUtf8Regions[0], kUtf8Regions[1], kUtf8Regions[2]},
                     "expected.tsv"};
    int iCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Place(f.name, QStringLiteral("workbook%1").arg(++iCase));
        const QString data = folder + '/' + QString::fromLatin1(c.as);
        app_test::WriteBytes(data, c.edit(Text(folder + '/' + QString::fromLatin1(f.name))));
        QFile::copy(Corpus() + "/clean.txt", folder + "/clean.txt");
        bmSession s = CorpusSession((folder + "/clean.txt").toStdString(), f);
        s.SetString(S::STR_DATA_FILE, data.toUtf8().constData());
        const QString bms = folder + "/workbook.bms";
        s.Write(bms.toUtf8().constData());

        const app_test::BatchRun run = RunBatch(home(), bms, QStringLiteral("C"));
        EXPECT_NE(run.exitCode, 0) << run.out.toStdString();
        const QString expected = QStringLiteral("The workbook '") + data + QStringLiteral("' ") + QString::fromLatin1(c.fault);
        EXPECT_TRUE(run.out.simplified().contains(expected)) << expected.toStdString() << "\n---\n"
                                                             << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("technical support"))) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("unexpected exception"))) << run.out.toStdString();
    }
}
