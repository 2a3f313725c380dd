// dlgOutputProperties: the file facts and the tab-aligned text of the run's settings.
#include "ui/output/dlgOutputProperties.h"

#include "app/bmHelpLinks.h"
#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "session/bmVariable.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>

namespace {

// Fills a read-only window with facts about one output file and a text report of the settings its
// run used. The constructor takes the session from the calculation handler, builds the widgets,
// fills the labels, collects the observed X values of the first result and passes them to
// WriteTextReportHeader(). That method reads numbered session options through small helpers and
// appends one line after another, leaving out lines that do not apply to the chosen options. Both
// add their name to the call path of a BmException and pass it on to the caller.
constexpr const char* kClass = "dlgOutputProperties";
using S = bmSession;

// An option's value whatever its stored kind.
double N(const bmSession& s, int i)
{
    // Asks for the stored kind first so that the matching getter is called; a kind other than
    // these three gives 0.
    switch (s.GetNumericVarType(i)) {
    case S::TYPE_DOUBLE: return s.GetDouble(i);
    case S::TYPE_INT: return s.GetInt(i);
    case S::TYPE_BOOL: return s.GetBool(i) ? 1.0 : 0.0;
    default: return 0.0;
    }
}
// The fraction is dropped, so a stored 2.9 reads as 2.
int I(const bmSession& s, int i) { return static_cast<int>(N(s, i)); }
QString F(const char* pattern, double d)
{
    char buf[64];
    // snprintf never writes past the buffer; a longer result is cut to 63 characters.
    std::snprintf(buf, sizeof buf, pattern, d);
    return QString::fromLatin1(buf);
}
// A plain decimal: no exponent, no trailing zeros.
QString Plain(double d)
{
    // Ten decimals are written and then trimmed: 0.5 becomes "0.5000000000" and then "0.5", while
    // 3 becomes "3." and then "3". Anything that rounds to zero at ten decimals shows as "0", or
    // "-0" for a negative value.
    QString t = QString::number(d, 'f', 10);
    // Trimming only when there is a point protects the zeros of a whole number such as 100.
    if (t.contains('.')) {
        while (t.endsWith('0')) t.chop(1);
        if (t.endsWith('.')) t.chop(1);
    }
    return t;
}
QString Text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }

}  // namespace

QString dlgOutputProperties::ElapsedText(double dSeconds)
{
    // Fractions of a second are dropped and a negative time counts as zero.
    long long t = static_cast<long long>(dSeconds);
    if (t < 0) t = 0;
    // Days, hours, minutes and seconds: 93784 gives 1, 2, 3 and 4, shown as "1 day, 2 hours, 3
    // minutes, 4 seconds".
    const long long parts[4] = {t / 86400, (t % 86400) / 3600, (t % 3600) / 60, t % 60};
    const char* one[4] = {" day, ", " hour, ", " minute, ", " second"};
    const char* many[4] = {" days, ", " hours, ", " minutes, ", " seconds"};
    QString s;
    for (int i = 0; i < 4; ++i)
        if (parts[i] != 0) s += QString::number(parts[i]) + QString::fromLatin1(parts[i] == 1 ? one[i] : many[i]);
    // Zero parts are skipped, so 3600 builds "1 hour, " and the trailing comma and space must go.
    // With all parts zero the text stays empty.
    s = s.trimmed();
    if (s.endsWith(',')) s.chop(1);
    return s;
}

// D is the line ending, so the caller chooses it. vObserved stands in for the range values when
// the session supplies none.
QString dlgOutputProperties::WriteTextReportHeader(const bmSession& s, const QString& D, const QStringList& vObserved)
try {
    BmString b0, b1, b2;
    // The change abbreviation, average change abbreviation and interval name come from the
    // session, so the labels built from them follow its interval setting.
    s.GetIntervalAbbrev(&b0, S::ABBREV_CHANGE, S::INTERVAL_UPPER);
    s.GetIntervalAbbrev(&b1, S::ABBREV_AVERAGE_CHANGE, S::INTERVAL_UPPER);
    s.GetIntervalName(&b2, S::INTERVAL_CAPITALIZED);
    const QString A1 = Text(b0), A2 = Text(b1), IV = Text(b2);
    QString r;
    auto line = [&](const QString& label, const QString& value) { r += label + value + D; };
    r += " Model Specifications:" + D + D;
    const bmVariable* ind = s.GetBMVar(S::VAR_INDEPENDENT);
    // Without an independent variable the label is kept and the value left empty.
    line("    Independent Variable\t\t\t\t=  ", ind ? QString::fromUtf8(ind->GetName()) : QString());
    line("    Independent Variable Interval\t\t\t=  ", IV);
    line("    Shift Data Points by\t\t\t\t=  ", Plain(N(s, 19)));
    r += D;
    line("    Covid Exclusion\t\t\t\t\t=  ", I(s, 68) ? "True" : "False");
    r += D;
    r += "    Dependent Variable:" + D;
    line("     Calculated or Provided\t\t\t\t=  ", I(s, 25) ? "Calculated" : "Provided");
    const char* types[6] = {"Count", "Crude Rate", "Proportion", "Percent", "Age-Adjusted Rate", "Other"};
    // The option is used as an array index, so it is checked against 0 to 5 first; other values
    // print "Unknown".
    const int t = I(s, 26);
    line("     Type\t\t\t\t\t\t=  ", t >= 0 && t <= 5 ? types[t] : "Unknown");
    r += D;
    line("    Loglinear Model\t\t\t\t=  ", I(s, 9) ? "Yes {ln(y) = xb}" : "No {y = xb}");
    const int h = I(s, 2);
    // Stays in place for values not handled below, such as 3.
    QString sh = "Unknown";
    if (h == 0) sh = "Constant Variance (Homoscedasticity)";
    else if (h == 1 || h == 4) sh = "Poisson Variance";
    else if (h == 2) sh = I(s, 25) ? "Standard Error (Calculated)" : "Standard Error (Provided)";
    else if (h == 5) {
        BmString f;
        s.GetString(S::STR_VCM_FILE, &f);
        // The value carries its own line ending and a second label, so the single line() call
        // below prints two report lines for this choice.
        sh = "Variance-Covariance Matrix" + D + "    Variance-Covariance Matrix Filename              =  " + Text(f);
    }
    line("    Heteroscedastic Errors Model\t\t\t=  ", sh);
    r += D;
    // The whole block, heading included, is left out when there are no by-variables.
    if (s.GetNumByVars() > 0) {
        r += "    By Variables:" + D;
        QStringList names;
        for (int i = 0; i < s.GetNumByVars(); ++i) names << QString::fromUtf8(s.GetByVar(static_cast<int16_t>(i))->GetName());
        r += "      " + names.join(", ") + D;
        r += D;
    }
    line("    Method\t\t\t\t\t=  ", I(s, 8) == 0 ? "Grid Search" : "Hudson's");
    const int ac = I(s, 10);
    // 0 and 1 need no parameter. Any other value is reported as "Specified", with the parameter on
    // a line of its own.
    if (ac == 0 || ac == 1) {
        line("    Autocorrelation Errors\t\t\t\t=  ", ac == 0 ? "Uncorrelated" : "Estimated");
        r += D;
    } else {
        line("    Autocorrelation Errors\t\t\t\t=  ", "Specified");
        line("    Autocorrelation Parameter (AR(1))\t\t=  ", F("%.4f", N(s, 11)));
        r += D;
    }
    line("    Minimum Number of Bendmarks\t\t\t=  ", QString::number(I(s, 3)));
    line("    Maximum Number of Bendmarks\t\t\t=  ", QString::number(I(s, 4)));
    r += D;
    line("    Minimum Number Obs Before First Bendmark\t=  ", QString::number(I(s, 5)));
    line("    Minimum Number Obs Between Two Bendmarks\t=  ", QString::number(I(s, 6)));
    line("    Number of Grid Points Between Data Points\t\t=  ", QString::number(I(s, 7)));
    if (s.GetBool(S::MADWD_ON)) line("    Minimum " + A1 + " Difference Worth Detecting\t\t=  ", Plain(N(s, 60)));
    r += D;
    const int m = I(s, 17);
    // The position in this table is the stored option value, so the order must not change; a value
    // outside 0 to 6 prints an empty method name.
    const char* methods[7] = {"Permutation Test",
                              "Bayesian Information Criterion (BIC)",
                              "Modified Bayesian Information Criterion (MBIC)",
                              "Bayesian Information Criterion 3 (BIC3)",
                              "Data Dependent Selection",
                              "Weighted Bayesian Information Criterion Alternative (WBIC-Alt)",
                              "Weighted Bayesian Information Criterion (WBIC)"};
    line("    Model Selection Method\t\t\t\t=  ", m >= 0 && m <= 6 ? methods[m] : "");
    // Significance level and permutation count are printed only for method 0, the permutation
    // test.
    if (m == 0) {
        line("    Overall Significance Level of Permutation Tests\t=  ", F("%.4f", N(s, 12)));
        line("    Number of Permutations to Perform for Each Test\t=  ", QString::number(I(s, 13)));
    }
    line("    Seed for Randomly Permuting Data\t\t=  ", QString::number(I(s, 14)));
    // Early stopping is shown only when the permutation test is combined with a method other than
    // grid search; values other than 0 and 1 print "Fixed".
    if (I(s, 8) != 0 && m == 0) {
        const int e = I(s, 15);
        r += D;
        line("    Early Stopping Options\t\t\t=  ", e == 0 ? "B-Value" : (e == 1 ? "Curtailed" : "Fixed"));
    }
    line("    Bendmark Significance Level\t\t\t=  ", F("%.4f", N(s, 22)));
    line("    " + A1 + " Significance Level\t\t\t\t=  ", F("%.4f", N(s, 23)));
    line("    " + A2 + " Significance Level\t\t\t\t=  ", F("%.4f", N(s, 24)));
    // Read once here and used again further down: values above 0 show the jump figures, others
    // show "Not Applicable".
    const int jump = I(s, 27);
    line("    Jump Value and CR Significance Level\t\t=  ", jump > 0 ? F("%.4f", N(s, 47)) : QStringLiteral("Not Applicable"));
    r += D;
    const char* ci[4] = {"Parametric", "First Last Method", "Resampling T", "Empirical Quantile"};
    const int c = I(s, 33);
    line("    " + A2 + " Confidence Interval Method\t\t\t=  ",
         QString::fromLatin1(c >= 0 && c <= 3 ? ci[c] : "") + (I(s, 53) ? " (Final Selected Model Only)" : ""));
    // The resample count belongs to index 3, "Empirical Quantile", and is left out for the other
    // methods.
    if (c == 3) line("      Number of Resamples\t\t\t\t=  ", QString::number(I(s, 37)));
    bmAAPCRanges ranges;
    s.GetAAPCRanges(ranges);
    const BmVector<int32_t> vLast = ranges.GetLastObsVector();
    const BmVector<double> vStart = ranges.GetStartRangeVector(), vEnd = ranges.GetEndRangeVector();
    // Prints no heading when neither the full range, a last-observations range nor a start value
    // is present.
    if (ranges.GetFullRange() || vLast.GetNumElements() > 0 || vStart.GetNumElements() > 0) {
        r += "    " + A2 + " Ranges:     " + D;
        BmVector<BmString> vValues;
        s.GetAAPCRangeValues(&vValues);
        QStringList vText;
        for (uint32_t k = 0; k < vValues.GetNumElements(); ++k) vText << Text(vValues.GetElement(k));
        // The session's own values come first; the caller's list is used only when they are empty.
        if (vText.isEmpty()) vText = vObserved;
        const int n = static_cast<int>(vText.size());
        // Gives an empty text for an index outside the list, so a range longer than the data
        // prints a blank start instead of reading past the end.
        auto value = [&](int k) { return k >= 0 && k < n ? vText[k] : QString(); };
        if (ranges.GetFullRange()) line("      Full Range\t\t\t\t\t=  ", value(0) + " - " + value(n - 1));
        // At most two of these ranges are printed, and further down at most three start and end
        // pairs.
        for (uint32_t k = 0; k < vLast.GetNumElements() && k < 2; ++k) {
            const int last = vLast.GetElement(k);
            // The padding shrinks as the number grows, 24 spaces for 5 and 23 for 10, so both
            // labels have the same length. With 20 values and last = 5 the line shows values 15 to
            // 19, counted from 0, which are the final five.
            line("      The Last " + QString::number(last) + " Observations" +
                     QString(25 - QString::number(last).size(), ' ') + "\t\t=  ",
                 value(n - last) + " - " + value(n - 1));
        }
        for (uint32_t k = 0; k < vStart.GetNumElements() && k < vEnd.GetNumElements() && k < 3; ++k)
            line(k == 2 ? "      Other Range                                    =  " : "      Other Range\t\t\t\t\t=  ",
                 F("%.0f", vStart.GetElement(k)) + " - " + F("%.0f", vEnd.GetElement(k)));
    }
    r += D;
    const char* jumps[7] = {"Disable", "Jump Model", "Comparability Ratio", "Jump & Comparability", "Jump & Standard",
                            "Comparability & Standard", "Jump, Comparability, and Standard"};
    line("    Jump Model / Comparability Ratio\t\t\t=  ", jump >= 0 && jump <= 6 ? jumps[jump] : "");
    line("      Jump Location\t\t\t\t\t=  ", jump > 0 ? F("%.9f", N(s, 28)) : QStringLiteral("Not Applicable"));
    line("      Comparability Ratio\t\t\t\t=  ", jump > 0 ? F("%.9f", N(s, 29)) : QStringLiteral("Not Applicable"));
    line("      Variance of CR\t\t\t\t\t=  ", jump > 0 ? F("%.9f", N(s, 30)) : QStringLiteral("Not Applicable"));
    r += D;
    const int cmp = I(s, 18);
    if (cmp == 0) {
        // The value is part of the label here, so the second argument is empty. A comparison
        // option other than 0 or 1 prints nothing.
        line("    Comparison Type\t\t\t\t=  None", "");
        line("      Pairwise Comparison\t\t\t\t=  Not Applicable", "");
    } else if (cmp == 1) {
        line("    Comparison Type\t\t\t\t=  Pairwise Comparison", "");
        line("      Pairwise Comparison\t\t\t\t=  ", I(s, 21) ? "Coincident" : "Parallel");
        line("      Significance Level of Permutation Tests\t=  ", F("%.4f", N(s, 48)));
        line("      Permutations to Perform for Each Test\t=  ", QString::number(I(s, 49)));
    }
    return r;
} catch (BmException& e) {
    // Adds this method to the call path, then rethrows the same exception.
    e.AddCallpath("WriteTextReportHeader()", kClass);
    throw;
}

// The function try block also covers the base class. When its handler runs, the base and members
// are already destroyed, so it may use only the exception and the file's constant, and it cannot
// swallow the error.
dlgOutputProperties::dlgOutputProperties(bmCalcHandler* pHandler, bool bUnsavedRunOutput, QWidget* pParent)
try : QDialog(pParent) {
    if (pHandler == nullptr) BmException::Generate("Null pointer.", "TDlgProperties");
    setWindowTitle(QStringLiteral("Output Properties"));
    const bmSession& s = *pHandler->GetSession();
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const char* captions[6] = {"Input Data File:", "By Groups:", "Creation Time:", "Submitted:", "File Name:", "Directory:"};
    // Pointers to the label members let one loop create each label and store it. This array and
    // captions are matched by position and must stay in the same order.
    QLabel** values[6] = {&lblInputDataFile, &lblByGroups, &lblCreationTime, &lblSubmitted, &lblFileName, &lblDirectory};
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(captions[i]), this), i, 0, Qt::AlignRight);
        *values[i] = new QLabel(this);
        (*values[i])->setTextFormat(Qt::PlainText);
        (*values[i])->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(*values[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);
    lblProgramVersion = new QLabel(this);
    lblProgramVersion->setTextFormat(Qt::PlainText);
    root->addWidget(lblProgramVersion);
    rtbInfo = new QPlainTextEdit(this);
    rtbInfo->setReadOnly(true);
    rtbInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The report aligns its values by tabs of eight columns: a fixed-width face keeps them in line.
    rtbInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The tab distance is in pixels, so it is measured with the font set just before; a later font
    // change would need a new distance.
    rtbInfo->setTabStopDistance(8 * rtbInfo->fontMetrics().horizontalAdvance(' '));
    rtbInfo->setMinimumSize(760, 380);
    root->addWidget(rtbInfo, 1);
    auto* buttons = new QHBoxLayout;
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnHelp, &QPushButton::clicked, this, [] { LoadHelpPage(21); });

    BmString sData, sVersion, sFile;
    s.GetString(S::STR_DATA_FILE, &sData);
    s.GetString(S::STR_PROGRAM_VERSION, &sVersion);
    lblInputDataFile->setText(Text(sData));
    lblByGroups->setText(QString::number(pHandler->GetCombos().GetNumCombinations()));
    // The "Creation Time:" row shows how long the run took, while the CREATION_TIME value, as a
    // local date, goes to "Submitted:".
    lblCreationTime->setText(ElapsedText(pHandler->GetNumericData(bmCalcHandler::ELAPSED_SECONDS)));
    const std::time_t tSubmitted = static_cast<std::time_t>(pHandler->GetNumericData(bmCalcHandler::CREATION_TIME));
    // Zeroed first, so the label stays empty if the time cannot be converted.
    char buf[64] = {0};
    if (const std::tm* tm = std::localtime(&tSubmitted)) std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", tm);
    lblSubmitted->setText(QString::fromLatin1(buf));
    const QFileInfo fi(QString::fromUtf8(pHandler->GetFileName(&sFile)));
    // An unsaved run shows a fixed text in both rows, and the path held by the handler is not
    // displayed.
    if (bUnsavedRunOutput) {
        lblFileName->setText(QStringLiteral("\"unsaved file\""));
        lblDirectory->setText(QStringLiteral("\"unsaved file\""));
    } else {
        lblFileName->setText(fi.fileName());
        lblDirectory->setText(fi.absolutePath());
    }
    lblProgramVersion->setText(QStringLiteral("Bendmark Regression Program Version ") + Text(sVersion));
    // The observed X values of the first result (rows of the graph matrix that hold an observation).
    QStringList vObserved;
    // The guards come before each access, so with no cohort, no model or a matrix of fewer than
    // two columns the list stays empty and the report prints blank range ends.
    if (pHandler->GetNumCohortOffsets() > 0) {
        const bmCalcData* d = pHandler->GetCohortCalcData(0);
        if (d->GetNumModels() > 0) {
            const Matrix& m = d->GetModel(0).GetGraphMatrix();
            // Rows and columns count from 1. Column 1 gives the X value, and -9999.0 in column 2
            // marks a row without an observation.
            for (int32_t r = 1; r <= m.Nrows() && m.Ncols() >= 2; ++r)
                if (m(r, 2) != -9999.0) vObserved << F("%g", m(r, 1));
        }
    }
    rtbInfo->setPlainText(WriteTextReportHeader(s, QStringLiteral("\n"), vObserved));
} catch (BmException& e) {
    e.AddCallpath("dlgOutputProperties()", kClass);
    throw;
}
