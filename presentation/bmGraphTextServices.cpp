// The texts of the bendmark graph that the output tables reuse: sub-model names, footnotes, best-fit lookup and the final-model text.
#include "presentation/bmGraphTextServices.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"

#include <cctype>
#include <memory>

namespace {
const char* const kClass = "bmOutputGraphManager";

// The kind is read from the session on each call, unlike the flags that SetCalcHandler() caches.
// Without a server it is 0, the value that also leaves m_bJump false.
int JCRKind(const bmCalcHandler* h) { return h == nullptr ? 0 : h->GetSession()->GetInt(bmSession::JUMP_COMP_TYPE); }

// Only 1 takes the singular: 0 gives "0 Bendmarks", 1 gives "1 Bendmark".
BmString Bendmarks(int n)
{
    BmString s;
    s << n << (n == 1 ? " Bendmark" : " Bendmarks");
    return s;
}
}  // namespace

// The three flags are copied from the session here, so a session changed afterwards needs another
// call. A null server clears all of them. The pointer is stored but not deleted by this class, so
// the server must live as long as it is set here.
void bmGraphTextServices::SetCalcHandler(bmCalcHandler* pHandler)
{
    m_pHandler = pHandler;
    const bmSession* s = pHandler == nullptr ? nullptr : pHandler->GetSession();
    m_bJump = s != nullptr && s->GetInt(bmSession::JUMP_COMP_TYPE) != 0;
    m_bComparison = s != nullptr && s->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE;
    m_bDelay = s != nullptr && s->GetInt(bmSession::DELAY_SESSION) == 1 && s->GetInt(bmSession::DELAY_RUN_TYPE) == 2;
}

// Kinds outside 3 to 6, 0 included, give 1, so a result index multiplied by this stays unchanged
// for runs with a single sub-model.
int bmGraphTextServices::GetCohortOffsetForJCR() const
{
    const int k = JCRKind(m_pHandler);
    if (k == 6) return 3;
    if (k == 3 || k == 4 || k == 5) return 2;
    return 1;
}

BmString bmGraphTextServices::GetJCRName(int i) const
{
    const int k = JCRKind(m_pHandler);
    if (i == 0) return (k == 2 || k == 5) ? "CR Model" : "Jump Model";
    if (i == 1) return (k == 4 || k == 5) ? "Standard Bendmark Model" : "CR Model";
    if (i == 2) return "Standard Bendmark Model";
    return "";
}

// The first n values of i are the delay sub-models and the next n the non-delay ones. For kind 3,
// n is 2, so i = 3 gives non-delay and model index 1. An i outside 0 to 2n - 1 returns false with
// both flags false and the index -1.
bool bmGraphTextServices::GetJCRDelayNonDelayValues(int i, bool* pDelay, bool* pNonDelay, int* pJCRIndex) const
{
    const int n = GetCohortOffsetForJCR();
    *pDelay = *pNonDelay = false;
    *pJCRIndex = -1;
    if (i < 0 || i >= 2 * n) return false;
    *pDelay = i < n;
    *pNonDelay = !*pDelay;
    *pJCRIndex = i % n;
    return true;
}

BmString bmGraphTextServices::GetJCRDelayNonDelayName(int i) const
{
    bool d = false, nd = false;
    int j = -1;
    if (!GetJCRDelayNonDelayValues(i, &d, &nd, &j)) return "";
    BmString s(d ? "Delay " : "Non-Delay ");
    s << GetJCRName(j);
    return s;
}

void bmGraphTextServices::GetBestFitBendmarks(int iCohort, int iComparison, int aiOut[MAX_BENDMARK_INDICES]) const
try {
    // Entries start at -1 so that sub-models not reached or not usable stay marked, also when
    // there is no server.
    for (int i = 0; i < MAX_BENDMARK_INDICES; ++i) aiOut[i] = -1;
    if (m_pHandler == nullptr) return;
    int n = 1;
    if (m_bJump) n = GetCohortOffsetForJCR() * (m_bDelay ? 2 : 1);
    else if (m_bDelay) n = 2;
    // The vector of a pair ends with the combined result. The test e + 1 < count leaves that one
    // out, so of three elements the first two are read.
    if (iComparison > 0) {
        BmVector<bmCalcData*> v;
        m_pHandler->GetCalcDataVector(iCohort, iComparison, &v);
        for (uint32_t e = 0; e + 1 < v.GetNumElements() && e < 2; ++e)
            if (v.GetElement(e)->GetIsThisAGoodCohort()) aiOut[e] = v.GetElement(e)->GetBestFit();
        // The vector holds plain pointers that belong to the caller, so each list is deleted once
        // its numbers are copied.
        for (bmCalcData* p : v) delete p;
        return;
    }
    // The sub-models of one cohort are stored side by side. With n = 4, cohort 2 reads results 8
    // to 11 into entries 0 to 3.
    for (int k = 0; k < n && k < MAX_BENDMARK_INDICES; ++k) {
        BmVector<bmCalcData*> v;
        m_pHandler->GetCalcDataVector(iCohort * n + k, -1, &v);
        if (v.GetNumElements() > 0 && v.GetElement(0)->GetIsThisAGoodCohort()) aiOut[k] = v.GetElement(0)->GetBestFit();
        for (bmCalcData* p : v) delete p;
    }
} catch (BmException& e) {
    e.AddCallpath("GetBestFitBendmarks()", kClass);
    throw;
}

BmString bmGraphTextServices::GetIntervalWord() const
{
    BmString w;
    if (m_pHandler != nullptr) m_pHandler->GetSession()->GetString(bmSession::STR_INTERVAL_NAME, &w);
    w.Deblank();
    std::string s = w.GetCString();
    // The fallback also guarantees a first character for the capitalisation below.
    if (s.empty()) s = "Annual";
    // The cast matters because toupper() is undefined for a negative char, which a byte above 127
    // can be.
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s.c_str();
}

BmString bmGraphTextServices::GetAPCAbbreviation() const
{
    BmString s(GetIntervalWord().GetSubstring(0, 1));
    s << "PC";
    return s;
}

BmString bmGraphTextServices::GetAAPCAbbreviation() const
{
    BmString s("A");
    s << GetAPCAbbreviation();
    return s;
}

BmString bmGraphTextServices::AlphaText(double d) const
{
    BmString s;
    s.printf("%1.2f", d);
    const bool bComma = m_pHandler != nullptr &&
                        m_pHandler->GetNumericDisplayOption(OutputDisplayOptions::DECIMAL_SEPARATOR) == 1;
    if (bComma) s.Replace(".", ",", true);
    return s;
}

BmString bmGraphTextServices::GetAPCFootnote(bool bDataTab, bool bEmpirical) const
try {
    // Without a server the text uses an alpha of 0.05.
    const double alpha = m_pHandler == nullptr ? 0.05 : m_pHandler->GetSession()->GetDouble(bmSession::APC_ALPHA);
    BmString s("* Indicates that the ");
    s << GetIntervalWord() << " Percent Change (" << GetAPCAbbreviation()
      << ") is significantly different from zero at the alpha = " << AlphaText(alpha)
      << (bDataTab && !bEmpirical ? " level" : " level.");
    if (bEmpirical) s << "\n -- Test Statistic and P-Value not available for the Empirical Quantile method.";
    return s;
} catch (BmException& e) {
    e.AddCallpath("GetAPCFootnote()", kClass);
    throw;
}

BmString bmGraphTextServices::GetSlopeFootnote() const
try {
    const double alpha = m_pHandler == nullptr ? 0.05 : m_pHandler->GetSession()->GetDouble(bmSession::APC_ALPHA);
    BmString s("* Indicates that the Slope is significantly different from zero at the alpha = ");
    s << AlphaText(alpha) << " level";
    return s;
} catch (BmException& e) {
    e.AddCallpath("GetSlopeFootnote()", kClass);
    throw;
}

// Without a server the result is the bare prefix. A pair lists its members and then the verdict of
// the test, for example "A - 2 Bendmarks, B - 1 Bendmark. Rejected Parallelism."
BmString bmGraphTextServices::GetFinalSelectedModelString(int iCohort, int iComparison) const
try {
    BmString s("Final Selected Model: ");
    if (m_pHandler == nullptr) return s;
    const bmSession* pSession = m_pHandler->GetSession();
    // A missing or unusable result reads "None" instead of a number of bendmarks.
    auto entry = [](const bmCalcData* d) {
        BmString e;
        if (d == nullptr || !d->GetIsThisAGoodCohort()) return BmString("None");
        e << Bendmarks(d->GetBestFit());
        return e;
    };
    if (iComparison > 0) {
        BmVector<bmCalcData*> v;
        m_pHandler->GetCalcDataVector(iCohort, iComparison, &v);
        // Ownership is taken before any text is built, so these elements are freed on return and
        // when a call below throws, while v still points at them.
        std::unique_ptr<bmCalcData> owned[3];
        for (uint32_t e = 0; e < v.GetNumElements() && e < 3; ++e) owned[e].reset(v.GetElement(e));
        for (uint32_t e = 0; e + 1 < v.GetNumElements() && e < 2; ++e) {
            if (e > 0) s << ", ";
            s << v.GetElement(e)->GetCohortLabelLastVar(-1) << " - " << entry(v.GetElement(e));
        }
        const bool bCoincidence = pSession->GetInt(bmSession::PAIRWISE_TYPE) == bmSession::PAIRWISE_COINCIDENT;
        // The last element is the combined result, and the parallelism verdict is read from it
        // rather than from a member.
        const bmCalcData* pLast = v.GetNumElements() > 0 ? v.GetElement(v.GetNumElements() - 1) : nullptr;
        const bool bParallel = pLast != nullptr && pLast->GetIsThisAGoodCohort() && pLast->IsComparisonParallel();
        s << ". " << (bParallel ? "Failed to reject " : "Rejected ") << (bCoincidence ? "Coincidence" : "Parallelism")
          << ".";
        return s;
    }
    int n = m_bJump ? GetCohortOffsetForJCR() : 1;
    const int nDelay = m_bDelay ? 2 : 1;
    for (int d = 0; d < nDelay; ++d)
        for (int k = 0; k < n; ++k) {
            BmVector<bmCalcData*> v;
            // Delay results come before non-delay ones, sub-models in order within each. With
            // cohort 1, n = 2 and nDelay = 2 the loop reads results 4, 5, 6 and 7.
            m_pHandler->GetCalcDataVector(iCohort * n * nDelay + d * n + k, -1, &v);
            std::unique_ptr<bmCalcData> owned(v.GetNumElements() > 0 ? v.GetElement(0) : nullptr);
            if (d > 0 || k > 0) s << ", ";
            // Both flags must be tested together first, or a run with jump and delay would take
            // the plain "Delay - " label and lose its model name.
            if (m_bDelay && m_bJump)
                s << GetJCRDelayNonDelayName(d * n + k) << " - ";
            else if (m_bDelay)
                s << (d == 0 ? "Delay - " : "Non-Delay - ");
            else if (m_bJump)
                s << GetJCRName(k) << " - ";
            s << entry(owned.get());
        }
    s << ".";
    return s;
} catch (BmException& e) {
    e.AddCallpath("GetFinalSelectedModelString()", kClass);
    throw;
}
