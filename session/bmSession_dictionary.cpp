// bmSession: a new session built from a Ratedesk export dictionary, with dictionary problems kept as load errors.
#include "foundation/BmConvert.h"
#include "foundation/BmLineReader.h"
#include "session/bmSessionDictionary.h"
#include "session/bmTools.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

// These texts go through the error step of ReadIniDictionary into the session's load errors. They
// are written for the person who made the export, so most name the Ratedesk setting to change. A
// new refusal in the import needs a text of the same kind.
const char* const kMsgSessionType =
    "Only Ratedesk dictionaries from Rate and Frequency sessions or Gapmeter Disparity session are supported.\n";
const char* const kMsgDelimiter =
    "Invalid field delimiter specified in the export dictionary (tab, space, comma, semicolon are valid).  \nThis "
    "version of the Ratedesk dictionary is not supported by the current version of Bendmark.\n";
const char* const kMsgMissing =
    "Invalid missing character specified in the export dictionary (period, space, and NA are valid).  \nThis version "
    "of the Ratedesk dictionary is not supported by the current version of Bendmark.\n";
// With a comma as field delimiter, a value such as 1,234 would fall apart into the two fields 1
// and 234 and shift the columns after it. The import therefore refuses this combination before it
// touches the variables.
const char* const kMsgThousands =
    "The input data file can not include commas as thousands separators if commas are used as the field delimiter.  "
    "\nPlease use the export feature of Ratedesk to create a new data file.  Check 'Remove All Thousands Separators' "
    "or use a field delimiter other than the comma.\n";
const char* const kMsgFlags =
    "The input data file can not include flag characters.  \nPlease use the export feature of Ratedesk to create a "
    "new data file. Be sure to check 'Remove Flags' on the Ratedesk export dialog.\n";
const char* const kMsgQuotedLabels =
    "The input file data file can not contain quotes around any variables.  \nPlease use the export feature of "
    "Ratedesk to create a new data file.  Chose 'Output variables as - Numeric Representation'.\n";
const char* const kMsgQuotedHeader =
    "The input file data file can not contain quotes around the header row variable names.  \nThis is likely caused "
    "from field delimiter appearing in the hearder row.Please use the export feature of Ratedesk to create a new data "
    "file and chose a different field delimiter.\n";
const char* const kMsgNoIndependent =
    "The independent variable (e.g. year) is required and must be the data column just before the Ratedesk "
    "statistics (rate, se, or count).\n\nPlease use the export feature of Ratedesk to create a new data file.  On the "
    "Ratedesk Table tab put all table variables in the row dimension. List the Independent variable (year) last.\n";
// Takes the place of kMsgNotNumeric when the first pass found count, population and standard
// population together. In that case the last table variable was taken as the adjustment variable,
// so a label that is no number in the independent variable points to a wrong order of the two.
const char* const kMsgAdjustment =
    "Bendmark detected Count, Population and Standard Population variables but there appears to be an issue with the "
    "Adjustment Variable.\n\nPlease double check your Ratedesk session and make sure the Adjustment Variable "
    "(typically an age variable) is listed last on the Table tab, right below the Independant Variable (typically a "
    "time variable).";
const char* const kMsgNotNumeric =
    "The independent variable (e.g. year) must be a numeric value.\n\n Please use the export feature of Ratedesk to "
    "create a new data file. On the Ratedesk Table tab put all table variables in the row dimension. List the "
    "Independent variable (year) last and export as a numeric value";

// Pairs the upper-case spelling of a column name with the number of its bmSession::StatType value.
struct StatName {
    const char* sName;
    int iType;
};

// GetStatType casts the numbers to StatType without a check, so they must stay equal to the enum
// values. The names must be in upper case because the looked-up name is converted first. Two
// spellings may share a number, as STD POP and STANDARD POPULATION do with 11. STAT_TABLE_VARIABLE
// (42) has no entry, since it is the answer for a name that is not found.
const StatName kStatNames[] = {{"COUNT", 0},
                               {"TREND", 1},
                               {"AGE-ADJUSTED RATE", 2},
                               {"CRUDE RATE", 3},
                               {"POPULATION", 4},
                               {"CRUDE RATE/TREND", 5},
                               {"AGE-ADJUSTED RATE/TREND", 6},
                               {"STANDARD ERROR", 7},
                               {"STANDARD ERROR/P-VALUE", 8},
                               {"LOWER CONFIDENCE INTERVAL", 9},
                               {"UPPER CONFIDENCE INTERVAL", 10},
                               {"STD POP", 11},
                               {"STANDARD POPULATION", 11},
                               {"RATE RATIO", 12},
                               {"RATIO LOWER CONFIDENCE INTERVAL", 13},
                               {"RATIO UPPER CONFIDENCE INTERVAL", 14},
                               {"RATIO P-VALUE", 15},
                               {"DELAY RATE", 16},
                               {"DELAY CRUDE RATE", 17},
                               {"DELAY AGE-ADJUSTED RATE", 18},
                               {"DELAY TREND", 19},
                               {"DELAY RATE/TREND", 20},
                               {"DELAY CRUDE RATE/TREND", 21},
                               {"DELAY AGE-ADJUSTED RATE/TREND", 22},
                               {"DELAY COUNT", 23},
                               {"DELAY SE", 24},
                               {"DELAY LOWER CI", 25},
                               {"DELAY UPPER CI", 26},
                               {"DELAY ROW PERCENT", 27},
                               {"DELAY CUM ROW PERCENT", 28},
                               {"DELAY COLUMN PERCENT", 29},
                               {"DELAY CUM COLUMN PERCENT", 30},
                               {"DELAY RATE RATIO", 31},
                               {"DELAY RATIO LOWER CI", 32},
                               {"DELAY RATIO UPPER CI", 33},
                               {"DELAY RATIO P-VALUE", 34},
                               {"DELAY SE/P-VALUE", 35},
                               {"IMPLICIT DELAY FACTOR", 36},
                               {"IMPLICIT DELAY FACTOR (RATE)", 37},
                               {"IMPLICIT DELAY FACTOR (COUNT)", 38},
                               {"COMPOSITE DELAY FACTOR (COUNT)", 39},
                               {"COMPOSITE DELAY FACTOR (RATE)", 40},
                               {"DISPARITY", 41}};

// The decimal separator of an export written without thousands separators, or 0 when
// the file gives no evidence (the session's own setting then stays). Such a file has one
// separator kind, whatever the desktop's locale says. Only a field that is a number in
// exactly one of the two readings ("102.338" with ".", "2,5" with ",") is evidence: a
// label ("White, non-Hispanic") is no number in either, a whole number ("2000") is one in
// both. The first such field decides; a later field that is a number only in the other
// reading would be read as another value than the file means, and is refused by name.
char DecimalSeparatorOfExport(const char* sDataFile, char cDelimiter, bool bHeader, const BmString& sMissing)
try {
    BmLineReader reader(sDataFile);
    BmString sLine;
    bool bFirst = true;
    char cDecimal = '\0';
    BmString sDecidedBy;
    int64_t iDecidedLine = 0;
    int64_t iLine = 0;
    while (reader.ReadLine(sLine)) {
        ++iLine;
        if (bFirst && bHeader) {
            bFirst = false;
            continue;
        }
        bFirst = false;
        // The field is a copy because it is trimmed before the tests. An empty field and the
        // missing-value text say nothing about the separator and are passed over.
        for (BmString sField : SplitDataLine(sLine, cDelimiter)) {
            sField.Deblank();
            if (sField.GetIsEmpty() || sField == sMissing) continue;
            const bool bHasPoint = sField.Find(".") >= 0;
            const bool bHasComma = sField.Find(",") >= 0;
            if (bHasPoint == bHasComma) continue;  // neither: no evidence; both: no number here
            double dValue = 0.0;
            // Both readings go through one parser by turning a comma into a point: "2,5" becomes
            // "2.5" and is accepted, while "White, non-Hispanic" still fails as a number. A value
            // "1,234" counts as evidence for a decimal comma, which holds only because the caller
            // runs this on exports whose thousands separators were removed.
            std::string sPointed(sField.GetCString(), static_cast<size_t>(sField.GetLength()));
            std::replace(sPointed.begin(), sPointed.end(), ',', '.');
            if (!ReadDecimalNumber(sPointed.c_str(), dValue)) continue;
            const char cThis = bHasPoint ? '.' : ',';
            if (cDecimal == '\0') {
                cDecimal = cThis;
                sDecidedBy = sField;
                iDecidedLine = iLine;
            } else if (cThis != cDecimal) {
                BmGenerateExceptionf("The value \"%s\" on line %lld of the data file '%s' is a number only with \"%c\" as "
                                     "the decimal separator, but the value \"%s\" on line %lld has \"%c\".  A file "
                                     "whose thousands separators were removed must use one decimal separator "
                                     "throughout: export the data again with one setting.",
                                     "bmSession", sField.GetCString(), static_cast<long long>(iLine), sDataFile, cThis,
                                     sDecidedBy.GetCString(), static_cast<long long>(iDecidedLine), cDecimal);
            }
        }
    }
    return cDecimal;
} catch (BmException& e) {
    e.AddCallpath("DecimalSeparatorOfExport()", "bmSession");
    throw;
}

} // namespace

// Reading problems that the user can mend do not stop the construction: ReadIniDictionary returns
// false, the session exists with its load error texts, and the estimate of the maximum is skipped.
// The estimate comes after the import because it works from the data, whose file, delimiter and
// column roles the import sets. An exception, in contrast, leaves no session at all.
bmSession::bmSession(const RDKExportDict& dictionary, bool bUseDictRoles, bool bIgnoreStdPop)
try {
    Init();
    if (ReadIniDictionary(dictionary, bUseDictRoles, bIgnoreStdPop)) SetInt(MAX_BENDMARKS, GetEstimatedMaxBMsFromData());
    SetBool(DISPARITY_DICTIONARY, dictionary.GetSessionType() == 11);
} catch (BmException& e) {
    e.AddCallpath("bmSession(const RDKExportDict & )", "bmSession");
    throw;
}

// Trims and upper-cases its own copy of the name, then looks for an exact match in kStatNames; "
// Crude Rate " gives STAT_CRUDE_RATE. A part of a name is not enough, so the order of the table
// does not matter. A name without an entry counts as a table variable, and the import then uses
// that column as a cohort, independent or adjustment variable.
bmSession::StatType bmSession::GetStatType(BmString sName)
try {
    sName.Deblank();
    sName.ToUppercase();
    for (const StatName& entry : kStatNames)
        if (sName == entry.sName) return static_cast<StatType>(entry.iType);
    return STAT_TABLE_VARIABLE;
} catch (BmException& e) {
    e.AddCallpath("GetStatType()", "bmSession");
    throw;
}

// Works in stages: check the export settings, copy the variables, find the statistics, give out
// the roles, edit the labels of the independent variable, then derive the dependent-variable,
// separator and delay settings. It returns false when a load error text was added, and true when
// the stages were completed. Positions out of range, too many variables and mixed decimal
// separators raise exceptions instead.
bool bmSession::ReadIniDictionary(const RDKExportDict& d, bool bUseDictRoles, bool bIgnoreStdPop)
{
    bool bError = false;
    // Records the text and remembers the failure but does not leave the import. The calling place
    // decides with a break or a return whether further checks still make sense.
    auto error = [this, &bError](const char* sMessage) {
        AddLoadErrorText(BmString(sMessage));
        bError = true;
    };
    SetString(STR_PROGRAM_VERSION, PROGRAM_VERSION);
    SetString(STR_FILE_VERSION, FILE_VERSION);
    const int iSessionType = d.GetSessionType();

    // Flags of the statistics found (first pass and second pass).
    bool bCount = false, bAgeAdj = false, bCrude = false, bPop = false, bStdPop = false, bTrend = false;
    bool bDelayRate = false, bDelayCrude = false, bDelayAgeAdj = false, bDelayTrend = false;
    bool bDelayCrudeTrend = false, bDelayAgeAdjTrend = false, bDelayCount = false, bDisparity = false;

    // Counts with their population and no rate: Poisson variance of the rates (code 4).
    bool bCountWithPopulation = false;

    // Steps 1 to 7; a break skips to the independent-variable check.
    do {
        // Type 11 is the disparity session, which the constructor also marks in
        // DISPARITY_DICTIONARY and which gets its own treatment of the independent-variable labels
        // below.
        if (iSessionType != 0 && iSessionType != 4 && iSessionType != 11) {
            error(kMsgSessionType);
            break;
        }

        SetString(STR_DATA_FILE, d.GetDataFileName());
        // The dictionary's path went through the path conversion; a file that still is
        // not there cannot be imported, and the user must learn which file is meant.
        if (!BmIO_FileExists(d.GetDataFileName())) {
            BmString sMessage;
            sMessage << "The data file named in the dictionary does not exist: " << d.GetDataFileName() << "\n";
            // No break follows: the remaining settings do not depend on the data file, so a
            // dictionary with a missing file and a bad delimiter reports both in one go. The
            // failure flag still ends the import before the file is opened for its decimal
            // separator.
            error(sMessage.GetCString());
        }

        // A break inside the switch leaves only the switch, not the surrounding do block, so the
        // bad case is carried out in this flag.
        bool bBadDelimiter = false;
        switch (d.GetFieldDelimiter()) {
        case '\t': SetInt(DELIMITER, DELIM_TAB); break;
        case ' ': SetInt(DELIMITER, DELIM_SPACE); break;
        case ',': SetInt(DELIMITER, DELIM_COMMA); break;
        case ';': SetInt(DELIMITER, DELIM_SEMICOLON); break;
        default: bBadDelimiter = true; break;
        }
        if (bBadDelimiter) {
            error(kMsgDelimiter);
            break;
        }

        // The comparison is exact: a single blank, a period or "NA" in capitals. An empty text or
        // "na" is refused.
        const BmString sMissing(d.GetMissingString());
        if (sMissing == " ") SetInt(MISSING_CHARACTER, MISSING_BLANK);
        else if (sMissing == ".") SetInt(MISSING_CHARACTER, MISSING_PERIOD);
        else if (sMissing == "NA") SetInt(MISSING_CHARACTER, MISSING_NA);
        else {
            error(kMsgMissing);
            break;
        }

        if (GetInt(DELIMITER) == DELIM_COMMA && !d.RemoveThousandsSeparators()) {
            error(kMsgThousands);
            break;
        }
        if (d.FlagsIncluded()) {
            error(kMsgFlags);
            break;
        }
        if (d.GetVariableFormat() == RDKExportDict::VAR_QUOTED_LABELS) {
            error(kMsgQuotedLabels);
            break;
        }
        if (d.FieldsInQuotes()) {
            error(kMsgQuotedHeader);
            break;
        }

        SetBool(HAS_HEADER_LINE, d.VarNamesIncluded());
        ClearVariables();
        const int iNumVars = d.GetNumVariables();
        // Positions are stored as int16_t here and as short in the second pass. The limit keeps
        // those casts from changing a value.
        if (iNumVars > INT16_MAX)
            BmException::Generatef("The dictionary lists %d variables; a session holds at most %d.", "bmSession", iNumVars,
                                   static_cast<int>(INT16_MAX));
        for (int i = 1; i <= iNumVars; ++i) {
            const RDKVariable& variable = d.GetVariable(i);
            // A variable without a format passes null, and the later label check is then skipped
            // for it if it becomes the independent variable.
            const BmFormat* pFormat = variable.HasFormat() ? &variable.GetFormat() : nullptr;
            m_vVariables.AddElement(bmVariable(variable.GetName(), static_cast<int16_t>(i), pFormat));
        }

        // First pass: which statistics the export holds.
        int iLastTable = 0;
        // Two passes are needed because the role of the last table variable depends on statistics
        // that may stand in later columns. This pass collects those facts and the position of that
        // variable, and the second one hands out the roles.
        for (int i = 1; i <= iNumVars; ++i) {
            switch (GetStatType(BmString(d.GetVariable(i).GetName()))) {
            case STAT_COUNT: bCount = true; break;
            case STAT_AGE_ADJUSTED_RATE:
            case STAT_AGE_ADJUSTED_RATE_TREND: bAgeAdj = true; break;
            case STAT_CRUDE_RATE: bCrude = true; break;
            case STAT_POPULATION: bPop = true; break;
            case STAT_STD_POP:
                // With the standard population ignored, the flag stays false, so the data do not
                // count as age data and the last table variable becomes the independent variable
                // instead of the adjustment variable.
                if (!bIgnoreStdPop) bStdPop = true;
                break;
            // The delay cases below share this one setting, so with several delay statistics in an
            // export the one in the last column stays.
            case STAT_DELAY_RATE: bDelayRate = true; SetInt(DICT_DELAY_STATISTIC, 0); break;
            case STAT_DELAY_CRUDE_RATE: bDelayCrude = true; SetInt(DICT_DELAY_STATISTIC, 1); break;
            case STAT_DELAY_AGE_ADJUSTED_RATE: bDelayAgeAdj = true; SetInt(DICT_DELAY_STATISTIC, 2); break;
            case STAT_DELAY_TREND: bDelayTrend = true; SetInt(DICT_DELAY_STATISTIC, 3); break;
            case STAT_DELAY_CRUDE_RATE_TREND: bDelayCrudeTrend = true; SetInt(DICT_DELAY_STATISTIC, 4); break;
            case STAT_DELAY_AGE_ADJUSTED_RATE_TREND: bDelayAgeAdjTrend = true; SetInt(DICT_DELAY_STATISTIC, 5); break;
            case STAT_DELAY_COUNT: bDelayCount = true; break;
            case STAT_DISPARITY: bDisparity = true; break;
            case STAT_TABLE_VARIABLE: iLastTable = i; break;
            default: break;
            }
        }

        // On this path the second pass and SetHeterFromDict are skipped by the break at the end of
        // the block. An independent position of 0 or less sets no role, and the check after the
        // loop then reports the missing independent variable.
        if (bUseDictRoles) {
            // The dictionary names the roles itself; the statistics keep no role here.
            for (int iPosition : d.GetByVarPositions()) {
                if (iPosition < 1 || iPosition > iNumVars)
                    BmException::Generatef("%i is out of bounds in vector of size %d.", "bmSession", iPosition, iNumVars);
                m_vByVars.AddElement(iPosition);
            }
            if (d.GetIndependentVarPosition() > 0) SetBMVarPosition(VAR_INDEPENDENT, d.GetIndependentVarPosition());
            break;
        }

        short iRate = 0, iCountPos = 0, iSe = 0, iPopPos = 0, iStdPopPos = 0, iDelay = 0, iDelayCountPos = 0;
        short iDelaySe = 0, iDisparityPos = 0;
        // Count, population and standard population together mean that the age-adjusted rate is to
        // be calculated from the rows, which needs an adjustment variable.
        const bool bAgeData = bCount && bPop && bStdPop;
        for (int i = 1; i <= iNumVars; ++i) {
            const short p = static_cast<short>(i);
            switch (GetStatType(BmString(d.GetVariable(i).GetName()))) {
            case STAT_COUNT: iCountPos = p; SetBMVarPosition(VAR_COUNT, i); break;
            case STAT_TREND: bTrend = true; break;
            case STAT_AGE_ADJUSTED_RATE:
            case STAT_CRUDE_RATE: iRate = p; SetBMVarPosition(VAR_RATE_PROPORTION, i); break;
            case STAT_CRUDE_RATE_TREND:
            case STAT_AGE_ADJUSTED_RATE_TREND:
                bTrend = true;
                iRate = p;
                SetBMVarPosition(VAR_RATE_PROPORTION, i);
                break;
            case STAT_POPULATION: iPopPos = p; SetBMVarPosition(VAR_POPULATION, i); break;
            case STAT_STANDARD_ERROR:
            // Only the position is noted. SetHeterFromDict gives the column the role VAR_STD_ERROR
            // when a rate or a disparity is there to use it.
            case STAT_STANDARD_ERROR_PVALUE: iSe = p; break;
            case STAT_STD_POP: iStdPopPos = p; SetBMVarPosition(VAR_STD_POPULATION, i); break;
            case STAT_DELAY_RATE:
            case STAT_DELAY_CRUDE_RATE:
            case STAT_DELAY_AGE_ADJUSTED_RATE: iDelay = p; SetBMVarPosition(VAR_DELAY_RATE, i); break;
            case STAT_DELAY_TREND:
            case STAT_DELAY_AGE_ADJUSTED_RATE_TREND:
                bTrend = true;
                iDelay = p;
                SetBMVarPosition(VAR_DELAY_RATE, i);
                break;
            case STAT_DELAY_CRUDE_RATE_TREND:
                bCrude = true;
                bTrend = true;
                iDelay = p;
                SetBMVarPosition(VAR_DELAY_RATE, i);
                break;
            case STAT_DELAY_COUNT: iDelayCountPos = p; SetBMVarPosition(VAR_DELAY_COUNT, i); break;
            case STAT_DELAY_SE:
            case STAT_DELAY_SE_PVALUE: iDelaySe = p; SetBMVarPosition(VAR_DELAY_STD_ERROR, i); break;
            case STAT_DISPARITY: iDisparityPos = p; SetBMVarPosition(VAR_DISPARITY, i); break;
            case STAT_TABLE_VARIABLE:
                // Example with the columns Sex, Year, Age, Count, Population and Std Pop: the last
                // table variable is 3, so Age becomes the adjustment variable. Sex and Year are
                // appended to the by-variables as 1 and 2, and each takes the independent role in
                // turn, so Year keeps it. Removing the last by-variable after the loop leaves Sex
                // alone to form the cohorts.
                if (bAgeData && i == iLastTable) {
                    SetBool(DEP_VAR_CALCULATED, true);
                    SetBMVarPosition(VAR_ADJUSTMENT, i);
                } else {
                    m_vByVars.AddElement(i);
                    SetBMVarPosition(VAR_INDEPENDENT, i);
                }
                break;
            default: break;
            }
        }
        // The last table variable that took role 0 is the independent variable; the
        // table variables before it split the data into cohorts.
        if (m_vByVars.GetNumElements() > 0) m_vByVars.RemoveElement(m_vByVars.GetNumElements() - 1);
        // The standard population that the user chose to ignore (the "No" to the age-adjusted
        // question) keeps its column but does not make the counts age-adjusted data.
        SetHeterFromDict(iRate, iCountPos, iSe, iPopPos, bIgnoreStdPop ? short(0) : iStdPopPos, iDelay, iDelayCountPos,
                         iDelaySe, iDisparityPos);
        // HETER_POISSON comes from the last branch of SetHeterFromDict, which is reached without a
        // rate, a delay rate, a disparity or usable age data. The comparison with the response
        // excludes a role given to another column. This must follow the call, since both settings
        // are made there.
        bCountWithPopulation = iCountPos > 0 && iPopPos > 0 && GetInt(HETER_ERRORS) == HETER_POISSON &&
                               GetBMVarPosition(VAR_RESPONSE) == iCountPos;
    } while (false);

    // After an import that broke off early, the independent variable is missing as a mere
    // consequence, so the text is added only when nothing else was reported.
    if (GetBMVarPosition(VAR_INDEPENDENT) == 0 && !bError) error(kMsgNoIndependent);
    // Must come before the variable is fetched, because the pointer is used below without a null
    // test.
    if (bError) return false;

    // Independent-variable labels: values that are not single time points take no part
    // in the calculations.
    bmVariable* pIndependent = GetBMVar(VAR_INDEPENDENT);
    int32_t iMarked = 0;
    bool bFoundRanges = false;
    if (pIndependent->HasFormat()) {
        // The labels are edited in a copy that replaces the variable's format only after the loop.
        // When a label is refused, the variable keeps the format from the dictionary.
        BmFormat edited(*pIndependent->GetFormat());
        // A marked line stays in the format with DELETE_LINE_FLAG at the end of its label; the
        // count of marked lines is stored in the session afterwards.
        auto mark = [&iMarked](BmFormatLine& line) {
            BmString sLabel = line.GetLabel();
            sLabel << DELETE_LINE_FLAG;
            line.SetLabel(sLabel.GetCString());
            ++iMarked;
        };
        for (int32_t k = 0; k < edited.GetNumLines(); ++k) {
            BmFormatLine& line = edited.GetLine(k);
            BmString sLabel = line.GetLabel();
            // Trend rows come first: "1975-2010 APC" is a trend value, not a range.
            if (bTrend && (sLabel.EndsWith(" PC") || sLabel.EndsWith(" APC"))) {
                mark(line);
                continue;
            }
            // The rate rows of a trend export are the time points themselves, so the five
            // characters of " Rate" are cut off: "2001 Rate" has nine characters and becomes
            // "2001". The shortened label skips the search for ranges and totals but must still
            // pass the whole-number check.
            if (bTrend && sLabel.EndsWith(" Rate")) {
                sLabel.Truncate(static_cast<uint32_t>(sLabel.GetLength() - 5));
                line.SetLabel(sLabel.GetCString());
            } else {
                BmString sLower(sLabel);
                // The lower-case copy serves only the search for "total". A hyphen marks a range
                // such as "2000-2004", which is left out like a total because it covers several
                // time points.
                sLower.ToLowercase();
                // The mark is appended to the label as written: "Total" keeps its case.
                if (sLabel.Find("-") >= 0 || sLower.Find("total") >= 0) {
                    mark(line);
                    bFoundRanges = true;
                    continue;
                }
            }
            // What is left must be a plain whole number. The test of the failure flag limits the
            // report to the first bad label, as otherwise the same text would be added for every
            // line. Disparity sessions are exempt, so their labels may be other texts.
            if (!BmIsUnsignedInteger(sLabel.GetCString(), true) && !bError && iSessionType != 11) {
                if (bCount && bPop && bStdPop) {
                    m_bCountPopStdFound = true;
                    error(kMsgAdjustment);
                } else {
                    error(kMsgNotNumeric);
                }
            }
        }
        if (bError) return false;
        if (edited.GetNumLines() > 0) {
            if (iSessionType == 11) {
                // The disparity format is rebuilt line by line, with the line's value passed for
                // both ends and data type 'N'. The labels are read from the edited copy, so the
                // marks and shortened texts carry over.
                BmFormat disparity;
                disparity.SetDataType('N');
                for (int32_t k = 0; k < edited.GetNumLines(); ++k) {
                    const BmString sValue = edited.GetValue(k);
                    disparity.AddLine(sValue.GetCString(), sValue.GetCString(), edited.GetLabel(k).GetCString(), -1);
                }
                pIndependent->SetFormat(&disparity);
            } else {
                pIndependent->SetFormat(&edited);
            }
        }
    }
    if (bError) return false;
    // The count goes into the saved setting and into the member counter, so both start equal.
    SetInt(NUM_EXCLUDED_INDEP_LINES, iMarked);
    m_iExcludedLineCounter = iMarked;
    m_bFoundRangesInIndepVar = bFoundRanges;

    // An export often holds several statistics, and the first match decides: crude rate before
    // age-adjusted rate before count. Crude rate, count and population together thus give
    // DEP_CRUDE_RATE.
    if (bCrude || bDelayCrude) SetInt(DEP_VAR_TYPE, DEP_CRUDE_RATE);
    else if (bAgeAdj || bDelayAgeAdj) SetInt(DEP_VAR_TYPE, DEP_AGE_ADJUSTED_RATE);
    else if (bCount || bDelayCount) SetInt(DEP_VAR_TYPE, DEP_COUNT);
    else if (bDisparity) SetInt(DEP_VAR_TYPE, DEP_OTHER);
    // Poisson variance of rates needs the rates: counts with their population are crude
    // rates calculated from the two (count per population per N), not counts, or the run
    // would model the raw counts and ignore the population. These are the settings the
    // session window keeps as such, so the session opens, runs, saves and reopens alike.
    if (bCountWithPopulation) {
        SetBool(DEP_VAR_CALCULATED, true);
        SetInt(DEP_VAR_TYPE, DEP_CRUDE_RATE);
        // A value that is already positive is kept. With 100000, a count of 50 in a population of
        // 200000 is a rate of 25.
        if (GetInt(RATES_PER_N) <= 0) SetInt(RATES_PER_N, 100000);
    }

    // An export without thousands separators has one separator in a number, the decimal
    // one, whatever the desktop's locale says: the session states it, so that the data
    // read the same on every desktop and the saved session keeps it.
    if (d.RemoveThousandsSeparators()) {
        // The search needs the delimiter, the header flag and the missing-value text as set above,
        // so it cannot move ahead of them. Contradictory values in the file leave this method as
        // an exception, not as a load error.
        BmString sMissingText;
        GetMissingString(&sMissingText);
        const char cDecimal = DecimalSeparatorOfExport(d.GetDataFileName(), GetDelimiterChar(GetInt(DELIMITER)),
                                                       GetBool(HAS_HEADER_LINE), sMissingText);
        // The two settings are changed as a pair with opposite codes, so that the decimal and the
        // thousands separator cannot become the same character. Without evidence in the file
        // neither is touched.
        if (cDecimal == ',') {
            SetInt(DECIMAL_SEPARATOR, 1);
            SetInt(THOUSANDS_SEPARATOR, 0);
        } else if (cDecimal == '.') {
            SetInt(DECIMAL_SEPARATOR, 0);
            SetInt(THOUSANDS_SEPARATOR, 1);
        }
    }

    const bool bOtherDelay = bDelayRate || bDelayCrude || bDelayAgeAdj || bDelayTrend || bDelayCrudeTrend || bDelayAgeAdjTrend;
    if (bOtherDelay || bDelayCount) {
        SetInt(DELAY_SESSION, 1);
        // Statistic code 6 is used when the delay count stands alone, because the first pass gives
        // codes 0 to 5 to the delay rates and trends. Count with Delay Count gives run type 2, and
        // Delay Count without Count gives 1. In the other branch, Crude Rate with Delay Crude Rate
        // gives 2, and Delay Crude Rate by itself gives 1.
        if (bDelayCount && !bOtherDelay) {
            SetInt(DICT_DELAY_STATISTIC, 6);
            SetInt(DELAY_RUN_TYPE, bCount ? 2 : 1);
        } else {
            const bool bRateFound = bAgeAdj || bCrude;
            const bool bDelayRateKind = bDelayCrude || bDelayAgeAdj || bDelayAgeAdjTrend || bDelayCrudeTrend || bDelayTrend;
            SetInt(DELAY_RUN_TYPE, bRateFound && bDelayRateKind ? 2 : 1);
        }
    }
    return true;
}

// Takes 1-based column positions, with 0 for an absent column, and picks the variance option from
// the first statistic that applies: rate, delay rate, age data, disparity, then plain counts. The
// order of the branches is the rule here, since an export with a rate and a count must be modelled
// by its rate. The caller passes 0 for an ignored standard population, which sends such counts to
// the last branch.
void bmSession::SetHeterFromDict(short iRate, short iCount, short iStdErr, short iPop, short iStdPop, short iDelay,
                                 short iDelayCount, short iDelaySe, short iDisparity)
try {
    // Stays in force for a rate, delay rate or disparity without a standard error column.
    int32_t h = HETER_CONSTANT;
    if (iRate < 0 || iCount < 0 || iStdErr < 0)
        BmGenerateException("Error setting positions from Ratedesk dictionary.", "SetHeterFromDict()");
    if (iRate > 0) {
        SetBMVarPosition(VAR_RESPONSE, iRate);
        if (iStdErr > 0) {
            SetBMVarPosition(VAR_STD_ERROR, iStdErr);
            h = HETER_STD_ERRORS;
        }
        // The delay error gets its role beside the rate but does not affect the variance option,
        // which follows the error of the rate itself.
        if (iDelaySe > 0) SetBMVarPosition(VAR_DELAY_STD_ERROR, iDelaySe);
    } else if (iCount == 0 && iDelay == 0 && iDelayCount == 0 && iDisparity == 0) {
        BmException::GenerateNotification("Error in dictionary.  Rate, count, or disparity required.", "SetHeterFromDict()");
    } else if (iDelay > 0) {
        SetBMVarPosition(VAR_DELAY_RATE, iDelay);
        if (iDelaySe > 0) {
            SetBMVarPosition(VAR_DELAY_STD_ERROR, iDelaySe);
            h = HETER_STD_ERRORS;
        }
    } else if (iCount > 0 && iPop > 0 && iStdPop > 0) {
        SetBMVarPosition(VAR_POPULATION, iPop);
        SetBMVarPosition(VAR_STD_POPULATION, iStdPop);
        SetBMVarPosition(VAR_COUNT, iCount);
        // Standard errors are chosen although no error column is given. The response role is not
        // set here either, because the caller has marked the dependent variable as calculated.
        h = HETER_STD_ERRORS;
    } else if (iDisparity > 0) {
        // The one disparity column serves as both count and response.
        SetBMVarPosition(VAR_COUNT, iDisparity);
        SetBMVarPosition(VAR_RESPONSE, iDisparity);
        if (iStdErr > 0) {
            SetBMVarPosition(VAR_STD_ERROR, iStdErr);
            h = HETER_STD_ERRORS;
        }
    } else {
        // One of the two positions is greater than 0 here, since the branches above dealt with the
        // other statistics and with their complete absence. A count goes before a delay count. The
        // population decides between the two Poisson options, and HETER_POISSON with a count as
        // response is what the caller turns into a calculated crude rate.
        SetBMVarPosition(VAR_RESPONSE, iCount > 0 ? iCount : iDelayCount);
        if (iPop > 0) {
            SetBMVarPosition(VAR_POPULATION, iPop);
            h = HETER_POISSON;
        } else {
            h = HETER_POISSON_NO_POP;
        }
    }
    SetInt(HETER_ERRORS, h);
} catch (BmException& e) {
    e.AddCallpath("SetHeterFromDict()", "bmSession");
    throw;
}

// Fills the session from a record instead of a Ratedesk dictionary. The roles come from the
// positions in the record and column names are not interpreted. Unusable values raise exceptions;
// no load error texts are added.
void bmSession::CreateSessionFromUserDict(BMUserParamsDict p)
try {
    SetString(STR_PROGRAM_VERSION, PROGRAM_VERSION);
    SetString(STR_FILE_VERSION, FILE_VERSION);
    BmFileName dataFile;
    dataFile.SetFullPath(p.sDataFileName.GetCString());
    // An empty name is stored as empty, without passing through the path object.
    SetString(STR_DATA_FILE, p.sDataFileName.GetIsEmpty() ? "" : dataFile.GetFullPath());
    SetInt(AAPC_CI_METHOD, CI_EMPIRICAL_QUANTILE);
    switch (p.cFieldDelimiter) {
    case '\t': SetInt(DELIMITER, DELIM_TAB); break;
    case ' ': SetInt(DELIMITER, DELIM_SPACE); break;
    case ',': SetInt(DELIMITER, DELIM_COMMA); break;
    // Unlike the Ratedesk import, this one refuses no delimiter: any character other than tab,
    // blank or comma is taken as a semicolon.
    default: SetInt(DELIMITER, DELIM_SEMICOLON); break;
    }
    if (p.cMissing == '.')
        SetInt(MISSING_CHARACTER, MISSING_PERIOD);
    else if (p.cMissing == ' ')
        SetInt(MISSING_CHARACTER, MISSING_BLANK);
    else
        BmException::Generatef("The missing-value character '%c' is not supported (a period or a blank).", "bmSession",
                               p.cMissing);
    SetBool(HAS_HEADER_LINE, p.bVarNamesIncluded);
    ClearVariables();
    const int32_t iNumVars = static_cast<int32_t>(p.vVariables.GetNumElements());
    if (iNumVars > INT16_MAX)
        BmException::Generatef("The dictionary lists %d variables; a session holds at most %d.", "bmSession",
                               static_cast<int>(iNumVars), static_cast<int>(INT16_MAX));
    for (int32_t i = 0; i < iNumVars; ++i) {
        const bmVariable& v = p.vVariables.GetElement(static_cast<uint32_t>(i));
        // The position is counted anew from the column order, starting at 1, and the limit above
        // keeps it within int16_t.
        m_vVariables.AddElement(bmVariable(v.GetName(), static_cast<int16_t>(i + 1), v.HasFormat() ? v.GetFormat() : nullptr));
    }
    // Gives one column several roles at once and skips an absent column, marked by -1.
    auto roles = [this](int iPosition, std::initializer_list<bmVars> vRoles) {
        if (iPosition == -1) return;
        for (bmVars eRole : vRoles) SetBMVarPosition(eRole, iPosition);
    };
    // The order matters because several columns claim the response and the last one given keeps
    // it. With a count in column 3 and a first rate in column 5, the response moves from 3 to 5.
    // An explicit response position is applied again after the rates, so it wins over them.
    roles(p.iResponsePos, {VAR_RESPONSE});
    roles(p.iCountPos, {VAR_COUNT, VAR_RESPONSE});
    roles(p.iPopulationPos, {VAR_POPULATION});
    roles(p.iRate1Pos, {VAR_RATE_PROPORTION, VAR_RESPONSE});
    roles(p.iRate2Pos, {VAR_RATE_PROPORTION, VAR_RESPONSE});
    roles(p.iResponsePos, {VAR_RATE_PROPORTION, VAR_RESPONSE, VAR_COUNT});
    roles(p.iStdErrorPos, {VAR_STD_ERROR});
    roles(p.iAdjustmentPos, {VAR_ADJUSTMENT});
    roles(p.iStdPopPos, {VAR_STD_POPULATION});
    SetHeterOptions(static_cast<Heter>(p.iHeterOption));
    // Poisson variance models the counts, so the count column takes the response back from a rate:
    // in the example above it returns from 5 to 3. This has to come after the role assignments for
    // the rates.
    if (p.iHeterOption == HETER_POISSON) roles(p.iCountPos, {VAR_RESPONSE});
    for (int iPosition : p.vByVarPositions) {
        // By-variable positions are 1-based like the variables appended above, so 0 is refused as
        // well as a position past the last column.
        if (iPosition < 1 || iPosition > iNumVars)
            BmException::Generatef("%i is out of bounds in vector of size %d.", "bmSession", iPosition,
                                   static_cast<int>(iNumVars));
        m_vByVars.AddElement(iPosition);
    }
    roles(p.iIndependentPos, {VAR_INDEPENDENT});
} catch (BmException& e) {
    e.AddCallpath("CreateSessionFromUserDict()", "bmSession");
    throw;
}
