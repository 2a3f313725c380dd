// bmCohortTree: which model nodes are checked (clicks, default models, Previous/Next) and what the tabs read of the checks.
#include "ui/output/bmCohortTree.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"

namespace {
// Keeps the check flags on the tree's records consistent with the kind of run and answers the
// tabs' questions from those flags. The flags in m_vRecords are the only selection state: clicks,
// defaults and restores write them, and the getters rescan the records through CheckedRecords and
// GetCurrentTreeCheck on every call. Outside multiple view, a click or a default leaves a set that
// suits the kind: one model for a plain run, one per slot for delay or JCR runs, and one parallel
// or two non-parallel models for a comparison. Because lookups return the first match, the storage
// order of the records decides which check counts as current.
constexpr const char* kClass = "frmOutput";
}

// Maps a record to the group in which only one model may be checked. With both kinds on, delay
// records take the first m_nJCR slots and the others the next m_nJCR: for m_nJCR = 3 and
// giJCRIndex = 1 the slot is 1 with delay and 4 without. Runs with neither kind have no slots and
// get -1, so callers must test the result before indexing with it.
int bmCohortTree::SlotOf(const Cohort_Tree_Storage& r) const
{
    if (m_Kind.bJCR && m_Kind.bDelay) return r.gbDelay ? r.giJCRIndex : m_nJCR + r.giJCRIndex;
    if (m_Kind.bJCR) return r.giJCRIndex;
    if (m_Kind.bDelay) return r.gbDelay ? 0 : 1;
    return -1;
}

// Returns record indexes in ascending storage order. A flag on a record without a check box is
// ignored, so such a record never counts as selected.
std::vector<int> bmCohortTree::CheckedRecords() const
{
    std::vector<int> v;
    for (int i = 0; i < Count(); ++i) {
        const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(i)];
        if (r.gbHasCheckbox && r.gbChecked) v.push_back(i);
    }
    return v;
}

// The result says whether the flag changed, not whether the call succeeded. Unlike Click, it
// applies no selection rule, so the caller must keep the set consistent.
bool bmCohortTree::SetTreeCheck(int i, bool bChecked)
{
    Cohort_Tree_Storage& r = Record(i);
    if (r.gbChecked == bChecked) return false;
    r.gbChecked = bChecked;
    return true;
}

void bmCohortTree::ClearAllTreeChecks()
{
    for (Cohort_Tree_Storage& r : m_vRecords) r.gbChecked = false;
}

// Returns false only when the index is out of range or the node has no check box. True means the
// click was accepted, even if the checks stay as they were.
bool bmCohortTree::Click(int i)
try {
    if (i < 0 || i >= Count() || !m_vRecords[static_cast<size_t>(i)].gbHasCheckbox) return false;
    Cohort_Tree_Storage& rec = Record(i);
    // Multiple view is a plain toggle, and here the user may clear the last check too.
    if (m_bMultiView) {
        rec.gbChecked = !rec.gbChecked;
        return true;
    }
    if (m_Kind.bJCR || m_Kind.bDelay) {
        // This snapshot is taken before the toggle, so the loop that clears old checks sees the
        // selection as it was before the click.
        const std::vector<int> vChecked = CheckedRecords();
        // The last remaining check cannot be clicked off, which keeps at least one model current
        // for the tabs.
        if (rec.gbChecked && vChecked.size() == 1) return true;
        rec.gbChecked = !rec.gbChecked;
        // Unticking one of several checks needs no repair; its slot simply stays empty.
        if (!rec.gbChecked) return true;
        const int iSlot = SlotOf(rec);
        const int nSlots = m_Kind.bJCR ? (m_Kind.bDelay ? 2 * m_nJCR : m_nJCR) : 2;
        // Per other slot: first final-selected, first at all, first invalid-cohort candidate.
        std::vector<int> vFinal(static_cast<size_t>(nSlots), -1), vFirst(vFinal), vBad(vFinal);
        for (int q = 0; q < Count(); ++q) {
            const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(q)];
            // Candidates come only from the clicked cohort and exclude the clicked record and
            // those already checked, because they serve to fill slots that have lost their model.
            if (q == i || !r.gbHasCheckbox || r.gbChecked || r.giCohortIndex != rec.giCohortIndex) continue;
            const int s = SlotOf(r);
            if (s == iSlot || s < 0 || s >= nSlots) continue;
            if (r.gbShowBestFitBendmarkIcon && vFinal[static_cast<size_t>(s)] < 0) vFinal[static_cast<size_t>(s)] = q;
            if (vFirst[static_cast<size_t>(s)] < 0) vFirst[static_cast<size_t>(s)] = q;
            if (r.gbShowBadCohortIcon && vBad[static_cast<size_t>(s)] < 0) vBad[static_cast<size_t>(s)] = q;
        }
        bool bMovedCohort = false;
        for (int q : vChecked) {
            if (q == i) continue;
            Cohort_Tree_Storage& r = Record(q);
            // Checks may not span two cohorts, so a click in another cohort drops each old one and
            // notes that the other slots now need refilling.
            if (r.giCohortIndex != rec.giCohortIndex) {
                r.gbChecked = false;
                bMovedCohort = true;
            } else if (SlotOf(r) == iSlot) {
                r.gbChecked = false;
            }
        }
        // Gives the record to check for a slot, or -1 when the cohort has no candidate there, so
        // callers test for a negative result.
        auto pick = [&](int s) {
            const size_t k = static_cast<size_t>(s);
            return vFinal[k] >= 0 ? vFinal[k] : (vFirst[k] >= 0 ? vFirst[k] : vBad[k]);
        };
        if (m_Kind.bJCR) {
            // A JCR run refills the other slots only after a change of cohort. With three slots
            // and a first click in a new cohort on slot 1, slots 0 and 2 get their defaults;
            // within one cohort a slot the user emptied stays empty.
            if (bMovedCohort)
                for (int s = 0; s < nSlots; ++s)
                    if (s != iSlot && pick(s) >= 0) Record(pick(s)).gbChecked = true;
        } else if (GetNumberOfTreeChecks() <= 1) {
            // Delay runs have just slots 0 and 1, so 1 - iSlot is the opposite one. It is refilled
            // whenever the clicked model would otherwise stand alone, even without a change of
            // cohort.
            const int s = 1 - iSlot;
            if (pick(s) >= 0) Record(pick(s)).gbChecked = true;
        }
        return true;
    }
    if (m_Kind.bComparison) {
        // A checked comparison node ignores the click, since unticking it would break a pair or
        // leave nothing selected.
        if (rec.gbChecked) return true;
        // A parallel model covers both cohorts by itself, so it cannot share the selection with
        // another check.
        if (rec.gbComparisonParallel) {
            ClearAllTreeChecks();
            rec.gbChecked = true;
            return true;
        }
        // Checked before the scan below, which therefore meets record i as well and has to skip
        // it.
        rec.gbChecked = true;
        int iKept = -1;
        for (int q : CheckedRecords()) {
            if (q == i) continue;
            Cohort_Tree_Storage& r = Record(q);
            const bool bOtherPair = r.giCohortIndex != rec.giCohortIndex ||
                                    r.giComparisonActualCohortIndex != rec.giComparisonActualCohortIndex;
            // At most one old check survives: a non-parallel model of the same cohort pair that
            // belongs to the other cohort. If the clicked node is for cohort 2 of the pair 2 and
            // 5, a check for cohort 5 is kept and an earlier one for cohort 2 is cleared.
            if (bOtherPair || r.gbComparisonParallel ||
                r.giComparisonNPBendmarkForCohortIndex == rec.giComparisonNPBendmarkForCohortIndex || iKept >= 0)
                r.gbChecked = false;
            else
                iKept = q;
        }
        // No partner survived, so one is chosen for the other cohort of the pair: the first with
        // the best-fit icon, else the first with a check box. If there is none, the clicked model
        // stays alone.
        if (iKept < 0) {
            int iFinal = -1, iFirst = -1;
            for (int q = 0; q < Count(); ++q) {
                const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(q)];
                if (!r.gbHasCheckbox || !r.gbComparisonNotParallel || r.giCohortIndex != rec.giCohortIndex ||
                    r.giComparisonActualCohortIndex != rec.giComparisonActualCohortIndex ||
                    r.giComparisonNPBendmarkForCohortIndex == rec.giComparisonNPBendmarkForCohortIndex)
                    continue;
                if (iFirst < 0) iFirst = q;
                if (iFinal < 0 && r.gbShowBestFitBendmarkIcon) iFinal = q;
            }
            const int q = iFinal >= 0 ? iFinal : iFirst;
            if (q >= 0) Record(q).gbChecked = true;
        }
        return true;
    }
    // A plain run behaves like a radio group: the clicked model becomes the only check.
    ClearAllTreeChecks();
    rec.gbChecked = true;
    return true;
} catch (BmException& e) {
    e.AddCallpath("NodeMouseClick()", kClass);
    throw;
}

// Selects the default model or models of a cohort, replacing the current checks. Multiple view is
// left untouched because there the user's own set must survive. One pass collects the candidates,
// both for the whole cohort and per slot, and a best-fit icon beats an earlier position.
void bmCohortTree::SetCohortIndex(int iCohort)
{
    if (m_bMultiView) return;
    ClearAllTreeChecks();
    const int nSlots = m_Kind.bJCR ? (m_Kind.bDelay ? 2 * m_nJCR : m_nJCR) : (m_Kind.bDelay ? 2 : 0);
    int iFinal = -1, iFirst = -1;
    std::vector<int> vFinal(static_cast<size_t>(nSlots), -1), vFirst(vFinal);
    for (int q = 0; q < Count(); ++q) {
        const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(q)];
        if (!r.gbHasCheckbox || r.giCohortIndex != iCohort) continue;
        if (iFirst < 0) iFirst = q;
        if (iFinal < 0 && r.gbShowBestFitBendmarkIcon) iFinal = q;
        const int s = SlotOf(r);
        // Plain and comparison runs have nSlots = 0, so this test also keeps them from indexing
        // the empty vectors.
        if (s >= 0 && s < nSlots) {
            if (vFirst[static_cast<size_t>(s)] < 0) vFirst[static_cast<size_t>(s)] = q;
            if (vFinal[static_cast<size_t>(s)] < 0 && r.gbShowBestFitBendmarkIcon) vFinal[static_cast<size_t>(s)] = q;
        }
    }
    if (nSlots > 0) {
        for (int s = 0; s < nSlots; ++s) {
            const int q = vFinal[static_cast<size_t>(s)] >= 0 ? vFinal[static_cast<size_t>(s)] : vFirst[static_cast<size_t>(s)];
            if (q >= 0) Record(q).gbChecked = true;
        }
        return;
    }
    const int q = iFinal >= 0 ? iFinal : (iFirst >= 0 ? iFirst : (Count() > 0 ? 0 : -1));
    if (q >= 0) Record(q).gbChecked = true;
}

// Works only in a plain run outside multiple view, where one model index identifies the selection
// within the current cohort. The other kinds need a slot or a cohort pair as well, so they return
// unchanged.
void bmCohortTree::SetBendmarkIndex(int iBendmarks)
{
    if (m_bMultiView || m_Kind.bComparison || m_Kind.bDelay || m_Kind.bJCR) return;
    const int iCohort = GetCohortIndex();
    for (int q = 0; q < Count(); ++q) {
        const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(q)];
        if (r.gbHasCheckbox && r.giCohortIndex == iCohort && r.giBendmarkIndex == iBendmarks) {
            // Clearing waits until a match is found, so an index the cohort does not have leaves
            // the present selection in place.
            ClearAllTreeChecks();
            Record(q).gbChecked = true;
            return;
        }
    }
}

// Picks a cohort pair first and then the models within it. The requested pair is used only if one
// of its models has the best-fit icon; otherwise the first such model in the tree names the pair,
// and failing that the last record with a check box.
void bmCohortTree::SetComparisonDefaultBendmarkPosition(int iCohort, int iSecondCohort)
try {
    ClearAllTreeChecks();
    int iPairCohort = -1, iPairSecond = -1;
    auto hasFinal = [&](int c, int c2) {
        for (const Cohort_Tree_Storage& r : m_vRecords)
            if (r.gbHasCheckbox && r.gbShowBestFitBendmarkIcon && r.giCohortIndex == c &&
                r.giComparisonActualCohortIndex == c2)
                return true;
        return false;
    };
    if (iCohort >= 0 && hasFinal(iCohort, iSecondCohort)) {
        iPairCohort = iCohort;
        iPairSecond = iSecondCohort;
    } else {
        for (const Cohort_Tree_Storage& r : m_vRecords)
            if (r.gbHasCheckbox && r.gbShowBestFitBendmarkIcon) {
                iPairCohort = r.giCohortIndex;
                iPairSecond = r.giComparisonActualCohortIndex;
                break;
            }
        if (iPairCohort < 0)
            for (int q = Count() - 1; q >= 0; --q)
                if (m_vRecords[static_cast<size_t>(q)].gbHasCheckbox) {
                    iPairCohort = m_vRecords[static_cast<size_t>(q)].giCohortIndex;
                    iPairSecond = m_vRecords[static_cast<size_t>(q)].giComparisonActualCohortIndex;
                    break;
                }
    }
    // Without a single check box there is no pair to show, and the tree stays with no checks.
    if (iPairCohort < 0) return;
    int iRel = -1;
    // The handler is asked by relative cohort index, while the pair was chosen by actual index, so
    // the number is looked up in a record of the pair.
    for (const Cohort_Tree_Storage& r : m_vRecords)
        if (r.giCohortIndex == iPairCohort && r.giComparisonActualCohortIndex == iPairSecond) {
            iRel = r.giComparisonRelativeCohortIndex;
            break;
        }
    bool bGood0, bGood1, bGoodCmp, bParallel;
    int iBest0, iBest1, iBestCmp;
    m_pHandler->GetCalcData_GetComparisonInfo(iPairCohort, iRel, bGood0, bGood1, bGoodCmp, bParallel, iBest0, iBest1,
                                              iBestCmp);
    // Checks one record of the chosen pair that passes match, preferring the best-fit icon, and
    // returns its index. A return of -1 means nothing was checked, which lets the caller fall
    // back.
    auto checkFirst = [&](auto match) {
        int iFinal = -1, iFirst = -1;
        for (int q = 0; q < Count(); ++q) {
            const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(q)];
            if (!r.gbHasCheckbox || r.giCohortIndex != iPairCohort || r.giComparisonActualCohortIndex != iPairSecond ||
                !match(r))
                continue;
            if (iFirst < 0) iFirst = q;
            if (iFinal < 0 && r.gbShowBestFitBendmarkIcon) iFinal = q;
        }
        const int q = iFinal >= 0 ? iFinal : iFirst;
        if (q >= 0) Record(q).gbChecked = true;
        return q;
    };
    bool bChecked = false;
    if (bParallel && bGood0 && bGood1)
        bChecked = checkFirst([](const Cohort_Tree_Storage& r) { return r.gbComparisonParallel; }) >= 0;
    // Also reached when the parallel conditions hold but the pair has no parallel check box. One
    // non-parallel model is then checked for each of the two cohorts.
    if (!bChecked) {
        for (int c : {iPairCohort, iPairSecond})
            checkFirst([c](const Cohort_Tree_Storage& r) {
                return r.gbComparisonNotParallel && r.giComparisonNPBendmarkForCohortIndex == c;
            });
    }
} catch (BmException& e) {
    e.AddCallpath("SetComparisonDefaultBendmarkPosition()", kClass);
    throw;
}

// Walks the records circularly in either direction. Steps run up to n, so a tree with a single
// check box returns i itself, and -1 means no check box at all or a bad start index.
int bmCohortTree::NextCheckable(int i, bool bForward) const
{
    const int n = Count();
    if (i < 0 || i >= n) return -1;
    for (int step = 1; step <= n; ++step) {
        // The second modulo handles a negative remainder when going back: with n = 5, i = 0 and
        // step 1, -1 % 5 is -1, then (-1 + 5) % 5 gives 4, the last record.
        const int q = ((i + (bForward ? step : -step)) % n + n) % n;
        if (m_vRecords[static_cast<size_t>(q)].gbHasCheckbox) return q;
    }
    return -1;
}

// Returns copies of the records, not indexes, so RestoreStoredTreeSelections can match them by
// content when positions have changed.
std::vector<Cohort_Tree_Storage> bmCohortTree::StoreCurrentTreeSelections() const
{
    std::vector<Cohort_Tree_Storage> v;
    for (int q : CheckedRecords()) v.push_back(m_vRecords[static_cast<size_t>(q)]);
    return v;
}

// Adds checks without clearing existing ones; a caller that wants exactly the stored set must
// clear first. Each stored record looks for the same model in the same cohort and slot, then for a
// best-fit or bad-cohort record there, and is dropped if neither exists.
void bmCohortTree::RestoreStoredTreeSelections(const std::vector<Cohort_Tree_Storage>& vStored)
{
    for (const Cohort_Tree_Storage& s : vStored) {
        int iSame = -1, iFallback = -1;
        for (int q = 0; q < Count(); ++q) {
            const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(q)];
            if (!r.gbHasCheckbox || r.giCohortIndex != s.giCohortIndex || r.giJCRIndex != s.giJCRIndex ||
                r.gbDelay != s.gbDelay || r.gbNonDelay != s.gbNonDelay || r.giDelayCohortIndex != s.giDelayCohortIndex)
                continue;
            if (r.giBendmarkIndex == s.giBendmarkIndex && iSame < 0) iSame = q;
            if (iFallback < 0 && (r.gbShowBestFitBendmarkIcon || r.gbShowBadCohortIcon)) iFallback = q;
        }
        const int q = iSame >= 0 ? iSame : iFallback;
        if (q >= 0) Record(q).gbChecked = true;
    }
}

// The index i must be valid, as it is used without a check. One forward pass is enough because a
// parent is marked before its children are reached.
void bmCohortTree::SetSubtreeChecks(int i, bool bChecked)
{
    // Records below i follow it in storage order, each with a parent at or after i.
    std::vector<bool> vBelow(m_vRecords.size(), false);
    vBelow[static_cast<size_t>(i)] = true;
    for (int q = i + 1; q < Count(); ++q) {
        const int p = m_vRecords[static_cast<size_t>(q)].giParentIndex;
        if (p >= 0 && vBelow[static_cast<size_t>(p)]) vBelow[static_cast<size_t>(q)] = true;
    }
    for (int q = i; q < Count(); ++q)
        if (vBelow[static_cast<size_t>(q)] && m_vRecords[static_cast<size_t>(q)].gbHasCheckbox) Record(q).gbChecked = bChecked;
}

void bmCohortTree::SetAllChecks(bool bChecked)
{
    for (Cohort_Tree_Storage& r : m_vRecords)
        if (r.gbHasCheckbox) r.gbChecked = bChecked;
}

// ---------------------------------------------------------------- getters

int bmCohortTree::GetCurrentTreeCheck(bool bDelay, bool bNonDelay, bool bSecond, int j) const
{
    int nSeen = 0;
    for (int q : CheckedRecords()) {
        const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(q)];
        if (j >= 0 && r.giJCRIndex != j) continue;
        if (bDelay && !r.gbDelay) continue;
        if (bNonDelay && !r.gbNonDelay) continue;
        // The counter moves only for records that passed the filters above, so exactly the first
        // match is skipped.
        if (bSecond && nSeen++ == 0) continue;
        return q;
    }
    return -1;
}

int bmCohortTree::GetNumberOfTreeChecks() const { return static_cast<int>(CheckedRecords().size()); }

// With nothing checked this returns 0, which callers cannot tell from cohort 0.
int bmCohortTree::GetCohortIndex() const
{
    const int q = GetCurrentTreeCheck();
    return q < 0 ? 0 : m_vRecords[static_cast<size_t>(q)].giCohortIndex;
}

// Delay and JCR runs can have several models current at once, so this single answer is -1 and the
// getters that take a slot serve them instead.
int bmCohortTree::GetBendmarkIndex() const
{
    const int q = GetCurrentTreeCheck();
    if (q < 0 || m_Kind.bDelay || m_Kind.bJCR) return -1;
    return m_vRecords[static_cast<size_t>(q)].giBendmarkIndex;
}

int bmCohortTree::GetComparisonCohortIndex() const
{
    const int q = GetCurrentTreeCheck();
    if (q < 0 || !m_Kind.bComparison) return 0;
    return m_vRecords[static_cast<size_t>(q)].giComparisonRelativeCohortIndex;
}

int bmCohortTree::GetComparisonCohortActualIndex() const
{
    const int q = GetCurrentTreeCheck();
    return q < 0 || !m_Kind.bComparison ? -1 : m_vRecords[static_cast<size_t>(q)].giComparisonActualCohortIndex;
}

std::string bmCohortTree::GetCurrentComparisonCohortName() const
{
    const int q = GetCurrentTreeCheck();
    return q < 0 || !m_Kind.bComparison ? "" : m_vRecords[static_cast<size_t>(q)].gsFullComparisonCohortName;
}

// For a non-parallel pair this is the model of the second check in storage order, and -1 while
// only one is checked. A parallel model has a single index for both cohorts.
int bmCohortTree::GetComparisonBendmarkIndex() const
{
    const int q = GetCurrentTreeCheck();
    if (q < 0 || !m_Kind.bComparison) return -1;
    const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(q)];
    if (r.gbComparisonParallel) return r.giBendmarkIndex;
    const int q2 = GetCurrentTreeCheck(false, false, true);
    return q2 < 0 ? -1 : m_vRecords[static_cast<size_t>(q2)].giBendmarkIndex;
}

int bmCohortTree::GetComparisonRelationshipIndex() const
{
    const int q = GetCurrentTreeCheck();
    if (q < 0 || !m_Kind.bComparison) return -1;
    const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(q)];
    return r.gbComparisonParallel ? 0 : (r.gbComparisonNotParallel ? 1 : 2);
}

int bmCohortTree::GetDelayBendmarkIndex() const
{
    const int q = GetCurrentTreeCheck(true);
    return q < 0 ? -1 : m_vRecords[static_cast<size_t>(q)].giBendmarkIndex;
}

int bmCohortTree::GetNonDelayBendmarkIndex() const
{
    const int q = GetCurrentTreeCheck(false, true);
    return q < 0 ? -1 : m_vRecords[static_cast<size_t>(q)].giBendmarkIndex;
}

int bmCohortTree::GetJCRBendmarkIndex(int j) const
{
    const int q = GetCurrentTreeCheck(false, false, false, j);
    return q < 0 ? -1 : m_vRecords[static_cast<size_t>(q)].giBendmarkIndex;
}

int bmCohortTree::GetJCRDelayNonDelayBendmarkIndex(int j, bool bDelay, bool bNonDelay) const
{
    const int q = GetCurrentTreeCheck(bDelay, bNonDelay, false, j);
    return q < 0 ? -1 : m_vRecords[static_cast<size_t>(q)].giBendmarkIndex;
}

std::string bmCohortTree::GetCohortName(int iCohort) const
{
    for (const Cohort_Tree_Storage& r : m_vRecords)
        if (r.gbHasCheckbox && r.giCohortIndex == iCohort) return r.gsFullCohortName;
    return "";
}

bool bmCohortTree::IsValidCohort(int iCohort) const
{
    for (const Cohort_Tree_Storage& r : m_vRecords)
        if (r.gbHasCheckbox && r.giCohortIndex == iCohort) return true;
    return false;
}

// Counts the check boxes of the current cohort whether ticked or not. The filters combine, so
// bDelay with j = 1 counts only delay models with JCR index 1.
int bmCohortTree::GetNumBendmarksForCurrentCohort(bool bDelay, bool bNonDelay, int j) const
{
    const int iCohort = GetCohortIndex();
    int n = 0;
    for (const Cohort_Tree_Storage& r : m_vRecords) {
        if (!r.gbHasCheckbox || r.giCohortIndex != iCohort) continue;
        if (bDelay && !r.gbDelay) continue;
        if (bNonDelay && !r.gbNonDelay) continue;
        if (j >= 0 && r.giJCRIndex != j) continue;
        ++n;
    }
    return n;
}

// Prefers a cohort that is neither bad nor excluded by the user, then takes the first with any
// check box, and returns 0 for a tree with none.
int bmCohortTree::GetFirstValidCohortIndex() const
{
    for (const Cohort_Tree_Storage& r : m_vRecords)
        if (r.gbHasCheckbox && !r.gbShowBadCohortIcon && !r.gbShowExcludedByUserIcon) return r.giCohortIndex;
    for (const Cohort_Tree_Storage& r : m_vRecords)
        if (r.gbHasCheckbox) return r.giCohortIndex;
    return 0;
}
