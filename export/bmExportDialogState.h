// bmExportDialogState: the choices of the text export (boxes, formats, graphs, base name) and their rules, without widgets.
#pragma once

#include "results/bmDisplayOptions.h"

#include <QString>

#include <array>

// Where the dialog keeps its defaults: the settings file's export sections, key by key
// (a missing key reads 99999). The shell's settings file satisfies it.
class bmExportSettingsStore {
public:
    virtual ~bmExportSettingsStore() = default;
    virtual int GetSingleExportOption(int index, const char* sectionName) const = 0;
    virtual void SetSingleExportOption(int index, int value, const char* sectionName) = 0;
};

// The export files, in the numbering the export driver and the graph export ask for.
enum ExportFiles : int {
    EXPORT_GRAPH = 0,
    EXPORT_DATA = 1,
    EXPORT_APC = 2,
    EXPORT_AAPC = 3,
    EXPORT_MODEL_ESTIMATES = 4,
    EXPORT_MODEL_SELECTION = 5,
    EXPORT_SELECTION_RESULTS = 6,
    EXPORT_COMPARISON = 7,
    EXPORT_JUMP_MODEL = 8,
    EXPORT_MADWD_RESULTS = 9,
    EXPORT_FINAL_SELECTED_MODEL = 10,
    NUM_EXPORT_FILES = 11
};

// What the output window tells the dialog when it opens it.
struct bmExportDialogInput {
    QString sOutputFile;
    bool bTemporaryOutput = false;  // the unsaved output of a run
    int iCurrentTab = 0;            // the output window's tab: 0 Graph .. 5 the advanced tab
    bool bTrends = false;           // a log-linear model: APCs and AAPCs exist
    bool bComparison = false;       // comparison output, or the advanced tab is current
    bool bJumpModel = false;        // a jump or comparability-ratio model was fitted
    bool bComparisonView = false;   // comparison output
    bool bDataDependent = false;    // data-dependent selection
    bool bMADWD = false;
    QString sIntervalName = QStringLiteral("Annual");
    // Where the export of an unsaved run goes: the user data folder when it exists, else
    // the documents folder.
    QString sUserDataPath;
    QString sDocumentsPath;
};

class bmExportDialogState {
public:
    static constexpr const char* kSection = "Export Data Options";
    static constexpr int kMissingKey = 99999;

    // The boxes of the "Sections to Export" group and the graph box.
    enum Box : int {
        BOX_DATA,
        BOX_MODEL_ESTIMATES,
        BOX_APC,
        BOX_AAPC,
        BOX_MODEL_SELECTION,
        BOX_COMPARISON,
        BOX_JUMP_MODEL,
        BOX_SELECTION_RESULTS,
        BOX_FINAL_SELECTED_MODEL,
        BOX_MADWD_RESULTS,
        BOX_GRAPH,
        NUM_BOXES
    };
    static constexpr int kNumTableBoxes = BOX_GRAPH;

    // Pre-ticks by tab, enables, then loads the defaults from the store (may be null: every
    // key missing).
    bmExportDialogState(const bmExportDialogInput& input, bmExportSettingsStore* pStore);

    // ---- the boxes ----
    bool IsTicked(Box b) const { return m_bTicked[b]; }
    bool IsEnabled(Box b) const { return m_bEnabled[b]; }
    void SetTicked(Box b, bool bTicked);
    // "Export All": ticking it ticks every box that is enabled (Data, Model Estimates,
    // Model Selection, Final Selected Model and the graph always); unticking changes nothing.
    void SetExportAll(bool bTicked);
    bool ExportAll() const { return m_bExportAll; }

    // ---- the radio groups and flags (each change enables the two default buttons) ----
    void SetModels(DataExportOptions::Models e);
    void SetByVarFormat(DataExportOptions::ByVarFormat e);
    void SetLineDelimiter(DataExportOptions::LineDelimiter e);
    void SetFieldDelimiter(DataExportOptions::FieldDelimiter e);
    void SetMissingString(DataExportOptions::MissingString e);
    void SetGraphExportOptions(DataExportOptions::GraphExportOptions e);
    void SetRemoveBendmarkFlags(bool b);
    void SetRemoveBestModelFlags(bool b);
    void SetAllModelsSameColumn(bool b);
    void SetByGroupHeaders(bool b);
    void SetUseHighResolution(bool b);
    void SetHighResolutionWidth(const QString& s);
    void SetHighResolutionHeight(const QString& s);
    DataExportOptions::Models Models() const { return m_eModels; }
    DataExportOptions::ByVarFormat ByVarFormat() const { return m_eByVarFormat; }
    DataExportOptions::LineDelimiter LineDelimiter() const { return m_eLineDelimiter; }
    DataExportOptions::FieldDelimiter FieldDelimiter() const { return m_eFieldDelimiter; }
    DataExportOptions::MissingString MissingString() const { return m_eMissing; }
    DataExportOptions::GraphExportOptions GraphExportOptions() const { return m_eGraphs; }
    bool RemoveBendmarkFlags() const { return m_bRemoveBMFlags; }
    bool RemoveBestModelFlags() const { return m_bRemoveBestModelFlags; }
    bool AllModelsSameColumn() const { return m_bAllModelsSameColumn; }
    bool ByGroupHeaders() const { return m_bByGroupHeaders; }
    bool UseHighResolution() const { return m_bHighResolution; }
    const QString& HighResolutionWidth() const { return m_sWidth; }
    const QString& HighResolutionHeight() const { return m_sHeight; }

    // ---- enabling of the groups (RefreshControls) ----
    bool GraphsGroupEnabled() const;
    bool FormatGroupsEnabled() const;   // by-variables, line and field delimiters
    bool ModelGroupsEnabled() const;    // models, missing characters, the flag boxes, by-group headers
    bool SameColumnEnabled() const;
    bool SizeBoxesEnabled() const { return m_bHighResolution; }
    bool AllGraphsEnabled() const { return !m_input.bComparisonView; }
    bool DefaultButtonsEnabled() const { return m_bDefaultsEnabled; }

    // ---- captions ----
    const QString& IntervalPC() const { return m_sIntervalPC; }
    QString APCCaption() const { return QStringLiteral("*.Export.") + m_sIntervalPC + QStringLiteral("s"); }
    QString AAPCCaption() const { return QStringLiteral("*.Export.A") + m_sIntervalPC + QStringLiteral("s"); }

    // ---- base name, extensions and file names ----
    const QString& BaseName() const { return m_sBaseName; }
    void SetBaseName(const QString& s) { m_sBaseName = s; }
    const QString& DefaultBaseName() const { return m_sDefaultBaseName; }
    const QString& TextExtension() const { return m_sExt; }
    // ".bmp", ".jpg", ".png" or ".tiff"; any other text is refused with a BmException.
    void SetGraphExtension(const QString& s);
    const QString& GraphExtension() const { return m_sGraphExt; }
    static const std::array<const char*, 4>& GraphExtensions();

    // The folder and file name the Browse dialog starts from.
    QString BrowseDirectory() const;
    QString BrowseFileName() const;
    // Browse's choice: the base becomes the chosen file without its extension, the text
    // extension the chosen one (".txt" when it has none). An empty choice changes nothing.
    void ApplyBrowseChoice(const QString& sChosen);
    // Browse through the prompter: "Save Bendmark Export File As".
    void Browse();

    // Builds the eleven file names from the base name (relative bases resolve against the
    // output file's folder).
    void SetFileNames();
    // The full file name of one kind; empty for any other value.
    QString GetExportFilename(int eFile) const;

    // ---- OK ----
    // SetFileNames and the checks (comma question, one box at least, high-resolution
    // limits, existing files) through the prompter; true when the export may go ahead,
    // and then the record holds the choices.
    bool Ok();
    // The number the leading decimal digits of the text give (0 when there are none).
    static int LeadingDigits(const QString& s);

    // ---- defaults ----
    void LoadDefaults();
    // Writes the choices into the store and says "Default settings saved.".
    void SetDefaults();

    // ---- the batch ----
    void SetExportTextOnlySilent();
    void SetExportOptionsSilent();

    // The record the export writers read (filled by Ok, SetDefaults and SetExportOptionsSilent).
    const DataExportOptions& GetExportOptions() const { return m_options; }
    int GetExportType() const { return m_options.m_eExportType; }
    const bmExportDialogInput& Input() const { return m_input; }

private:
    void setExportOptions();
    void refreshControls();
    bool checkFieldDelimiter();
    bool checkFilesExist();
    int option(int index) const;

    bmExportDialogInput m_input;
    bmExportSettingsStore* m_pStore;
    DataExportOptions m_options;
    std::array<bool, NUM_BOXES> m_bTicked{};
    std::array<bool, NUM_BOXES> m_bEnabled{};
    bool m_bExportAll = false;
    DataExportOptions::Models m_eModels = DataExportOptions::ALL_MODELS;
    DataExportOptions::ByVarFormat m_eByVarFormat = DataExportOptions::BYVAR_NUMERIC;
    DataExportOptions::LineDelimiter m_eLineDelimiter = DataExportOptions::LINE_CRLF;
    DataExportOptions::FieldDelimiter m_eFieldDelimiter = DataExportOptions::FIELD_TAB;
    DataExportOptions::MissingString m_eMissing = DataExportOptions::MISSING_BLANK;
    DataExportOptions::GraphExportOptions m_eGraphs = DataExportOptions::GRAPH_DISPLAYED;
    bool m_bRemoveBMFlags = false;
    bool m_bRemoveBestModelFlags = false;
    bool m_bAllModelsSameColumn = false;
    bool m_bByGroupHeaders = false;
    bool m_bHighResolution = false;
    QString m_sWidth = QStringLiteral("2100");
    QString m_sHeight = QStringLiteral("1500");
    bool m_bDefaultsEnabled = false;
    QString m_sIntervalPC;
    QString m_sExt = QStringLiteral(".txt");
    QString m_sGraphExt = QStringLiteral(".bmp");
    QString m_sDefaultBaseName;
    QString m_sBaseName;
    std::array<QString, NUM_EXPORT_FILES> m_sFileNames;
};
