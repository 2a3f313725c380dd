// The fuzz targets: each writes the input where its reader expects a file, reads it and uses what was read.
#include "fuzz/bmFuzzTargets.h"

#include "datainput/bmReadData.h"
#include "foundation/BmConvert.h"
#include "foundation/BmException.h"
#include "foundation/BmFormat.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmIniFile.h"
#include "foundation/BmStringTokenizer.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "results/bmClusterMADWD.h"
#include "results/bmCombos.h"
#include "results/bmDisplayOptions.h"
#include "results/bmTable.h"
#include "session/RDKExportDict.h"
#include "session/bmSession.h"
#include "session/bmVarCovMatrixFile.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace bmFuzz {
namespace {

// A folder of this process for the inputs written as files (a fuzzing process runs one
// input at a time), removed when the process ends.
const std::string& ScratchDir()
{
    // The lambda runs once, at the first call, and later calls get the same folder. mkdtemp
    // replaces the X's of the pattern in place and creates the folder.
    static const std::string dir = [] {
        const char* env = std::getenv("TMPDIR");
        std::string pattern = std::string(env != nullptr && *env != '\0' ? env : "/tmp") + "/bmfuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        // atexit takes a plain function pointer, so the handler can capture nothing and needs a
        // static. This copy is complete before atexit is called and is therefore destroyed after
        // the handler has run; dir, complete only later, would already be gone by then.
        static const std::string copy = pattern;
        std::atexit([] { std::filesystem::remove_all(copy); });
        return pattern;
    }();
    return dir;
}

// A target passes the same name for each input, so a new input overwrites the last one and the
// folder does not grow with the number of runs. The stream closes on return, which flushes its
// buffer before the caller hands the path to a reader.
std::string WriteInput(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = ScratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

std::string WriteGzip(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = ScratchDir() + "/" + name;
    // Binary mode at compression level 1, the fastest.
    gzFile gz = gzopen(path.c_str(), "wb1");
    if (gz == nullptr) std::abort();
    // With size 0 nothing is written, and gzclose still leaves a gzip file with empty content.
    if (size > 0) gzwrite(gz, data, static_cast<unsigned>(size));
    gzclose(gz);
    return path;
}

// Runs a reading step: a BmException is the reader's answer to a bad input; anything
// else escapes and is reported by the fuzzer as a fault.
template <class F>
void Step(F f)
{
    // Steps nest. A BmException in an inner step ends that step alone and the code after it goes
    // on; one thrown between inner steps ends the outer step.
    try {
        f();
    } catch (const BmException&) {
    }
}

// A loop that a reader drives must end within a number of rounds set by the input's size.
void CheckRounds(size_t& rounds, size_t size)
{
    // The round is counted before the test: with size 100, round 116 still passes and round 117
    // aborts. The added 16 leaves very small inputs a few rounds. An abort is no exception, so an
    // enclosing Step cannot swallow it.
    if (++rounds > size + 16) {
        std::fprintf(stderr, "A reader loop did not end within %zu rounds.\n", size + 16);
        std::abort();
    }
}

} // namespace

int SessionFile(const uint8_t* data, size_t size)
{
    const std::string path = WriteInput("s.bms", data, size);
    Step([&] {
        bmSession s;
        s.Read(path.c_str());
        // Copies whatever Read took from the input. When Read throws, the copy is skipped and the
        // partly read session is only destroyed.
        bmSession copy(s);
        (void)copy.GetNumVars();
    });
    return 0;
}

int OutputFile(const uint8_t* data, size_t size)
{
    const std::string path = WriteInput("o.bmo", data, size);
    Step([&] {
        bmCalcHandler h(path.c_str(), nullptr);
        // The count depends on the input, so the loops stop at 64 entries; a zero or negative
        // count skips them.
        const int n = std::min(h.GetNumCalcData(), 64);
        for (int i = 0; i < n; ++i) {
            // Each call has a step of its own, so an entry that is refused does not keep the later
            // ones from being read.
            Step([&] { h.GetCalcData(i); });
            Step([&] {
                h.GetCalcDataVector(i);
                h.ClearCalcDataVector();
            });
            // Covers the case where GetCalcDataVector threw and the clear inside the step was
            // skipped, so index i + 1 starts from a cleared vector.
            h.ClearCalcDataVector();
        }
        const int nLists = std::min(static_cast<int>(h.GetValidCohortFlags().GetNumElements()), 64);
        for (int i = 0; i < nLists; ++i)
            for (int j = 0; j < std::min(h.GetNumComparisonCohortLists(i), 8); ++j)
                Step([&] {
                    BmVector<bmCalcData*> out;
                    try {
                        // The objects this overload puts into out are the caller's to delete. They
                        // are deleted after a throw too, whatever its type, and the rethrow then
                        // lets Step or the fuzzer see the exception.
                        h.GetCalcDataVector(i, j, &out);
                    } catch (...) {
                        for (bmCalcData* p : out) delete p;
                        throw;
                    }
                    for (bmCalcData* p : out) delete p;
                });
        for (int i = 0; i < n; ++i) Step([&] { (void)h.GetIsCohortOk(i); });
        (void)h.GetNumBadCohorts();
        (void)h.GetBaseCohortNumberForClustering(3);
    });
    return 0;
}

int Dictionary(const uint8_t* data, size_t size)
{
    // An empty input has no choice byte, and size - 1 below would wrap round to the largest
    // size_t.
    if (size == 0) return 0;
    const bool bIni = (data[0] & 1) != 0;
    const std::string path = WriteInput("d.dic", data + 1, size - 1);
    Step([&] {
        RDKExportDict d(path.c_str(), bIni);
        (void)d.GetNumVariables();
    });
    // The same file goes to the second reader whatever bIni was and even if the first reader
    // refused it.
    Step([&] { IniSessionDict d(path.c_str()); });
    return 0;
}

// The whole walk is one step, so the rewrite and the second read happen only when the sections and
// keys were gone through without a BmException.
int IniFile(const uint8_t* data, size_t size)
{
    const std::string path = WriteInput("i.ini", data, size);
    Step([&] {
        BmIniFile f(path.c_str());
        for (int32_t i = 0; i < f.GetNumSections(); ++i) {
            const BmIniSection& s = f.GetSection(i);
            for (int32_t k = 0; k < s.GetNumKeys(); ++k) {
                (void)s.GetKeyByIndex(k);
                (void)s.GetValueByIndex(k);
            }
            (void)f.GetSectionIndex(s.GetName());
        }
        // Rewritten whole and read again.
        f.Write();
        BmIniFile again(path.c_str());
        (void)again.GetNumSections();
    });
    return 0;
}

int MatrixFile(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // Bits 0 and 1 choose the delimiter, bits 2 and 3 are two flags, bit 4 the file name and bits
    // 5 to 7 a number from 1 to 8. For example 0x35 gives a tab, the first flag set, the second
    // clear, the name m.txt.gz and the number 1 + 1 = 2.
    const uint8_t c = data[0];
    const char delimiter = (c & 3) == 0 ? ',' : (c & 3) == 1 ? '\t' : (c & 3) == 2 ? ';' : ' ';
    // Only the name changes: the bytes are written as they come, so m.txt.gz holds gzip data only
    // when the input itself does.
    const std::string path = WriteInput((c & 16) ? "m.txt.gz" : "m.txt", data + 1, size - 1);
    Step([&] {
        bmTextMatrix matrix;
        BmString sMessage;
        LoadVarianceCovarianceMatrix(matrix, sMessage, BmString(path.c_str()), delimiter, 1 + (c >> 5), (c & 4) != 0,
                                     (c & 8) != 0, ',', '.');
        (void)RemoveMatrixHeaders(matrix, (c & 8) != 0, (c & 4) != 0);
    });
    return 0;
}

void DataSession(bmSession& s, const std::string& path, uint8_t mode)
{
    // A comma-delimited file with a header: by-variable in column 1, the year in
    // column 2, the response in column 3.
    s.SetString(bmSession::STR_DATA_FILE, path.c_str());
    s.SetInt(bmSession::DELIMITER, bmSession::DELIM_COMMA);
    s.SetBool(bmSession::HAS_HEADER_LINE, true);
    // The file name, delimiter and header flag are set before this call, which makes the variables
    // from the file. DataFileAt calls DataSession outside its inner steps, so a BmException here
    // ends the run before a reader is made.
    s.CreateVariblesFromDataFile();
    s.SetInt(bmSession::MISSING_CHARACTER, bmSession::MISSING_PERIOD);
    // Bits 1 and 2 of mode give 0 to 3; bit 0 is already taken by DataFile for gzip. Mode 5, for
    // example, means a gzip file and (5 >> 1) & 3 = 2.
    s.SetInt(bmSession::MAX_BENDMARKS, (mode >> 1) & 3);
    s.SetInt(bmSession::MIN_OBS_FROM_END, 1);
    s.SetInt(bmSession::MIN_OBS_BETWEEN, 1);
    s.SetInt(bmSession::DEP_VAR_TYPE, bmSession::DEP_OTHER);
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(bmSession::VAR_RESPONSE, 3);
    s.AddByVar("grp", 1, nullptr);
}

int DataFile(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool bGzip = (data[0] & 1) != 0;
    const std::string path = bGzip ? WriteGzip("data.csv.gz", data + 1, size - 1) : WriteInput("data.csv", data + 1, size - 1);
    // The size passed on is that of the input before compression, so the round limit is the same
    // for plain and gzip files.
    return DataFileAt(path, data[0], size);
}

// One session serves three passes in turn. Each pass has its own bmReadData and its own step, so a
// refusal in one does not keep the next from running.
int DataFileAt(const std::string& path, uint8_t mode, size_t size)
{
    Step([&] {
        bmSession s;
        DataSession(s, path, mode);
        // The whole-file check.
        Step([&] {
            bmReadData reader(&s, nullptr);
            BmString sMessage;
            reader.VerifyInputFile(&s, sMessage, nullptr);
        });
        // The run's verification, by-group by by-group.
        Step([&] {
            bmReadData reader(&s, nullptr);
            reader.OpenInputFile(true);
            // Kept across the rounds, so each call meets the records of the group before; the line
            // counts and codes start afresh every round.
            bmByGroupRecords records;
            bool bEOF = false;
            size_t rounds = 0;
            // Only the reader ends this loop, by setting bEOF. If it never does, CheckRounds
            // aborts.
            for (int g = 0; !bEOF; ++g) {
                CheckRounds(rounds, size);
                int iLines = 0, iBlank = 0;
                BmVector<int> vCodes;
                reader.ReadInNextCohort(records, bEOF, iLines, iBlank, vCodes, g);
            }
            reader.CloseInputFile();
        });
        // The by-group reads of the run.
        Step([&] {
            bmReadData reader(&s, nullptr);
            reader.OpenInputFile(true);
            bmByGroupRecords records;
            bool bEnd = false;
            size_t rounds = 0;
            while (!bEnd) {
                CheckRounds(rounds, size);
                // The shorter overload, without the counts, the codes and the group number; its
                // loop has a round count of its own.
                reader.ReadInNextCohort(records, bEnd);
            }
            reader.CloseInputFile();
        });
    });
    return 0;
}

int ValueFormats(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const char cType = (data[0] & 1) ? 'C' : 'N';
    const std::string path = WriteInput("f.ini", data + 1, size - 1);
    Step([&] {
        BmIniFile f(path.c_str());
        // At most 16 sections are read as formats, and at most 64 lines of each are looked up, so
        // a large input does not multiply the work.
        const int32_t n = std::min<int32_t>(f.GetNumSections(), 16);
        for (int32_t i = 0; i < n; ++i) {
            Step([&] {
                BmFormat format;
                // When there is more than one section, section 0 goes along as the last argument,
                // also for i = 0, where both arguments are the same section. A lone section goes
                // with a null pointer.
                format.Read(f.GetSection(i), cType, "CaseSensitive", "Flag", f.GetNumSections() > 1 ? &f.GetSection(0) : nullptr);
                for (int32_t k = 0; k < std::min<int32_t>(format.GetNumLines(), 64); ++k) {
                    const BmString v = format.GetValue(k);
                    const BmString l = format.GetLabel(k);
                    (void)format.GetDisplayLabel(k);
                    (void)format.GetIndexFromLabel(l.GetCString());
                    // Looks up a value the format itself gave. The inner step lets the remaining
                    // lines go on when the lookup is refused.
                    Step([&] { (void)format.GetIndexFromValue(v.GetCString(), true, true); });
                }
                // A fixed value that the format need not hold; it is also looked up when the
                // format has no lines at all.
                Step([&] { (void)format.GetIndexFromValue("1", true, true); });
                // Runs the copy constructor and the comparison on what was read; the result of the
                // comparison is not checked.
                BmFormat copy(format);
                (void)(copy == format);
            });
        }
    });
    return 0;
}

int TokenizerAndConversions(const uint8_t* data, size_t size)
{
    // First line: the delimiters; the rest: the text.
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The input ";|", a line feed and "a;b" gives the delimiters ";|" and the text "a;b". Without
    // a line feed the delimiter is a comma and the whole input is the text. At most 8 delimiter
    // bytes are kept.
    const size_t nl = input.find('\n');
    const std::string delimiters = nl == std::string::npos ? std::string(",") : input.substr(0, std::min<size_t>(nl, 8));
    const std::string text = nl == std::string::npos ? input : input.substr(nl + 1);
    // The tokenizer takes C strings, so both parts are cut at their first NUL. A delimiter line
    // that is empty, or starts with a NUL, is replaced by a comma below.
    const std::string cDelims(delimiters.c_str());
    const std::string cText(text.c_str());
    Step([&] {
        BmStringTokenizer t(cText.c_str(), cDelims.empty() ? "," : cDelims.c_str());
        size_t rounds = 0;
        while (t.HasMoreTokens()) {
            CheckRounds(rounds, size);
            const BmString token = t.GetNextToken();
            // Each conversion has its own step, so a token refused as one type is still tried as
            // the next.
            Step([&] {
                int32_t i = 0;
                BmConvertValue(&i, token.GetCString(), true);
            });
            Step([&] {
                uint32_t u = 0;
                BmConvertValue(&u, token.GetCString(), false);
            });
            Step([&] {
                short s = 0;
                BmConvertValue(&s, token.GetCString(), true);
            });
            Step([&] {
                double d = 0.0;
                BmConvertValue(&d, token.GetCString(), true);
            });
            Step([&] {
                bool b = false;
                BmConvertValue(&b, token.GetCString(), true);
            });
        }
        (void)t.GetNumTokens();
        (void)t.GetToken(static_cast<int32_t>(size % 7));
    });
    Step([&] {
        BmStringTokenizer t;
        // The parity of the input's size sets the flag, so no input byte is spent on it.
        t.SetGroupDelimiter("\"", (size & 1) != 0, "\"");
        t.SetDelimiter(cDelims.empty() ? "," : cDelims.c_str());
        t.SetString(cText.c_str());
        (void)t.GetNumTokens();
        // Runs on the object that already holds the text and its delimiters, not on a fresh one.
        t.ParseStringWithIgnoredSections(cText.c_str(), "#");
        (void)t.GetNumTokens();
    });
    return 0;
}

int BinaryRecords(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static const double kVersions[] = {3.2, 3.3, 3.31, 4.321, 4.402, 4.6, 4.802, 5.02};
    // The remainder chooses the record and the quotient the version: byte 20 gives 20 % 6 = 2, a
    // bmCombos, and 20 / 6 = 3, version 4.321. Bytes 0 to 47 name each of the 48 pairs once;
    // higher ones repeat them.
    const int iKind = data[0] % 6;
    const double V = kVersions[(data[0] / 6) % 8];
    const std::string path = WriteInput("r.bin", data + 1, size - 1);
    Step([&] {
        BmIO_File f(path.c_str(), BmIO_File::ModeRead);
        // GraphDisplayOptions and bmClusterMADWD are read without a version, so for them the
        // quotient changes nothing.
        switch (iKind) {
        case 0: {
            bmCalcData d;
            d.Read(&f, V, V);
            break;
        }
        case 1: {
            bmTable t;
            t.Read(&f, V);
            break;
        }
        case 2: {
            bmCombos c;
            c.Read(&f, V, nullptr);
            break;
        }
        case 3: {
            GraphDisplayOptions g;
            g.Read(&f);
            break;
        }
        case 4: {
            OutputDisplayOptions o;
            o.Read(&f, V);
            break;
        }
        // Takes kind 5, the one value below 6 that has no case of its own.
        default: {
            bmClusterMADWD r;
            r.Read(&f);
            break;
        }
        }
    });
    return 0;
}

const std::vector<TargetInfo>& AllTargets()
{
    // Built at the first call. WriteWorkbookSeeds spells four of these names out as folder names,
    // so an entry renamed here must be renamed there as well.
    static const std::vector<TargetInfo> targets = {
        {"session_file", SessionFile},
        {"output_file", OutputFile},
        {"dictionary", Dictionary},
        {"ini_file", IniFile},
        {"matrix_file", MatrixFile},
        {"data_file", DataFile},
        {"value_formats", ValueFormats},
        {"tokenizer_conversions", TokenizerAndConversions},
        {"binary_records", BinaryRecords},
        {"xlsx_file", XlsxFile},
        {"xlsx_parts", XlsxParts},
        {"number_format", NumberFormat},
        {"xls_file", XlsFile},
    };
    return targets;
}

} // namespace bmFuzz
