// Dictionary file reader: both layouts, label sections, session types, variable lookups and the reader's messages.
#include "session/RDKExportDict.h"
#include "tests/support/BmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// Expected paths are compared as text, so BM_TEST_DATA_DIR has to be spelled the way the reader
// reports the folder.
std::string Data(const std::string& name) { return std::string(BM_TEST_DATA_DIR) + "/" + name; }

using bm_test::MessageOf;

// A dictionary file with the given text.
using TempDict = bm_test::TempTextFile;

// The fixtures name their data files relative to their own folder.
class InDataDir : public testing::Test {
protected:
    // The working directory belongs to the whole process, so it is saved before the change. A
    // fatal failure here makes gtest skip the test body, and no fixture is then opened from the
    // wrong folder.
    void SetUp() override
    {
        // getcwd returns null when the path does not fit in the buffer, and the assertion then
        // stops the setup before chdir.
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        m_cwd = buffer;
        ASSERT_EQ(chdir(BM_TEST_DATA_DIR), 0);
    }
    // gtest calls this even after a failed test body, so the next test starts from the original
    // folder.
    void TearDown() override { ASSERT_EQ(chdir(m_cwd.c_str()), 0); }

private:
    // Folder to return to, set in SetUp before the first chdir.
    std::string m_cwd;
};

// These three blocks are joined with + to build dictionaries. Each ends in a blank line, so the
// next section header starts on a line of its own whatever the order.
const std::string kSystem = "[System]\nOutput filename=/tmp/x.txt\n\n";
const std::string kExport = "[Export Options]\nVariable format=numeric\nField delimiter=comma\n\n";
// Names are numbered from 1 without a gap, so a dictionary that uses this block reports three
// variables.
const std::string kVars = "[Variables]\nVar1Name=Year\nVar2Name=Sex\nVar3Name=Count\n\n";

using RDKExportDictTest = InDataDir;

TEST_F(RDKExportDictTest, ExportLayout)
{
    // Opened by a bare file name, while the getters below must return it joined to the data
    // folder.
    RDKExportDict d("dict_freq.dic");
    EXPECT_EQ(d.GetSessionType(), 4);
    EXPECT_EQ(std::string(d.GetDataFileName()), Data("dict_freq.txt"));
    EXPECT_EQ(std::string(d.GetDictionaryFileName()), Data("dict_freq.dic"));
    EXPECT_EQ(std::string(d.GetDatabaseName()), "Test Database");
    // Fatal check, because GetElement(1) below reads the second title; elements count from 0 here,
    // unlike variables.
    ASSERT_EQ(d.GetTitles().GetNumElements(), 2u);
    EXPECT_EQ(std::string(d.GetTitles().GetElement(1)), "Sex by year");
    EXPECT_EQ(d.GetFieldDelimiter(), ',');
    EXPECT_EQ(std::string(d.GetMissingString()), ".");
    EXPECT_TRUE(d.VarNamesIncluded());
    EXPECT_TRUE(d.RemoveThousandsSeparators());
    EXPECT_TRUE(d.IsUnixFileFormat());
    EXPECT_FALSE(d.IsGZipped());
    EXPECT_EQ(d.GetVariableFormat(), RDKExportDict::VAR_NUMERIC);
    EXPECT_EQ(std::string(d.GetSessionOptionsSection().GetString("Type")), "Frequency");
    // Fatal check, because the lookups below use variable numbers that start at 1: 1 is Sex, 2 is
    // Year and 3 is Count.
    ASSERT_EQ(d.GetNumVariables(), 4);
    EXPECT_EQ(std::string(d.GetVariable(2).GetName()), "Year");
    // Label sections under "Format=Name" and "Format=\"Name\"", data type I.
    ASSERT_TRUE(d.GetVariable(1).HasFormat());
    EXPECT_EQ(d.GetVariable(1).GetFormat().GetDataType(), 'I');
    // GetLabel takes this string as its second argument; the failing calls in the table below
    // reuse it through the lambda capture.
    BmString label;
    EXPECT_EQ(std::string(d.GetVariable(1).GetLabel(1, label)), "Female");
    ASSERT_TRUE(d.GetVariable(2).HasFormat());
    EXPECT_EQ(d.GetVariable(2).GetFormat().GetNumLines(), 3);
    EXPECT_FALSE(d.GetVariable(3).HasFormat());

    // Statistic and table variables of a Frequency session.
    EXPECT_EQ(d.GetNumCalculatedVariables(), 1);
    // In this dictionary one calculated and three table variables add up to the four variables.
    // Each group is numbered from 1 on its own, so Count is variable 3 but calculated variable 1.
    EXPECT_EQ(d.GetNumTableVariables(), 3);
    EXPECT_EQ(std::string(d.GetCalculatedVariable(1).GetName()), "Count");
    EXPECT_EQ(std::string(d.GetTableVariable(3).GetName()), "Standard Error");
    // The position is the number GetVariable accepts, and -1 means the name is absent.
    EXPECT_EQ(d.GetVariablePosition("Count"), 3);
    EXPECT_EQ(d.GetVariablePosition("Rate"), -1);

    // Each call is wrapped in a lambda so that it runs inside MessageOf, which yields the error
    // text. The index messages show the shift from numbers starting at 1 to a vector starting at
    // 0: GetVariable(0) reports index -1 and GetVariable(5) reports index 4, with 0 to 3 valid for
    // four variables.
    struct Case {
        std::function<void()> call;
        const char* expected;
    } errors[] = {
        {[&] { d.GetVariable("Rate"); }, "Unable to find Variable Rate in Dictionary file."},
        {[&] { d.GetVariable(0); }, "Index -1 out of range; vector is from 0 to 3"},
        {[&] { d.GetVariable(5); }, "Index 4 out of range; vector is from 0 to 3"},
        {[&] { d.GetCalculatedVariable(2); }, "Attempt to get Calculated variable 2 of 1 Calculated variables."},
        {[&] { d.GetCalculatedVariable(BmString("Year")); }, "Calculated variable Year not found."},
        {[&] { d.GetTableVariable(BmString("Count")); }, "Table variable Count not found."},
        {[&] { d.GetTableVariable(4); }, "Attempt to get Table variable 4 of 3 Table variables."},
        {[&] { d.GetVariable(3).GetFormat(); }, "Variable \"Count\" does not have a format."},
        {[&] { d.GetVariable(1).GetLabel(7, label); }, "Requesting label for value 7 and variable Sex format."},
        {[&] { d.GetVariable(3).GetLabel(0, label); }, "No format exists for Count."},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(MessageOf(c.call), c.expected);
    }

    // Kept after the error table, whose messages count on four variables. Removal shifts the later
    // ones down, so Year moves from number 2 to number 1.
    const RDKVariable removed = d.RemoveVariable(1);
    EXPECT_EQ(std::string(removed.GetName()), "Sex");
    EXPECT_EQ(std::string(d.GetVariable(1).GetName()), "Year");
    // A relative name set later is resolved against the same folder as one read from the file.
    d.SetDataFileName("other.txt");
    EXPECT_EQ(std::string(d.GetDataFileName()), Data("other.txt"));
}

TEST_F(RDKExportDictTest, IniLayout)
{
    // The second argument selects the ini layout, which looks for a "[Datafile Options]" section
    // where the other layout wants "[System]".
    RDKExportDict d("dict_ini.dic", true);
    EXPECT_EQ(d.GetSessionType(), 0);
    EXPECT_EQ(std::string(d.GetDataFileName()), Data("dict_ini.txt"));
    // Without a matrix file or database the getters return a fixed text, not an empty string, so
    // callers cannot test for emptiness.
    EXPECT_EQ(std::string(d.GetMatrixFileName()), "No Matrix File");
    EXPECT_EQ(std::string(d.GetDatabaseName()), "No Database Used");
    EXPECT_EQ(std::string(d.GetMissingString()), "NA");
    EXPECT_TRUE(d.RemoveThousandsSeparators());
    ASSERT_EQ(d.GetNumVariables(), 5);
    // The list itself is indexed from 0, but the positions in it count from 1: the value 5 is the
    // last of the five variables.
    ASSERT_EQ(d.GetByVarPositions().GetNumElements(), 2u);
    EXPECT_EQ(d.GetByVarPositions().GetElement(0), 2);
    EXPECT_EQ(d.GetByVarPositions().GetElement(1), 5);
    EXPECT_EQ(d.GetIndependentVarPosition(), 1);
    EXPECT_EQ(d.GetCountVarPosition(), 4); // the later "count" wins
    // -1 stands for a role or flag the dictionary does not give.
    EXPECT_EQ(d.GetPopulationVarPosition(), -1);
    EXPECT_EQ(d.GetStandardPopulationFlag(), -1);
    EXPECT_TRUE(d.GetVariable(2).HasFormat());

    const IniSessionDict& s = d.GetIniSessionDict();
    EXPECT_EQ(std::string(s.sModel), "ln");
    EXPECT_EQ(s.iMethod, 1);
    EXPECT_EQ(s.iEarlyStopping, 1); // read because the method is Hudson's
    EXPECT_TRUE(s.bPairwise);
    EXPECT_EQ(s.iPairwiseType, 1); // "yes" is not "parallel"
    EXPECT_EQ(s.iCIMethod, 3);
    EXPECT_EQ(s.iEmpiricalQuantile, 1);
    EXPECT_TRUE(s.bEmpQFinalModelOnly);
    EXPECT_EQ(s.iRunType, 1);
    EXPECT_EQ(s.iHeterErrorOption, 2);
    // Position of the variable holding the errors. It is mandatory for at least some error
    // options: "poisson rate" without it is refused in the next test.
    EXPECT_EQ(s.iHeterErrorVarLocation, 4);
    EXPECT_EQ(s.iModelSelectionMethod, 0);
    // Differs from the default of 4499, so the value was read from the file.
    EXPECT_EQ(s.iNumPermutations, 999);
    EXPECT_EQ(s.iRatesPerN, 100000);
    EXPECT_TRUE(s.bJumpModel);
    // Still the default of the session options, although the dictionary's own data file name was
    // read above.
    EXPECT_EQ(std::string(s.sDataFileName), "EMPTY");
}

TEST_F(RDKExportDictTest, IniSessionOptionRules)
{
    // Each options text is written to a temporary file and read by IniSessionDict directly,
    // without a surrounding dictionary. A check looks only at the fields its row is about.
    struct Case {
        const char* name;
        std::string options;
        std::function<void(const IniSessionDict&)> check;
    } cases[] = {
        {"no section keeps the defaults", "",
         [](const IniSessionDict& s) {
             EXPECT_EQ(std::string(s.sDataFileName), "EMPTY");
             EXPECT_EQ(std::string(s.sModel), "ln");
             // The defaults in this row are what the other rows fall back on when an option is
             // empty or ignored.
             EXPECT_EQ(s.iRandomSeed, 7160);
             EXPECT_EQ(s.iMaxBendmarks, -1);
             EXPECT_EQ(s.iRatesPerN, 100000);
         }},
        {"early stopping ignored under grid search", "[Session Options]\nmethod=grid\nearly stopping=curtailed\n",
         [](const IniSessionDict& s) { EXPECT_EQ(s.iEarlyStopping, 2); }},
        {"pairwise empty", "[Session Options]\npairwise=\npairwise significance level=0.5\n",
         [](const IniSessionDict& s) {
             EXPECT_FALSE(s.bPairwise);
             // The file says 0.5, but with pairwise left empty the level is not taken and the
             // default 0.05 stays.
             EXPECT_EQ(s.dPairwiseSignificanceLevel, 0.05);
         }},
        {"ci method parametric", "[Session Options]\nci method=parametric\n",
         [](const IniSessionDict& s) {
             EXPECT_EQ(s.iCIMethod, 0);
             EXPECT_FALSE(s.bEmpQFinalModelOnly);
         }},
        {"rates per n empty", "[Session Options]\nrates per n=\nautocorr errors=Estimated\ndata shift=0.5\n",
         [](const IniSessionDict& s) {
             // An empty value counts as not given and keeps the default; text that is not a number
             // is an error, as the table below shows.
             EXPECT_EQ(s.iRatesPerN, 100000);
             // "Estimated" is a word accepted in place of a number, and it reads as 1.0. Other
             // words, such as "none", are refused.
             EXPECT_EQ(s.dAutocorrelation, 1.0);
             EXPECT_EQ(s.dDataShift, 0.5);
         }},
        {"permutation levels only with the permutation test", "[Session Options]\nnum permutations=10\n",
         [](const IniSessionDict& s) { EXPECT_EQ(s.iNumPermutations, 4499); }},
        {"numbers with blanks, signs, exponents and an integral point",
         "[Session Options]\nmodel selection method=permutation test\nnum permutations=999.0\n"
         "permutations significance level=5e-2\nmin obs end=+3\ndata shift=-0.25\nrandom number generator seed=-7\n",
         [](const IniSessionDict& s) {
             // An integer option accepts a decimal point when the fraction is zero, so 999.0
             // passes while 1.5 is refused below.
             EXPECT_EQ(s.iNumPermutations, 999);
             // Exact comparison works because 5e-2 and the literal 0.05 round to the same double.
             EXPECT_EQ(s.dPermSignificanceLevel, 0.05);
             EXPECT_EQ(s.iMinObsEnd, 3);
             EXPECT_EQ(s.dDataShift, -0.25);
             EXPECT_EQ(s.iRandomSeed, -7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDict file(c.options);
        IniSessionDict s(file.Path());
        c.check(s);
    }

    // Messages name the file, the value and the option. Words are echoed in lower case, so AIC
    // comes back as aic. Ranges differ by option: 50000 exceeds the 16-bit limit of 32767 for
    // permutations, and 3000000000 exceeds the 32-bit limit of 2147483647 for resamples.
    struct Error {
        std::string options;
        std::string expected;
    } errors[] = {
        {"[Session Options]\nmethod=exhaustive\n", "Error in ini file: %s.  exhaustive is not a valid value for variable 'Method'."},
        {"[Session Options]\nmodel selection method=AIC\n",
         "Error in ini file: %s.  aic is not a valid value for variable 'Model selection method'."},
        {"[Session Options]\nmethod=hudsons\nearly stopping=never\n",
         "Error in ini file: %s.  never is not a valid value for variable 'Early stopping'."},
        {"[Session Options]\nhet error=poisson rate\n", "Variable definition \"[het error variable location]\" not found in %s"},
        // A number that is not one would read as 0 (or its leading digits) and change the
        // run silently: refused, naming the value and the option.
        {"[Session Options]\nnum cores=auto\n", "Error in ini file: %s.  auto is not a valid value for variable 'Num cores'."},
        {"[Session Options]\ndata shift=0,5\n", "Error in ini file: %s.  0,5 is not a valid value for variable 'Data shift'."},
        {"[Session Options]\nmaximum bendmarks=3 bendmarks\n",
         "Error in ini file: %s.  3 bendmarks is not a valid value for variable 'Maximum bendmarks'."},
        {"[Session Options]\nmin obs end=1.5\n", "Error in ini file: %s.  1.5 is not a valid value for variable 'Min obs end'."},
        {"[Session Options]\nautocorr errors=none\n",
         "Error in ini file: %s.  none is not a valid value for variable 'Autocorr errors'."},
        {"[Session Options]\nrates per n=nan\n", "Error in ini file: %s.  nan is not a valid value for variable 'Rates per n'."},
        {"[Session Options]\nmodel selection method=permutation test\nnum permutations=50000\n",
         "Error in ini file: %s.  50000 is outside the range of variable 'Num permutations', [-32768, 32767]."},
        {"[Session Options]\nnumber of resamples=3000000000\n",
         "Error in ini file: %s.  3000000000 is outside the range of variable 'Number of resamples', [-2147483648, "
         "2147483647]."},
        {"[Session Options]\nhet error=standard error\nhet error variable location=x\n",
         "Error in ini file: %s.  x is not a valid value for variable 'Het error variable location'."},
    };
    for (const Error& e : errors) {
        TempDict file(e.options);
        std::string expected = e.expected;
        // Each row must contain %s: without it find returns npos and replace throws
        // std::out_of_range.
        expected.replace(expected.find("%s"), 2, file.Path());
        SCOPED_TRACE(expected);
        // The object is built inside the lambda because the constructor itself reads the file and
        // reports the error.
        EXPECT_EQ(MessageOf([&] { IniSessionDict s(file.Path()); }), expected);
    }
    EXPECT_EQ(MessageOf([] { IniSessionDict s(""); }), "Empty string pointer passed to constructor.");
    // A default-constructed object needs no file; reading is then a separate call that rejects
    // null with its own message.
    IniSessionDict empty;
    EXPECT_EQ(MessageOf([&] { empty.CreateDictFromFile(nullptr); }), "Empty string pointer passed to CreateDictFromFile.");
}

TEST_F(RDKExportDictTest, SessionTypesAndReaderMessages)
{
    // The type comes from the Type option and, for Survival, from the sections present: a summary
    // page gives 8, plain variables give 2, neither is an error. Without a Session Options
    // section, a prevalence page is enough to detect type 7. In the gap row Var3Name is missing,
    // so reading stops after two variables and D is not counted.
    struct Case {
        const char* name;
        std::string text;
        int type;             // expected session type, or -1 when construction fails
        std::string expected; // the message, %s standing for the dictionary's path
        // Defaults to 0 so that rows expecting a failure can leave it out.
        int variables = 0;
    } cases[] = {
        {"rate", kSystem + "[Session Options]\nType=Rate\n\n" + kExport + kVars, 0, "", 3},
        {"gap ends the list", kSystem + "[Session Options]\nType=Rate\n\n" + kExport +
                                  "[Variables]\nVar1Name=A\nVar2Name=B\nVar4Name=D\n",
         0, "", 2},
        {"survival with a summary page", kSystem + "[Session Options]\nType=Survival\n\n" + kExport +
                                             "[Summary Page Variables]\nVar1Name=Interval\n",
         8, "", 1},
        {"survival with variables", kSystem + "[Session Options]\nType=Survival\n\n" + kExport + kVars, 2, "", 3},
        {"survival without a page section", kSystem + "[Session Options]\nType=Survival\n\n" + kExport, -1,
         "The Variable Section could not be found."},
        {"detected prevalence", kSystem + kExport + "[Prevalence Page Variables]\nVar1Name=Count\n", 7, "", 1},
        {"undetectable", kSystem + kExport + kVars, -1,
         "\"%s\" is out of date. \n\"Session Options\" section could not be found, and session type could not be "
         "auto-detected."},
        {"lower-case type", kSystem + "[Session Options]\nType=rate\n\n" + kExport + kVars, -1,
         "This type of Dictionary is not supported at this time."},
        {"empty type", kSystem + "[Session Options]\nType=\n\n" + kExport + kVars, -1,
         "No session type specified in dictionary file."},
        {"no system section", "[Session Options]\nType=Rate\n\n" + kExport + kVars, -1, "Section \"[System]\" not found in %s"},
        {"no export section", kSystem + "[Session Options]\nType=Rate\n\n" + kVars, -1,
         "\"Export Options\" section could not be found in %s"},
        {"delimiter Tab", kSystem + "[Session Options]\nType=Rate\n\n[Export Options]\nVariable format=numeric\nField "
                                    "delimiter=Tab\n\n" +
                              kVars,
         -1, "\"Tab\" is not a supported Field delimiter."},
        {"label code that is not a number", kSystem + "[Session Options]\nType=Rate\n\n" + kExport + kVars +
                                                "[Format=Sex]\n1=Male\nF=Female\n",
         -1, "\"F\" is not a valid long"},
        {"no variable format", kSystem + "[Session Options]\nType=Rate\n\n[Export Options]\nField delimiter=tab\n\n" + kVars,
         -1, "\"\" is not a supported format type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDict file(c.text);
        // Type 0 is a valid result, for Rate, so only negative values mark a failure.
        if (c.type >= 0) {
            RDKExportDict d(file.Path());
            EXPECT_EQ(d.GetSessionType(), c.type);
            EXPECT_EQ(d.GetNumVariables(), c.variables);
            continue;
        }
        std::string expected = c.expected;
        // The path is optional here, since several messages do not mention the file.
        const size_t at = expected.find("%s");
        if (at != std::string::npos) expected.replace(at, 2, file.Path());
        EXPECT_EQ(MessageOf([&] { RDKExportDict d(file.Path()); }), expected);
    }
    // A dictionary that does not exist reads as an empty file.
    EXPECT_EQ(MessageOf([] { RDKExportDict d("/nonexistent/x.dic"); }), "Section \"[System]\" not found in /nonexistent/x.dic");
    // The same absent file fails on a different section, because the layout decides which one is
    // required first.
    EXPECT_EQ(MessageOf([] { RDKExportDict d("/nonexistent/x.dic", true); }),
              "Section \"[Datafile Options]\" not found in /nonexistent/x.dic");
    EXPECT_EQ(MessageOf([] { RDKExportDict d(""); }), "Empty string pointer passed to constructor.");
}

TEST_F(RDKExportDictTest, MissingCharacterValues)
{
    // "NA" is matched by case, so "na" falls back to a blank just as an empty value does. The
    // words "period" and "space" stand for the characters themselves.
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {{"NA", "NA"}, {"na", " "}, {"", " "}, {"period", "."}, {"space", " "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The option follows the blank line that ends kExport and still belongs to Export Options:
        // a blank line does not close a section.
        TempDict file(kSystem + "[Session Options]\nType=Rate\n\n" + kExport + "Missing character=" + c.value + "\n\n" + kVars);
        RDKExportDict d(file.Path());
        EXPECT_EQ(std::string(d.GetMissingString()), c.expected);
    }
}

TEST_F(RDKExportDictTest, VariableRecordRoundTrip)
{
    RDKExportDict d("dict_freq.dic");
    BmString name;
    BmIO_GetTemporaryFileName(name);
    {
        // The inner scope ends the writer's life before the file is opened for reading; nothing
        // closes it explicitly.
        BmIO_File out(name.GetCString(), BmIO_File::ModeWrite);
        // One variable with a format and one without, written back to back, so the second reads
        // correctly only if the first consumes exactly its own record.
        d.GetVariable(1).Write(&out);
        d.GetVariable(3).Write(&out);
    }
    BmIO_File in(name.GetCString(), BmIO_File::ModeRead);
    RDKVariable sex, count;
    // Records are read in the order they were written.
    sex.Read(&in);
    count.Read(&in);
    EXPECT_EQ(std::string(sex.GetName()), "Sex");
    ASSERT_TRUE(sex.HasFormat());
    EXPECT_EQ(std::string(sex.GetFormat().GetLabel(1)), "Female");
    EXPECT_EQ(std::string(count.GetName()), "Count");
    EXPECT_FALSE(count.HasFormat());
    // Closed before the file is removed.
    in.Close();
    std::remove(name.GetCString());
    EXPECT_EQ(MessageOf([&] { sex.Write(nullptr); }), "Null pointer.");
    // Starts at -1 so that the 0 checked below can only come from MessageOf storing the level.
    int level = -1;
    // 11 is a session type the variable does not recognize, so the question whether it is
    // calculated has no answer and raises an error.
    EXPECT_EQ(MessageOf([&] { sex.IsCalculatedVariable(11); }, &level), "Session type is unknown. Dictionary is out of date.");
    EXPECT_EQ(level, 0);
}

} // namespace
