// bmSession: the model settings written as readable text, a diagnostic printout of the session.
#include "session/bmSession.h"
#include "session/bmSessionPrintout.h"

namespace {

// Column at which the "=" of a setting line stands.
constexpr int kEqualsColumn = 53;

BmString Fixed(const char* sFormat, double dValue)
{
    BmString s;
    s.printf(sFormat, dValue);
    return s;
}

BmString IntText(int32_t iValue)
{
    BmString s;
    s << static_cast<int>(iValue);
    return s;
}

// Both printouts take their wording from here. An unknown code gives an empty text, not a null
// pointer, so the result can be appended without a test.
const char* ModelSelectionName(int32_t iCode)
{
    switch (iCode) {
    case 0: return "Permutation Test";
    case 1: return "Bayesian Information Criterion (BIC)";
    case 2: return "Modified Bayesian Information Criterion (MBIC)";
    case 3: return "Bayesian Information Criterion 3 (BIC3)";
    case 4: return "Data Dependent Selection";
    case 5: return "Weighted Bayesian Information Criterion Alternative (WBIC-Alt)";
    case 6: return "Weighted Bayesian Information Criterion (WBIC)";
    default: return "";
    }
}

// Collects the lines of the report header, each followed by the caller's line end.
class ReportText {
public:
    explicit ReportText(const BmString& sLineEnd) : m_sEnd(sLineEnd) {}

    void Line(const BmString& sText) { m_sText << sText << m_sEnd; }
    void Empty() { m_sText << m_sEnd; }
    // Indent, label, blanks up to the "=" column, "=  " and the value.
    void Setting(int iIndent, const char* sLabel, const BmString& sValue, int iColumn = kEqualsColumn)
    {
        // The padding is measured from the text built so far, indent included. "Method" at indent
        // 4 takes 10 characters, so 43 blanks follow and the "=" comes after 53 characters. A
        // label reaching past the column gives a count of zero or less; GetPadding then returns
        // nothing and the "=" follows directly.
        BmString s = GetPadding(iIndent);
        s << sLabel;
        s << GetPadding(iColumn - s.GetLength());
        s << "=  " << sValue;
        Line(s);
    }
    void Main(const char* sLabel, const BmString& sValue) { Setting(4, sLabel, sValue); }
    void Sub(const char* sLabel, const BmString& sValue) { Setting(6, sLabel, sValue); }
    const BmString& Text() const { return m_sText; }

private:
    BmString m_sEnd;
    BmString m_sText;
};

} // namespace

BmString GetPadding(int n)
{
    BmString s;
    for (int i = 0; i < n; ++i) s << ' ';
    return s;
}

// Collects the report in memory and opens the file at the end, so an exception while the settings
// are being formatted leaves the target file untouched. Where a code decides which options apply,
// the others are left out or shown as "Not Applicable". sLineEnd ends the lines, blank ones
// included.
void bmSession::WriteTextReportHeader(const char* sFileName, BmString sLineEnd) const
try {
    ReportText r(sLineEnd);
    const bmVariable* pIndependent = GetBMVar(VAR_INDEPENDENT);

    r.Empty();
    r.Line(" Model Specifications:");
    r.Empty();
    r.Main("Independent Variable", pIndependent->GetName());
    {
        BmString sShift;
        sShift << GetDouble(SHIFT_DATA_POINTS);
        r.Main("Shift Data Points by", sShift);
    }
    r.Empty();
    r.Main("Covid Exclusion", GetBool(EXCLUDE_LAST_POINT) ? "True" : "False");
    r.Empty();
    r.Line("    Dependent Variable:");
    // Placed one column further left than the settings under Main, at 52, as is the Type line
    // below.
    r.Setting(6, "Calculated or Provided", GetBool(DEP_VAR_CALCULATED) ? "Calculated" : "Provided", kEqualsColumn - 1);
    {
        const char* sType = "Unknown";
        switch (GetInt(DEP_VAR_TYPE)) {
        case 0: sType = "Count"; break;
        case 1: sType = "Crude Rate"; break;
        case 2: sType = "Proportion"; break;
        case 3: sType = "Percent"; break;
        case 4: sType = "Age-Adjusted Rate"; break;
        case 5: sType = "Other"; break;
        default: break;
        }
        r.Setting(6, "Type", sType, kEqualsColumn - 1);
    }
    r.Empty();
    r.Main("Type of Change Point Model", "Bendmark");
    r.Main("Loglinear Model", GetBool(LOG_LINEAR) ? "Yes {ln(y) = xb}" : "No {y = xb}");
    {
        const char* sHeter = "Unknown";
        // Codes 0, 2 and 4 have a text of their own; other values keep "Unknown". Code 2 is worded
        // by DEP_VAR_CALCULATED, the flag that also set the "Calculated or Provided" line above.
        switch (GetInt(HETER_ERRORS)) {
        case 0: sHeter = "Constant Variance (Homoscedasticity)"; break;
        case 2: sHeter = GetBool(DEP_VAR_CALCULATED) ? "Standard Error (Calculated)" : "Standard Error (Provided)"; break;
        case 4: sHeter = "Poisson Variance"; break;
        default: break;
        }
        r.Main("Heteroscedastic Errors Model", sHeter);
    }
    r.Empty();
    if (GetNumByVars() > 0) {
        r.Line("    By Variables:");
        BmString sNames = GetPadding(6);
        for (int16_t i = 0; i < GetNumByVars(); ++i) {
            if (i > 0) sNames << ", ";
            sNames << GetByVar(i)->GetName();
        }
        r.Line(sNames);
        r.Empty();
    }
    r.Main("Method", GetInt(FIT_METHOD) == 0 ? "Grid Search" : "Hudson's");
    // Any code other than 0 and 1 counts as a specified autocorrelation, and the parameter line is
    // printed for this case alone.
    switch (GetInt(AUTOCORRELATION)) {
    case 0: r.Main("Autocorrelation Errors", "Uncorrelated"); break;
    case 1: r.Main("Autocorrelation Errors", "Estimated"); break;
    default:
        r.Main("Autocorrelation Errors", "Specified");
        r.Main("Autocorrelation Parameter (AR(1))", Fixed("%.4f", GetDouble(AR1_PHI)));
        break;
    }
    r.Empty();
    r.Main("Minimum Number of Bendmarks", IntText(GetInt(MIN_BENDMARKS)));
    r.Main("Maximum Number of Bendmarks", IntText(GetInt(MAX_BENDMARKS)));
    r.Empty();
    r.Main("Minimum Number Obs Before First Bendmark", IntText(GetInt(MIN_OBS_FROM_END)));
    r.Main("Minimum Number Obs Between Two Bendmarks", IntText(GetInt(MIN_OBS_BETWEEN)));
    r.Main("Number of Grid Points Between Data Points", IntText(GetInt(GRID_POINTS_BETWEEN)));
    r.Empty();
    const int32_t iSelection = GetInt(MODEL_SELECTION);
    // A code outside the table ends its line with no value.
    r.Main("Model Selection Method", ModelSelectionName(iSelection));
    // The test level and permutation count belong to the permutation test, code 0, and are left
    // out for the other selection methods; the seed below is printed for all of them.
    if (iSelection == 0) {
        r.Main("Overall Significance Level of Permutation Tests", Fixed("%.4f", GetDouble(PERM_ALPHA)));
        r.Main("Number of Permutations to Perform for Each Test", IntText(GetInt(NUM_PERMUTATIONS)));
    }
    r.Main("Seed for Randomly Permuting Data", IntText(GetInt(RANDOM_SEED)));
    // Needs both a fit method other than 0 and the permutation test. A stop code other than 0 or 1
    // is worded "Fixed".
    if (GetInt(FIT_METHOD) != 0 && iSelection == 0) {
        r.Empty();
        const int32_t iStop = GetInt(EARLY_STOPPING);
        r.Main("Early Stopping Options", iStop == 0 ? "B-Value" : (iStop == 1 ? "Curtailed" : "Fixed"));
    }
    r.Main("Bendmark Significance Level", Fixed("%.4f", GetDouble(BENDMARK_ALPHA)));
    r.Main("APC Significance Level", Fixed("%.4f", GetDouble(APC_ALPHA)));
    r.Main("AAPC Significance Level", Fixed("%.4f", GetDouble(AAPC_ALPHA)));
    r.Main("Jump Value and CR Significance Level",
           GetInt(JUMP_COMP_TYPE) == 0 ? BmString("Not Applicable") : Fixed("%.4f", GetDouble(JUMP_CR_ALPHA)));
    r.Empty();
    {
        BmString sMethod;
        switch (GetInt(AAPC_CI_METHOD)) {
        case 0: sMethod = "Parametric"; break;
        case 1: sMethod = "First Last Method"; break;
        case 2: sMethod = "Resampling T"; break;
        case 3: sMethod = "Empirical Quantile"; break;
        default: break;
        }
        // The suffix is added whatever the method is, so "Empirical Quantile" becomes "Empirical
        // Quantile FSMO"; an unknown method code leaves the suffix alone on the line.
        if (GetBool(EMPQ_FINAL_MODEL_ONLY)) sMethod << " FSMO";
        r.Main("AAPC Confidence Interval Method", sMethod);
    }
    if (GetInt(AAPC_CI_METHOD) == 3) {
        BmString s("      Number of Resamples  =  ");
        s << static_cast<int>(GetInt(NUM_RESAMPLES));
        r.Line(s);
    }

    // AAPC ranges, in the labels of the independent variable's values that take part.
    BmVector<BmString> vLabels;
    if (pIndependent->HasFormat()) {
        const BmFormat* pFormat = pIndependent->GetFormat();
        for (int32_t k = 0; k < pFormat->GetNumLines(); ++k) {
            BmString sLabel = pFormat->GetLabel(k);
            // Find returns a negative position when the text is absent, so labels containing "not
            // used" are dropped. The positions below count the remaining labels, not the lines of
            // the format: 20 lines with 2 unused give n = 18.
            if (sLabel.Find("not used") < 0) vLabels.AddElement(sLabel);
        }
    }
    const int32_t n = static_cast<int32_t>(vLabels.GetNumElements());
    const bmAAPCRanges& ranges = m_AAPCRanges;
    const BmVector<int32_t> vLastObs = ranges.GetLastObsVector();
    const BmVector<double> vStart = ranges.GetStartRangeVector();
    const BmVector<double> vEnd = ranges.GetEndRangeVector();
    // Without labels the block is left out even when ranges are set, because its first two kinds
    // of range look their ends up in vLabels, and the full range reads entries 0 and n - 1.
    if (n != 0 && (ranges.GetFullRange() || vLastObs.GetNumElements() > 0 || vStart.GetNumElements() > 0)) {
        r.Line("    AAPC Ranges     ");
        if (ranges.GetFullRange()) {
            BmString sRange = vLabels.GetElement(0);
            sRange << " - " << vLabels.GetElement(static_cast<uint32_t>(n - 1));
            r.Sub("Full Range", sRange);
        }
        for (uint32_t k = 0; k < vLastObs.GetNumElements() && k < 2; ++k) {
            const int32_t iN = vLastObs.GetElement(k);
            const BmString sN = IntText(iN);
            BmString s = GetPadding(6);
            // Indent 6, the 9 characters of "The Last ", the number, the 13 of " Observations" and
            // 25 blanks less the number's length add up to 53. The length of the number cancels
            // out, and the "=" lines up with the Sub lines.
            s << "The Last " << sN << " Observations" << GetPadding(25 - sN.GetLength()) << "=  "
              << vLabels.GetElement(static_cast<uint32_t>(n - iN)) << " - "
              << vLabels.GetElement(static_cast<uint32_t>(n - 1));
            r.Line(s);
        }
        // Prints at most three pairs and stops at the end of the shorter list, so a start without
        // an end is not printed. These ends are plain values, not labels, rounded to whole
        // numbers: 1999.0 becomes "1999".
        for (uint32_t k = 0; k < 3 && k < vStart.GetNumElements() && k < vEnd.GetNumElements(); ++k) {
            BmString sRange = Fixed("%.0f", vStart.GetElement(k));
            sRange << " - " << Fixed("%.0f", vEnd.GetElement(k));
            r.Sub("Other Range", sRange);
        }
    }
    r.Empty();

    const int32_t iJump = GetInt(JUMP_COMP_TYPE);
    {
        // The position in the table is the code, so the order of the texts must follow the codes;
        // the range test at the lookup gives an empty value for a code outside 0 to 6.
        static const char* const kJump[] = {"Disable",
                                            "Jump Model",
                                            "Comparability Ratio",
                                            "Jump & Comparability",
                                            "Jump & Standard",
                                            "Comparability & Standard",
                                            "Jump, Comparability, and Standard"};
        r.Main("Jump Model / Comparability Ratio", iJump >= 0 && iJump <= 6 ? kJump[iJump] : "");
    }
    if (iJump == 0) {
        r.Sub("Jump Location", "Not Applicable");
        r.Sub("Comparability Ratio", "Not Applicable");
        r.Sub("Variance of CR", "Not Applicable");
        r.Empty();
    } else {
        r.Sub("Jump Location", Fixed("%.9f", GetDouble(JUMP_LOCATION)));
        r.Sub("Comparability Ratio", Fixed("%.9f", GetDouble(COMPARABILITY_RATIO)));
        r.Sub("Variance of CR", Fixed("%.9f", GetDouble(CR_VARIANCE)));
    }
    // Codes other than 0 and 1 are reported as clustering, and the pairwise level and permutation
    // count appear for code 1 alone.
    const int32_t iComparison = GetInt(COMPARISON_TYPE);
    if (iComparison == 0) {
        r.Main("Comparison Type", "None");
        r.Sub("Pairwise Comparison", "Not Applicable");
    } else if (iComparison == 1) {
        r.Main("Comparison Type", "Pairwise Comparison");
        r.Sub("Pairwise Comparison", GetInt(PAIRWISE_TYPE) == 0 ? "Parallel" : "Coincident");
        r.Sub("Significance Level of Permutation Tests", Fixed("%.4f", GetDouble(PAIRWISE_ALPHA)));
        r.Sub("Permutations to Perform for Each Test", IntText(GetInt(PAIRWISE_PERMUTATIONS)));
    } else {
        r.Main("Comparison Type", "Multi-Group Clustering");
        r.Sub("Pairwise Comparison", "Not Applicable");
    }

    BmIO_File file(sFileName, 46);
    // The text goes out without a terminating NUL, so that appended blocks stay plain text.
    file.WriteString(r.Text().GetCString(), false);
    file.Close();
} catch (BmException& e) {
    e.AddCallpath("WriteTextReportHeader(const bmCalcHandler *pHandler, BmString)", "bmSession");
    throw;
}

// Writes a shorter list than the report header and puts each line out as soon as it is built. The
// file is opened first, so an exception further down can leave the lines written up to then.
void bmSession::WriteParametersText(const char* sFileName) const
try {
    BmIO_File file(sFileName, 46);
    auto line = [&file](const BmString& s) { file.WriteLine(s.GetCString()); };
    BmString s;
    s << "\nMinimum Number of BendMarks = " << static_cast<int>(GetInt(MIN_BENDMARKS));
    line(s);
    // The stream operator appends, so s has to be emptied before reuse; further down the
    // assignment of a new text does the same.
    s.Clear();
    s << "Maximum Number of BendMarks = " << static_cast<int>(GetInt(MAX_BENDMARKS));
    line(s);
    const bool bHudson = GetInt(FIT_METHOD) == 1;
    line(BmString(bHudson ? "Method = Hudson's" : "Method = Grid Search"));
    const int32_t iSelection = GetInt(MODEL_SELECTION);
    if (iSelection == 0) {
        line(BmString("Model Selection Method = Permutation Test"));
        if (bHudson) {
            const char* sStop = "Unknown Value";
            switch (GetInt(EARLY_STOPPING)) {
            case 0: sStop = "B_VALUE"; break;
            case 1: sStop = "CURTAILED"; break;
            case 2: sStop = "FIXED"; break;
            default: break;
            }
            s = "Permutation Option = ";
            s << sStop;
            line(s);
        }
    } else {
        s = "Model Selection Method = ";
        s << ModelSelectionName(iSelection);
        line(s);
    }
    // Printed for every selection method, unlike in the report header, which shows it for the
    // permutation test.
    s = "Number of Permutations = ";
    s << static_cast<int>(GetInt(NUM_PERMUTATIONS));
    line(s);
    s = "Number of Cores Used = ";
    s << static_cast<int>(GetNumCores());
    line(s);
    s = "Bendmark Alpha Level = ";
    // The levels go through the stream operator, not Fixed, so they are not padded to four
    // decimals as in the report header.
    s << GetDouble(BENDMARK_ALPHA);
    line(s);
    s = "APC Alpha Level = ";
    s << GetDouble(APC_ALPHA);
    line(s);
    s = "AAPC Alpha Level = ";
    s << GetDouble(AAPC_ALPHA);
    line(s);
    // The report header keeps its line for this level and shows "Not Applicable" for code 0; here
    // the line is left out.
    if (GetInt(JUMP_COMP_TYPE) != 0) {
        s = "Jump/Comparability Ratio Model Alpha Level = ";
        s << GetDouble(JUMP_CR_ALPHA);
        line(s);
    }
    s = "\nRandom Number Generation Seed = ";
    s << static_cast<int>(GetInt(RANDOM_SEED));
    line(s);
    file.Close();
} catch (BmException& e) {
    e.AddCallpath("WriteParametersText", "bmSession");
    throw;
}
