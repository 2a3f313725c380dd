// bmCalcHandler: the output-file handler; writes a .bmo file block by block, or reads one and serves its results.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmMatrix.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"
#include "results/bmCombos.h"
#include "results/bmDisplayOptions.h"

#include <cstdint>
#include <memory>

class bmResultStream;
class bmSession;

class bmCalcHandler {
public:
    enum State : int {
        STATE_NEW = 0,
        STATE_FILE_SET = 1,
        STATE_SESSION_WRITTEN = 2,
        STATE_COMBOS_WRITTEN = 3,
        STATE_OFFSETS_WRITTEN = 4,
        STATE_NUMERIC_WRITTEN = 5,
        STATE_READ = 6
    };
    enum NumericData : int {
        ELAPSED_SECONDS = 0,
        CREATION_TIME = 1,
        NUMERIC_NOT_SET = 2,
        PROGRAM_VERSION = 3,
        NUM_NUMERIC_DATA = 4
    };

    // Writing (and for callers that only need a session holder): an owned copy of the
    // session and an owned progress tracker.
    explicit bmCalcHandler(const bmSession* pSession);
    // Reading: opens the file and reads its head; the tracker stays the caller's.
    bmCalcHandler(const char* sFileName, BmProgressInterface* pTracker);
    bmCalcHandler(const bmCalcHandler&) = delete;
    bmCalcHandler& operator=(const bmCalcHandler&) = delete;
    ~bmCalcHandler();

    void Init();
    void Free();
    void Setup(const bmSession* pSession);

    // ---- set-up and small accessors ----
    State GetState() const { return m_eState; }
    const bmSession* GetSession() const { return m_pSession; }
    bmSession* GetSession() { return m_pSession; }
    const bmCombos& GetCombos() const { return m_Combos; }
    bmCombos& GetCombosToUpdate() { return m_Combos; }
    BmIO_File* GetPointerToFile() { return m_pFile; }
    int GetLastNumByVarCats() const { return m_iLastNumByVarCats; }
    void SetLastNumByVarCats(int n) { m_iLastNumByVarCats = n; }
    double GetNumericData(NumericData eSlot) const;
    void SetNumericData(NumericData eSlot, double d);
    void SetOutFile(const char* sFileName);
    void CloseOutFile();
    const char* GetFileName(BmString* pOut) const;
    void SetCombos(const bmCombos* pCombos);
    void SetValidCohorts(BmVector<bool> vFlags, BmVector<BmString> vLabels);
    const BmVector<bool>& GetValidCohortFlags() const { return m_vValidFlags; }
    const BmVector<BmString>& GetValidCohortLabels() const { return m_vValidLabels; }
    void SetupComparisonVector(int iLastNumByVarCats, bmCombos* pCombos, bool bFine);
    void SetClusterNumbers(BmVector<int32_t> vCounts) { m_vClusterCounts = vCounts; }
    const BmVector<int32_t>& GetClusterNumbers() const { return m_vClusterCounts; }
    void SetGraphDisplayOptions(const GraphDisplayOptions* pOptions);
    void SetOutputDisplayOptions(const OutputDisplayOptions* pOptions);
    void SetProgressTracker(BmProgressInterface* pTracker) { m_pTracker = pTracker; }
    bool IsClusteringRun() const { return m_bClustering; }

    // What the data reader keeps here: the largest and smallest by-group observation
    // counts (not stored in the file) and the number of data columns the session's
    // roles need (-1 until the engine sets it).
    int16_t GetMaxByGroupNumObs() const { return m_nMaxObs; }
    void SetMaxByGroupNumObs(int16_t n) { m_nMaxObs = n; }
    int16_t GetMinByGroupNumObs() const { return m_nMinObs; }
    void SetMinByGroupNumObs(int16_t n) { m_nMinObs = n; }
    int16_t GetRequiredNumColumns() const { return m_nRequiredColumns; }
    void SetRequiredNumColumns(int16_t n) { m_nRequiredColumns = n; }

    // ---- writing, in this order ----
    void WriteSession();
    void WriteSpaceForClusterNumbers();
    void WriteCombos();
    void WriteCohortCalcData();
    void WriteCohortCalcData(const bmCalcData* pCalcData);
    void WriteCohortCalcData(bmCalcDataHandler* pHandler);
    void WriteComparisonCalcData();
    void WriteComparisonCalcData(const bmCalcData* pCalcData);
    void WriteClusterNumbers();
    void WriteOffsets();
    void WriteNumericData();
    // The scratch record that the parameterless writes store.
    bmCalcData& GetScratchCalcData() { return m_Scratch; }

    // ---- reading ----
    void Read(const char* sFileName, bool bFine);
    void Reset();
    void ReadNumericData(BmIO_File* pIO);
    bool VersionIsTooOld() const;
    // The version of the program that computed the results, whose rules (which fields its
    // records hold, footnotes, criteria) the display and the exports follow. A rewrite
    // stores the current layout and stamps the current file version into the numeric
    // block and the session block, but the session block keeps the program version of the
    // run: the numeric block's version, unless it is the current one and the session's
    // program version is older.
    double GetComputingVersion() const;
    void SetDefaultYAxisTitle();
    // Rewrites the open file (to sDestination, or over itself when null) through a
    // temporary file in the destination's folder and a rename, then reads the result.
    // False when the tracker reported cancellation; the destination is then untouched.
    // A file in the current layout keeps its records as stored: the rewrite writes the head
    // anew and copies the records' bytes behind it, and the re-read keeps what was taken from
    // the records before (the by-groups' observation counts of the session).
    bool ReWrite(const char* sDestination);
    // True after a rewrite that copied the records as stored, until the next rewrite or read:
    // whatever a caller took from the records still holds.
    bool ReWriteKeptTheRecords() const { return m_bKeptRecords; }

    // A second reader of this handler's file, for another thread (a handler serves one
    // thread at a time): it opens the file itself and takes this handler's present state
    // (what the head held, and what callers changed since), so that it serves the same
    // results with the same settings without reading the head again.
    std::unique_ptr<bmCalcHandler> OpenSecondReader() const;
    // Results are taken from a pass shared with other readers (reader iReader of it) where
    // it serves them, else read from this handler's file; null reads the file alone. The
    // stream outlives the handler's use of it.
    void ReadThrough(bmResultStream* pStream, int iReader)
    {
        m_pStream = pStream;
        m_iStreamReader = iReader;
    }

    // ---- results ----
    const bmCalcData* GetCalcData(int i);
    const bmCalcData* GetCohortCalcData(int i);
    void GetCohortCalcData(int i, bmCalcData* pOut);
    // Cohort result i as far as an overview needs it (bmCalcData::ReadOutline) when the
    // file has the current layout; the whole result otherwise, and wherever the outline
    // cannot be read (the whole read then gives the error).
    void GetCohortOutline(int i, bmCalcData* pOut);
    const bmCalcData* GetComparisonCalcData(int j);
    void GetComparisonCalcData(int j, bmCalcData* pOut);
    // Every call allocates new records; they belong to the caller.
    const BmVector<bmCalcData*>& GetCalcDataVector(int i);
    const BmVector<bmCalcData*>& GetCalcDataVector(int i, int j);
    void GetCalcDataVector(int i, int j, BmVector<bmCalcData*>* pOut);
    void ClearCalcDataVector();
    int GetCalcData_ModelGraphMatrixNRows(int i, int r, int k);
    void GetCalcData_GetComparisonInfo(int i, int j, bool& bGood0, bool& bGood1, bool& bGoodComparison,
                                       bool& bParallel, int& iBest0, int& iBest1, int& iBestComparison);
    const BmVector<int>& GetComparisonCohortList(int i, int j) const;
    int GetNumComparisonCohortLists(int i) const;
    // The model argument is a model position (index for bmCalcData::GetModel); it is
    // compared with the position of entry i's best fit.
    bool GetUseEmpirical(int i, int iModel);
    bool GetIsCohortOk(int i) const;
    int GetNumBadCohorts() const;
    int GetBaseCohortNumberForClustering(int i) const;
    int GetNumCalcData() const;
    int GetNumBaseCohorts() const { return static_cast<int>(m_vCohortOffsets.GetNumElements()); }
    int GetNumCohortOffsets() const { return static_cast<int>(m_vCohortOffsets.GetNumElements()); }
    int GetNumComparisonOffsets() const { return static_cast<int>(m_vComparisonOffsets.GetNumElements()); }
    int32_t GetCohortOffset(int i) const { return m_vCohortOffsets.GetElement(static_cast<uint32_t>(i)); }
    int32_t GetComparisonOffset(int j) const { return m_vComparisonOffsets.GetElement(static_cast<uint32_t>(j)); }

    // ---- settings ----
    const GraphDisplayOptions* GetGraphDisplayOptions() const { return &m_GraphOptions; }
    GraphDisplayOptions* GetGraphDisplayOptions() { return &m_GraphOptions; }
    const OutputDisplayOptions* GetOutputDisplayOptions() const { return &m_OutputOptions; }
    OutputDisplayOptions* GetOutputDisplayOptions() { return &m_OutputOptions; }
    bool GetBoolDisplayOption(OutputDisplayOptions::OutputOption e) const { return m_OutputOptions.GetBool(e); }
    int GetNumericDisplayOption(OutputDisplayOptions::OutputOption e) const { return m_OutputOptions.GetInt(e); }
    const char* GetGraphDisplayString(GraphDisplayOptions::StringOptions k, BmString* pOut) const;
    // Through the engine's registered implementation (bmComparabilityRatioInterval).
    void Calculate_Comparability_Ratio_CI(ColumnVector* pOut) const;

private:
    struct SecondReader {};
    explicit bmCalcHandler(SecondReader) { Init(); }
    void freeFileAndSession();
    void checkNotRead(const char* sOperation) const;
    void checkState(State eNeeded, const char* sMessage) const;
    void updateElapsed();
    void readBlock(int32_t iOffset, int iEntry, bmCalcData* pOut);
    int32_t entryOffset(int i) const;
    bmCalcData* readNew(int iCohort, int32_t iOffset, int iEntry);
    int reservedOffsetSlots() const;
    void markUnusable(int64_t iFlag);
    void markUnusableResults(const bmCalcDataHandler& handler, int64_t iFirstSlot);
    void checkCategoryCount(int32_t k, int iStoredComparisons) const;
    bool isCustomFormatRun() const;
    bool recordsCopyAsStored() const;
    bool hasCurrentLayout() const;
    bool copyRecords(bmCalcHandler& writer);
    bool cancelled() const { return m_pTracker != nullptr && m_pTracker->GetIsCancelled(); }
    void step(int32_t n) const
    {
        if (m_pTracker != nullptr) m_pTracker->StepBy(n);
    }

    State m_eState = STATE_NEW;
    int32_t m_iNumericPos = -1;
    int32_t m_iOffsetTablePos = -1;
    int32_t m_iClusterCountPos = -1;
    int32_t m_iValidFlagsPos = -1;
    bmCalcData m_Scratch;
    BmIO_File* m_pFile = nullptr;
    bmSession* m_pSession = nullptr;
    // The tracker in use (the caller's or the owned one) and the one made for writing.
    BmProgressInterface* m_pTracker = nullptr;
    std::unique_ptr<BmProgressInterface> m_pOwnedTracker;
    int16_t m_nMaxObs = 0;
    int16_t m_nMinObs = 0;
    int16_t m_nRequiredColumns = -1;
    BmVector<double> m_vNumeric;
    GraphDisplayOptions m_GraphOptions;
    OutputDisplayOptions m_OutputOptions;
    bool m_bClustering = false;
    BmVector<int32_t> m_vCohortOffsets;
    BmVector<int32_t> m_vComparisonOffsets;
    BmVector<int32_t> m_vClusterCounts;
    int m_iLastNumByVarCats = 0;
    BmVector<BmVector<BmVector<int>>> m_vComparisonLists;
    BmVector<bmCalcData*> m_vCache;
    bmCombos m_Combos;
    BmVector<bool> m_vValidFlags;
    BmVector<BmString> m_vValidLabels;
    // As read from a clustering or custom-format file: the offset table with its -1
    // slots and the by-group validity block, so that a rewrite reproduces them.
    BmVector<int32_t> m_vStoredOffsetTable;
    BmVector<bool> m_vStoredFlags;
    BmVector<BmString> m_vStoredLabels;
    int32_t m_iFileSize = 0;
    bool m_bKeptRecords = false;
    bmResultStream* m_pStream = nullptr;
    int m_iStreamReader = -1;
};
