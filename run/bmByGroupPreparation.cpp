// Preparation of one by-group's data for the calculator.
#include "run/bmByGroupPreparation.h"

#include "datainput/bmCalculateRates.h"
#include "datainput/bmClusterCompression.h"
#include "foundation/BmCallpath.h"
#include "foundation/BmFormat.h"
#include "foundation/BmString.h"
#include "session/bmTools.h"
#include "session/bmVariable.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

const char* const kClass = "bmCalculationHandler";
constexpr double kMissing = -1e30;
// Poisson variance of a rate: the count over the squared population, scaled by
// one constant for every observation of the cohort. The constant cancels in
// every estimate, test, interval and choice (weighted least squares is
// invariant to a common factor of the weights), so it is kept as it is.
constexpr double kPoissonScale = 1e10;

[[noreturn]] void notify(const std::string& sMessage)
{
    throw BmException(sMessage.c_str(), kClass, BmException::LevelNotification);
}

std::string text(const BmString& s) { return s.GetCString(); }

// A finite decimal number, or an error naming the text: the conversion of the runtime
// library alone would also take "nan", "inf", hexadecimal forms and overflowing exponents.
double strictValue(const BmString& s)
{
    double d = 0.0;
    if (!ReadDecimalNumber(s.GetCString(), d))
        BmException::Generatef("\"%s\" is not a finite decimal number.", kClass, s.GetCString());
    return d;
}

// A value that does not read as a number counts as missing here; used only
// where the text is not validated (cohorts the reader did not accept).
double lenientValue(const BmString& s)
{
    double d = 0.0;
    return ReadDecimalNumber(s.GetCString(), d) ? d : kMissing;
}

bool isZero(const BmString& s)
{
    double d = 0.0;
    return ReadDecimalNumber(s.GetCString(), d) && d == 0.0;
}

BmString numberText(double d) { return BmString(BmFormatText("%.17g", d)); }

void standardise(BmString& s, const bmSession& session)
{
    StandardizeNumberString(s, session.GetThousandSeparatorChar(), session.GetDecimalSeparatorChar());
}

// The positions of the response and standard-error columns of a run cohort.
void columnRoles(const bmSession& s, int32_t iCohort, bool bIsCount, int32_t& iResp, int32_t& iSE)
{
    int32_t p = iCohort;
    // The kinds that alternate runs over the cohorts repeat each by-group two or three times.
    const int32_t jump = s.GetInt(bmSession::JUMP_COMP_TYPE);
    if (jump == bmSession::JUMP_COMPARABILITY_STANDARD) p /= 3;
    else if (jump == bmSession::JUMP_AND_COMPARABILITY || jump == bmSession::JUMP_AND_STANDARD ||
             jump == bmSession::COMPARABILITY_AND_STANDARD)
        p /= 2;
    bmSession::bmVars eResp = bmSession::VAR_RESPONSE;
    bmSession::bmVars eSE = bmSession::VAR_STD_ERROR;
    const int32_t delay = s.GetInt(bmSession::DELAY_RUN_TYPE);
    const bool bDelayColumns = delay == 1 || (delay == 2 && p % 2 == 0);
    if (bDelayColumns) {
        eResp = bIsCount ? bmSession::VAR_DELAY_COUNT : bmSession::VAR_DELAY_RATE;
        eSE = bmSession::VAR_DELAY_STD_ERROR;
    } else if (delay == 2) {
        eResp = bIsCount ? bmSession::VAR_COUNT : bmSession::VAR_RESPONSE;
    }
    iResp = s.GetBMVarPosition(eResp);
    iSE = s.GetBMVarPosition(eSE);
}

// The options and column positions every record of a cohort is read with.
struct CohortReading {
    const bmSession& s;
    int32_t iCohort;
    bool bUsable;
    bool bAgeAdjFromCounts;
    int32_t h;                  // the heteroscedasticity option
    bool bFromCounts;
    bool bIsCount;
    bool bCrudeFromCounts;
    bool bLog;
    double dShift;
    double dPerN;
    BmString sMissing;
    int32_t iResp = 0;
    int32_t iSE = 0;
    int32_t iIndep = 0;
    int32_t iPop = 0;
    const BmFormat* pFormat = nullptr;
};

CohortReading readingOf(const bmSession& s, int32_t iCohort, bool bUsable, bool bAgeAdjFromCounts)
{
    CohortReading c{s, iCohort, bUsable, bAgeAdjFromCounts, s.GetInt(bmSession::HETER_ERRORS),
                    s.GetBool(bmSession::DEP_VAR_CALCULATED),
                    s.GetInt(bmSession::DEP_VAR_TYPE) == bmSession::DEP_COUNT, false, false, 0.0, 0.0, BmString()};
    c.bCrudeFromCounts = c.bFromCounts && s.GetInt(bmSession::DEP_VAR_TYPE) == bmSession::DEP_CRUDE_RATE &&
                         c.h == bmSession::HETER_POISSON;
    c.bLog = s.GetBool(bmSession::LOG_LINEAR);
    c.dShift = s.GetDouble(bmSession::SHIFT_DATA_POINTS);
    c.dPerN = static_cast<double>(s.GetInt(bmSession::RATES_PER_N));
    s.GetMissingString(&c.sMissing);
    columnRoles(s, iCohort, c.bIsCount, c.iResp, c.iSE);
    c.iIndep = s.GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    c.iPop = s.GetBMVarPosition(bmSession::VAR_POPULATION);
    const bmVariable* pIndepVar = c.iIndep > 0 ? s.GetBMVar(bmSession::VAR_INDEPENDENT) : nullptr;
    c.pFormat = pIndepVar != nullptr && pIndepVar->HasFormat() ? pIndepVar->GetFormat() : nullptr;
    return c;
}

// The arrays of n rows, every value 0.
void clearArrays(bmByGroupArrays& out, int32_t n)
{
    out.lObsCounter = 0;
    out.bZeroAdded = false;
    out.mX = Matrix(n, 2);
    out.mY = Matrix(n, 1);
    out.cvWgt = ColumnVector(n);
    out.mSE = Matrix(n, 1);
    for (int32_t r = 1; r <= n; ++r) {
        out.mX(r, 1) = 0.0;
        out.mX(r, 2) = 0.0;
        out.mY(r, 1) = 0.0;
        out.cvWgt(r) = 0.0;
        out.mSE(r, 1) = 0.0;
    }
}

using FieldOf = std::function<BmString&(int32_t)>;

// False for a row whose independent value the format marks as not used: it is skipped uncounted.
bool usedInCalculations(const CohortReading& c, const FieldOf& field)
try {
    if (c.pFormat == nullptr) return true;
    BmString sValue = field(c.iIndep);
    if (sValue.Find(".") >= 0 || sValue.Find(",") >= 0) standardise(sValue, c.s);
    sValue.Compress(' ');
    const int32_t iLine = c.pFormat->GetIndexFromValue(sValue.GetCString(), true, true);
    if (iLine < 0)
        notify(text(sValue) + " is not a valid value for the Independent variable.\nYou must redefine the "
                              "Independent variable format.");
    return !c.pFormat->GetLabel(iLine).EndsWith(" (not used in calculations)");
} catch (...) {
    BmRethrowWithCallpath("usedInCalculations()", kClass, BmStdConversion::None);
}

// The response fields missing or zero, and the independent value, rewritten as the numbers they stand for.
void rewriteFields(const CohortReading& c, const FieldOf& field, int32_t lFields, bmByGroupArrays& out)
try {
    for (int32_t iPos = 1; iPos <= lFields; ++iPos) {
        BmString& f = field(iPos);
        const bool bResponseField = iPos == c.iResp || (c.bAgeAdjFromCounts && iPos == lFields - 1);
        if (bResponseField) {
            BmString t = f;
            t.Deblank();
            if (t.GetIsEmpty() || t == c.sMissing) {
                f = numberText(kMissing);
            } else if (c.bUsable && isZero(t) && (c.bIsCount || c.bFromCounts) &&
                       (c.h == bmSession::HETER_POISSON || c.h == bmSession::HETER_POISSON_NO_POP ||
                        (c.h == bmSession::HETER_CONSTANT && c.bLog))) {
                f = numberText(0.5);
                out.bZeroAdded = true;
            }
        }
        if (iPos == c.iIndep) {
            BmString t = f;
            t.Deblank();
            if (t.GetIsEmpty()) continue;
            if (c.pFormat == nullptr) {
                f = numberText(strictValue(t));
            } else {
                const int32_t iLine = c.pFormat->GetIndexFromValue(t.GetCString(), true, true);
                f = numberText(iLine >= 0 ? strictValue(c.pFormat->GetLabel(iLine)) : strictValue(t));
            }
        }
    }
} catch (...) {
    BmRethrowWithCallpath("rewriteFields()", kClass, BmStdConversion::None);
}

// One observation: x, y, its weight and standard error, and whether it is stored.
struct Observation {
    double x = 0.0;
    double y = 0.0;
    double w = 1.0;
    double se = kMissing;
    bool bStore = false;
};

// The response, its standard error and the weight of a usable cohort's row, by the error model.
void weighUsable(const CohortReading& c, const FieldOf& field, int32_t lFields, Observation& o)
try {
    const int32_t h = c.h;
    double v;
    if (h == bmSession::HETER_POISSON || h == bmSession::HETER_POISSON_NO_POP) {
        v = o.y;
        if (h == bmSession::HETER_POISSON && c.iPop > 0) {
            if (c.iPop > lFields)
                BmException::Generatef("Invalid position for population variable.  Cohort Index = %d", kClass,
                                       static_cast<int>(c.iCohort));
            BmString sPop = field(c.iPop);
            sPop.Deblank();
            standardise(sPop, c.s);
            const double pop = strictValue(sPop);
            if (!(pop > 0)) notify("Error in data file.  Population <= 0.  Cohort Index = " + std::to_string(c.iCohort));
            o.se = std::sqrt(o.y) / pop * c.dPerN;
            v = o.y * kPoissonScale / (pop * pop);
            o.y = o.y / pop * c.dPerN;
        }
    } else if (h == bmSession::HETER_STD_ERRORS) {
        v = o.se * o.se;
    } else {
        v = 1.0;
    }
    if (c.bLog) {
        // A log-linear model cannot take a value <= 0 under any error model; the test is
        // written so that a value that is no number fails it too, before the log is taken.
        if (!(o.y > 0))
            notify("Illegal value for dependent variable.  Dependent value = " + BmFormatText("%f", o.y) +
                   "  Cohort index:  " + std::to_string(c.iCohort));
        v = v / (o.y * o.y);
        o.y = std::log(o.y);
    }
    if (h != bmSession::HETER_CONSTANT) {
        if (!(v > 0) || !std::isfinite(v))
            notify("Illegal value for weight.  The value for variance or the value for the response value in "
                   "the data file is <= 0.  Cohort Index = " +
                   std::to_string(c.iCohort));
        o.w = 1.0 / v;
    }
    o.bStore = true;
} catch (...) {
    BmRethrowWithCallpath("weighUsable()", kClass, BmStdConversion::None);
}

// The observation of one row whose fields have been rewritten.
Observation observationOf(const CohortReading& c, const FieldOf& field, int32_t lFields)
try {
    Observation o;
    BmString sX = field(c.iIndep);
    sX.Deblank();
    if (sX.GetIsEmpty())
        notify("\"" + text(sX) + "\" is an invalid code for the Independent variable.  Cohort index:  " +
               std::to_string(c.iCohort));
    o.x = strictValue(sX) + c.dShift;

    const bool bRespFromLast = c.bFromCounts && !c.bCrudeFromCounts;
    if (!bRespFromLast && c.iResp > lFields)
        BmException::Generatef("Invalid position for response variable.  Cohort Index = %d", kClass,
                               static_cast<int>(c.iCohort));
    BmString sY = bRespFromLast ? field(lFields - 1) : field(c.iResp);
    sY.Deblank();
    if (!c.bUsable) {
        o.y = lenientValue(sY);
        if (o.y < 0) o.y = kMissing;
    } else {
        standardise(sY, c.s);
        o.y = strictValue(sY);
    }

    o.bStore = !c.bUsable;
    if (!((c.iSE < 1 && !c.bFromCounts) || c.h == bmSession::HETER_CONSTANT)) {
        if (!c.bFromCounts && c.iSE > lFields)
            BmException::Generatef("Invalid position for standard error variable.  Cohort Index = %d", kClass,
                                   static_cast<int>(c.iCohort));
        BmString sSE = c.bFromCounts ? field(lFields) : field(c.iSE);
        sSE.Deblank();
        if (!c.bUsable) {
            o.w = 0.0;
            o.se = (c.iSE < 1 || sSE == c.sMissing) ? kMissing : lenientValue(sSE);
            o.bStore = true;
        } else {
            standardise(sSE, c.s);
            o.se = strictValue(sSE);
        }
    }
    if (c.bUsable) weighUsable(c, field, lFields, o);
    return o;
} catch (...) {
    BmRethrowWithCallpath("observationOf()", kClass, BmStdConversion::None);
}

// Row r of the arrays; the independent values must not decrease.
void storeObservation(bmByGroupArrays& out, int32_t r, const Observation& o, int32_t iCohort)
try {
    out.mX(r, 1) = 1.0;
    out.mX(r, 2) = o.x;
    out.mY(r, 1) = o.y;
    out.cvWgt(r) = o.w;
    out.mSE(r, 1) = o.se;
    if (r >= 2 && out.mX(r - 1, 2) > out.mX(r, 2))
        notify("By Group Index: " + std::to_string(iCohort) + " gwNObs: " + std::to_string(r) +
               " FirstThing: " + std::to_string(static_cast<int64_t>(o.x)) +
               " Second Thing: " + std::to_string(static_cast<int64_t>(out.mX(r - 1, 2))) +
               "Error in Data File:  Bendmark encountered a problem with your Independent Variable.  Possible "
               "causes include your Independent Variable not being sorted or By-Variable(s) not properly "
               "defined.  Cohort Index = " +
               std::to_string(iCohort));
} catch (...) {
    BmRethrowWithCallpath("storeObservation()", kClass, BmStdConversion::None);
}

} // namespace

void bmPrepareCohortRecords(const bmSession& s, bmByGroupRecords vRecords, int32_t iCohort, bool bUsable,
                            int32_t lNumObs, bool bAgeAdjFromCounts, bmByGroupArrays& out)
try {
    const CohortReading c = readingOf(s, iCohort, bUsable, bAgeAdjFromCounts);
    if (vRecords.GetNumElements() == 0) BmException::Generate("Cohort has no data records.", kClass);
    const int32_t lFirstFields = static_cast<int32_t>(vRecords.GetElement(0).GetNumElements());
    if (c.iResp == 0 || c.iResp > lFirstFields)
        BmException::Generatef("Invalid position for the response variable.  Position is:  %d", kClass,
                               static_cast<int>(c.iResp));
    if (c.iIndep == 0 || c.iIndep > lFirstFields)
        BmException::Generatef("Invalid position for independent variable.  Position is:  %d", kClass,
                               static_cast<int>(c.iIndep));

    int32_t n = lNumObs;
    if (s.GetBool(bmSession::EXCLUDE_LAST_POINT)) n = n - 1;
    if (n < 0) n = 0;
    clearArrays(out, n);

    for (uint32_t iRow = 0; iRow < vRecords.GetNumElements(); ++iRow) {
        bmDataRecord& row = vRecords.GetElement(iRow);
        const int32_t lFields = static_cast<int32_t>(row.GetNumElements());
        const FieldOf field = [&row](int32_t iPos) -> BmString& { return row.GetElement(static_cast<uint32_t>(iPos - 1)); };
        if (!usedInCalculations(c, field)) continue;
        rewriteFields(c, field, lFields, out);
        const int32_t r = ++out.lObsCounter;
        const Observation o = observationOf(c, field, lFields);
        if (o.bStore && r <= n) storeObservation(out, r, o, iCohort);
    }
} catch (...) {
    BmRethrowWithCallpath("ProcessCohortRecords()", kClass, BmStdConversion::Carry);
}

int32_t bmCountForSetMatrices(const bmSession& s, int32_t lObsCounter, bool bCounterFromRecords)
{
    // SetMatrices takes the excluded point off itself; a counter of records the
    // reader already shortened must get it back, or the fit loses a real point.
    if (bCounterFromRecords && s.GetBool(bmSession::EXCLUDE_LAST_POINT)) return lObsCounter + 1;
    return lObsCounter;
}

int32_t bmProcessAgeGroupCohortData(const bmAgeGroupTable& vAgeGroups,
                                    std::vector<std::vector<std::vector<double>>>& vRates,
                                    const std::vector<std::vector<int32_t>>& vFormatMembers, double dRatesPerN)
try {
    const size_t T = vAgeGroups.size();
    const size_t F = vFormatMembers.size();
    const size_t lFirst = vRates.size();
    for (size_t f = 0; f < F; ++f) vRates.emplace_back(T, std::vector<double>{0.0, 0.0});
    auto cell = [&](size_t t, int32_t g, size_t k) {
        const auto& groups = vAgeGroups[t];
        if (g < 0 || static_cast<size_t>(g) >= groups.size() || groups[static_cast<size_t>(g)].size() < 4)
            BmException::Generatef("Age group %d of time point %d is missing, [0, %d].", kClass, static_cast<int>(g),
                                   static_cast<int>(t), static_cast<int>(groups.size()) - 1);
        return groups[static_cast<size_t>(g)][k];
    };
    for (size_t t = 0; t < T; ++t) {
        for (size_t f = 0; f < F; ++f) {
            double S = 0.0;
            for (int32_t g : vFormatMembers[f]) S += cell(t, g, 3);
            double dRate = 0.0;
            double dVar = 0.0;
            for (int32_t g : vFormatMembers[f]) {
                const double count = cell(t, g, 1);
                const double pop = cell(t, g, 2);
                const double omega = S > 0 ? cell(t, g, 3) / S : 0.0;
                const double part = pop > 0 ? count / pop * dRatesPerN : 0.0;
                dRate += omega * part;
                if (pop > 0 && S > 0) dVar += count / (pop * pop) * omega * omega;
            }
            vRates[lFirst + f][t] = {dRate, std::sqrt(dVar) * dRatesPerN};
        }
    }
    return static_cast<int32_t>(T);
} catch (BmException& e) {
    e.AddCallpath("ProcessAgeGroupCohortData()", kClass);
    throw;
}

void bmPrepareClusterCohortData(bmSession& s, const bmAgeGroupTable& vAgeGroups, bmCalculateRates& rates,
                                bmClusterCohortData& out)
try {
    // CompressData: start groups, count table, compression, rates per group.
    const bmVariable* pAge =
        s.GetBMVarPosition(bmSession::VAR_ADJUSTMENT) > 0 ? s.GetBMVar(bmSession::VAR_ADJUSTMENT) : nullptr;
    const BmFormat* pAgeFormat = pAge != nullptr && pAge->HasFormat() ? pAge->GetFormat() : nullptr;
    const int32_t A = pAgeFormat != nullptr ? pAgeFormat->GetNumLines() : 0;
    bmClusterCompression compression(&s);
    BmVector<bmAdjustVarFormat> vStart = s.GetClusterFormats();
    if (vStart.GetNumElements() == 0) {
        for (int32_t i = 0; i < A; ++i) {
            bmAdjustVarFormat group;
            group.sLabel = pAgeFormat->GetLabel(i);
            // A single age group starts and ends at itself; the cluster
            // labels are built from these ("Cluster 1 (a to b)").
            group.sStartLabel = group.sLabel;
            group.sEndLabel = group.sLabel;
            group.vGroupIndices.AddElement(static_cast<int>(i));
            group.dMinCount = 0.0;
            group.dMaxCount = 0.0;
            group.dAvgCount = 0.0;
            vStart.AddElement(group);
        }
    }
    if (vStart.GetNumElements() == 0)
        BmException::Generate("The age-group variable has no format, so the by-group has no age groups to cluster.",
                              kClass);
    // One row {count, population, standard population} per start group and
    // time point, as the compression reads its definitions: the sums over the
    // group's members (a single age group's own numbers when the start groups
    // are the age groups themselves).
    bmYearTableList vCounts(vAgeGroups.size());
    for (size_t t = 0; t < vAgeGroups.size(); ++t) {
        for (const std::vector<double>& g : vAgeGroups[t])
            if (g.size() < 4)
                BmException::Generatef("An age-group record of time point %d holds %d values; value, count, "
                                       "population and standard population are needed.",
                                       kClass, static_cast<int>(t), static_cast<int>(g.size()));
        for (const bmAdjustVarFormat& group : vStart) {
            std::vector<double> row(3, 0.0);
            for (int m : group.vGroupIndices) {
                if (m < 0 || static_cast<size_t>(m) >= vAgeGroups[t].size())
                    BmException::Generatef("Age group %d of cluster format \"%s\" is not among the %d age groups of "
                                           "time point %d.",
                                           kClass, m, group.sLabel.GetCString(),
                                           static_cast<int>(vAgeGroups[t].size()), static_cast<int>(t));
                for (size_t k = 0; k < 3; ++k) row[k] += vAgeGroups[t][static_cast<size_t>(m)][k + 1];
            }
            vCounts[t].push_back(row);
        }
    }
    compression.CompressAgeGroups(vCounts, vStart);
    const BmVector<bmAdjustVarFormat> vCompressed = compression.GetCompressionAgeDefinitions();
    out.vFormats.assign(vCompressed.begin(), vCompressed.end());
    bmClusterFormat groups;
    for (const bmAdjustVarFormat& f : vCompressed) groups.AddFormat(f);
    BmVector<bmClusterFormat> vGroupList;
    vGroupList.AddElement(groups);
    rates.ComputeAgeAdjRates_Clustering(vAgeGroups, 1, 2, 3, vGroupList);

    // ProcessClusterCohortData: rows {g, rate, se, count, pop, std pop}, time
    // point outer, reordered group by group with the time index in front.
    const bmRateTableList& vPerYear = rates.GetPerYearResults();
    const int32_t T = static_cast<int32_t>(vPerYear.size());
    const int32_t G = T > 0 ? static_cast<int32_t>(vPerYear[0].size()) : 0;
    bmRateTable vRows;
    for (int32_t t = 0; t < T; ++t) {
        if (static_cast<int32_t>(vPerYear[static_cast<size_t>(t)].size()) != G)
            BmException::Generatef("Time point %d holds %d age-group rates; the first holds %d.", kClass,
                                   static_cast<int>(t), static_cast<int>(vPerYear[static_cast<size_t>(t)].size()),
                                   static_cast<int>(G));
        for (int32_t g = 0; g < G; ++g) {
            const std::vector<double>& r = vPerYear[static_cast<size_t>(t)][static_cast<size_t>(g)];
            vRows.push_back({static_cast<double>(g), r[RC_RATE], r[RC_STD_ERROR], r[RC_COUNT], r[RC_POPULATION],
                             r[RC_STD_POPULATION]});
        }
    }
    bmRateTable vOrdered;
    bmCalculateRates::ReOrderForClustering(vOrdered, vRows, T, G);
    out.lNumTimePoints = T;
    out.vLabels.clear();
    for (int32_t g = 0; g < G; ++g)
        for (int32_t t = 0; t < T; ++t) out.vLabels.emplace_back(BmFormatText("%d", static_cast<int>(g)).c_str());
    out.mCluster = Matrix(static_cast<int32_t>(vOrdered.size()), 6);
    for (size_t r = 0; r < vOrdered.size(); ++r)
        for (int32_t c = 0; c < 6; ++c) out.mCluster(static_cast<int32_t>(r) + 1, c + 1) = vOrdered[r][static_cast<size_t>(c)];
} catch (BmException& e) {
    e.AddCallpath("ProcessClusterCohortData()", kClass);
    throw;
}
