// Tests of the settings file: new file, repair, read rules, setters, safe rewrite, two writers.
#include "AppTestSupport.h"
#include "tests/support/BmReadOnlyFolder.h"

#include "app/bmRegistry.h"
#include "app/bmStartup.h"
#include "foundation/BmException.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using app_test::KeyLines;
using app_test::ReadBytes;
using app_test::WriteBytes;

namespace {

// The text goes over as UTF-8, which is also how the tests turn the registry's strings back into
// QString. The temporary byte array lives until the end of the full expression, so the pointer
// stays valid while the BmString is built.
BmString bm(const QString& text) { return BmString(text.toUtf8().constData()); }

// Every key of a new file with its value, in file order, as the settings file's
// description lists them (typed from that description, not from the code's tables).
std::vector<std::string> NewFileLines(const std::string& documents)
{
    // Each line has the form section|key|value, the form KeyLines gives for a settings file, so
    // the two lists can be compared string by string.
    std::vector<std::string> lines;
    // The position in this table is also the index the getters and setters take: index 1 is "Data
    // Tab Y Val Prec", as the check of the written forms shows. Key spellings, odd ones included,
    // are compared exactly and must not be tidied.
    const char* const output[51][2] = {
        {"Data Tab X Val Prec", "0"},
        {"Data Tab Y Val Prec", "2"},
        {"Model Tab Squared Error Prec", "4"},
        {"Model Tab Bendmark Value Prec", "0"},
        {"Model Tab Parameter Estimate Prec", "6"},
        {"Model Tab F Stat Prec", "7"},
        {"Model Tab Show Model Info", "1"},
        {"Model Tab Show Bendmarks", "1"},
        {"Model Tab Show Regular Coeffeicents", "1"},
        {"Model Tab Show APCs", "1"},
        {"Model Tab Segment Range Prec", "0"},
        {"Data Tab Show APCs", "0"},
        {"Data Tab APC Prec", "4"},
        {"Model Tab Show Covariance Matrix", "0"},
        {"Model Tab Covariance Prec", "6"},
        {"Model Tab Show Correlation Matrix", "0"},
        {"Model Tab Correlation Prec", "6"},
        {"Model Tab Show AAPCs", "1"},
        {"Model Tab AAPC Prec", "4"},
        {"AAPC Full Range", "1"},
        {"AAPC End Ranges", "192"},
        {"AAPC Start Ranges", "0"},
        {"AAPC Custom Ranges", "1"},
        {"AAPC StrL EndRanges", "9999"},
        {"AAPC StrL Start Ranges", "9999"},
        {"AAPC Strl Custom Ranges", "9999"},
        {"AAPC Strl Final Ranges", "9999"},
        {"Trend Tab Show Bendmarks", "1"},
        {"Trend Tab Bendmark Value Prec", "0"},
        {"Trend Tab APC Prec", "4"},
        {"Data Tab Standard Error Prec", "4"},
        {"Comparison Tab P-Value", "6"},
        {"Comparison Tab Significance Level", "7"},
        {"Data Tab Show SEs", "0"},
        {"Model Tab Jump Prec", "4"},
        {"Model Tab CR Prec", "5"},
        {"Model Tab Show Jump", "1"},
        {"Model Tab Show CR", "1"},
        {"Data Tab Matrix Prec", "4"},
        {"Data Tab Show Matrix", "1"},
        {"MADWD Prec", "3"},
        {"Trends Tab P > |t|", "6"},
        {"Trends Tab APC Range Prec", "0"},
        {"Trends Tab P-Value", "6"},
        {"Decimal Separator", "0"},
        {"Cluster Tab Parameter Estimate Prec", "0"},
        {"Cluster Tab Bendmark Value Prec", "0"},
        {"Cluster Tab APC Segment Range Prec", "0"},
        {"Cluster Tab APC Value Prec", "4"},
        {"Cluster Tab MADWD Prec", "3"},
        {"Cluster Tab Q Star Prec", "4"},
    };
    for (const auto& kv : output) lines.push_back(std::string("Output Display Options|") + kv[0] + "|" + kv[1]);
    // These keys differ from the similar ones of the first section in spelling as well as in
    // section. Their default is an empty text, so the expected line ends with the bar.
    for (const char* key : {"AAPC EndRanges", "AAPC Start Ranges", "AAPC Custom Ranges", "AAPC Final Ranges"}) {
        lines.push_back(std::string("Output String Options|") + key + "|");
    }
    // As above, position equals index: "Symbol Size" is 2 and "Legend X" is 14. Moving a row would
    // break the tests that use these numbers.
    const char* const graph[19][2] = {
        {"Color", "0"},
        {"Symbol", "1"},
        {"Symbol Size", "6"},
        {"Show Grid", "1"},
        {"Line Width", "1"},
        {"Show Legend", "1"},
        {"Legend Prec", "2"},
        {"Comp Symbol", "3"},
        {"Show APC Ranges", "1"},
        {"Legend Location", "0"},
        {"Bendmark Labels", "0"},
        {"Single Color", "1"},
        {"APC Segment Precision", "1"},
        {"CR Estimate Precision", "4"},
        {"Legend X", "-1"},
        {"Legend Y", "-1"},
        {"Font Title Size", "10"},
        {"Font Footnote Size", "8"},
        {"Font Legend Size", "8"},
    };
    for (const auto& kv : graph) lines.push_back(std::string("Graph Display Options|") + kv[0] + "|" + kv[1]);
    // Flags of this section are stored as the words true and false, unlike the 0 and 1 of the
    // display sections.
    const char* const filter[5][2] = {{"Valid All", "true"},
                                      {"Valid Final", "false"},
                                      {"Invalid", "true"},
                                      {"Excluded", "true"},
                                      {"Multiple", "false"}};
    for (const auto& kv : filter) lines.push_back(std::string("Filter Options|") + kv[0] + "|" + kv[1]);
    for (const char* key :
         {"Four Bendmarks", "Hudsons Method", "Coincident", "Splashscreen", "Many Cohorts", "Lower Permutations",
          "Default Font", "New Features 4910", "Many Observations", "BM Tips", "Final Selected Model Only"}) {
        lines.push_back(std::string("Nag Options|") + key + "|true");
    }
    // Both export sections hold the same sixteen keys with the same start value. That value has
    // five digits, 99999, while the display options and the thread count use 9999.
    for (const char* section : {"Export Data Options", "Export Excel Options"}) {
        for (const char* key :
             {"All Models in Same Column", "Output By Group Headers", "Remove Best Model Flags", "Remove BM Flags",
              "Models", "Line Delimiter", "Missing Character", "Field Delimiter", "By Variable Format", "Export Type",
              "Include Bendmark Estimates", "Graphs", "Use High Resolution Graphs", "High Resolution Graph Width",
              "High Resolution Graph Height", "Export Header Row"}) {
            lines.push_back(std::string(section) + "|" + key + "|99999");
        }
    }
    lines.push_back("MRU List|Number MRUs|0");
    // The folder depends on the machine and user running the test, so the caller passes it in
    // instead of a fixed text standing here.
    lines.push_back("UserData|Default Data Directory|" + documents);
    // What the repair adds to a file it has just created.
    lines.push_back("UserData|Number of Threads|9999");
    for (const char* key :
         {"Alpha Level Bendmark Locations", "Alpha Level APC", "Alpha Level AAPC", "Alpha Level Jump And CR"}) {
        // Written with six decimal places, the form WriteDouble gives for 0.05.
        lines.push_back(std::string("UserData|") + key + "|0.050000");
    }
    // The seed is stored as a whole number, although the session getter hands it back as a double.
    lines.push_back("UserData|Random Number Seed|7160");
    lines.push_back("UserData|BM Tip Index|0");
    lines.push_back("UserData|Welcome To Bendmark Shown#|0");
    lines.push_back("UserData|Final Selected Model Default|false");
    for (const char* key : {"Help Site", "Product Site", "Maker Site", "Download Page", "Mail Address", "J:", "P:"}) {
        lines.push_back(std::string("Locations|") + key + "|");
    }
    return lines;
}

std::string documents()
{
    // The path is cleaned because the expected line is compared as text, where a doubled or
    // trailing slash would count as a difference.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).toStdString();
}

// A new registry's file with one section's text replaced (or removed when text is empty).
std::string withSection(const std::string& file, const std::string& section, const std::string& text)
{
    // The brackets are part of the search, so a section name that also occurs inside a key or
    // value does not match.
    const size_t start = file.find("[" + section + "]");
    EXPECT_NE(start, std::string::npos) << section;
    // A section ends where the next line starting with a bracket begins. The two added characters
    // keep that line break with the section being cut, so the remainder starts exactly at "[".
    // With no later section, as for Locations, the cut runs to the end of the file.
    size_t end = file.find("\r\n[", start + 1);
    end = end == std::string::npos ? file.size() : end + 2;
    return file.substr(0, start) + text + file.substr(end);
}

// Removing the file first makes the constructor create one instead of repairing what is there. The
// new file also stays on disk at this path; callers take its text, alter it and write it back.
std::string newFileText(const QString& path)
{
    QFile::remove(path);
    bmRegistry settings(bm(path));
    return ReadBytes(path);
}

} // namespace

TEST(bmRegistry, NewFileHoldsEverySectionKeyAndDefaultInOrder)
{
    // Without this, settings left by an earlier test would be opened, and neither GetJustCreated
    // nor the defaults could be checked.
    app_test::RemoveSettings();
    bmRegistry settings;
    EXPECT_TRUE(settings.GetJustCreated());
    EXPECT_EQ(QString::fromUtf8(settings.GetPath().GetCString()), app_test::SettingsFile());
    const std::string text = ReadBytes(app_test::SettingsFile());
    const std::vector<std::string> expected = NewFileLines(documents());
    const std::vector<std::string> actual = KeyLines(text);
    // The sizes must agree before the loop, which indexes both lists; a mismatch ends the test
    // here instead of reading past the shorter one.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "line " << i;
    // Sections in order, the tenth last.
    const char* const sections[] = {"[Output Display Options]",
                                    "[Output String Options]",
                                    "[Graph Display Options]",
                                    "[Filter Options]",
                                    "[Nag Options]",
                                    "[Export Data Options]",
                                    "[Export Excel Options]",
                                    "[MRU List]",
                                    "[UserData]",
                                    "[Locations]"};
    // Each search starts where the previous header was found, so a header that stands too early in
    // the file is reported as missing.
    size_t at = 0;
    for (const char* s : sections) {
        const size_t found = text.find(s, at);
        EXPECT_NE(found, std::string::npos) << s;
        at = found;
    }
    // A second object neither creates nor changes anything.
    bmRegistry again;
    EXPECT_FALSE(again.GetJustCreated());
    EXPECT_EQ(ReadBytes(app_test::SettingsFile()), text);
}

// Cuts a new file down to an older shape, lets the constructor repair it, then checks both the
// file's lines and the getters. What the repair fills in differs by section, so the expected
// values are not simply those of a new file.
TEST(bmRegistry, RepairAddsWhatAnOlderFileLacks)
{
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    // Starting from a complete file leaves the sections not touched below in their current form,
    // so the repair has work only where the test made a gap.
    const std::string fresh = newFileText(path);
    // An older file: empty graph section, no nag or filter section, the old recent-file
    // count, and user data without the keys of later versions.
    std::string old = withSection(fresh, "Graph Display Options", "[Graph Display Options]\r\n\r\n");
    old = withSection(old, "Nag Options", "");
    old = withSection(old, "Filter Options", "");
    // The count stands under the older key "Num MRUs"; the current key "Number MRUs" is absent.
    old = withSection(old, "MRU List", "[MRU List]\r\nNum MRUs=3\r\nMRU File 1=/data/A.bms\r\n\r\n");
    // The directory differs from the default, which lets the test tell a kept value from one the
    // repair put back.
    old = withSection(old, "UserData", "[UserData]\r\nDefault Data Directory=/home/x/data\r\n\r\n");
    old = withSection(old, "Locations", "");
    WriteBytes(path, old);

    bmRegistry settings(bm(path));
    EXPECT_FALSE(settings.GetJustCreated());
    const std::vector<std::string> lines = KeyLines(ReadBytes(path));
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // Keys missing from a graph section that exists are filled with 9999, not with the new-file
    // defaults: "Color" would be 0 and "Symbol Size" 6 in a new file.
    for (const char* key : {"Color", "Symbol", "Symbol Size", "Legend X", "Font Legend Size"}) {
        EXPECT_TRUE(has(std::string("Graph Display Options|") + key + "|9999")) << key;
    }
    EXPECT_EQ(settings.GetSingleGraphDisplayOption(2), 9999.0);
    // The repair copies the old count to the new key and leaves the old line in place, so both
    // carry 3.
    EXPECT_TRUE(has("MRU List|Num MRUs|3"));
    EXPECT_TRUE(has("MRU List|Number MRUs|3"));
    EXPECT_EQ(settings.GetNumMRUs(), 3);
    EXPECT_TRUE(has("UserData|Default Data Directory|/home/x/data"));
    // A file that already has user data gets 4 for this key, while a newly created file gets 0.
    // GetTimesRun reads the same key.
    EXPECT_TRUE(has("UserData|Welcome To Bendmark Shown#|4"));
    EXPECT_EQ(settings.GetTimesRun(), 4);
    EXPECT_TRUE(has("UserData|Random Number Seed|7160"));
    // The whole nag section had been removed, so all eleven flags must come back as true.
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(settings.GetNagOption(i)) << i;
    // With its section gone, the filter keys return with their new-file defaults, including the
    // false of "Multiple".
    EXPECT_TRUE(has("Filter Options|Valid All|true"));
    EXPECT_TRUE(has("Filter Options|Multiple|false"));
    EXPECT_TRUE(has("Locations|Help Site|"));
}

TEST(bmRegistry, RepairChecksFilterKeysOnlyWhenTheSectionWasMissing)
{
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    const std::string fresh = newFileText(path);
    // The section is present but holds one of its five keys, and that one has the opposite of its
    // default, true.
    WriteBytes(path, withSection(fresh, "Filter Options", "[Filter Options]\r\nValid All=false\r\n\r\n"));
    bmRegistry settings(bm(path));
    const std::vector<std::string> lines = KeyLines(ReadBytes(path));
    int filterKeys = 0;
    // A reverse search limited to position 0 is a starts-with test, and its bool result adds 1 for
    // each filter line.
    for (const std::string& line : lines) filterKeys += line.rfind("Filter Options|", 0) == 0;
    EXPECT_EQ(filterKeys, 1);
    // Index 0 keeps the false from the file. Index 2, "Invalid", has no line and reads false,
    // although a new file would give it true.
    EXPECT_FALSE(settings.GetFilterOption(0));
    EXPECT_FALSE(settings.GetFilterOption(2));
}

// Writes each text under the first key of both sections and reads it back through index 0. The
// rule is a case-sensitive search for "true" within the value, not a comparison of the whole
// value.
TEST(bmRegistry, NagAndFilterValuesAreTrueWhenTheyContainLowerCaseTrue)
{
    struct Case {
        const char* value;
        bool expected;
    };
    // "untrue" counts as true because it contains the word, while "True" and "1" count as false.
    // The empty value stays false too: the key is present, so the repair does not replace it with
    // the default.
    const Case cases[] = {{"true", true}, {"True", false},  {"TRUE", false}, {"untrue", true},
                          {"", false},    {"false", false}, {"1", false}};
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    const std::string fresh = newFileText(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string text =
            withSection(fresh, "Nag Options", std::string("[Nag Options]\r\nFour Bendmarks=") + c.value + "\r\n\r\n");
        text =
            withSection(text, "Filter Options", std::string("[Filter Options]\r\nValid All=") + c.value + "\r\n\r\n");
        WriteBytes(path, text);
        bmRegistry settings(bm(path));
        EXPECT_EQ(settings.GetNagOption(0), c.expected);
        EXPECT_EQ(settings.GetFilterOption(0), c.expected);
    }
}

TEST(bmRegistry, FinalSelectedModelDefaultIgnoresLetterCase)
{
    struct Case {
        const char* value;
        bool expected;
    };
    // Here the whole value is compared without regard to case: "TRUE" is true and "untrue" is
    // false, the reverse of the nag and filter rule for both texts.
    const Case cases[] = {{"true", true}, {"True", true}, {"TRUE", true}, {"untrue", false}, {"false", false}};
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    const std::string fresh = newFileText(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WriteBytes(path,
                   withSection(fresh, "UserData",
                               std::string("[UserData]\r\nFinal Selected Model Default=") + c.value + "\r\n\r\n"));
        bmRegistry settings(bm(path));
        EXPECT_EQ(settings.GetFSMDefault(), c.expected);
    }
}

// Writes through each setter and reads back through the matching getter, then looks at the file
// itself. The values depend on the index, so a setter that hit a neighbouring key would show.
// Later checks rely on the values left by these loops.
TEST(bmRegistry, GettersAndSettersByIndexForEverySection)
{
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    QFile::remove(path);
    bmRegistry s(bm(path));
    for (int i = 0; i < 51; ++i) {
        // The fraction lets one stored value test three readings. For i = 0 the file holds 0.25,
        // which reads as 0.25, as the integer 0 and as false, so the bool reading follows the
        // truncated integer, not the double.
        s.SetSingleOutputDisplayOption(i, i + 0.25);
        EXPECT_DOUBLE_EQ(s.GetSingleOutputDisplayOption(i), i + 0.25);
        EXPECT_EQ(s.GetSingleOutputDisplayOptionInt(i), i);
        EXPECT_EQ(s.GetSingleOutputDisplayOptionBool(i), i != 0);
    }
    for (int i = 0; i < 19; ++i) {
        // Negative values show that the integer reading cuts towards zero: -14.5 gives -14, not
        // -15.
        s.SetSingleGraphDisplayOption(i, -i - 0.5);
        EXPECT_DOUBLE_EQ(s.GetSingleGraphDisplayOption(i), -i - 0.5);
        EXPECT_EQ(s.GetSingleGraphDisplayOptionInt(i), -i);
    }
    for (int i = 0; i < 4; ++i) {
        s.SetOutputDisplayOptionString(i, BmString(("1-" + std::to_string(i + 3)).c_str()));
        BmString value;
        s.GetOutputDisplayOptionString(i, value);
        EXPECT_STREQ(value.GetCString(), ("1-" + std::to_string(i + 3)).c_str());
    }
    for (int i = 0; i < 11; ++i) {
        s.SetNagOption(i, i % 2 == 0);
        EXPECT_EQ(s.GetNagOption(i), i % 2 == 0);
    }
    for (int i = 0; i < 5; ++i) {
        s.SetFilterOption(i, i % 2 == 1);
        EXPECT_EQ(s.GetFilterOption(i), i % 2 == 1);
    }
    // Both export sections are written in full before either is read. If they shared storage, the
    // data options would come back as 100 and up instead of 1 to 16.
    for (int i = 0; i < 16; ++i) {
        s.SetSingleExportOption(i, i + 1, bmRegistry::kExportData);
        s.SetSingleExportOption(i, 100 + i, bmRegistry::kExportExcel);
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(s.GetSingleExportOption(i, bmRegistry::kExportData), i + 1);
        EXPECT_EQ(s.GetSingleExportOption(i, bmRegistry::kExportExcel), 100 + i);
    }
    // All ten entries are written before the first is read, so an entry that overwrote another
    // would be noticed. The names carry capitals and blanks, which must survive unchanged.
    for (int i = 0; i < 10; ++i) s.SetMRUFile(i, BmString(("/Data/Mixed Case " + std::to_string(i) + ".bms").c_str()));
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(s.GetMRUFile(i).GetCString(), ("/Data/Mixed Case " + std::to_string(i) + ".bms").c_str());
    }
    // The count is a setting of its own: it takes 7 although ten recent files have just been
    // stored.
    s.SetNumMRUs(7);
    EXPECT_EQ(s.GetNumMRUs(), 7);
    s.SetNumThreads(3);
    EXPECT_EQ(s.GetNumThreads(), 3);
    s.SetUserDataPath("/srv/data");
    EXPECT_STREQ(s.GetUserDataPath().GetCString(), "/srv/data");
    // The four levels differ from each other so that swapped arguments would show. The second one,
    // 0.02, is checked further down as "Alpha Level APC" in the file's text.
    s.SetUserDataSessionPref(0.01, 0.02, 0.03, 0.04, 12345);
    double a = 0, b = 0, c = 0, d = 0, seed = 0;
    s.GetUserDataSessionPref(a, b, c, d, seed);
    EXPECT_DOUBLE_EQ(a, 0.01);
    EXPECT_DOUBLE_EQ(d, 0.04);
    EXPECT_DOUBLE_EQ(seed, 12345);
    s.SetFSMDefault(true);
    EXPECT_TRUE(s.GetFSMDefault());
    s.SetTimesRun(9);
    EXPECT_EQ(s.GetTimesRun(), 9);
    s.SetTipIndex(4);
    EXPECT_EQ(s.GetTipIndex(), 4);
    // A new file has no key for this value, so it reads 0 first; the setter then adds the key to
    // the section.
    EXPECT_EQ(s.GetVersionToUpdate(), 0);
    s.SetVersionToUpdate(5020);
    EXPECT_EQ(s.GetVersionToUpdate(), 5020);
    s.SetLocation(bmRegistry::HelpSite, "https://help.example.org");
    EXPECT_STREQ(s.GetLocation(bmRegistry::HelpSite).GetCString(), "https://help.example.org");

    // The written forms: six decimal places with a point, integers, true/false.
    const std::vector<std::string> lines = KeyLines(ReadBytes(path));
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // Index 1 was set to 1 + 0.25, and the file shows it with six places.
    EXPECT_TRUE(has("Output Display Options|Data Tab Y Val Prec|1.250000"));
    // Index 14 was set to -14 - 0.5, which also shows that the sign is written.
    EXPECT_TRUE(has("Graph Display Options|Legend X|-14.500000"));
    EXPECT_TRUE(has("UserData|Alpha Level APC|0.020000"));
    EXPECT_TRUE(has("UserData|Random Number Seed|12345"));
    // "Hudsons Method" is index 1, and the loop gave odd indexes false.
    EXPECT_TRUE(has("Nag Options|Hudsons Method|false"));
    EXPECT_TRUE(has("UserData|Version to Update|5020"));

    std::vector<double> all;
    // The bulk getter sizes the vector itself and keeps index order: entry 50 holds 50 + 0.25 from
    // the first loop.
    s.GetOutputDisplayOptions(all);
    ASSERT_EQ(all.size(), 51u);
    EXPECT_DOUBLE_EQ(all[50], 50.25);
    // The bulk setter wants all 51 values, so one entry is changed in the complete list that was
    // just read.
    all[3] = 8;
    s.SetOutputDisplayOptions(all);
    EXPECT_EQ(s.GetSingleOutputDisplayOptionInt(3), 8);
    // The same vector is passed again while it still holds 51 values; the getter must shrink it to
    // the 19 graph options.
    s.GetGraphDisplayOptions(all);
    ASSERT_EQ(all.size(), 19u);
    EXPECT_DOUBLE_EQ(all[18], -18.5);
}

TEST(bmRegistry, BadIndexesAndCountsAreRefusedWithTheirLimits)
{
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    bmRegistry s(bm(path));
    struct Case {
        // Each call is kept as a function object that refers to the registry above, so one loop
        // can run calls with different signatures. Most indexes are the first one past the end,
        // such as 11 for eleven nag options; -1 covers the lower side.
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { s.GetNagOption(11); }, "Nag option index 11 is outside 0 to 10."},
        {[&] { s.SetNagOption(-1, true); }, "Nag option index -1 is outside 0 to 10."},
        {[&] { s.GetSingleOutputDisplayOption(51); }, "Output display option index 51 is outside 0 to 50."},
        {[&] { s.GetSingleGraphDisplayOption(19); }, "Graph display option index 19 is outside 0 to 18."},
        {[&] { s.GetSingleExportOption(16, bmRegistry::kExportData); }, "Export option index 16 is outside 0 to 15."},
        {[&] { s.GetMRUFile(10); }, "Recent file index 10 is outside 0 to 9."},
        {[&] { s.SetOutputDisplayOptions(std::vector<double>(3)); },
         "3 output display options were given; the settings hold 51."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The exception is caught by hand because its message and call path are checked as well as
        // its type. The failure line is reached when the call returns normally, and the loop then
        // goes on with the next case.
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_STREQ(e.GetErrorMessage(), c.message);
            EXPECT_NE(std::string(e.GetCallpath()).find("bmRegistry"), std::string::npos);
        }
    }
}

TEST(bmRegistry, MissingSectionsReadAsTheirNotSetValuesAndSettersChangeNothing)
{
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    QFile::remove(path);
    bmRegistry s(bm(path));
    // The file is replaced while the registry object is alive. The getters below must see the new
    // content, so they cannot rely on values remembered from the constructor.
    WriteBytes(path, "[Other]\r\nx=1\r\n");
    // With the section missing, display options read 9999 and export options 99999, while flags
    // read false, counts 0 and texts empty.
    EXPECT_EQ(s.GetSingleOutputDisplayOption(0), 9999.0);
    EXPECT_EQ(s.GetSingleGraphDisplayOption(0), 9999.0);
    EXPECT_EQ(s.GetSingleExportOption(0, bmRegistry::kExportData), 99999);
    EXPECT_EQ(s.GetSingleExportOption(0, bmRegistry::kExportExcel), 99999);
    EXPECT_FALSE(s.GetNagOption(0));
    EXPECT_FALSE(s.GetFilterOption(0));
    EXPECT_EQ(s.GetNumThreads(), 0);
    EXPECT_EQ(s.GetNumMRUs(), 0);
    EXPECT_STREQ(s.GetUserDataPath().GetCString(), "");
    EXPECT_FALSE(s.GetFSMDefault());
    std::vector<double> all;
    s.GetOutputDisplayOptions(all);
    EXPECT_EQ(all, std::vector<double>(51, 9999.0));
    // A setter does not create a missing section, so the file still holds its one foreign key and
    // no exception is thrown.
    s.SetNumThreads(4);
    EXPECT_EQ(KeyLines(ReadBytes(path)), std::vector<std::string>{"Other|x|1"});
    // An absent key of a present section reads 0.
    WriteBytes(path, "[Output Display Options]\r\n[UserData]\r\n");
    // Same index family as above but a different answer: with the section present and the key
    // missing the value is 0, not 9999.
    EXPECT_EQ(s.GetSingleOutputDisplayOption(4), 0.0);
    EXPECT_EQ(s.GetVersionToUpdate(), 0);
}

TEST(bmRegistry, TextsReadAsTheCLibraryReadsThemInAnyLocale)
{
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
    };
    // Leading blanks are skipped and reading stops at the first character that does not fit. "1e3"
    // therefore gives the integer 1, because the integer reading stops at the "e", but the double
    // 1000. Text without a leading number gives 0 and no error.
    const Case cases[] = {
        {"12", 12, 12.0}, {"  7x", 7, 7.0},      {"-3.75", -3, -3.75}, {"+4", 4, 4.0},         {"abc", 0, 0.0},
        {"", 0, 0.0},     {"0.050000", 0, 0.05}, {"1e3", 1, 1000.0},   {"9999", 9999, 9999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bmRegistry::ReadInt(c.text), c.asInt);
        EXPECT_DOUBLE_EQ(bmRegistry::ReadDouble(c.text), c.asDouble);
    }
    EXPECT_EQ(bmRegistry::WriteDouble(0.05), "0.050000");
    EXPECT_EQ(bmRegistry::WriteDouble(-1), "-1.000000");
}

// Forces a write to fail partway by lowering the process's file-size limit, then checks that the
// failure reaches the caller and that neither the file nor the value read from it has changed.
TEST(bmRegistry, ARewriteThatFailsMidwayLeavesTheOldFileByteForByte)
{
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    bmRegistry s(bm(path));
    const std::string before = ReadBytes(path);
    // A file-size limit below the new file's size: the temporary file cannot be written whole.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // The 4000-character value makes the new file far longer than the old size plus 100, so it
    // cannot fit. The soft limit alone is lowered, which is why it can be raised again afterwards.
    small.rlim_cur = before.size() + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is noted in a flag and checked after the limit is back, since the limit applies
    // to whatever file this process writes.
    bool threw = false;
    try {
        s.SetUserDataPath(BmString(std::string(4000, 'd')));
    } catch (const BmException&) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadBytes(path), before);
    // The getter still returns the folder from creation, so the refused value is not served from
    // memory either.
    EXPECT_STREQ(s.GetUserDataPath().GetCString(), documents().c_str());
}

TEST(bmRegistry, ARewriteIntoAReadOnlyFolderLeavesTheOldFile)
{
    const QString folder = app_test::FreshFolder();
    const QString path = folder + "/Settings.ini";
    bmRegistry s(bm(path));
    const std::string before = ReadBytes(path);
    {
        bm_test::ReadOnlyFolder ro(folder.toStdString());
        // The superuser may write into a folder despite its permission bits. The expected failure
        // would then not occur, so the test is skipped instead of failing.
        if (!ro.Effective()) GTEST_SKIP() << "this file system cannot make a folder read-only for the superuser";
        // The value must differ from the stored 9999: setting what is already stored writes
        // nothing and would not throw.
        EXPECT_THROW(s.SetNumThreads(2), BmException);
    }
    EXPECT_EQ(ReadBytes(path), before);
}

// Opens files whose structure cannot be read and checks that the object still works on defaults,
// that neither constructor nor setters touch the bytes, and that the user is told one time per
// file.
TEST(bmRegistry, AnUnparsableFileIsNeverOverwrittenAndTheDefaultsServe)
{
    const char* const broken[] = {
        "Number of Threads=4\r\n[UserData]\r\n",                // a line before the first section
        "[Nag Options]\r\nSplashscreen=false\r\n[UserData\r\n", // no closing bracket
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        // The prompter must exist before the registry, because the constructor already raises the
        // notice. It answers in place of a dialog and keeps the requests for the checks at the
        // end.
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        const QString path = app_test::FreshFolder() + "/Settings.ini";
        WriteBytes(path, text);
        bmRegistry s(bm(path));
        EXPECT_TRUE(s.GetFileUnusable());
        EXPECT_EQ(ReadBytes(path), text);
        // The defaults of a new file serve the getters.
        EXPECT_TRUE(s.GetNagOption(3));
        EXPECT_EQ(s.GetSingleGraphDisplayOptionInt(2), 6);
        // Likewise the 4 in the first text is passed over for the default.
        EXPECT_EQ(s.GetNumThreads(), 9999);
        EXPECT_EQ(s.GetSingleExportOption(0, bmRegistry::kExportData), 99999);
        // Setters on such a file return without an exception and without writing.
        s.SetNumThreads(2);
        s.SetNagOption(3, false);
        EXPECT_EQ(ReadBytes(path), text);
        // A second object for the same path must not repeat the notice, so the count below covers
        // both objects.
        bmRegistry again(bm(path));
        EXPECT_EQ(ReadBytes(path), text);
        // Said once for the file, as a warning naming it.
        ASSERT_EQ(prompter.Count(), 1u);
        const PromptRequest notice = prompter.Last();
        EXPECT_EQ(notice.dialog, "dlgException");
        EXPECT_EQ(notice.title, "Warning!");
        EXPECT_TRUE(notice.detail.contains(path)) << notice.detail.toStdString();
        EXPECT_TRUE(notice.detail.contains("leaves the file as it is"));
    }
}

TEST(bmRegistry, TheUnusableFileNoticeWaitsUntilTheLockIsReleased)
{
    // A dialog shown while the lock is held would hold up a second instance.
    struct LockWatchingPrompter : AnsweringPrompter {
        QString lockFile;
        int shownWhileLocked = 0;
        // Looks for the lock file at the moment a dialog would open, then passes the request on so
        // that it is still counted and answered. QLockFile removes its file on unlocking, so the
        // file's presence stands for a held lock.
        int RunDialog(const PromptRequest& request, const std::function<int()>& show) override
        {
            if (QFile::exists(lockFile)) ++shownWhileLocked;
            return AnsweringPrompter::RunDialog(request, show);
        }
    };
    // The three rounds cover the places that can discover the broken file: 0 the constructor, 1 a
    // getter, 2 a setter.
    for (int when = 0; when < 3; ++when) {
        SCOPED_TRACE(when);
        LockWatchingPrompter prompter;
        ScopedPrompter scope(prompter);
        const QString path = app_test::FreshFolder() + "/Settings.ini";
        // This must be the name the registry gives its lock file. With another name the prompter
        // would find nothing and the zero below would prove nothing.
        prompter.lockFile = path + ".lock";
        WriteBytes(path, "stray line\r\n");
        if (when == 0) {
            bmRegistry s(bm(path)); // constructor
        } else {
            // Created while the file was usable, broken afterwards: a getter or a setter says so.
            QFile::remove(path);
            bmRegistry s(bm(path));
            WriteBytes(path, "stray line\r\n");
            if (when == 1)
                (void)s.GetNumThreads();
            else
                s.SetNumThreads(3);
        }
        // The count is checked too, since zero notices under the lock means something only if a
        // notice was shown at all.
        EXPECT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.shownWhileLocked, 0);
    }
}

// Runs two writers against one file, each on its own section. A writer that put back an older copy
// of the file would wipe out the other's latest values, which the final checks would show.
TEST(bmRegistry, TwoProcessesWritingDifferentKeysLoseNothing)
{
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    {
        // The file is created and this object destroyed before the writers start, so they compete
        // over changes and not over creation.
        bmRegistry create(bm(path));
    }
    constexpr int kCount = 200;
    QProcess a, b;
    // Both processes are started before either is waited for, so that their writes can overlap.
    a.start(BM_REGISTRY_WRITER, {path, "output", QString::number(kCount)});
    b.start(BM_REGISTRY_WRITER, {path, "export", QString::number(kCount)});
    // The limit is in milliseconds, ten minutes, and ends the test if a writer hangs.
    ASSERT_TRUE(a.waitForFinished(600000));
    ASSERT_TRUE(b.waitForFinished(600000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    bmRegistry s(bm(path));
    EXPECT_FALSE(s.GetFileUnusable());
    // Step i wrote key i % n with the value i: each key holds the last such i below 200.
    for (int j = 0; j < 51; ++j) {
        // Finds the largest i up to 199 with i % 51 == j. For j = 0, 199 / 51 is 3, giving 153;
        // for j = 46, 153 / 51 is 3, giving 199; for j = 47, 152 / 51 is 2, giving 149.
        const int last = j + 51 * ((kCount - 1 - j) / 51);
        EXPECT_EQ(s.GetSingleOutputDisplayOption(j), last) << j;
    }
    for (int j = 0; j < 16; ++j) {
        // The same with sixteen keys: j = 7 gives 7 + 16 * 12 = 199, and j = 8 gives 8 + 16 * 11 =
        // 184.
        const int last = j + 16 * ((kCount - 1 - j) / 16);
        EXPECT_EQ(s.GetSingleExportOption(j, bmRegistry::kExportData), last) << j;
    }
    // The number of keys must still be that of a new file, so no key was lost or written twice.
    EXPECT_EQ(KeyLines(ReadBytes(path)).size(), NewFileLines(documents()).size());
}

// On a new system the documents folder may not exist yet: Export then proposed a path inside
// it, the options page refused the program's own default and the file dialogs opened on a
// missing folder. A new settings file names a default data folder that exists.
TEST(bmRegistry, ANewSettingsFileNamesADataFolderThatExists)
{
    app_test::RemoveSettings();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty path would make QDir stand for the current directory, and the next step deletes
    // recursively, so the test must stop here in that case.
    ASSERT_FALSE(documents.isEmpty());
    QDir(documents).removeRecursively();
    // If the folder were still there, the last check would pass without the constructor having
    // done anything.
    ASSERT_FALSE(QFileInfo(documents).isDir());
    bmRegistry settings;
    ASSERT_TRUE(settings.GetJustCreated());
    const QString folder = QString::fromUtf8(settings.GetUserDataPath().GetCString());
    // The setting must name the usual documents folder in cleaned form; another folder that
    // happens to exist would not do.
    EXPECT_EQ(folder, QDir::cleanPath(documents));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

namespace {

// Every rewrite replaces the file by a rename: a new inode. An untouched file keeps its own.
struct FileVersion {
    ino_t inode = 0;
    long long modified = 0;
    // Both parts must match. The time covers a write into the same file, which would keep the
    // inode.
    bool operator==(const FileVersion& other) const { return inode == other.inode && modified == other.modified; }
};

FileVersion VersionOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast comes
    // before the multiplication so that it is done in long long.
    return {status.st_ino, static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}

} // namespace

// Every lookup made a registry object whose constructor took the lock and rewrote the file,
// and failed when another instance held the lock: parallel batches lost entries. Opening a
// complete file and reading it need no lock and write nothing; a setter to the value a
// setting holds writes nothing either; a real change rewrites its key alone and keeps what
// another instance wrote meanwhile.
TEST(bmRegistry, OpeningAndLookingUpWriteNothingNeedNoLockAndAChangeKeepsAnotherInstancesWrites)
{
    const QString path = app_test::FreshFolder() + "/Settings.ini";
    {
        bmRegistry create(bm(path));
    }
    const FileVersion created = VersionOf(path);
    {
        // A separate lock object plays the other instance and holds the lock until the block ends.
        // Waiting time 0 means the lock must be free at once, which also shows that the creating
        // object has released it.
        QLockFile other(path + ".lock");
        ASSERT_TRUE(other.tryLock(0));
        for (int i = 0; i < 30; ++i) {
            // A new object in each round runs the constructor again, so opening the file is tested
            // under the foreign lock as well as reading it.
            bmRegistry lookup(bm(path));
            EXPECT_EQ(lookup.GetNumThreads(), 9999);
            EXPECT_TRUE(lookup.GetNagOption(3));
        }
        bmRegistry same(bm(path));
        // Both values are the ones already stored. A setter that tried to take the lock or rewrite
        // the file would fail here or change the file's version.
        same.SetNumThreads(9999);
        same.SetNagOption(3, true);
        // Compared while the foreign lock is still held, after all openings, lookups and the two
        // setters.
        EXPECT_TRUE(VersionOf(path) == created);
    }
    // Another instance changes a setting; this one changes another and keeps it.
    std::string text = ReadBytes(path);
    const std::string seed = "Random Number Seed=7160";
    ASSERT_NE(text.find(seed), std::string::npos);
    // The direct write stands for the other instance's change; the new seed differs from the
    // default, so a rewrite from defaults would be noticed.
    text.replace(text.find(seed), seed.size(), "Random Number Seed=4242");
    WriteBytes(path, text);
    bmRegistry s(bm(path));
    s.SetNumThreads(3);
    const std::string after = ReadBytes(path);
    EXPECT_NE(after.find("Random Number Seed=4242\r\n"), std::string::npos);
    EXPECT_NE(after.find("Number of Threads=3\r\n"), std::string::npos);
    std::string expected = text;
    // "Number of Threads=9999" has 22 characters. Comparing the complete text after this one
    // replacement shows that the order, line ends and other values were left alone.
    expected.replace(expected.find("Number of Threads=9999"), 22, "Number of Threads=3");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(bmRegistry(bm(path)).GetNumThreads(), 3);
}

// A settings file far larger than settings are, with an overlong line or a NUL byte (which
// cut a value short and left its key twice on the next rewrite) is damaged: the defaults
// take its place with one warning, and the old file stays beside it byte for byte.
TEST(bmRegistry, ADamagedFileIsReplacedByTheDefaultsAndKeptBesideIt)
{
    // The current length goes into each key name, so the keys differ: the first is "Padding Key
    // 12", after the 12 bytes of the header line. The file is thus too large without also having
    // duplicate keys.
    std::string big = "[UserData]\r\n";
    while (big.size() <= 1024 * 1024) big += "Padding Key " + std::to_string(big.size()) + "=x\r\n";
    // The length is given because the text contains a NUL; built from the literal alone, the
    // string would end there and the case would test nothing.
    const std::string nul = std::string("[UserData]\r\nNumber of Threads=4\0junk\r\n", 36);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"over 1 MiB", big},
        {"a line over 64 KiB", "[UserData]\r\nDefault Data Directory=" + std::string(70000, 'd') + "\r\n"},
        {"a NUL byte", nul},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        const QString path = app_test::FreshFolder() + "/Settings.ini";
        WriteBytes(path, c.text);
        bmRegistry s(bm(path));
        // Unlike a file that cannot be parsed, a damaged one is replaced, so the registry works on
        // a usable file again and does not report it as unusable.
        EXPECT_FALSE(s.GetFileUnusable());
        // In the NUL case the old text has a thread count of 4; the default shows that nothing was
        // carried over from the damaged file.
        EXPECT_EQ(s.GetNumThreads(), 9999);
        EXPECT_EQ(KeyLines(ReadBytes(path)), NewFileLines(documents()));
        EXPECT_EQ(ReadBytes(path + ".damaged"), c.text);
        // By now the path holds a complete new file, so opening it again must add no second
        // warning.
        bmRegistry again(bm(path));
        ASSERT_EQ(prompter.Count(), 1u);
        EXPECT_EQ(prompter.Last().title, "Warning!");
        EXPECT_TRUE(prompter.Last().detail.contains(path + ".damaged")) << prompter.Last().detail.toStdString();
    }
}

// A batch that cannot write a setting (here a folder that cannot be written) goes on and
// says so; outside a batch the caller is told by the exception, as before.
TEST(bmRegistry, ABatchThatCannotWriteASettingGoesOnAndSaysSo)
{
    const QString folder = app_test::FreshFolder();
    const QString path = folder + "/Settings.ini";
    {
        // The complete file has to exist before the folder becomes read-only. The constructor
        // further down then has nothing to write and succeeds.
        bmRegistry create(bm(path));
    }
    const std::string before = ReadBytes(path);
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bm_test::ReadOnlyFolder ro(folder.toStdString());
    if (!ro.Effective()) GTEST_SKIP() << "this file system cannot make a folder read-only for the superuser";
    // This flag marks a batch as running and decides how the failed write below is reported. It is
    // cleared right after the call, before an assertion that could end the test early and leave it
    // set for later tests.
    SetMultiSessionExecuteInProgress(true);
    bmRegistry s(bm(path));
    EXPECT_NO_THROW(s.SetNumThreads(2));
    SetMultiSessionExecuteInProgress(false);
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, "Warning!");
    EXPECT_TRUE(prompter.Last().detail.contains("The run goes on with the setting unchanged"))
        << prompter.Last().detail.toStdString();
    EXPECT_EQ(ReadBytes(path), before);
    // The folder is still read-only and 3 still differs from the stored value, so the same failure
    // occurs with the flag off and now reaches the caller as an exception.
    EXPECT_THROW(s.SetNumThreads(3), BmException);
}
