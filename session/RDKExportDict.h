// RDKExportDict, RDKVariable, IniSessionDict: a Ratedesk dictionary file (export or INI layout) read into one object.
#pragma once

#include "foundation/BmFileName.h"
#include "foundation/BmFormat.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmIniFile.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"

#include <cstdint>
#include <memory>

// One exported column: its name and, when the dictionary gives value labels, its format.
class RDKVariable {
public:
    RDKVariable();
    RDKVariable(const char* sName, short iPosition, const BmFormat& format);
    RDKVariable(const RDKVariable& other);
    RDKVariable& operator=(const RDKVariable& other);
    ~RDKVariable();

    const char* GetName() const { return m_sName.GetCString(); }
    void SetName(const char* sName) { m_sName = sName; }
    // Empty name, no format.
    void Init();
    void Clear();
    void SetFormat(const BmFormat& format);
    bool HasFormat() const { return m_pFormat != nullptr; }
    // "Variable \"%s\" does not have a format." when there is none.
    const BmFormat& GetFormat() const;
    // Writes the label of the value into sLabel and returns it.
    const char* GetLabel(short iValue, BmString& sLabel) const;
    // True when the name is a statistic of the session type; types other than 0, 1, 2, 4
    // and 7 raise "Session type is unknown. Dictionary is out of date.".
    bool IsCalculatedVariable(int iSessionType) const;

    // Counted name, has-format bool, and the format's whole text as a counted text.
    void Write(BmIO_File* pIO) const;
    void Read(BmIO_File* pIO);

private:
    BmString m_sName;
    std::unique_ptr<BmFormat> m_pFormat;
};

// The model settings of an INI-layout dictionary's [Session Options] section. Its
// fields are read directly; no part of the session import uses them. A numeric option
// must be a number as a whole (C locale, blanks at its ends allowed; integer options
// take integral values within their field's range): any other value raises
// "Error in ini file: <path>.  <value> is not a valid value for variable '<Option>'."
// or "... <value> is outside the range of variable '<Option>', [<min>, <max>].".
class IniSessionDict {
public:
    IniSessionDict();
    explicit IniSessionDict(const char* sPath);
    IniSessionDict(const IniSessionDict&) = default;
    IniSessionDict& operator=(const IniSessionDict&) = default;

    void CreateDictFromFile(const char* sPath);
    void Setup(const char* sPath);
    void Init();
    void ReadSessionOptionsSection(const BmIniFile& file);

    BmString sDataFileName;
    BmString sModel;
    BmString sVarCovMatrixFileName;
    double dDataShift = 0.0;
    short iMinBendmarks = 0;
    short iMaxBendmarks = -1;
    short iHeterErrorOption = -1;
    short iHeterErrorVarLocation = 0;
    bool bPairwise = false;
    short iPairwiseType = 0;
    short iMethod = 0;
    double dAutocorrelation = 0.0;
    short iMinObsEnd = 2;
    short iMinObsBetween = 2;
    short iNumObsBetween = 0;
    short iModelSelectionMethod = 6;
    double dPermSignificanceLevel = 0.05;
    short iNumPermutations = 4499;
    short iEarlyStopping = 2;
    short iCIMethod = 3;
    short iEmpiricalQuantile = 1;
    int32_t iNumResamples = 1000;
    short iNumCores = 9999;
    int32_t iRatesPerN = 100000;
    short iRunType = 1;
    short iDependentVarType = 4;
    short iDelayType = -1;
    bool bJumpModel = false;
    bool bComparabilityRatio = false;
    bool bIncludeStandardAnalysis = false;
    double dJumpLocation = 9999.0;
    double dComparabilityRatioValue = 0.0;
    double dCRVariance = 0.0;
    double dBendmarkAlpha = 0.05;
    double dAPCAlpha = 0.05;
    double dAAPCAlpha = 0.05;
    double dJumpCRAlpha = 0.05;
    double dPairwiseSignificanceLevel = 0.05;
    int32_t iPairwiseNumPermutations = 4499;
    int32_t iRandomSeed = 7160;
    int32_t iEmpiricalQuantileSeed = 0;
    int32_t iEmpiricalQuantileSeedType = 0;
    bool bMADWD = false;
    double dMADWDPsi = 0.0;
    bool bEmpQFinalModelOnly = false;
    bool bExcludeLastPoint = false;
};

class RDKExportDict {
public:
    // How variable values are written in the export.
    enum VarFormat : int { VAR_NUMERIC = 0, VAR_QUOTED_LABELS = 1, VAR_LABELS = 2 };

    RDKExportDict();
    // Reads the dictionary: the INI layout when bIniLayout is true, else the export layout.
    explicit RDKExportDict(const char* sPath, bool bIniLayout = false);
    RDKExportDict(const RDKExportDict&) = default;
    RDKExportDict& operator=(const RDKExportDict&) = default;

    void Init();
    void Setup(const char* sPath);
    void IniSetup(const char* sPath);

    // ---- single fields ----
    const char* GetDataFileName() const;
    void SetDataFileName(const BmString& sName);
    char GetFieldDelimiter() const { return m_cFieldDelimiter; }
    const char* GetMissingString() const { return m_sMissingString.GetCString(); }
    bool VarNamesIncluded() const { return m_bVarNamesIncluded; }
    int GetNumVariables() const { return static_cast<int>(m_vVariables.GetNumElements()); }
    int GetSessionType() const { return m_iSessionType; }
    int GetVariableFormat() const { return m_eVariableFormat; }
    bool FieldsInQuotes() const { return m_bFieldsInQuotes; }
    bool FlagsIncluded() const { return m_bFlagsIncluded; }
    bool IsGZipped() const { return m_bGZipped; }
    bool RemoveThousandsSeparators() const { return m_bRemoveThousandsSeparators; }
    bool IsUnixFileFormat() const { return m_bUnixFileFormat; }
    const char* GetDictionaryFileName() const;
    const char* GetMatrixFileName() const;
    const char* GetDatabaseName() const { return m_sDatabaseName.GetCString(); }
    BmVector<BmString> GetTitles() const { return m_vTitles; }
    const BmIniSection& GetSessionOptionsSection() const { return m_SessionOptions; }
    BmVector<int> GetByVarPositions() const { return m_vByVarPositions; }
    short GetDependentVarPosition() const { return m_iDependentVarPosition; }
    short GetIndependentVarPosition() const { return m_iIndependentVarPosition; }
    int GetCountVarPosition() const { return m_iCountVarPosition; }
    short GetPopulationVarPosition() const { return m_iPopulationVarPosition; }
    short GetStandardPopulationFlag() const { return m_iStandardPopulationFlag; }
    const IniSessionDict& GetIniSessionDict() const { return m_IniSession; }

    // ---- variables (positions 1-based) ----
    const BmIniSection& GetVariableSection(const BmIniFile& file) const;
    RDKVariable& GetVariable(int i);
    const RDKVariable& GetVariable(int i) const;
    RDKVariable& GetVariable(const char* sName);
    // -1 when no variable has the name.
    int GetVariablePosition(const BmString& sName) const;
    RDKVariable GetCalculatedVariable(BmString sName) const;
    RDKVariable GetCalculatedVariable(int k) const;
    int GetNumCalculatedVariables() const;
    int GetNumTableVariables() const;
    RDKVariable GetTableVariable(BmString sName) const;
    RDKVariable GetTableVariable(int k) const;
    RDKVariable RemoveVariable(int i);

private:
    void ReadSystemSection(const BmIniFile& file);
    void ReadSessionOptionsSection(const BmIniFile& file);
    void ReadExportOptionsSection(const BmIniFile& file);
    void ReadVariables(const BmIniFile& file);
    void IniReadDatafileOptionsSection(const BmIniFile& file);
    void IniReadVariables(const BmIniFile& file);
    // Reads Var1Name, Var2Name, ... of the section with their label formats; the type
    // keys are read too when bWithTypes is true.
    void readVariableList(const BmIniFile& file, const BmIniSection& section, bool bWithTypes);

    bool m_bFieldsInQuotes = false;
    bool m_bFlagsIncluded = false;
    bool m_bGZipped = false;
    bool m_bRemoveThousandsSeparators = false;
    bool m_bUnixFileFormat = false;
    bool m_bVarNamesIncluded = false;
    char m_cFieldDelimiter = '\t';
    BmString m_sMissingString;
    int m_iSessionType = 10;
    VarFormat m_eVariableFormat = VAR_NUMERIC;
    BmString m_sDictionaryFile;
    BmString m_sDataFile;
    BmString m_sMatrixFile;
    BmIniSection m_SessionOptions;
    BmString m_sDatabaseName;
    BmVector<RDKVariable> m_vVariables;
    BmVector<BmString> m_vTitles;
    BmVector<int> m_vByVarPositions;
    short m_iDependentVarPosition = -1;
    short m_iIndependentVarPosition = -1;
    int m_iCountVarPosition = -1;
    short m_iPopulationVarPosition = -1;
    short m_iStandardPopulationFlag = -1;
    IniSessionDict m_IniSession;
};
