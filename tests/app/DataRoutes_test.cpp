// The ways data come in, through the real program's batch: a dictionary and a session file with the same options give the same export numbers, on every desktop locale; refused data are named.
#include "AppTestSupport.h"
#include "BatchRunSupport.h"

#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "session/bmTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using S = bmSession;

using app_test::BatchRun;
using app_test::Fields;
using app_test::Lines;
using app_test::RunBatch;
using app_test::Text;

QString RoutesFolder() { return QStringLiteral(BM_TEST_DATA_DIR "/routes"); }

std::string Join(const std::vector<std::string>& fields, char delimiter = '\t')
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i > 0 ? std::string(1, delimiter) : std::string()) + fields[i];
    return line;
}

// A number of an export (a trailing "*" marks significance), or false for a text.
bool Number(const std::string& field, double& value)
{
    std::string t = field;
    if (!t.empty() && t.back() == '*') t.pop_back();
    if (t.empty()) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// The export tables of an entry, by the word after ".Export.".
std::map<QString, QString> Exports(const QString& folder, const QString& stem)
{
    std::map<QString, QString> files;
    for (const QString& f : QDir(folder).entryList({stem + ".Export.*"}, QDir::Files))
        files[f.mid(stem.size() + 8)] = folder + '/' + f;
    return files;
}

// Every export table of the two entries holds the same texts and the same numbers (relative
// difference 1e-9, or 1e-9 absolute near zero) line by line, field by field.
void ExpectSameExports(const QString& folderA, const QString& stemA, const QString& folderB, const QString& stemB)
{
    const auto a = Exports(folderA, stemA);
    const auto b = Exports(folderB, stemB);
    ASSERT_FALSE(a.empty()) << folderA.toStdString();
    std::vector<QString> namesA, namesB;
    for (const auto& [name, path] : a) namesA.push_back(name);
    for (const auto& [name, path] : b) namesB.push_back(name);
    ASSERT_EQ(namesA, namesB);
    for (const auto& [name, path] : a) {
        SCOPED_TRACE(name.toStdString());
        const std::vector<std::string> la = Lines(Text(path));
        const std::vector<std::string> lb = Lines(Text(b.at(name)));
        ASSERT_EQ(la.size(), lb.size());
        EXPECT_GT(la.size(), 1u) << "an export without a data line";
        for (size_t i = 0; i < la.size(); ++i) {
            const std::vector<std::string> fa = Fields(la[i]);
            const std::vector<std::string> fb = Fields(lb[i]);
            ASSERT_EQ(fa.size(), fb.size()) << "line " << i + 1 << ":\n" << la[i] << "\n" << lb[i];
            for (size_t k = 0; k < fa.size(); ++k) {
                double x = 0.0, y = 0.0;
                if (Number(fa[k], x) && Number(fb[k], y)) {
                    if (x == y) continue;  // infinities of an exact fit too
                    const double scale = std::max(1.0, std::max(std::fabs(x), std::fabs(y)));
                    EXPECT_LE(std::fabs(x - y), 1e-9 * scale)
                        << "line " << i + 1 << " field " << k + 1 << ": " << fa[k] << " and " << fb[k];
                } else {
                    EXPECT_EQ(fa[k], fb[k]) << "line " << i + 1 << " field " << k + 1;
                }
            }
        }
    }
}

void CopyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// The dictionary of a kind with its data file, into the folder; the data file's numbers
// rewritten with "," as the decimal separator when asked.
void PlaceDictionary(const QString& kind, const QString& folder, bool bCommaDecimals = false)
{
    QDir().mkpath(folder);
    CopyFile(RoutesFolder() + '/' + kind + ".dic", folder + '/' + kind + ".dic");
    std::string data = Text(RoutesFolder() + '/' + kind + ".txt");
    if (bCommaDecimals)
        for (char& c : data)
            if (c == '.') c = ',';
    app_test::WriteBytes(folder + '/' + kind + ".txt", data);
}

// The session that states a kind's options itself, over the same numbers written with the
// years in place of the dictionary's year codes.
struct Kind {
    const char* name;
    void (*roles)(bmSession&);
};

void RateWithStandardError(bmSession& s)
{
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 3);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
}

void CrudeRate(bmSession& s)
{
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 3);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetInt(S::HETER_ERRORS, S::HETER_CONSTANT);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
}

void CountWithPopulation(bmSession& s)
{
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    s.SetBMVarPosition(S::VAR_COUNT, 3);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_POPULATION, 4);
    s.SetInt(S::HETER_ERRORS, S::HETER_POISSON);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
    s.SetInt(S::RATES_PER_N, 100000);
}

void AgeAdjusted(bmSession& s)
{
    s.SetBool(S::DEP_VAR_CALCULATED, true);
    s.SetBMVarPosition(S::VAR_ADJUSTMENT, 3);
    s.SetBMVarPosition(S::VAR_COUNT, 4);
    s.SetBMVarPosition(S::VAR_POPULATION, 5);
    s.SetBMVarPosition(S::VAR_STD_POPULATION, 6);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(S::RATES_PER_N, 100000);
}

void DelayAdjusted(bmSession& s)
{
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 3);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    s.SetBMVarPosition(S::VAR_DELAY_RATE, 5);
    s.SetBMVarPosition(S::VAR_DELAY_STD_ERROR, 6);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_CRUDE_RATE);
    s.SetInt(S::DELAY_SESSION, 1);
    s.SetInt(S::DELAY_RUN_TYPE, 2);
    s.SetInt(S::DICT_DELAY_STATISTIC, 1);
}

const Kind kKinds[] = {{"rate_se", RateWithStandardError},
                       {"crude", CrudeRate},
                       {"age_adjusted", AgeAdjusted},
                       {"count_pop", CountWithPopulation},
                       {"delay", DelayAdjusted}};

// The session file of a kind in the folder, beside its data file (years in the second column).
QString WriteSessionFile(const Kind& kind, const QString& folder)
{
    QDir().mkpath(folder);
    const QString name = QString::fromLatin1(kind.name);
    std::vector<std::string> lines = Lines(Text(RoutesFolder() + '/' + name + ".txt"));
    std::string data = lines[0] + "\n";
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f = Fields(lines[i]);
        f[1] = std::to_string(2000 + std::stoi(f[1]));
        data += Join(f) + "\n";
    }
    const QString text = folder + '/' + name + ".txt";
    app_test::WriteBytes(text, data);
    bmSession s;
    s.SetString(S::STR_DATA_FILE, text.toUtf8().constData());
    s.SetInt(S::DELIMITER, S::DELIM_TAB);
    s.SetBool(S::HAS_HEADER_LINE, true);
    s.CreateVariblesFromDataFile();
    s.SetInt(S::MISSING_CHARACTER, S::MISSING_PERIOD);
    s.SetInt(S::DECIMAL_SEPARATOR, 0);
    s.SetInt(S::THOUSANDS_SEPARATOR, 1);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.AddByVar(*s.GetVar(0));
    kind.roles(s);
    // The entire range's AAPC, as a new session of the session window has it by default.
    bmAAPCRanges ranges;
    ranges.SetFullRange(true);
    s.SetAAPCRanges(ranges);
    // The bendmark limit of twelve years per cohort.
    s.SetInt(S::MAX_BENDMARKS, GetEstimatedMaxBMs(12, false));
    s.SetString(S::STR_PROGRAM_VERSION, "V5.0.2");
    s.SetString(S::STR_FILE_VERSION, "5.02");
    s.SetString(S::STR_DATA_FILE, (name + ".txt").toUtf8().constData());
    const QString session = folder + '/' + name + ".bms";
    s.Write(session.toUtf8().constData());
    return session;
}

class DataRoutes : public ::testing::Test {
protected:
    void SetUp() override { root = app_test::FreshFolder(); }
    QString home() const { return root + "/home"; }
    QString root;
};

}  // namespace

// For every kind of statistics export: the dictionary route gives the numbers of the session
// that states the options itself, in every export table, under the C locale and on a
// decimal-comma desktop; an export whose numbers carry "," decimals reads the same.
TEST_F(DataRoutes, EveryDictionaryKindGivesTheNumbersOfItsSessionFile)
{
    for (const Kind& kind : kKinds) {
        const QString name = QString::fromLatin1(kind.name);
        SCOPED_TRACE(kind.name);
        const QString bms = WriteSessionFile(kind, root + "/bms");
        const BatchRun direct = RunBatch(home(), bms, QStringLiteral("C"));
        ASSERT_EQ(direct.exitCode, 0) << direct.out.toStdString();

        struct Route {
            const char* folder;
            const char* locale;
            bool bCommaDecimals;
        } routes[] = {{"dic", "C", false}, {"dic-de", "de_DE.UTF-8", false}, {"dic-comma", "C", true}};
        for (const Route& route : routes) {
            SCOPED_TRACE(route.folder);
            const QString folder = root + '/' + route.folder;
            PlaceDictionary(name, folder, route.bCommaDecimals);
            const BatchRun run = RunBatch(home(), folder + '/' + name + ".dic", QString::fromLatin1(route.locale));
            ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
            EXPECT_FALSE(run.out.contains(QStringLiteral("was not fitted"))) << run.out.toStdString();
            ExpectSameExports(folder, name, root + "/bms", name);
        }
    }
}

// Counts with their population: the run models the crude rate count / population per
// 100,000 with Poisson variance, not the counts. The male rates of the fixture lie exactly
// on a fall of 2 % a year, so the fitted rates are those rates, computed here from the
// fixture's counts and populations; the session the batch saved reopens with the same numbers.
TEST_F(DataRoutes, CountWithPopulationIsFittedAsTheCrudeRate)
{
    const QString folder = root + "/dic";
    PlaceDictionary(QStringLiteral("count_pop"), folder);
    const BatchRun run = RunBatch(home(), folder + "/count_pop.dic", QStringLiteral("C"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();

    const std::vector<std::string> data = Lines(Text(RoutesFolder() + "/count_pop.txt"));
    const std::vector<std::string> exported = Lines(Text(folder + "/count_pop.Export.Data.txt"));
    const std::vector<std::string> header = Fields(exported.at(0));
    ASSERT_GE(header.size(), 5u);
    EXPECT_EQ(header[2], "\"Crude Rate\"");
    int iMale = 0;
    for (size_t i = 1; i < data.size(); ++i) {
        const std::vector<std::string> in = Fields(data[i]);
        if (in[0] != "0") continue;
        const double dRate = std::stod(in[2]) / std::stod(in[3]) * 100000.0;
        const double dTrend = 560.0 * std::pow(0.98, std::stoi(in[1]));
        SCOPED_TRACE(data[i]);
        // The export lists the male years first, in file order.
        const std::vector<std::string> out = Fields(exported.at(static_cast<size_t>(1 + iMale)));
        ++iMale;
        ASSERT_GE(out.size(), 5u);
        EXPECT_EQ(std::stod(out[1]), 2000.0 + std::stoi(in[1]));
        EXPECT_NEAR(std::stod(out[2]), dRate, 1e-9 * dRate);
        // The population has six decimals: the rates lie on the trend to about 1e-9.
        EXPECT_NEAR(std::stod(out[3]), dTrend, 1e-7 * dTrend);
        // The Poisson standard error of the rate: the root of the count over the population.
        EXPECT_NEAR(std::stod(out[4]), std::sqrt(std::stod(in[2])) / std::stod(in[3]) * 100000.0, 1e-9 * dRate);
    }
    EXPECT_EQ(iMale, 12);
    const std::vector<std::string> apc = Fields(Lines(Text(folder + "/count_pop.Export.APC.txt")).at(1));
    EXPECT_NEAR(std::stod(apc.at(5)), -2.0, 1e-7);

    // The session the batch saved beside the dictionary opens, runs and gives the same numbers.
    const QString again = root + "/saved";
    QDir().mkpath(again);
    CopyFile(folder + "/count_pop.bms", again + "/count_pop.bms");
    CopyFile(folder + "/count_pop.txt", again + "/count_pop.txt");
    const BatchRun reopened = RunBatch(home(), again + "/count_pop.bms", QStringLiteral("C"));
    ASSERT_EQ(reopened.exitCode, 0) << reopened.out.toStdString();
    ExpectSameExports(again, QStringLiteral("count_pop"), folder, QStringLiteral("count_pop"));
}

// A dictionary of four cohorts of crude rates whose listed cohorts each hold one value that
// is no finite decimal number; the others are clean.
void PlaceRefusedValues(const QString& folder, const std::map<int, std::string>& bad)
{
    QDir().mkpath(folder);
    std::string dic = Text(RoutesFolder() + "/crude.dic");
    const std::string sex = "[Format=Sex]\n0=Male\n1=Female\n";
    const size_t at = dic.find(sex);
    ASSERT_NE(at, std::string::npos);
    dic.replace(at, sex.size(), "[Format=Sex]\n0=Male\n1=Female\n2=Other\n3=Unknown\n");
    app_test::WriteBytes(folder + "/crude.dic", dic);
    const std::vector<std::string> lines = Lines(Text(RoutesFolder() + "/crude.txt"));
    std::string data = lines[0] + "\n";
    for (int c = 0; c < 4; ++c) {
        for (size_t i = 1; i <= 12; ++i) {
            std::vector<std::string> f = Fields(lines[i + (c % 2) * 12]);
            f[0] = std::to_string(c);
            const auto found = bad.find(c);
            if (found != bad.end() && i == 3) f[2] = found->second;
            data += Join(f) + "\n";
        }
    }
    app_test::WriteBytes(folder + "/crude.txt", data);
}

// A refused cohort's log line quotes its label and the refused value by their first 256
// characters and "…", however long they are in the dictionary and the data file.
TEST_F(DataRoutes, ARefusedCohortsLineQuotesItsLabelAndValueByTheirFirst256Characters)
{
    const std::string value = "9" + std::string(5000, 'x');
    PlaceRefusedValues(root + "/long", {{1, value}});
    const QString dic = root + "/long/crude.dic";
    std::string text = Text(dic);
    const size_t at = text.find("1=Female\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 9, "1=" + std::string(3000, 'F') + "\n");
    app_test::WriteBytes(dic, text);
    const BatchRun run = RunBatch(home(), dic, QStringLiteral("C"));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QString label = QString(256, QChar('F')) + QChar(0x2026);
    const QString shown = QString::fromStdString(value.substr(0, 256)) + QChar(0x2026);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Cohort 2 (") + label + QStringLiteral(") was not fitted: ")))
        << run.out.left(2000).toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Value: \"") + shown + QStringLiteral("\""))) << run.out.left(2000).toStdString();
    EXPECT_FALSE(run.out.contains(QString(257, QChar('F'))));
    EXPECT_FALSE(run.out.contains(QString(257, QChar('x'))));
}

// Only finite decimal numbers are numbers: "nan", "inf", a hexadecimal number and an
// overflowing exponent are refused with their cohort and their text. An entry in which not
// one cohort could be fitted fails; one with some refused cohorts succeeds, and the log has
// one line for each refused cohort.
TEST_F(DataRoutes, RefusedValuesAreNamedAndAnEntryThatFitsNothingFails)
{
    const std::map<int, std::string> all = {{0, "nan"}, {1, "inf"}, {2, "0x1p4"}, {3, "1e999"}};
    PlaceRefusedValues(root + "/all", all);
    const BatchRun none = RunBatch(home(), root + "/all/crude.dic", QStringLiteral("C"));
    EXPECT_EQ(none.exitCode, 1) << none.out.toStdString();
    const char* const labels[] = {"Male", "Female", "Other", "Unknown"};
    for (const auto& [cohort, text] : all) {
        SCOPED_TRACE(text);
        const QRegularExpression line(QStringLiteral("Cohort %1 \\(%2\\) was not fitted: [^\\n]*Value: \"%3\"")
                                          .arg(cohort + 1)
                                          .arg(QString::fromLatin1(labels[cohort]))
                                          .arg(QRegularExpression::escape(QString::fromStdString(text))));
        EXPECT_TRUE(line.match(none.out).hasMatch()) << none.out.toStdString();
    }
    EXPECT_TRUE(none.out.contains(QStringLiteral("Not one cohort could be fitted."))) << none.out.toStdString();
    EXPECT_TRUE(QDir(root + "/all").entryList({"*.Export.*"}, QDir::Files).isEmpty());

    PlaceRefusedValues(root + "/some", {{1, "0x1p4"}});
    const BatchRun some = RunBatch(home(), root + "/some/crude.dic", QStringLiteral("C"));
    EXPECT_EQ(some.exitCode, 0) << some.out.toStdString();
    EXPECT_EQ(some.out.count(QStringLiteral("was not fitted")), 1) << some.out.toStdString();
    EXPECT_TRUE(some.out.contains(QStringLiteral("Cohort 2 (Female) was not fitted: "))) << some.out.toStdString();
    // The refused cohort's data show what the file holds: never the 16 that the hexadecimal
    // text would convert to.
    const std::vector<std::string> exported = Lines(Text(root + "/some/crude.Export.Data.txt"));
    int iFemale = 0;
    for (const std::string& line : exported) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 3 || f[0] != "1") continue;
        ++iFemale;
        if (f[1] == "2002.000000000") {
            EXPECT_TRUE(f[2] == "." || f[2].empty() || f[2] == "0x1p4") << line;
        }
        double d = 0.0;
        if (Number(f[2], d)) {
            EXPECT_GT(d, 100.0) << line;
        }
    }
    EXPECT_EQ(iFemale, 12);
}

// A tab-delimited line whose first field is empty keeps its fields in their columns: it is
// refused or kept apart, never read one column over (which would make a cohort of its year
// and take a year from its real cohort). The male cohort's other eleven years stay as they
// are in either case.
TEST_F(DataRoutes, ATabLineWithAnEmptyFirstFieldIsNeverShifted)
{
    const Kind& kind = kKinds[0];
    const QString bms = WriteSessionFile(kind, root + "/tab");
    const QString data = root + "/tab/rate_se.txt";
    std::vector<std::string> lines = Lines(Text(data));
    // The male cohort's last year, 2011, without its by-variable.
    const size_t iLine = 12;
    std::vector<std::string> f = Fields(lines.at(iLine));
    ASSERT_EQ(f.at(1), "2011");
    f[0].clear();
    lines[iLine] = Join(f);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    app_test::WriteBytes(data, text);
    const BatchRun run = RunBatch(home(), bms, QStringLiteral("C"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    // The lone line is a cohort of one year, which cannot be fitted: one line in the log.
    EXPECT_EQ(run.out.count(QStringLiteral("was not fitted")), 1) << run.out.toStdString();

    // Every exported value is the one the file holds for that year and cohort.
    std::map<std::pair<std::string, int>, double> inFile;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> in = Fields(lines[i]);
        if (in.size() >= 3) inFile[{in[0], std::stoi(in[1])}] = std::stod(in[2]);
    }
    std::set<int> maleYears;
    int iRows = 0;
    for (const std::string& line : Lines(Text(root + "/tab/rate_se.Export.Data.txt"))) {
        const std::vector<std::string> out = Fields(line);
        double dYear = 0.0, dRate = 0.0;
        if (out.size() < 4 || !Number(out[1], dYear) || !Number(out[2], dRate)) continue;
        ++iRows;
        SCOPED_TRACE(line);
        const int iYear = static_cast<int>(dYear);
        ASSERT_TRUE(iYear >= 2000 && iYear <= 2011);
        const std::string sex = out[0] == "0" || out[0] == "1" ? out[0] : std::string();
        const auto found = inFile.find({sex, iYear});
        ASSERT_NE(found, inFile.end());
        EXPECT_NEAR(dRate, found->second, 1e-9 * found->second);
        if (out[0] == "0") maleYears.insert(iYear);
    }
    EXPECT_GT(iRows, 24);
    EXPECT_EQ(maleYears.size(), 11u);
    EXPECT_EQ(maleYears.count(2011), 0u);
}

// A session whose numbers carry "," decimals and "." thousands separators (a session built
// from a data file on a decimal-comma desktop) refuses the female cohort, whose rates are
// written with "." decimals and twelve places. Its Data export shows the values the file
// holds, never the text with its "." removed (324800000000000 for "324.800000000000").
TEST_F(DataRoutes, ARefusedCohortShowsTheValuesOfTheFile)
{
    const QString bms = WriteSessionFile(kKinds[1], root + "/comma");
    const QString data = root + "/comma/crude.txt";
    std::vector<std::string> lines = Lines(Text(data));
    std::string text = lines[0] + "\n";
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line.rfind("0\t", 0) == 0)
            for (char& c : line)
                if (c == '.') c = ',';
        text += line + "\n";
    }
    app_test::WriteBytes(data, text);
    bmSession s(bms.toUtf8().constData());
    s.SetInt(S::DECIMAL_SEPARATOR, 1);
    s.SetInt(S::THOUSANDS_SEPARATOR, 0);
    s.Write(bms.toUtf8().constData());

    const BatchRun run = RunBatch(home(), bms, QStringLiteral("C"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_EQ(run.out.count(QStringLiteral("was not fitted")), 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Cohort 2 (1) was not fitted: "))) << run.out.toStdString();
    std::map<int, double> female;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> in = Fields(lines[i]);
        if (in.size() >= 3 && in[0] == "1") female[std::stoi(in[1])] = std::stod(in[2]);
    }
    int iRows = 0;
    for (const std::string& line : Lines(Text(root + "/comma/crude.Export.Data.txt"))) {
        const std::vector<std::string> out = Fields(line);
        double dYear = 0.0, dRate = 0.0;
        if (out.size() < 3 || out[0] != "1" || !Number(out[1], dYear)) continue;
        SCOPED_TRACE(line);
        ++iRows;
        if (out[2] == ".") continue;
        ASSERT_TRUE(Number(out[2], dRate));
        EXPECT_NEAR(dRate, female.at(static_cast<int>(dYear)), 1e-9 * dRate);
    }
    EXPECT_EQ(iRows, 12);
}

namespace {

// A labels export of a registry tool: the by-variable's labels in the data, a format
// section of its values, a decimal point in the numbers and a comma in a label.
void PlaceLabelsDictionary(const QString& folder, const std::vector<std::string>& rates)
{
    QDir().mkpath(folder);
    std::string dic = "[System]\nOutput filename=race.txt\n\n[Session Options]\nType=Rate\n\n[Export Options]\n"
                      "Variable format=labels\nField delimiter=tab\nMissing character=period\n"
                      "Variable names included=true\nRemove thousands separators=true\n\n[Variables]\nVar1Name=Race\n"
                      "Var2Name=Year\nVar3Name=Crude Rate\nVar4Name=Standard Error\n\n[Format=Race]\n"
                      "1=White, non-Hispanic\n2=Black, non-Hispanic\n\n[Format=Year]\n";
    for (int k = 0; k < 12; ++k) dic += std::to_string(k) + "=" + std::to_string(2000 + k) + "\n";
    app_test::WriteBytes(folder + "/race.dic", dic);
    std::string data = "Race\tYear\tCrude Rate\tStandard Error\n";
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 12; ++k)
            data += std::string(g == 0 ? "White, non-Hispanic" : "Black, non-Hispanic") + "\t" + std::to_string(2000 + k) +
                    "\t" + rates[static_cast<size_t>(12 * g + k)] + "\t2.000\n";
    app_test::WriteBytes(folder + "/race.txt", data);
}

} // namespace

// The label "White, non-Hispanic" held the first "," of the data, which made "," the
// decimal separator: every rate read 1000 times too large and the run reported success;
// and the labels of a format of values stopped the run ("Requesting line -1 of format").
// Now only numbers decide the separator: the export holds the file's own rates and
// standard errors; a file that writes one number each way is refused by name.
TEST_F(DataRoutes, ALabelsDictionaryReadsItsNumbersWithTheSeparatorItsNumbersUse)
{
    std::vector<std::string> rates;
    for (int i = 0; i < 24; ++i) {
        char text[32];
        // Hand-made values with three decimals: a rise of about 2 % a year in both groups.
        std::snprintf(text, sizeof text, "%.3f", (i < 12 ? 100.0 : 80.0) * std::pow(1.02, i % 12) + 0.338);
        rates.push_back(text);
    }
    const QString folder = root + "/labels";
    PlaceLabelsDictionary(folder, rates);
    const BatchRun run = RunBatch(home(), folder + "/race.dic", QStringLiteral("C"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    const std::vector<std::string> exported = Lines(Text(folder + "/race.Export.Data.txt"));
    // One line a year and group for each model fitted (the race by its format's value).
    ASSERT_GT(exported.size(), 24u);
    for (size_t i = 1; i < exported.size(); ++i) {
        SCOPED_TRACE(exported[i]);
        const std::vector<std::string> out = Fields(exported[i]);
        ASSERT_GE(out.size(), 5u);
        const int iGroup = std::stoi(out[0]) - 1;
        const int iYear = static_cast<int>(std::lround(std::stod(out[1]))) - 2000;
        ASSERT_TRUE(iGroup >= 0 && iGroup < 2 && iYear >= 0 && iYear < 12);
        const double dRate = std::stod(rates[static_cast<size_t>(12 * iGroup + iYear)]);
        EXPECT_NEAR(std::stod(out[2]), dRate, 1e-9 * dRate);
        EXPECT_NEAR(std::stod(out[4]), 2.0, 1e-12);
    }

    std::vector<std::string> mixed = rates;
    mixed[5] = "110,5";
    const QString refused = root + "/mixed";
    PlaceLabelsDictionary(refused, mixed);
    const BatchRun bad = RunBatch(home(), refused + "/race.dic", QStringLiteral("C"));
    EXPECT_NE(bad.exitCode, 0) << bad.out.toStdString();
    EXPECT_TRUE(bad.out.contains(QStringLiteral("The value \"110,5\" on line 7 of the data file"))) << bad.out.toStdString();
    EXPECT_TRUE(QDir(refused).entryList({"*.Export.*"}, QDir::Files).isEmpty());
}
