// Nesting of progress interfaces and the plain background tracker.
#include "foundation/BmProgressTracker.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <typeinfo>

namespace {

// Carries the progress of nested work up through a chain of trackers. AcquireSubProgressInterface
// creates a child, links it to its parent and lists it; after that, SetPosition of a background
// tracker reports each changed position to its super, which scales it into its own sub-range and
// may pass it further up. Questions about cancelling travel the same way. Release goes downwards:
// a child is disposed of while it is still listed, its own children first. Range, sub-range and
// position are separate atomics, while the list of children is read under the tracker's mutex.
// Catch blocks add the method's name and rethrow the same exception.
const char* const kTracker = "BmProgressTracker";
const char* const kBackground = "BmBackgroundProgressTracker";

// Percent of a range, in 64 bits so that wide ranges do not overflow; a range
// that is empty (only possible while another thread is resetting it) is 0 %.
int16_t percentOf(int32_t lPosition, int32_t lMinimum, int32_t lMaximum)
{
    const int64_t width = static_cast<int64_t>(lMaximum) - lMinimum;
    if (width <= 0) return 0;
    // Stays within 0 to 100 while the position lies in the range, and drops the fraction: position
    // 30 in 20 to 60 gives 10 * 100 / 40 = 25.
    return static_cast<int16_t>((static_cast<int64_t>(lPosition) - lMinimum) * 100 / width);
}

} // namespace

// ---- BmProgressTracker ----------------------------------------------------

BmProgressInterface* BmProgressTracker::AcquireSubProgressInterface()
try {
    BmLock lock(GetMutex());
    BmProgressInterface* pSub = GenerateNewSubProgressInterface();
    if (pSub != nullptr) {
        // Super and list entry come before the position: a SetPosition that changes something
        // reports here at once with the membership check on, and an unlisted child would make that
        // check throw.
        pSub->SetSuper(this);
        m_subInterfaces.AddElement(pSub);
        pSub->SetPosition(pSub->GetMinimum());
        pSub->SetSecondaryText(nullptr);
        pSub->SetProcessText(nullptr);
    }
    return pSub;
} catch (BmException& e) {
    e.AddCallpath("AcquireSubProgressInterface", kTracker);
    throw;
}

void BmProgressTracker::RespondToSubProgressPositionChange(BmProgressInterface* pSub, int32_t /*lOldPosition*/,
                                                           int32_t lNewPosition, bool bCheck)
try {
    if (bCheck && !IsSubProgress(pSub))
        BmException::Generate("pProgress is not a sub-progress of *this", "RespondToSubProgressPositionChange");
    if (GetIgnoreSubProgress()) return;

    const int64_t sm = GetSubrangeMinimum();
    const int64_t sM = GetSubrangeMaximum();
    // A single child is mapped by its exact position instead of by whole percents, which keeps the
    // finer steps of a wide range. With a sub-range of 20 to 60 and a child of 0 to 100 standing
    // at 25, the result is 20 + 40 * 25 / 100 = 30.
    if (GetNumSubProgressInterfaces() == 1 && pSub != nullptr) {
        const int32_t subMin = pSub->GetMinimum();
        const int32_t subMax = pSub->GetMaximum();
        if (lNewPosition == subMax) {
            SetPosition(static_cast<int32_t>(sM));
        } else if (lNewPosition == subMin) {
            SetPosition(static_cast<int32_t>(sm));
        } else {
            // The product of two 32-bit widths needs 64 bits.
            const int64_t subWidth = static_cast<int64_t>(subMax) - subMin;
            if (subWidth <= 0) return;
            SetPosition(static_cast<int32_t>(sm + (sM - sm) * (static_cast<int64_t>(lNewPosition) - subMin) / subWidth));
        }
        return;
    }

    // Several (or no) sub-interfaces: the mean of their percentages. They are
    // read under the lock because another thread may be adding or releasing
    // a sibling at the same moment; GetPercentDone must therefore take no
    // lock of its own.
    BmLock lock(GetMutex());
    const uint32_t count = m_subInterfaces.GetNumElements();
    int64_t v = sm;
    if (count > 0) {
        int64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) sum += m_subInterfaces.GetElement(i)->GetPercentDone();
        // Two children at 50 and 100 percent give 150 / 200 = 0.75; in a sub-range of 20 to 60
        // that is 20 + 40 * 0.75 = 50. With an empty list, v stays at the start of the sub-range.
        const double r = static_cast<double>(sum) / (static_cast<double>(count) * 100.0);
        v = sm + static_cast<int64_t>(static_cast<double>(sM - sm) * r);
    }
    // A child reporting less than 0 or more than 100 percent must not carry this tracker out of
    // its sub-range.
    if (v < sm) v = sm;
    if (v > sM) v = sM;
    SetPosition(static_cast<int32_t>(v));
} catch (BmException& e) {
    e.AddCallpath("RespondToSubProgressPositionChange", kTracker);
    throw;
}

void BmProgressTracker::StepByPercent(int16_t nPercent)
{
    const int64_t width = static_cast<int64_t>(GetMaximum()) - GetMinimum();
    if (width <= 0) return;
    SetPosition(static_cast<int32_t>(GetPosition() + static_cast<int64_t>(nPercent) * 100 / width));
}

void BmProgressTracker::OffsetPosition(int32_t lOffset)
{
    SetPosition(GetPosition() + lOffset);
}

void BmProgressTracker::ReleaseAllSubProgressInterfaces()
try {
    // Each release takes the lock itself; the last acquired goes first.
    for (;;) {
        BmProgressInterface* pLast = nullptr;
        {
            BmLock lock(GetMutex());
            const uint32_t count = m_subInterfaces.GetNumElements();
            // The count is read again in each round, since every release shortens the list.
            if (count == 0) break;
            pLast = m_subInterfaces.GetElement(count - 1);
        }
        ReleaseSubProgressInterface(pLast);
    }
} catch (BmException& e) {
    e.AddCallpath("ReleaseAllSubProgressInterfaces", kTracker);
    throw;
}

void BmProgressTracker::ReleaseSubProgressInterface(BmProgressInterface* pInterface)
try {
    if (pInterface == nullptr) BmException::Generate("Null pointer: pInterface", kTracker);
    BmLock lock(GetMutex());
    const uint32_t count = m_subInterfaces.GetNumElements();
    for (uint32_t i = 0; i < count; ++i) {
        if (m_subInterfaces.GetElement(i) == pInterface) {
            // Disposal comes before removal because DisposeOfOldSubProgressInterface may ask
            // IsSubProgress and refuse an interface that is no longer listed. That question locks
            // the mutex a second time on this thread, so the mutex has to be recursive. If
            // disposal throws, the entry stays in the list.
            DisposeOfOldSubProgressInterface(pInterface);
            m_subInterfaces.RemoveElement(i);
            return;
        }
    }
    BmException::Generate("pInterface is not subbed to *this", kTracker);
} catch (BmException& e) {
    e.AddCallpath("ReleaseSubProgressInterface", kTracker);
    throw;
}

void BmProgressTracker::ResetPosition()
try {
    SetPosition(GetMinimum());
} catch (BmException& e) {
    e.AddCallpath("ResetPosition", kTracker);
    throw;
}

void BmProgressTracker::StepBy(int32_t lSteps)
try {
    SetPosition(GetPosition() + lSteps);
} catch (BmException& e) {
    e.AddCallpath("StepBy", kTracker);
    throw;
}

void BmProgressTracker::StepIt()
try {
    SetPosition(GetPosition() + GetStep());
} catch (BmException& e) {
    e.AddCallpath("StepIt", kTracker);
    throw;
}

bool BmProgressTracker::GetIsCancelled() const
{
    // Loaded once, so that the null test and the call see the same super even if SetSuper runs in
    // between. Without a super the answer is false; a root that can be cancelled has to override
    // this method.
    const BmProgressInterface* pSuper = m_pSuper.load();
    return pSuper != nullptr ? pSuper->GetIsCancelled() : false;
}

bool BmProgressTracker::GetShouldContinue() const
{
    return !GetIsCancelled() && !GetIsAborted();
}

bool BmProgressTracker::GetIsAborted() const
{
    const BmProgressInterface* pSuper = m_pSuper.load();
    return pSuper != nullptr ? pSuper->GetIsAborted() : false;
}

int16_t BmProgressTracker::GetPercentDone() const
{
    return percentOf(GetPosition(), GetMinimum(), GetMaximum());
}

bool BmProgressTracker::GetReservedState() const
{
    const BmProgressInterface* pSuper = m_pSuper.load();
    return pSuper != nullptr ? pSuper->GetReservedState() : false;
}

bool BmProgressTracker::SetPercentDone(int16_t nPercent)
{
    const int64_t lMinimum = GetMinimum();
    const int64_t width = static_cast<int64_t>(GetMaximum()) - lMinimum;
    // Percent counts over the whole range, not the sub-range: 50 in a range of 20 to 60 gives 20 +
    // 40 * 50 / 100 = 40.
    SetPosition(static_cast<int32_t>(lMinimum + width * nPercent / 100));
    return GetShouldContinue();
}

void BmProgressTracker::SetProcessTextEx(const char* text, int32_t /*lUnused*/)
{
    SetProcessText(text);
}

void BmProgressTracker::SetSuper(BmProgressInterface* pSuper)
{
    m_pSuper.store(pSuper);
}

BmProgressInterface* BmProgressTracker::GetSubProgressInterface(int32_t iIndex)
try {
    BmLock lock(GetMutex());
    const uint32_t count = m_subInterfaces.GetNumElements();
    if (count == 0) BmException::Generate("no sub-interfaces available", "GetSubProgressInterface");
    if (iIndex < 0 || static_cast<uint32_t>(iIndex) >= count)
        BmException::Generatef("iIndex(==%i) out of range [0, %i]", "GetSubProgressInterface", iIndex,
                               static_cast<int>(count) - 1);
    // The lock covers only the lookup. The pointer is good until that child is released, which the
    // caller has to rule out while using it.
    return m_subInterfaces.GetElement(static_cast<uint32_t>(iIndex));
} catch (BmException& e) {
    e.AddCallpath("GetSubProgressInterface", kTracker);
    throw;
}

BmProgressInterface* BmProgressTracker::GetSuper() const
{
    return m_pSuper.load();
}

bool BmProgressTracker::HasSuper() const
{
    return m_pSuper.load() != nullptr;
}

bool BmProgressTracker::IsSubProgress(const BmProgressInterface* pInterface)
{
    // Only addresses are compared and pInterface is never dereferenced, so an unlisted pointer
    // simply gives false.
    BmLock lock(GetMutex());
    const uint32_t count = m_subInterfaces.GetNumElements();
    for (uint32_t i = 0; i < count; ++i)
        if (m_subInterfaces.GetElement(i) == pInterface) return true;
    return false;
}

BmMutex* BmProgressTracker::GetMutex()
{
    return &m_mutex;
}

int32_t BmProgressTracker::GetNumSubProgressInterfaces()
{
    BmLock lock(GetMutex());
    // The number can be out of date once the lock is gone; code that walks the list therefore
    // holds the lock around both count and access.
    return static_cast<int32_t>(m_subInterfaces.GetNumElements());
}

// ---- BmBackgroundProgressTracker ------------------------------------------

BmBackgroundProgressTracker::~BmBackgroundProgressTracker()
{
    // Has to happen here: in the base destructor DisposeOfOldSubProgressInterface would be pure
    // virtual, and the base frees only the list, not the children.
    ReleaseAllSubProgressInterfaces();
}

void BmBackgroundProgressTracker::ResetPosition()
try {
    SetPosition(GetMinimum());
} catch (BmException& e) {
    e.AddCallpath("ResetPosition", kBackground);
    throw;
}

void BmBackgroundProgressTracker::StepBy(int32_t lSteps)
try {
    SetPosition(static_cast<int32_t>(static_cast<int64_t>(GetPosition()) + lSteps));
} catch (BmException& e) {
    e.AddCallpath("StepBy", kBackground);
    throw;
}

void BmBackgroundProgressTracker::StepIt()
try {
    SetPosition(static_cast<int32_t>(static_cast<int64_t>(GetPosition()) + GetStep()));
} catch (BmException& e) {
    e.AddCallpath("StepIt", kBackground);
    throw;
}

void BmBackgroundProgressTracker::SetPosition(int32_t lPosition)
try {
    int32_t lNew = lPosition;
    const int32_t lMinimum = GetMinimum();
    const int32_t lMaximum = GetMaximum();
    // In a range of 0 to 100, a call with 130 stores 100; repeating it changes nothing and reports
    // nothing.
    if (lNew < lMinimum) lNew = lMinimum;
    if (lNew > lMaximum) lNew = lMaximum;
    // Storing and fetching the old value is one step. With a separate load and store, two threads
    // could both report the same move.
    const int32_t lOld = m_lPosition.exchange(lNew);
    // Setting the position it already has keeps the fine part. Without the drop, a move from 12 to
    // 13 and back would bring the old fine part of 12 to light again.
    if (lNew != lOld) DropFinePart();
    BmProgressInterface* pSuper = GetSuper();
    // The last argument makes the super check membership, so this throws if the super no longer
    // lists this tracker; the new position is already stored by then.
    if (pSuper != nullptr && lNew != lOld) pSuper->RespondToSubProgressPositionChange(this, lOld, lNew, true);
} catch (BmException& e) {
    e.AddCallpath("SetPosition", kBackground);
    throw;
}

void BmBackgroundProgressTracker::SetFinePosition(int64_t lFine)
try {
    // Floor division: the fine part of a negative position lies above it, as for a positive one.
    int64_t lWhole = lFine / kFinePerPosition;
    // C++ division rounds towards zero: -250 / 100 is -2, and since -200 lies above -250 it
    // becomes -3, which leaves a fine part of 50.
    if (lWhole * kFinePerPosition > lFine) --lWhole;
    if (lWhole < INT32_MIN || lWhole > INT32_MAX) return;
    const int32_t lPosition = GetPosition();
    // At position 12 with the fine position 1234, calls with 1199 or 1230 are ignored and 1250 is
    // taken.
    if (lWhole < lPosition || (lWhole == lPosition && lFine <= GetFinePosition())) return;
    // The whole position first: a reader between the two stores sees the new position's start.
    if (lWhole > lPosition) SetPosition(static_cast<int32_t>(lWhole));
    // A position clamped to the range keeps no fine part, nor does the maximum: nothing lies beyond it.
    if (GetPosition() == lWhole && lWhole < GetMaximum()) m_lFine.store(lFine);
} catch (BmException& e) {
    e.AddCallpath("SetFinePosition", kBackground);
    throw;
}

int64_t BmBackgroundProgressTracker::GetFinePosition() const
{
    // The fine part is read before the position: a writer stores them the other way round.
    const int64_t lFine = m_lFine.load();
    const int64_t lPosition = GetPosition();
    // A fine value counts only inside the hundred of its position: 1234 is returned at position
    // 12, while at 13 the answer is 1300. kNoFinePart lies below every such window and needs no
    // test of its own.
    if (lFine >= lPosition * kFinePerPosition && lFine < (lPosition + 1) * kFinePerPosition) return lFine;
    return lPosition * kFinePerPosition;
}

void BmBackgroundProgressTracker::SetMaximum(int32_t lMaximum)
try {
    // A maximum at or below the minimum is silently ignored, which keeps the range from becoming
    // empty.
    if (lMaximum <= GetMinimum()) return;
    if (lMaximum < GetSubrangeMaximum()) {
        // The lower end moves first because SetSubrangeMaximum refuses a value that is not above
        // it. With a sub-range of 60 to 80 in 0 to 100, a new maximum of 50 gives the sub-range 49
        // to 50.
        if (lMaximum <= GetSubrangeMinimum()) SetSubrangeMinimum(lMaximum - 1);
        SetSubrangeMaximum(lMaximum);
    }
    // Raising the maximum does not widen the sub-range; nested work fills the new range only after
    // SetSubrangeMaximum, which must come after this call.
    m_lMaximum.store(lMaximum);
} catch (BmException& e) {
    e.AddCallpath("SetMaximum", kBackground);
    throw;
}

void BmBackgroundProgressTracker::SetMinimum(int32_t lMinimum)
try {
    if (lMinimum >= GetMaximum()) return;
    if (lMinimum > GetSubrangeMinimum()) {
        // The mirror image of SetMaximum, upper end first: a sub-range of 10 to 20 and a new
        // minimum of 40 give 40 to 41.
        if (lMinimum >= GetSubrangeMaximum()) SetSubrangeMaximum(lMinimum + 1);
        SetSubrangeMinimum(lMinimum);
    }
    m_lMinimum.store(lMinimum);
} catch (BmException& e) {
    e.AddCallpath("SetMinimum", kBackground);
    throw;
}

void BmBackgroundProgressTracker::SetSubrangeMaximum(int32_t lMaximum)
try {
    if (GetSubrangeMinimum() < lMaximum && lMaximum <= GetMaximum()) m_lSubrangeMaximum.store(lMaximum);
} catch (BmException& e) {
    e.AddCallpath("SetSubrangeMaximum", kBackground);
    throw;
}

void BmBackgroundProgressTracker::SetSubrangeMinimum(int32_t lMinimum)
try {
    // A refused value is dropped without a sign, so order matters when both ends move: from 0 to
    // 20 up to 40 to 60 the maximum must go first, since 40 is not below 20.
    if (GetMinimum() <= lMinimum && lMinimum < GetSubrangeMaximum()) m_lSubrangeMinimum.store(lMinimum);
} catch (BmException& e) {
    e.AddCallpath("SetSubrangeMinimum", kBackground);
    throw;
}

void BmBackgroundProgressTracker::DisposeOfOldSubProgressInterface(BmProgressInterface* pInterface)
try {
    if (pInterface == nullptr) BmException::Generate("null pointer: pInterface", "DisposeOfOldSubProgressInterface");
    if (!IsSubProgress(pInterface))
        BmException::Generate("pInterface not owned; can't dispose of it", "DisposeOfOldSubProgressInterface");
    // The type is checked before anything is destroyed, so a refused child stays intact and
    // listed.
    if (dynamic_cast<BmBackgroundProgressTracker*>(pInterface) == nullptr)
        BmException::Generate("pInterface is not of type BmBackgroundProgressTracker*",
                              "DisposeOfOldSubProgressInterface");
    // The child's own children go first, while the child is still complete and its overrides can
    // be reached.
    pInterface->ReleaseAllSubProgressInterfaces();
    delete pInterface;
} catch (BmException& e) {
    e.AddCallpath("DisposeOfOldSubProgressInterface", kBackground);
    throw;
}

BmProgressInterface* BmBackgroundProgressTracker::GenerateNewSubProgressInterface()
try {
    // The caller takes ownership; once listed, the tracker is deleted by
    // DisposeOfOldSubProgressInterface.
    return new BmBackgroundProgressTracker();
} catch (BmException& e) {
    e.AddCallpath("GenerateNewSubProgressInterface", kBackground);
    throw;
}

// ---- free helpers ---------------------------------------------------------

void SetProcessTextf(BmProgressInterface* pInterface, const char* format, ...)
{
    // Without an interface the call does nothing, so work can report without testing for one.
    if (pInterface == nullptr || format == nullptr) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The buffer lives only until this function returns, so an interface that keeps the text has
    // to copy it.
    pInterface->SetProcessText(buffer);
}

void SetSecondaryTextf(BmProgressInterface* pInterface, const char* format, ...)
{
    if (pInterface == nullptr || format == nullptr) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    pInterface->SetSecondaryText(buffer);
}

bool SetPositionAndContinue(BmProgressInterface* pInterface, int32_t lPosition)
{
    // Unlike the two helpers above, this one needs a non-null interface. The position is set
    // first, so the step counts even when the answer is to stop.
    pInterface->SetPosition(lPosition);
    return pInterface->GetShouldContinue();
}
