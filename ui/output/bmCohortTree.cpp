// bmCohortTree: building the cohort tree for standard, delay, jump/CR, both, clustering and comparison runs.
#include "ui/output/bmCohortTree.h"

#include "foundation/BmException.h"
#include "foundation/BmProgressInterface.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"
#include "presentation/bmOutputGraphManager.h"

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Second argument of the AddCallpath calls and of the wrapped exceptions below.
constexpr const char* kClass = "frmOutput";

// Only exactly 1 takes the singular, so 0 gives "0 Bendmarks" and 2 gives "2 Bendmarks".
std::string ModelLabel(int k) { return std::to_string(k) + (k == 1 ? " Bendmark" : " Bendmarks"); }

// Cuts every byte up to 0x20 (blanks, tabs, line breaks) from both ends. The result serves only as
// a lookup key for tree nodes; the text shown keeps its blanks.
std::string Trimmed(const std::string& s)
{
    // The cast to unsigned char below matters where char is signed: UTF-8 bytes of 0x80 and above
    // would otherwise be negative and be cut as if they were blanks.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    // A text of blanks alone leaves b equal to e, which gives an empty string.
    return s.substr(b, e - b);
}

// A record with only the fields of a grouping node set.
Cohort_Tree_Storage GroupRecord(const std::string& sText, const std::string& sFull, const std::string& sPart, int iLevel,
                                int iCohort, int iParent, int iGrandParent, int iDelay, int iJCR)
{
    // The arguments are positional, in the same order as the full constructor calls in addSeries
    // and buildComparison, so a change to that order touches all of them. A grouping node has no
    // check box, which is how pruneEmptyGroups tells it from a model node.
    return Cohort_Tree_Storage(sText, sFull, sPart, iLevel, iCohort, -1, iParent, iGrandParent, false, false, false,
                               false, false, false, false, false, false, iDelay, iJCR, -1, false, false, -1, -1, "", -1,
                               -1);
}

// Every fact the tree shows of one result, taken while it is read.
bmCohortTree::ResultFacts Facts(bmCalcHandler* pHandler, const bmCalcData* d)
{
    // Copies what is needed out of d and keeps no pointer to it, so the caller may reuse or drop
    // the result afterwards.
    bmCohortTree::ResultFacts f;
    f.bGood = d->GetIsThisAGoodCohort();
    f.iBest = d->GetBestFit();
    f.nModels = d->GetNumModels();
    // Model position m stands for iMin + m Bendmarks: with a minimum of 1 and three models,
    // positions 0, 1, 2 are the models with 1, 2 and 3.
    const int iMin = pHandler->GetSession()->GetInt(bmSession::MIN_BENDMARKS);
    // Leaves exactly nModels flags, so a reader may index them by k - iMin for any k the result
    // holds.
    for (int m = 0; m < f.nModels; ++m)
        f.vFailsMADWD.push_back(bmAAPCTools::IsMADWDModelFailedWithBmIndex(pHandler, d, iMin + m));
    f.vLabel = d->GetCohortLabel();
    return f;
}

}  // namespace

bmCohortTree::RunKind bmCohortTree::RunKind::FromSession(const bmSession& s)
{
    // Comparison and clustering come from the same setting and so exclude each other. Delay needs
    // both of its settings, and the jump/CR flag is independent of it, so those two can be set
    // together.
    RunKind k;
    k.bComparison = s.GetInt(bmSession::COMPARISON_TYPE) == 1;
    k.bClustering = s.GetInt(bmSession::COMPARISON_TYPE) == 2;
    k.bDelay = s.GetInt(bmSession::DELAY_SESSION) == 1 && s.GetInt(bmSession::DELAY_RUN_TYPE) == 2;
    k.bJCR = s.GetInt(bmSession::JUMP_COMP_TYPE) != 0;
    return k;
}

int bmCohortTree::ObservationReaders(int nCohorts, int nThreads)
{
    // The integer division rounds down: 499 cohorts give 0, raised to 1; 1700 give 3; 5000 give
    // 10, cut to 8 when nThreads is 8. The outer max also turns an nThreads of 0 or less into 1.
    constexpr int kCohortsPerWorker = 500;
    return std::max(1, std::min(nThreads, nCohorts / kCohortsPerWorker));
}

std::vector<bmCohortTree::ResultFacts> bmCohortTree::LoadSessionCohortNumberOfObservations(bmCalcHandler* pHandler,
                                                                                          int nThreads)
try {
    // The session's list is emptied before anything is read, so after a failure it holds the
    // cohorts before the failed one and nothing from an earlier load.
    bmSession* s = pHandler->GetSession();
    s->ClearCohortNumObservations();
    const bool bLabels = pHandler->IsClusteringRun() || s->GetBool(bmSession::CUSTOM_CLUSTER_FORMATS);
    bmCombos& combos = pHandler->GetCombosToUpdate();
    const int n = pHandler->GetNumCohortOffsets();
    // Every result is read for a few small facts (these, and what the tree shows of it),
    // all in its outline; with many cohorts that is most of opening an output, so the
    // results are read here once, and contiguous ranges of them on workers, each with its
    // own reader. This handler reads the last range itself and so ends on the last cohort,
    // as one pass does. The facts are then taken in cohort order; a failure is raised for the first
    // cohort that failed, after the cohorts before it have been taken, as in one pass.
    const int nWorkers = ObservationReaders(n, nThreads);
    // Both vectors get their full size before any thread starts and are not resized later. Each
    // worker writes only the elements of its own range, so no lock is needed.
    std::vector<int> vObs(static_cast<size_t>(n), 0);
    std::vector<ResultFacts> vFacts(static_cast<size_t>(n));
    struct Range {
        int iFrom = 0, iTo = 0, iFailed = -1;
        std::unique_ptr<BmException> pError;
    };
    // One range per reader, the calling thread included. The iFailed of -1 means the whole range
    // was read.
    std::vector<Range> vRanges(static_cast<size_t>(nWorkers));
    for (int w = 0; w < nWorkers; ++w) {
        // The product is taken in 64 bits because n * w could overflow an int. Each range starts
        // where the one before it ends: 1001 cohorts on 2 workers give 0 to 500 and 500 to 1001,
        // upper end excluded. With no cohorts the single range is empty.
        vRanges[static_cast<size_t>(w)].iFrom = static_cast<int>(static_cast<int64_t>(n) * w / nWorkers);
        vRanges[static_cast<size_t>(w)].iTo = static_cast<int>(static_cast<int64_t>(n) * (w + 1) / nWorkers);
    }
    // Runs on the workers and on the calling thread alike. Failures are stored in the range rather
    // than thrown, because an exception that leaves a thread's function ends the program.
    auto readRange = [&](bmCalcHandler& h, Range& r) {
        // Declared outside the try block so that the handlers still know which cohort was being
        // read.
        int i = r.iFrom;
        try {
            // What this pass takes lies in each result's outline; the rest is passed over.
            bmCalcData outline;
            // One outline object is filled again for each cohort, so the facts must be taken from
            // it before the next pass of the loop.
            for (; i < r.iTo; ++i) {
                h.GetCohortOutline(i, &outline);
                const bmCalcData* d = &outline;
                vObs[static_cast<size_t>(i)] = d->GetNumModels() > 0 ? d->GetModel(0).GetGraphMatrix().Nrows() : 0;
                // Takes the facts through h, the reader of this range, so that workers do not
                // share a handler.
                vFacts[static_cast<size_t>(i)] = Facts(&h, d);
            }
        } catch (BmException& e) {
            r.iFailed = i;
            r.pError = std::make_unique<BmException>(e);
        } catch (const std::exception& e) {
            r.iFailed = i;
            // Other standard exceptions are wrapped, so that the collecting loop has a single type
            // to rethrow.
            r.pError = std::make_unique<BmException>(e, "LoadSessionCohortNumberOfObservations()", kClass);
        }
    };
    {
        // All second readers are opened before the first thread starts. If opening one throws, no
        // running thread is left behind, and since vThreads is declared later, the readers outlive
        // the threads that use them.
        std::vector<std::unique_ptr<bmCalcHandler>> vReaders;
        for (int w = 0; w + 1 < nWorkers; ++w) vReaders.push_back(pHandler->OpenSecondReader());
        std::vector<std::thread> vThreads;
        // The index w is captured by value because the loop goes on changing it while the thread
        // runs. Everything else is captured by reference and stays alive until the join.
        for (int w = 0; w + 1 < nWorkers; ++w)
            vThreads.emplace_back([&, w] { readRange(*vReaders[static_cast<size_t>(w)], vRanges[static_cast<size_t>(w)]); });
        readRange(*pHandler, vRanges.back());
        // The vectors and the stored failures may be read only after every worker has ended; the
        // join also makes their writes visible to this thread.
        for (std::thread& t : vThreads) t.join();
    }
    // Ranges are walked in ascending order, so the observations are appended in cohort order and a
    // position in the session's list equals the cohort's index.
    for (const Range& r : vRanges) {
        // In a failed range only the results before the failed cohort are complete. If cohort 700
        // fails in the range 500 to 1000, then 500 to 699 are still taken.
        const int iEnd = r.iFailed >= 0 ? r.iFailed : r.iTo;
        for (int i = r.iFrom; i < iEnd; ++i) {
            s->AddCohortNumObservations(vObs[static_cast<size_t>(i)]);
            // Every read of the file (at open, and after each save) starts from fresh
            // combinations without cluster labels, so these are rebuilt from the file each
            // time; a second call on the same read adds no label twice.
            if (bLabels && combos.GetNumClusterCohortLabels() <= i) combos.AddClusterCohortLabel(vFacts[static_cast<size_t>(i)].vLabel);
        }
        // Leaves at the first failed range, so results that later workers read successfully are
        // dropped.
        if (r.pError) throw BmException(*r.pError);
    }
    return vFacts;
} catch (BmException& e) {
    // This handler belongs to the whole function, so the function's locals are already gone here
    // and only the exception can be used.
    e.AddCallpath("LoadSessionCohortNumberOfObservations()", kClass);
    throw;
}

void bmCohortTree::Setup(bmCalcHandler* pHandler, bmOutputGraphManager* pGraphManager, RunKind kind,
                         std::vector<bool> vSelectedCohorts)
{
    m_pHandler = pHandler;
    m_pGraph = pGraphManager;
    m_Kind = kind;
    m_vSelected = std::move(vSelectedCohorts);
    // The graph manager is asked only in a jump/CR run; other kinds count as one series.
    m_nJCR = kind.bJCR ? pGraphManager->GetCohortOffsetForJCR() : 1;
    // Number of consecutive results that belong to one cohort. With three jump/CR series it is 3,
    // or 6 when delay and non-delay are run as well; a delay run alone gives 2, a plain run 1.
    if (kind.bJCR) m_iOffset = kind.bDelay ? 2 * m_nJCR : m_nJCR;
    else m_iOffset = kind.bDelay ? 2 : 1;
    // Facts are indexed by result number of one handler, so those of an earlier one must not
    // survive. SetResultFacts therefore has to be called after Setup.
    m_vRecords.clear();
    m_vFacts.clear();
}

const bmCohortTree::ResultFacts& bmCohortTree::facts(int iResult)
{
    // The reference returned points into m_vFacts or to m_Read. In the second case the next call
    // for a result outside the list overwrites it, so a caller must finish with one result before
    // asking for another.
    if (iResult >= 0 && static_cast<size_t>(iResult) < m_vFacts.size()) return m_vFacts[static_cast<size_t>(iResult)];
    m_Read = Facts(m_pHandler, m_pHandler->GetCohortCalcData(iResult));
    return m_Read;
}

int bmCohortTree::addRecord(Cohort_Tree_Storage r)
{
    // Appending may move the whole vector, so callers keep record indexes instead of references.
    // The index returned is that of the record just added.
    m_vRecords.push_back(std::move(r));
    return Count() - 1;
}

void bmCohortTree::RemoveRecord(int i)
{
    // The index must be valid and the record must have no children: a parent index equal to i is
    // left alone and would afterwards name the record that moved into its place.
    m_vRecords.erase(m_vRecords.begin() + i);
    // Removing record 3 turns a parent index of 5 into 4, while 2 stays. Indexes held outside the
    // records, such as the node maps of the builders, are not adjusted; during a build only the
    // last record is removed, so those stay right.
    for (Cohort_Tree_Storage& r : m_vRecords) {
        if (r.giParentIndex > i) --r.giParentIndex;
        if (r.giGrandParentIndex > i) --r.giGrandParentIndex;
    }
}

std::vector<int> bmCohortTree::Children(int iParent) const
{
    // Top nodes carry a parent index of -1, so passing -1 finds them with the same comparison.
    std::vector<int> v;
    for (int i = 0; i < Count(); ++i)
        if (m_vRecords[static_cast<size_t>(i)].giParentIndex == iParent) v.push_back(i);
    return v;
}

std::string bmCohortTree::CountText() const
{
    return "Cohorts " + std::to_string(m_nDisplayed) + " / " + std::to_string(m_nCohorts);
}

std::vector<std::string> bmCohortTree::labelParts(int iCombination, bool bNumericValues, std::string& sFull)
{
    // The combinations leave the pseudo by-variables of the sub-model series out.
    BmString full;
    BmVector<BmString> v;
    try {
        // The numeric flag is passed through to the combinations; the label parts stored with a
        // result, used below, do not depend on it.
        v = m_pHandler->GetCombos().GetLabelParts(iCombination, m_pHandler->GetSession(), bNumericValues, full);
    } catch (BmException&) {
        // A by-variable without a format has no value labels: the result's own label
        // parts, stored with it by the run, stand for them.
        if (iCombination >= m_pHandler->GetNumCohortOffsets()) throw;
        // The combination index is used as a result index here, which is why an index beyond the
        // results rethrows above.
        v = facts(iCombination).vLabel;
        // The failed call may have left text in the full name, so it is rebuilt from the stored
        // parts, for example "A / B" from two of them.
        full.Clear();
        for (uint32_t k = 0; k < v.GetNumElements(); ++k) {
            if (k > 0) full << " / ";
            full << v.GetElement(k);
        }
    }
    sFull = full.GetCString();
    std::vector<std::string> out;
    for (const BmString& p : v) out.emplace_back(p.GetCString());
    return out;
}

bool bmCohortTree::isExcluded(int iCohort) const
{
    int iBase = iCohort;
    // The selection flags count base cohorts, so a clustering cohort is first mapped to its base.
    // A negative answer keeps the index as it is.
    if (m_Kind.bClustering) {
        const int b = m_pHandler->GetBaseCohortNumberForClustering(iCohort);
        if (b >= 0) iBase = b;
    }
    // A cohort outside the list counts as not excluded, so an empty list excludes nothing.
    return iBase >= 0 && static_cast<size_t>(iBase) < m_vSelected.size() && !m_vSelected[static_cast<size_t>(iBase)];
}

bool bmCohortTree::Build(const Cohort_Display_Filter& filter, BmProgressInterface* pTracker, bool bNumericValues)
try {
    // Only the records and counters start afresh; the facts are kept, so a rebuild with another
    // filter need not read the results again.
    m_vRecords.clear();
    m_nCohorts = 0;
    m_nDisplayed = 0;
    bool bCancelled = false;
    // The comparison build takes no tracker, so only the standard build can be cancelled. After a
    // cancel the tree holds the records added so far, with empty groups not yet pruned.
    if (m_Kind.bComparison) buildComparison(filter, bNumericValues);
    else buildStandard(filter, pTracker, bNumericValues, bCancelled);
    return !bCancelled;
} catch (BmException& e) {
    e.AddCallpath("CohortTreeSetupCohortSelector()", kClass);
    throw;
}

void bmCohortTree::buildStandard(const Cohort_Display_Filter& filter, BmProgressInterface* pTracker,
                                 bool bNumericValues, bool& bCancelled)
{
    const int nCombinations = m_pHandler->GetCombos().GetNumCombinations();
    // A clustering run lists its base cohorts only.
    const int nCount = m_Kind.bClustering ? m_pHandler->GetNumBaseCohorts() : nCombinations;
    // (parent, trimmed text) -> record, for the walk down the label parts.
    std::map<std::pair<int, std::string>, int> mNodes;
    bool bAnyParts = false;
    // i counts cohorts and i * m_iOffset is the first combination of each: 12 combinations with an
    // offset of 6 give two cohorts, starting at 0 and 6.
    for (int i = 0; i * m_iOffset < nCount; ++i) {
        std::string sFull;
        const std::vector<std::string> vParts = labelParts(m_Kind.bClustering ? i : i * m_iOffset, bNumericValues, sFull);
        if (!vParts.empty()) {
            bAnyParts = true;
            ++m_nCohorts;
            const bool bPasses = filter.ShowDisplayFilterCohortByVar(vParts, true, true);
            const int iResult = m_Kind.bClustering ? i : i * m_iOffset;
            const bool bValid = m_pHandler->GetIsCohortOk(iResult);
            int iParent = -1, iGrand = -1;
            bool bAdded = true;
            // Records from this index on belong to this cohort alone and can be taken back if it
            // shows no model.
            const int iNewFrom = Count();
            // Walks down the label parts, reusing nodes that exist: after "Male / 20 mg", the
            // cohort "Male / 40 mg" finds "Male" and adds only "40 mg".
            for (size_t lv = 0; lv < vParts.size(); ++lv) {
                auto it = mNodes.find({iParent, Trimmed(vParts[lv])});
                if (it != mNodes.end()) {
                    iGrand = iParent;
                    iParent = it->second;
                    continue;
                }
                // Stops at the first missing node. Nodes below a missing one are missing too, so a
                // cohort the filter rejects here has added nothing.
                if (!bPasses) {
                    bAdded = false;
                    break;
                }
                const std::string sText = vParts[lv] + "  " + (bValid ? "" : "  ");
                const int iNew = addRecord(GroupRecord(sText, "", vParts[lv], static_cast<int>(lv), i, iParent, iGrand,
                                                       i * m_iOffset, i * m_iOffset));
                mNodes[{iParent, Trimmed(vParts[lv])}] = iNew;
                iGrand = iParent;
                iParent = iNew;
            }
            if (bAdded) {
                const int nModels = addCohortModels(filter, iParent, i, sFull, isExcluded(i));
                if (nModels == 0) {
                    // The cohort's own nodes go again (the grouping nodes it shares stay for pruning).
                    while (Count() > iNewFrom) {
                        const Cohort_Tree_Storage& last = m_vRecords.back();
                        mNodes.erase({last.giParentIndex, Trimmed(last.gsNameWithoutBendmark)});
                        m_vRecords.pop_back();
                    }
                } else {
                    // Counts the cohort once, however many series or models it shows.
                    ++m_nDisplayed;
                }
            }
        }
        if (pTracker != nullptr) {
            if (pTracker->GetIsCancelled()) {
                bCancelled = true;
                return;
            }
            pTracker->SetPosition(nCombinations > 0 ? (i + 1) * 100 / nCombinations : 100);
        }
    }
    pruneEmptyGroups();
    // No combination had label parts, so the run has no grouping and its models hang under a
    // single "All" node, built from cohort 0.
    if (!bAnyParts) {
        const int iAll = addRecord(GroupRecord("All", "All", "All", 0, 0, -1, -1, 0, 0));
        if (addCohortModels(filter, iAll, 0, "All", isExcluded(0)) == 0) RemoveRecord(iAll);
        else ++m_nDisplayed;
        m_nCohorts = 1;
    }
}

void bmCohortTree::pruneEmptyGroups()
{
    // Removing a group can leave its parent empty, so passes repeat until one removes nothing:
    // with B the only child of A and B empty, the first pass removes B and the second A.
    bool bRemoved = true;
    while (bRemoved) {
        bRemoved = false;
        std::vector<int> vChildren(m_vRecords.size(), 0);
        for (const Cohort_Tree_Storage& r : m_vRecords)
            if (r.giParentIndex >= 0) ++vChildren[static_cast<size_t>(r.giParentIndex)];
        // Children are stored after their parents, so going backwards meets the deepest groups
        // first. The break is needed because the removal shifts the indexes that vChildren was
        // counted with.
        for (int i = Count() - 1; i >= 0; --i)
            if (!m_vRecords[static_cast<size_t>(i)].gbHasCheckbox && vChildren[static_cast<size_t>(i)] == 0) {
                RemoveRecord(i);
                bRemoved = true;
                break;
            }
    }
}

int bmCohortTree::addCohortModels(const Cohort_Display_Filter& filter, int iParent, int iCohort,
                                  const std::string& sFullName, bool bExcluded)
{
    // Level and grandparent are taken from the parent record, so it must already be stored.
    const int iLevel = m_vRecords[static_cast<size_t>(iParent)].giTreeLevel + 1;
    const int iGrand = m_vRecords[static_cast<size_t>(iParent)].giParentIndex;
    // Each cohort has two neighbouring results, the even one for delay: cohort 3 uses result 6 for
    // "Delay" and 7 for "Non-Delay".
    if (m_Kind.bDelay && !m_Kind.bJCR) {
        return addSeries(filter, iParent, iCohort, iCohort * 2, "Delay", true, false, -1, sFullName, bExcluded) +
               addSeries(filter, iParent, iCohort, iCohort * 2 + 1, "Non-Delay", false, true, -1, sFullName, bExcluded);
    }
    // One result per jump/CR series, side by side: with three series, cohort 2 uses results 6, 7
    // and 8.
    if (m_Kind.bJCR && !m_Kind.bDelay) {
        int n = 0;
        for (int j = 0; j < m_nJCR; ++j)
            n += addSeries(filter, iParent, iCohort, iCohort * m_iOffset + j, m_pGraph->GetJCRName(j).GetCString(),
                           false, false, j, sFullName, bExcluded);
        return n;
    }
    // The delay series of a cohort come first, then the non-delay ones: with three jump/CR series,
    // cohort 1 uses results 6 to 8 for delay and 9 to 11 for non-delay. Each half gets its own
    // grouping node, one level above the models.
    if (m_Kind.bJCR && m_Kind.bDelay) {
        int n = 0;
        for (int half = 0; half < 2; ++half) {
            const int iGroup = addRecord(GroupRecord(half == 0 ? "Delay  " : "Non-Delay  ", "",
                                                     half == 0 ? "Delay" : "Non-Delay", iLevel, iCohort, iParent, iGrand,
                                                     iCohort * m_iOffset, iCohort * m_iOffset));
            int nHalf = 0;
            for (int j = 0; j < m_nJCR; ++j)
                nHalf += addSeries(filter, iGroup, iCohort, iCohort * m_iOffset + half * m_nJCR + j,
                                   m_pGraph->GetJCRName(j).GetCString(), half == 0, half == 1, j, sFullName, bExcluded);
            // With no models added, the group is still the last record, so removing it shifts
            // nothing. This also ensures that a return of 0 leaves no record behind, which
            // buildStandard relies on when it takes a cohort back.
            if (nHalf == 0) RemoveRecord(iGroup);
            n += nHalf;
        }
        return n;
    }
    // A plain or clustering run has one result per cohort, with the cohort's own index. The empty
    // name leaves the series prefix out of the node texts.
    return addSeries(filter, iParent, iCohort, m_Kind.bClustering ? iCohort : iCohort, "", false, false, -1, sFullName,
                     bExcluded);
}

int bmCohortTree::addSeries(const Cohort_Display_Filter& filter, int iParent, int iCohort, int iResult,
                            const std::string& sName, bool bDelay, bool bNonDelay, int iJCR,
                            const std::string& sFullName, bool bExcluded)
{
    const bool bSeries = !sName.empty();
    const int iLevel = m_vRecords[static_cast<size_t>(iParent)].giTreeLevel + 1;
    const int iGrand = m_vRecords[static_cast<size_t>(iParent)].giParentIndex;
    // At most one of these three indexes holds the result, according to the kind of run; a run
    // without sub-model series leaves all of them at -1.
    const int iDelayIndex = m_Kind.bDelay && !m_Kind.bJCR ? iResult : -1;
    const int iJCRIndex = m_Kind.bJCR && !m_Kind.bDelay ? iResult : -1;
    const int iBoth = m_Kind.bJCR && m_Kind.bDelay ? iResult : -1;
    // Stays valid to the end of this method, since nothing below asks for the facts of another
    // result.
    const ResultFacts& f = facts(iResult);
    // Builds a model node with a check box, unchecked at first. Without a series name it takes the
    // parent's name, so the node can still be named without its model text.
    auto make = [&](const std::string& sText, int k, bool bBad, bool bExcl, bool bFails, bool bBest) {
        return Cohort_Tree_Storage(sText, sFullName, bSeries ? sName : m_vRecords[static_cast<size_t>(iParent)].gsNameWithoutBendmark,
                                   iLevel, iCohort, k, iParent, iGrand, true, false, bBad, bExcl, bFails, bBest, false,
                                   bDelay, bNonDelay, iDelayIndex, iJCRIndex, iBoth, false, false, -1, -1, "", -1, iJCR);
    };
    // Such a cohort gets a single node with 0 Bendmarks in place of its models. Exclusion takes
    // precedence over a failed analysis in the text shown.
    if (!f.bGood || bExcluded) {
        if (!filter.ShowDisplayFilterCohortBM(f.iBest, 0, true, bExcluded, false)) return 0;
        const char* sWhy = bExcluded ? "Excluded By User" : "Could Not Analyze Cohort";
        const std::string sText = bSeries ? sName + ": " + sWhy + "  " : std::string(sWhy) + (bExcluded ? " " : "  ");
        addRecord(make(sText, 0, true, bExcluded, false, false));
        return 1;
    }
    const int iMin = m_pHandler->GetSession()->GetInt(bmSession::MIN_BENDMARKS);
    int iMax = m_pHandler->GetSession()->GetMaxNumberOfBendmarksForCohort(iCohort);
    // A cohort never shows more models than its result holds.
    if (iMax > iMin + f.nModels - 1) iMax = iMin + f.nModels - 1;
    int n = 0;
    for (int k = iMin; k <= iMax; ++k) {
        const bool bFails = f.vFailsMADWD[static_cast<size_t>(k - iMin)];
        if (!filter.ShowDisplayFilterCohortBM(f.iBest, k, false, false, bFails)) continue;
        const bool bFinal = k == f.iBest;
        std::string sText;
        if (bSeries) sText = sName + ": " + ModelLabel(k) + "  " + (bFinal ? "   " : "");
        else sText = ModelLabel(k) + (bFinal ? "     " : "  ");
        // The final model carries the best-fit mark only if it does not fail the MADWD test; its
        // text keeps the longer run of blanks either way.
        addRecord(make(sText, k, false, false, bFails, bFinal && !bFails));
        ++n;
    }
    return n;
}

void bmCohortTree::buildComparison(const Cohort_Display_Filter& filter, bool bNumericValues)
{
    const bmSession* s = m_pHandler->GetSession();
    // The pairwise type changes only the wording of the two relationship nodes; the tree is built
    // the same way for both.
    const bool bCoincident = s->GetInt(bmSession::PAIRWISE_TYPE) == 1;
    const char* sCombined = bCoincident ? "Coincident" : "Parallel";
    const char* sNot = bCoincident ? "Not Coincident" : "Not Parallel";
    const int iMin = s->GetInt(bmSession::MIN_BENDMARKS);
    struct Member {
        std::string sValue, sFull;
        int iIndex;
    };
    std::map<std::pair<int, std::string>, int> mNodes;
    // Cohorts that share every label part but the last. They are collected first because pairs can
    // be formed only once the group is complete.
    std::vector<Member> vGroup;
    std::vector<std::string> vPath;
    int iGroupParent = -1, iGroupLevel = 0;

    // Writes the nodes of all pairs in the collected group: members 0, 1, 2 give the pairs 0-1,
    // 0-2 and 1-2. It uses vPath, iGroupParent and iGroupLevel, so it has to run before these move
    // on to the next group.
    auto flushGroup = [&]() {
        for (size_t a = 0; a < vGroup.size(); ++a)
            for (size_t b = a + 1; b < vGroup.size(); ++b) {
                const Member& A = vGroup[a];
                const Member& B = vGroup[b];
                std::vector<std::string> pa = vPath, pb = vPath;
                pa.push_back(A.sValue);
                pb.push_back(B.sValue);
                // The first test passes when either member matches, the second only when both do;
                // a pair needs both tests.
                const bool bText = filter.ShowDisplayFilterCohortByVar(pa, true, false) ||
                                   filter.ShowDisplayFilterCohortByVar(pb, true, false);
                const bool bVars = filter.ShowDisplayFilterCohortByVar(pa, false, true) &&
                                   filter.ShowDisplayFilterCohortByVar(pb, false, true);
                if (!bText || !bVars) continue;
                // Counted from the first member of the group, not from A: in a group of cohorts 4,
                // 5 and 6, the pair 5 and 6 has the relative index 2.
                const int iRel = B.iIndex - vGroup.front().iIndex;
                bool bGood0, bGood1, bGoodCmp, bParallel;
                int iBest0, iBest1, iBestCmp;
                m_pHandler->GetCalcData_GetComparisonInfo(A.iIndex, iRel, bGood0, bGood1, bGoodCmp, bParallel, iBest0,
                                                          iBest1, iBestCmp);
                const std::string sPair = A.sValue + " vs " + B.sValue;
                const int iGrand = iGroupParent >= 0 ? m_vRecords[static_cast<size_t>(iGroupParent)].giParentIndex : -1;
                // The pair is stored under A's cohort index, with B's absolute and relative index
                // and full name beside it.
                const int iPair = addRecord(Cohort_Tree_Storage(
                    sPair + "  " + (m_pHandler->GetIsCohortOk(A.iIndex) ? "" : "  "), A.sFull, sPair, iGroupLevel,
                    A.iIndex, -1, iGroupParent, iGrand, false, false, false, false, false, false, false, false, false, -1,
                    -1, -1, false, false, B.iIndex, iRel, B.sFull, -1, -1));
                const bool bBoth = bGood0 && bGood1;
                const bool bFinalOnly = filter.iValidCohortsToView == Cohort_Display_Filter::FinalSelectedModel;
                // The relationship the pair's final model belongs to.
                const bool bCombinedSelected = bParallel;
                // Below a pair stands one node per relationship. The selected one is marked final
                // only when both cohorts could be analysed.
                auto relNode = [&](const char* sText, bool bSelected, bool bCombined) {
                    return addRecord(Cohort_Tree_Storage(
                        std::string(sText) + "  " + (bSelected && bBoth ? "   " : ""), A.sFull, sText, iGroupLevel + 1,
                        A.iIndex, -1, iPair, iGroupParent, false, false, false, false, false, bSelected && bBoth, false,
                        false, false, -1, -1, -1, bCombined, !bCombined, B.iIndex, iRel, B.sFull, -1, -1));
                };
                // iFor names the cohort a separate model belongs to and is -1 for a combined
                // model, which covers both. A final model under the relationship that was not
                // selected gets the dark mark.
                auto modelNode = [&](int iRelNode, const std::string& sText, int k, bool bFinal, bool bDark, bool bFails,
                                     bool bCombined, int iFor, bool bBad, bool bExcl) {
                    addRecord(Cohort_Tree_Storage(sText, A.sFull, sPair, iGroupLevel + 2, A.iIndex, k, iRelNode, iPair,
                                                  true, false, bBad, bExcl, bFails, bFinal && !bFails, bDark, false,
                                                  false, -1, -1, -1, bCombined, !bCombined, B.iIndex, iRel, B.sFull,
                                                  iFor, -1));
                };
                int nRel = 0;
                // A combined model needs both cohorts analysed. When only final models are viewed,
                // it is also left out unless the combined relationship was selected.
                if (bBoth && (!bFinalOnly || bCombinedSelected)) {
                    const int iNode = relNode(sCombined, bCombinedSelected, true);
                    BmVector<bmCalcData*> v;
                    m_pHandler->GetCalcDataVector(A.iIndex, iRel, &v);
                    // The comparison result is the last element of the vector; an empty vector
                    // gives no models, and the node is removed again below.
                    const bmCalcData* pCmp = v.GetNumElements() > 0 ? v.GetElement(v.GetNumElements() - 1) : nullptr;
                    int nAdded = 0;
                    const int nModels = pCmp != nullptr ? pCmp->GetNumModels() : 0;
                    for (int m = 0; m < nModels; ++m) {
                        const int k = iMin + m;
                        const bool bFails = bmAAPCTools::IsMADWDModelFailedWithBmIndex(m_pHandler, pCmp, k);
                        if (!filter.ShowDisplayFilterCohortBM(iBestCmp, k, false, false, bFails)) continue;
                        const bool bFinal = k == iBestCmp;
                        modelNode(iNode, ModelLabel(k) + (bFinal ? "     " : "  "), k, bFinal, !bCombinedSelected, bFails,
                                  true, -1, false, false);
                        ++nAdded;
                    }
                    // The results in the vector belong to this code, so they are deleted once the
                    // last use of pCmp is over.
                    for (bmCalcData* p : v) delete p;
                    if (nAdded == 0) RemoveRecord(iNode);
                    else ++nRel;
                }
                // One analysed cohort is enough here. In the view of final models only, the
                // separate models are left out just when both cohorts are good and the combined
                // relationship was selected.
                if ((bGood0 || bGood1) && (!bFinalOnly || !bCombinedSelected || !bBoth)) {
                    const int iNode = relNode(sNot, !bCombinedSelected, false);
                    int nAdded = 0;
                    const Member* members[2] = {&A, &B};
                    const bool good[2] = {bGood0, bGood1};
                    const int best[2] = {iBest0, iBest1};
                    for (int c = 0; c < 2; ++c) {
                        const Member& M = *members[c];
                        const bool bExcl = isExcluded(M.iIndex);
                        // As in addSeries, a cohort without usable models gets one node with 0
                        // Bendmarks, here with the member's value in front to tell the two cohorts
                        // apart.
                        if (!good[c] || bExcl) {
                            if (!filter.ShowDisplayFilterCohortBM(best[c], 0, true, bExcl, false)) continue;
                            modelNode(iNode, M.sValue + " - " + (bExcl ? "Excluded By User" : "Could Not Analyze Cohort") + "  ",
                                      0, false, false, false, false, M.iIndex, true, bExcl);
                            ++nAdded;
                            continue;
                        }
                        // Valid for this member only: the next one may overwrite it when its facts
                        // have to be read.
                        const ResultFacts& f = facts(M.iIndex);
                        for (int m = 0; m < f.nModels; ++m) {
                            const int k = iMin + m;
                            const bool bFails = f.vFailsMADWD[static_cast<size_t>(m)];
                            if (!filter.ShowDisplayFilterCohortBM(f.iBest, k, false, false, bFails)) continue;
                            const bool bFinal = k == f.iBest;
                            modelNode(iNode, M.sValue + " - " + ModelLabel(k) + (bFinal ? "     " : "  "), k, bFinal,
                                      bCombinedSelected && bBoth, bFails, false, M.iIndex, false, false);
                            ++nAdded;
                        }
                    }
                    if (nAdded == 0) RemoveRecord(iNode);
                    else ++nRel;
                }
                // Both relationship nodes are already gone at this point, so the pair is the last
                // record and has no children. The display counter counts pairs here, not cohorts.
                if (nRel == 0) RemoveRecord(iPair);
                else ++m_nDisplayed;
            }
        // The empty group makes the next cohort set its parent and level anew.
        vGroup.clear();
    };

    const int n = m_pHandler->GetCombos().GetNumCombinations();
    for (int i = 0; i < n; ++i) {
        std::string sFull;
        const std::vector<std::string> vParts = labelParts(i, bNumericValues, sFull);
        if (vParts.empty()) continue;
        ++m_nCohorts;
        const std::vector<std::string> vThisPath(vParts.begin(), vParts.end() - 1);
        // A group is a run of neighbouring combinations with the same leading parts. The test for
        // an empty group is needed for the first cohort: with a single label part its path is
        // empty and equals the initial vPath.
        if (vThisPath != vPath || vGroup.empty()) {
            if (!vGroup.empty()) flushGroup();
            int iParent = -1, iGrand = -1;
            for (size_t lv = 0; lv < vThisPath.size(); ++lv) {
                // Grouping nodes are added here without asking the filter; those left without
                // pairs are removed by the pruning at the end.
                auto it = mNodes.find({iParent, Trimmed(vThisPath[lv])});
                if (it == mNodes.end()) {
                    const int iNew = addRecord(GroupRecord(vThisPath[lv] + "  ", "", vThisPath[lv], static_cast<int>(lv),
                                                           i, iParent, iGrand, -1, -1));
                    it = mNodes.emplace(std::make_pair(iParent, Trimmed(vThisPath[lv])), iNew).first;
                }
                iGrand = iParent;
                iParent = it->second;
            }
            vPath = vThisPath;
            iGroupParent = iParent;
            iGroupLevel = static_cast<int>(vThisPath.size());
        }
        vGroup.push_back({vParts.back(), sFull, i});
    }
    // The loop writes a group only when the next one begins, so the last is still waiting. With no
    // cohorts the group is empty and nothing is added.
    flushGroup();
    pruneEmptyGroups();
}

std::string bmCohortTree::Dump() const
{
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        const Cohort_Tree_Storage& r = m_vRecords[static_cast<size_t>(i)];
        // A level 2 node is indented by four blanks. The text stands in brackets so that its
        // trailing blanks, which differ for a final model, can be seen.
        out += std::to_string(i) + " " + std::string(static_cast<size_t>(2 * r.giTreeLevel), ' ') + "[" + r.gsText + "]";
        out += " c" + std::to_string(r.giCohortIndex) + " k" + std::to_string(r.giBendmarkIndex) + " p" +
               std::to_string(r.giParentIndex) + " g" + std::to_string(r.giGrandParentIndex);
        if (r.gbHasCheckbox) out += " box";
        if (r.gbChecked) out += " checked";
        if (r.gbShowBadCohortIcon) out += " bad";
        if (r.gbShowExcludedByUserIcon) out += " excluded";
        if (r.gbShowInvalidModelIcon) out += " madwd";
        if (r.gbShowBestFitBendmarkIcon) out += r.gbBestFitBendmarkIconIsDark ? " final-dark" : " final";
        if (r.gbDelay) out += " delay";
        if (r.gbNonDelay) out += " non-delay";
        // Indexes of -1 mean not applicable and are left out, so a line shows only the fields that
        // fit the kind of run.
        if (r.giDelayCohortIndex >= 0) out += " d" + std::to_string(r.giDelayCohortIndex);
        if (r.giJCRCohortIndex >= 0) out += " jcr" + std::to_string(r.giJCRCohortIndex);
        if (r.giJCRDelayNonDelayCohortIndex >= 0) out += " both" + std::to_string(r.giJCRDelayNonDelayCohortIndex);
        if (r.giJCRIndex >= 0) out += " j" + std::to_string(r.giJCRIndex);
        if (r.gbComparisonParallel) out += " combined";
        if (r.gbComparisonNotParallel) out += " np";
        if (r.giComparisonActualCohortIndex >= 0)
            out += " vs" + std::to_string(r.giComparisonActualCohortIndex) + "/" +
                   std::to_string(r.giComparisonRelativeCohortIndex);
        if (r.giComparisonNPBendmarkForCohortIndex >= 0) out += " for" + std::to_string(r.giComparisonNPBendmarkForCohortIndex);
        out += " {" + r.gsFullCohortName + "|" + r.gsNameWithoutBendmark + "}\n";
    }
    return out;
}
