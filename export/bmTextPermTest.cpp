// The model selection export tables: permutation tests or criteria, pair comparisons, data-dependent selection, MADWD
// checks.
#include "export/bmTextPermTest.h"

#include "export/bmWriteExcel.h"
#include "export/detail/bmExportSink.h"
#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"

#include <algorithm>

using bmExportDetail::Fixed;
using bmExportDetail::FixedKept;
using bmExportDetail::IntKept;
using bmExportDetail::Quoted;
using bmExportDetail::Sink;
using ODO = OutputDisplayOptions;

namespace {

// Turns the results held by a bmCalcHandler into four delimited tables, written field by field to
// a Sink. Each public method hands a callback to WriteToFile or WriteToWorkbook, so one table
// method serves both the text file and the worksheet. The table methods walk the calc data
// entries, take the last bmCalcData of an entry's list, and write a row's by-variable values
// before its own fields. Nothing checks a row against its header, so the two must keep the same
// number and order of fields. A dash stands for the results of a model that failed the MADWD
// check.
const char* const kClass = "bmTextPermTest";

} // namespace

bmTextPermTest::bmTextPermTest(bmCalcHandler* pHandler)
try : m_pHandler(pHandler) {
    // The pointer is checked before the session is read through it on the next statement. Generate
    // must not return here, since the code after it dereferences the handler.
    if (pHandler == nullptr)
        BmException::Generate("No output file was given to the model selection export writer.", kClass);
    // The choice between the permutation layout and the criterion layout is taken once, when the
    // writer is built. WriteTableHeader and WriteTableBIC read the method number from the session
    // again, so the session's model selection setting must not change between construction and
    // writing.
    m_bPermutation = pHandler->GetSession()->GetInt(bmSession::MODEL_SELECTION) == bmSession::SEL_PERMUTATION;
} catch (BmException& e) {
    // Catch blocks like this one add the method's name to the exception's call path and pass the
    // same exception on, so a caller sees the route the failure took.
    e.AddCallpath("Constructor()", kClass);
    throw;
}

// ---------------------------------------------------------------- Model Selection

void bmTextPermTest::WriteExportFile(const char* sFileName, const DataExportOptions* pOptions)
try {
    // The callback takes just the sink, and the options are read back from it through
    // sink.Options(). That is why the table methods have no options parameter.
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) { WriteTableExportFile(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteExportFile(const char*, const DataExportOptions*)", kClass);
    throw;
}

void bmTextPermTest::WriteExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToWorkbook(pExcel, pOptions, [&](Sink& s) { WriteTableExportFile(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteExportFileWithExcel()", kClass);
    throw;
}

void bmTextPermTest::WriteTableHeader(Sink& sink, int iRepeat)
try {
    // iRepeat is 1 for the header of ordinary entries and 2 for the header written ahead of
    // comparison entries. It affects the by-variable names alone; the result columns are the same
    // in both headers.
    const int iMethod = m_pHandler->GetSession()->GetInt(bmSession::MODEL_SELECTION);
    sink.Fields(bmExportDetail::ByVarNames(m_pHandler, iRepeat));
    std::vector<std::string> names;
    if (m_bPermutation) {
        // These nine names match the nine fields of WriteTablePermTest: four for the test and its
        // models, three integers, then the p-value and the significance level.
        names = {"Test #",         "Null Hypothesis",   "Alt Hypothesis", "Selected Hypothesis", "Numerator DF",
                 "Denominator DF", "# of Permutations", "P-Value",        "Significance level"};
    } else {
        names = {"Model", "# Bendmarks", "# Observations", "# Parameters", "D.F.", "SSE"};
        // Methods 2, 3 and 5 have a criterion of their own; any other number, 4 and 6 included, is
        // headed BIC. WriteTableBIC picks its value by the same numbers, so a new method has to be
        // added in both places.
        names.push_back(iMethod == 2 ? "Modified BIC" : iMethod == 3 ? "BIC3" : iMethod == 5 ? "WBIC-Alt" : "BIC");
        // Method 4 gets eight columns, method 6 gets ten and the others seven. WriteTableBIC
        // repeats these two conditions for its trailing fields.
        if (iMethod == 4 || iMethod == 6) names.push_back("BIC3");
        if (iMethod == 6) {
            names.push_back("Weight");
            names.push_back("WBIC");
        }
    }
    for (const std::string& n : names) sink.Field(Quoted(n));
    sink.EndLine();
} catch (BmException& e) {
    e.AddCallpath("WriteTableHeader(BmIO_File*, const DataExportOptions*)", kClass);
    throw;
}

void bmTextPermTest::WriteTableExportFile(Sink& sink)
try {
    const bool bHeader = sink.Options().m_bHeaderRow;
    if (bHeader) WriteTableHeader(sink, 1);
    // Makes the second header appear once, ahead of the first comparison entry, however many such
    // entries follow.
    bool bComparisonHeader = false;
    for (int i = 0; i < m_pHandler->GetNumCalcData(); ++i) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i);
        // An entry whose list holds more than one bmCalcData is a comparison. The last element is
        // the one exported, so the list must not be empty.
        const bool bComparisonEntry = list.GetNumElements() > 1;
        if (bComparisonEntry && !bComparisonHeader && bHeader) {
            WriteTableHeader(sink, 2);
            bComparisonHeader = true;
        }
        const bmCalcData& d = *list.GetElement(list.GetNumElements() - 1);
        const std::vector<std::string> byVars =
            bmExportDetail::ByVarValues(m_pHandler, i, sink.Options().GetByVariableFormat());
        if (m_bPermutation) {
            // A comparison's last test belongs to the Comparison file.
            const int n = d.GetNumFTests() - (bComparisonEntry ? 1 : 0);
            // With four tests, an ordinary entry writes tests 0 to 3 and a comparison writes 0 to
            // 2. A comparison without tests gives n = -1, and the loop does not run.
            for (int t = 0; t < n; ++t) {
                sink.Fields(byVars);
                WriteTablePermTest(sink, t, d.GetFTest(t), d);
            }
        } else {
            for (int m = 0; m < d.GetNumModels(); ++m) {
                sink.Fields(byVars);
                WriteTableBIC(sink, m, d.GetModel(m), d);
            }
        }
    }
} catch (BmException& e) {
    e.AddCallpath("WriteTableExportFile(BmIO_File*, const DataExportOptions*)", kClass);
    throw;
}

void bmTextPermTest::WriteTablePermTest(Sink& sink, int iTest, const bmFTest& test, const bmCalcData& data)
try {
    const int p = m_pHandler->GetNumericDisplayOption(ODO::MODEL_F_STAT_PREC);
    // A test counts as failed when either of its two models failed. The lookup here goes by number
    // of bendmarks, which is what the test stores, while WriteTableBIC uses the lookup by model
    // index. The two numbers differ whenever the session minimum is not 0, so the calls cannot be
    // swapped.
    const bool bFailed = bmAAPCTools::IsMADWDModelFailedWithBmIndex(m_pHandler, &data, test.GetNullNumBM()) ||
                         bmAAPCTools::IsMADWDModelFailedWithBmIndex(m_pHandler, &data, test.GetAltNumBM());
    // Test numbers start at 0 in the output, unlike the model numbers of WriteTableBIC, which
    // start at 1.
    sink.Field(std::to_string(iTest));
    sink.Field(std::to_string(test.GetNullNumBM()));
    sink.Field(std::to_string(test.GetAltNumBM()));
    // A failed test still shows which two models it set against each other. From here to the end
    // of the row its fields become dashes, which keeps the row at nine fields.
    sink.Field(bFailed ? "-" : std::to_string(test.GetChosenNumBM()));
    for (int n : {test.GetStandardDegFdmNum(), test.GetDegFdmDenom(), test.GetNumPerm()})
        sink.Field(bFailed ? "-" : IntKept(4, n));
    for (double d : {test.GetPermPVal(), test.GetAlpha()}) sink.Field(bFailed ? "-" : FixedKept(16, p, d));
    sink.EndLine();
} catch (BmException& e) {
    e.AddCallpath("WriteTablePermTest(BmIO_File*,int,const bmFTest&,int, const DataExportOptions*)", kClass);
    throw;
}

void bmTextPermTest::WriteTableBIC(Sink& sink, int iModel, const bmTable& model, const bmCalcData& data)
try {
    const bmSession* s = m_pHandler->GetSession();
    const int iMethod = s->GetInt(bmSession::MODEL_SELECTION);
    const int p = m_pHandler->GetNumericDisplayOption(ODO::MODEL_F_STAT_PREC);
    const bool bFailed = bmAAPCTools::IsMADWDModelFailedWithModelIndex(m_pHandler, &data, iModel);
    // Puts the dash in place of the number, so a failed model still fills its columns.
    auto value = [&](double d) { return bFailed ? std::string("-") : FixedKept(16, p, d); };
    sink.Field(std::to_string(iModel + 1));
    // For a failed model the count is worked out from the position instead of being read from the
    // model: index 2 with a session minimum of 1 gives 3. The models are stored in order of their
    // number of bendmarks, starting at the minimum.
    sink.Field(std::to_string(bFailed ? iModel + s->GetInt(bmSession::MIN_BENDMARKS) : model.GetNumBendmarks()));
    sink.Field(std::to_string(model.GetNObs()));
    sink.Field(bFailed ? "-" : std::to_string(model.GetNParm()));
    sink.Field(bFailed ? "-" : std::to_string(model.GetDF()));
    sink.Field(value(model.GetSSE()));
    // The standard BIC is the default that methods 4 and 6 keep. Method 5 reads GetBIC() instead
    // of one of the indexed criterion values.
    double dCriterion = model.GetBICValue(bmTable::BIC_STANDARD);
    if (iMethod == 3) dCriterion = model.GetBICValue(bmTable::BIC_3);
    if (iMethod == 2) dCriterion = model.GetBICValue(bmTable::BIC_MODIFIED);
    if (iMethod == 5) dCriterion = model.GetBIC();
    sink.Field(value(dCriterion));
    // These trailing fields follow the same conditions as the names in WriteTableHeader: one more
    // for method 4, three more for method 6.
    if (iMethod == 4 || iMethod == 6) sink.Field(value(model.GetBICValue(bmTable::BIC_3)));
    if (iMethod == 6) {
        sink.Field(value(model.GetBICValue(bmTable::BIC_MAX_WEIGHT)));
        sink.Field(value(model.GetBICValue(bmTable::BIC_WEIGHTED)));
    }
    sink.EndLine();
} catch (BmException& e) {
    e.AddCallpath("WriteTableBIC(BmIO_File *, int, const bmTable&, int, const DataExportOptions*)", kClass);
    throw;
}

// ---------------------------------------------------------------- Comparison

void bmTextPermTest::WriteComparisonExportFile(const char* sFileName, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) { WriteComparisonTable(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteComparisonExportFile(const char*, const DataExportOptions*)", kClass);
    throw;
}

void bmTextPermTest::WriteComparisonExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToWorkbook(pExcel, pOptions, [&](Sink& s) { WriteComparisonTable(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteComparisonExportFileWithExcel()", kClass);
    throw;
}

void bmTextPermTest::WriteComparisonTable(Sink& sink)
try {
    const bmSession* s = m_pHandler->GetSession();
    const int iFormat = sink.Options().GetByVariableFormat();
    if (sink.Options().m_bHeaderRow) {
        for (const char* n : {"Cohort 1", "Cohort 2", "Kmax", "Numerator Degrees of Freedom",
                              "Denominator Degrees of Freedom", "# of Permutations", "P-Value", "Significance Level"})
            sink.Field(Quoted(n));
        // The ninth column is named after the hypothesis the session tests. The row's last field
        // then says whether that hypothesis was rejected.
        sink.Field(Quoted(s->GetInt(bmSession::PAIRWISE_TYPE) == 1 ? "Coincidence" : "Parallelism"));
        sink.EndLine();
    }
    const int C = m_pHandler->GetCombos().GetNumCombinations();
    const int L = m_pHandler->GetLastNumByVarCats();
    // The combinations fall in groups of L (the last by-variable's categories); without
    // categories there are no pairs.
    if (L <= 0) return;
    bmCombos& combos = m_pHandler->GetCombosToUpdate();
    // Pairs are formed only inside a group of L neighbouring combinations, with i - (i % L) as the
    // group's first index. With L = 3 and C = 6 the pairs are (0,1), (0,2), (1,2), (3,4), (3,5)
    // and (4,5). The last member of a group finds no j, and j < C stops a group that is cut short.
    for (int i = 0; i < C; ++i) {
        for (int j = i + 1; j < i - (i % L) + L && j < C; ++j) {
            // The pair is looked up by the first cohort's combination index and the second
            // cohort's category within the group. For i = 3, j = 5 and L = 3 that is entry (3, 2).
            const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i, j % L);
            const bmCalcData& d = *list.GetElement(list.GetNumElements() - 1);
            // Such a pair gets no row at all. The test for zero also protects the next statement,
            // which reads the element at count minus 1.
            if (!d.GetIsThisAGoodCohort() || d.GetNumFTests() == 0) continue;
            // The last test is the comparison itself, the one WriteTableExportFile leaves out for
            // these entries.
            const bmFTest& t = d.GetFTest(d.GetNumFTests() - 1);
            const std::string a = combos.GetLabel(i, s, iFormat == 0);
            const std::string b = combos.GetLabel(j, s, iFormat == 0);
            sink.Field(bmExportDetail::FormatText(a, iFormat));
            sink.Field(bmExportDetail::FormatText(b, iFormat));
            // The Kmax column is text that carries the null model's number of bendmarks. The cast
            // gives the format the int that %d expects.
            sink.Field(BmFormatText("%d Bendmark(s) ", static_cast<int>(t.GetNullNumBM())));
            for (int n : {t.GetStandardDegFdmNum(), t.GetDegFdmDenom(), t.GetNumPerm()}) sink.Field(IntKept(14, n));
            // These two values have a fixed format with six decimals and ignore the display
            // precision: 0.05 comes out as 0.050000, padded on the left to 14 characters.
            for (double v : {t.GetPermPVal(), t.GetAlpha()}) sink.Field(BmFormatText("%14f", v));
            sink.Field(d.IsComparisonParallel() ? "Failed to reject" : "Rejected");
            sink.EndLine();
        }
    }
} catch (BmException& e) {
    e.AddCallpath("WriteComparisonExportFile(BmIO_File*, constDataExportOptions*)", kClass);
    throw;
}

// ---------------------------------------------------------------- Selection Results

void bmTextPermTest::WriteSelectionResultsExportFile(const char* sFileName, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) { WriteSelectionResultsTable(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteSelectionResultsExportFile(BmIO_File*, const DataExportOptions*)", kClass);
    throw;
}

void bmTextPermTest::WriteSelectionResultsExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToWorkbook(pExcel, pOptions, [&](Sink& s) { WriteSelectionResultsTable(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteSelectionResultsExportFileWithExcel()", kClass);
    throw;
}

void bmTextPermTest::WriteTableSelectionResultsHeader(Sink& sink)
try {
    // The two limits are part of the column names and come from the first entry. Without entries
    // they stay 0, so the header can still be written.
    double T = 0.0, D = 0.0;
    if (m_pHandler->GetNumCalcData() > 0) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(0);
        const bmCalcData& d = *list.GetElement(list.GetNumElements() - 1);
        T = d.GetSelectedModelThreshold();
        D = d.GetSelectedModelDValue();
    }
    sink.Fields(bmExportDetail::ByVarNames(m_pHandler, 1));
    // The casts drop any fraction: a threshold of 2.0 gives the name "maxDelta <= 2". The eight
    // names here set the width that the placeholder loops of WriteSelectionResultsTable have to
    // fill.
    for (const std::string& n :
         {std::string("BIC Selected Model"), std::string("BIC3 Selected Model"), std::string("Delta BIC"),
          std::string("Delta BIC3"), "maxDelta <= " + std::to_string(static_cast<int>(T)),
          "diffDelta > " + std::to_string(static_cast<int>(D)), std::string("Chosen Method"),
          std::string("Final Selected Model")})
        sink.Field(Quoted(n));
    sink.EndLine();
} catch (BmException& e) {
    e.AddCallpath("WriteTableSelectionResultsHeader(BmIO_File*, DataExportOptions*", kClass);
    throw;
}

void bmTextPermTest::WriteSelectionResultsTable(Sink& sink)
{
    const int iFormat = sink.Options().GetByVariableFormat();
    const int p = m_pHandler->GetNumericDisplayOption(ODO::MODEL_F_STAT_PREC);
    if (sink.Options().m_bHeaderRow) WriteTableSelectionResultsHeader(sink);
    // By-variable format 0 writes the answer as 1 or 0; the other formats write Yes or No,
    // formatted like the by-variable texts.
    auto yesNo = [&](bool b) {
        return iFormat == 0 ? IntKept(4, b ? 1 : 0) : bmExportDetail::FormatText(b ? "Yes" : "No", iFormat);
    };
    for (int i = 0; i < m_pHandler->GetNumCalcData(); ++i) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i);
        const bmCalcData& d = *list.GetElement(list.GetNumElements() - 1);
        sink.Fields(bmExportDetail::ByVarValues(m_pHandler, i, iFormat));
        // A cohort without usable results keeps its row, with the missing marker in the eight
        // result columns. The dash in the next block has another meaning: there are results, but
        // the final model failed its MADWD check.
        if (!d.GetIsThisAGoodCohort()) {
            for (int f = 0; f < 8; ++f) sink.Field(sink.Missing());
            sink.EndLine();
            continue;
        }
        // GetBestFit() is a number of bendmarks, not a model index, hence this form of the lookup.
        const bool bFailed = bmAAPCTools::IsMADWDModelFailedWithBmIndex(m_pHandler, &d, d.GetBestFit());
        if (bFailed) {
            for (int f = 0; f < 8; ++f) sink.Field("-");
            sink.EndLine();
            continue;
        }
        const double a = d.GetSelectedModelBICDelta(), b = d.GetSelectedModelBIC3Delta();
        // The first limit is tested on the larger delta and the second on the gap between the two.
        // With deltas 3 and 1, a threshold of 2 and a D value of 1, 3 <= 2 gives No and 3 - 1 > 1
        // gives Yes.
        const double hi = std::max(a, b), lo = std::min(a, b);
        sink.Field(IntKept(4, d.GetSelectedModelBICBestBMNum()));
        sink.Field(IntKept(4, d.GetSelectedModelBIC3BestBMNum()));
        sink.Field(FixedKept(16, p, a));
        sink.Field(FixedKept(16, p, b));
        sink.Field(yesNo(hi <= d.GetSelectedModelThreshold()));
        sink.Field(yesNo(hi - lo > d.GetSelectedModelDValue()));
        const int iTest = d.GetSelectedModelSelTest();
        // Just the codes 1 and 3 have a name. Any other code is written as its number, even in the
        // text formats.
        if (iFormat == 0 || (iTest != 1 && iTest != 3))
            sink.Field(IntKept(4, iTest));
        else
            sink.Field(bmExportDetail::FormatText(iTest == 1 ? "BIC" : "BIC3", iFormat));
        sink.Field(IntKept(4, d.GetBestFit()));
        sink.EndLine();
    }
}

// ---------------------------------------------------------------- MADWD Results

void bmTextPermTest::WriteMADWDResultsExportFile(const char* sFileName, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToFile(sFileName, pOptions, [&](Sink& s) { WriteMADWDResultsTable(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteMADWDResultsExportFile(const char*, const DataExportOptions*)", kClass);
    throw;
}

void bmTextPermTest::WriteMADWDResultsExportFileWithExcel(bmWriteExcel* pExcel, const DataExportOptions* pOptions)
try {
    bmExportDetail::WriteToWorkbook(pExcel, pOptions, [&](Sink& s) { WriteMADWDResultsTable(s); });
} catch (BmException& e) {
    e.AddCallpath("WriteMADWDResultsExportFileWithExcel()", kClass);
    throw;
}

void bmTextPermTest::WriteMADWDResultsTable(Sink& sink)
try {
    const bmSession* s = m_pHandler->GetSession();
    const int iFormat = sink.Options().GetByVariableFormat();
    const int iMin = s->GetInt(bmSession::MIN_BENDMARKS);
    const int pX = m_pHandler->GetNumericDisplayOption(ODO::DATA_X_PREC);
    const int pM = m_pHandler->GetNumericDisplayOption(ODO::MADWD_PREC);
    const double dPsi = s->GetDouble(bmSession::MADWD_PSI);
    for (const char* n : {"Cohort", "Model #", "Number of Bendmarks", "APC Range Segment 1", "APC Value Segment 1",
                          "APC Range Segment 2", "APC Value Segment 2", "APC Difference",
                          "MADWD Minimum Percentage Points Difference (PPD) Allowed", "MADWD Result"})
        sink.Field(iFormat == 1 ? Quoted(n) : std::string(n));
    // The argument true ends the line after the last field's delimiter. The data rows do the same,
    // so header and rows keep equal width.
    sink.EndLine(true);
    for (int i = 0; i < m_pHandler->GetNumCalcData(); ++i) {
        const BmVector<bmCalcData*>& list = m_pHandler->GetCalcDataVector(i);
        const bmCalcData& d = *list.GetElement(list.GetNumElements() - 1);
        // Several by-variables make one cohort text, their values joined by " / ".
        std::string sCohort;
        // For format 1 the values are fetched in format 2, because the joined text is quoted as a
        // whole below. Quoting the parts as well would put quotes inside the cohort text.
        for (const std::string& v : bmExportDetail::ByVarValues(m_pHandler, i, iFormat == 1 ? 2 : iFormat))
            sCohort += (sCohort.empty() ? "" : " / ") + v;
        if (iFormat == 1) sCohort = Quoted(sCohort);
        for (const BmVector<double>& row : d.GetMADWDResults()) {
            // Elements 0 to 4 are read below: the number of bendmarks, the two segment numbers,
            // the APC difference and the result flag. A shorter row stops the export with an
            // error.
            if (row.GetNumElements() < 5)
                BmException::Generatef("A MADWD result row holds %d values; it needs at least 5.", kClass,
                                       static_cast<int>(row.GetNumElements()));
            // A row starts with the number of bendmarks k of the model it checks.
            const int k = static_cast<int>(row.GetElement(0));
            // Converts the number of bendmarks to a model index: k = 3 with a minimum of 1 gives
            // index 2, which is written as model 3.
            const int m = k - iMin;
            // The row numbers segments from 1 and the model indexes them from 0, so segment 1
            // becomes index 0.
            const int s1 = static_cast<int>(row.GetElement(1)) - 1;
            const int s2 = static_cast<int>(row.GetElement(2)) - 1;
            const bmTable& model = d.GetModel(m);
            auto range = [&](int seg) {
                const bmRange& r = model.GetLineSegment(seg).GetRange();
                return Fixed(14, pX, r.GetStart()) + "-" + Fixed(14, pX, r.GetEnd());
            };
            sink.Field(sCohort);
            sink.Field(std::to_string(m + 1));
            sink.Field(std::to_string(k) + (iFormat == 0 ? "" : " bendmark(s)"));
            sink.Field(range(s1));
            sink.Field(Fixed(14, pM, model.GetLineSegment(s1).GetAPC().GetValue()));
            sink.Field(range(s2));
            sink.Field(Fixed(14, pM, model.GetLineSegment(s2).GetAPC().GetValue()));
            // The difference is the stored one, not the two printed values subtracted, so rounding
            // can make it look slightly different from them.
            sink.Field(Fixed(14, pM, row.GetElement(3)));
            sink.Field(Fixed(14, pM, dPsi));
            // Any value other than 0 counts as a pass.
            const bool bPass = row.GetElement(4) != 0.0;
            sink.Field(iFormat == 0 ? (bPass ? "1" : "0") : (bPass ? "Pass" : "Fail"));
            sink.EndLine(true);
        }
    }
} catch (BmException& e) {
    e.AddCallpath("WriteMADWDResultsExportFile(BmIO_File*, constDataExportOptions*)", kClass);
    throw;
}
