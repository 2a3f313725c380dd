// bmClusterCompression: merges small adjacent age groups of a cohort until every group's count exceeds a threshold.
#pragma once

#include "datainput/bmByGroupSource.h"
#include "datainput/bmRecords.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmProgressInterface.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"
#include "session/bmClusterFormat.h"
#include "session/bmSession.h"

#include <cstdint>
#include <vector>

// A year table: one row {count, population, standard population} per age-group
// definition; a table list holds one year table per value of the independent variable.
using bmYearTable = std::vector<std::vector<double>>;
using bmYearTableList = std::vector<bmYearTable>;
// Counts only, year by group, as the merging passes see them.
using bmCountTable = std::vector<std::vector<double>>;

// A run of adjacent definitions, first <= last (0-based).
struct bmAgeRange {
    int iFirst = 0;
    int iLast = 0;
    bool operator==(const bmAgeRange& other) const { return iFirst == other.iFirst && iLast == other.iLast; }
};

class bmClusterCompression {
public:
    // The whole-file passes (VerifyRateCalc, Execute) read through the given source and
    // counts, which the caller keeps alive; the per-cohort calls need neither.
    explicit bmClusterCompression(bmSession* pSession, bmByGroupSource* pSource = nullptr,
                                  bmByGroupCounts* pCounts = nullptr);
    bmClusterCompression(const bmClusterCompression&) = delete;
    bmClusterCompression& operator=(const bmClusterCompression&) = delete;
    ~bmClusterCompression() = default;

    void SetDataSource(bmByGroupSource* pSource, bmByGroupCounts* pCounts);

    // Compresses one cohort; the n-th compression of the object carries id n - 1.
    bool CompressAgeGroups(bmYearTableList vTables, BmVector<bmAdjustVarFormat> vDefinitions);
    // One direction of merging, with the opposite pass when an end group stays small.
    bool CompressForward(bmCountTable vCounts, std::vector<bmAgeRange>& vRanges);
    bool CompressBackward(bmCountTable vCounts, std::vector<bmAgeRange>& vRanges);
    // One pass each; true when an end group stays at or below the threshold.
    bool InternalCompressForward(bmCountTable& vCounts, std::vector<bmAgeRange>& vRanges);
    bool InternalCompressBackward(bmCountTable& vCounts, std::vector<bmAgeRange>& vRanges);
    void CreateMinMaxAverageCounts(bmYearTableList vTables, BmVector<bmAdjustVarFormat>& vDefinitions) const;

    // Every by-group of the data file: validated, read and compressed.
    void VerifyRateCalc(BmProgressInterface& progress);
    // Walks the by-groups; keeps nothing.
    void Execute(BmProgressInterface& progress);
    void ReadDataAndCalcRates_Clustering(const bmByGroupRecords& vRecords, int iCohort);
    void CompressPreReadRates(bmYearTableList vTables, int iCohort);

    BmString GetCohortErrorMessage(int i) const;
    int GetNumCohortMessages() const { return static_cast<int>(m_vMessages.GetNumElements()); }
    bool IsUserDefinedCompression(int iCohort) const;
    bool GetUserDefinedCompression(int iCohort, bmClusterFormat& format) const;
    BmVector<bmClusterFormat> GetClusterFormats() const { return m_vResults; }
    std::vector<std::vector<std::vector<double>>>& GetYearAgeGroupCountsbyCohort() { return m_vCounts; }
    BmVector<bmAdjustVarFormat> GetCompressionAgeDefinitions() const { return m_vCompressedDefs; }
    const bmYearTableList& GetCompressedTables() const { return m_vCompressedTables; }
    BmVector<bmAdjustVarFormat> GetStartingDefinitions() const { return m_vStartingDefs; }
    BmVector<bmAdjustVarFormat> GetBaseDefinitions() const { return m_vBaseDefs; }
    int32_t GetNumAgeGroups() const { return m_iNumAgeGroups; }
    double GetThreshold() const { return m_dThreshold; }
    void AddComprAgeDefinition(const bmAdjustVarFormat& definition) { m_vCompressedDefs.AddElement(definition); }
    void ClearComprAgeDefinitions() { m_vCompressedDefs.RemoveAllElements(); }

    // The compressed tables and definitions (binary, little-endian; texts end in a NUL).
    void Write(BmIO_File* pIO) const;
    // The same with the values of table t only.
    void Write(BmIO_File* pIO, int t) const;

private:
    void Setup();
    void SetupAgeGroupVariable();
    void SetupBaseAdjustmentVarFormat();
    void writeDefinitions(BmIO_File* pIO) const;
    void appendCounts(const bmYearTableList& vTables, int iCohort);

    double m_dThreshold = 0.0;
    int32_t m_iNumIndepValues = 0;
    bmSession* m_pSession = nullptr;
    bmByGroupSource* m_pSource = nullptr;
    bmByGroupCounts* m_pCounts = nullptr;
    int32_t m_iNumAgeGroups = 0;
    BmVector<bmAdjustVarFormat> m_vBaseDefs;
    bool m_bAgeAdjFromCounts = false;
    bmYearTableList m_vCompressedTables;
    BmVector<bmAdjustVarFormat> m_vCompressedDefs;
    BmVector<bmClusterFormat> m_vResults;
    BmVector<BmString> m_vMessages;
    std::vector<std::vector<std::vector<double>>> m_vCounts;
    BmVector<bmClusterFormat> m_vUserFormats;
    BmVector<bmAdjustVarFormat> m_vStartingDefs;
};
