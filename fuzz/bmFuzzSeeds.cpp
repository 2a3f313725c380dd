// The seed corpus of the fuzz targets, written by the project's own writers.
#include "fuzz/bmFuzzTargets.h"

#include "foundation/BmException.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmIniFile.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "results/bmClusterMADWD.h"
#include "results/bmCombos.h"
#include "results/bmDisplayOptions.h"
#include "results/bmTable.h"
#include "session/bmSession.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace bmFuzz {
namespace {

// Writes starting inputs for the fuzz targets, one subfolder per target, below a given directory.
// Session, output, INI and record seeds come from the program's own writers, while tables and
// token text are spelled out here. Where a target takes its mode from the first byte, the content
// goes to a ".part" file, is read back, and is stored again behind that byte. WriteSeeds drives
// the helpers target by target and adds its own call path entry to a BmException on the way out.
std::string Folder(const std::string& dir, const char* target)
{
    const std::string path = dir + "/" + target;
    // A folder that already exists is accepted, so seeds can be written again into the same tree.
    std::filesystem::create_directories(path);
    return path;
}

std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps CR LF and control bytes exactly as written, which matters because the
    // result is stored again as a seed.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A seed whose first byte selects the target's mode, followed by what a writer wrote.
void WriteWithLead(const std::string& path, char lead, const std::function<void(BmIO_File&)>& write)
{
    // The writer opens a file by name and starts at its beginning, so the lead byte can only be
    // put in front afterwards.
    const std::string tmp = path + ".part";
    {
        BmIO_File f(tmp.c_str(), BmIO_File::ModeWrite | BmIO_File::ModeWriteFlag);
        write(f);
        // Closed before ReadBytes opens the same file, so that the read-back sees all that was
        // written.
        f.Close();
    }
    WriteBytes(path, std::string(1, lead) + ReadBytes(tmp));
    std::filesystem::remove(tmp);
}

void WriteLines(BmIO_File& f, const char* const* lines)
{
    // Only the null pointer ends the list; an empty string is written as a blank line, which the
    // data_file seed relies on.
    for (; *lines != nullptr; ++lines) f.WriteLine(*lines);
}

// An output file of two by-groups: a standard run, or a pairwise run with their comparison.
void WriteOutputFile(const std::string& path, bool bPairwise)
{
    // The handler receives the session's address, so the session is declared first and destroyed
    // after it.
    bmSession s;
    if (bPairwise) s.SetInt(bmSession::COMPARISON_TYPE, bmSession::COMPARE_PAIRWISE);
    bmCalcHandler h(&s);
    bmCombos combos(1);
    BmVector<bool> flags;
    BmVector<BmString> labels;
    // Combinations, flags and labels run in parallel by position: by-group 1 is valid with an
    // empty label, by-group 2 is invalid and carries a reason.
    for (int l = 1; l <= 2; ++l) {
        BmVector<int> v;
        v.AddElement(l);
        combos.AddCombination(v);
        flags.AddElement(l == 1);
        labels.AddElement(l == 1 ? "" : "Too few observations.");
    }
    h.SetValidCohorts(flags, labels);
    h.SetupComparisonVector(2, &combos, false);
    h.SetCombos(&combos);
    h.SetOutFile(path.c_str());
    h.WriteSession();
    h.WriteCombos();
    bmCalcData d;
    // Two writes for the two combinations added above, both from the same record as constructed.
    h.WriteCohortCalcData(&d);
    h.WriteCohortCalcData(&d);
    if (bPairwise) {
        // Set only after the two cohort writes, so the flag belongs to the comparison record
        // alone.
        d.SetCohortComparison(true);
        h.WriteComparisonCalcData(&d);
    }
    h.WriteOffsets();
    h.WriteNumericData();
    h.CloseOutFile();
}

using IniSections = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// An INI file from the INI writer; with a lead byte (0 .. 255) the byte comes first.
void WriteIni(const std::string& path, const IniSections& sections, int lead = -1)
{
    // The lead is an int so that -1 can mean "no lead byte" while 0 stays usable as a real one.
    const std::string target = lead < 0 ? path : path + ".part";
    {
        BmIniFile f(target.c_str());
        for (const auto& [name, keys] : sections) {
            BmIniSection* s = f.AddSection(name.c_str());
            for (const auto& [k, v] : keys) s->SetString(k.c_str(), v.c_str());
        }
        // The sections are only collected until this call, which must come before the read-back
        // below.
        f.Write();
    }
    if (lead < 0) return;
    WriteBytes(path, std::string(1, static_cast<char>(lead)) + ReadBytes(target));
    std::filesystem::remove(target);
}

} // namespace

void WriteSeeds(const std::string& dir)
try {
    {
        const std::string d = Folder(dir, "session_file");
        bmSession s;
        s.Write((d + "/default.bms").c_str());
        // The same session is changed after its defaults were written, so the second seed differs
        // from the first by these three settings.
        s.SetInt(bmSession::DELIMITER, bmSession::DELIM_COMMA);
        s.SetBool(bmSession::HAS_HEADER_LINE, true);
        s.SetInt(bmSession::MAX_BENDMARKS, 2);
        s.Write((d + "/settings.bms").c_str());
    }
    {
        const std::string d = Folder(dir, "output_file");
        WriteOutputFile(d + "/standard.bmo", false);
        WriteOutputFile(d + "/pairwise.bmo", true);
    }
    {
        const std::string d = Folder(dir, "ini_file");
        WriteIni(d + "/settings.ini", {{"Paths", {{"Data", "/home/u/data"}, {"Output", "/home/u/out"}}},
                                       {"Options", {{"Decimals", "3"}, {"Log", "true"}}}});
        // Covers an empty value, a value containing "=", and one containing ";".
        WriteIni(d + "/empty_values.ini", {{"A", {{"Key", ""}, {"Other", "x=y"}}}, {"b", {{"k", "v ; not a comment"}}}});
    }
    {
        const std::string d = Folder(dir, "dictionary");
        const IniSections dictionary = {
            {"System", {{"Version", "4.0"}}},
            {"Session Options", {{"SessionType", "Rate"}, {"NumberOfDecimals", "1"}}},
            {"Export Options", {{"Field delimiter", "comma"}, {"Variable format", "numeric"}}},
            {"Var", {{"Var1Name", "Sex"}, {"Var2Name", "Year"}, {"Var3Name", "Rate"}}},
            {"Format=Sex", {{"0", "Male"}, {"1", "Female"}}}};
        // Both seeds hold the same sections; only the lead byte, 0 or 1, differs.
        WriteIni(d + "/export_layout.dic", dictionary, 0);
        WriteIni(d + "/ini_layout.dic", dictionary, 1);
    }
    {
        const std::string d = Folder(dir, "value_formats");
        const IniSections formats = {
            {"Types", {{"Sex", "N"}, {"Age", "N"}, {"Site", "C"}}},
            {"Sex", {{"1", "Male"}, {"2", "Female"}}},
            {"Age", {{"0-49", "Under 50"}, {"50-HIGH", "50 and over"}, {"LOW-0", "None"}}},
            {"Site", {{"'Lung'", "Lung and bronchus"}, {"CaseSensitive", "false"}}}};
        WriteIni(d + "/numeric.ini", formats, 0);
        WriteIni(d + "/text.ini", formats, 1);
    }
    {
        const std::string d = Folder(dir, "matrix_file");
        static const char* const kMatrix[] = {"v,a,b", "a,1,0.5", "b,0.5,2", nullptr};
        // The lead byte is 4 + 8 + 32 = 44, and 1 + 32 = 33 for the plain matrix below. The line
        // arrays are static so that lambdas without captures can name them.
        WriteWithLead(d + "/headers.txt", static_cast<char>(4 | 8 | (1 << 5)), [](BmIO_File& f) { WriteLines(f, kMatrix); });
        static const char* const kPlain[] = {"4\t1", "1\t9", nullptr};
        WriteWithLead(d + "/plain.txt", static_cast<char>(1 | (1 << 5)), [](BmIO_File& f) { WriteLines(f, kPlain); });
    }
    {
        const std::string d = Folder(dir, "data_file");
        static const char* const kData[] = {"grp,year,resp,se", "1,2000,10.5,1", "1,2001,11,1", "1,2002,.,1", "",
                                            "2,2000,12,1",      "2,2001,13,1",   "2,2002,14e1,1", nullptr};
        // The rows include a "." in place of a number, a blank line between the groups, and 14e1,
        // which is 140 in exponent form.
        WriteWithLead(d + "/plain.csv", '\0', [](BmIO_File& f) { WriteLines(f, kData); });
        WriteWithLead(d + "/gzip.csv", '\1', [](BmIO_File& f) { WriteLines(f, kData); });
        // The comma inside "a,b" belongs to the quoted field, so these rows still have three
        // fields like the header.
        static const char* const kQuoted[] = {"grp,year,resp", "\"a,b\",1990,1", "\"a,b\",1991,2", "c,1990,3", "c,1991,4", nullptr};
        WriteWithLead(d + "/quoted.csv", '\2', [](BmIO_File& f) { WriteLines(f, kQuoted); });
    }
    {
        const std::string d = Folder(dir, "tokenizer_conversions");
        // Written as raw bytes, with no line end after the last token. 4294967296 is one above the
        // largest unsigned 32-bit value and -32769 one below the smallest signed 16-bit value.
        WriteBytes(d + "/numbers.txt", ",\n1,-2,3.25,1e3,0x10, 7 ,4294967296,-32769,true,\"a,b\",,");
        WriteBytes(d + "/tabs.txt", "\t;\n12\t 3.5;yes\tno;-0;1.7976931348623157e308");
    }
    {
        const std::string d = Folder(dir, "binary_records");
        // The first byte: record kind + 6 x version index (7: this version, 5.02).
        const char kThisVersion = 6 * 7;
        // The base is 6 x 7 = 42, so the kinds 0 to 5 give lead bytes 42 to 47. Adding 6 would
        // instead mean kind 0 of the next version index.
        WriteWithLead(d + "/calcdata.bin", kThisVersion + 0, [](BmIO_File& f) { bmCalcData().Write(&f); });
        WriteWithLead(d + "/table.bin", kThisVersion + 1, [](BmIO_File& f) { bmTable().Write(&f); });
        // Unlike the other records here, which are written as constructed, this one first gets a
        // combination.
        WriteWithLead(d + "/combos.bin", kThisVersion + 2, [](BmIO_File& f) {
            bmCombos c(1);
            BmVector<int> v;
            v.AddElement(1);
            c.AddCombination(v);
            c.Write(&f);
        });
        WriteWithLead(d + "/graph_options.bin", kThisVersion + 3, [](BmIO_File& f) { GraphDisplayOptions().Write(&f); });
        WriteWithLead(d + "/output_options.bin", kThisVersion + 4, [](BmIO_File& f) { OutputDisplayOptions().Write(&f); });
        WriteWithLead(d + "/madwd.bin", kThisVersion + 5, [](BmIO_File& f) { bmClusterMADWD().Write(&f); });
    }
    WriteWorkbookSeeds(dir);
} catch (BmException& e) {
    // The handler covers the whole function body, and the bare throw passes on the same exception
    // object with this entry added.
    e.AddCallpath("WriteSeeds()", "bmFuzz");
    throw;
}

} // namespace bmFuzz
