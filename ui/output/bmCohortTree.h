// bmCohortTree: the records of the output window's cohort tree, built for every kind of run, and the rules that check its model nodes.
#pragma once

#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "ui/output/Cohort_Display_Filter.h"
#include "ui/output/Cohort_Tree_Storage.h"

#include <string>
#include <vector>

class BmProgressInterface;
class bmCalcHandler;
class bmOutputGraphManager;
class bmSession;

// The window draws these records; everything that decides what a node says or whether it
// is checked lives here, so it is the same with or without a window.
class bmCohortTree {
public:
    // The run's kind, fixed when the output is opened.
    struct RunKind {
        bool bDelay = false;
        bool bJCR = false;
        bool bComparison = false;
        bool bClustering = false;
        // From the session: comparison type 1 pairwise, 2 clustering; delay session 1 with
        // run type 2 (delay and non-delay series); a jump/comparability-ratio type other than 0.
        static RunKind FromSession(const bmSession& s);
    };

    // What the tree's nodes show of one cohort result: whether it could be analysed, its
    // final model, its number of models and which of them fail the MADWD test.
    struct ResultFacts {
        bool bGood = false;
        int iBest = -1;
        int nModels = 0;
        std::vector<bool> vFailsMADWD;  // per model position
        BmVector<BmString> vLabel;      // the label parts stored with the result
    };

    // The session's list of observations per cohort result (rows of model 0's graph
    // matrix, 0 for a result without models), rebuilt from empty; a clustering run or one
    // with custom adjustment groups also gives the combinations each cohort's label.
    // Returns what the tree shows of every cohort result, taken in the same pass, for
    // SetResultFacts: building the tree then reads no result again. The results are read on
    // at most nThreads threads.
    static std::vector<ResultFacts> LoadSessionCohortNumberOfObservations(bmCalcHandler* pHandler, int nThreads);
    // The readers of that pass: one per 500 cohorts, at most nThreads, at least one.
    static int ObservationReaders(int nCohorts, int nThreads);

    // Neither is owned. The excluded list holds one flag per base cohort (true: run).
    // Forgets the facts handed over before.
    void Setup(bmCalcHandler* pHandler, bmOutputGraphManager* pGraphManager, RunKind kind,
               std::vector<bool> vSelectedCohorts);
    // Facts of the handler's cohort results, in result order; a result beyond them is read
    // from the file when its nodes are built.
    void SetResultFacts(std::vector<ResultFacts> vFacts) { m_vFacts = std::move(vFacts); }
    const RunKind& GetRunKind() const { return m_Kind; }

    // ---- building ----
    // Returns false when the tracker reported a cancel.
    bool Build(const Cohort_Display_Filter& filter, BmProgressInterface* pTracker, bool bNumericValues);
    const std::vector<Cohort_Tree_Storage>& Records() const { return m_vRecords; }
    Cohort_Tree_Storage& Record(int i) { return m_vRecords.at(static_cast<size_t>(i)); }
    int Count() const { return static_cast<int>(m_vRecords.size()); }
    int GetCohortCount() const { return m_nCohorts; }
    int GetCohortDisplayCount() const { return m_nDisplayed; }
    // Removes record i; parent and grandparent indexes above i move down by one.
    void RemoveRecord(int i);
    // Children of a record (-1: the top nodes) in storage order.
    std::vector<int> Children(int iParent) const;
    // Sub-model series per cohort: 1, 2 (delay), the jump/CR count, or twice that.
    int GetSubModelOffset() const { return m_iOffset; }
    int GetJCRCount() const { return m_nJCR; }
    // "Cohorts " + displayed + " / " + cohorts.
    std::string CountText() const;
    // The whole tree as text, one node a line, indented by level, with its record fields.
    std::string Dump() const;

    // ---- checks ----
    void SetMultiView(bool b) { m_bMultiView = b; }
    bool IsMultiView() const { return m_bMultiView; }
    // Returns true when the record's flag changed.
    bool SetTreeCheck(int i, bool bChecked);
    void ClearAllTreeChecks();
    // The click rule on a check box; false when no case applied.
    bool Click(int i);
    void SetCohortIndex(int iCohort);
    void SetBendmarkIndex(int iBendmarks);
    void SetComparisonDefaultBendmarkPosition(int iCohort, int iSecondCohort);
    // The next (or previous) record with a check box after i, wrapping, in one pass; -1 none.
    int NextCheckable(int i, bool bForward) const;
    // Multiple-model checks survive a rebuild: remembered before, looked up after.
    std::vector<Cohort_Tree_Storage> StoreCurrentTreeSelections() const;
    void RestoreStoredTreeSelections(const std::vector<Cohort_Tree_Storage>& vStored);
    // Check the pressed node and every check-box record below it.
    void SetSubtreeChecks(int i, bool bChecked);
    void SetAllChecks(bool bChecked);

    // ---- what the tabs read ----
    int GetCohortIndex() const;
    int GetBendmarkIndex() const;
    int GetComparisonCohortIndex() const;
    int GetComparisonCohortActualIndex() const;
    std::string GetCurrentComparisonCohortName() const;
    int GetComparisonBendmarkIndex() const;
    int GetComparisonRelationshipIndex() const;
    int GetDelayBendmarkIndex() const;
    int GetNonDelayBendmarkIndex() const;
    int GetJCRBendmarkIndex(int j) const;
    int GetJCRDelayNonDelayBendmarkIndex(int j, bool bDelay, bool bNonDelay) const;
    bool IsDelayBendmarkChecked() const { return GetDelayBendmarkIndex() >= 0; }
    bool IsNonDelayBendmarkChecked() const { return GetNonDelayBendmarkIndex() >= 0; }
    bool IsJCRBendmarkChecked(int j) const { return GetJCRBendmarkIndex(j) >= 0; }
    // Storage index of the first checked record (of the slot when one is given), or the second.
    int GetCurrentTreeCheck(bool bDelay = false, bool bNonDelay = false, bool bSecond = false, int j = -1) const;
    int GetNumberOfTreeChecks() const;
    std::string GetCohortName(int iCohort) const;
    bool IsValidCohort(int iCohort) const;
    int GetNumBendmarksForCurrentCohort(bool bDelay = false, bool bNonDelay = false, int j = -1) const;
    // The first check-box record of the tree that is neither excluded nor invalid, else the
    // first check-box record at all; its cohort, 0 when none.
    int GetFirstValidCohortIndex() const;
    // The slot of a record in a delay or jump/CR run (-1 otherwise).
    int SlotOf(const Cohort_Tree_Storage& r) const;
    // Records checked, in storage order.
    std::vector<int> CheckedRecords() const;

private:
    int addRecord(Cohort_Tree_Storage r);
    void buildStandard(const Cohort_Display_Filter& filter, BmProgressInterface* pTracker, bool bNumericValues,
                       bool& bCancelled);
    void buildComparison(const Cohort_Display_Filter& filter, bool bNumericValues);
    // Model nodes of one series below the parent; returns the number added.
    int addSeries(const Cohort_Display_Filter& filter, int iParent, int iCohort, int iResult, const std::string& sName,
                  bool bDelay, bool bNonDelay, int iJCR, const std::string& sFullName, bool bExcluded);
    int addCohortModels(const Cohort_Display_Filter& filter, int iParent, int iCohort, const std::string& sFullName,
                        bool bExcluded);
    bool isExcluded(int iCohort) const;
    void pruneEmptyGroups();
    std::vector<std::string> labelParts(int iCombination, bool bNumericValues, std::string& sFull);
    // The facts of cohort result i: handed over, or read now into m_Read.
    const ResultFacts& facts(int iResult);

    bmCalcHandler* m_pHandler = nullptr;
    bmOutputGraphManager* m_pGraph = nullptr;
    RunKind m_Kind;
    std::vector<bool> m_vSelected;
    int m_iOffset = 1;
    int m_nJCR = 1;
    bool m_bMultiView = false;
    std::vector<Cohort_Tree_Storage> m_vRecords;
    int m_nCohorts = 0;
    int m_nDisplayed = 0;
    std::vector<ResultFacts> m_vFacts;
    ResultFacts m_Read;
};
